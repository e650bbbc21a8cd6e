#include "platform/dialog_host.h"

namespace marigold {

namespace {

class NoWindowHost final : public DialogHost {
public:
    [[nodiscard]] bool hasContext() const override { return false; }
    // Not a coroutine: the throw leaves the call itself, before there is a task to await.
    QCoro::Task<std::optional<QVariant>> showDialog(DialogRequest) override { throw NoDialogContextError(); }
    void showNotifier(const QString &, std::optional<NotifierAction>) override {}
};

DialogHost &noWindowHost()
{
    static NoWindowHost host;
    return host;
}

} // namespace

template<>
ServiceSlot<DialogHost> &serviceSlot<DialogHost>()
{
    static ServiceSlot<DialogHost> slot(&noWindowHost);
    return slot;
}

DialogHost &dialogHost()
{
    return serviceSlot<DialogHost>().get();
}

} // namespace marigold
