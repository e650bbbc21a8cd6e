/*
 * Builds the modal dialogs and the route that shows them: a rounded card with a title, a scrolling
 * content box and a row of actions, with variants for text input, adding a value, messages and
 * picking an option. The variants fill the card through setContent and setActions, then report
 * their outcome through finish. The route listens for that signal and closes with the result,
 * which reaches the caller through the task from showDialogRoute. Sizes flow the other way: the
 * route hands its size to the dialog, which computes its layout from it.
 */
#include "widgets/dialogs.h"

#include "common/extensions.h"
#include "l10n/app_localizations.h"
#include "widgets/buttons.h"
#include "widgets/motion.h"
#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace marigold {

namespace {

constexpr double kViewInset = 40;        // the content box keeps this much of the window free
constexpr double kContentMaxWidth = 300;
constexpr double kContentMaxHeight = 500;
constexpr double kOuterInset = 24;        // around the whole dialog, top and bottom
constexpr double kEdge = 24;              // the dialog's own padding
constexpr double kTitleGap = 16;          // between the title and the content, with the standard padding
constexpr double kActionSpacing = 8;
constexpr int kBarrierAlpha = 97;         // 38 %
constexpr double kScaleFrom = 0.8;

constexpr double kOptionsSide = 8;
constexpr double kOptionsVertical = 16;
constexpr double kRowLeft = 12;
constexpr double kRowRight = 16;
constexpr double kRowGap = 8;
constexpr double kRowMinHeight = 56;
constexpr double kRowMinPadding = 12;
// The radio's whole clickable square; the ring below is drawn inside it.
constexpr double kRadioSize = 40;
constexpr double kRadioRing = 20;

AppLocalizations dialogTexts()
{
    return AppLocalizations{};
}

// Asks for the height at the given width where the content supports that, so wrapped text is
// measured as it will be shown.
int heightFor(QWidget *child, int width)
{
    const int wanted = child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
    // A content of fixed or limited height keeps to it.
    return std::clamp(wanted, child->minimumHeight(), child->maximumHeight());
}

// Wraps a field's validator so that an empty text is also refused. The field's own check runs
// first and its error wins; a text it accepts, or has no check for, must still be non-empty. The
// word goes into the message for the empty case.
Validator orNotEmpty(Validator own, QString word)
{
    return [own = std::move(own), word = std::move(word)](const QString &text) -> std::optional<QString> {
        if (own) {
            if (auto error = own(text))
                return error;
        }
        if (!text.isEmpty())
            return std::nullopt;
        return dialogTexts().emptyTip(word);
    };
}

} // namespace

DialogContentConstraints commonDialogContentConstraints(QSizeF view)
{
    // A 320 x 480 view gives a width of 280 and a height limit of 440; a 1000 x 800 view gives 300
    // and 500. A view smaller than the inset gives zero, never a negative size.
    return {std::clamp(view.width() - kViewInset, 0.0, kContentMaxWidth),
            std::max(0.0, std::min(view.height() - kViewInset, kContentMaxHeight))};
}

CommonDialog::CommonDialog(const QString &title, QWidget *child, const QList<QWidget *> &actions,
                           std::optional<QMargins> padding, QWidget *parent)
    : QWidget(parent), _title(title), _padding(padding.value_or(standardContentPadding())), _box(new QScrollArea(this))
{
    setObjectName(QStringLiteral("commonDialog"));
    _box->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the box, which is the width its height is measured for.
    _box->setWidgetResizable(true);
    _box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _box->viewport()->setAutoFillBackground(false);
    _box->setAutoFillBackground(false);
    BaseScrollBehavior::apply(_box);
    // A null child is allowed here because the derived dialogs build their content after this
    // constructor has run; setContent itself needs a widget.
    if (child)
        setContent(child);
    setActions(actions);
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        _relayout();
        update();
    });
}

QMargins CommonDialog::standardContentPadding()
{
    return {int(kEdge), int(kTitleGap), int(kEdge), int(kEdge)};
}

void CommonDialog::setContent(QWidget *child)
{
    // The scroll area takes ownership and deletes any content it held before. It also turns on the
    // content's background fill, so the next line has to come after this one.
    _box->setWidget(child);
    child->setAutoFillBackground(false); // the card shows through
    child->installEventFilter(this);
    _relayout();
}

