// The dialog frame and the input, add and options dialogs, shown the way the
// application shows them: in a dialog route over a page.

#include "support/frame_support.h"

#include "widgets/controls/common_button.h"
#include "widgets/frame/add_dialog.h"
#include "widgets/controls/common_radio.h"
#include "widgets/frame/common_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/input_dialog.h"
#include "widgets/frame/options_dialog.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace marigold;
using namespace marigold::test;

namespace {

// Keeps the order of the action widgets, so a test can compare the button row as a list. The cast
// is unchecked: each action has to be a QAbstractButton.
QStringList labels(const CommonDialog &dialog)
{
    QStringList out;
    for (QWidget *action : dialog.actionWidgets())
        out << static_cast<QAbstractButton *>(action)->text();
    return out;
}

// Returns the first action with this text. A missing label records a failure without ending the
// test, and the caller gets null.
QAbstractButton *button(const CommonDialog &dialog, const QString &label)
{
    for (QWidget *action : dialog.actionWidgets()) {
        auto *b = static_cast<QAbstractButton *>(action);
        if (b->text() == label)
            return b;
    }
    ADD_FAILURE() << "no button " << label.toStdString();
    return nullptr;
}

// Sends real key events to the inner editor, so the text goes through the same input handling as a
// user's typing, which setText() would not show. The keys add to the text already there.
void type(CommonTextField *field, const QString &text)
{
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), text);
    settle();
}

// A column of `rows` fixed-height blocks.
QWidget *tall(int rows)
{
    // With 30 rows the content is at least 1500 high and has to scroll under the 500 limit; with 2
    // rows it is little more than 100 and fits.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < rows; ++i) {
        auto *block = new QLabel(QString::number(i));
        block->setFixedHeight(50);
        column->addWidget(block);
    }
    return content;
}

} // namespace

TEST(DialogConstraints, FollowTheWindow)
{
    struct Case {
        QSizeF view;
        DialogContentConstraints box;
    };
    // Each side is the window less 40, capped at 300 wide and 500 high and never below 0. For
    // 1000x400 the height is 400 - 40 = 360; for 300x300 both sides are 260; for 20x20 the result
    // stops at 0 instead of going negative.
    for (const Case &c : {Case{{1000, 400}, {300, 360}}, Case{{1000, 700}, {300, 500}}, Case{{380, 800}, {300, 500}},
                          Case{{300, 300}, {260, 260}}, Case{{20, 20}, {0, 0}}})
        EXPECT_EQ(commonDialogContentConstraints(c.view), c.box) << c.view.width() << "x" << c.view.height();
}

TEST_F(FrameTest, CommonDialogSizesItsContentByTheWindowAndStaysInside)
{
    Navigator &nav = open(800, 400);
    auto *dialog = new CommonDialog(QStringLiteral("Long"), tall(30), {new CommonButton(QStringLiteral("OK"))});
    auto result = watch(showDialogRoute(home, dialog));
    EXPECT_EQ(dialog->contentBox()->width(), 300);
    // The content is limited to 360 in a 400-high window, and gives way further
    // so that the whole dialog, buttons included, stays inside the window.
    EXPECT_EQ(dialog->contentBox()->maximumHeight(), 360);
    // The lower bound matters as much as the upper one: a box squeezed to nothing would also stay
    // inside the window.
    EXPECT_LE(dialog->contentBox()->height(), 360);
    EXPECT_GT(dialog->contentBox()->height(), 100);
    EXPECT_GE(dialog->geometry().top(), 0);
    EXPECT_LE(dialog->geometry().bottom(), 400);
    EXPECT_GT(dialog->contentBox()->verticalScrollBar()->maximum(), 0);

    // In a taller window it is at most 500 high, and scrolls.
    nav.resize(800, 1000);
    settle();
    // The window allows 1000 - 40 = 960 here, so the cap of 500 decides.
    EXPECT_EQ(dialog->contentBox()->height(), 500);
    EXPECT_GT(dialog->contentBox()->verticalScrollBar()->maximum(), 0);

    // A tap on the barrier dismisses it with nothing.
    click(nav.topRoute(), QPoint(10, 10));
    // An assertion that ends the test, because the value means nothing until the route has
    // completed.
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value, std::nullopt);

    // Not dismissible: the barrier and Escape leave it open.
    auto *kept = new CommonDialog(QStringLiteral("Kept"), new QLabel(QStringLiteral("short")));
    auto keptResult = watch(showDialogRoute(home, kept, {.dismissible = false}));
    // The constraints are a maximum, not a fixed size: short content keeps the box small.
    EXPECT_LT(kept->contentBox()->height(), 100);
    click(nav.topRoute(), QPoint(10, 10));
    QTest::keyClick(nav.topRoute(), Qt::Key_Escape);
    // True means that the back request was handled, not that something closed; the depth of 2
    // shows the dialog is still there.
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_FALSE(keptResult->done);
    // Not being dismissible blocks the barrier and back requests, while finish() still closes the
    // dialog with its value.
    kept->finish(true);
    EXPECT_EQ(keptResult->value, QVariant(true));
}

