// The message viewer panel tarnview::MsgDataPanel in rviz's own main window (loaded from a
// .rviz file) under the harness's display and roscore, with real publishers in a child
// process: display panels made through the "Show in Panel" dialog and from configurations,
// their cascade places, colours, visibility, titles and warnings, saving and loading, and
// the docking groups over the 3D view.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSortFilterProxyModel>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

#include <custom/ObjectArray.h>
#include <rviz/config.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/visualization_frame.h>
#include <rviz/visualization_manager.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/yaml_config_writer.h>
#include <sensor_msgs/Imu.h>
#include <topic_tools/shape_shifter.h>

#include "msg_viewer_panel/definition/msg_definition_filter_model.h"
#include "msg_viewer_panel/definition/msg_definition_widget.h"
#include "msg_viewer_panel/definition/msg_select_widget.h"
#include "msg_viewer_panel/docking/panel_docking.h"
#include "msg_viewer_panel/panel/msg_data_panel.h"
#include "msg_viewer_panel/panel/msg_viewer_panel.h"
#include "msg_viewer_panel/views/edit_label.h"
#include "msg_viewer_panel/views/edit_title.h"
#include "msg_viewer_panel/views/key_value_grid.h"
#include "msg_viewer_panel/views/key_value_item.h"
#include "msg_viewer_panel/views/key_value_view.h"
#include "msg_viewer_panel/views/panel_status_dialog.h"
#include "msg_viewer_panel/views/status_bar_view.h"
#include "msg_viewer_panel/views/structured_data_view.h"
#include "msg_viewer_panel/views/table_header_view.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/table_view.h"
#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/msg_viewer.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"
#include "support/rviz_yaml.h"

using namespace tarnview;
using msg_viewer_test::Spin;

namespace {

// Runs rviz's real main window with the message viewer panel against live ROS traffic and checks
// what a user sees and saves. A forked child publishes four topics until the control pipe closes,
// and a global environment owns that child. Each test reaches the panel through ThePanel, drives
// it through its settings rows, the selection dialog, title bars and header labels, then reads
// state back through getters. Spin polls while Qt events run, because subscriptions, restores and
// dock moves settle asynchronously. The fixture empties the panel and resets white colour and left
// alignment around every test, since the window and panel are shared for the whole program.
pid_t g_child = -1;
// The control pipe: the child keeps the read end [0] and the parent the write end [1], and each
// closes the other's end after the fork. Closing [1] in TearDown makes the child's read return 0,
// which ends the child.
int g_control[2] = {-1, -1};

// A message type of the test only, sent through a shape shifter: a 64-bit value and rows.
const char* const kRowsType = "tarn_test/Rows";
// The definition uses ROS's layout: the main type's fields, a separator line, then each nested
// type under a "MSG:" line. RowsBytes must write the fields in exactly this order: big, the row
// count, then id and text for each row.
const char* const kRowsDefinition =
    "int64 big\nRow[] rows\n"
    "================================================================================\n"
    "MSG: tarn_test/Row\nint32 id\nstring text\n";
// Compared verbatim with the panel's caught errors and warnings for the /rows_big table, so the
// text must match the panel's own wording character for character.
const char* const kRangeText =
    "In the sent data, the maximum value of the field of the int64 type exceeds 18014398509482060, or the maximum "
    "value of the field of the uint64 type exceeds 27137417339209760.";
// The title's warning for a table whose topic delivers nothing; the silent-topic case expects
// exactly this text.
const char* const kZeroWarning = "The data receiving frequency is 0 Hz.";
// The warning for a column holding cells longer than 3000 characters; /rows_long is built to raise
// it.
const char* const kLengthWarning = "The number of character strings exceeds 3000.";

// A publisher must name an md5 sum; the viewer subscribes to any.
const char* const kRowsMd5 = "5c0e2d1a8b7f4e3c9a6d0b1f2e3c4d5a";

// Wraps serialized bytes with this test's type name, definition and md5, so every /rows_long and
// /rows_big message carries the same type as the advertised publisher.
topic_tools::ShapeShifter RowsShifter(const std::vector<uint8_t>& bytes)
{
    return msg_viewer_test::Shifter(kRowsType, kRowsDefinition, bytes, kRowsMd5);
}

// Serialises the Rows type by hand: an int64, a uint32 count, then an int32 and a text for each
// row. Put returns the builder, which lets calls chain. For example RowsBytes(5, {{1, "x"}, {2,
// "y"}}) writes 5, then 2, then 1 and "x", then 2 and "y".
std::vector<uint8_t> RowsBytes(int64_t big, const std::vector<std::pair<int32_t, std::string>>& rows)
{
    msg_viewer_test::Bytes bytes;
    bytes.Put<int64_t>(big).Put<uint32_t>(static_cast<uint32_t>(rows.size()));
    for (const auto& row : rows) {
        bytes.Put<int32_t>(row.first).Text(row.second);
    }
    return bytes.data;
}

// The publishers, at 20 Hz until the control pipe closes: /objects (three objects), /imu,
// /rows_long (texts of 3000, 3001 and 3001 characters) and /rows_big, whose 64-bit value has
// no exact double until the parent writes 'g' ('b' makes it bad again).
[[noreturn]] void RunPublishersOrExit();

// The child is a fork of the whole gtest program, so returning from here would run the tests a
// second time inside it. Any exception is reported and the child leaves through _exit(1).
[[noreturn]] void RunPublishers()
{
    // The child never returns into the test program.
    try {
        RunPublishersOrExit();
    } catch (const std::exception& e) {
        std::cerr << "publishers: " << e.what() << std::endl;
    }
    // _exit rather than exit: the child skips the static destructors and atexit handlers it copied
    // from the parent and does not flush the parent's copied stdio buffers.
    _exit(1);
}

[[noreturn]] void RunPublishersOrExit()
{
    // The child's inherited copy of the write end must go first; while it stays open, read never
    // sees end of file and the child outlives the test program.
    close(g_control[1]);
    int argc = 0;
    // No command-line arguments reach ROS, so no name remapping applies. NoSigintHandler leaves
    // SIGINT handling to the process defaults.
    ros::init(argc, nullptr, "msg_data_panel_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    ros::Publisher objects = handle.advertise<custom::ObjectArray>("/objects", 10);
    ros::Publisher imu = handle.advertise<sensor_msgs::Imu>("/imu", 10);
    // Built from a one-value message with no rows only to carry the type, definition and md5 into
    // advertise; each later publish sends a fresh shifter with the real bytes.
    topic_tools::ShapeShifter longShape = RowsShifter(RowsBytes(1, {}));
    topic_tools::ShapeShifter bigShape = RowsShifter(RowsBytes(1, {}));
    ros::Publisher longRows = longShape.advertise(handle, "/rows_long", 10);
    ros::Publisher bigRows = bigShape.advertise(handle, "/rows_big", 10);
    custom::ObjectArray objectArray;
    objectArray.objectList.resize(3);
    // The ids are out of order (3, 1, 2) so that a sort by objectId visibly reorders the rows.
    // trackId becomes 30, 10 and 20.
    const int ids[] = {3, 1, 2};
    // The classes line up with the ids: id 3 has class 1 and id 1 has class 2. After a descending
    // sort by objectId, row 0 is id 3, which the constant map {1: CAR, 2: TRUCK} shows as "CAR".
    const int classes[] = {1, 2, 0};
    const char* texts[] = {"car", "truck", "unknown"};
    for (int i = 0; i < 3; ++i) {
        objectArray.objectList[i].objectId = ids[i];
        objectArray.objectList[i].trackId = 10 * ids[i];
        objectArray.objectList[i].classification = static_cast<uint8_t>(classes[i]);
        objectArray.objectList[i].textDisplay = texts[i];
    }
    // Built once: 3000 'a' stays at the limit, while the 'b' and 'c' texts, both 3001 long, exceed
    // it. Both sit in the same column, and the test expects a single warning for that field.
    const auto longBytes =
        RowsBytes(1, {{1, std::string(3000, 'a')}, {2, std::string(3001, 'b')}, {3, std::string(3001, 'c')}});
    // /rows_big starts unparseable, so its table raises the range error as soon as it subscribes.
    bool bad = true;
    uint32_t tick = 0;
    for (;;) {
        // A 50 ms poll timeout paces the loop at about 20 Hz. When a command arrives, that pass
        // ends early.
        pollfd control {g_control[0], POLLIN, 0};
        if (poll(&control, 1, 50) > 0) {
            char command = 0;
            // A read of 0 bytes means the parent closed its end, which is the normal way out. An
            // error ends the child the same way.
            if (read(g_control[0], &command, 1) != 1) {
                _exit(0);
            }
            // 'b' and 'g' switch the state; any other byte leaves it as it was.
            bad = command == 'b' ? true : command == 'g' ? false : bad;
        }
        objects.publish(objectArray);
        sensor_msgs::Imu imuMessage;
        // seq rises on every message so consecutive /imu messages differ.
        imuMessage.header.seq = ++tick;
        imuMessage.linear_acceleration.x = 0.5;
        imu.publish(imuMessage);
        longRows.publish(RowsShifter(longBytes));
        // 2^60 + 1 needs 61 significant bits and a double holds 53, so the bad value has no exact
        // double. 5 is exact.
        const int64_t big = bad ? (int64_t {1} << 60) + 1 : 5;
        bigRows.publish(RowsShifter(RowsBytes(big, {{1, "x"}, {2, "y"}})));
    }
}

// Writes one command byte to the child. ASSERT_EQ inside a void helper only returns from the
// helper; the calling test goes on.
void Command(char command)
{
    ASSERT_EQ(1, write(g_control[1], &command, 1));
}

// Starts the publisher child before the parent sets up ROS and Qt, so the child calls ros::init in
// a process that has no node or Qt threads from the parent.
class RosEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The pipe must exist before fork so that both processes share it.
        ASSERT_EQ(0, pipe(g_control));
        g_child = fork();
        ASSERT_GE(g_child, 0);
        // Only the child takes this branch, and RunPublishers never returns.
        if (g_child == 0) {
            RunPublishers();
        }
        // The parent only writes, so it drops the read end.
        close(g_control[0]);
        tarnview_test::EnsureRosAndQt("msg_data_panel_test");
    }
    void TearDown() override
    {
        // Closing the write end is the child's signal to stop. waitpid then blocks until the child
        // has exited and reaps it.
        close(g_control[1]);
        if (g_child > 0) {
            waitpid(g_child, nullptr, 0);
        }
    }
};

