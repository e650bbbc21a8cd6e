#pragma once

#include "common/lifetime.h"
#include "common/scheduler.h"
#include "common/service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

class QDBusMessage;
class QDBusVariant;

namespace marigold {

enum class Brightness;

// What the desktop says about its look: its accent colour, whether it prefers
// a dark appearance, and its text scale. Each value is absent until the
// desktop gives one; the change signals follow the desktop while running.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    // The accent colour when the desktop gives none.
    static constexpr quint32 kFallbackAccentColor = 0xFF03A9F4;

    using QObject::QObject;

    // Reads every value once; never fails (what cannot be read stays absent).
    virtual QCoro::Task<void> load() = 0;

    [[nodiscard]] virtual std::optional<quint32> accentColor() const = 0;
    [[nodiscard]] virtual std::optional<bool> prefersDark() const = 0;
    [[nodiscard]] virtual std::optional<double> textScaleFactor() const = 0;

    [[nodiscard]] quint32 accentColorOrFallback() const { return accentColor().value_or(kFallbackAccentColor); }
    // Light unless the desktop asks for dark.
    [[nodiscard]] bool isDark() const { return prefersDark().value_or(false); }
    [[nodiscard]] Brightness brightness() const;

Q_SIGNALS:
    void accentColorChanged();
    void prefersDarkChanged();
};

// The XDG desktop portal's settings (org.freedesktop.appearance) over D-Bus:
// present on current Linux desktops, absent elsewhere, which leaves the
// fallbacks.
class PortalAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReadTimeout{2000};

    // An empty bus name is the session bus; tests pass a private bus.
    explicit PortalAppearance(QString busName = {}, Scheduler &scheduler = systemScheduler(),
                              QObject *parent = nullptr);

    QCoro::Task<void> load() override;

    [[nodiscard]] std::optional<quint32> accentColor() const override { return _accent; }
    [[nodiscard]] std::optional<bool> prefersDark() const override { return _dark; }
    [[nodiscard]] std::optional<double> textScaleFactor() const override { return _textScale; }

private Q_SLOTS:
    void _onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QCoro::Task<std::optional<QVariant>> _read(QString group, QString key);
    QCoro::Task<QDBusMessage> _call(QDBusMessage message);
    void _apply(const QString &group, const QString &key, const QVariant &value);

    QString _busName;
    Scheduler &_scheduler;
    std::optional<quint32> _accent;
    std::optional<bool> _dark;
    std::optional<double> _textScale;
    Lifetime _life;
};

// Turns a portal accent value (red, green, blue as reals in 0..1) into ARGB;
// none for values out of range, which is how the portal says "unset".
[[nodiscard]] std::optional<quint32> accentFromPortal(double red, double green, double blue);

template<>
ServiceSlot<SystemAppearance> &serviceSlot<SystemAppearance>();

// The application's reader of the desktop's look, made on first use.
SystemAppearance &systemAppearance();

} // namespace marigold