bool CommonDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The content changed its size (a field that shows an error now).
    if (watched == _box->widget() && event->type() == QEvent::LayoutRequest)
        _relayout();
    // The event is only observed and still reaches the content.
    return false;
}

void CommonDialog::setActions(const QList<QWidget *> &actions)
{
    _actions = actions;
    for (QWidget *action : actions) {
        action->setParent(this);
        // Changing the parent hides a widget, so each action has to be shown again.
        action->show();
    }
    _relayout();
}

void CommonDialog::setViewSize(QSizeF size)
{
    if (size == _view)
        return;
    _view = size;
    _relayout();
}

void CommonDialog::finish(RouteResult result)
{
    Q_EMIT finished(std::move(result));
}

// Computes every rectangle from the view size without moving anything, so that the size hint, the
// placing of widgets and the title's painting share one result. Take a 400 x 600 view, standard
// padding, a title 32 high and actions 40 high: the width is 348, the frame around the content 56
// + 16 + 24 + 64 = 160, and the room 600 - 48 - 160 = 392. Content wanting 450 gets 392 and
// scrolls, and the dialog is 552 high.
CommonDialog::Layout CommonDialog::_layoutFor(QSizeF view) const
{
    const DialogContentConstraints box = commonDialogContentConstraints(view);
    Layout l;
    const double width = box.width + _padding.left() + _padding.right();
    const TextStyle &titleStyle = tokens().text.headlineSmall;
    const QFontMetricsF fm(titleStyle.font);
    // The title keeps the standard edge even when the content's padding differs: side paddings of
    // 8 make a dialog 316 wide with a title 268 wide.
    const double titleWidth = std::max(0.0, width - 2 * kEdge);
    const double titleHeight =
        _title.isEmpty() ? 0 : std::ceil(fm.boundingRect(QRectF(0, 0, titleWidth, 1e6), Qt::TextWordWrap, _title).height());
    l.title = QRectF(kEdge, kEdge, titleWidth, titleHeight);

    double actionsHeight = 0;
    double actionsWidth = 0;
    for (QWidget *action : _actions) {
        actionsHeight = std::max<double>(actionsHeight, action->sizeHint().height());
        actionsWidth += action->sizeHint().width();
    }
    actionsWidth += kActionSpacing * std::max<qsizetype>(0, _actions.size() - 1);
    // The tallest action plus the edge beneath it; without actions the row takes no space at all.
    const double actionsBlock = _actions.isEmpty() ? 0 : actionsHeight + kEdge;

    // Without a title even its top edge is dropped, and the content starts after its own padding.
    const double top = _title.isEmpty() ? 0 : l.title.bottom();
    const double frame = top + _padding.top() + _padding.bottom() + actionsBlock;
    // Like the content box, the dialog stays inside the window: the content gives way.
    const double room = std::max(0.0, view.height() - 2 * kOuterInset - frame);
    QWidget *child = _box->widget();
    const double wanted = child ? heightFor(child, int(box.width)) : 0;
    const double height = std::min({wanted, box.maxHeight, room});
    l.box = QRectF(_padding.left(), top + _padding.top(), box.width, height);

    // The row ends at the right edge. Actions 80 and 90 wide take 178 with their gap, so in a
    // width of 348 they start at 146 and 234 and end at 324.
    double x = width - kEdge - actionsWidth;
    const double y = l.box.bottom() + _padding.bottom();
    for (QWidget *action : _actions) {
        const QSizeF hint = action->sizeHint();
        // Lower actions are centred on the tallest one.
        l.actions.append(QRectF(x, y + (actionsHeight - hint.height()) / 2, hint.width(), hint.height()));
        x += hint.width() + kActionSpacing;
    }
    l.size = QSizeF(width, y + actionsBlock);
    return l;
}

void CommonDialog::_relayout()
{
    const Layout l = _layoutFor(_view);
    // Set before the geometry, since Qt holds a widget to its current limits: a smaller maximum
    // left from an earlier view would cut the new box.
    _box->setMaximumHeight(int(commonDialogContentConstraints(_view).maxHeight));
    _box->setGeometry(l.box.toAlignedRect());
    for (qsizetype i = 0; i < _actions.size(); ++i)
        _actions[i]->setGeometry(l.actions[i].toAlignedRect());
    // A resize leads back here through resizeEvent; asking only while the wanted and present sizes
    // differ ends that cycle once they match.
    if (QSize(l.size.toSize()) != size())
        updateGeometry();
    update();
}