// Registered during static initialisation, so gtest runs the environment's SetUp before the first
// test. gtest owns the object from here on.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new RosEnvironment);

using LogCapture = tarnview_test::CoutCapture;

// rviz's main window with the message viewer panel, opened once for the whole program.
std::string WindowConfig()
{
    // rviz's YAML for the window: a Displays panel, the message viewer panel, one grid display, an
    // orbit view, and a window fixed at 1000 by 700 at the origin.
    return "Panels:\n"
           "  - Class: rviz/Displays\n    Name: Displays\n"
           "  - Class: tarnview::MsgDataPanel\n    Name: MsgDataPanel\n"
           "Visualization Manager:\n  Class: \"\"\n  Displays:\n"
           "    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n"
           "  Global Options:\n    Fixed Frame: map\n  Tools:\n    - Class: rviz/Interact\n  Value: true\n"
           "  Views:\n    Current:\n      Class: rviz/Orbit\n      Name: Current View\n    Saved: ~\n"
           "Window Geometry:\n  Height: 700\n  Width: 1000\n  X: 0\n  Y: 0\n";
}

// Every helper reaches the window through this call with the same configuration text.
tarnview_test::RvizMainWindow& Window()
{
    return tarnview_test::RvizMainWindow::Open(WindowConfig());
}

// Takes the first MsgDataPanel found under rviz's frame, or null if the configuration produced
// none; the fixture asserts on that null.
MsgDataPanel* ThePanel()
{
    const QList<MsgDataPanel*> panels = Window().Frame()->findChildren<MsgDataPanel*>();
    return panels.isEmpty() ? nullptr : panels.first();
}

// Rows of the selection models carry a JSON object in EditRole; its "name" is the topic name.
QString NameOf(const QModelIndex& index)
{
    return index.data(Qt::EditRole).toJsonObject().value("name").toString();
}

// A linear search over the top-level rows of the filtered topic model. It returns an invalid index
// while the topic is not listed yet, so callers wait with Spin until the topic is discovered.
QModelIndex TopicIndex(MsgSelectWidget* page, const QString& topic)
{
    QAbstractItemModel* topics = page->GetTopicFilterModel();
    for (int row = 0; row < topics->rowCount(); ++row) {
        if (NameOf(topics->index(row, 0)) == topic) {
            return topics->index(row, 0);
        }
    }
    return QModelIndex();
}

// A depth-first search of the field tree, matching the JSON "fullname" such as "/imu/header/seq".
// After a match, the found check ends every loop, so the walk stops at the first match. The walk
// is a std::function because a lambda cannot call itself by name.
QModelIndex FieldIndex(MsgSelectWidget* page, const std::string& fullName)
{
    QAbstractItemModel* fields = page->GetFieldFilterModel();
    QModelIndex found;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < fields->rowCount(parent) && !found.isValid(); ++row) {
            const QModelIndex index = fields->index(row, 0, parent);
            if (index.data(Qt::EditRole).toJsonObject().value("fullname").toString().toStdString() == fullName) {
                found = index;
            }
            walk(index);
        }
    };
    walk(QModelIndex());
    return found;
}

// A display panel made as the user makes it: "Add Panel", the topic, the fields, the name, Save.
bool AddPanelThroughDialog(MsgDataPanel* panel, const QString& topic, const std::vector<std::string>& fields,
                           const QString& name)
{
    // The Add button opens the selection page that the following steps fill in.
    panel->GetSettingsWidget()->GetAddButton()->click();
    MsgSelectWidget* page = panel->GetDefinitionWidget()->GetSelectWidget();
    // Gives up, and reports false, when the topic never appears within Spin's default wait.
    if (!Spin([&] { return TopicIndex(page, topic).isValid(); })) {
        return false;
    }
    // Choosing the topic fills the field model that FieldIndex searches next.
    page->GetTopicTree()->setCurrentIndex(TopicIndex(page, topic));
    for (const std::string& field : fields) {
        if (!Spin([&] { return FieldIndex(page, field).isValid(); })) {
            return false;
        }
        const QModelIndex index = FieldIndex(page, field);
        // QModelIndex::model() is const, hence the const_cast. Setting CheckStateRole ticks the
        // field the way a click on its box would.
        const_cast<QAbstractItemModel*>(index.model())->setData(index, Qt::Checked, Qt::CheckStateRole);
    }
    page->SetPanelName(name);
    // Success means exactly one new dock after Save. A refused save leaves the count unchanged and
    // returns false.
    const int before = panel->GetDocks().size();
    page->GetSaveButton()->click();
    return panel->GetDocks().size() == before + 1;
}

// Every display panel removed through its row's "Remove" button.
void RemoveAll(MsgDataPanel* panel)
{
    // Always clicks row 0, because the remaining rows move up after each removal.
    while (panel->GetSettingsWidget()->RowCount() > 0) {
        panel->GetSettingsWidget()->GetRemoveButton(0)->click();
    }
    // An always-false predicate makes Spin a fixed 50 ms wait, which lets queued deletions and
    // events run before the next step.
    Spin([] { return false; }, 50);
}

QPoint TopLeftOf(const rviz::PanelDockWidget* dock)
{
    return dock->geometry().topLeft();
}

// Full field names are topic, array and field: the form FieldIndex matches against.
const std::vector<std::string> kObjectFields = {"/objects/objectList/objectId", "/objects/objectList/trackId",
                                                "/objects/objectList/classification",
                                                "/objects/objectList/textDisplay"};
const std::vector<std::string> kImuFields = {"/imu/header/seq", "/imu/linear_acceleration/x"};

class MsgDataPanelTest : public testing::Test {
protected:
    // Each test starts with no display panels, a white background and left alignment. Clicking a
    // colour or alignment the panel already has emits no configChanged, so the spies in the tests
    // count only their own changes.
    void SetUp() override
    {
        panel = ThePanel();
        ASSERT_NE(nullptr, panel) << "rviz did not create tarnview::MsgDataPanel from the configuration";
        RemoveAll(panel);
        panel->GetSettingsWidget()->GetWhiteButton()->click();
        panel->GetSettingsWidget()->GetLeftButton()->click();
    }
    // The panel itself lives on for the whole program; only its display panels are removed.
    void TearDown() override { RemoveAll(panel); }

    MsgDataPanel* panel = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Registration, body, cascade places

TEST_F(MsgDataPanelTest, BodyIsTheSettingsWidgetAndPanelsCascade)
{
    // The lower bounds of the settings widget that serves as the panel's body.
    EXPECT_GE(panel->GetSettingsWidget()->minimumWidth(), 257);
    EXPECT_GE(panel->GetSettingsWidget()->minimumHeight(), 210);
    EXPECT_EQ(Window().Frame(), static_cast<QWidget*>(panel->GetMainWindow()));

    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(AddPanelThroughDialog(panel, "/objects", {kObjectFields[0]}, QString("Table %1").arg(i)));
    }
    // Each cascade place is 24 pixels right and down from the one before; CascadePlace(0) and
    // CascadePlace(2) in the docking test give the same points.
    const QPoint expected[] = {{712, 314}, {736, 338}, {760, 362}};
    for (int i = 0; i < 3; ++i) {
        rviz::PanelDockWidget* dock = panel->GetDocks()[i];
        // Placement settles after events run, so this waits up to 3000 ms for the dock to reach
        // its place.
        ASSERT_TRUE(Spin([&] { return TopLeftOf(dock) == expected[i]; }, 3000)) << i << " at " << dock->x() << ","
                                                                                  << dock->y();
        EXPECT_EQ(QSize(496, 452), dock->size()) << i;
        EXPECT_TRUE(dock->isFloating());
        EXPECT_TRUE(dock->isVisible());
        // The "position" property is the dock's index in the panel's lists.
        EXPECT_EQ(i, dock->property("position").toInt());
        EXPECT_EQ(QString("Table %1").arg(i), dock->windowTitle());
        auto* title = qobject_cast<EditTitle*>(dock->titleBarWidget());
        ASSERT_NE(nullptr, title);
        EXPECT_EQ(QString("Table %1").arg(i), title->GetTitle());
        EXPECT_TRUE(title->GetFrequencyLabel()->isVisible()) << "a table panel shows its frequency";
        EXPECT_EQ(StructuredDataView::Table, panel->GetViews()[i]->GetViewType());
    }

    // The middle one goes: the last one moves up to position 1, its place stays.
    panel->GetSettingsWidget()->GetRemoveButton(1)->click();
    // The removed dock has gone from the list at once.
    ASSERT_EQ(2, panel->GetDocks().size());
    EXPECT_EQ(0, panel->GetDocks()[0]->property("position").toInt());
    EXPECT_EQ(1, panel->GetDocks()[1]->property("position").toInt());
    EXPECT_EQ(QPoint(760, 362), TopLeftOf(panel->GetDocks()[1]));
    // The dialog's record of selections shrinks along with the dock list.
    EXPECT_EQ(2u, panel->GetDefinitionWidget()->GetSelectedItemVec().size());

    // The next one takes the freed place; a key-value panel is as high as its view asks.
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/imu", kImuFields, "Imu"));
    // The new dock is the third in the list, yet it takes CascadePlace(1) at (736, 338), the place
    // the removed panel freed, rather than a fourth place.
    rviz::PanelDockWidget* dock = panel->GetDocks()[2];
    ASSERT_TRUE(Spin([&] { return TopLeftOf(dock) == QPoint(736, 338); }, 3000)) << dock->x() << "," << dock->y();
    const int viewHeight = panel->GetViews()[2]->GetHeight();
    EXPECT_EQ(StructuredDataView::KeyValue, panel->GetViews()[2]->GetViewType());
    ASSERT_GT(viewHeight, 0);
    // A key-value dock keeps the table width of 496, and its height is its view's height up to
    // 452. A view asking for 300 gives 496 by 300.
    EXPECT_EQ(QSize(496, std::min(viewHeight, 452)), dock->size());
    auto* title = qobject_cast<EditTitle*>(dock->titleBarWidget());
    EXPECT_FALSE(title->GetFrequencyLabel()->isVisible()) << "a key-value panel has no frequency in its title";
}

// ---------------------------------------------------------------------------------------------
// Colour and alignment

