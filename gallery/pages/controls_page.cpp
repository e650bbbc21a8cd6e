// The small parts the frame is built from: buttons, fields, the progress line.

#include "gallery.h"

#include "widgets/charts/progress_line.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/controls/text_field.h"
#include "widgets/frame/scaffold.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace marigold::gallery {

namespace {

// Shows buttons, icon buttons, text fields and the progress line on one page, with the less usual
// states set up by hand: one button disabled, one field already in error. The parts stand in rows
// of one column layout, and no state is shared between them. Stretches at the ends of the button
// rows and of the column take the spare room, so the parts stay together at the top left.
QWidget *controls(const GalleryContext &)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(new CommonButton(QStringLiteral("Filled"), ButtonStyle::filled));
    auto *tonal = new CommonButton(QStringLiteral("Tonal"), ButtonStyle::tonal);
    // The only object name set on this page, so a lookup by this name among the widgets made here
    // finds just this button.
    tonal->setObjectName(QStringLiteral("keyboard-focus"));
    buttons->addWidget(tonal);
    buttons->addWidget(new CommonButton(QStringLiteral("Outlined"), ButtonStyle::outlined));
    buttons->addWidget(new CommonButton(QStringLiteral("Text")));
    auto *disabled = new CommonButton(QStringLiteral("Disabled"), ButtonStyle::filled);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto *icons = new QHBoxLayout;
    icons->setSpacing(8);
    const std::pair<CommonIcon, const char *> named[] = {
        {CommonIcon::back, "Back"}, {CommonIcon::close, "Close"},     {CommonIcon::add, "Add"},
        {CommonIcon::check, "Done"}, {CommonIcon::edit, "Edit"},      {CommonIcon::more, "More"},
        {CommonIcon::refresh, "Refresh"}, {CommonIcon::settings, "Settings"}};
    // The literals are plain ASCII, so fromLatin1 converts them without loss.
    for (const auto &[icon, name] : named)
        icons->addWidget(namedIconButton(icon, QString::fromLatin1(name)));
    auto *tonalClose = new CommonIconButton(CommonIcon::close, IconButtonStyle::filledTonal);
    tonalClose->setToolTip(QStringLiteral("Close"));
    icons->addWidget(tonalClose);
    icons->addStretch(1);
    column->addLayout(icons);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(16);
    fields->setVerticalSpacing(8);
    // AlignTop leaves a field at its own height; without it the field would be given the whole
    // height of its row when the neighbour is taller.
    fields->addWidget(new CommonTextField({.labelText = QStringLiteral("Empty, with a label")}), 0, 0, Qt::AlignTop);
    fields->addWidget(new CommonTextField({.text = QStringLiteral("7890"),
                                           .labelText = QStringLiteral("Port"),
                                           .maxLength = 5}),
                      0, 1, Qt::AlignTop);
    // The validator returns its message whatever the text is, and validate() is called directly,
    // so the error stands without any typing.
    auto *error = new CommonTextField({.text = QStringLiteral("http//example"),
                                       .labelText = QStringLiteral("URL"),
                                       .validator = [](const QString &) { return QStringLiteral("Not a valid address"); }});
    error->validate();
    fields->addWidget(error, 1, 0, Qt::AlignTop);
    fields->addWidget(new CommonTextField({.text = QStringLiteral("A longer text that wraps onto a second line "
                                                                  "inside the field"),
                                           .labelText = QStringLiteral("Notes"),
                                           .suffixText = QStringLiteral("txt"),
                                           .maxLines = 3}),
                      1, 1, Qt::AlignTop);
    column->addLayout(fields);

    auto *line = new LinearProgressLine;
    column->addWidget(line);
    column->addStretch(1);
    return new CommonScaffold(body, {.title = QStringLiteral("Controls")});
}

// focusMarked is this entry's second step, in the place where other entries put the function that
// opens a dialog.
const GalleryEntry kControls{QStringLiteral("controls"), 1, &controls, &focusMarked};

} // namespace

} // namespace marigold::gallery
