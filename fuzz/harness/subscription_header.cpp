// The headers of a subscription download: the quota line and the file name.
#include "fuzz_target.h"

#include "common/utils.h"
#include "models/profile.h"

using namespace marigold;

MARIGOLD_FUZZ_TARGET(subscription_header)
{
    const std::string_view input = fuzz::text(data, size);
    const QString header = QString::fromUtf8(input.data(), qsizetype(input.size()));
    const SubscriptionInfo info = SubscriptionInfo::formHString(header);
    (void)print(info);
    try {
        (void)utils().getFileNameForDisposition(header);
    } catch (const DispositionError &) {
    }
    return 0;
}
