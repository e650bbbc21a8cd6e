/*
 * Edits the core's five ports in one dialog, with the field texts as the working copy until they
 * are stored. An edit validates the fields in view, and each validator compares its port with the
 * texts of the other four. Submitting validates, parses all five texts, writes them in one update
 * and closes; resetting asks first and writes the default ports instead. One flag and one
 * animation value decide how much of the four extra fields shows. A field's index ties the member,
 * label and name tables together, so their orders must agree.
 */
#include "views/config/general/port_dialog.h"

#include "actions/dialog_service.h"
#include "common/extensions.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "models/patch_vozid_config.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/controls/expand_icon.h"
#include "widgets/controls/text_field.h"
#include "widgets/effects/animation_controller.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace marigold {

namespace {

constexpr int kPortFieldGap = 24;
constexpr std::chrono::milliseconds kRevealDuration{200};

using PortMember = int PatchVozidConfig::*;
// Entry i belongs to field i, both when the texts are filled and when they are stored. Swapping
// two entries here without the same swap in portLabel and kPortFieldNames would store a port under
// another one's label.
const std::array<PortMember, PortDialog::kFieldCount> kPortMembers{
    &PatchVozidConfig::mixedPort, &PatchVozidConfig::port, &PatchVozidConfig::socksPort, &PatchVozidConfig::redirPort,
    &PatchVozidConfig::tproxyPort};

QString portLabel(int index)
{
    const AppLocalizations t = currentAppLocalizations();
    switch (index) {
    case 0:
        return t.mixedPort();
    case 1:
        return t.port();
    case 2:
        return t.socksPort();
    case 3:
        return t.redirPort();
    default:
        return t.tproxyPort();
    }
}

const char *const kPortFieldNames[PortDialog::kFieldCount] = {"mixedPort", "port", "socksPort", "redirPort",
                                                              "tproxyPort"};

// The tonal round button whose arrow turns as the extra fields show.
class PortMoreButton final : public CommonIconButton {
public:
    explicit PortMoreButton(QWidget *parent = nullptr)
        : CommonIconButton(CommonIcon::expandMore, IconButtonStyle::filledTonal, parent),
          _arrow(new CommonExpandIcon(false, this))
    {
        setIconExtent(0); // the turning arrow stands in for the icon
        // setColor takes a plain colour value, so it runs once now and again on each theme change;
        // otherwise the arrow would keep the old theme's colour.
        const auto colour = [this] { _arrow->setColor(tokens().colors.onSecondaryContainer); };
        colour();
        connect(&ThemeScope::instance(), &ThemeScope::changed, this, colour);
    }
    [[nodiscard]] CommonExpandIcon *arrow() const { return _arrow; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        CommonIconButton::resizeEvent(event);
        // No layout places the arrow, so it is centred by hand on each resize: a 24 wide arrow in
        // a 40 wide button lands at x = 8.
        const QSize hint = _arrow->sizeHint();
        _arrow->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }

private:
    CommonExpandIcon *_arrow;
};

} // namespace

// The checks go from coarse to fine, so each can rely on the one before: an empty text asks for a
// value, "abc" fails as a number, 80 fails the range, and only a port in range is compared with
// the others.
std::optional<QString> portFieldError(const QString &text, const QString &label, const QStringList &others)
{
    const AppLocalizations t = currentAppLocalizations();
    if (text.isEmpty())
        return t.emptyTip(label);
    const std::optional<int> port = parseWholeNumber(text);
    if (!port)
        return t.numberTip(label);
    if (*port < kMinPort || *port > kMaxPort)
        return t.portTip(label);
    // By number, so "07890" and "7890" are the one port they would be stored as.
    for (const QString &other : others) {
        // An other text that is no number parses to none, which cannot equal the value held here,
        // so a half-typed neighbour raises no conflict.
        if (parseWholeNumber(other) == port)
            return t.portConflictTip();
    }
    return std::nullopt;
}

// The easing covers most of the way early: halfway through, OutQuad gives 0.75, so a full height
// of 200 shows 150. Both clamps keep the result between 0 and fullHeight, even for a progress
// outside 0 to 1.
int revealedHeight(int fullHeight, double progress)
{
    static const QEasingCurve easeOutQuad(QEasingCurve::OutQuad);
    return int(
        std::lround(std::clamp(easeOutQuad.valueForProgress(std::clamp(progress, 0.0, 1.0)), 0.0, 1.0) * fullHeight));
}

