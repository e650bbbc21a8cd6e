// Effects, cards, small controls and empty states. Transitions are shown as
// strips of frames (the gallery runs with animations finished at once).

#include "gallery.h"

#include "common/timing.h"
#include "widgets/controls/circle_loading.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/common_card.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/controls/common_chip.h"
#include "widgets/controls/emoji_text.h"
#include "widgets/controls/expand_icon.h"
#include "widgets/controls/null_status.h"
#include "widgets/controls/select_icon.h"
#include "widgets/controls/text_field.h"
#include "widgets/controls/tooltip_text.h"
#include "widgets/effects/cross_slide.h"
#include "widgets/effects/disabled_mask.h"
#include "widgets/effects/effect_gesture_detector.h"
#include "widgets/effects/fade_scale_enter.h"
#include "widgets/effects/motion.h"
#include "widgets/effects/open_container.h"
#include "widgets/effects/paint_transform.h"
#include "widgets/effects/switchers.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/scaffold.h"
#include "widgets/layout/activate_box.h"
#include "widgets/layout/hideable.h"
#include "widgets/paint/empty_illustration.h"
#include "widgets/theme/theme_scope.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace marigold::gallery {

namespace {

// Builds pages for effects, cards, small controls, empty states and a list of opening rows, the
// last also as an entry with a row already opened. Transitions are not run: strip samples one at
// evenly spaced moments, frameCell draws a moment with two tokens that get their own paint frames,
// and switcherStrip turns a pair of curves into such moments. The other pages lay real controls
// out in fixed states, and the window width chooses the arrangement of cards and empty states.
// bodyText supplies labels in the theme's body style.
QLabel *bodyText(const QString &text)
{
    auto *label = new QLabel(text);
    followTextStyle(label, themedStyle(&TextTheme::bodyMedium, &SchemeColors::onSurfaceVariant));
    return label;
}

// A rounded tile with a glyph, the thing the switchers swap.
class Token : public QWidget {
public:
    Token(QString glyph, bool primary) : _glyph(std::move(glyph)), _primary(primary) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SchemeColors &c = tokens().colors;
        painter.setPen(Qt::NoPen);
        painter.setBrush(_primary ? c.primary : c.tertiaryContainer);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        painter.setPen(_primary ? c.onPrimary : c.onTertiaryContainer);
        painter.setFont(tokens().text.titleMedium.font);
        painter.drawText(rect(), Qt::AlignCenter, _glyph);
    }

private:
    QString _glyph;
    bool _primary;
};

// One frame of a transition: the outgoing token under the incoming one.
QWidget *frameCell(const PaintFrame &out, const PaintFrame &in)
{
    // No layout here, since the tokens must overlap: 8 + 40 + 8 = 56 centres them and leaves room
    // around for a frame that draws them larger or moved.
    auto *cell = new QWidget;
    cell->setFixedSize(56, 56);
    auto *old = new Token(QStringLiteral("A"), false);
    old->setParent(cell);
    old->move(8, 8);
    paintTransformOf(old)->setFrame(out);
    auto *next = new Token(QStringLiteral("B"), true);
    // Parented after the old token, so it is stacked above it.
    next->setParent(cell);
    next->move(8, 8);
    paintTransformOf(next)->setFrame(in);
    return cell;
}

QWidget *strip(const QString &name, int steps, const std::function<QWidget *(double)> &cellAt)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *label = bodyText(name);
    label->setFixedWidth(170);
    layout->addWidget(label);
    // Steps run from 0 to 1 with both ends included: six steps give 0, 0.2, 0.4, 0.6, 0.8 and 1.
    // At least two are needed, as one would divide 0 by 0.
    for (int i = 0; i < steps; ++i)
        layout->addWidget(cellAt(double(i) / (steps - 1)));
    layout->addStretch(1);
    return row;
}

QWidget *switcherStrip(const QString &name, const QEasingCurve &in, const QEasingCurve &out,
                       PaintFrame (*frame)(double))
{
    // The old child plays its animation backwards: at t = 0 its curve is read at 1 and the new
    // one's at 0; at t = 0.2 they are read at 0.8 and 0.2. Capturing by reference works because
    // strip calls the function before it returns.
    return strip(name, 6, [&](double t) {
        return frameCell(frame(curveAt(out, 1 - t)), frame(curveAt(in, t)));
    });
}

