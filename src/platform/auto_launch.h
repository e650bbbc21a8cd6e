#pragma once

#include <QCoroTask>

namespace marigold {

// The launch-at-login switch, served by the host program on the channel
// "launch_at_startup".
class AutoLaunch {
public:
    static constexpr auto kChannel = "launch_at_startup";

    // A null or error reply throws MethodChannelError.
    [[nodiscard]] QCoro::Task<bool> isEnable() const;
    // Ask the host only when the state differs; both report true.
    QCoro::Task<bool> enable() const;
    QCoro::Task<bool> disable() const;
    // Brings the host's state in line with `wanted`, sending nothing when it is.
    QCoro::Task<void> updateStatus(bool wanted) const;

private:
    [[nodiscard]] bool _isEnabledNow() const;
    void _set(bool wanted) const;
};

AutoLaunch &autoLaunch();

} // namespace marigold