PortDialog::PortDialog(StateContainer &container, QWidget *parent)
    : CommonDialog(currentAppLocalizations().port(), nullptr, {}, std::nullopt, parent), _container(container)
{
    setObjectName(QStringLiteral("portDialog"));
    const AppLocalizations t = currentAppLocalizations();
    const PatchVozidConfig &patch = container.read(patchVozidConfigProvider);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _clip = new QWidget;
    _clip->setObjectName(QStringLiteral("portDialog.extra"));
    _extras = new QWidget(_clip);
    auto *extraColumn = new QVBoxLayout(_extras);
    extraColumn->setContentsMargins(0, kPortFieldGap, 0, 0);
    extraColumn->setSpacing(kPortFieldGap);
    for (int i = 0; i < kFieldCount; ++i) {
        const QString label = portLabel(i);
        // The validator looks up the other texts when it runs, not when it is made, so it must not
        // run before this loop has filled every slot of _fields.
        auto *field = new CommonTextField(
            {.text = QString::number(patch.*kPortMembers[std::size_t(i)]),
             .labelText = label,
             .validator = [this, i, label](const QString &text) { return portFieldError(text, label, _othersOf(i)); }});
        field->setObjectName(QStringLiteral("portDialog.") + QLatin1String(kPortFieldNames[i]));
        connect(field, &CommonTextField::submitted, this, [this] { submit(); });
        // One change checks every shown field: a conflict shows under both ports.
        connect(field, &CommonTextField::textChanged, this, [this] { _validateShown(); });
        _fields[std::size_t(i)] = field;
        if (i == 0)
            column->addWidget(field);
        else
            extraColumn->addWidget(field);
    }
    column->addWidget(_clip);
    // Starts closed, in step with _expanded being false: no height, and hidden as well.
    _clip->setFixedHeight(0);
    _clip->hide();
    // From here on a resize of the box reaches eventFilter, while _reveal is still null until a
    // few lines below; the filter tests for that.
    _clip->installEventFilter(this);
    setContent(form);

    _reveal = new AnimationController(kRevealDuration, this);
    connect(_reveal, &AnimationController::valueChanged, this, [this] { _applyReveal(); });

    auto *more = new PortMoreButton;
    more->setObjectName(QStringLiteral("portDialog.more"));
    more->setAccessibleName(t.more());
    connect(more, &QAbstractButton::clicked, this, &PortDialog::toggleMore);
    _arrow = more->arrow();
    _more = more;
    setLeadingAction(more);

    auto *reset = new CommonButton(t.reset());
    reset->setObjectName(QStringLiteral("portDialog.reset"));
    // The local button named reset hides the method of that name, hence the explicit this.
    connect(reset, &QAbstractButton::clicked, this,
            [this] { detachTask(this->reset(), QStringLiteral("port reset")); });
    auto *submitButton = new CommonButton(t.submit());
    submitButton->setObjectName(QStringLiteral("portDialog.submit"));
    connect(submitButton, &QAbstractButton::clicked, this, [this] { submit(); });
    _reset = reset;
    _submit = submitButton;
    // Reset and Submit stand 4 apart, closer than the dialog's own spacing.
    auto *pair = new QWidget;
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(reset);
    row->addWidget(submitButton);
    setActions({pair});
}

// Includes the fields that are put away, so the mixed port also conflicts with a port the user
// cannot see at the moment.
QStringList PortDialog::_othersOf(int index) const
{
    QStringList out;
    for (int i = 0; i < kFieldCount; ++i) {
        if (i != index)
            out.append(_fields[std::size_t(i)]->text());
    }
    return out;
}

void PortDialog::toggleMore()
{
    _setExpanded(!_expanded);
}

void PortDialog::_setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    // The flag changes before _applyReveal runs, since that reads it to decide whether the box is
    // visible.
    _expanded = expanded;
    _arrow->setExpanded(expanded);
    if (!expanded) {
        // The focus leaves fields that are going away.
        QWidget *focus = QApplication::focusWidget();
        // Only focus inside the extra fields moves, to the mixed port field, which stays in view;
        // focus on a button or elsewhere is left alone.
        if (focus && _extras->isAncestorOf(focus))
            _fields[0]->setFocus(Qt::OtherFocusReason);
    }
    _reveal->animateTo(expanded ? 1.0 : 0.0);
    // Applied at once as well as on each animation step, so that an opening box becomes visible
    // while its progress may still be 0.
    _applyReveal();
}