TEST_F(MsgDataPanelTest, ColourReachesFloatingPanelsOnceAndDockedOnesStayWhite)
{
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/objects", {kObjectFields[0], kObjectFields[1]}, "Objects"));
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/imu", kImuFields, "Imu"));
    // The spy counts configChanged from here on, after both panels have been added.
    QSignalSpy changed(panel, &rviz::Panel::configChanged);

    panel->GetSettingsWidget()->GetBlackButton()->click();
    // One click emits one change, even though it reaches two docks, two views and two titles.
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ("#0F0F0F", panel->GetBackgroundColor().toStdString());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ("background-color:#0F0F0F;border:none", panel->GetDocks()[i]->styleSheet().toStdString());
        EXPECT_EQ("#0F0F0F", panel->GetViews()[i]->GetBackgroundColor().toStdString());
        EXPECT_EQ("#0F0F0F", panel->GetTitles()[i]->GetBackgroundColor().toStdString());
        // The view's parent carries the colour in its own style sheet as well.
        EXPECT_TRUE(panel->GetViews()[i]->parentWidget()->styleSheet().contains("#0F0F0F"));
    }
    // A 300 ms wait so the new colour is painted before the view is grabbed.
    Spin([] { return false; }, 300);
    const QImage view = panel->GetViews()[1]->grab().toImage();
    EXPECT_GT(msg_viewer_test::ColorShare(view, qRgb(0x0F, 0x0F, 0x0F), 8), 0.3) << "the key-value view is dark";

    panel->GetSettingsWidget()->GetBlackButton()->click();
    EXPECT_EQ(1, changed.count()) << "the same colour again changes nothing";

    // Alignment: once, then not again.
    panel->GetSettingsWidget()->GetMidButton()->click();
    // The first click on Mid emits one more change.
    EXPECT_EQ(2, changed.count());
    EXPECT_EQ(Qt::AlignCenter, panel->GetViews()[0]->GetAlignment());
    panel->GetSettingsWidget()->GetMidButton()->click();
    EXPECT_EQ(2, changed.count());

    // Docked into the main window the panel turns white and stays so; floating again it
    // takes the panel's colour.
    rviz::PanelDockWidget* dock = panel->GetDocks()[0];
    // Docking into the main window is asynchronous; the view's top-level flag shows when it has
    // happened.
    dock->setFloating(false);
    ASSERT_TRUE(Spin([&] { return !panel->GetViews()[0]->GetTopLevel(); }, 2000));
    EXPECT_EQ("background-color:white;border:none", dock->styleSheet().toStdString());
    // White and then black forces a real colour change while the dock is docked.
    panel->GetSettingsWidget()->GetWhiteButton()->click();
    panel->GetSettingsWidget()->GetBlackButton()->click();
    EXPECT_EQ("background-color:white;border:none", dock->styleSheet().toStdString());
    EXPECT_EQ("white", panel->GetViews()[0]->GetBackgroundColor().toStdString());
    // The floating dock still follows the panel's colour.
    EXPECT_EQ("background-color:#0F0F0F;border:none", panel->GetDocks()[1]->styleSheet().toStdString());
    dock->setFloating(true);
    ASSERT_TRUE(Spin([&] { return panel->GetViews()[0]->GetTopLevel(); }, 2000));
    EXPECT_EQ("background-color:#0F0F0F;border:none", dock->styleSheet().toStdString());
}

// ---------------------------------------------------------------------------------------------
// Visibility

TEST_F(MsgDataPanelTest, ClosedDockUnticksItsRowAndEndsItsSubscriptions)
{
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/objects", {kObjectFields[0]}, "Objects"));
    // The record's subscriber emits UpdateDisplayModel for each message it passes on; counting
    // these shows whether the subscription is live.
    MsgRecord* record = panel->GetRecords()[0];
    int messages = 0;
    QObject::connect(&record->subscriber, &MsgSubscriber::UpdateDisplayModel, [&] { ++messages; });
    // Three messages prove the subscription delivers before the dock is closed.
    ASSERT_TRUE(Spin([&] { return messages >= 3; }));

    auto* title = qobject_cast<EditTitle*>(panel->GetDocks()[0]->titleBarWidget());
    title->GetCloseBtn()->click();
    ASSERT_TRUE(Spin([&] { return !panel->GetDocks()[0]->isVisible(); }, 2000));
    EXPECT_FALSE(panel->GetSettingsWidget()->IsChecked(0));
    // The view's clock stops together with the subscription.
    EXPECT_FALSE(panel->GetViews()[0]->GetClock().isActive());
    Spin([] { return false; }, 300);  // what was on the way before the shutdown
    messages = 0;
    // At about 20 Hz a live subscription would deliver around twelve messages in 600 ms, so zero
    // means it has ended.
    Spin([] { return false; }, 600);
    EXPECT_EQ(0, messages) << "no subscription after the dock was closed";

    // Ticking the row shows the dock, starts the clock and subscribes again, all without waiting.
    panel->GetSettingsWidget()->GetCheckBox(0)->click();
    EXPECT_TRUE(panel->GetDocks()[0]->isVisible());
    EXPECT_TRUE(panel->GetSettingsWidget()->IsChecked(0));
    EXPECT_TRUE(panel->GetViews()[0]->GetClock().isActive());
    EXPECT_TRUE(Spin([&] { return messages >= 3; })) << "subscribed again";

    // Unticking the row hides the dock and ends the subscription the same way.
    panel->GetSettingsWidget()->GetCheckBox(0)->click();
    EXPECT_FALSE(panel->GetDocks()[0]->isVisible());
    Spin([] { return false; }, 300);
    messages = 0;
    Spin([] { return false; }, 600);
    EXPECT_EQ(0, messages);
}

// ---------------------------------------------------------------------------------------------
// Title

TEST_F(MsgDataPanelTest, TitleEditsReachTheRowAndTheDock)
{
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/objects", {kObjectFields[0]}, "Objects"));
    rviz::PanelDockWidget* dock = panel->GetDocks()[0];
    auto* title = qobject_cast<EditTitle*>(dock->titleBarWidget());
    QCheckBox* row = panel->GetSettingsWidget()->GetCheckBox(0);
    QSignalSpy changed(panel, &rviz::Panel::configChanged);
    // Counts every title the title bar announces, including repeats of the same text.
    QSignalSpy edited(title, &EditTitle::TitleTextChanged);

    // A double-click switches the title stack to page 1, the line editor. The key ends the edit
    // and brings back page 0, the label.
    auto edit = [&](const QString& text, Qt::Key key) {
        QTest::mouseDClick(title->GetTitleLabel(), Qt::LeftButton);
        EXPECT_EQ(1, title->GetTitleStack()->currentIndex());
        title->GetLineEdit()->setText(text);
        QTest::keyClick(title->GetLineEdit(), key);
        EXPECT_EQ(0, title->GetTitleStack()->currentIndex());
    };

    edit("Objects", Qt::Key_Return);
    // Re-entering the current text still emits TitleTextChanged, while configChanged stays silent.
    EXPECT_EQ(1, edited.count()) << "the same text is announced again";
    EXPECT_EQ(0, changed.count()) << "but changes nothing saved";
    EXPECT_EQ("Objects", row->property("displayText").toString().toStdString());
    EXPECT_EQ("Objects", dock->windowTitle().toStdString());

    // Escape commits the typed text here, just as Return does.
    edit("Renamed", Qt::Key_Escape);
    EXPECT_EQ(2, edited.count());
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ("Renamed", row->property("displayText").toString().toStdString());
    EXPECT_EQ("Renamed", dock->windowTitle().toStdString());
    EXPECT_EQ("Renamed", title->GetTitleLabel()->text().toStdString());

    // An emptied title is dropped: nothing is emitted, and the editor gets the previous title
    // back.
    edit("", Qt::Key_Return);
    EXPECT_EQ(2, edited.count()) << "an emptied title announces nothing";
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ("Renamed", title->GetLineEdit()->text().toStdString()) << "the old title is back";
    EXPECT_EQ("Renamed", dock->windowTitle().toStdString());

    // At most 120 characters can be typed; a longer name given by the panel shows in full.
    title->GetLineEdit()->clear();
    // Typing 121 characters leaves 120, the line editor's limit.
    QTest::keyClicks(title->GetLineEdit(), QString(121, 'x'));
    EXPECT_EQ(120, title->GetLineEdit()->text().size());
    // SetTitleShowContent is not bound by that limit, so the title holds all 130 characters while
    // the editor still holds 120.
    title->SetTitleShowContent(QString(130, 'y'));
    EXPECT_EQ(130, title->GetTitle().size());
    EXPECT_EQ(120, title->GetLineEdit()->text().size());
}

// ---------------------------------------------------------------------------------------------
// Warnings of table panels

rviz::Config PanelListConfig(const std::vector<std::function<void(rviz::Config)>>& panels)
{
    // Builds MsgDataPanel/panelList/panel_0, panel_1, … in the layout the panel loads. Each
    // callback fills its node through a Config copy, and the filled values land in this tree
    // because Config values refer to shared nodes.
    rviz::Config config;
    rviz::Config child = config.mapMakeChild("MsgDataPanel");
    rviz::Config list = child.mapMakeChild("panelList");
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i](list.mapMakeChild(QString("panel_%1").arg(i)));
    }
    return config;
}

// A saved table panel of topic's rows with the given fields (full names and types).
std::function<void(rviz::Config)> SavedTable(const QString& name, const QString& topic, const QString& arrayName,
                                              const std::vector<std::pair<QString, QString>>& fields,
                                              bool checked = true)
{
    // hasArrayField true makes a table panel. selectedItemMap maps the topic to each field's full
    // name and bracketed type. showStatus 0 and sortIndex -1 are the values WithTableState
    // overrides.
    return [=](rviz::Config node) {
        node.mapSetValue("hasArrayField", true);
        node.mapSetValue("isChecked", checked);
        node.mapSetValue("panelName", name);
        rviz::Config items = node.mapMakeChild("reeditPanel").mapMakeChild("selectedItemMap").mapMakeChild(topic);
        for (const auto& field : fields) {
            items.mapSetValue(field.first, field.second);
        }
        // mapGetChild reaches the reeditPanel node created two lines above, so selectedArrayName
        // lands beside selectedItemMap.
        node.mapGetChild("reeditPanel").mapSetValue("selectedArrayName", arrayName);
        node.mapSetValue("topicName", topic);
        node.mapSetValue("showStatus", 0);
        node.mapSetValue("sortIndex", -1);
    };
}