QWidget *effects(const GalleryContext &context)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    column->addWidget(caption(QStringLiteral("Switchers, from the old child to the new")));
    column->addWidget(switcherStrip(QStringLiteral("FadeBox"), curves::easeOut(), curves::easeIn(), &fadeFrame));
    // The curve for the new child comes before the old one's: here the new child follows
    // easeInBack, while the old one reads easeOutBack backwards.
    column->addWidget(
        switcherStrip(QStringLiteral("FadeScaleBox"), curves::easeInBack(), curves::easeOutBack(), &fadeScaleFrame));
    column->addWidget(switcherStrip(QStringLiteral("FadeRotationScaleBox"), curves::easeOutBack(),
                                    curves::easeInBack(), &fadeRotationScaleFrame));
    // The frame function takes two progress values: the old token keeps the first at 1 while the
    // second runs, and the new one runs the first with the second at 0.
    column->addWidget(strip(QStringLiteral("FadeThroughBox"), 6,
                            [](double t) { return frameCell(fadeThroughFrame(1, t), fadeThroughFrame(t, 0)); }));
    // An entrance has no old child, so the outgoing token is made fully transparent and only B is
    // seen.
    column->addWidget(strip(QStringLiteral("Entrance"), 6, [](double t) {
        return frameCell(PaintFrame{.opacity = 0}, fadeScaleEnterFrame(curveAt(curves::easeInOut(), t)));
    }));
    column->addWidget(strip(QStringLiteral("AnimatedCrossSlide"), 6, [](double t) {
        const CrossSlideFrames f = crossSlideFrames(t, curves::linear(), curves::easeOut(), 40, 40);
        return frameCell(f.first, f.second);
    }));

    column->addWidget(caption(QStringLiteral("At rest")));
    auto *rest = new QHBoxLayout;
    rest->setSpacing(16);
    rest->addWidget(new FadeRotationScaleBox(new Token(QStringLiteral("R"), true)));
    rest->addWidget(new FadeScaleEnterBox(new Token(QStringLiteral("E"), false)));
    auto *collapsed = new CommonExpandIcon(false);
    auto *expanded = new CommonExpandIcon(true);
    rest->addWidget(collapsed);
    rest->addWidget(expanded);
    rest->addWidget(new EffectGestureDetector(
        new CommonCard(bodyText(QStringLiteral("Long press me")), {.padding = QMarginsF(16, 12, 16, 12)})));
    auto *hidden = new Hideable(new Token(QStringLiteral("H"), true));
    hidden->setChildVisible(false);
    rest->addWidget(hidden);
    rest->addWidget(bodyText(QStringLiteral("← a hidden child keeps its place")));
    rest->addStretch(1);
    column->addLayout(rest);

    // Dark shows the second child and light the first, so the two themes together cover both
    // resting states without an animation.
    auto *slide = new AnimatedCrossSlide(
        new CommonCard(bodyText(QStringLiteral("First child")), {.padding = QMarginsF(16, 12, 16, 12)}),
        new CommonCard(bodyText(QStringLiteral("Second child, taller\nwith two lines")),
                       {.selected = true, .padding = QMarginsF(16, 12, 16, 12)}),
        context.dark ? CrossSlideState::showSecond : CrossSlideState::showFirst);
    auto *slideRow = new QHBoxLayout;
    slideRow->addWidget(slide);
    slideRow->addStretch(1);
    column->addLayout(slideRow);
    column->addStretch(1);
    return new CommonScaffold(scrolled(body), {.title = QStringLiteral("Effects")});
}

// The selection mark a selected tile wears in its corner.
class SelectIconCorner : public QWidget {
public:
    SelectIconCorner()
    {
        // Lets mouse events through to the card below, which this widget would otherwise keep from
        // them where it lies over it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new SelectIcon, 0, Qt::AlignTop | Qt::AlignRight);
    }
};

