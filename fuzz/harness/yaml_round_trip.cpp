// The YAML writer: whatever JSON it is given, what it writes reads back as that
// value; any bytes as a key and a text come out as valid UTF-8, with what is
// not UTF-8 replaced.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "common/utf8.h"
#include "common/yaml.h"

#include "support/yaml_reading.h"

#include <QString>

using namespace marigold;

namespace {

void checkRawText(std::string_view bytes)
{
    const std::string raw(bytes);
    const std::string text = yaml().encode(OrderedJson{{raw, raw}});
    fuzz::check(utf16LengthOfUtf8(text).has_value(), "written YAML is valid UTF-8");
    // Qt reads every byte outside a valid sequence as U+FFFD, as the writer writes it.
    const std::string replaced = QString::fromStdString(raw).toStdString();
    try {
        fuzz::check(test::yamlToJson(YAML::Load(text)) == OrderedJson{{replaced, replaced}},
                    "a text reads back with what is not UTF-8 replaced");
    } catch (const YAML::Exception &e) {
        fuzz::fail(std::string("written YAML does not read: ") + e.what() + "\n" + text);
    }
}

} // namespace

MARIGOLD_FUZZ_TARGET(yaml_round_trip)
{
    checkRawText(fuzz::text(data, size));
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