std::function<void(rviz::Config)> SavedKeyValue(const QString& name, const QString& topic,
                                                 const std::vector<std::pair<QString, QString>>& fields,
                                                 bool checked = true)
{
    // The key-value form: hasArrayField false, an empty array name and an empty topicList, so
    // panel order and field order come from the selection.
    return [=](rviz::Config node) {
        node.mapSetValue("hasArrayField", false);
        node.mapSetValue("isChecked", checked);
        node.mapSetValue("panelName", name);
        rviz::Config items = node.mapMakeChild("reeditPanel").mapMakeChild("selectedItemMap").mapMakeChild(topic);
        for (const auto& field : fields) {
            items.mapSetValue(field.first, field.second);
        }
        node.mapGetChild("reeditPanel").mapSetValue("selectedArrayName", "");
        node.mapMakeChild("topicList");
    };
}

// Types are stored in brackets, as the selection map holds them.
const std::vector<std::pair<QString, QString>> kObjectSelection = {
    {"/objects/objectList/objectId", "[int32]"},
    {"/objects/objectList/trackId", "[int32]"},
    {"/objects/objectList/classification", "[uint8]"},
    {"/objects/objectList/textDisplay", "[string]"}};
const std::vector<std::pair<QString, QString>> kImuSelection = {{"/imu/header/seq", "[uint32]"},
                                                                {"/imu/linear_acceleration/x", "[float64]"}};

// The title bar of the dock at pos; null when that dock has another title widget.
EditTitle* TitleOf(MsgDataPanel* panel, int pos)
{
    return qobject_cast<EditTitle*>(panel->GetDocks()[pos]->titleBarWidget());
}

TEST_F(MsgDataPanelTest, TablePanelsWarnOfSilenceLongTextsAndParseErrors)
{
    // /rows_silent has no publisher, /rows_long carries long texts, and /rows_big starts
    // unparseable.
    panel->load(PanelListConfig(
        {SavedTable("Silent", "/rows_silent", "/rows_silent/rows",
                    {{"/rows_silent/rows/id", "[int32]"}, {"/rows_silent/rows/text", "[string]"}}),
         SavedTable("Long", "/rows_long", "/rows_long/rows",
                    {{"/rows_long/rows/id", "[int32]"}, {"/rows_long/rows/text", "[string]"}}),
         SavedTable("Big", "/rows_big", "/rows_big/rows",
                    {{"/rows_big/rows/id", "[int32]"}, {"/rows_big/rows/text", "[string]"}})}));
    // Loading creates the docks at once; their data and warnings arrive later.
    ASSERT_EQ(3, panel->GetDocks().size());
    using Warnings = EditTitle::Warnings;

    // A silent topic: the zero frequency alone.
    EditTitle* silent = TitleOf(panel, 0);
    // The zero-frequency warning appears only after the frequency has been measured, so this waits
    // up to 3000 ms.
    ASSERT_TRUE(Spin([&] { return !silent->GetWarnings().isEmpty(); }, 3000));
    // Each warning is a pair: the source (here the panel's name) and the text.
    EXPECT_EQ((Warnings {{"Silent", kZeroWarning}}), silent->GetWarnings());
    EXPECT_EQ("0Hz", silent->GetFrequencyLabel()->text().toStdString());
    EXPECT_TRUE(silent->GetStatusButton()->isVisible());
    EXPECT_EQ(1, silent->GetStatusDialog()->GetTable()->rowCount());

    // Two cells over 3000 characters in one column: one warning for the field.
    EditTitle* longTitle = TitleOf(panel, 1);
    // The source is the column title "/text". Two cells over the limit give one warning, and the
    // 3000-character cell gives none.
    ASSERT_TRUE(Spin([&] { return longTitle->GetWarnings() == Warnings {{"/text", kLengthWarning}}; }))
        << (longTitle->GetWarnings().isEmpty() ? std::string("none")
                                               : longTitle->GetWarnings().first().second.toStdString());
    // /rows_long publishes, so its frequency is not zero.
    EXPECT_NE("0Hz", longTitle->GetFrequencyLabel()->text().toStdString());
    EXPECT_TRUE(longTitle->GetStatusButton()->isVisible());

    // A message that cannot be parsed is listed under the title until a good one comes.
    EditTitle* big = TitleOf(panel, 2);
    // The parse error is listed under the panel's name among the caught errors and is also raised
    // as a warning.
    ASSERT_TRUE(Spin([&] { return big->GetCaughtErrors() == Warnings {{"Big", kRangeText}}; }));
    ASSERT_TRUE(Spin([&] { return big->GetWarnings().contains(qMakePair(QString("Big"), QString(kRangeText))); }))
        << big->GetFrequencyLabel()->text().toStdString();
    EXPECT_TRUE(big->GetStatusButton()->isVisible());
    // After 'g' the child sends 5, an exact value, so the error list and the warnings empty and
    // the status button hides.
    Command('g');
    EXPECT_TRUE(Spin([&] { return big->GetCaughtErrors().isEmpty(); }));
    EXPECT_TRUE(Spin([&] { return big->GetWarnings().isEmpty() && !big->GetStatusButton()->isVisible(); }));
    // Puts the child back into its starting state, whatever test runs next.
    Command('b');
}

// ---------------------------------------------------------------------------------------------
// Saving and loading

// The table panel's columns as shown: titles of the visible columns in display order.
QVector<QString> ShownTitles(TableModel* model)
{
    // GetColumnOrder lists field indices in display order; titles in the deleted set are skipped.
    // Order [1, 0, 2] with title 2 deleted shows titles 1 and 0.
    QVector<QString> shown;
    for (int field : model->GetColumnOrder()) {
        if (!model->GetDeletedTitles().contains(model->GetTitles()[field])) {
            shown.append(model->GetTitles()[field]);
        }
    }
    return shown;
}

TableModel* ModelOf(MsgDataPanel* panel, int pos)
{
    return panel->GetViews()[pos]->GetTableView()->GetModel();
}

// Ready means the model exists, has titles, and the header has made one label per title; until
// then the header's labels cannot be indexed by column.
bool TableReady(MsgDataPanel* panel, int pos)
{
    TableView* view = panel->GetViews()[pos]->GetTableView();
    return view->GetModel() != nullptr && !view->GetModel()->GetTitles().isEmpty() &&
           view->GetHeader()->GetLabels().size() == static_cast<std::size_t>(view->GetModel()->GetTitles().size());
}

// Only the first key-value panel's grid, or null while the view has none.
KeyValueGrid* GridOf(MsgDataPanel* panel, int pos)
{
    const QList<KeyValuePanel*> panels = panel->GetViews()[pos]->GetKeyValueView()->GetKeyValuePanels();
    return panels.isEmpty() ? nullptr : panels.first()->GetKeyValueGrid();
}

// Items alone are not enough: the test edits through the first item's key label, which must exist.
bool GridReady(MsgDataPanel* panel, int pos)
{
    KeyValueGrid* grid = GridOf(panel, pos);
    return grid != nullptr && !grid->GetKeyValueItems().isEmpty() &&
           grid->GetKeyValueItems().first()->GetKeyLabel() != nullptr;
}