TEST_F(FrameTest, ALeadingActionSitsAtTheStartOfTheButtonRow)
{
    open(800, 600);
    auto *ok = new CommonButton(QStringLiteral("OK"));
    auto *dialog = new CommonDialog(QStringLiteral("Ports"), tall(2), {ok});
    auto *more = new CommonButton(QStringLiteral("More"));
    dialog->setLeadingAction(more);
    auto result = watch(showDialogRoute(home, dialog));
    settle();
    // The geometry checks below compare both buttons in the dialog's coordinates, so the leading
    // button has to be a direct child of the dialog.
    EXPECT_EQ(more->parentWidget(), dialog);
    EXPECT_EQ(more->geometry().left(), 24);
    EXPECT_EQ(more->geometry().center().y(), ok->geometry().center().y());
    // QRect::right() is the last pixel inside the rectangle, one less than the edge, hence the
    // extra 1 after the padding of 24.
    EXPECT_EQ(ok->geometry().right(), dialog->width() - 24 - 1);
    EXPECT_LE(more->geometry().bottom(), dialog->height() - 24);
    // Only the start edge changes: the content and the row keep their places.
    auto *plain = new CommonDialog(QStringLiteral("Ports"), tall(2), {new CommonButton(QStringLiteral("OK"))});
    // A dialog without the leading action must ask for the same size, so adding one does not widen
    // or heighten the frame.
    EXPECT_EQ(plain->sizeHint(), dialog->sizeHint());
    // This dialog was never given to a route, so the test deletes it itself.
    delete plain;
}

TEST_F(FrameTest, InputDialogChoosesResetOrCancelWhenItOpens)
{
    open(800, 600);
    struct Case {
        QString value;
        std::optional<QString> reset;
        QStringList buttons;
    };
    // Reset appears when there is a reset value and it differs from the current one. With "a"
    // against "b" it does; with "b" against "b", or with no reset value, Cancel takes its place.
    for (const Case &c : {Case{"a", "b", {"Reset", "Submit"}}, Case{"b", "b", {"Cancel", "Submit"}},
                          Case{"b", std::nullopt, {"Cancel", "Submit"}}}) {
        // Never shown: the buttons are already settled once the constructor returns.
        InputDialog dialog({.title = QStringLiteral("Edit"), .value = c.value, .resetValue = c.reset});
        EXPECT_EQ(labels(dialog), c.buttons) << c.value.toStdString();
    }

    // Editing the text to the reset value does not swap the button.
    auto *dialog = new InputDialog({.title = QStringLiteral("Edit"), .value = QStringLiteral("a"),
                                    .resetValue = QStringLiteral("b")});
    auto reset = watch(showDialogRoute(home, dialog));
    // Clears the field first, since typing adds to the text: the field then holds exactly "b",
    // equal to the reset value, although the dialog opened with "a".
    dialog->field()->setText(QString());
    type(dialog->field(), QStringLiteral("b"));
    EXPECT_EQ(labels(*dialog), (QStringList{"Reset", "Submit"}));
    click(button(*dialog, QStringLiteral("Reset")));
    EXPECT_EQ(reset->value, QVariant(QStringLiteral("b")));

    auto *cancelled = new InputDialog({.title = QStringLiteral("Edit"), .value = QStringLiteral("x")});
    auto none = watch(showDialogRoute(home, cancelled));
    click(button(*cancelled, QStringLiteral("Cancel")));
    // Cancel completes the route with no value at all, unlike an empty text, which is an answer.
    ASSERT_TRUE(none->done);
    EXPECT_EQ(none->value, std::nullopt);
}

