// The message viewer's table panels: the settings widget and the tool-tip lines, the editable
// label, the "Convert Constants" dialog, the table model and header on records fed by the real
// data side from parsed messages, the table view's column requests and drags, and a table over
// a live MarkerArray topic of the harness's roscore published from another process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <visualization_msgs/MarkerArray.h>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/panel/msg_viewer_panel.h"
#include "msg_viewer_panel/views/edit_label.h"
#include "msg_viewer_panel/views/msg_transform_dialog.h"
#include "msg_viewer_panel/views/table_header_view.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/table_view.h"
#include "msg_viewer_panel/views/tool_tips.h"
#include "support/msg_viewer.h"
#include "support/publisher_child.h"
#include "support/rviz_test_host.h"

using msg_viewer_test::Bytes;
using msg_viewer_test::Selection;
using msg_viewer_test::Shift;
using msg_viewer_test::Shifter;
using msg_viewer_test::Spin;
using tarnview::EditLabel;
using tarnview::MsgRecord;
using tarnview::MsgTransformDialog;
using tarnview::MsgViewerPanel;
using tarnview::TableHeaderView;
using tarnview::TableModel;
using tarnview::TableView;

namespace {

// Rows of (key, text, number, colour r g b a); the topic /t, the array /t/rows.
const char* const kRowsDefinition =
    "Row[] rows\n================\nMSG: test/Row\nstring key\nstring text\nint32 num\nRgba color\n"
    "================\nMSG: test/Rgba\nfloat32 r\nfloat32 g\nfloat32 b\nfloat32 a\n"
    "int32 OFF=0\nint32 ON=1\nint32 ALSO_ON=1\n";

// Mirrors the test/Row type of kRowsDefinition, member for member. RowsMessage writes the members
// in this order, and the tests fill rows positionally as key, text, num, r, g, b, a, so both
// depend on this order.
struct Row {
    std::string key;
    std::string text;
    int32_t num = 0;
    float r = 0, g = 0, b = 0, a = 0;
};

// Builds one test/Rows message. It writes a uint32 element count, then for each row the key, the
// text, the int32 num and the four float channels, in the definition's field order, so the data
// side finds each field where the definition puts it.
topic_tools::ShapeShifter RowsMessage(const std::vector<Row>& rows)
{
    Bytes bytes;
    bytes.Put<uint32_t>(static_cast<uint32_t>(rows.size()));
    for (const Row& row : rows) {
        bytes.Text(row.key).Text(row.text).Put<int32_t>(row.num);
        bytes.Put<float>(row.r).Put<float>(row.g).Put<float>(row.b).Put<float>(row.a);
    }
    return Shifter("test/Rows", kRowsDefinition, bytes.data);
}

// The default selection of three array members. The bracketed strings are the type tags given to
// the record; num, model column 2, is the only integer column, and the blank-line and constant
// tests address it by that index.
const Selection kKeyTextNum = {{"/t/rows/key", "[string]"}, {"/t/rows/text", "[string]"}, {"/t/rows/num", "[int32]"}};

// A table panel's record over /t fed by the real data side, and a model on it.
struct TableRig {
    // Declared before model because members are built in declaration order and the model's
    // constructor takes this record.
    MsgRecord record;
    TableModel model;

    // The model is bound to topic /t first. SelectQuietly then sets /t/rows as the array and the
    // given fields as the selection of /t.
    explicit TableRig(const Selection& fields = kKeyTextNum) : model(record, "/t", nullptr)
    {
        msg_viewer_test::SelectQuietly(record, true, "/t/rows", {{"/t", fields}});
    }
    // Pushes a message through the subscriber callback as if it came from /t, then runs the
    // refresh directly. A test therefore sees the new rows without waiting for any timer.
    void Feed(const std::vector<Row>& rows)
    {
        record.subscriber.TopicCallbackDisplay(RowsMessage(rows), "/t");
        model.UpdateDisplayData();
    }
    // Reads one cell through the public model API, so each role is checked the way a view would
    // query it.
    QVariant Data(int row, int column, int role = Qt::DisplayRole) const
    {
        return model.data(model.index(row, column), role);
    }
    // Reads the prepared display strings instead of data(), so the text is available even for
    // cells that data() returns as numbers. QVector::value yields an empty string for an index out
    // of range.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> cells;
        for (int r = 0; r < model.rowCount(); ++r) {
            cells.push_back(model.GetDisplayData().value(column).value(r).toStdString());
        }
        return cells;
    }
};

// Gives each row the text "t<i>" and the num i. After a sort, the text column shows which input
// row moved where; key "abc" at input 3, for example, carries "t3".
std::vector<Row> Keys(const std::vector<std::string>& texts)
{
    std::vector<Row> rows;
    int i = 0;
    for (const std::string& text : texts) {
        Row row;
        row.key = text;
        row.text = "t" + std::to_string(i);
        row.num = i++;
        rows.push_back(row);
    }
    return rows;
}

// Puts each number both into the key as decimal text and into num, leaving text empty and the
// colour channels at zero.
std::vector<Row> Numbers(const std::vector<int32_t>& numbers)
{
    std::vector<Row> rows;
    for (int32_t n : numbers) {
        Row row;
        row.key = std::to_string(n);
        row.num = n;
        rows.push_back(row);
    }
    return rows;
}

// What a tool tip shows: rich text as rendered, plain text as it is.
QString ShownToolTip(const QVariant& tip)
{
    // Qt::mightBeRichText is a heuristic. Plain strings come back unchanged, and anything that
    // looks like markup is rendered through a QTextDocument, so comparisons use the text a user
    // would read.
    const QString text = tip.toString();
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

}  // namespace

// ---- tool-tip lines and settings widget ---------------------------------------------------

TEST(ToolTipFeedLine, BreaksEveryHundredCharacters)
{
    // A string of exactly 100 characters gets no break, the 101st character starts a new line, and
    // a 200-character string splits into two lines of 100.
    const QString hundred(100, 'a');
    EXPECT_EQ(hundred, tarnview::ToolTipFeedLine(hundred));
    EXPECT_EQ(hundred + "\nb", tarnview::ToolTipFeedLine(hundred + "b"));
    EXPECT_EQ(hundred + "\n" + QString(100, 'c'), tarnview::ToolTipFeedLine(hundred + QString(100, 'c')));
    EXPECT_EQ(QString(), tarnview::ToolTipFeedLine(QString()));
    // PlainToolTip must keep markup visible as literal characters. After rendering, the tool tip
    // still reads "<b>x</b><img src=x>" rather than showing bold text and an image.
    const QString rich = "<b>x</b><img src=x>";
    EXPECT_EQ(rich, ShownToolTip(tarnview::PlainToolTip(rich)));
    EXPECT_EQ(QString("plain"), tarnview::PlainToolTip("plain"));
}

