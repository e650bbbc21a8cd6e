// The update manifest and the version texts in it.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "models/update_manifest.h"

using namespace marigold;

MARIGOLD_FUZZ_TARGET(update_manifest)
{
    const std::string_view input = fuzz::text(data, size);
    // The whole input is taken as a version text first. A refusal is swallowed here, so the
    // manifest is tried below in either case.
    try {
        const UpdateVersion version = UpdateVersion::parse(QString::fromUtf8(input.data(), qsizetype(input.size())));
        (void)version.toString();
    } catch (const FormatError &) {
    }
    try {
        // The parse and the manifest reader share one try, because bad JSON and a bad version are
        // both ordinary refusals.
        const UpdateManifest manifest = UpdateManifest::fromJson(parseOutsideJson<Json>(input));
        (void)manifest.version.toString();
    } catch (const FormatError &) {
    } catch (const JsonReadError &) {
    }
    return 0;
}