QSize CommonDialog::sizeHint() const
{
    return _layoutFor(_view).size.toSize();
}

void CommonDialog::resizeEvent(QResizeEvent *)
{
    _relayout();
}

void CommonDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // a press on the dialog is not a press on the barrier
}

void CommonDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &t = tokens();
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), t.radii.extraLarge, t.radii.extraLarge);
    painter.fillPath(card, t.colors.surfaceContainerHigh);
    if (_title.isEmpty())
        return;
    painter.setFont(t.text.headlineSmall.font);
    painter.setPen(t.colors.onSurface);
    // Uses the same word wrapping as the measurement in _layoutFor, so the lines fit the rectangle
    // reserved for them.
    painter.drawText(_layoutFor(_view).title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _title);
}

DialogRoute::DialogRoute(CommonDialog *dialog, DialogRouteOptions options) : Route(dialog), _options(options)
{
    // Whatever ends the dialog, be it a button, Enter in a field or a chosen option, arrives
    // through this one signal.
    connect(dialog, &CommonDialog::finished, this, [this](const RouteResult &result) { close(result); });
}

CommonDialog *DialogRoute::dialog() const
{
    // The cast holds because the constructor accepts nothing but a CommonDialog as content.
    return static_cast<CommonDialog *>(content());
}

std::chrono::milliseconds DialogRoute::transitionDuration() const
{
    return tokens().durations.enter;
}

std::chrono::milliseconds DialogRoute::reverseTransitionDuration() const
{
    return tokens().durations.exit;
}

void DialogRoute::layoutContent()
{
    CommonDialog *d = dialog();
    // Must come before the size hint is read, because the hint is computed from the view size. In
    // a 400 x 600 route, a hint of 348 x 552 is placed at 26, 24.
    d->setViewSize(size());
    const QSize hint = d->sizeHint();
    d->setGeometry(QRect((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height()));
}

void DialogRoute::paintBackdrop(QPainter &painter)
{
    const double t = std::clamp(progress(), 0.0, 1.0);
    if (!backdrop().isNull()) {
        painter.setOpacity(t);
        painter.drawImage(rect(), backdrop());
        // Back to full opacity, or the barrier would be faded twice: by the painter and by its own
        // alpha.
        painter.setOpacity(1);
    }
    QColor barrier = tokens().colors.scrim;
    // The barrier darkens in step with the transition: halfway, 97 x 0.5 rounds to an alpha of 49.
    barrier.setAlpha(int(std::lround(kBarrierAlpha * t)));
    painter.fillRect(rect(), barrier);
}

void DialogRoute::paintSnapshot(QPainter &painter, const QPixmap &snapshot)
{
    const double p = std::clamp(progress(), 0.0, 1.0);
    // In: fade over the first 30 % while growing from 80 %; out: fade only.
    const double opacity = isReversing() ? p : std::min(1.0, p / 0.3);
    const double scale = isReversing() ? 1.0 : kScaleFrom + (1 - kScaleFrom) * curves::fastOutSlowIn().valueForProgress(p);
    const QRectF box = dialog()->geometry();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    // Moving the origin to the centre for the scaling and back again makes the dialog grow around
    // its middle instead of the route's top left corner.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
    painter.drawPixmap(box.topLeft(), snapshot);
    painter.restore();
}

// Takes over the dialog in either outcome: it goes into the route, or is deleted when there is no
// navigator. This is a plain function that returns a task, so the exception is thrown by the call
// itself and not on awaiting.
QCoro::Task<RouteResult> showDialogRoute(QWidget *context, CommonDialog *dialog, DialogRouteOptions options)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        delete dialog;
        throw NoNavigatorError();
    }
    return navigator->push(new DialogRoute(dialog, options));
}