TEST_F(MsgDataPanelTest, TwelvePanelsSavedToAFileAndRestoredAsTheyWere)
{
    std::vector<std::function<void(rviz::Config)>> saved;
    // Even indices are /imu key-value panels and odd ones /objects tables; panel 4 is saved
    // unchecked. Twelve panels bring in panel_10 and panel_11, which sort before panel_2 as text.
    for (int i = 0; i < 12; ++i) {
        const QString name = QString("P%1").arg(i);
        const bool checked = i != 4;
        saved.push_back(i % 2 == 1 ? SavedTable(name, "/objects", "/objects/objectList", kObjectSelection, checked)
                                   : SavedKeyValue(name, "/imu", kImuSelection, checked));
    }
    panel->load(PanelListConfig(saved));
    ASSERT_EQ(12, panel->GetDocks().size());
    EXPECT_FALSE(panel->GetDocks()[4]->isVisible());
    EXPECT_FALSE(panel->GetSettingsWidget()->IsChecked(4));

    // Table panel 1: trackId moved to the front, textDisplay deleted, sorted by objectId
    // descending, classification shown by constant names, objectId renamed. The edits wait
    // for the loaded state to be applied: a later restore would replay it over them, and
    // until then saving writes the loaded state, not the edits.
    ASSERT_TRUE(Spin([&] { return TableReady(panel, 1) && !panel->HasPendingRestore(1); }));
    TableView* table = panel->GetViews()[1]->GetTableView();
    TableModel* model = table->GetModel();
    const QVector<QString> titles = model->GetTitles();
    ASSERT_EQ(4, titles.size());
    // The expected order: trackId first, then every other title in its current order, without
    // trackId and textDisplay.
    QVector<QString> expectedShown = {"/objectList/trackId"};
    for (int field : model->GetColumnOrder()) {
        if (titles[field] != "/objectList/trackId" && titles[field] != "/objectList/textDisplay") {
            expectedShown.append(titles[field]);
        }
    }
    // Display positions come from looking a field's title index up in the column order. With order
    // [0, 1, 2, 3] and trackId at title 1, trackAt is 1.
    const int trackAt = model->GetColumnOrder().indexOf(titles.indexOf("/objectList/trackId"));
    ASSERT_GE(trackAt, 0);
    table->GetTable()->MoveColumn(trackAt, 0, false);
    // Every position is looked up again after the move, because moving a column shifts the
    // positions after it.
    const int textAt = model->GetColumnOrder().indexOf(titles.indexOf("/objectList/textDisplay"));
    // The header labels' own signals are emitted directly, as the labels' menus would emit them.
    emit table->GetHeader()->GetLabels()[textAt]->DeleteColumn(textAt, 0);
    const int idAt = model->GetColumnOrder().indexOf(titles.indexOf("/objectList/objectId"));
    // false asks for a descending sort.
    emit table->GetHeader()->GetLabels()[idAt]->SortColumn(idAt, false);
    const int classAt = model->GetColumnOrder().indexOf(titles.indexOf("/objectList/classification"));
    // The constant map is given by display position, after the move.
    model->ConvertConstants(classAt, QVector<QPair<int32_t, QString>> {{1, "CAR"}, {2, "TRUCK"}});
    emit table->GetHeader()->GetLabels()[idAt]->CompleteEdit(idAt, "ident");
    const QVector<QString> shownBefore = ShownTitles(model);
    EXPECT_EQ(expectedShown, shownBefore);
    // 4 is the status a descending sort gives, as the restore test below also relies on.
    EXPECT_EQ(4, model->GetStatus());
    // The label rename is stored in the record as a field nickname under the topic.
    EXPECT_EQ("ident", panel->GetRecords()[1]->GetFieldsNickName("/objects", "/objectList/objectId"));

    // Key-value panel 0: topic and field renamed, seq shown by a constant name.
    ASSERT_TRUE(Spin([&] { return GridReady(panel, 0) && !panel->HasPendingRestore(0); }));
    KeyValuePanel* keyValue = panel->GetViews()[0]->GetKeyValueView()->GetKeyValuePanels().first();
    // Renames the topic through its status bar label.
    emit keyValue->GetStatusBarView()->GetTopicLabel()->CompleteEdit(0, "imuNick");
    KeyValueGrid* grid = keyValue->GetKeyValueGrid();
    const int seqAt = grid->GetFields().indexOf("/header/seq");
    ASSERT_GE(seqAt, 0);
    emit grid->GetKeyValueItems()[seqAt]->GetKeyLabel()->CompleteEdit(seqAt, "seqNick");
    // The constant names go to the item itself, not to the record.
    grid->GetKeyValueItems()[seqAt]->ConvertConstants({{1, "ONE"}});

    // Saved into a real file.
    rviz::Config out;
    panel->save(out);
    // Written to a real file and read back, so the test exercises rviz's YAML writer and reader.
    const QString path = tarnview_test::OutputPath("twelve_panels.rviz");
    rviz::YamlConfigWriter writer;
    writer.writeFile(out, path);
    ASSERT_FALSE(writer.error()) << writer.errorMessage().toStdString();
    std::ifstream file(path.toStdString());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (int i = 0; i < 12; ++i) {
        // Each of panel_0 to panel_11 is a key of its own.
        EXPECT_NE(text.find("panel_" + std::to_string(i) + ":"), std::string::npos) << i;
    }
    EXPECT_EQ(text.find("panel_12"), std::string::npos);
    EXPECT_NE(text.find("/objectList/trackId"), std::string::npos);

    // Loaded by a second panel of the same window.
    rviz::YamlConfigReader reader;
    rviz::Config in;
    reader.readFile(in, path);
    ASSERT_FALSE(reader.error()) << reader.errorMessage().toStdString();
    // A second panel on the same visualization manager loads the file. It is deleted at the end of
    // the test; the first panel stays for later tests.
    auto* second = new MsgDataPanel();
    second->initialize(Window().Manager());
    second->load(in);
    ASSERT_EQ(12, second->GetDocks().size());
    for (int i = 0; i < 12; ++i) {
        // Checkboxes follow numeric order, so P10 and P11 come last despite their text order.
        EXPECT_EQ(QString("P%1").arg(i), second->GetSettingsWidget()->GetCheckBox(i)->property("displayText"))
            << "panel_10 and panel_11 come after panel_9";
        EXPECT_EQ(i != 4, second->GetSettingsWidget()->IsChecked(i)) << i;
        EXPECT_EQ(i != 4, second->GetDocks()[i]->isVisible()) << i;
        EXPECT_EQ(i % 2 == 1, second->GetRecords()[i]->hasArrayField) << i;
    }
    // The floating geometry saved from the first panel is applied when the second one loads.
    EXPECT_EQ(panel->GetDocks()[1]->geometry(), second->GetDocks()[1]->geometry()) << "saved geometry applied";

    // The hidden one is not subscribed.
    int hiddenMessages = 0;
    int shownMessages = 0;
    QObject::connect(&second->GetRecords()[4]->subscriber, &MsgSubscriber::UpdateDisplayModel,
                     [&] { ++hiddenMessages; });
    QObject::connect(&second->GetRecords()[2]->subscriber, &MsgSubscriber::UpdateDisplayModel,
                     [&] { ++shownMessages; });
    // Five messages on visible panel 2 give panel 4 time to show whether it is subscribed.
    ASSERT_TRUE(Spin([&] { return shownMessages >= 5; }));
    EXPECT_EQ(0, hiddenMessages);

    // The table state comes back with the first data.
    ASSERT_TRUE(Spin([&] { return !second->HasPendingRestore(1) && !second->HasPendingRestore(0); }));
    TableModel* restored = ModelOf(second, 1);
    EXPECT_EQ(shownBefore, ShownTitles(restored));
    EXPECT_EQ(4, restored->GetStatus());
    // The sort index is a title index; it points at objectId.
    EXPECT_EQ(QString("/objectList/objectId"), restored->GetTitles().value(restored->GetSortIndex()));
    const int classField = restored->GetTitles().indexOf("/objectList/classification");
    EXPECT_EQ((TableModel::Choice {{1, "CAR"}, {2, "TRUCK"}}), restored->GetConvertChoices().value(classField));
    EXPECT_EQ("ident", second->GetRecords()[1]->GetFieldsNickName("/objects", "/objectList/objectId"));
    const QVector<int32_t> hidden = second->GetViews()[1]->GetTableView()->GetHeader()->GetDeletedColumns();
    // One deleted column, textDisplay.
    EXPECT_EQ(1, hidden.size());
    // Sorted descending by objectId, with names for the classes.
    ASSERT_TRUE(Spin([&] { return restored->rowCount() == 3; }));
    const int idColumn = restored->GetColumnOrder().indexOf(restored->GetTitles().indexOf("/objectList/objectId"));
    // Descending: row 0 is id 3 and row 2 is id 1, the child's ids reordered.
    EXPECT_EQ(3, restored->data(restored->index(0, idColumn)).toInt());
    EXPECT_EQ(1, restored->data(restored->index(2, idColumn)).toInt());
    const int classColumn = restored->GetColumnOrder().indexOf(classField);
    // Row 0 is id 3 with class 1, shown as "CAR" through the restored constants.
    EXPECT_EQ("CAR", restored->data(restored->index(0, classColumn)).toString().toStdString());

    // The key-value panel's names and constants.
    EXPECT_EQ("imuNick", second->GetRecords()[0]->GetTopicNickName("/imu"));
    EXPECT_EQ("seqNick", second->GetRecords()[0]->GetFieldsNickName("/imu", "/header/seq"));
    ASSERT_TRUE(Spin([&] { return GridReady(second, 0); }));
    KeyValueGrid* restoredGrid = GridOf(second, 0);
    const int restoredSeq = restoredGrid->GetFields().indexOf("/header/seq");
    ASSERT_GE(restoredSeq, 0);
    EXPECT_EQ((QVector<QPair<int32_t, QString>> {{1, "ONE"}}),
              restoredGrid->GetKeyValueItems()[restoredSeq]->GetConvertConstants());

    // Saved again at once, the second panel writes what it loaded.
    rviz::Config again;
    // Saving right after the restore must write the loaded nicknames rather than defaults.
    second->save(again);
    rviz::YamlConfigWriter againWriter;
    const QString againText = againWriter.writeString(again);
    EXPECT_TRUE(againText.contains("ident"));
    EXPECT_TRUE(againText.contains("imuNick"));
    delete second;
}

// ---------------------------------------------------------------------------------------------
// Edits and inspection of restored panels: saved, loaded, then worked on

// A saved table panel with its view state: the fields in display order, the status and the
// position of the sort field.
std::function<void(rviz::Config)> WithTableState(const std::function<void(rviz::Config)>& table,
                                                 const QStringList& fields, int status, int sortIndex)
{
    // Wraps a saved-panel builder and then overrides its status and sort index. It adds
    // fieldList/field_k entries in display order, each with its nickname equal to its name.
    return [=](rviz::Config node) {
        table(node);
        node.mapSetValue("showStatus", status);
        node.mapSetValue("sortIndex", sortIndex);
        rviz::Config list = node.mapMakeChild("fieldList");
        for (int k = 0; k < fields.size(); ++k) {
            rviz::Config field = list.mapMakeChild(QString("field_%1").arg(k));
            field.mapSetValue("fieldName", fields[k]);
            field.mapSetValue("fieldNickName", fields[k]);
        }
    };
}

// The selection of a panel edited as the user does: its row's edit button, its topic, fields
// checked and unchecked, Save.
bool EditPanelThroughDialog(MsgDataPanel* panel, int pos, const QString& topic, const std::vector<std::string>& check,
                            const std::vector<std::string>& uncheck)
{
    // The row's edit button reopens the dialog for that panel. Success means Save kept the dock
    // count, which marks an edit and not a new panel.
    panel->GetSettingsWidget()->GetEditButton(pos)->click();
    MsgSelectWidget* page = panel->GetDefinitionWidget()->GetSelectWidget();
    if (!Spin([&] { return TopicIndex(page, topic).isValid(); })) {
        return false;
    }
    page->GetTopicTree()->setCurrentIndex(TopicIndex(page, topic));
    // Two passes: the fields to check, then the fields to uncheck, each paired with its check
    // state.
    for (const auto& change : {std::make_pair(&check, Qt::Checked), std::make_pair(&uncheck, Qt::Unchecked)}) {
        for (const std::string& field : *change.first) {
            if (!Spin([&] { return FieldIndex(page, field).isValid(); })) {
                return false;
            }
            const QModelIndex index = FieldIndex(page, field);
            const_cast<QAbstractItemModel*>(index.model())->setData(index, change.second, Qt::CheckStateRole);
        }
    }
    const int before = panel->GetDocks().size();
    page->GetSaveButton()->click();
    return panel->GetDocks().size() == before;
}

// The saved node of the display panel at pos, at the path PanelListConfig writes.
rviz::Config PanelNode(const rviz::Config& saved, int pos)
{
    return saved.mapGetChild("MsgDataPanel").mapGetChild("panelList").mapGetChild(QString("panel_%1").arg(pos));
}

// Reads field_0, field_1 and onward until the first missing key, so a gap in the numbering ends
// the list.
QStringList SavedFieldNames(const rviz::Config& parent)
{
    QStringList names;
    const rviz::Config list = parent.mapGetChild("fieldList");
    for (int k = 0; list.mapGetChild(QString("field_%1").arg(k)).isValid(); ++k) {
        QString name;
        list.mapGetChild(QString("field_%1").arg(k)).mapGetString("fieldName", &name);
        names.append(name);
    }
    return names;
}