QWidget *cards(const GalleryContext &context)
{
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(24, 16, 24, 16);
    grid->setSpacing(12);
    // Exactly 600 still counts as narrow. This value also drives the placing below and the
    // header's row and span.
    const int columns = context.size.width() <= 600 ? 2 : 3;
    struct Sample {
        QString text;
        CommonCardProps props;
    };
    const QMarginsF padding(16, 12, 16, 16);
    // Fields left out keep their defaults; those given must stand in the order CommonCardProps
    // declares them, as C++ requires for designated initializers.
    const QList<Sample> samples{
        {QStringLiteral("Filled"), {.padding = padding}},
        {QStringLiteral("Filled, selected"), {.selected = true, .padding = padding}},
        {QStringLiteral("Filled, error"), {.error = true, .padding = padding}},
        {QStringLiteral("Plain"), {.type = CommonCardType::plain, .padding = padding}},
        {QStringLiteral("Plain, selected"), {.selected = true, .type = CommonCardType::plain, .padding = padding}},
        {QStringLiteral("Plain, error"), {.error = true, .type = CommonCardType::plain, .padding = padding}},
        {QStringLiteral("42.1 MB up, 1.3 GB down"),
         {.padding = padding, .info = Info{QStringLiteral("Traffic usage"), CommonIcon::refresh}}},
        {QStringLiteral("Not pressable"), {.pressable = false, .type = CommonCardType::plain, .padding = padding}},
        {QStringLiteral("Selected, with an overlay"), {.selected = true, .padding = padding, .radius = 24}},
    };
    int i = 0;
    for (const Sample &sample : samples) {
        auto *card = new CommonCard(bodyText(sample.text), sample.props);
        // Index 8 is the last sample, the one with the overlay; inserting a sample before it means
        // changing this number. The overlay is not given through the props, so it is set on the
        // finished card.
        if (i == 8)
            card->setSelectionOverlay(new SelectIconCorner);
        card->setMinimumHeight(sample.props.info ? 100 : 72);
        // Fills row by row: with three columns sample 7 goes to row 2, column 1, with two columns
        // to row 3, column 1.
        grid->addWidget(card, i / columns, i % columns);
        ++i;
    }
    auto *header = new InfoHeader({QStringLiteral("A header with actions and a label that is too long to fit"),
                                   CommonIcon::settings},
                                  {new CommonCheckBox(true)});
    header->setMaximumWidth(320);
    // Rounds up to the first free row: nine samples give (9 + 2) / 3 = 3 with three columns and (9
    // + 1) / 2 = 5 with two, so the header never lands beside a lone last card.
    grid->addWidget(header, (i + columns - 1) / columns, 0, 1, columns);
    // rowCount() is one past the last row used, so this empty row takes the spare height and the
    // cards keep theirs.
    grid->setRowStretch(grid->rowCount(), 1);
    return new CommonScaffold(scrolled(body), {.title = QStringLiteral("Cards")});
}

QWidget *smallControls(const GalleryContext &)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    column->addWidget(caption(QStringLiteral("Chips, check boxes, select icon")));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new CommonChip(QStringLiteral("google.com")));
    row->addWidget(new CommonChip(QStringLiteral("DOMAIN-SUFFIX")));
    const QStringList checkNames{QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("On, disabled")};
    QList<CommonCheckBox *> checks{new CommonCheckBox(false), new CommonCheckBox(true), new CommonCheckBox(true)};
    // Names and boxes are matched by index, so both lists must keep the same order and length.
    for (int i = 0; i < checks.size(); ++i) {
        checks[i]->setAccessibleName(checkNames[i]);
        row->addWidget(checks[i]);
    }
    checks[2]->setEnabled(false);
    row->addWidget(new SelectIcon);
    row->addStretch(1);
    column->addLayout(row);

    column->addWidget(caption(QStringLiteral("Loading: in a 24-wide box, unbounded, and 48 given")));
    auto *loading = new QHBoxLayout;
    loading->setSpacing(24);
    // A wrapper of fixed width, so the indicator inside has its width limited from outside and not
    // through its own argument as the 48 one.
    auto *narrow = new QWidget;
    narrow->setFixedWidth(24);
    auto *narrowColumn = new QVBoxLayout(narrow);
    narrowColumn->setContentsMargins(0, 0, 0, 0);
    narrowColumn->addWidget(new CommonCircleLoading);
    loading->addWidget(narrow, 0, Qt::AlignTop);
    loading->addWidget(new CommonCircleLoading, 0, Qt::AlignTop);
    loading->addWidget(new CommonCircleLoading(48), 0, Qt::AlignTop);
    loading->addStretch(1);
    column->addLayout(loading);

    column->addWidget(caption(QStringLiteral("Emoji text, whole and cut")));
    // Holds groups of code points that must be drawn as one sign: a pair of regional indicators
    // makes a flag, U+200D joins three people into a family, and U+FE0F asks for the emoji form of
    // the heart. Breaking or measuring inside a group would show its parts.
    const QString emoji = QStringLiteral("\U0001F1EF\U0001F1F5 Tokyo 01 \U0001F680 fast \U0001F468\u200D\U0001F469"
                                         "\u200D\U0001F467 family \u2764\uFE0F");
    column->addWidget(new EmojiText(emoji, themedStyle(&TextTheme::bodyLarge)));
    auto *cut = new EmojiText(QStringLiteral("\U0001F1FA\U0001F1F8 United States, Los Angeles, a very long node name "
                                             "that will not fit \U0001F680"));
    cut->setFixedWidth(260);
    column->addWidget(cut);

    column->addWidget(caption(QStringLiteral("Tooltip text: fits, and cut (offers its full text)")));
    column->addWidget(new TooltipText(QStringLiteral("A short label")));
    auto *longText = new TooltipText(
        QStringLiteral("A long label that is cut at the end because the room is narrow and it has one line"));
    longText->setFixedWidth(260);
    column->addWidget(longText);

    column->addWidget(caption(QStringLiteral("Inactive box and disabled mask")));
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(16);
    // Left enabled itself; the false given to ActivateBox is what makes it inactive, unlike the
    // third box above, which is disabled directly.
    auto *inactive = new CommonCheckBox(true);
    inactive->setAccessibleName(QStringLiteral("Inactive"));
    boxes->addWidget(new ActivateBox(inactive, false));
    boxes->addWidget(bodyText(QStringLiteral("takes no taps")));
    auto *masked = new DisabledMask(new CommonCard(bodyText(QStringLiteral("Greyed out")),
                                                   {.selected = true, .padding = QMarginsF(16, 12, 16, 12)}),
                                    true);
    boxes->addWidget(masked);
    boxes->addWidget(new DisabledMask(new CommonCard(bodyText(QStringLiteral("Not masked")),
                                                     {.selected = true, .padding = QMarginsF(16, 12, 16, 12)}),
                                      false));
    boxes->addStretch(1);
    column->addLayout(boxes);
    column->addStretch(1);
    return new CommonScaffold(scrolled(body), {.title = QStringLiteral("Small controls")});
}