TEST(MsgViewerPanel, RowsSwatchesAlignmentsAndReplay)
{
    tarnview_test::EnsureRosAndQt();
    MsgViewerPanel panel;
    panel.OnInitialize();
    EXPECT_EQ(QString("MsgViewerPanel"), panel.objectName());
    EXPECT_FALSE(panel.styleSheet().isEmpty());
    EXPECT_TRUE(panel.GetWhiteButton()->isChecked());
    EXPECT_TRUE(panel.GetLeftButton()->isChecked());
    EXPECT_EQ(QString("#0F0F0F"), panel.GetBlackButton()->property("color").toString());

    QSignalSpy display(&panel, &MsgViewerPanel::DisplayPanel);
    QSignalSpy removed(&panel, &MsgViewerPanel::RemoveSelectMsg);
    QSignalSpy edited(&panel, &MsgViewerPanel::EditSelectMsg);
    QSignalSpy record(&panel, &MsgViewerPanel::SignalUpdateRecord);
    // Four repetitions make the name far wider than the 140-pixel limit checked below, which
    // forces the elision.
    const QString longName = QString("a very long display panel name ").repeated(4);
    panel.AddPanel("first", true);
    panel.AddPanel(longName, false);
    panel.AddPanel("third", true);
    // AddPanel itself emits no DisplayPanel, even for rows added checked; only the user's click
    // further down does.
    EXPECT_EQ(0, display.count());
    EXPECT_EQ(Qt::Unchecked, panel.GetCheckBox(1)->checkState());
    EXPECT_EQ(QString("first"), panel.GetCheckBox(0)->text());
    QCheckBox* elided = panel.GetCheckBox(1);
    EXPECT_NE(longName, elided->text());
    // U+2026 is the horizontal ellipsis. The check box shows the shortened text, while the full
    // name stays in its "displayText" property and, broken into 100-character lines, in its tool
    // tip.
    EXPECT_TRUE(elided->text().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(elided->font()).boundingRect(elided->text()).width(), 140);
    EXPECT_EQ(longName, elided->property("displayText").toString());
    EXPECT_EQ(tarnview::ToolTipFeedLine(longName), elided->toolTip());
    // The edit button reports the full name, not the elided text that is shown.
    panel.GetEditButton(1)->click();
    ASSERT_EQ(1, edited.count());
    EXPECT_EQ(longName, edited.at(0).at(1).toString());
    // Only indices 0 to 2 exist after three AddPanel calls, so index 3 gives null.
    EXPECT_EQ(nullptr, panel.GetCheckBox(3));

    // The user's tick shows; the panel's own state change reports to the record only.
    QTest::mouseClick(panel.GetCheckBox(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, panel.GetCheckBox(1)->height() / 2));
    // The click at x 5 lands on the box's indicator. It is expected to emit exactly one
    // DisplayPanel carrying row 1 and the new checked state.
    ASSERT_EQ(1, display.count());
    EXPECT_EQ(1, display.at(0).at(0).toInt());
    EXPECT_TRUE(display.at(0).at(1).toBool());
    // Row 1 is already checked by the click, so setting it to true changes nothing and
    // SignalUpdateRecord stays silent. Setting it to false then emits that signal once and no
    // DisplayPanel.
    panel.SetCheckBoxState(1, true);
    EXPECT_EQ(0, record.count());
    panel.SetCheckBoxState(1, false);
    ASSERT_EQ(1, record.count());
    EXPECT_EQ(1, display.count());
    // Indices above the last row or below zero are ignored, and no signal is emitted.
    panel.SetCheckBoxState(7, true);
    panel.SetCheckBoxState(-1, true);
    EXPECT_EQ(1, record.count());

    // Removing the middle row renumbers the last one.
    panel.GetRemoveButton(1)->click();
    ASSERT_EQ(1, removed.count());
    EXPECT_EQ(1, removed.at(0).at(0).toInt());
    EXPECT_EQ(2, panel.RowCount());
    // After row 1 is removed, the former row 2 ("third") takes position 1 in both its check box
    // and its remove button, and its edit button reports index 1.
    EXPECT_EQ(1, panel.GetCheckBox(1)->property("position").toInt());
    EXPECT_EQ(1, panel.GetRemoveButton(1)->property("position").toInt());
    panel.GetEditButton(1)->click();
    ASSERT_EQ(2, edited.count());
    EXPECT_EQ(1, edited.at(1).at(0).toInt());
    EXPECT_EQ(QString("third"), edited.at(1).at(1).toString());
    QApplication::processEvents();  // the removed row goes once its click has returned

    QSignalSpy colors(&panel, &MsgViewerPanel::SigBackgroudColorChange);
    QSignalSpy alignments(&panel, &MsgViewerPanel::SetAlignment);
    panel.GetWhiteButton()->click();  // already checked: reported again
    ASSERT_EQ(1, colors.count());
    EXPECT_EQ(QString("white"), colors.at(0).at(0).toString());
    // 132 is Qt::AlignHCenter (4) plus Qt::AlignVCenter (128), which checks the middle button.
    // "#0F0F0F" checks the black button, and each change is emitted once.
    panel.SetColorAndAlignmentButtonClicked("#0F0F0F", 132);
    EXPECT_TRUE(panel.GetBlackButton()->isChecked());
    EXPECT_TRUE(panel.GetMidButton()->isChecked());
    ASSERT_EQ(2, colors.count());
    EXPECT_EQ(QString("#0F0F0F"), colors.at(1).at(0).toString());
    ASSERT_EQ(1, alignments.count());
    EXPECT_EQ(132, static_cast<int>(panel.GetAlignment()));
    // Neither "red" nor 0 matches a button, so neither signal fires and the previous colour and
    // alignment stay.
    panel.SetColorAndAlignmentButtonClicked("red", 0);
    EXPECT_EQ(2, colors.count());
    EXPECT_EQ(1, alignments.count());
    // 2 is Qt::AlignRight. Both getters report the newly applied values.
    panel.SetColorAndAlignmentButtonClicked("white", 2);
    EXPECT_EQ(Qt::AlignRight, panel.GetAlignment());
    EXPECT_EQ(QString("white"), panel.GetBackgroundColor());

    // The panel is shown at a fixed size and saved as an image under the harness's output path;
    // the test only requires that the grab succeeds.
    panel.resize(300, 320);
    panel.show();
    ASSERT_TRUE(tarnview_test::GrabWidgetToPng(&panel, tarnview_test::OutputPath("settings_widget.png")));
}

// ---- editable label ---------------------------------------------------------------------

TEST(EditLabel, TextsEditsAndColours)
{
    tarnview_test::EnsureRosAndQt();
    QWidget host;
    EditLabel label(&host);
    label.InitEditLabel(false);
    label.resize(400, 24);
    // With the third argument false, only the part after the last slash is shown ("c"); with true,
    // the whole path is shown. A trailing slash leaves an empty last part.
    label.SetDisplayText("/a/b/c", false, false);
    EXPECT_EQ("c", label.GetDisplayText());
    label.SetDisplayText("/a/b/c", false, true);
    EXPECT_EQ("/a/b/c", label.GetDisplayText());
    label.SetDisplayText("/a/b/", false, false);
    EXPECT_EQ("", label.GetDisplayText());
    label.SetDisplayText("/x/name", false, false);
    // An empty text is ignored, and the previous "name" stays.
    label.SetDisplayText("", false, false);
    EXPECT_EQ("name", label.GetDisplayText());
    // The editor accepts at most 120 characters.
    EXPECT_EQ(120, label.GetEditor()->maxLength());

    // The original key is what an emptied editor falls back to further down.
    label.SetOriginalKey("/x/name");
    QSignalSpy complete(&label, &EditLabel::CompleteEdit);
    QSignalSpy changed(&label, &EditLabel::SignalConfigChanged);
    // The edit index set here comes back as CompleteEdit's first argument, 4.
    label.SetEditIndex(4);
    host.show();
    // ShowEdit switches the stack to page 1, the line editor. Finishing the edit returns it to
    // page 0, the display label.
    label.ShowEdit();
    EXPECT_EQ(1, label.GetStack()->currentIndex());
    label.GetEditor()->setText("renamed");
    QTest::keyClick(label.GetEditor(), Qt::Key_Escape);  // Escape accepts
    ASSERT_GE(complete.count(), 1);
    EXPECT_EQ(4, complete.at(0).at(0).toInt());
    EXPECT_EQ(QString("renamed"), complete.at(0).at(1).toString());
    // Because "renamed" differs from the shown text, SignalConfigChanged is emitted once as well.
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(0, label.GetStack()->currentIndex());
    // From the first edit on, whole texts: the path stays.
    label.SetDisplayText("/p/q", false, false);
    EXPECT_EQ("/p/q", label.GetDisplayText());
    // An unchanged edit: CompleteEdit without SignalConfigChanged.
    complete.clear();
    changed.clear();
    label.ShowEdit();
    // Return finishes the edit just as Escape does.
    QTest::keyClick(label.GetEditor(), Qt::Key_Return);
    ASSERT_GE(complete.count(), 1);
    EXPECT_EQ(QString("/p/q"), complete.at(0).at(1).toString());
    EXPECT_EQ(0, changed.count());
    // An emptied editor gives the original key; the label keeps its text until the owner sets one.
    complete.clear();
    label.ShowEdit();
    label.GetEditor()->clear();
    // Key_Enter, the keypad key, is accepted as well as Return.
    QTest::keyClick(label.GetEditor(), Qt::Key_Enter);
    ASSERT_GE(complete.count(), 1);
    EXPECT_EQ(QString("/x/name"), complete.at(0).at(1).toString());
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ("/p/q", label.GetDisplayText());

    // Key colours: a highlight, then an empty colour, gives back the last background's styles.
    label.SetKeyStyleSheet("#0F0F0F");
    const QString dark = label.GetDisplayLabel()->styleSheet();
    // On the dark background the label's text turns white.
    EXPECT_TRUE(dark.contains("color:white"));
    label.SetKeyStyleSheet("#FFCFB3");
    EXPECT_TRUE(label.GetDisplayLabel()->styleSheet().contains("#FFCFB3"));
    // A highlight colour such as "#FFCFB3" styles the label but leaves the stored key colour at
    // "#0F0F0F". An empty colour later restores exactly the dark style sheet.
    EXPECT_EQ(QString("#0F0F0F"), label.GetKeyColor());
    label.SetKeyStyleSheet("");
    EXPECT_EQ(dark, label.GetDisplayLabel()->styleSheet());
    // "red" is stored as the key colour, yet the style sheet stays the dark one saved before.
    label.SetKeyStyleSheet("red");
    EXPECT_EQ(dark, label.GetDisplayLabel()->styleSheet());
    EXPECT_EQ(QString("red"), label.GetKeyColor());
}