TEST_F(FrameTest, InputDialogSubmitsTheTextAsTypedOnceItValidates)
{
    Navigator &nav = open(800, 600);
    auto *dialog = new InputDialog({.title = QStringLiteral("Port"),
                                    .value = QString(),
                                    .validator = [](const QString &text) -> std::optional<QString> {
                                        // Trimming serves the check alone. The submitted text
                                        // keeps its spaces, as the "  a b  " below shows.
                                        if (text.trimmed().isEmpty())
                                            return QStringLiteral("Required");
                                        return std::nullopt;
                                    }});
    auto result = watch(showDialogRoute(home, dialog));
    // The field has the focus, so typing goes straight in.
    EXPECT_TRUE(dialog->field()->editor()->hasFocus());
    click(button(*dialog, QStringLiteral("Submit")));
    // A refused submit leaves the route open and pending, and shows the validator's text at the
    // field.
    EXPECT_FALSE(result->done);
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Required"));
    EXPECT_EQ(nav.depth(), 2);

    type(dialog->field(), QStringLiteral("  a b  "));
    EXPECT_EQ(dialog->field()->errorText(), std::nullopt); // checked on every edit once typed in
    // Return submits from this field, the same as the button does.
    QTest::keyClick(dialog->field()->editor(), Qt::Key_Return);
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value, QVariant(QStringLiteral("  a b  ")));

    // Without a validator, the empty text is a fine answer.
    auto *empty = new InputDialog({.title = QStringLiteral("Any"), .value = QString()});
    auto emptyResult = watch(showDialogRoute(home, empty));
    click(button(*empty, QStringLiteral("Submit")));
    // An empty string wrapped in a QVariant, which callers can tell apart from the nullopt of a
    // cancelled dialog.
    EXPECT_EQ(emptyResult->value, QVariant(QString()));

    // The counter's limit holds for typed text.
    auto *limited = new InputDialog({.title = QStringLiteral("Short"), .value = QString(), .maxLength = 3});
    auto limitedResult = watch(showDialogRoute(home, limited));
    // Six keys are sent and the last three have no effect, so the text stops at "abc" and is
    // submitted in that form.
    type(limited->field(), QStringLiteral("abcdef"));
    EXPECT_EQ(limited->field()->text(), QStringLiteral("abc"));
    limited->submit();
    EXPECT_EQ(limitedResult->value, QVariant(QStringLiteral("abc")));
}