InputDialog::InputDialog(InputProps props, QWidget *parent)
    : CommonDialog(props.title, nullptr, {}, std::nullopt, parent)
    , _field(new CommonTextField({.text = props.value,
                                  .labelText = props.labelText,
                                  .hintText = props.hintText,
                                  .suffixText = props.suffixText,
                                  .validator = props.validator,
                                  .maxLength = props.maxLength,
                                  .minLines = 1,
                                  .maxLines = 5,
                                  .submitOnEnter = true}))
{
    setContent(_field);
    connect(_field, &CommonTextField::submitted, this, &InputDialog::submit);
    // Decided now, from the text the dialog opens with; edits do not change it.
    QWidget *leave;
    // Without a reset value, or when the text already equals it, the first button cancels with no
    // result. Opening with "8080" and a reset value of "7890" offers a reset instead, which closes
    // at once with "7890" and does not run the validator.
    if (!props.resetValue || _field->text() == *props.resetValue) {
        leave = new CommonButton(dialogTexts().cancel());
        connect(static_cast<CommonButton *>(leave), &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    } else {
        leave = new CommonButton(dialogTexts().reset());
        connect(static_cast<CommonButton *>(leave), &QAbstractButton::clicked, this,
                [this, reset = *props.resetValue] { finish(reset); });
    }
    auto *submitButton = new CommonButton(dialogTexts().submit());
    connect(submitButton, &QAbstractButton::clicked, this, &InputDialog::submit);
    setActions({leave, submitButton});
}

void InputDialog::submit()
{
    // A failed check leaves the dialog open with the error showing in the field.
    if (!_field->validate())
        return;
    finish(_field->text());
}

AddDialog::AddDialog(const QString &title, Field valueField, std::optional<Field> keyField, QWidget *parent)
    : CommonDialog(title, nullptr, {}, std::nullopt, parent)
{
    // Both fields go into one form widget because the content box holds a single widget; the
    // layout passes on the fields' heights for a given width.
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // With no key field, _key is not assigned, and submit takes a null _key to mean that only a
    // value is asked for.
    if (keyField) {
        _key = new CommonTextField({.text = keyField->value,
                                    .labelText = keyField->label,
                                    .validator = orNotEmpty(keyField->validator, dialogTexts().key()),
                                    .minLines = 1,
                                    .maxLines = 3,
                                    .submitOnEnter = false});
        column->addWidget(_key);
    }
    _value = new CommonTextField({.text = valueField.value,
                                  .labelText = valueField.label,
                                  .validator = orNotEmpty(valueField.validator, dialogTexts().value()),
                                  .minLines = 1,
                                  .maxLines = 3,
                                  .submitOnEnter = true});
    column->addWidget(_value);
    connect(_value, &CommonTextField::submitted, this, &AddDialog::submit);
    setContent(form);
    auto *confirm = new CommonButton(dialogTexts().confirm());
    connect(confirm, &QAbstractButton::clicked, this, &AddDialog::submit);
    setActions({confirm});
}

void AddDialog::submit()
{
    // Both checks run before either result is tested, so that two bad fields show their errors
    // together; joining the calls with && would skip the second.
    const bool keyValid = !_key || _key->validate();
    const bool valueValid = _value->validate();
    if (!keyValid || !valueValid)
        return;
    if (!_key) {
        // The result's type depends on the form: a plain string without a key field, a pair of key
        // and value with one. Only the second kind is meant for pairOf.
        finish(_value->text());
        return;
    }
    finish(QVariant::fromValue(std::pair<QString, QString>(_key->text(), _value->text())));
}

std::pair<QString, QString> AddDialog::pairOf(const QVariant &result)
{
    // A variant that holds something else and cannot be converted yields a pair of empty strings.
    return result.value<std::pair<QString, QString>>();
}

CommonRadio::CommonRadio(bool selected, QWidget *parent)
    : QAbstractButton(parent), _selected(selected), _layer(new StateLayer(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

MessageDialog::MessageDialog(const QString &title, const QString &message, bool cancelable, QWidget *parent)
    : CommonDialog(title, nullptr, {}, std::nullopt, parent)
{
    auto *text = new QLabel(message);
    // Wrapping also gives the label a height for its width, which the dialog's layout asks for.
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(tokens().text.bodyMedium.font);
    setContent(text);
    QList<QWidget *> actions;
    if (cancelable) {
        auto *cancel = new CommonButton(dialogTexts().cancel());
        connect(cancel, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
        actions.append(cancel);
    }
    auto *confirm = new CommonButton(dialogTexts().confirm());
    // Confirming gives true and cancelling gives an empty result, so a caller has to tell an
    // absent value from a present one.
    connect(confirm, &QAbstractButton::clicked, this, [this] { finish(true); });
    actions.append(confirm);
    setActions(actions);
}

void CommonRadio::setSelected(bool selected)
{
    // Repaints only on a real change, and emits nothing; a click does not alter the selection by
    // itself.
    if (std::exchange(_selected, selected) != selected)
        update();
}

QSize CommonRadio::sizeHint() const
{
    return {int(kRadioSize), int(kRadioSize)};
}

void CommonRadio::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    const QColor color = _selected ? c.primary : c.onSurfaceVariant;
    QPainterPath halo;
    halo.addEllipse(QRectF(rect()));
    _layer->paint(painter, halo, color);
    const QPointF center = QRectF(rect()).center();
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    // The radius is 20 / 2 - 1 = 9, and half of the 2 wide pen lies outside it, so the ring
    // measures 20 across.
    painter.drawEllipse(center, kRadioRing / 2 - 1, kRadioRing / 2 - 1);
    if (_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(center, kRadioRing / 4, kRadioRing / 4);
    }
}

OptionRow::OptionRow(const QString &text, bool selected, QWidget *parent)
    : QAbstractButton(parent), _radio(new CommonRadio(selected, this)), _layer(new StateLayer(this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OptionRow::sizeHint() const
{
    const QFontMetricsF fm(tokens().text.bodyLarge.font);
    // A font 24 high keeps the minimum of 56; one 40 high needs 40 + 24 = 64.
    const double height = std::max(kRowMinHeight, fm.height() + 2 * kRowMinPadding);
    return {int(std::ceil(kRowLeft + kRadioSize + kRowGap + fm.horizontalAdvance(text()) + kRowRight)),
            int(std::ceil(height))};
}

void OptionRow::resizeEvent(QResizeEvent *)
{
    _radio->move(int(kRowLeft), (height() - _radio->height()) / 2);
}

void OptionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &t = tokens();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), t.radii.medium, t.radii.medium);
    _layer->paint(painter, shape, t.colors.onSurface);
    // The text starts at 12 + 40 + 8 = 60 and stops 16 before the right edge, matching sizeHint. A
    // row 300 wide leaves it 224, and longer text ends in an ellipsis.
    const double x = kRowLeft + kRadioSize + kRowGap;
    const QRectF box(x, 0, width() - x - kRowRight, height());
    painter.setFont(t.text.bodyLarge.font);
    painter.setPen(t.colors.onSurface);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(t.text.bodyLarge.font).elidedText(text(), Qt::ElideRight, box.width()));
}

OptionsDialog::OptionsDialog(const QString &title, const QVariantList &options, const std::optional<QVariant> &value,
                             const TextBuilder &textBuilder, QWidget *parent)
    : CommonDialog(title, nullptr, {}, QMargins(int(kOptionsSide), int(kOptionsVertical), int(kOptionsSide),
                                                int(kOptionsVertical)),
                   parent)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QVariant &option : options) {
        // An absent value selects no row, which differs from a present value that equals one of
        // the options.
        const bool selected = value && *value == option;
        auto *row = new OptionRow(textBuilder(option), selected);
        // The option is captured by value, since the click comes long after the caller's list may
        // be gone. A click on the row returns its option even when it was already chosen.
        connect(row, &QAbstractButton::clicked, this, [this, option] { finish(option); });
        // The chosen option's radio deselects: the dialog closes with none.
        connect(row->radio(), &QAbstractButton::clicked, this,
                [this, option, selected] { finish(selected ? RouteResult() : RouteResult(option)); });
        column->addWidget(row);
        _rows.append(row);
        // If several options equal the value, all are marked but the first is the one scrolled to.
        if (selected && !_current)
            _current = row;
    }
    // Takes up spare height, so the rows stay together at the top.
    column->addStretch(1);
    setContent(list);
}

void OptionsDialog::showEvent(QShowEvent *)
{
    // Only the first show scrolls; later ones leave the position where the user put it.
    if (std::exchange(_shown, true) || !_current)
        return;
    // Once laid out, the chosen row is brought into view.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The queued call runs after control returns to the event loop, so the row is tested
            // again here. With the dialog as its context, the call is dropped if the dialog is
            // destroyed first.
            if (_current)
                contentBox()->ensureWidgetVisible(_current, 0, 0);
        },
        Qt::QueuedConnection);
}

} // namespace marigold
