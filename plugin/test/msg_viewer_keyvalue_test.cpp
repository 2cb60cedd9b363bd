// The message viewer's key-value panels: items, grids with colour swatches and constant names,
// the status bar with its warnings and status dialog, and the key-value view with its panel
// drags, on records fed by the real data side from parsed messages and on live Imu, RoadInfo
// and Marker topics of the harness's roscore published from another process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <custom/RoadInfo.h>
#include <sensor_msgs/Imu.h>
#include <visualization_msgs/Marker.h>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/edit_label.h"
#include "msg_viewer_panel/views/key_value_grid.h"
#include "msg_viewer_panel/views/key_value_item.h"
#include "msg_viewer_panel/views/key_value_view.h"
#include "msg_viewer_panel/views/msg_transform_dialog.h"
#include "msg_viewer_panel/views/panel_status_dialog.h"
#include "msg_viewer_panel/views/status_bar_view.h"
#include "msg_viewer_panel/views/tool_tips.h"
#include "support/msg_viewer.h"
#include "support/publisher_child.h"
#include "support/rviz_test_host.h"

using msg_viewer_test::Bytes;
using msg_viewer_test::Selection;
using msg_viewer_test::Shift;
using msg_viewer_test::Shifter;
using msg_viewer_test::Spin;
using tarnview::KeyValueGrid;
using tarnview::KeyValueItem;
using tarnview::KeyValuePanel;
using tarnview::KeyValueView;
using tarnview::MsgRecord;
using tarnview::PanelStatusDialog;
using tarnview::StatusBarView;

namespace {

// The viewer's range-error wording for over-large int64 or uint64 fields. The status-bar tests
// compare warnings with it verbatim, both when it is passed to SlotErrorCatched by hand and in the
// live test where the viewer itself raises it, so it must match the viewer's text character for
// character.
const char* const kRangeText =
    "In the sent data, the maximum value of the field of the int64 type exceeds 18014398509482060, or the maximum "
    "value of the field of the uint64 type exceeds 27137417339209760.";

// Seven string fields a..g and an int32 n with constants, on the topic /s.
const char* const kFieldsDefinition =
    "string a\nstring b\nstring c\nstring d\nstring e\nstring f\nstring g\nint32 n\nint32 OFF=0\nint32 ON=1\n";

// Builds a serialized test/Fields message laid out as kFieldsDefinition orders it: seven strings,
// then n. The constants add no bytes. Texts past the end of the vector become empty strings, so
// Fields({"x"}) gives a = "x", b to g empty and n = 0.
topic_tools::ShapeShifter Fields(const std::vector<std::string>& texts, int32_t n = 0)
{
    Bytes bytes;
    // Always writes all seven strings, so the data side can parse the message whatever the
    // vector's length.
    for (int i = 0; i < 7; ++i) {
        bytes.Text(i < static_cast<int>(texts.size()) ? texts[i] : std::string());
    }
    bytes.Put<int32_t>(n);
    return Shifter("test/Fields", kFieldsDefinition, bytes.data);
}

// Turns each letter into a string field of the topic, so ("/s", "ab") gives {"/s/a", "[string]"}
// and {"/s/b", "[string]"}.
Selection Letters(const std::string& topic, const std::string& letters)
{
    Selection selection;
    for (char c : letters) {
        selection.emplace_back(topic + "/" + std::string(1, c), "[string]");
    }
    return selection;
}

// A grid on a record of one topic, fed by the real data side.
struct GridRig {
    // Holds the selection and the subscriber that Feed pushes messages through. The grid keeps a
    // reference to it.
    MsgRecord record;
    std::string topic;
    KeyValueGrid* grid = nullptr;
    // Declared last so it is destroyed first. It deletes the grid, its child, while the record the
    // grid refers to still exists.
    QWidget host;

    // Qt and ROS must be ready before any widget is built. The fields are selected before the grid
    // is constructed so that InitKeyValueGrid finds them. Values reach the grid only when Feed
    // calls UpdateData.
    GridRig(const std::string& topicName, const Selection& fields) : topic(topicName)
    {
        tarnview_test::EnsureRosAndQt();
        msg_viewer_test::SelectQuietly(record, false, "", {{topic, fields}});
        grid = new KeyValueGrid(topic, record, &host);
        grid->InitKeyValueGrid();
        grid->StartTimer(false);
        grid->SetBackgroundColor("white");
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(grid);
        host.resize(640, 200);
        host.show();
    }
    // Runs the message through the subscriber's display callback, as a received message would go,
    // then pulls it into the items. processEvents lets layout and style changes apply before the
    // test reads geometry or text.
    void Feed(const topic_tools::ShapeShifter& message)
    {
        record.subscriber.TopicCallbackDisplay(message, topic);
        grid->UpdateData();
        QApplication::processEvents();
    }
    KeyValueItem* Item(int i) const { return grid->GetKeyValueItems()[i]; }
    QString Shown(int i) const { return Item(i)->GetValueLabel()->text(); }
    // Returns (-1, -1) when the item is not in the grid layout, so a lost item fails a cell
    // comparison instead of crashing.
    std::pair<int, int> CellOf(int i) const
    {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        const int index = grid->GetGrid()->indexOf(Item(i));
        if (index >= 0) {
            grid->GetGrid()->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        }
        return {row, column};
    }
};

// Tool tips can come back wrapped as rich text. Reducing them to plain text lets a test compare
// against the raw value, and a plain tip is returned unchanged.
QString ShownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

}  // namespace