TEST_F(FrameTest, AddDialogRefusesEmptyTextsAndReturnsKeyThenValue)
{
    open(800, 600);
    // Without the third argument there is no key field, and the result is the plain text instead
    // of a pair.
    auto *single = new AddDialog(QStringLiteral("Add"), {.label = QStringLiteral("Value")});
    auto singleResult = watch(showDialogRoute(home, single));
    EXPECT_EQ(labels(*single), QStringList{QStringLiteral("Confirm")});
    click(button(*single, QStringLiteral("Confirm")));
    EXPECT_FALSE(singleResult->done);
    // The message is built from the field's label, so "Value" leads to "Value cannot be empty" and
    // "Key" below to "Key cannot be empty".
    EXPECT_EQ(single->valueEditor()->errorText(), QStringLiteral("Value cannot be empty"));
    type(single->valueEditor(), QStringLiteral(" v "));
    QTest::keyClick(single->valueEditor()->editor(), Qt::Key_Return);
    EXPECT_EQ(singleResult->value, QVariant(QStringLiteral(" v ")));

    // The constructor takes the value field before the key field, while pairOf() gives the key
    // first. Swapping them would still compile, as both are the same type.
    auto *pair = new AddDialog(QStringLiteral("Add"), {.label = QStringLiteral("Value")},
                               AddDialog::Field{.label = QStringLiteral("Key")});
    auto pairResult = watch(showDialogRoute(home, pair));
    pair->submit();
    EXPECT_FALSE(pairResult->done);
    // One submit marks both fields; it does not stop at the first one that fails.
    EXPECT_EQ(pair->keyEditor()->errorText(), QStringLiteral("Key cannot be empty"));
    EXPECT_EQ(pair->valueEditor()->errorText(), QStringLiteral("Value cannot be empty"));
    // Enter in the key starts a new line; it does not submit.
    type(pair->keyEditor(), QStringLiteral("k"));
    // The new line lands between the two typed characters, which is why the key comes back as
    // "k\n2".
    QTest::keyClick(pair->keyEditor()->editor(), Qt::Key_Return);
    type(pair->keyEditor(), QStringLiteral("2"));
    EXPECT_FALSE(pairResult->done);
    type(pair->valueEditor(), QStringLiteral("v"));
    pair->submit();
    ASSERT_TRUE(pairResult->done);
    // The route's value is a single QVariant, and pairOf() unpacks the two texts from it.
    EXPECT_EQ(AddDialog::pairOf(*pairResult->value),
              (std::pair<QString, QString>(QStringLiteral("k\n2"), QStringLiteral("v"))));

    // A field's own check speaks first.
    auto *checked = new AddDialog(QStringLiteral("Add"),
                                  {.label = QStringLiteral("Value"),
                                   .value = QStringLiteral("x"),
                                   .validator = [](const QString &) { return QStringLiteral("Taken"); }});
    (void)watch(showDialogRoute(home, checked));
    // The text "x" is not empty, so the refusal can come only from the field's validator.
    checked->submit();
    EXPECT_EQ(checked->valueEditor()->errorText(), QStringLiteral("Taken"));
}

TEST_F(FrameTest, OptionsDialogPicksARowAndTheChosenRadioGivesNothing)
{
    open(800, 600);
    QVariantList options;
    for (int i = 0; i < 20; ++i)
        options << i;
    const auto text = [](const QVariant &v) { return QStringLiteral("Option %1").arg(v.toInt()); };

    // The third argument is the current option. The last of 20 is chosen so that the list has to
    // scroll to show it.
    auto *dialog = new OptionsDialog(QStringLiteral("Pick"), options, QVariant(19), text);
    auto result = watch(showDialogRoute(home, dialog));
    settle();
    ASSERT_EQ(dialog->rows().size(), 20);
    EXPECT_EQ(dialog->rows()[3]->text(), QStringLiteral("Option 3"));
    EXPECT_TRUE(dialog->rows()[19]->radio()->isSelected());
    // There is no button row: a tap on an option is what closes the dialog.
    EXPECT_TRUE(dialog->actionWidgets().isEmpty());
    // Opened on the last option, the list shows it.
    QWidget *viewport = dialog->contentBox()->viewport();
    // The row's place is mapped into the viewport, which takes the scroll position into account.
    // The whole row has to be inside, not just a part of it.
    const QRect last(dialog->rows()[19]->mapTo(viewport, QPoint(0, 0)), dialog->rows()[19]->size());
    EXPECT_TRUE(viewport->rect().contains(last)) << last.y() << " in " << viewport->height();
    click(dialog->rows()[19]->radio());
    ASSERT_TRUE(result->done);
    // Tapping the radio that is already selected closes the dialog without a value, while tapping
    // its row returns the option again. A caller has to treat nullopt as "no change".
    EXPECT_EQ(result->value, std::nullopt);

    auto *again = new OptionsDialog(QStringLiteral("Pick"), options, QVariant(2), text);
    auto byRow = watch(showDialogRoute(home, again));
    click(again->rows()[2]); // the row of the chosen option still answers with it
    EXPECT_EQ(byRow->value, QVariant(2));

    // With no current option no radio is selected, so tapping the first one answers with its
    // option. That option is 0, which is a value and not the absence of one.
    auto *other = new OptionsDialog(QStringLiteral("Pick"), options, std::nullopt, text);
    auto byRadio = watch(showDialogRoute(home, other));
    click(other->rows()[0]->radio());
    EXPECT_EQ(byRadio->value, QVariant(0));
}
