#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <stdexcept>

namespace marigold::tessera {

using Json = nlohmann::ordered_json;

struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a YAML document as JSON, keeping the key order of the file. Plain
// scalars become null, booleans and numbers where YAML reads them so; quoted
// scalars stay texts. Throws ConfigError with a readable message.
[[nodiscard]] Json yamlToJson(const std::string &text);
[[nodiscard]] Json loadYamlFile(const QString &path);

} // namespace marigold::tessera
