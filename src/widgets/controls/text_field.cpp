/*
 * Wraps a plain text editor, or a line editor for passwords, in an outlined field with a floating
 * label, a suffix, an error and a counter. One geometry function serves size hints, child
 * placement and painting, so the three agree on the field's height. Edits arrive in _onEdited,
 * which enforces the length, validates, lays out again and only then tells the outside. The label
 * follows _float, which runs from 0 at rest to 1 on the border as focus and text change.
 */
#include "widgets/controls/text_field.h"

#include "common/extensions.h"
#include "l10n/app_localizations.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariantAnimation>

#include <cmath>

namespace marigold {

namespace {

constexpr double kLabelRoom = 8;      // above the outline, for the floating label
constexpr double kSingleLineHeight = 56;
constexpr double kSidePadding = 16;
constexpr double kSuffixGap = 8;
constexpr double kHelperGap = 4;
constexpr double kLabelGap = 4;       // cut out of the outline around the floating label
constexpr double kRadius = 4;

} // namespace

// With a width of 280, a line height of 24, one line and no suffix or helper, the padding is 16,
// the editor is 248 by 24 at (16, 24) and the height is 8 + 24 + 32 = 64. Each further line adds
// 24, and a helper of 16 adds 20 with its gap.
TextFieldGeometry textFieldGeometry(double width, double lineHeight, int lines, double suffixWidth, double helperHeight)
{
    const double padding = (kSingleLineHeight - lineHeight) / 2;
    const double textHeight = lineHeight * std::max(1, lines);
    TextFieldGeometry g;
    // The half pixel offset puts the centre of a one pixel pen in the middle of a pixel row, which
    // keeps the border sharp.
    g.outline = QRectF(0.5, kLabelRoom + 0.5, std::max(0.0, width - 1), textHeight + 2 * padding - 1);
    const double suffix = suffixWidth > 0 ? suffixWidth + kSuffixGap : 0;
    g.editor = QRectF(kSidePadding, kLabelRoom + padding, std::max(0.0, width - 2 * kSidePadding - suffix), textHeight);
    const double bottom = kLabelRoom + textHeight + 2 * padding;
    g.helper = helperHeight > 0 ? QRectF(kSidePadding, bottom + kHelperGap, std::max(0.0, width - 2 * kSidePadding),
                                         helperHeight)
                                : QRectF();
    g.height = bottom + (helperHeight > 0 ? kHelperGap + helperHeight : 0);
    return g;
}

CommonTextField::CommonTextField(TextFieldProps props, QWidget *parent)
    : QWidget(parent), _props(std::move(props)), _float(new QVariantAnimation(this))
{
    // A password has one line whatever the caller asked for. The two limits are then put in order,
    // which std::clamp in _linesFor requires.
    if (_props.obscureText)
        _props.minLines = _props.maxLines = 1;
    _props.minLines = std::max(1, _props.minLines);
    _props.maxLines = std::max(_props.minLines, _props.maxLines);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);

    // Has to be read before the password branch clears _props.text, or a prefilled password would
    // start with its label at rest.
    const bool startsEmpty = _props.text.isEmpty();
    if (_props.obscureText) {
        _line = new QLineEdit(this);
        _line->setFrame(false);
        _line->setEchoMode(QLineEdit::Password);
        // The limit comes before the text so that it applies to the initial text too. QLineEdit
        // enforces it from then on, which is why _onEdited cuts only the multi-line editor.
        if (_props.maxLength)
            _line->setMaxLength(*_props.maxLength);
        _line->setText(_props.text);
        _props.text.clear(); // the field keeps no copy of a password beside its editor's
        // Connected after the initial text is set, so filling the field in neither validates it
        // nor emits textChanged.
        connect(_line, &QLineEdit::textChanged, this, &CommonTextField::_onEdited);
        _eye = new CommonIconButton(CommonIcon::visibility, IconButtonStyle::standard, this);
        _eye->setObjectName(QStringLiteral("obscureToggle"));
        _eye->setCheckable(true);
        _eye->setCursor(Qt::ArrowCursor);
        connect(_eye, &QAbstractButton::clicked, this, [this] { setObscured(!isObscured()); });
        setObscured(true);
    } else {
        _editor = new QTextEdit(this);
        _editor->setFrameShape(QFrame::NoFrame);
        _editor->setAcceptRichText(false);
        _editor->setTabChangesFocus(true);
        _editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _editor->setVerticalScrollBar(new CommonScrollBar(Qt::Vertical));
        _editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Without its own margin the document's height is that of its lines, as _linesFor assumes,
        // and the text starts exactly at the editor's edge, where the resting label is drawn.
        _editor->document()->setDocumentMargin(0);
        _editor->viewport()->setAutoFillBackground(false);
        _editor->setPlainText(_props.text);
        _editor->moveCursor(QTextCursor::End);
        connect(_editor, &QTextEdit::textChanged, this, &CommonTextField::_onEdited);
    }
    QWidget *input = editor();
    // Focus given to the field goes to the editor inside it. The event filter then sees the
    // editor's keys and focus changes.
    setFocusProxy(input);
    input->setAutoFillBackground(false);
    input->installEventFilter(this);
    // The editor is what takes the focus: it carries the field's name.
    input->setAccessibleName(_props.labelText.value_or(_props.hintText.value_or(QString())));
    if (_props.labelText && _props.hintText)
        input->setAccessibleDescription(*_props.hintText);

