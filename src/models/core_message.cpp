/*
 * Decodes the core's replies and converts the fields whose JSON form differs from their C++ type.
 * The two readers that take `Json &&` lift the large payload out of the tree, let the record codec
 * decode what is left, then put the payload into the finished record. The smaller readers and
 * writers are hooked into the records' field lists, where a null pointer stands for an absent key.
 */
#include "models/core_message.h"

namespace marigold {

ResultType readResultCode(const Json *value)
{
    // A reply without a code counts as success, so only an explicit -1 makes an error.
    if (!value || value->is_null())
        return ResultType::success;
    if (value->is_number()) {
        const double code = value->get<double>();
        if (code == 0)
            return ResultType::success;
        if (code == -1)
            return ResultType::error;
    }
    // Numbers other than 0 and -1 end here too: 2 is reported as "2", and the string "0" is
    // rejected, not converted.
    throwUnsupportedEnumText(QString::fromStdString(value->is_string() ? value->get<std::string>() : value->dump()),
                             QStringLiteral("0, -1"));
}

Json writeResultCode(const ResultType &type)
{
    return type == ResultType::success ? 0 : -1;
}

Result<Json> ActionResult::toResult() const &
{
    // Copies the whole reply so that the overload below can move from the copy and this one stays
    // intact.
    return ActionResult(*this).toResult();
}

Result<Json> ActionResult::toResult() &&
{
    if (code == ResultType::success)
        return Result<Json>::success(std::move(data));
    if (data.is_string())
        return Result<Json>::error(QString::fromStdString(data.get_ref<const std::string &>()));
    return Result<Json>::error(QString::fromStdString(data.dump()));
}

namespace {
// Moves `key` out of `json` and decodes the rest with the record's codec;
// the moved value is handed to `take`, with nullptr when the key is absent.
template<typename R, typename Take>
R readTakingOver(Json &&json, const char *key, Take take)
{
    if (!json.is_object())
        throwWrongType("Map", json);
    Json moved;
    bool present = false;
    if (const auto it = json.find(key); it != json.end()) {
        moved = std::move(it.value());
        present = true;
        // The key stays in the object with null, so the codec copies no payload.
        it.value() = nullptr;
    }
    R record = fromJson<R>(json);
    // A key holding null still passes a pointer; only an absent key passes nullptr.
    take(record, present ? &moved : nullptr);
    return record;
}
} // namespace

ActionResult readActionResult(Json &&json)
{
    return readTakingOver<ActionResult>(std::move(json), "data", [](ActionResult &r, Json *data) {
        if (data)
            r.data = std::move(*data);
    });
}

ProxiesData readProxiesData(Json &&json)
{
    if (!json.is_object())
        throwWrongType("Map", json);
    const auto it = json.find("proxies");
    if (it == json.end())
        throwMissingKey("proxies");
    // This check must come before the move: afterwards the codec sees only the empty placeholder
    // and could not notice a wrong type.
    if (!it->is_object())
        rethrowWithKey("proxies", JsonReadError(std::string("type '") + jsonTypeName(*it) + "' is not a subtype of type 'Map'"));
    Json proxies = std::move(it.value());
    // The placeholder must be an object, because the codec reads this field through
    // readJsonObject, which throws on null.
    it.value() = Json::object();
    ProxiesData data = fromJson<ProxiesData>(json);
    data.proxies = std::move(proxies);
    return data;
}

Json readJsonObject(const Json *value)
{
    // The key name is fixed, so another field using this reader would be reported as "proxies".
    if (!value)
        throwMissingKey("proxies");
    if (!value->is_object())
        throwWrongType("Map", *value);
    return *value;
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_object())
        throwWrongType("Map", *value);
    const auto take = [&](const char *key) -> qint64 {
        const auto it = value->find(key);
        if (it == value->end() || it->is_null())
            return 0;
        if (!it->is_number())
            rethrowWithKey(key, JsonReadError(std::string("type '") + jsonTypeName(*it) + "' is not a subtype of type 'num'"));
        try {
            return Codec<qint64>::read(*it);
        } catch (const JsonReadError &e) {
            rethrowWithKey(key, e);
        }
    };
    // Values are matched by position and read left to right, so the first bad one in this order is
    // the one reported.
    return SubscriptionInfo{take("Upload"), take("Download"), take("Total"), take("Expire")};
}

Json subscriptionInfoToCore(const std::optional<SubscriptionInfo> &info)
{
    if (!info)
        return nullptr;
    return Json{{"Upload", info->upload}, {"Download", info->download}, {"Total", info->total}, {"Expire", info->expire}};
}

} // namespace marigold