// ---- items ---------------------------------------------------------------------------------

TEST(KeyValueItem, ValuesConstantsSwatchesAndColours)
{
    tarnview_test::EnsureRosAndQt();
    MsgRecord record;
    const std::string topic = "/s";
    QWidget host;
    KeyValueItem item(topic, record, &host);
    // Text set before CreateKeyValueItem is dropped, not kept for later, so GetValueText is still
    // empty.
    item.SetValueText("ignored before the widgets exist");
    EXPECT_EQ("", item.GetValueText());
    item.CreateKeyValueItem();
    item.resize(300, 20);
    host.resize(320, 40);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(QString("keyValueItem"), item.objectName());
    EXPECT_FALSE(item.GetTransformButton()->isVisible());

    // At 3500 characters the item keeps the whole value, but the label ends in an ellipsis and the
    // tool tip holds only the first 3000 characters, fed through ToolTipFeedLine.
    const std::string big(3500, 'v');
    item.SetValueText(big);
    EXPECT_EQ(big, item.GetValueText());
    EXPECT_TRUE(item.GetValueLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(tarnview::ToolTipFeedLine(QString(3000, 'v')), item.GetValueLabel()->toolTip());
    item.SetValueText("short");
    EXPECT_EQ(QString("short"), item.GetValueLabel()->text());
    // The label uses plain text, so markup in a value is shown literally and not rendered.
    item.SetValueText("<h1>x</h1>");
    EXPECT_EQ(Qt::PlainText, item.GetValueLabel()->textFormat());
    EXPECT_EQ(QString("<h1>x</h1>"), item.GetValueLabel()->text());
    EXPECT_EQ(QString("<h1>x</h1>"), ShownToolTip(item.GetValueLabel()->toolTip()));

    // Only a whole-number value with a matching constant is replaced. "1" becomes ON, "2" has no
    // constant and "1.5" and "abc" are not integers, so those three stay as they are.
    item.ConvertConstants({{0, "OFF"}, {1, "ON"}});
    const std::pair<std::string, QString> conversions[] = {{"1", "ON"}, {"2", "2"}, {"1.5", "1.5"}, {"abc", "abc"}};
    for (const auto& c : conversions) {
        item.SetValueText(c.first);
        EXPECT_EQ(c.second, item.GetValueLabel()->text()) << c.first;
    }
    // With two names for the same value, the later one wins.
    item.ConvertConstants({{5, "FIRST"}, {5, "LAST"}});
    item.SetValueText("5");
    EXPECT_EQ(QString("LAST"), item.GetValueLabel()->text());

    // A colour turns the label into a 32-pixel swatch. The style sheet uses ARGB hex, so (255,
    // 127, 0, 255) becomes #ffff7f00. The tool tip lists the components scaled to 0..1, where 127
    // shows as 0.5.
    item.SetValueColor(QColor(255, 127, 0, 255));
    EXPECT_EQ(32, item.GetValueLabel()->width());
    EXPECT_TRUE(item.GetValueLabel()->styleSheet().startsWith("QLabel{background:#ffff7f00;}"));
    EXPECT_EQ(QString("1, 0.5, 0, 1"), item.GetValueLabel()->toolTip());

    // A dark background gets white text, while white and red both get #333333. The tool tip style
    // stays black in each case.
    item.SetKeyValueStyleSheet("#0F0F0F");
    EXPECT_EQ(QString("#FFFFFF"), item.GetTextColor());
    EXPECT_TRUE(item.GetToolTipStyle().contains("background-color: black"));
    item.SetKeyValueStyleSheet("white");
    EXPECT_EQ(QString("#333333"), item.GetTextColor());
    item.SetKeyValueStyleSheet("red");
    EXPECT_EQ(QString("#333333"), item.GetTextColor());
    EXPECT_TRUE(item.GetToolTipStyle().contains("background-color: black"));

    // Hover: the highlight, and the transform button only for a field that offers conversion.
    item.SetBackgroundColor("white");
    // Enter and Leave are sent directly, so hover behaviour is checked without moving a real
    // pointer.
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&item, &enter);
    EXPECT_TRUE(item.styleSheet().contains("#F9DCD0"));
    EXPECT_TRUE(item.GetValueLabel()->styleSheet().contains("color: #999999"));
    EXPECT_TRUE(item.GetTransformButton()->isHidden());
    QApplication::sendEvent(&item, &leave);
    // Once conversion is enabled, hovering shows the transform button in place of the blank label,
    // and leaving hides it again and restores the white background.
    item.SetIsNeedConvertConstants(true);
    QApplication::sendEvent(&item, &enter);
    EXPECT_FALSE(item.GetTransformButton()->isHidden());
    EXPECT_TRUE(item.GetBlankLabel()->isHidden());
    QApplication::sendEvent(&item, &leave);
    EXPECT_TRUE(item.GetTransformButton()->isHidden());
    EXPECT_TRUE(item.styleSheet().contains("white"));

    // Choosing constants in the dialog: the change is reported, the button unchecked at the close.
    QSignalSpy changed(&item, &KeyValueItem::SignalConfigChanged);
    item.GetTransformButton()->setChecked(true);
    // The timer fires while OnConvertConstants is still inside the dialog. Checking the header box
    // ticks every listed constant, and then Save is pressed.
    QTimer::singleShot(100, &item, [&] {
        item.GetDialog()->GetHeaderCheckBox()->setCheckState(Qt::Checked);
        item.GetDialog()->GetSaveButton()->click();
    });
    // The constants are registered before the dialog opens so that it lists OFF and ON. With both
    // ticked, the item ends up with two conversions.
    record.subscriber.dataHandler.msgData.InsertConstData(topic, "OFF", "0");
    record.subscriber.dataHandler.msgData.InsertConstData(topic, "ON", "1");
    item.OnConvertConstants();
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(2, item.GetConvertConstants().size());
    EXPECT_FALSE(item.GetTransformButton()->isChecked());
}

