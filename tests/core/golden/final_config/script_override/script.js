function main(config) {
  config.rules.unshift("DOMAIN,script.example,REJECT");
  config.proxies.push({ name: "b", type: "socks5", server: "127.0.0.1", port: 1081 });
  config["from-script"] = "multi\nline\n";
  return config;
}