TEST_F(MsgDataPanelTest, SelectionEditedWhileTheRestoreWaitsIsWhatIsShownAndSaved)
{
    // Saved hidden, so nothing arrives and its view state waits, as for a silent topic.
    const std::vector<std::pair<QString, QString>> selection = {{"/objects/objectList/objectId", "[int32]"},
                                                                {"/objects/objectList/trackId", "[int32]"}};
    // The panel is saved unticked, so no message arrives and the restore of trackId before
    // objectId stays pending.
    panel->load(tarnview_test::ThroughYaml(PanelListConfig({WithTableState(
        SavedTable("Objects", "/objects", "/objects/objectList", selection, false),
        {"/objectList/trackId", "/objectList/objectId"}, 0, -1)})));
    ASSERT_EQ(1, panel->GetDocks().size());
    Spin([] { return false; }, 300);
    // After 300 ms the restore is still pending, because nothing has been received.
    ASSERT_TRUE(panel->HasPendingRestore(0));

    // trackId out, classification and textDisplay in.
    ASSERT_TRUE(EditPanelThroughDialog(panel, 0, "/objects",
                                       {"/objects/objectList/classification", "/objects/objectList/textDisplay"},
                                       {"/objects/objectList/trackId"}));
    // Saving the edited selection drops the pending restore, so the old column order cannot be
    // replayed over the new selection.
    EXPECT_FALSE(panel->HasPendingRestore(0));
    // Saved before any data: the edited selection alone.
    rviz::Config early;
    panel->save(early);
    const QString earlyText = tarnview_test::YamlText(early);
    // The early save holds only the edited selection; trackId has gone from it completely.
    EXPECT_FALSE(earlyText.contains("trackId")) << earlyText.toStdString();
    EXPECT_TRUE(earlyText.contains("/objects/objectList/classification"));

    // With data, the edited columns.
    const QVector<QString> edited = {"/objectList/objectId", "/objectList/classification", "/objectList/textDisplay"};
    // Compares the columns as sets, since this test does not fix the order of newly added columns.
    auto sameColumns = [](QVector<QString> a, QVector<QString> b) {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return a == b;
    };
    // Three rows show that data from /objects has reached the edited table.
    ASSERT_TRUE(Spin([&] { return TableReady(panel, 0) && ModelOf(panel, 0)->rowCount() == 3; }));
    const QVector<QString> shown = ShownTitles(ModelOf(panel, 0));
    EXPECT_TRUE(sameColumns(edited, shown)) << QStringList(shown.toList()).join(" ").toStdString();

    // Saved, closed and loaded again: the same columns in the same order.
    rviz::Config saved;
    panel->save(saved);
    const rviz::Config back = tarnview_test::ThroughYaml(saved);
    EXPECT_TRUE(sameColumns(edited, SavedFieldNames(PanelNode(back, 0)).toVector()));
    RemoveAll(panel);
    panel->load(back);
    ASSERT_TRUE(Spin([&] { return TableReady(panel, 0) && !panel->HasPendingRestore(0); }));
    // After the round trip the columns must match in order as well.
    EXPECT_EQ(shown, ShownTitles(ModelOf(panel, 0)));
}

// The header label of a table panel's column.
EditLabel* LabelOf(MsgDataPanel* panel, int pos, const QString& title)
{
    // Maps a title to its field index and then to its display position. A missing or deleted
    // column gives -1 or an out-of-range position, which returns null.
    TableModel* model = ModelOf(panel, pos);
    const int at = model->GetColumnOrder().indexOf(model->GetTitles().indexOf(title));
    const auto& labels = panel->GetViews()[pos]->GetTableView()->GetHeader()->GetLabels();
    return at >= 0 && at < static_cast<int>(labels.size()) ? labels[static_cast<std::size_t>(at)] : nullptr;
}

TEST_F(MsgDataPanelTest, RestoredSortAndBlankLinesAreAsTheClicksLeftThem)
{
    // Both panels save all four object fields in the same order.
    const QStringList fields = {"/objectList/objectId", "/objectList/trackId", "/objectList/classification",
                                "/objectList/textDisplay"};
    // Blank lines after a descending sort (2), and a descending sort (4), both by objectId.
    panel->load(tarnview_test::ThroughYaml(PanelListConfig(
        {WithTableState(SavedTable("Blank", "/objects", "/objects/objectList", kObjectSelection), fields, 2, 0),
         WithTableState(SavedTable("Sorted", "/objects", "/objects/objectList", kObjectSelection), fields, 4, 0)})));
    ASSERT_EQ(2, panel->GetDocks().size());
    // Both tables are ready, restored and filled with the child's three rows.
    auto restored = [&] {
        for (int pos : {0, 1}) {
            if (!TableReady(panel, pos) || panel->HasPendingRestore(pos) || ModelOf(panel, pos)->rowCount() < 3) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(Spin(restored));

    // Blank lines shown: the entry offers to hide them, and sorting is off on every column.
    EditLabel* blankId = LabelOf(panel, 0, "/objectList/objectId");
    ASSERT_NE(nullptr, blankId);
    EXPECT_EQ(2, ModelOf(panel, 0)->GetStatus());
    // Status 2 shows blank lines, so the label's action offers to hide them.
    EXPECT_EQ("Hide Blank Lines", blankId->GetBlankAction()->text().toStdString());
    EXPECT_TRUE(blankId->GetBlankAction()->isEnabled());
    // While blank lines show, ascending sort is disabled on every column of the table.
    for (EditLabel* label : panel->GetViews()[0]->GetTableView()->GetHeader()->GetLabels()) {
        EXPECT_FALSE(label->GetSortAscendingAction()->isEnabled());
    }
    // The user hides them: still sorted descending, and sorting is back.
    blankId->GetBlankAction()->trigger();
    EXPECT_EQ(4, ModelOf(panel, 0)->GetStatus());
    EXPECT_EQ("Show Blank Lines", blankId->GetBlankAction()->text().toStdString());
    EXPECT_TRUE(LabelOf(panel, 0, "/objectList/trackId")->GetSortAscendingAction()->isEnabled());

    // Sorted descending: blank lines shown by the user keep the descending order.
    EditLabel* sortedId = LabelOf(panel, 1, "/objectList/objectId");
    ASSERT_NE(nullptr, sortedId);
    EXPECT_EQ(4, ModelOf(panel, 1)->GetStatus());
    EXPECT_TRUE(sortedId->GetBlankAction()->isEnabled());
    // Only the sorted column offers the blank-lines action.
    EXPECT_FALSE(LabelOf(panel, 1, "/objectList/trackId")->GetBlankAction()->isEnabled());
    // Showing blank lines on the sorted table moves it from 4 to 2.
    sortedId->GetBlankAction()->trigger();
    EXPECT_EQ(2, ModelOf(panel, 1)->GetStatus());
    EXPECT_EQ("Hide Blank Lines", sortedId->GetBlankAction()->text().toStdString());

    // Saved, closed and loaded: each as the clicks left it.
    rviz::Config saved;
    panel->save(saved);
    const rviz::Config back = tarnview_test::ThroughYaml(saved);
    int status = -1;
    EXPECT_TRUE(PanelNode(back, 0).mapGetInt("showStatus", &status));
    // The statuses come back swapped: panel 0 now saves 4 and panel 1 saves 2, as the clicks left
    // them.
    EXPECT_EQ(4, status);
    EXPECT_TRUE(PanelNode(back, 1).mapGetInt("showStatus", &status));
    EXPECT_EQ(2, status);
    RemoveAll(panel);
    panel->load(back);
    ASSERT_EQ(2, panel->GetDocks().size());
    ASSERT_TRUE(Spin(restored));
    EXPECT_EQ(4, ModelOf(panel, 0)->GetStatus());
    EXPECT_EQ("Show Blank Lines", LabelOf(panel, 0, "/objectList/objectId")->GetBlankAction()->text().toStdString());
    EXPECT_TRUE(LabelOf(panel, 0, "/objectList/objectId")->GetBlankAction()->isEnabled());
    EXPECT_EQ(2, ModelOf(panel, 1)->GetStatus());
    EXPECT_EQ("Hide Blank Lines", LabelOf(panel, 1, "/objectList/objectId")->GetBlankAction()->text().toStdString());
    // Hidden again by the user: back to the descending sort.
    LabelOf(panel, 1, "/objectList/objectId")->GetBlankAction()->trigger();
    EXPECT_EQ(4, ModelOf(panel, 1)->GetStatus());
}

// The fields of a key-value grid in the order its cells show them, row by row.
QStringList CellFields(KeyValueGrid* grid)
{
    QStringList shown;
    QGridLayout* layout = grid->GetGrid();
    for (int row = 0; row < layout->rowCount(); ++row) {
        for (int column = 0; column < layout->columnCount(); ++column) {
            QLayoutItem* cell = layout->itemAtPosition(row, column);
            auto* item = cell != nullptr ? qobject_cast<KeyValueItem*>(cell->widget()) : nullptr;
            const int at = grid->GetKeyValueItems().indexOf(item);
            if (at >= 0) {
                shown.append(grid->GetFields()[at]);
            }
        }
    }
    return shown;
}

// Reads the order from the layout, which is the order on screen, and skips any widget that is not
// a KeyValuePanel.
QStringList PanelTopics(MsgDataPanel* panel, int pos)
{
    QStringList topics;
    QVBoxLayout* layout = panel->GetViews()[pos]->GetKeyValueView()->GetLayout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* shown = qobject_cast<KeyValuePanel*>(layout->itemAt(i)->widget())) {
            topics.append(QString::fromStdString(shown->GetTopic()));
        }
    }
    return topics;
}

// The grid of the key-value panel showing topic, or null while none does.
KeyValueGrid* GridOfTopic(MsgDataPanel* panel, int pos, const std::string& topic)
{
    for (KeyValuePanel* shown : panel->GetViews()[pos]->GetKeyValueView()->GetKeyValuePanels()) {
        if (shown->GetTopic() == topic) {
            return shown->GetKeyValueGrid();
        }
    }
    return nullptr;
}