    // Equal ends place the label at once, so a prefilled field does not open with an animation.
    _float->setStartValue(startsEmpty ? 0.0 : 1.0);
    _float->setEndValue(startsEmpty ? 0.0 : 1.0);
    connect(_float, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, &CommonTextField::_applyTheme);
    _applyTheme();
}

CommonTextField::~CommonTextField()
{
    // Setting the text also drops the editor's undo history, which clear()
    // keeps; nobody is told, the owner is going.
    if (_line) {
        const QSignalBlocker quiet(_line);
        _line->setText(QString());
    }
}

QWidget *CommonTextField::editor() const
{
    return _line ? static_cast<QWidget *>(_line) : _editor;
}

bool CommonTextField::isObscured() const
{
    return _line && _line->echoMode() == QLineEdit::Password;
}

void CommonTextField::setObscured(bool obscured)
{
    // A field that is not a password has neither _line nor _eye, and the call does nothing.
    if (!_line)
        return;
    _line->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // The open eye offers to show, the crossed one to hide.
    _eye->setCommonIcon(obscured ? CommonIcon::visibility : CommonIcon::visibilityOff);
    _eye->setChecked(!obscured);
    _eye->setAccessibleName(AppLocalizations().action_view());
}

QString CommonTextField::text() const
{
    return _line ? _line->text() : _editor->toPlainText();
}

void CommonTextField::setText(const QString &text)
{
    // The editor emits textChanged during the call, so _onEdited sees the flag and does not take
    // this for the user's typing. A field nobody has typed in thus shows no error just because its
    // text was set from code.
    _settingText = true;
    if (_line) {
        _line->setText(text);
    } else {
        _editor->setPlainText(text);
        // Setting plain text leaves the cursor at the start; this puts it where typing would
        // continue.
        _editor->moveCursor(QTextCursor::End);
    }
    _settingText = false;
}

bool CommonTextField::validate()
{
    // Without a validator there is no error and the field is valid.
    std::optional<QString> error = _props.validator ? _props.validator(text()) : std::nullopt;
    // Only a changed message needs the work below: the error may add or remove the helper row and
    // so change the height.
    if (error != _error) {
        _error = std::move(error);
        // The error takes the place of the hint as the spoken description. Once it is gone, the
        // hint returns, but only beside a label, since otherwise it is already the accessible
        // name.
        editor()->setAccessibleDescription(_error.value_or(_props.labelText ? _props.hintText.value_or(QString()) : QString()));
        updateGeometry();
        // Called directly because the children must be placed again even if the widget keeps its
        // size. The handler does not use its argument, so null is fine.
        resizeEvent(nullptr);
        update();
    }
    return !_error.has_value();
}

void CommonTextField::_onEdited()
{
    QString current = text();
    if (_editor && _props.maxLength && current.size() > *_props.maxLength) {
        // Replacing the text resets the cursor, so its place is kept, limited to the new length.
        // With a limit of 5, typing X after "ab" in "abcde" gives "abXcde", which is cut to
        // "abXcd" with the cursor at 3.
        const int position = std::min(_editor->textCursor().position(), *_props.maxLength);
        current.truncate(*_props.maxLength);
        // Without the blocker, setPlainText would emit textChanged and enter this method again.
        const QSignalBlocker block(_editor);
        _editor->setPlainText(current);
        QTextCursor cursor = _editor->textCursor();
        cursor.setPosition(position);
        _editor->setTextCursor(cursor);
    }
    if (!_settingText)
        _interacted = true;
    // Once the user has typed, every change is validated, including those made through setText.
    if (_interacted)
        validate();
    _refreshFloat();
    updateGeometry();
    resizeEvent(nullptr);
    update();
    // Emitted last, with the shortened text, so that listeners find the error, label and layout up
    // to date.
    Q_EMIT textChanged(current);
}

