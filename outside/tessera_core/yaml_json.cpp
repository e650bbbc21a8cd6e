/*
 * Turns YAML text into ordered JSON by walking the tree yaml-cpp builds, one JSON value per node.
 * Quoted scalars stay texts, while plain ones get their type from their spelling. One budget is
 * passed by reference through the whole walk, so it bounds the document as a whole and not each
 * branch. Parser exceptions leave as ConfigError, the same type the walk throws for its own
 * limits. Loading from a file also demands that the document is a map.
 */
#include "yaml_json.h"

#include <QFile>

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace marigold::tessera {

namespace {

bool allOf(const std::string &s, std::size_t from, int (*pred)(int))
{
    // An offset at the end counts as a failure, so a lone sign or an exponent without digits, as
    // in "1e", is not a number.
    if (from >= s.size())
        return false;
    // The cast matters: the ctype functions are undefined for a negative char, which a byte of
    // UTF-8 text can be.
    for (std::size_t i = from; i < s.size(); ++i)
        if (!pred((unsigned char)s[i]))
            return false;
    return true;
}

int isOctal(int c)
{
    return c >= '0' && c <= '7';
}

bool isInteger(const std::string &s)
{
    // Leading zeros are allowed and stay decimal: "010" becomes 10, not 8.
    return allOf(s, (s[0] == '-' || s[0] == '+') ? 1 : 0, ::isdigit);
}

// [-+]? (digits [. digits?] | . digits) ([eE] [-+]? digits)?
bool isReal(const std::string &s)
{
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // Digits on both sides of the point count together, so "1." and ".5" pass while "." and "-" do
    // not.
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit((unsigned char)s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit((unsigned char)s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        return allOf(s, i, ::isdigit);
    }
    return i == s.size();
}

Json plainScalar(const std::string &s)
{
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL")
        return nullptr;
    if (s == "true" || s == "True" || s == "TRUE")
        return true;
    if (s == "false" || s == "False" || s == "FALSE")
        return false;
    // Integers are tried before reals, so "12" becomes an integer and not 12.0. "0x1F" gives 31
    // and "0o17" gives 15; with a sign in front neither form matches, and the text is kept.
    try {
        if (isInteger(s))
            return std::stoll(s);
        if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allOf(s, 2, ::isxdigit))
            return std::stoll(s.substr(2), nullptr, 16);
        if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allOf(s, 2, isOctal))
            return std::stoll(s.substr(2), nullptr, 8);
        if (isReal(s))
            return std::stod(s);
    } catch (const std::out_of_range &) {
        // Too large for a number: keep the text rather than lose digits.
    }
    return s;
}

// Aliases share nodes in YAML but are copied out here, so a small hostile file
// could expand without bound; the budget caps the copied entries.
constexpr long kMaxEntries = 300'000;

Json convert(const YAML::Node &node, int depth, long &budget)
{
    // The top node has depth 0, so 128 levels below it pass and the next one throws. This also
    // bounds the recursion of this function.
    if (depth > 128)
        throw ConfigError("configuration nests too deeply");
    // Each visited node costs one entry, and an aliased node costs again at every place that uses
    // it.
    if (--budget < 0)
        throw ConfigError("configuration expands to too many entries");
    switch (node.Type()) {
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
        return nullptr;
    case YAML::NodeType::Scalar:
        // yaml-cpp tags quoted scalars "!" and plain ones "?".
        if (node.Tag() == "!" || node.Tag() == "tag:yaml.org,2002:str")
            return node.Scalar();
        return plainScalar(node.Scalar());
    case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto &item : node)
            out.push_back(convert(item, depth + 1, budget));
        return out;
    }
    case YAML::NodeType::Map: {
        Json out = Json::object();
        // The ordered map looks keys up one by one; an index keeps building
        // and merging linear in the number of keys.
        auto &entries = out.get_ref<Json::object_t &>();
        // Maps a key to its position in entries. A repeated key overwrites the value but keeps its
        // first place: a: 1, b: 2, a: 3 gives a: 3, b: 2.
        std::unordered_map<std::string, std::size_t> index;
        std::vector<Json> merges;
        for (const auto &entry : node) {
            if (!entry.first.IsScalar())
                throw ConfigError("configuration has a map key that is not a text");
            const std::string &key = entry.first.Scalar();
            // Only a plain << merges; a quoted one is an ordinary key. Merges wait until the map's
            // own keys are all in, so it doesn't matter where in the map the merge stands.
            if (key == "<<" && entry.first.Tag() == "?") {
                merges.push_back(convert(entry.second, depth + 1, budget));
                continue;
            }
            Json value = convert(entry.second, depth + 1, budget);
            const auto [at, added] = index.try_emplace(key, entries.size());
            if (added)
                entries.emplace_back(key, std::move(value));
            else
                std::next(entries.begin(), std::ptrdiff_t(at->second))->second = std::move(value);
        }
        // Merge keys fill in what the map itself does not set. Every key
        // taken over counts against the budget: merges chained through
        // anchors copy far more than the file holds.
        const auto mergeOne = [&](Json &from) {
            if (!from.is_object())
                throw ConfigError("a merge key must name a map");
            for (auto &[key, value] : from.get_ref<Json::object_t &>()) {
                if (--budget < 0)
                    throw ConfigError("configuration expands to too many entries");
                // The shared index lets the first source of a key win: merging [{a: 1}, {a: 2, b:
                // 3}] gives a: 1, b: 3. The value can be moved because the merge source is a
                // converted copy of its own.
                if (index.try_emplace(key, entries.size()).second)
                    entries.emplace_back(key, std::move(value));
            }
        };
        for (Json &merge : merges) {
            if (merge.is_array())
                for (Json &m : merge)
                    mergeOne(m);
            else
                mergeOne(merge);
        }
        return out;
    }
    }
    return nullptr;
}

} // namespace

Json yamlToJson(const std::string &text)
{
    try {
        long budget = kMaxEntries;
        return convert(YAML::Load(text), 0, budget);
    } catch (const YAML::Exception &e) {
        throw ConfigError(e.what());
    }
}

Json loadYamlFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    Json doc = yamlToJson(bytes.toStdString());
    // A document holding only null, such as "~", ends here too and is reported as empty.
    if (doc.is_null())
        throw ConfigError("configuration file is empty");
    if (!doc.is_object())
        throw ConfigError("configuration is not a map of keys");
    return doc;
}

} // namespace marigold::tessera
