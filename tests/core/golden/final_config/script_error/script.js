function main(config) {
  if (config.proxies === undefined) throw new Error("no proxies in this profile");
  return config;
}