void CommonTextField::_refreshFloat()
{
    const bool floating = editor()->hasFocus() || !text().isEmpty();
    // Compared with the animation's target rather than its current value, so typing during a fade
    // does not start it again.
    if (_float->endValue().toDouble() != (floating ? 1.0 : 0.0))
        animateTo(*_float, floating ? 1.0 : 0.0, tokens().durations.enter);
    // A resting label occupies the place of the hint, so the hint waits until the label floats.
    // Without a label it can be there from the start.
    const bool showHint = _props.hintText && (floating || !_props.labelText);
    const QString hint = showHint ? *_props.hintText : QString();
    if (_line)
        _line->setPlaceholderText(hint);
    else
        _editor->setPlaceholderText(hint);
}

void CommonTextField::_applyTheme()
{
    const Theme &t = tokens();
    QWidget *input = editor();
    input->setFont(t.text.bodyLarge.font);
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, opacity0(t.colors.surface));
    palette.setColor(QPalette::Text, t.colors.onSurface);
    palette.setColor(QPalette::PlaceholderText, t.colors.onSurfaceVariant);
    palette.setColor(QPalette::Highlight, t.colors.primaryContainer);
    palette.setColor(QPalette::HighlightedText, t.colors.onPrimaryContainer);
    input->setPalette(palette);
    // Comes after the new font and palette; the size may have changed with the font, hence the
    // geometry update as well.
    _refreshFloat();
    updateGeometry();
    update();
}

double CommonTextField::_lineHeight() const
{
    return std::ceil(QFontMetricsF(tokens().text.bodyLarge.font).lineSpacing());
}

double CommonTextField::_suffixWidth() const
{
    // The eye button takes the suffix's room in a password field, and its width is used instead of
    // the text's.
    if (_eye)
        return _eye->sizeHint().width();
    if (!_props.suffixText)
        return 0;
    return std::ceil(QFontMetricsF(tokens().text.bodyLarge.font).horizontalAdvance(*_props.suffixText));
}

double CommonTextField::_helperHeight() const
{
    // A length limit reserves the row permanently for the counter, so an error then appears
    // without changing the height. Without a limit the row exists only while there is an error.
    if (!_error && !_props.maxLength)
        return 0;
    return std::ceil(QFontMetricsF(tokens().text.bodySmall.font).lineSpacing());
}

int CommonTextField::_linesFor(double editorWidth) const
{
    if (_line)
        return 1;
    // A copy is laid out, because setting the width on the live document would disturb what the
    // editor shows.
    std::unique_ptr<QTextDocument> doc(_editor->document()->clone());
    doc->setDefaultFont(tokens().text.bodyLarge.font);
    doc->setTextWidth(std::max(1.0, editorWidth));
    // The small allowance absorbs rounding in the layout: a height of 48.1 with lines of 24 gives
    // 2.004, which would round up to 3 without it.
    const int lines = int(std::ceil(doc->size().height() / _lineHeight() - 0.01));
    // Text beyond maxLines does not make the field taller; the editor scrolls instead.
    return std::clamp(lines, _props.minLines, _props.maxLines);
}

TextFieldGeometry CommonTextField::_geometry(double width) const
{
    const double suffix = _suffixWidth();
    // The number of lines depends on the editor's width, but that width does not depend on the
    // number of lines. A first pass with one line therefore gives the width for counting, and the
    // second gives the real geometry.
    const double editorWidth = textFieldGeometry(width, _lineHeight(), 1, suffix, 0).editor.width();
    return textFieldGeometry(width, _lineHeight(), _linesFor(editorWidth), suffix, _helperHeight());
}

QSize CommonTextField::sizeHint() const
{
    // The height depends on the width, so the present width is used, with 280 standing in when
    // there is none.
    const int w = width() > 0 ? width() : 280;
    return {w, heightForWidth(w)};
}

QSize CommonTextField::minimumSizeHint() const
{
    return {int(2 * kSidePadding + 40), heightForWidth(width() > 0 ? width() : 280)};
}

int CommonTextField::heightForWidth(int width) const
{
    return int(std::ceil(_geometry(width).height));
}

void CommonTextField::resizeEvent(QResizeEvent *)
{
    const TextFieldGeometry g = _geometry(width());
    editor()->setGeometry(g.editor.toAlignedRect());
    if (_eye) {
        const QSize eye = _eye->sizeHint();
        _eye->setGeometry(int(g.editor.right() + kSuffixGap), int(g.editor.center().y() - eye.height() / 2.0),
                          eye.width(), eye.height());
    }
    // Asks the parent layout for another height only when the needed one differs, so a field that
    // already fits does not set off further layout rounds.
    if (int(std::ceil(g.height)) != height())
        updateGeometry();
}

