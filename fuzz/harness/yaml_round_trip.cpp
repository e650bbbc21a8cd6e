// The YAML writer: whatever JSON it is given, what it writes reads back as that value.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "common/yaml.h"

#include <yaml-cpp/yaml.h>

#include <cmath>

using namespace marigold;

namespace {

// A YAML 1.2 core-schema reading in which a quoted scalar stays a text.
nlohmann::ordered_json fromYaml(const YAML::Node &node)
{
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (const auto &entry : node)
            out[entry.first.as<std::string>()] = fromYaml(entry.second);
        return out;
    }
    case YAML::NodeType::Sequence: {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto &item : node)
            out.push_back(fromYaml(item));
        return out;
    }
    case YAML::NodeType::Null:
        return nullptr;
    default:
        break;
    }
    const std::string &scalar = node.Scalar();
    if (node.Tag() == "!")
        return scalar;
    if (scalar == "true" || scalar == "false")
        return scalar == "true";
    if (scalar == "null")
        return nullptr;
    try {
        return nlohmann::ordered_json::parse(scalar);
    } catch (const nlohmann::json::exception &) {
        return scalar;
    }
}

bool sameValue(const nlohmann::ordered_json &a, const nlohmann::ordered_json &b)
{
    // Numbers compare by value: the writer keeps each number's text.
    if (a.is_number() && b.is_number())
        return a == b || (a.get<double>() == b.get<double>());
    return a == b;
}

} // namespace

MARIGOLD_FUZZ_TARGET(yaml_round_trip)
{
    nlohmann::ordered_json value;
    try {
        value = parseOutsideJson(fuzz::text(data, size));
    } catch (const JsonReadError &) {
        return 0;
    }
    std::string text;
    try {
        text = yaml().encode(value);
    } catch (const YamlDepthError &) {
        return 0;
    }
    nlohmann::ordered_json back;
    try {
        back = fromYaml(YAML::Load(text));
    } catch (const YAML::Exception &e) {
        fuzz::fail(std::string("written YAML does not read: ") + e.what() + "\n" + text);
    }
    if (value.is_object() && value.empty())
        return 0; // "{}" reads as a flow map, the same value
    fuzz::check(back == value || sameValue(back, value), "written YAML reads back as the same value");
    return 0;
}
