// The YAML writer: whatever JSON it is given, what it writes reads back as that value.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "common/yaml.h"

#include "support/yaml_reading.h"

using namespace marigold;

MARIGOLD_FUZZ_TARGET(yaml_round_trip)
{
    OrderedJson value;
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
    OrderedJson back;
    try {
        back = test::yamlToJson(YAML::Load(text));
    } catch (const YAML::Exception &e) {
        fuzz::fail(std::string("written YAML does not read: ") + e.what() + "\n" + text);
    }
    // Numbers compare by value: 1 and 1.0 are the same number.
    fuzz::check(back == value, "written YAML reads back as the same value");
    return 0;
}