QWidget *emptyStates(const GalleryContext &context)
{
    auto *body = new QWidget;
    // Up to 600 wide the states run from top to bottom. The same bound must be kept in the test
    // below, as the nested pair belongs to the vertical form.
    auto *row = new QBoxLayout(context.size.width() <= 600 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, body);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(new NullStatus(QStringLiteral("No profiles yet"), new DataEmptyIllustration), 1);
    if (context.size.width() > 600) {
        row->addWidget(new NullStatus(QStringLiteral("No scripts"), new ScriptEmptyIllustration), 1);
        row->addWidget(new NullStatus(QStringLiteral("No rules"), new RuleEmptyIllustration), 1);
    } else {
        // Nested as one item with stretch 1, the pair shares a row and takes about half the
        // height, leaving the other half to the first state.
        auto *pair = new QHBoxLayout;
        pair->addWidget(new NullStatus(QStringLiteral("No scripts"), new ScriptEmptyIllustration), 1);
        pair->addWidget(new NullStatus(QStringLiteral("No rules"), new RuleEmptyIllustration), 1);
        row->addLayout(pair, 1);
    }
    return new CommonScaffold(body, {.title = QStringLiteral("Empty states")});
}

// Settings rows that open their pages with the container transform.
QWidget *containerList(const GalleryContext &)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    const QStringList rows{QStringLiteral("General"), QStringLiteral("Network"), QStringLiteral("DNS"),
                           QStringLiteral("Backup and restore"), QStringLiteral("About")};
    for (const QString &name : rows) {
        // Both builders copy name, since the page is built when the row opens, after this loop has
        // ended.
        column->addWidget(new OpenContainer(
            [name](std::function<void()>) {
                auto *row = new CommonCard(bodyText(name), {.pressable = false,
                                                            .type = CommonCardType::plain,
                                                            .padding = QMarginsF(16, 16, 16, 16)});
                return row;
            },
            [name](OpenContainerClose close) {
                auto *save = new CommonButton(QStringLiteral("Save"), ButtonStyle::filled);
                // The button is the connection's context, so the connection ends with it; close is
                // copied, because this builder has returned by the time of a click. The click
                // hands back a result value, here the text saved.
                QObject::connect(save, &QAbstractButton::clicked, save,
                                 [close] { close(QVariant(QStringLiteral("saved"))); });
                return new BaseScaffold(name, {save}, sampleList(8, name));
            }));
    }
    column->addStretch(1);
    // A Navigator is the root here, not the bare scaffold, because the rows open pages over the
    // list.
    return new Navigator(new CommonScaffold(body, {.title = QStringLiteral("Open container")}));
}

void openFirstRow(QWidget *root, const GalleryContext &)
{
    // Without a name, findChild returns the first OpenContainer it meets, here General, as the
    // rows are siblings added in order; with none, the page stays as it was.
    if (auto *container = root->findChild<OpenContainer *>())
        detachTask(container->openContainer(), QStringLiteral("gallery"));
}

const GalleryEntry kEffects{QStringLiteral("effects"), 40, &effects};
const GalleryEntry kCards{QStringLiteral("cards"), 41, &cards};
const GalleryEntry kSmallControls{QStringLiteral("small-controls"), 42, &smallControls};
const GalleryEntry kEmptyStates{QStringLiteral("empty-states"), 43, &emptyStates};
const GalleryEntry kContainer{QStringLiteral("open-container"), 44, &containerList};
const GalleryEntry kContainerOpen{QStringLiteral("open-container-open"), 45, &containerList, &openFirstRow};

} // namespace

} // namespace marigold::gallery
