// The lines a second launch sends to the running instance: where a line ends
// within the bound, which links are taken, and that every link a launch would
// send is read back whole.
#include "fuzz_target.h"

#include "instance_channel.h"
#include "managers/link_manager.h"

using namespace marigold;

MARIGOLD_FUZZ_TARGET(instance_line)
{
    const QByteArray received(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = InstanceChannel::lineEnd(received);
    fuzz::check(end <= InstanceChannel::kMaxLineBytes, "a line longer than the bound was taken");
    fuzz::check(end >= 0 || received.size() >= InstanceChannel::kMaxLineBytes, "a line within the bound was refused");
    if (end > 0) {
        const QByteArray line = received.left(end);
        fuzz::check(line.endsWith('\n') && line.count('\n') == 1, "a line was cut in the wrong place");
        if (const std::optional<QString> link = InstanceChannel::linkFromLine(line)) {
            fuzz::check(LinkManager::isAppLink(*link), "a link that is not ours was taken");
            fuzz::check(InstanceChannel::lineForLink(*link).has_value(), "a link was taken that no launch would send");
        }
    }

    // The input as a link a launch was given.
    const QString link = QString::fromUtf8(received);
    if (const std::optional<QByteArray> line = InstanceChannel::lineForLink(link)) {
        fuzz::check(InstanceChannel::lineEnd(*line) == line->size(), "a line a launch sends is cut");
        fuzz::check(InstanceChannel::linkFromLine(*line) == link, "a link a launch sends is not taken");
    }
    return 0;
}