bool CommonTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != editor())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Returning true keeps the key from the editor, so no line break is inserted. With Shift
        // held, or when submitting is off, the key passes on and a multi-line editor breaks the
        // line.
        if (enter && _props.submitOnEnter && !(key->modifiers() & Qt::ShiftModifier)) {
            Q_EMIT submitted();
            return true;
        }
        return false;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        _refreshFloat();
        update();
        return false;
    default:
        return false;
    }
}

void CommonTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &t = tokens();
    const SchemeColors &c = t.colors;
    const TextFieldGeometry g = _geometry(width());
    const bool focused = editor()->hasFocus();
    const bool enabled = isEnabled();
    // Disabled outranks error, and error outranks focus, for the label's colour and the border
    // alike.
    const QColor accent = !enabled ? opacity38(c.onSurface) : _error ? c.error : focused ? c.primary : c.onSurfaceVariant;
    const QColor border = !enabled ? opacity12(c.onSurface) : _error ? c.error : focused ? c.primary : c.outline;
    const double f = _float->currentValue().toDouble();

    // The label: resting on the first line, or floating on the top border.
    const TextStyle &resting = t.text.bodyLarge;
    const TextStyle &floating = t.text.bodySmall;
    QRectF labelBox;
    if (_props.labelText) {
        const double restSize = resting.font.pixelSize();
        const double floatSize = floating.font.pixelSize();
        QFont font = resting.font;
        // The size moves between the two styles in whole pixels: from 16 to 12, halfway gives 14.
        font.setPixelSize(std::max(1, int(std::lround(restSize + (floatSize - restSize) * f))));
        const QFontMetricsF fm(font);
        const double restY = g.editor.top() + (_lineHeight() - fm.height()) / 2;
        // Floating, the label is centred on the top border, half above it and half below.
        const double floatY = g.outline.top() - fm.height() / 2;
        // The label slides from the text's edge at 16 to 12 as it floats, a shift of 4.
        const double x = g.editor.left() - (kSidePadding - 12) * f;
        const double maxWidth = g.outline.width() - 2 * kSidePadding;
        const QString label = fm.elidedText(*_props.labelText, Qt::ElideRight, maxWidth);
        labelBox = QRectF(x, restY + (floatY - restY) * f, fm.horizontalAdvance(label), fm.height());
        painter.save();
        painter.setFont(font);
        // The label takes the accent colour gradually as it rises, but an error colours it at
        // once, even at rest.
        painter.setPen(lerpColor(c.onSurfaceVariant, accent, f));
        if (_error)
            painter.setPen(c.error);
        painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.restore();
    }

    // The outline, with a gap for the floating label.
    QPainterPath outline;
    outline.addRoundedRect(g.outline, kRadius, kRadius);
    painter.save();
    if (_props.labelText && f > 0) {
        QPainterPath gap;
        // The gap opens from the label's centre as f grows and ends 4 pixels wider than the label
        // on each side. Its height of 6, centred on the border, covers the pen at its thickest,
        // which is 2.
        const double gapWidth = (labelBox.width() + 2 * kLabelGap) * f;
        gap.addRect(QRectF(labelBox.center().x() - gapWidth / 2, g.outline.top() - 3, gapWidth, 6));
        QPainterPath all;
        all.addRect(QRectF(rect()).adjusted(-2, -2, 2, 2));
        // The clip is everything except the gap, so the border is left out behind the label and
        // whatever background lies there stays visible. The restore below lifts it before the
        // suffix and helper are drawn.
        painter.setClipPath(all.subtracted(gap));
    }
    painter.setPen(QPen(border, focused || _error ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();

    // The suffix, once the label has floated away from the text.
    if (_props.suffixText && (f > 0.5 || !_props.labelText)) {
        painter.setFont(resting.font);
        painter.setPen(c.onSurfaceVariant);
        // The suffix stays on the first line, however many lines the editor has.
        const QRectF box(g.editor.right() + kSuffixGap, g.editor.top(), _suffixWidth(), _lineHeight());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, *_props.suffixText);
    }

    // The error under the field, and the counter at its end.
    if (!g.helper.isEmpty()) {
        painter.setFont(floating.font);
        if (_error) {
            painter.setPen(c.error);
            // The message is shortened to leave 48 pixels at the end of the row, where the counter
            // is drawn.
            painter.drawText(g.helper, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(floating.font).elidedText(*_error, Qt::ElideRight, g.helper.width() - 48));
        }
        if (_props.maxLength) {
            painter.setPen(c.onSurfaceVariant);
            painter.drawText(g.helper, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("%1/%2").arg(text().size()).arg(*_props.maxLength));
        }
    }
}

} // namespace marigold