TEST(EditLabel, OperationButtonAndMenuEntries)
{
    tarnview_test::EnsureRosAndQt();
    QWidget host;
    EditLabel label(&host);
    // With true, the label has the operation button and a menu with the six entries checked below.
    label.InitEditLabel(true);
    label.resize(160, 27);
    host.show();
    label.SetEditIndex(3);
    // The blank-line entry starts disabled and becomes usable only through
    // SetBlankActionDisabled(false).
    EXPECT_FALSE(label.GetBlankAction()->isEnabled());
    QStringList texts;
    for (QAction* action : label.GetMenu()->actions()) {
        texts << action->text();
    }
    EXPECT_EQ((QStringList {"Edit", "Delete", "Show Blank Lines", "Sort by Ascending", "Sort by Descending",
                            "Convert Constants"}),
              texts);

    // A double click opens only the editor; a single click the menu, 100 ms after the release.
    tarnview::OperationBtn* button = label.GetOperationButton();
    QSignalSpy clicked(button, &tarnview::OperationBtn::SignalClicked);
    QSignalSpy doubled(button, &tarnview::OperationBtn::SignalDbClicked);
    // A single click pops up the menu. The timer closes it every 20 ms while it is visible, so an
    // open menu cannot hold up the simulated events that follow.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (label.GetMenu()->isVisible()) {
            label.GetMenu()->close();
        }
    });
    closer.start(20);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    QTest::mouseDClick(button, Qt::LeftButton);
    // The double click cancels the pending single click. Even 200 ms later, past the 100 ms delay,
    // no SignalClicked has come, and the editor page is showing.
    EXPECT_EQ(1, doubled.count());
    QTest::qWait(200);
    EXPECT_EQ(0, clicked.count());
    EXPECT_EQ(1, label.GetStack()->currentIndex());
    // Returns to the display page before a single click is tested on its own.
    label.ShowDisplayLabel();
    QElapsedTimer elapsed;
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    elapsed.start();
    ASSERT_TRUE(clicked.wait(2000));
    // 90 ms rather than 100 allows for timer granularity while still showing that the menu waits
    // after the release.
    EXPECT_GE(elapsed.elapsed(), 90);
    EXPECT_EQ(1, clicked.count());

    QSignalSpy converts(&label, &EditLabel::ConvertConstants);
    // Each trigger toggles the state sent as the second argument: true on the first trigger, false
    // on the second.
    label.GetConvertAction()->trigger();
    label.GetConvertAction()->trigger();
    ASSERT_EQ(2, converts.count());
    EXPECT_TRUE(converts.at(0).at(1).toBool());
    EXPECT_FALSE(converts.at(1).at(1).toBool());
    QSignalSpy blanks(&label, &EditLabel::ShowBlankLineData);
    // Each trigger of the blank entry flips its text between "Show Blank Lines" and "Hide Blank
    // Lines" and reports the new state.
    label.SetBlankActionDisabled(false);
    label.GetBlankAction()->trigger();
    EXPECT_EQ(QString("Hide Blank Lines"), label.GetBlankAction()->text());
    label.GetBlankAction()->trigger();
    EXPECT_EQ(QString("Show Blank Lines"), label.GetBlankAction()->text());
    ASSERT_EQ(2, blanks.count());
    EXPECT_TRUE(blanks.at(0).at(1).toBool());
    EXPECT_FALSE(blanks.at(1).at(1).toBool());

    // SetSortActionDisabled(true) wins over SortActionDisabled(false): both sort entries stay
    // disabled until SetSortActionDisabled(false), which also enables the blank entry again.
    label.SetSortActionDisabled(true);
    label.SortActionDisabled(false);
    EXPECT_FALSE(label.GetSortAscendingAction()->isEnabled());
    EXPECT_FALSE(label.GetSortDescendingAction()->isEnabled());
    label.SetSortActionDisabled(false);
    EXPECT_TRUE(label.GetSortAscendingAction()->isEnabled());
    EXPECT_TRUE(label.GetBlankAction()->isEnabled());

    // OnUpdateIndex changes only the local index. Repeating the same value leaves it at 2, and the
    // edit index set earlier, 3, is untouched.
    label.OnUpdateIndex(2);
    EXPECT_EQ(2, label.GetLocalIndex());
    label.OnUpdateIndex(2);
    EXPECT_EQ(2, label.GetLocalIndex());
    EXPECT_EQ(3, label.GetEditIndex());
}

// ---- "Convert Constants" dialog -----------------------------------------------------------