TEST_F(MsgDataPanelTest, KeyValueOrderRoundTripsAndARefusedNameIsNotShown)
{
    // Saved after the user dragged /rows_long's panel above /imu's and /imu's items into the
    // order x, z, seq (the selection lists them z, seq, x).
    panel->load(tarnview_test::ThroughYaml(PanelListConfig({[](rviz::Config node) {
        node.mapSetValue("hasArrayField", false);
        node.mapSetValue("isChecked", true);
        node.mapSetValue("panelName", "Ordered");
        // The selection lists /imu's fields as z, seq, x; the topicList below gives another order.
        rviz::Config items = node.mapMakeChild("reeditPanel").mapMakeChild("selectedItemMap");
        rviz::Config imu = items.mapMakeChild("/imu");
        imu.mapSetValue("/imu/angular_velocity/z", "[float64]");
        imu.mapSetValue("/imu/header/seq", "[uint32]");
        imu.mapSetValue("/imu/linear_acceleration/x", "[float64]");
        items.mapMakeChild("/rows_long").mapSetValue("/rows_long/big", "[int64]");
        node.mapGetChild("reeditPanel").mapSetValue("selectedArrayName", "");
        rviz::Config topics = node.mapMakeChild("topicList");
        rviz::Config rows = topics.mapMakeChild("topic_0");
        rows.mapSetValue("topicName", "/rows_long");
        rows.mapSetValue("topicNickName", "rows_long");
        // /rows_long's only field, saved without a nickname.
        rows.mapMakeChild("fieldList").mapMakeChild("field_0").mapSetValue("fieldName", "/big");
        rviz::Config second = topics.mapMakeChild("topic_1");
        second.mapSetValue("topicName", "/imu");
        second.mapSetValue("topicNickName", "imu");
        rviz::Config fields = second.mapMakeChild("fieldList");
        // The saved order x, z, seq, each with its nickname equal to its name.
        const char* order[] = {"/linear_acceleration/x", "/angular_velocity/z", "/header/seq"};
        for (int k = 0; k < 3; ++k) {
            rviz::Config field = fields.mapMakeChild(QString("field_%1").arg(k));
            field.mapSetValue("fieldName", order[k]);
            field.mapSetValue("fieldNickName", order[k]);
        }
    }})));
    ASSERT_EQ(1, panel->GetDocks().size());
    // Ready means the restore is done and /imu's grid has items with key labels to edit.
    auto ready = [&] {
        KeyValueGrid* imu = GridOfTopic(panel, 0, "/imu");
        return !panel->HasPendingRestore(0) && imu != nullptr && !imu->GetKeyValueItems().isEmpty() &&
               imu->GetKeyValueItems().first()->GetKeyLabel() != nullptr;
    };
    ASSERT_TRUE(Spin(ready));
    const QStringList savedOrder = {"/linear_acceleration/x", "/angular_velocity/z", "/header/seq"};
    // topicList's order wins over the selection's: /rows_long above /imu.
    EXPECT_EQ((QStringList {"/rows_long", "/imu"}), PanelTopics(panel, 0));
    EXPECT_EQ(savedOrder, CellFields(GridOfTopic(panel, 0, "/imu")));

    // A name the record takes, and one it refuses (its field is no longer in the record's
    // selection): the refused one is not shown, and not saved.
    KeyValueGrid* grid = GridOfTopic(panel, 0, "/imu");
    auto itemOf = [&](const QString& field) { return grid->GetKeyValueItems()[grid->GetFields().indexOf(field)]; };
    EditLabel* xLabel = itemOf("/linear_acceleration/x")->GetKeyLabel();
    // Opens the editor, types and finishes, the same steps a user's edit goes through.
    xLabel->ShowEdit();
    xLabel->GetEditor()->setText("accel");
    xLabel->EditFinished();
    EXPECT_EQ("accel", xLabel->GetDisplayText());
    // Removing seq from the record's selection makes the record refuse a nickname for it.
    auto& imuFields = panel->GetRecords()[0]->selectedFields["/imu"];
    imuFields.erase(std::remove_if(imuFields.begin(), imuFields.end(),
                                   [](const MsgRecordStruct::FieldsSelection& field) {
                                       return field.fieldName.find("/header/seq") != std::string::npos;
                                   }),
                    imuFields.end());
    EditLabel* seqLabel = itemOf("/header/seq")->GetKeyLabel();
    seqLabel->ShowEdit();
    seqLabel->GetEditor()->setText("refused");
    seqLabel->EditFinished();
    const std::string recordName = panel->GetRecords()[0]->GetFieldsNickName("/imu", "/header/seq");
    EXPECT_NE("refused", recordName);
    // The label falls back to the name the record still holds, both in its text and on screen.
    EXPECT_EQ(recordName, seqLabel->GetDisplayText());
    EXPECT_NE("refused", seqLabel->GetDisplayLabel()->text().toStdString());
    // Still the record's name after 300 ms, so no queued update puts the refused text back.
    Spin([] { return false; }, 300);
    EXPECT_EQ(recordName, seqLabel->GetDisplayText());

    // Saved, closed and loaded: the order and the names.
    rviz::Config saved;
    panel->save(saved);
    QString text;
    // Also returns the YAML text, which must not contain the refused name.
    const rviz::Config back = tarnview_test::ThroughYaml(saved, &text);
    EXPECT_FALSE(text.contains("refused")) << text.toStdString();
    const rviz::Config topics = PanelNode(back, 0).mapGetChild("topicList");
    QString topic;
    EXPECT_TRUE(topics.mapGetChild("topic_0").mapGetString("topicName", &topic));
    EXPECT_EQ("/rows_long", topic.toStdString());
    EXPECT_TRUE(topics.mapGetChild("topic_1").mapGetString("topicName", &topic));
    EXPECT_EQ("/imu", topic.toStdString());
    // The saved field order for /imu matches the order on screen.
    EXPECT_EQ(savedOrder, SavedFieldNames(topics.mapGetChild("topic_1")));
    const QString path = tarnview_test::OutputPath("key_value_order.rviz");
    rviz::YamlConfigWriter writer;
    writer.writeFile(saved, path);
    // Prints the file's path so it can be inspected after the run.
    std::cout << "saved key-value panel: " << path.toStdString() << std::endl;
    RemoveAll(panel);
    panel->load(back);
    ASSERT_TRUE(Spin(ready));
    EXPECT_EQ((QStringList {"/rows_long", "/imu"}), PanelTopics(panel, 0));
    grid = GridOfTopic(panel, 0, "/imu");
    EXPECT_EQ(savedOrder, CellFields(grid));
    // The nickname arrives with the restore, so this waits for it.
    ASSERT_TRUE(Spin([&] { return itemOf("/linear_acceleration/x")->GetKeyLabel()->GetDisplayText() == "accel"; }));
}

TEST_F(MsgDataPanelTest, LoadWithoutTheChildOrWithABadTopic)
{
    // A config without a MsgDataPanel child creates no docks and leaves the background white.
    panel->load(rviz::Config());
    EXPECT_EQ(0, panel->GetDocks().size());
    rviz::Config other;
    other.mapMakeChild("SomethingElse").mapSetValue("x", 1);
    panel->load(other);
    EXPECT_EQ(0, panel->GetDocks().size());
    EXPECT_EQ("white", panel->GetBackgroundColor().toStdString());

    // Captures what goes to std::cout while the bad topic loads.
    LogCapture log;
    // "bad name" contains a space, which ROS graph names do not allow.
    panel->load(PanelListConfig({SavedKeyValue("Bad", "bad name", {{"bad name/x", "[int32]"}})}));
    ASSERT_EQ(1, panel->GetDocks().size());
    EXPECT_GE(log.Count("bad name"), 1) << "the refused topic is logged";
    Spin([] { return false; }, 200);
    // The refused topic is only logged; the window stays open.
    EXPECT_TRUE(Window().Frame()->isVisible()) << "rviz goes on";
}

// ---------------------------------------------------------------------------------------------
// Removing a panel whose title bar is about to tick

TEST_F(MsgDataPanelTest, RemovingAPanelStopsEverythingThatReadsItsRecord)
{
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/rows_long", {"/rows_long/rows/text"}, "Long"));
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/imu", kImuFields, "Imu"));
    // QPointer becomes null when its object is destroyed, which shows whether each part is gone
    // right after the click.
    QPointer<EditTitle> title = TitleOf(panel, 0);
    QPointer<StructuredDataView> view = panel->GetViews()[0].data();
    QPointer<rviz::PanelDockWidget> dock = panel->GetDocks()[0].data();
    ASSERT_TRUE(title->GetRefreshTimer().isActive());
    // Warnings for the long texts prove the title timer is reading the record.
    ASSERT_TRUE(Spin([&] { return !title->GetWarnings().isEmpty(); }));
    // Right after a tick the next one is due within 100 ms; the panel goes now.
    QSignalSpy ticked(&title->GetRefreshTimer(), &QTimer::timeout);
    // Waits up to one second for a timeout, so the removal falls just before the next tick.
    ASSERT_TRUE(ticked.wait(1000));
    panel->GetSettingsWidget()->GetRemoveButton(0)->click();
    // The title, view and dock are destroyed during the click itself, before any queued tick can
    // read the removed record.
    EXPECT_TRUE(title.isNull());
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(dock.isNull());
    // 500 ms spans several would-be ticks for the removed title.
    Spin([] { return false; }, 500);
    ASSERT_EQ(1, panel->GetDocks().size());
    // The remaining dock moves up to position 0.
    EXPECT_EQ(0, panel->GetDocks()[0]->property("position").toInt());
    EXPECT_EQ("Imu", panel->GetDocks()[0]->windowTitle().toStdString());
}

// ---------------------------------------------------------------------------------------------
// Docking groups: the arithmetic