// ---- grids -----------------------------------------------------------------------------------

TEST(KeyValueGrid, LayoutColumnsAndMissingValues)
{
    // The default is four columns, so seven items take two rows and item 6 sits at row 6 / 4 = 1,
    // column 6 % 4 = 2.
    GridRig rig("/s", Letters("/s", "abcdefg"));
    EXPECT_EQ(7, rig.grid->GetKeyValueItems().size());
    EXPECT_EQ(2, rig.grid->GetRowCount());
    EXPECT_EQ(std::make_pair(1, 2), rig.CellOf(6));
    rig.Feed(Fields({"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(QString("7"), rig.Shown(6));
    // The key label drops the topic prefix, so "/s/g" is shown as "/g".
    EXPECT_EQ("/g", rig.Item(6)->GetKeyText());
    rig.grid->AdjustLayout(4);
    EXPECT_EQ(2, rig.grid->GetRowCount());
    // With two columns, seven items need four rows, and item i lands at (i / 2, i % 2).
    rig.grid->AdjustLayout(2);
    EXPECT_EQ(4, rig.grid->GetRowCount());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(std::make_pair(i / 2, i % 2), rig.CellOf(i));
    }
    // Zero columns leaves the previous count of 2 in place.
    rig.grid->AdjustLayout(0);  // never a division by zero columns
    EXPECT_EQ(2, rig.grid->GetColumnCount());

    // A selected field the message lacks: its own item shows "-", the others keep theirs.
    GridRig missing("/s", {{"/s/a", "[string]"}, {"/s/missing", "[string]"}, {"/s/b", "[string]"}});
    missing.Feed(Fields({"x", "y"}));
    EXPECT_EQ(QString("x"), missing.Shown(0));
    EXPECT_EQ(QString("-"), missing.Shown(1));
    EXPECT_EQ(QString("y"), missing.Shown(2));
    EXPECT_EQ("/b", missing.Item(2)->GetKeyText());
    // A rename goes to the item's own field.
    missing.Item(2)->GetKeyLabel()->ShowEdit();
    missing.Item(2)->GetKeyLabel()->GetEditor()->setText("Bee");
    QTest::keyClick(missing.Item(2)->GetKeyLabel()->GetEditor(), Qt::Key_Return);
    EXPECT_EQ("Bee", missing.record.GetFieldsNickName("/s", "/b"));
    EXPECT_EQ("/missing", missing.record.GetFieldsNickName("/s", "/missing"));
    EXPECT_EQ("Bee", missing.Item(2)->GetKeyText());

    // Integer-like types offer conversion.
    GridRig typed("/s", {{"/s/n", "[int32]"}, {"/s/a", "[string]"}});
    typed.Feed(Fields({"x"}, 1));
    EXPECT_TRUE(typed.Item(0)->GetIsNeedConvertConstants());
    EXPECT_FALSE(typed.Item(1)->GetIsNeedConvertConstants());
}

TEST(KeyValueGrid, ColourGroupsOnNamespacedTopics)
{
    visualization_msgs::Marker marker;
    marker.color.r = 1.0f;
    marker.color.g = 0.5f;
    marker.color.b = 0.0f;
    marker.color.a = 1.0f;
    marker.id = 7;
    const std::string topic = "/ns/marker";
    // The four float32 fields marked (color) fold into one "/color" field of type [COLOR], so five
    // selections give two fields and two items.
    GridRig rig(topic, {{topic + "/id", "[int32]"},
                        {topic + "/color/r", "[float32](color)"},
                        {topic + "/color/g", "[float32](color)"},
                        {topic + "/color/b", "[float32](color)"},
                        {topic + "/color/a", "[float32](color)"}});
    EXPECT_EQ((QVector<QString> {"/id", "/color"}), rig.grid->GetFields());
    EXPECT_EQ(QString("[COLOR]"), rig.grid->GetTypes().value("/ns/marker/color"));
    EXPECT_EQ(QString("[int32]"), rig.grid->GetTypes().value("/ns/marker/id"));
    rig.Feed(Shift(marker));
    ASSERT_EQ(2, rig.grid->GetKeyValueItems().size());
    EXPECT_EQ(QString("7"), rig.Shown(0));
    EXPECT_TRUE(rig.Item(0)->GetIsNeedConvertConstants());
    EXPECT_FALSE(rig.Item(1)->GetIsNeedConvertConstants());
    EXPECT_EQ("/color", rig.Item(1)->GetKeyText());
    EXPECT_TRUE(rig.Item(1)->GetValueLabel()->styleSheet().startsWith("QLabel{background:#ffff7f00;}"));
    EXPECT_EQ(QString("1, 0.5, 0, 1"), rig.Item(1)->GetValueLabel()->toolTip());
    // A rename of the swatch goes to the group's red member.
    rig.grid->UpdateNickName(1, "paint");
    EXPECT_EQ("paint", rig.record.GetFieldsNickName(topic, "/color/r"));
    EXPECT_EQ("paint", rig.Item(1)->GetKeyText());

    // Without the alpha member no group forms, so r, g and b stay three plain items and g shows
    // its own value 0.5.
    GridRig three(topic, {{topic + "/color/r", "[float32](color)"},
                          {topic + "/color/g", "[float32](color)"},
                          {topic + "/color/b", "[float32](color)"}});
    three.Feed(Shift(marker));
    ASSERT_EQ(3, three.grid->GetKeyValueItems().size());
    EXPECT_EQ(QString("0.5"), three.Shown(1));
}

TEST(KeyValueGrid, ItemDragsShiftInARowAndSwapAcrossRows)
{
    // Each case drags one item onto a target item on the left or right half. cells lists where
    // items 0 to 6 stand afterwards, with row 0 holding items 0 to 3.
    struct Drag {
        int item;
        int target;
        bool rightHalf;
        std::vector<std::pair<int, int>> cells;  // of items 0..6 afterwards
    };
    // First case traced: item 0 goes after item 2, so items 1 and 2 move left to (0,0) and (0,1)
    // and item 0 takes (0,2). In the fourth case, items 1 and 5 are in different rows and simply
    // trade cells.
    const Drag drags[] = {
        // Onto the right half of the item two columns further: after it.
        {0, 2, true, {{0, 2}, {0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1}, {1, 2}}},
        // Onto the left half of it: before it.
        {0, 2, false, {{0, 1}, {0, 0}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}}},
        // Onto an item to the left: its cell, the ones between shift right.
        {3, 1, true, {{0, 0}, {0, 2}, {0, 3}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}},
        // Onto another row: the two swap.
        {1, 5, false, {{0, 0}, {1, 1}, {0, 2}, {0, 3}, {1, 0}, {0, 1}, {1, 2}}},
    };
    for (const Drag& d : drags) {
        GridRig rig("/s", Letters("/s", "abcdefg"));
        rig.Feed(Fields({"1", "2", "3", "4", "5", "6", "7"}));
        // At 800 pixels wide, the four columns are wide enough for the three-pixel offsets below
        // to fall clearly inside one half of an item.
        rig.host.resize(800, 200);
        QApplication::processEvents();
        QSignalSpy changed(rig.grid, &KeyValueGrid::SignalConfigChanged);
        const QRect from = rig.Item(d.item)->geometry();
        // The press on an item arms the static gridDrag and marks which item moves. All cases send
        // the same "0" payload, so the moved item comes from the press.
        QTest::mousePress(rig.grid, Qt::LeftButton, Qt::NoModifier, from.center());
        ASSERT_TRUE(KeyValueGrid::gridDrag);
        const QRect to = rig.Item(d.target)->geometry();
        // Three pixels inside the target's right or left edge chooses the half, and the half
        // decides between after and before.
        const QPoint over(d.rightHalf ? to.right() - 3 : to.left() + 3, to.center().y());
        QMimeData mime;
        mime.setData("INFOGRID", "0");
        QDragEnterEvent enter(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.grid, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.grid, &move);
        // During the move the dragged item carries the hover highlight. After the drop it is back
        // on white.
        EXPECT_TRUE(rig.Item(d.item)->styleSheet().contains("#F9DCD0"));
        QDropEvent drop(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.grid, &drop);
        // gridDrag is static, so the drop must clear it or the next rig would start armed.
        EXPECT_FALSE(KeyValueGrid::gridDrag);
        EXPECT_EQ(1, changed.count());
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(d.cells[i], rig.CellOf(i)) << "drag " << d.item << " item " << i;
        }
        EXPECT_EQ(QString("white"), rig.Item(d.item)->GetBackgroundColor());
        // Items keep their own fields wherever they stand.
        rig.Feed(Fields({"1", "2", "3", "4", "5", "6", "7"}));
        // The moved item still shows its own field's value, d.item + 1, so a drag reorders widgets
        // but not the mapping from fields to items.
        EXPECT_EQ(QString::number(d.item + 1), rig.Shown(d.item));
        // A change of the column count lays them out in field order again.
        rig.grid->AdjustLayout(2);
        rig.grid->AdjustLayout(4);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(std::make_pair(i / 4, i % 4), rig.CellOf(i));
        }
    }
    // A drop between items puts the item back; nothing is reported.
    GridRig rig("/s", Letters("/s", "abcdefg"));
    rig.Feed(Fields({"1"}));
    QSignalSpy changed(rig.grid, &KeyValueGrid::SignalConfigChanged);
    QTest::mousePress(rig.grid, Qt::LeftButton, Qt::NoModifier, rig.Item(2)->geometry().center());
    QMimeData mime;
    mime.setData("INFOGRID", "2");
    // This point near the grid's corner lies over no item.
    const QPoint nowhere(2, 2);
    QDragEnterEvent enter(nowhere, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.grid, &enter);
    QDragMoveEvent move(nowhere, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.grid, &move);
    QDropEvent drop(nowhere, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.grid, &drop);
    EXPECT_EQ(0, changed.count());
    // Item 2 is back in its original cell and no change was reported.
    EXPECT_EQ(std::make_pair(0, 2), rig.CellOf(2));
    EXPECT_FALSE(KeyValueGrid::gridDrag);
    // While a panel is dragged, items do not arm.
    KeyValueGrid::viewDrag = true;
    QTest::mousePress(rig.grid, Qt::LeftButton, Qt::NoModifier, rig.Item(1)->geometry().center());
    EXPECT_FALSE(KeyValueGrid::gridDrag);
    KeyValueGrid::viewDrag = false;
    // Ends the press so no button state is left for later tests.
    QTest::mouseRelease(rig.grid, Qt::LeftButton);
}