TEST(MsgTransformDialog, EqualValuesHeaderStateAndSave)
{
    tarnview_test::EnsureRosAndQt();
    MsgTransformDialog dialog;
    EXPECT_EQ(QString("Convert Constants"), dialog.windowTitle());
    // The dialog opens at a fixed size of 380 by 317.
    EXPECT_EQ(QSize(380, 317), dialog.size());
    // Two constants share the value 1 and exclude each other; the third, value 2, is independent.
    dialog.ResetConvertConstants({{1, "ON"}, {1, "ALSO_ON"}, {2, "TWO"}});
    const auto& boxes = dialog.GetCheckBoxes();
    ASSERT_EQ(3, boxes.size());
    EXPECT_EQ(QString("1 = ON"), dialog.GetRowLabel(boxes[0])->text());
    boxes[0]->setCheckState(Qt::Checked);
    // Checking "ON" disables and greys "ALSO_ON", since only one name per value can be chosen. The
    // counter shows checked boxes over all rows.
    EXPECT_FALSE(boxes[1]->isEnabled());
    EXPECT_EQ(QString("color: rgb(153, 153, 153);"), dialog.GetRowLabel(boxes[1])->styleSheet());
    EXPECT_EQ(QString("Select constants to convert (1/3)"), dialog.GetCountLabel()->text());
    // The header is partially checked while only one of the two distinct values is chosen.
    EXPECT_EQ(Qt::PartiallyChecked, dialog.GetHeaderCheckBox()->checkState());
    boxes[2]->setCheckState(Qt::Checked);
    EXPECT_EQ(QString("Select constants to convert (2/3)"), dialog.GetCountLabel()->text());
    // Two checked boxes cover both distinct values, which is the most that can be checked, so the
    // header shows fully checked even though the counter reads 2/3.
    EXPECT_EQ(Qt::Checked, dialog.GetHeaderCheckBox()->checkState());
    boxes[0]->setCheckState(Qt::Unchecked);
    // Unchecking "ON" frees "ALSO_ON" and restores its black text.
    EXPECT_TRUE(boxes[1]->isEnabled());
    EXPECT_EQ(QString("color: black;"), dialog.GetRowLabel(boxes[1])->styleSheet());

    // A click on the unchecked header checks the first constant of each value; the next clears all.
    boxes[2]->setCheckState(Qt::Unchecked);
    ASSERT_EQ(Qt::Unchecked, dialog.GetHeaderCheckBox()->checkState());
    dialog.show();
    QTest::mouseClick(dialog.GetHeaderCheckBox(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_EQ(Qt::Checked, boxes[0]->checkState());
    EXPECT_EQ(Qt::Unchecked, boxes[1]->checkState());
    EXPECT_EQ(Qt::Checked, boxes[2]->checkState());
    QTest::mouseClick(dialog.GetHeaderCheckBox(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_EQ(0, dialog.GetCheckBoxsCheckedCount());
    dialog.hide();

    // Preselection needs value and name; the dialog shows with it checked; "Save" hands it on.
    dialog.ResetConvertConstants({{1, "ON"}, {1, "ALSO_ON"}, {2, "TWO"}});
    // {1, "ALSO_ON"} matches on both value and name, so it is checked. {2, "WRONG"} matches only
    // the value and is dropped, which leaves "TWO" unchecked.
    dialog.SetSelectedConvertConstants({{1, "ALSO_ON"}, {2, "WRONG"}});
    dialog.SetIndex(5);
    QSignalSpy indexed(&dialog, &MsgTransformDialog::SignalConvertConstants);
    QVector<QPair<int32_t, QString>> saved;
    QObject::connect(&dialog, &MsgTransformDialog::ConvertConstants,
                     [&](const QVector<QPair<int32_t, QString>>& pairs) { saved = pairs; });
    QSignalSpy closed(&dialog, &MsgTransformDialog::Closed);
    // exec() runs a modal loop, so the checks and the Save click are queued on a single-shot timer
    // that fires inside it.
    QTimer::singleShot(100, &dialog, [&] {
        EXPECT_EQ(Qt::Checked, dialog.GetCheckBoxes()[1]->checkState());
        EXPECT_FALSE(dialog.GetCheckBoxes()[0]->isEnabled());
        EXPECT_EQ(Qt::Unchecked, dialog.GetCheckBoxes()[2]->checkState());
        dialog.GetSaveButton()->click();
    });
    dialog.exec();
    // Save emits the stored index 5 once, hands on the checked pairs through ConvertConstants, and
    // emits Closed.
    ASSERT_EQ(1, indexed.count());
    EXPECT_EQ(5, indexed.at(0).at(0).toInt());
    EXPECT_EQ((QVector<QPair<int32_t, QString>> {{1, "ALSO_ON"}}), saved);
    EXPECT_EQ(1, closed.count());
    // "Cancel" only closes.
    QTimer::singleShot(50, &dialog, [&] { dialog.GetCancelButton()->click(); });
    dialog.exec();
    EXPECT_EQ(1, indexed.count());
    EXPECT_EQ(2, closed.count());

    // A long row is elided at 360 pixels with the whole text in lines as tool tip; a clear keeps the count.
    const QString longName = QString("VERY_LONG_CONSTANT_NAME_").repeated(8);
    dialog.ResetConvertConstants({{7, longName}});
    QLabel* row = dialog.GetRowLabel(dialog.GetCheckBoxes()[0]);
    EXPECT_TRUE(row->text().endsWith(QChar(0x2026)));
    // The tool tip holds "7 = " followed by the whole name, broken every 100 characters.
    EXPECT_EQ(tarnview::ToolTipFeedLine("7 = " + longName), row->toolTip());
    EXPECT_EQ(QString("Select constants to convert (0/1)"), dialog.GetCountLabel()->text());
    // ClearConvertConstants empties the table but leaves the counter label as it was.
    dialog.ClearConvertConstants();
    EXPECT_EQ(QString("Select constants to convert (0/1)"), dialog.GetCountLabel()->text());
    EXPECT_EQ(0, dialog.GetConstantTable()->rowCount());
}

// ---- table model ------------------------------------------------------------------------

TEST(TableModel, SortsWithFloatKeysAndDashRowsLast)
{
    struct Case {
        bool ascending;
        std::vector<std::string> expected;
    };
    // Numbers compare by value, so "10" follows "3", unlike a text sort. "abc" is expected before
    // every number when ascending and after them when descending. The dash row is last in both
    // directions.
    for (const Case& c : {Case {true, {"abc", "2.5", "3", "10", "-"}}, Case {false, {"10", "3", "2.5", "abc", "-"}}}) {
        TableRig rig;
        rig.Feed(Keys({"10", "2.5", "3", "abc", ""}));
        // The empty key is displayed as "-", and before any sort the rows keep their arrival
        // order.
        EXPECT_EQ((std::vector<std::string> {"10", "2.5", "3", "abc", "-"}), rig.Column(0));
        rig.model.SortByColumn(0, c.ascending);
        EXPECT_EQ(c.expected, rig.Column(0));
        // The status is 3 after an ascending sort and 4 after a descending one.
        EXPECT_EQ(c.ascending ? 3 : 4, rig.model.GetStatus());
        // The rows move whole, and the refresh keeps sorting.
        rig.Feed(Keys({"10", "2.5", "3", "abc", ""}));
        EXPECT_EQ(c.expected, rig.Column(0));
        const auto texts = rig.Column(1);
        // The first row after an ascending sort is "abc", fed at index 3, so its text is "t3".
        // After a descending sort it is "10", fed at index 0, so "t0".
        EXPECT_EQ(c.ascending ? "t3" : "t0", texts.front());
    }
    // 32-bit float keys: above 2^24 neighbours compare equal and keep their order.
    TableRig rig;
    // 16777217 cannot be held in a float32 and rounds to 16777216, so the sort sees two equal keys
    // and leaves the input order.
    rig.Feed(Keys({"16777217", "16777216"}));
    rig.model.SortByColumn(0, true);
    EXPECT_EQ((std::vector<std::string> {"16777217", "16777216"}), rig.Column(0));
}

TEST(TableModel, BlankLinesAreBoundedAndExact)
{
    struct Case {
        std::vector<int32_t> numbers;
        bool ascending;
        std::vector<std::string> expected;
    };
    // In {1, 2, 5} ascending, the step from 2 to 5 skips 3 and 4, giving two "-" rows. {5, 2}
    // descending skips 4 and 3. The equal pair 3, 3 and the step from 3 to 4 add none.
    const Case cases[] = {
        {{1, 2, 5}, true, {"1", "2", "-", "-", "5"}},
        {{5, 2}, false, {"5", "-", "-", "2"}},
        {{3, 3, 4}, true, {"3", "3", "4"}},
    };
    for (const Case& c : cases) {
        TableRig rig;
        rig.Feed(Numbers(c.numbers));
        // The arguments switch blank lines on for column 2 (num) in the given direction. The rows
        // are sorted by that column, and the status becomes 1 for ascending or 2 for descending.
        rig.model.SetIsShowBlankData(true, 2, c.ascending);
        EXPECT_EQ(c.expected, rig.Column(2));
        EXPECT_EQ(c.ascending ? 1 : 2, rig.model.GetStatus());
    }
    // 2.5 counts as 0 for the gap: 2, 2.5, four blank rows, 5 (sorted on the text column).
    TableRig fraction;
    fraction.Feed(Keys({"2", "2.5", "5"}));
    fraction.model.SetIsShowBlankData(true, 0, true);
    EXPECT_EQ((std::vector<std::string> {"2", "2.5", "-", "-", "-", "-", "5"}), fraction.Column(0));

    // Gaps of two billion and of the whole int32 range: 100 rows, at once, without overflow.
    const std::vector<int32_t> extremes[] = {{0, 2000000000}, {-2147483647 - 1, 2147483647}};
    for (const auto& numbers : extremes) {
        for (bool ascending : {true, false}) {
            TableRig rig;
            rig.Feed(Numbers(numbers));
            const auto start = std::chrono::steady_clock::now();
            rig.model.SetIsShowBlankData(true, 2, ascending);
            rig.model.UpdateDisplayData();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(ms, 200.0);
            const auto column = rig.Column(2);
            ASSERT_EQ(100U, column.size());
            EXPECT_EQ(std::to_string(ascending ? numbers[0] : numbers[1]), column.front());
            EXPECT_EQ("-", column.back());
        }
    }
    // Switching blank lines off sorts plainly.
    TableRig rig;
    rig.Feed(Numbers({1, 4}));
    rig.model.SetIsShowBlankData(true, 2, true);
    EXPECT_EQ(4U, rig.Column(2).size());
    // Switching off with the same column leaves a plain ascending sort, status 3, with only the
    // two real rows.
    rig.model.SetIsShowBlankData(false, 2, true);
    EXPECT_EQ((std::vector<std::string> {"1", "4"}), rig.Column(2));
    EXPECT_EQ(3, rig.model.GetStatus());
}

TEST(TableModel, DisplayRolesToolTipsAndConstants)
{
    TableRig rig;
    const std::string big(5000, 'x');
    // These keys cover integer parsing. "42", "007" and "0" become int variants. "00" stays text,
    // and so does "3000000000", which is above the int32 maximum of 2147483647.
    rig.Feed(Keys({"42", "007", "0", "00", "3000000000", big, "<b>x</b><img src=x>", "-"}));
    EXPECT_EQ(QVariant(42), rig.Data(0, 0));
    EXPECT_EQ(QVariant(7), rig.Data(1, 0));
    EXPECT_EQ(QVariant(0), rig.Data(2, 0));
    EXPECT_EQ(QVariant::Int, rig.Data(2, 0).type());
    EXPECT_EQ(QVariant(QString("00")), rig.Data(3, 0));
    EXPECT_EQ(QVariant(QString("3000000000")), rig.Data(4, 0));
    // The 5000 'x' characters are cut to 3000 for display.
    EXPECT_EQ(3000, rig.Data(5, 0).toString().size());
    EXPECT_EQ(3000 + 29, rig.Data(5, 0, Qt::ToolTipRole).toString().size());  // 30 lines of 100
    EXPECT_EQ(QString("<b>x</b><img src=x>"), rig.Data(6, 0).toString());
    // Markup in a cell stays literal text, both in the cell and in its rendered tool tip.
    EXPECT_EQ(QString("<b>x</b><img src=x>"), ShownToolTip(rig.Data(6, 0, Qt::ToolTipRole)));
    EXPECT_EQ(QVariant(QString("-")), rig.Data(7, 0));
    // Row 8 is past the eight rows fed, and column 3 is past the three selected fields, so both
    // give an invalid QVariant.
    EXPECT_FALSE(rig.Data(8, 0).isValid());
    EXPECT_FALSE(rig.Data(0, 3).isValid());
    // The default background is white with black text. After the dark "#0F0F0F" background is set,
    // the text turns white.
    EXPECT_EQ(QColor("white"), rig.Data(0, 0, Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(QColor(Qt::black), rig.Data(0, 0, Qt::ForegroundRole).value<QBrush>().color());
    rig.model.SetBackgroundColor("#0F0F0F");
    EXPECT_EQ(QColor(Qt::white), rig.Data(0, 0, Qt::ForegroundRole).value<QBrush>().color());
    rig.model.SetAlignment(Qt::AlignRight);
    // The model adds Qt::AlignVCenter to whatever horizontal alignment is set.
    EXPECT_EQ(static_cast<unsigned>(Qt::AlignRight | Qt::AlignVCenter), rig.Data(0, 0, Qt::TextAlignmentRole).toUInt());

    // Constants of the topic, sorted; a stored choice converts numbers, the first pair winning.
    const auto constants = rig.model.GetConvertConstants("/t");
    ASSERT_EQ(3, constants.size());
    EXPECT_EQ(0, constants[0].first);
    EXPECT_EQ(QString("OFF"), constants[0].second);
    EXPECT_TRUE(rig.model.GetConvertConstants("/none").isEmpty());
    TableRig numbers;
    numbers.Feed(Numbers({1, 5, 2}));
    EXPECT_TRUE(numbers.model.GetConvertConstantSelected(2).isEmpty());  // stores an empty choice
    EXPECT_EQ(QVariant(QString("1")), numbers.Data(0, 2));
    // Value 5 has two names, and "first" wins. Value 2 has no entry and keeps showing its number.
    // The tool tip shows the converted name as well.
    numbers.model.ConvertConstants(2, QVector<QPair<int32_t, QString>> {{5, "first"}, {5, "second"}, {1, "ONE"}});
    EXPECT_EQ(QVariant(QString("ONE")), numbers.Data(0, 2));
    EXPECT_EQ(QVariant(QString("first")), numbers.Data(1, 2));
    EXPECT_EQ(QVariant(QString("2")), numbers.Data(2, 2));
    EXPECT_EQ(QString("first"), numbers.Data(1, 2, Qt::ToolTipRole).toString());
    numbers.model.ConvertConstants(9, QVector<QPair<int32_t, QString>> {{2, "TWO"}});  // no such column
    EXPECT_EQ(QVariant(QString("2")), numbers.Data(2, 2));
    // A negative column also gives an empty choice.
    EXPECT_TRUE(numbers.model.GetConvertConstantSelected(-1).isEmpty());
}

TEST(TableModel, ColourGroupsBecomeOneSwatchColumn)
{
    // All four channels carry the "(color)" tag. The model merges them into one "/rows/color"
    // column of type "[COLOR]", placed between key and num.
    const Selection fields = {{"/t/rows/key", "[string]"},
                              {"/t/rows/color/r", "[float32](color)"},
                              {"/t/rows/color/g", "[float32](color)"},
                              {"/t/rows/color/b", "[float32](color)"},
                              {"/t/rows/color/a", "[float32](color)"},
                              {"/t/rows/num", "[int32]"}};
    TableRig rig(fields);
    QSignalSpy titles(&rig.model, &TableModel::SignalColorTitlesChanged);
    std::vector<Row> rows(3);
    rows[0] = {"a", "", 1, 1.0f, 0.5f, 0.0f, 1.0f};
    rows[1] = {"b", "", 2, 1.2f, 0.0f, 0.0f, 1.0f};
    rows[2] = {"c", "", 3, 0.0f, 0.0f, 1.0f, 0.5f};
    rig.Feed(rows);
    ASSERT_GE(titles.count(), 1);
    // The titles drop the topic prefix "/t".
    EXPECT_EQ((QVector<QString> {"/rows/key", "/rows/color", "/rows/num"}), rig.model.GetTitles());
    EXPECT_EQ(QString("[COLOR]"), rig.model.GetTitleTypes().value("/t/rows/color"));
    EXPECT_FALSE(rig.model.GetTitleTypes().contains("/t/rows/color/r"));
    ASSERT_EQ(3, rig.model.columnCount());
    EXPECT_FALSE(rig.Data(0, 1).isValid());  // no text in a swatch
    // Channels are scaled by 255 and truncated: 1 gives 255, 0.5 gives 127 (not 128), 0 gives 0,
    // and alpha 1 gives 255. The tool tip lists the four channel texts.
    EXPECT_EQ(QColor(255, 127, 0, 255), rig.Data(0, 1, Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(QString("1, 0.5, 0, 1"), rig.Data(0, 1, Qt::ToolTipRole).toString());
    // 1.2 is out of range: the panel background and the row number's tool tip.
    EXPECT_EQ(QColor("white"), rig.Data(1, 1, Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(QString("1"), rig.Data(1, 1, Qt::ToolTipRole).toString());
    // The colour stays with its row through a sort.
    rig.model.SortByColumn(2, false);
    EXPECT_EQ(QColor(0, 0, 255, 127), rig.Data(0, 1, Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(QVariant(3), rig.Data(0, 2));

    // Three colour members stay three plain columns.
    const Selection three = {{"/t/rows/color/r", "[float32](color)"},
                             {"/t/rows/color/g", "[float32](color)"},
                             {"/t/rows/color/b", "[float32](color)"}};
    // Without an alpha member the group is not merged, so row b's red channel of 1.2 shows as
    // plain text.
    TableRig plain(three);
    plain.Feed(rows);
    EXPECT_EQ(3, plain.model.columnCount());
    EXPECT_EQ(QVariant(QString("1.2")), plain.Data(1, 0));
    EXPECT_FALSE(plain.model.GetTitleTypes().values().contains("[COLOR]"));

    // The channel rule itself.
    EXPECT_EQ(QColor(254, 0, 0, 255), tarnview::ChannelColor("0.999", "x", "0", "1"));
    // 1e30 is out of range and "nan" is not usable, so both give an invalid colour.
    EXPECT_FALSE(tarnview::ChannelColor("1e30", "0", "0", "1").isValid());
    EXPECT_FALSE(tarnview::ChannelColor("nan", "0", "0", "1").isValid());
}

TEST(TableModel, MovesDeletionsSortIndexAndErrors)
{
    struct Move {
        int from, to;
        bool last;
        QVector<int32_t> expected;
    };
    // Four columns: key, text, num and the red channel, selected without the colour tag. num is
    // model column 2 and is looked up after each move.
    const Selection four = {{"/t/rows/key", "[string]"}, {"/t/rows/text", "[string]"}, {"/t/rows/num", "[int32]"},
                            {"/t/rows/color/r", "[float32]"}};
    // With last false the column lands before the target: moving 0 to 2 gives {1, 0, 2, 3}. With
    // last true it lands after it: moving 0 to 3 gives {1, 2, 3, 0}. Moving 3 to 1 gives {0, 3, 1,
    // 2} either way. A move onto itself, or to 4 (past the last column), leaves the order
    // unchanged.
    for (const Move& m : {Move {0, 2, false, {1, 0, 2, 3}}, Move {0, 3, true, {1, 2, 3, 0}},
                          Move {3, 1, false, {0, 3, 1, 2}}, Move {3, 1, true, {0, 3, 1, 2}},
                          Move {1, 1, false, {0, 1, 2, 3}}, Move {0, 4, false, {0, 1, 2, 3}}}) {
        TableRig rig(four);
        rig.Feed(Numbers({1}));
        rig.model.MoveColumnData(m.from, m.to, m.last);
        EXPECT_EQ(m.expected, rig.model.GetColumnOrder()) << m.from << " " << m.to << " " << m.last;
        rig.model.UpdateDisplayData();
        // The value 1 of num must follow its column to the position where model column 2 now sits
        // in the order.
        EXPECT_EQ(QVariant(1), rig.Data(0, m.expected.indexOf(2)));
    }

    // Deleting the sorted column unsorts at once; deleting another keeps the sort.
    TableRig rig;
    rig.Feed(Numbers({3, 1, 2}));
    rig.model.SortByColumn(2, true);
    EXPECT_EQ((std::vector<std::string> {"1", "2", "3"}), rig.Column(2));
    // CancelColumnOperation(1) deletes the text column, and the ascending sort on num stays
    // (status 3).
    rig.model.CancelColumnOperation(1);
    EXPECT_EQ(3, rig.model.GetStatus());
    // Deleting num, the sorted column, sets status 0 and brings back the arrival order 3, 1, 2.
    // The deleted titles are listed in the order of deletion.
    rig.model.CancelColumnOperation(2);
    EXPECT_EQ(0, rig.model.GetStatus());
    EXPECT_EQ((std::vector<std::string> {"3", "1", "2"}), rig.Column(2));
    EXPECT_EQ((QVector<QString> {"/rows/text", "/rows/num"}), rig.model.GetDeletedTitles());

    // A sort index beyond the columns (a saved panel whose fields changed) sorts nothing.
    TableRig restored;
    // Sort index 7 is beyond the three columns. The first refresh drops it, leaving status 0 and
    // the arrival order.
    restored.model.SetStatusAndSortIndex(3, 7);
    restored.Feed(Numbers({3, 1, 2}));
    EXPECT_EQ(0, restored.model.GetStatus());
    EXPECT_EQ((std::vector<std::string> {"3", "1", "2"}), restored.Column(2));
    // Index 3 equals the column count and is rejected as well. Index 2 with status 4 sorts num
    // descending.
    restored.model.SetStatusAndSortIndex(4, 3);
    EXPECT_EQ(0, restored.model.GetStatus());
    restored.model.SetStatusAndSortIndex(4, 2);
    restored.model.UpdateDisplayData();
    EXPECT_EQ((std::vector<std::string> {"3", "2", "1"}), restored.Column(2));

    // Columns moved, then a message with another number of columns: the order starts again.
    TableRig reset;
    reset.Feed(Numbers({1}));
    // With last true, column 0 moves behind column 2, giving {1, 2, 0}.
    reset.model.MoveColumnData(0, 2, true);
    EXPECT_EQ((QVector<int32_t> {1, 2, 0}), reset.model.GetColumnOrder());
    // Re-selecting only the key field gives one column, so the stored three-entry order is
    // discarded.
    msg_viewer_test::SelectQuietly(reset.record, true, "/t/rows", {{"/t", {{"/t/rows/key", "[string]"}}}});
    reset.Feed(Numbers({1}));
    EXPECT_EQ((QVector<int32_t> {0}), reset.model.GetColumnOrder());

    // An error report for the topic freezes the refresh until the next good message.
    TableRig errors;
    // The spy counts the refreshes that reach views. Showing 1, 2 and 3 each give one reset, and a
    // frozen refresh gives none, for three in total.
    QSignalSpy resets(&errors.model, &QAbstractItemModel::modelReset);
    errors.Feed(Numbers({1}));
    EXPECT_EQ(1, resets.count());
    errors.record.subscriber.TopicCallbackDisplay(RowsMessage(Numbers({2})), "/t");
    errors.model.OnErrorCatched("/t", "In the sent data, ...");
    errors.model.UpdateDisplayData();
    EXPECT_EQ((std::vector<std::string> {"1"}), errors.Column(2));
    // After a report for /other with empty text, the refresh shows the waiting message 2.
    errors.model.OnErrorCatched("/other", "");
    errors.model.UpdateDisplayData();
    EXPECT_EQ((std::vector<std::string> {"2"}), errors.Column(2));
    errors.model.OnErrorCatched("/t", "bad");
    errors.record.subscriber.TopicCallbackDisplay(RowsMessage(Numbers({3})), "/t");  // a good message
    errors.model.UpdateDisplayData();
    EXPECT_EQ((std::vector<std::string> {"3"}), errors.Column(2));
    EXPECT_EQ(3, resets.count());
}

// ---- header and table view ----------------------------------------------------------------

namespace {

// A table view over /t with the given fields, fed one message.
struct ViewRig {
    // Declared before view so the record exists when the view's constructor takes it.
    MsgRecord record;
    TableView view;

    // The view is initialised, styled, sized and shown before any message arrives. Shown geometry
    // is needed because the drag tests compute column positions from the viewport.
    explicit ViewRig(const Selection& fields, const std::vector<Row>& rows) : view(record, nullptr)
    {
        tarnview_test::EnsureRosAndQt();
        msg_viewer_test::SelectQuietly(record, true, "/t/rows", {{"/t", fields}});
        view.InitTableView();
        view.UpdateTableView();
        view.SetBackgroundColor("white");
        view.SetTableViewAlignment(Qt::AlignLeft);
        view.resize(640, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The views learn a new table at the message after the refresh that read it.
        Feed(rows);
        Feed(rows);
    }
    // The short wait lets queued signals and repaints run before a test reads the header or the
    // table.
    void Feed(const std::vector<Row>& rows)
    {
        record.subscriber.TopicCallbackDisplay(RowsMessage(rows), "/t");
        view.GetModel()->UpdateDisplayData();
        QTest::qWait(20);
    }
    // Labels are indexed by visual position, which changes as columns move.
    TableHeaderView* Header() const { return view.GetHeader(); }
    EditLabel* Label(int position) const { return Header()->GetLabels()[position]; }
};

// One field per kind of column menu: string, integer and float, plus a second string that the
// header test deletes.
const Selection kMixedTypes = {{"/t/rows/key", "[string]"},
                               {"/t/rows/num", "[int32]"},
                               {"/t/rows/color/r", "[float32]"},
                               {"/t/rows/text", "[string]"}};

}  // namespace

TEST(TableHeaderView, MenusByTypeSortBlankAndRenames)
{
    ViewRig rig(kMixedTypes, Numbers({1, 2}));
    ASSERT_EQ(4U, rig.Header()->GetLabels().size());
    // The header's size hint is 40 by 27.
    EXPECT_EQ(QSize(40, 27), rig.Header()->sizeHint());
    EditLabel* text = rig.Label(0);
    EditLabel* number = rig.Label(1);
    EditLabel* real = rig.Label(2);
    // Only the int32 column offers Convert Constants. The float column sorts but offers neither
    // blank lines nor constants. The string column offers no sorting, but it can still be renamed
    // and deleted.
    EXPECT_TRUE(number->GetIsInt());
    EXPECT_TRUE(number->GetConvertAction()->isEnabled());
    EXPECT_TRUE(real->GetSortAscendingAction()->isEnabled());
    EXPECT_FALSE(real->GetBlankAction()->isEnabled());
    EXPECT_FALSE(real->GetConvertAction()->isEnabled());
    EXPECT_FALSE(text->GetSortAscendingAction()->isEnabled());
    EXPECT_TRUE(text->GetEditAction()->isEnabled());
    EXPECT_TRUE(text->GetDeleteAction()->isEnabled());
    // The labels show the fields' last path parts.
    rig.view.GetTable()->viewport()->update();
    rig.Header()->viewport()->repaint();
    EXPECT_EQ("num", number->GetDisplayText());

    // Sorting an integer column enables its blank lines only; blank lines lock sorting everywhere.
    QSignalSpy changed(&rig.view, &TableView::SignalConfigChanged);
    // An ascending sort on num sets status 3, makes blank lines available for num, and reports one
    // config change.
    number->GetSortAscendingAction()->trigger();
    EXPECT_EQ(3, rig.view.GetModel()->GetStatus());
    EXPECT_TRUE(number->GetBlankAction()->isEnabled());
    EXPECT_EQ(1, changed.count());
    // Turning blank lines on sets status 1 and disables the sort entries in every column. The
    // header records column 1 as the blank-lines column.
    number->GetBlankAction()->trigger();
    EXPECT_EQ(1, rig.view.GetModel()->GetStatus());
    EXPECT_FALSE(number->GetSortAscendingAction()->isEnabled());
    EXPECT_FALSE(real->GetSortDescendingAction()->isEnabled());
    EXPECT_EQ(1, rig.Header()->GetBlankLinesColumn());
    // Deleting a column gives sorting back.
    rig.Label(3)->GetDeleteAction()->trigger();
    EXPECT_TRUE(real->GetSortDescendingAction()->isEnabled());
    EXPECT_TRUE(rig.view.GetTable()->isColumnHidden(3));
    // The deleted column stays hidden across the resets of following messages.
    rig.Feed(Numbers({4, 5}));
    EXPECT_TRUE(rig.view.GetTable()->isColumnHidden(3));

    // A rename reaches the record under the field's path and survives the next refresh.
    QSignalSpy renamed(&rig.view, &TableView::SignalConfigChanged);
    // Return finishes the edit. The record stores "Identity" under the field's path without its
    // topic, "/rows/num".
    number->ShowEdit();
    number->GetEditor()->setText("Identity");
    QTest::keyClick(number->GetEditor(), Qt::Key_Return);
    EXPECT_EQ("Identity", rig.record.GetFieldsNickName("/t", "/rows/num"));
    EXPECT_GE(renamed.count(), 1);
    // After another message and a repaint, the label still shows the nickname instead of "num".
    rig.Feed(Numbers({6}));
    rig.Header()->viewport()->repaint();
    EXPECT_EQ("Identity", number->GetDisplayText());
}

TEST(TableHeaderView, ColourColumnNamedByItsRedMember)
{
    const Selection fields = {{"/t/rows/key", "[string]"},
                              {"/t/rows/color/r", "[float32](color)"},
                              {"/t/rows/color/g", "[float32](color)"},
                              {"/t/rows/color/b", "[float32](color)"},
                              {"/t/rows/color/a", "[float32](color)"}};
    std::vector<Row> rows(1);
    rows[0] = {"k", "", 0, 1.0f, 0.0f, 0.0f, 1.0f};
    ViewRig rig(fields, rows);
    // The merged column's nickname is stored under the red member's path, and its default is the
    // group path "/rows/color".
    EXPECT_EQ("/rows/color", rig.record.GetFieldsNickName("/t", "/rows/color/r"));
    EXPECT_EQ(2, rig.view.GetModel()->columnCount());
    EditLabel* colour = rig.Label(1);
    EXPECT_FALSE(colour->GetSortAscendingAction()->isEnabled());  // "[COLOR]" offers no sorting
    rig.Header()->viewport()->repaint();
    EXPECT_EQ("color", colour->GetDisplayText());
    colour->ShowEdit();
    colour->GetEditor()->setText("paint");
    QTest::keyClick(colour->GetEditor(), Qt::Key_Return);
    // A rename writes only to the red member; green keeps its default nickname, which is its own
    // path.
    EXPECT_EQ("paint", rig.record.GetFieldsNickName("/t", "/rows/color/r"));
    EXPECT_EQ("/rows/color/g", rig.record.GetFieldsNickName("/t", "/rows/color/g"));
}

namespace {
// Hands a drag leave to the table as Qt's drag loop does at the end of a drag.
struct LeaveAccess : tarnview::BuildInTableView {
    // Taking &LeaveAccess::dragLeaveEvent inside a class derived from BuildInTableView is a legal
    // pointer to the protected handler. That pointer can then be called on any BuildInTableView,
    // so no LeaveAccess object is ever created.
    static void Leave(tarnview::BuildInTableView* table, QDragLeaveEvent* event)
    {
        (table->*(&LeaveAccess::dragLeaveEvent))(event);
    }
};
}  // namespace

TEST(TableView, DeletionsMovesAndDrags)
{
    ViewRig rig(kKeyTextNum, Numbers({1, 2}));
    QSignalSpy noData(&rig.view, &TableView::SignalShowNoDataView);
    QSignalSpy changed(&rig.view, &TableView::SignalConfigChanged);
    ASSERT_EQ(3, rig.view.GetModel()->columnCount());
    ASSERT_EQ(3, rig.view.GetTable()->horizontalHeader()->count());
    EXPECT_FALSE(rig.view.GetTable()->isColumnHidden(1));
    // Deleting the first column reports one config change but no "no data" signal. Only deleting
    // the last visible column emits SignalShowNoDataView, once.
    rig.view.OnDeleteHeader(0);
    EXPECT_EQ(0, noData.count());
    EXPECT_EQ(1, changed.count());
    rig.view.OnDeleteHeader(1);
    rig.view.OnDeleteHeader(2);
    const int noDataCount = noData.count();
    ASSERT_EQ(1, noDataCount);
    EXPECT_EQ(3, changed.count());

    // Synthesized drags: press on a cell of the start column, move over the target, drop.
    struct Drag {
        int from, to;
        QVector<int32_t> expected;
    };
    // Moving 0 to 2 lands before column 2, giving {1, 0, 2}. Moving 2 to 1 gives {0, 2, 1}. A drop
    // onto the start column changes nothing.
    for (const Drag& d : {Drag {0, 2, {1, 0, 2}}, Drag {2, 1, {0, 2, 1}}, Drag {1, 1, {0, 1, 2}}}) {
        ViewRig drag(kKeyTextNum, Numbers({1, 2}));
        tarnview::BuildInTableView* table = drag.view.GetTable();
        QWidget* viewport = table->viewport();
        const int rowY = table->rowViewportPosition(0) + 5;
        const QPoint press(table->columnViewportPosition(d.from) + 4, rowY);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
        // A press on a cell arms a column drag and records the column it started in.
        ASSERT_TRUE(table->IsArmed());
        EXPECT_EQ(d.from, table->GetStartColumn());
        QMimeData mime;
        mime.setText("name");
        // The point is 2 pixels further into the target column than the press was into its own, so
        // it maps to the target column.
        const QPoint over(table->columnViewportPosition(d.to) + 4 + 2, rowY);
        QDragEnterEvent enter(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        EXPECT_EQ(d.to, table->GetTargetColumn());
        // The drop indicator sits at the target column's left edge.
        EXPECT_EQ(table->columnViewportPosition(d.to), table->GetDropIndicator()->x());
        QSignalSpy ended(table, &tarnview::BuildInTableView::SignalOperateEnd);
        QSignalSpy configs(table, &tarnview::BuildInTableView::SignalConfigChanged);
        QDropEvent drop(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The drop ends the operation once and reports one config change. The model's order and
        // the header's map must then agree.
        QApplication::sendEvent(viewport, &drop);
        EXPECT_EQ(1, ended.count());
        EXPECT_EQ(1, configs.count());
        EXPECT_EQ(d.expected, drag.view.GetModel()->GetColumnOrder());
        EXPECT_EQ(d.expected, drag.Header()->GetColumnMap());
        // Mime data without text is refused.
        QMimeData empty;
        // A move whose mime data carries no text must not be accepted.
        QDragMoveEvent refused(over, Qt::MoveAction, &empty, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &refused);
        EXPECT_FALSE(refused.isAccepted());
    }

    // Leaving through the right side arms a move behind the last target; through the left, to the front.
    ViewRig leave(kKeyTextNum, Numbers({1}));
    // The window is moved away from the screen's corner so the cursor has room outside both sides
    // of the table.
    leave.view.move(200, 150);
    QTest::qWait(50);
    tarnview::BuildInTableView* table = leave.view.GetTable();
    // QCursor::setPos is not honoured on every platform, so the leave checks run only when the
    // cursor really reached the point.
    QCursor::setPos(table->mapToGlobal(QPoint(table->width() + 30, 40)));
    QApplication::processEvents();
    if (QCursor::pos() == table->mapToGlobal(QPoint(table->width() + 30, 40))) {
        QDragLeaveEvent out;
        LeaveAccess::Leave(table, &out);
        // Leaving on the right arms MoveToEnd. Leaving on the left then arms MoveToStart and
        // clears MoveToEnd.
        EXPECT_TRUE(table->MoveToEnd());
        QCursor::setPos(table->mapToGlobal(QPoint(-30, 40)));
        QApplication::processEvents();
        LeaveAccess::Leave(table, &out);
        EXPECT_TRUE(table->MoveToStart());
        EXPECT_FALSE(table->MoveToEnd());
    }
    // MoveColumn(0, 2, true) gives {1, 2, 0}. MoveColumn(2, 0, false) then brings the column back
    // to the front, and the header map agrees.
    table->MoveColumn(0, 2, true);
    EXPECT_EQ((QVector<int32_t> {1, 2, 0}), leave.view.GetModel()->GetColumnOrder());
    table->MoveColumn(2, 0, false);
    EXPECT_EQ((QVector<int32_t> {0, 1, 2}), leave.Header()->GetColumnMap());
}

TEST(TableView, RandomMovesAndDeletionsKeepOnePermutation)
{
    const Selection six = {{"/t/rows/key", "[string]"},     {"/t/rows/text", "[string]"},
                           {"/t/rows/num", "[int32]"},      {"/t/rows/color/r", "[float32]"},
                           {"/t/rows/color/g", "[float32]"}, {"/t/rows/color/b", "[float32]"}};
    ViewRig rig(six, Numbers({1, 2, 3}));
    // The fixed seed replays the same 400 steps on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(20261214);
    std::set<int32_t> deleted;
    for (int step = 0; step < 400; ++step) {
        const int from = static_cast<int>(random() % 6);
        const int to = static_cast<int>(random() % 6);
        // Kind 3, a quarter of the steps, deletes through the label's menu. Kind 2 moves with last
        // true, and kinds 0 and 1 move with last false.
        const int kind = static_cast<int>(random() % 4);
        if (kind == 3) {
            rig.Label(from)->GetDeleteAction()->trigger();
            // A deletion is recorded by model column, read from the header map at that position,
            // because positions shift with later moves. Deleting an already deleted column adds
            // nothing to the set.
            deleted.insert(rig.Header()->GetColumnMap()[from]);
        } else {
            rig.view.GetTable()->MoveColumn(from, to, kind == 2);
        }
        const QVector<int32_t>& order = rig.view.GetModel()->GetColumnOrder();
        const QVector<int32_t>& map = rig.Header()->GetColumnMap();
        // After every step, the model order and the header map must be equal, both a permutation
        // of 0 to 5. Each label's edit index must equal its position, and a position must be
        // hidden exactly when its model column was deleted.
        ASSERT_EQ(order, map) << "step " << step;
        QVector<int32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ((QVector<int32_t> {0, 1, 2, 3, 4, 5}), sorted);
        for (int p = 0; p < 6; ++p) {
            ASSERT_EQ(p, rig.Label(p)->GetEditIndex());
            ASSERT_EQ(deleted.count(map[p]) != 0, rig.view.GetTable()->isColumnHidden(p)) << "step " << step;
        }
    }
    // The header holds one deleted entry per distinct deleted column.
    EXPECT_EQ(static_cast<int>(deleted.size()), rig.Header()->GetDeletedColumns().size());
}

// ---- a live MarkerArray topic ----------------------------------------------------------------

namespace {

// Shared by the global environment and RunMarkerPublisher, which reads its commands through it.
tarnview_test::PublisherChild g_publishers;

// 150 markers on /markers at 20 Hz until the parent closes the pipe.
[[noreturn]] void RunMarkerPublisher()
{
    int argc = 0;
    // argc is 0 and argv is null. NoSigintHandler stops ros::init from installing its own SIGINT
    // handler.
    ros::init(argc, nullptr, "msg_viewer_table_publisher", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    // The publisher queue holds at most two messages.
    ros::Publisher markers = handle.advertise<visualization_msgs::MarkerArray>("/markers", 2);
    visualization_msgs::MarkerArray array;
    for (int i = 0; i < 150; ++i) {
        visualization_msgs::Marker marker;
        // 37 and 150 share no factor, so i × 37 mod 150 visits each value from 0 to 149 once. The
        // ids are therefore a shuffled 1000 to 1149: i 0 gives 1000, and i 77 gives 1149 (2849 =
        // 18 × 150 + 149).
        marker.id = 1000 + (i * 37) % 150;
        // Every odd marker carries a markup namespace, to check that it shows as plain text.
        marker.ns = i % 2 == 0 ? "lane" : "<b>car</b>";
        marker.pose.position.x = 0.5 * i;
        // Red steps through 0, 0.25, 0.5, 0.75 and 1 with i, green changes every five markers,
        // blue is 1 minus red, and alpha is 1. Every channel stays in range, so every row gets a
        // swatch.
        marker.color.r = static_cast<float>(i % 5) / 4.0f;
        marker.color.g = static_cast<float>((i / 5) % 5) / 4.0f;
        marker.color.b = 1.0f - marker.color.r;
        marker.color.a = 1.0f;
        array.markers.push_back(marker);
    }
    for (;;) {
        char c = 0;
        // NextCommand waits up to 50 ms for a byte, which paces publishing at about 20 Hz.
        g_publishers.NextCommand(&c, 50);
        markers.publish(array);
    }
}

// Registered as a global environment, which gtest sets up before the first test runs and tears
// down after the last.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(
    new tarnview_test::PublisherChildEnvironment(g_publishers, RunMarkerPublisher, "msg_viewer_table_test"));

}  // namespace

TEST(TableView, LiveMarkerArrayTopic)
{
    MsgRecord record;
    // Sets the selection from explicit field definitions and applies it with UpdateSelection, with
    // /markers/markers as the array.
    record.UpdateSelectionDataFromDefinition(
        true, "/markers/markers",
        {{"/markers",
          {{"/markers/markers/id", "[int32]"},
           {"/markers/markers/ns", "[string]"},
           {"/markers/markers/pose/position/x", "[float64]"},
           {"/markers/markers/color/r", "[float32](color)"},
           {"/markers/markers/color/g", "[float32](color)"},
           {"/markers/markers/color/b", "[float32](color)"},
           {"/markers/markers/color/a", "[float32](color)"}}}});
    record.UpdateSelection();
    TableView view(record, nullptr);
    view.InitTableView();
    view.UpdateTableView();
    view.SetBackgroundColor("white");
    view.SetTableViewAlignment(Qt::AlignLeft);
    view.resize(820, 560);
    view.show();
    TableModel* model = view.GetModel();
    // Here the model's own timer drives the refreshes; the test never calls UpdateDisplayData.
    ASSERT_TRUE(model->TimerActive());
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    // Spin polls until 100 rows are shown, fewer than the 150 markers sent, and at least two
    // resets have passed.
    ASSERT_TRUE(Spin([&] { return model->rowCount() == 100 && resets.count() >= 2; }));
    EXPECT_EQ((QVector<QString> {"/markers/id", "/markers/ns", "/markers/pose/position/x", "/markers/color"}),
              model->GetTitles());
    EXPECT_EQ(4, model->columnCount());
    EXPECT_EQ(QVariant(1000), model->data(model->index(0, 0)));
    // Marker 1's markup namespace shows as literal text.
    EXPECT_EQ(QString("<b>car</b>"), model->data(model->index(1, 1)).toString());
    // Row 1 (i = 1) has r 0.25, g 0, b 0.75 and a 1, all in range, so its swatch colour is valid.
    EXPECT_TRUE(model->data(model->index(1, 3), Qt::BackgroundRole).value<QColor>().isValid());

    // Sort by id descending through the column menu.
    TableHeaderView* header = view.GetHeader();
    header->GetLabels()[0]->GetSortDescendingAction()->trigger();
    // Descending puts the largest id, 1149 from marker 77, on top; the next id must be smaller.
    ASSERT_TRUE(Spin([&] { return model->data(model->index(0, 0)).toInt() == 1149; }));
    const int second = model->data(model->index(1, 0)).toInt();
    EXPECT_LT(second, 1149);
    // Rename x; move the colour column to the front.
    EditLabel* x = header->GetLabels()[2];
    x->ShowEdit();
    x->GetEditor()->setText("x position");
    QTest::keyClick(x->GetEditor(), Qt::Key_Return);
    EXPECT_EQ("x position", record.GetFieldsNickName("/markers", "/markers/pose/position/x"));
    // Moving the colour column from position 3 to the front gives {3, 0, 1, 2}, which pushes the
    // renamed x column to position 3.
    view.GetTable()->MoveColumn(3, 0, false);
    EXPECT_EQ((QVector<int32_t> {3, 0, 1, 2}), model->GetColumnOrder());
    const int before = resets.count();
    // Waits three more refreshes so the nickname, the order and the sort are checked against fresh
    // messages.
    ASSERT_TRUE(Spin([&] { return resets.count() >= before + 3; }));
    EXPECT_EQ("x position", record.GetFieldsNickName("/markers", "/markers/pose/position/x"));
    header->viewport()->repaint();
    EXPECT_EQ("x position", header->GetLabels()[3]->GetDisplayText());
    // The id column is now at position 1 and still sorted, so it shows 1149.
    EXPECT_EQ(QVariant(1149), model->data(model->index(0, 1)));
    EXPECT_EQ(100, model->rowCount());
    const QImage shot = tarnview_test::GrabWidget(&view);
    ASSERT_TRUE(tarnview_test::GrabWidgetToPng(&view, tarnview_test::OutputPath("table_view_markers.png")));
    // The first column is filled with the rows' colours, not the white background.
    const QRect swatches(2, header->height() + 2, view.GetTable()->columnWidth(0) - 4, 200);
    // Fewer than a fifth of its pixels may lie within 8 of white.
    EXPECT_LT(msg_viewer_test::ColorShare(shot.copy(swatches), qRgb(255, 255, 255), 8), 0.2);
    // Stops the record's subscription before the view and the record go out of scope.
    record.ShutdownSubscriber();
}