TEST(MsgDataPanelDocking, AreasSlotsSheddingAndCapacities)
{
    using namespace docking;
    // MeasureView on a 1000 by 900 view at o: 1000 − 30 gives the usable width 970, 970 / 3
    // rounded down gives the column width 323, and 900 / 3 gives the row height 300.
    const QPoint o(100, 50);
    const ViewMetrics view = MeasureView(QSize(1000, 900), o);
    EXPECT_EQ(970, view.usableWidth);
    EXPECT_EQ(323, view.columnWidth);
    EXPECT_EQ(300, view.rowHeight);
    QVector<WindowDockPos> areas;
    // Two areas: the left one covers one column by two rows (323 by 600 from o), and the bottom
    // one covers the last row across 969 pixels.
    FillAreas(areas, view);
    ASSERT_EQ(2, areas.size());
    EXPECT_EQ(o, areas[0].topLeft);
    EXPECT_EQ(o + QPoint(323, 600), areas[0].bottomRight);
    EXPECT_EQ(o + QPoint(0, 600), areas[1].topLeft);
    EXPECT_EQ(o + QPoint(969, 900), areas[1].bottomRight);

    // Left slots begin 17 pixels in and 2 down, 321 wide. One panel gets 596 high; two get 297
    // each, the second at y 301.
    EXPECT_EQ((QVector<QRect> {QRect(o + QPoint(17, 2), QSize(321, 596))}), LeftSlots(view, 1, 1));
    EXPECT_EQ((QVector<QRect> {QRect(o + QPoint(17, 2), QSize(321, 297)), QRect(o + QPoint(17, 301), QSize(321, 297))}),
              LeftSlots(view, 2, 2));
    // The second argument is the group's size and the third the number shown, so one shown of two
    // keeps a half-height slot.
    EXPECT_EQ((QVector<QRect> {QRect(o + QPoint(17, 2), QSize(321, 297))}), LeftSlots(view, 2, 1))
        << "a hidden panel keeps its share";
    // Bottom slots are 300 high from y 600: 965 wide for one, 481 each for two (the second at x
    // 500), 320 each for three (at 17, 339 and 661).
    EXPECT_EQ((QVector<QRect> {QRect(o + QPoint(17, 600), QSize(965, 300))}), BottomSlots(view, 1, 1));
    EXPECT_EQ((QVector<QRect> {QRect(o + QPoint(17, 600), QSize(481, 300)), QRect(o + QPoint(500, 600), QSize(481, 300))}),
              BottomSlots(view, 2, 2));
    EXPECT_EQ((QVector<QRect> {QRect(o + QPoint(17, 600), QSize(320, 300)), QRect(o + QPoint(339, 600), QSize(320, 300)),
                               QRect(o + QPoint(661, 600), QSize(320, 300))}),
              BottomSlots(view, 3, 3));

    // Strictly inside only.
    EXPECT_FALSE(BetweenTwoPoints(o + QPoint(323, 10), areas[0].topLeft, areas[0].bottomRight));
    // A point on the top edge (y 0) is outside as well as one on the right edge.
    EXPECT_FALSE(BetweenTwoPoints(o + QPoint(10, 0), areas[0].topLeft, areas[0].bottomRight));
    EXPECT_TRUE(BetweenTwoPoints(o + QPoint(322, 599), areas[0].topLeft, areas[0].bottomRight));

    // View width and height, panels in the group, and how many the bottom and the left group are
    // expected to keep.
    struct Case {
        int width;
        int height;
        int n;
        int bottomKeeps;
        int leftKeeps;
    };
    // The pairs bracket each threshold: a width of 900 keeps 2 bottom panels and 901 keeps 3; 600
    // keeps 1 and 601 keeps 2; a height of 279 keeps none and 280 keeps 1. On the left, a height
    // of 840 keeps 1 and 841 keeps 2, and 560 keeps none. An empty group keeps 0.
    const Case cases[] = {
        {970, 900, 3, 3, 3}, {800, 900, 3, 2, 3}, {500, 900, 3, 1, 3}, {300, 900, 3, 0, 3}, {301, 900, 2, 1, 2},
        {900, 900, 3, 2, 3}, {901, 900, 3, 3, 3}, {600, 900, 2, 1, 2}, {601, 900, 2, 2, 2}, {970, 279, 3, 0, 3},
        {970, 700, 2, 2, 1}, {970, 500, 2, 2, 0}, {400, 250, 2, 1, 2}, {970, 840, 2, 2, 1}, {970, 841, 2, 2, 2},
        {970, 560, 2, 2, 0}, {970, 561, 2, 2, 1}, {299, 900, 2, 0, 0}, {970, 900, 0, 0, 0}, {970, 280, 1, 1, 1},
        {400, 250, 1, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bottomKeeps, BottomGroupKeeps(c.width, c.height, c.n)) << c.width << "x" << c.height << " n " << c.n;
        EXPECT_EQ(c.leftKeeps, LeftGroupKeeps(c.width, c.height, c.n)) << c.width << "x" << c.height << " n " << c.n;
    }
    // Capacities against shedding at the boundaries: granted at 600, 900 and 840.
    EXPECT_EQ(1, BottomCapacity(599));
    // Capacity counts the boundary itself: 600 grants 2, while a view exactly 600 wide keeps only
    // 1 of a group, as the cases above show.
    EXPECT_EQ(2, BottomCapacity(600));
    EXPECT_EQ(2, BottomCapacity(899));
    EXPECT_EQ(3, BottomCapacity(900));
    EXPECT_EQ(0, LeftCapacity(560));
    EXPECT_EQ(1, LeftCapacity(561));
    EXPECT_EQ(1, LeftCapacity(839));
    EXPECT_EQ(2, LeftCapacity(840));
    // The same places the cascade test expects of the first and third docks.
    EXPECT_EQ(QPoint(712, 314), CascadePlace(0));
    EXPECT_EQ(QPoint(760, 362), CascadePlace(2));
}

// ---------------------------------------------------------------------------------------------
// Docking groups: one pass through the event filter

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    // Moves the real cursor too, in case the panel reads the cursor position rather than the
    // event. A press or release names the left button, a move names none, and the buttons still
    // held are passed separately. sendEvent delivers at once, so the panel has handled each event
    // by the time this returns.
    QCursor::setPos(global);
    QMouseEvent event(type, target->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST_F(MsgDataPanelTest, DockReleasedOverTheBottomAreaJoinsItsGroupAndIsDraggedOut)
{
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/imu", kImuFields, "Imu"));
    rviz::PanelDockWidget* dock = panel->GetDocks()[0];
    ASSERT_TRUE(Spin([&] { return dock->isVisible(); }, 2000));
    // Computes the areas now from the central widget's current geometry.
    panel->FillWindowDockVector();
    ASSERT_EQ(2, panel->GetDockAreas().size());
    const WindowDockPos bottom = panel->GetDockAreas()[1];
    // The midpoint of the bottom area, well inside its strict bounds.
    const QPoint inside = (bottom.topLeft + bottom.bottomRight) / 2;
    QWidget* central = panel->GetMainWindow()->centralWidget();
    // These match BottomGroupKeeps' thresholds: a usable width over 300 and a height of at least
    // 280 keep one bottom panel, and less keeps none.
    ASSERT_GT(central->width() - 30, 300);
    ASSERT_GT(central->height(), 280);

    // Pressed outside every area, released with the cursor over the bottom area.
    SendMouse(dock, QEvent::MouseButtonPress, TopLeftOf(dock) + QPoint(5, 5), Qt::LeftButton);
    SendMouse(dock, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    ASSERT_TRUE(panel->IsPanelDocking(dock));
    // The expected slot is computed from the central widget's global origin, the same way the
    // panel measures it.
    const docking::ViewMetrics view = docking::MeasureView(
        central->size(), panel->GetMainWindow()->mapToGlobal(central->geometry().topLeft()));
    const QRect slot = docking::BottomSlots(view, 1, 1).first();
    EXPECT_TRUE(Spin([&] { return dock->geometry() == slot; }, 2000))
        << dock->geometry().x() << "," << dock->geometry().y() << " " << dock->width() << "x" << dock->height();
    // The group records its member at the slot's top-left.
    EXPECT_EQ(slot.topLeft(), panel->GetDockAreas()[1].windows.first().topLeft);

    // Pressed inside its area, moved out of it: the group lets it go; released outside every
    // area it gets the default size where it is.
    SendMouse(dock, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    // A press inside the dock's own area starts a move within the group.
    EXPECT_TRUE(panel->IsMoving());
    SendMouse(dock, QEvent::MouseMove, inside + QPoint(0, -10), Qt::LeftButton);
    // Ten pixels up stays inside the bottom area, so the dock is still grouped.
    EXPECT_TRUE(panel->IsPanelDocking(dock)) << "still inside its area";
    // Over the 3D view but in neither area: right of the left area, above the bottom one.
    const QPoint outside = panel->GetDockAreas()[0].bottomRight + QPoint(40, -40);
    SendMouse(dock, QEvent::MouseMove, outside, Qt::LeftButton);
    EXPECT_FALSE(panel->IsPanelDocking(dock));
    EXPECT_FALSE(panel->IsMoving());
    SendMouse(dock, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    // Released outside, the dock returns to the default size of 496 by 452.
    EXPECT_TRUE(Spin([&] { return dock->size() == QSize(496, 452); }, 2000));
    EXPECT_FALSE(panel->IsPanelDocking(dock));

    // Hidden, a grouped panel leaves its group.
    SendMouse(dock, QEvent::MouseButtonPress, TopLeftOf(dock) + QPoint(5, 5), Qt::LeftButton);
    SendMouse(dock, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    ASSERT_TRUE(panel->IsPanelDocking(dock));
    // Unticking hides the dock, which takes it out of the group at once.
    panel->GetSettingsWidget()->GetCheckBox(0)->click();
    EXPECT_FALSE(panel->IsPanelDocking(dock));
}

// ---------------------------------------------------------------------------------------------
// A picture of two display panels over rviz's window

TEST_F(MsgDataPanelTest, ScreenshotOfTwoDisplayPanels)
{
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/objects", kObjectFields, "Objects table"));
    ASSERT_TRUE(AddPanelThroughDialog(panel, "/imu", kImuFields, "Imu values"));
    // Waits until both panels hold data, then gives them 1.5 s to paint before the grab.
    ASSERT_TRUE(Spin([&] { return ModelOf(panel, 0)->rowCount() == 3 && GridReady(panel, 1); }));
    Spin([] { return false; }, 1500);
    // grabWindow(0) grabs the whole screen, not just rviz's window.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(screen.isNull());
    const QString path = tarnview_test::OutputPath("msg_data_panel_window.png");
    EXPECT_TRUE(screen.save(path));
    std::cout << "screenshot: " << path.toStdString() << std::endl;
    // The table's orange title bar area and cells are on screen where the dock is.
    const QRect table = panel->GetDocks()[0]->geometry().intersected(screen.rect());
    EXPECT_FALSE(table.isEmpty());
}

}  // namespace