// ---- status bar and dialog --------------------------------------------------------------------

TEST(PanelStatusDialog, RowsElisionAndColumnWidths)
{
    tarnview_test::EnsureRosAndQt();
    PanelStatusDialog dialog;
    dialog.OnInitialize();
    EXPECT_EQ(QString("Status"), dialog.windowTitle());
    // The dialog has a fixed size of 290 by 188 once initialized.
    EXPECT_EQ(QSize(290, 188), dialog.size());
    // With no rows yet, this only records the flag. ScrollBarVisible reports it, and no column is
    // resized.
    dialog.IsVBarVisible(true);  // before any rows: only the flag
    EXPECT_TRUE(dialog.ScrollBarVisible());
    dialog.IsVBarVisible(false);
    // The long name is elided in column 1, and its tool tip holds the whole name.
    const QString longName = QString("a_rather_long_field_name_").repeated(6);
    dialog.UpdateStatus({{longName, "The string length exceeds 3000."}, {"/x", "<b>bold</b>"}});
    QTableWidget* table = dialog.GetTable();
    ASSERT_EQ(2, table->rowCount());
    EXPECT_EQ(3, table->columnCount());
    EXPECT_EQ(86, table->columnWidth(2));
    EXPECT_TRUE(table->item(0, 1)->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(tarnview::ToolTipFeedLine(longName), table->item(0, 1)->toolTip());
    EXPECT_EQ(QString("<b>bold</b>"), ShownToolTip(table->item(1, 2)->toolTip()));
    // Column 0 holds a widget, not a text item.
    EXPECT_NE(nullptr, table->cellWidget(0, 0));
    // Once rows exist, the message column's width follows the scroll-bar flag: 90 with the bar and
    // 106 without. It is 86 just after UpdateStatus.
    dialog.IsVBarVisible(true);
    EXPECT_EQ(90, table->columnWidth(2));
    dialog.IsVBarVisible(false);
    EXPECT_EQ(106, table->columnWidth(2));
    // An empty list removes every row.
    dialog.UpdateStatus({});
    EXPECT_EQ(0, table->rowCount());
}

TEST(StatusBarView, NicknameWidthWarningsAndErrors)
{
    tarnview_test::EnsureRosAndQt();
    MsgRecord record;
    // Two topics are selected so that an error on /o can be shown not to reach the bar of /s.
    msg_viewer_test::SelectQuietly(record, false, "", {{"/s", Letters("/s", "ab")}, {"/o", Letters("/o", "a")}});
    QWidget host;
    StatusBarView bar(record, &host);
    bar.InitStatusBar();
    bar.StartTimer(false);
    bar.UpdateStatusBar("/s");
    // The default topic nickname is the topic name without its leading slash.
    EXPECT_EQ(QString("s"), bar.GetTopicNickName());
    EXPECT_EQ(QString("/s"), bar.GetTopicName());
    bar.SetBackgroundColor("white");
    // A topic that received nothing: 0 Hz, the button, and only the frequency warning.
    bar.UpdateFrequency();
    EXPECT_EQ(QString("0Hz"), bar.GetFrequencyLabel()->text());
    EXPECT_FALSE(bar.GetStatusButton()->isHidden());
    ASSERT_EQ(1, bar.GetWarnings().size());
    EXPECT_EQ(QString("s"), bar.GetWarnings()[0].first);
    EXPECT_EQ(QString("The data receiving frequency is 0 Hz."), bar.GetWarnings()[0].second);
    EXPECT_EQ(1, bar.GetStatusDialog()->GetTable()->rowCount());

    // Values of 3000 and 3001 characters with a non-zero frequency.
    KeyValueGrid grid("/s", record, &host);
    grid.InitKeyValueGrid();
    grid.StartTimer(false);
    // The grid reports each value's state to the bar through this connection. Without it, the
    // long-value warning would never appear.
    QObject::connect(&grid, &KeyValueGrid::SendUpdateKeyValue, &bar, &StatusBarView::UpdateKeyValueState);
    // 3000 characters is still allowed and 3001 is not, so only field b, keyed by "/b", is warned
    // about.
    record.subscriber.TopicCallbackDisplay(Fields({std::string(3000, 'a'), std::string(3001, 'b')}), "/s");
    grid.UpdateData();
    // UpdateDataFrame turns the one received message into 1 Hz, which removes the 0 Hz warning.
    record.subscriber.dataHandler.UpdateDataFrame();
    bar.UpdateFrequency();
    EXPECT_EQ(QString("1Hz"), bar.GetFrequencyLabel()->text());
    ASSERT_EQ(1, bar.GetWarnings().size());
    EXPECT_EQ(QString("/b"), bar.GetWarnings()[0].first);
    EXPECT_EQ(QString("The string length exceeds 3000."), bar.GetWarnings()[0].second);

    // A parse error of the bar's topic is listed; one of another topic is not; a good message clears it.
    bar.SlotErrorCatched("/o", kRangeText);
    bar.SlotErrorCatched("/s", kRangeText);
    bar.SlotErrorCatched("/s", kRangeText);
    bar.UpdateFrequency();
    ASSERT_EQ(2, bar.GetWarnings().size());
    EXPECT_EQ(QString("s"), bar.GetWarnings()[1].first);
    EXPECT_EQ(QString(kRangeText), bar.GetWarnings()[1].second);
    // The warning count falls from two to one.
    record.subscriber.TopicCallbackDisplay(Fields({"x"}), "/o");  // a good message of another topic
    bar.UpdateFrequency();
    EXPECT_EQ(1, bar.GetWarnings().size());

    // Renaming the topic: a new name is reported, the same name is not, and it is shown whole.
    QSignalSpy changed(&bar, &StatusBarView::SignalConfigChanged);
    // Renaming returns the new name to the record and the bar. Repeating the same name emits
    // nothing.
    bar.UpdateNickName(0, "/speed/s");
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ("/speed/s", record.GetTopicNickName("/s"));
    EXPECT_EQ(QString("/speed/s"), bar.GetTopicNickName());
    bar.UpdateNickName(0, "/speed/s");
    EXPECT_EQ(1, changed.count());
    // An empty name still emits a change but leaves the stored nickname as it was.
    bar.UpdateNickName(0, "");
    EXPECT_EQ(2, changed.count());
    EXPECT_EQ("/speed/s", record.GetTopicNickName("/s"));
    // Long nicknames stop at 525 pixels.
    record.UpdateTopicNickName("/s", std::string(300, 'W'));
    bar.UpdateStatusBar("/s");
    EXPECT_EQ(525, bar.GetTopicLabel()->width());
}

// ---- key-value view: panel drags --------------------------------------------------------------

TEST(KeyValueView, PanelsInTopicOrderAndPanelDrags)
{
    tarnview_test::EnsureRosAndQt();
    MsgRecord record;
    // The topics are selected as /c, /a, /b, but the panels come out sorted by topic name.
    msg_viewer_test::SelectQuietly(record, false, "",
                                   {{"/c", Letters("/c", "a")}, {"/a", Letters("/a", "abcde")}, {"/b", Letters("/b", "ab")}});
    KeyValueView view(record, nullptr);
    view.InitKeyValueView();
    view.SetKeyValueViewBackgroundColor("white");
    view.UpdateKeyValueView();
    view.StartTimer(false);
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    auto panels = view.GetKeyValuePanels();
    ASSERT_EQ(3, panels.size());
    EXPECT_EQ("/a", panels[0]->GetTopic());
    EXPECT_EQ("/c", panels[2]->GetTopic());
    // A panel is 26 pixels per grid row plus 80. /a has five fields, so four columns give two rows
    // and 132. /b and /c need one row each, 106, and the view's total is 344.
    EXPECT_EQ(26 * 2 + 80, panels[0]->GetHeight());
    EXPECT_EQ(106 + 106 + 132, view.GetHeight());

    // Drag A over the lower half of C: B, C, A.
    QSignalSpy changed(&view, &KeyValueView::SignalConfigChanged);
    KeyValuePanel* a = panels[0];
    // Pressing on a panel body arms the static viewDrag and records the panel being dragged.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, a->geometry().center());
    ASSERT_TRUE(KeyValueGrid::viewDrag);
    ASSERT_EQ(a, view.GetDraggedPanel());
    QMimeData mime;
    mime.setData("INFO", QByteArray());
    QDragEnterEvent enter(a->geometry().center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QApplication::processEvents();
    const QRect c = panels[2]->geometry();
    // Dropping on C's lower half means after C, which is index 3, past the last panel.
    const QPoint lower(c.center().x(), c.bottom() - 3);
    QDragMoveEvent move(lower, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(3, view.GetTargetIndex());
    // While moving, the dragged panel follows the cursor at an offset of 50 left and 20 up, and
    // carries the drag highlight.
    EXPECT_EQ(QPoint(lower.x() - 50, lower.y() - 20), a->pos());
    EXPECT_TRUE(a->styleSheet().contains("#FFCFB3"));
    // The drop moves A to the end of both the panel list and the layout, clears viewDrag and
    // removes the highlight.
    QDropEvent drop(lower, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(KeyValueGrid::viewDrag);
    EXPECT_EQ(1, changed.count());
    panels = view.GetKeyValuePanels();
    EXPECT_EQ("/b", panels[0]->GetTopic());
    EXPECT_EQ("/c", panels[1]->GetTopic());
    EXPECT_EQ("/a", panels[2]->GetTopic());
    EXPECT_EQ(a, view.GetLayout()->itemAt(2)->widget());
    EXPECT_FALSE(a->styleSheet().contains("#FFCFB3"));

    // A press on an item arms an item drag, and the view does nothing.
    KeyValuePanel* b = panels[0];
    // B is given data so its grid has items to press on. qWait lets the layout place them.
    record.subscriber.TopicCallbackDisplay(Fields({"x", "y"}), "/b");
    b->GetKeyValueGrid()->UpdateData();
    QTest::qWait(30);
    QWidget* grid = b->GetKeyValueGrid();
    // A press on an item goes to the grid, which arms gridDrag, so the view must not also start a
    // panel drag.
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, grid->findChild<KeyValueItem*>()->geometry().center());
    EXPECT_TRUE(KeyValueGrid::gridDrag);
    EXPECT_FALSE(KeyValueGrid::viewDrag);
    QTest::mouseRelease(grid, Qt::LeftButton);
    EXPECT_FALSE(KeyValueGrid::gridDrag);

    // A drop where no panel is puts it back, keeps the list and still reports.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, b->geometry().center());
    QApplication::sendEvent(&view, &enter);
    // The gap between the first two panels lies over no panel.
    const QPoint below(10, view.GetLayout()->itemAt(1)->widget()->geometry().bottom() + 4);
    QDragMoveEvent away(below, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &away);
    QDropEvent none(below, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &none);
    // A drop over no panel still emits a change, yet B returns to index 0 and the order is
    // unchanged.
    EXPECT_EQ(2, changed.count());
    EXPECT_EQ(panels, view.GetKeyValuePanels());
    EXPECT_EQ(b, view.GetLayout()->itemAt(0)->widget());

    // Rebuilding the view re-sorts the panels by topic, so the dragged order is lost and /a is
    // first again.
    view.UpdateKeyValueView();
    EXPECT_EQ("/a", view.GetKeyValuePanels()[0]->GetTopic());
}

// ---- live topics -----------------------------------------------------------------------------

namespace {

// Runs RunPublishers in a separate process and carries the one-byte commands that Command sends.
tarnview_test::PublisherChild g_publishers;

// Imu on /imu, RoadInfo on /road and a Marker on /ns/marker at 20 Hz; 'B' sends one RoadInfo
// whose uint64 is beyond the parser's range, 'S' stops the Imu publisher.
[[noreturn]] void RunPublishers()
{
    int argc = 0;
    // There is no SIGINT handler, so the harness alone decides how the child process ends.
    ros::init(argc, nullptr, "msg_viewer_keyvalue_publisher", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    ros::Publisher imu = handle.advertise<sensor_msgs::Imu>("/imu", 10);
    ros::Publisher road = handle.advertise<custom::RoadInfo>("/road", 10);
    ros::Publisher marker = handle.advertise<visualization_msgs::Marker>("/ns/marker", 10);
    bool imuOn = true;
    // The tick becomes the Imu sequence number, so each Imu message differs.
    uint32_t tick = 0;
    for (;;) {
        bool badRoad = false;
        char c = 0;
        // Waits up to 50 ms for a command, which paces the loop at about 20 Hz. S switches Imu off
        // for good.
        if (g_publishers.NextCommand(&c, 50)) {
            badRoad = c == 'B';
            imuOn = imuOn && c != 'S';
        }
        if (badRoad) {
            // The bad message alone, then a pause: every good message clears the listed error.
            custom::RoadInfo bad;
            // One above 2^53.
            bad.laneId = (uint64_t(1) << 53) + 1;
            road.publish(bad);
            ros::WallDuration(1.0).sleep();
        }
        ++tick;
        if (imuOn) {
            sensor_msgs::Imu m;
            m.header.seq = tick;
            // The stamp is fixed, so the Imu panel's secs field reads 1700000000, which the test
            // waits for.
            m.header.stamp = ros::Time(1700000000, 123456789);
            m.linear_acceleration.x = 9.81;
            m.angular_velocity.z = 0.25;
            imu.publish(m);
        }
        custom::RoadInfo r;
        r.laneId = 12;
        r.laneType = custom::RoadInfo::LANE_TYPE_EMERGENCY;
        r.roadCurvature = 0.002;
        road.publish(r);
        visualization_msgs::Marker k;
        // The namespace is markup, to check that the live grid also shows it as plain text.
        k.ns = "<h1>x</h1>";
        k.color.r = 1.0f;
        k.color.g = 0.5f;
        k.color.b = 0.0f;
        k.color.a = 1.0f;
        marker.publish(k);
    }
}

// An ASSERT in a void helper aborts only the helper, not the calling test.
void Command(char c)
{
    ASSERT_TRUE(g_publishers.Send(&c, 1));
}

// Registration during static initialization sets up the publisher child through the harness
// environment before any test runs.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(
    new tarnview_test::PublisherChildEnvironment(g_publishers, RunPublishers, "msg_viewer_keyvalue_test"));

}  // namespace

TEST(KeyValueView, LiveImuRoadAndMarkerTopics)
{
    MsgRecord record;
    // All three topics are selected with field types given directly. The colour members again fold
    // into one swatch.
    record.UpdateSelectionDataFromDefinition(
        false, "",
        {{"/imu",
          {{"/imu/header/stamp/secs", "time"},
           {"/imu/header/seq", "[uint32]"},
           {"/imu/linear_acceleration/x", "[float64]"},
           {"/imu/angular_velocity/z", "[float64]"}}},
         {"/road", {{"/road/laneId", "[uint64]"}, {"/road/laneType", "[uint8]"}, {"/road/roadCurvature", "[float64]"}}},
         {"/ns/marker",
          {{"/ns/marker/ns", "[string]"},
           {"/ns/marker/color/r", "[float32](color)"},
           {"/ns/marker/color/g", "[float32](color)"},
           {"/ns/marker/color/b", "[float32](color)"},
           {"/ns/marker/color/a", "[float32](color)"}}}});
    record.UpdateSelection();
    KeyValueView view(record, nullptr);
    view.InitKeyValueView();
    view.SetKeyValueViewBackgroundColor("white");
    view.SetKeyValueViewAlignment(Qt::AlignLeft);
    view.UpdateKeyValueView();
    view.resize(760, 420);
    view.show();
    // The structured data view turns counts into frequencies once a second.
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, [&] { record.subscriber.dataHandler.UpdateDataFrame(); });
    second.start(1000);
    // The panels are sorted by name: /imu, then /ns/marker, then /road.
    const auto panels = view.GetKeyValuePanels();
    ASSERT_EQ(3, panels.size());
    EXPECT_EQ("/imu", panels[0]->GetTopic());
    EXPECT_EQ("/ns/marker", panels[1]->GetTopic());
    EXPECT_EQ("/road", panels[2]->GetTopic());
    KeyValueGrid* imu = panels[0]->GetKeyValueGrid();
    KeyValueGrid* marker = panels[1]->GetKeyValueGrid();
    KeyValueGrid* road = panels[2]->GetKeyValueGrid();
    StatusBarView* roadBar = panels[2]->GetStatusBarView();
    // Waits until each grid shows its first published value and the road rate has left 0 Hz, which
    // means messages are flowing and the rate has been computed.
    ASSERT_TRUE(Spin([&] {
        return !imu->GetKeyValueItems().isEmpty() && imu->GetKeyValueItems()[0]->GetValueText() == "1700000000" &&
               !road->GetKeyValueItems().isEmpty() && road->GetKeyValueItems()[0]->GetValueText() == "12" &&
               roadBar->GetFrequencyLabel()->text() != "0Hz" &&
               !marker->GetKeyValueItems().isEmpty() && marker->GetKeyValueItems()[0]->GetValueText() == "<h1>x</h1>";
    }));
    // Index 2 is linear_acceleration.x, after the stamp secs and seq.
    EXPECT_EQ(QString("9.81"), imu->GetKeyValueItems()[2]->GetValueLabel()->text());
    EXPECT_EQ("/color", marker->GetKeyValueItems()[1]->GetKeyText());
    EXPECT_TRUE(marker->GetKeyValueItems()[1]->GetValueLabel()->styleSheet().startsWith("QLabel{background:#ffff7f00;}"));
    EXPECT_EQ(QString("<h1>x</h1>"), marker->GetKeyValueItems()[0]->GetValueLabel()->text());
    EXPECT_EQ(QString("imu"), panels[0]->GetStatusBarView()->GetTopicNickName());
    // Removes the "Hz" suffix. The bounds of 5 to 40 allow for timing jitter around the 20 Hz
    // loop.
    const int hz = roadBar->GetFrequencyLabel()->text().chopped(2).toInt();
    EXPECT_GT(hz, 5);
    EXPECT_LT(hz, 40);

    // Constant names on the lane type.
    KeyValueItem* laneType = road->GetKeyValueItems()[1];
    EXPECT_TRUE(laneType->GetIsNeedConvertConstants());
    // The dialog shows rows as "value = name". Only the row for value 2 is ticked before saving.
    QTimer::singleShot(150, laneType, [&] {
        tarnview::MsgTransformDialog* dialog = laneType->GetDialog();
        for (QCheckBox* box : dialog->GetCheckBoxes()) {
            if (dialog->GetRowLabel(box)->text() == "2 = LANE_TYPE_EMERGENCY") {
                box->setCheckState(Qt::Checked);
            }
        }
        dialog->GetSaveButton()->click();
    });
    laneType->GetTransformButton()->click();
    // The label may elide the name; its tool tip holds it whole.
    ASSERT_TRUE(Spin([&] { return laneType->GetValueLabel()->toolTip() == "LANE_TYPE_EMERGENCY"; }, 3000));

    // An int64 error on /road is listed under its bar, then cleared by the next good message.
    QSignalSpy errors(&record.subscriber, &tarnview::MsgSubscriber::SignalErrorCatched);
    Command('B');
    // Waits until the road bar lists the range error among its warnings.
    ASSERT_TRUE(Spin([&] {
        for (const auto& warning : roadBar->GetWarnings()) {
            if (warning.second == kRangeText) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_FALSE(roadBar->GetStatusButton()->isHidden());
    EXPECT_EQ(QString("road"), roadBar->GetWarnings().back().first);
    // Captured while the warning is showing and saved later, once the live image has been written.
    const QImage warned = tarnview_test::GrabWidget(&view);
    // The following good RoadInfo messages clear the error, and the status button hides again.
    ASSERT_TRUE(Spin([&] { return roadBar->GetWarnings().isEmpty(); }));
    EXPECT_TRUE(roadBar->GetStatusButton()->isHidden());
    tarnview_test::GrabWidgetToPng(&view, tarnview_test::OutputPath("key_value_view_live.png"));
    warned.save(tarnview_test::OutputPath("key_value_view_warning.png"));

    // The Imu publisher stops: 0 Hz and the zero-frequency warning alone.
    Command('S');
    StatusBarView* imuBar = panels[0]->GetStatusBarView();
    // The rate is refreshed only once a second, so reaching 0 Hz is given up to 6 seconds.
    ASSERT_TRUE(Spin([&] { return imuBar->GetFrequencyLabel()->text() == "0Hz"; }, 6000));
    ASSERT_TRUE(Spin([&] { return imuBar->GetWarnings().size() == 1; }, 1000));
    EXPECT_EQ(QString("The data receiving frequency is 0 Hz."), imuBar->GetWarnings()[0].second);
    // The subscriber is shut down while the view and the record still exist.
    record.ShutdownSubscriber();
}