// Lays the extra fields out at their full height and cuts the box around them to the height
// revealed so far, so the fields are uncovered rather than squeezed. It can run at any progress
// and depends only on the box's width, the flag and the animation value.
void PortDialog::_applyReveal()
{
    const int width = _clip->width();
    const int full = _extras->heightForWidth(width);
    _extras->setGeometry(0, 0, width, full);
    const int shown = revealedHeight(full, _reveal->value());
    // A new height resizes the box, which comes back here through eventFilter. The second pass
    // finds the height already right and stops, so the two do not chase each other.
    if (_clip->height() != shown)
        _clip->setFixedHeight(shown);
    // Hidden once fully put away, so its fields take no focus.
    _clip->setVisible(_expanded || _reveal->value() > 0);
}

bool PortDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The form's width reaches the fields inside the clipping box.
    if (_reveal && watched == _clip && event->type() == QEvent::Resize)
        _applyReveal();
    // The filter only observes the resize; the event still goes on to the base class and the box.
    return CommonDialog::eventFilter(watched, event);
}

void PortDialog::_validateShown()
{
    for (int i = 0; i < (_expanded ? kFieldCount : 1); ++i)
        _fields[std::size_t(i)]->validate();
}

bool PortDialog::submit()
{
    bool valid = true;
    // validate() stands before the && so that it runs for every shown field. The other way round,
    // the first bad field would keep the later ones from showing their messages.
    for (int i = 0; i < (_expanded ? kFieldCount : 1); ++i)
        valid = _fields[std::size_t(i)]->validate() && valid;
    if (!valid)
        return false;
    std::array<int, kFieldCount> ports{};
    // All five texts are parsed before anything is written, so a failure here leaves the stored
    // ports untouched.
    for (int i = 0; i < kFieldCount; ++i) {
        const std::optional<int> port = parseWholeNumber(_fields[std::size_t(i)]->text());
        if (!port) {
            // A hidden field holds no number: show it with its message rather than store a guess.
            _setExpanded(true);
            _validateShown();
            return false;
        }
        ports[std::size_t(i)] = *port;
    }
    // The record arrives as a copy and only the five port members are replaced, which keeps its
    // other settings as they are at this moment rather than as they were when the dialog opened.
    _container.update(patchVozidConfigProvider, [&ports](PatchVozidConfig patch) {
        for (int i = 0; i < kFieldCount; ++i)
            patch.*kPortMembers[std::size_t(i)] = ports[std::size_t(i)];
        return patch;
    });
    finish(true);
    return true;
}

// The dialog may be gone by the time the question is answered. The guard and the container pointer
// are therefore copied into locals before the wait, and after it the dialog itself is touched only
// if the guard says it is alive.
QCoro::Task<void> PortDialog::reset()
{
    const LifeGuard life = _life.guard();
    StateContainer *container = &_container;
    const QString question = currentAppLocalizations().resetTip();
    const std::optional<bool> confirmed = co_await dialogService().showMessage(question);
    // No answer (none) counts the same as a refusal.
    if (confirmed != true)
        co_return;
    // The defaults come from a freshly made record, so they follow its member initialisers; the
    // members that are not ports keep their values. The store goes through even if the dialog has
    // closed meanwhile.
    container->update(patchVozidConfigProvider, [](PatchVozidConfig patch) {
        const PatchVozidConfig defaults;
        for (const PortMember member : kPortMembers)
            patch.*member = defaults.*member;
        return patch;
    });
    if (life.alive())
        finish(true);
}

QCoro::Task<void> showPortDialog(StateContainer *container)
{
    DialogRequest request;
    request.dialog = new PortDialog(*container);
    co_await dialogService().showCommonDialog(std::move(request));
}

void handleShowPortDialog(StateContainer &container)
{
    // Starts the task without waiting for it, so the caller returns while the dialog is still
    // open.
    detachTask(showPortDialog(&container), QStringLiteral("port dialog"));
}

} // namespace marigold
