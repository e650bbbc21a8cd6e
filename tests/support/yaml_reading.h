#pragma once

#include "common/ordered_json.h"

#include <yaml-cpp/yaml.h>

namespace marigold::test {

// Reads YAML back into JSON, strings staying strings (a quoted scalar gets the
// "!" tag); plain scalars are resolved the way a YAML 1.2 core reader would.
inline OrderedJson yamlToJson(const YAML::Node &node)
{
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        OrderedJson out = OrderedJson::object();
        for (const auto &entry : node)
            out[entry.first.as<std::string>()] = yamlToJson(entry.second);
        return out;
    }
    case YAML::NodeType::Sequence: {
        OrderedJson out = OrderedJson::array();
        for (const auto &item : node)
            out.push_back(yamlToJson(item));
        return out;
    }
    case YAML::NodeType::Null:
        return nullptr;
    default:
        break;
    }
    const std::string &text = node.Scalar();
    if (node.Tag() == "!")
        return text;
    if (text == "true" || text == "false")
        return text == "true";
    if (text == "null" || text == "~")
        return nullptr;
    try {
        return OrderedJson::parse(text);
    } catch (const nlohmann::json::exception &) {
        return text; // block scalars and plain text
    }
}

} // namespace marigold::test
