// The message viewer panel under AddressSanitizer: display panels removed while their title
// bars, views and tables are about to read their records. The panel runs without rviz's
// window (its docks made by itself), fed by a real publisher in a child process.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <rviz/config.h>
#include <rviz/panel_dock_widget.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <sensor_msgs/Imu.h>
#include <visualization_msgs/MarkerArray.h>

#include "msg_viewer_panel/panel/msg_data_panel.h"
#include "msg_viewer_panel/panel/msg_viewer_panel.h"
#include "msg_viewer_panel/views/edit_title.h"
#include "msg_viewer_panel/views/structured_data_view.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/table_view.h"

using namespace tarnview;

namespace {

// The stop pipe. The parent keeps only the write end and the publishing child only the read end,
// so closing the write end in TearDown makes the child's poll report an event and end it.
int g_stop[2] = {-1, -1};
pid_t g_child = -1;

// Runs in the forked child and never returns: it publishes three markers on /markers and an empty
// Imu on /imu about every 20 ms, with its own ROS node, until the stop pipe reports anything.
[[noreturn]] void RunPublishers()
{
    // The child's copy of the write end must go; otherwise the pipe never hangs up when the parent
    // closes its end, and the child would publish forever.
    close(g_stop[1]);
    int argc = 0;
    ros::init(argc, nullptr, "msg_data_panel_asan_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    ros::Publisher markers = handle.advertise<visualization_msgs::MarkerArray>("/markers", 10);
    ros::Publisher imu = handle.advertise<sensor_msgs::Imu>("/imu", 10);
    visualization_msgs::MarkerArray array;
    array.markers.resize(3);
    for (int i = 0; i < 3; ++i) {
        array.markers[i].id = i;
        array.markers[i].ns = "ns";
    }
    for (;;) {
        pollfd stop {g_stop[0], POLLIN, 0};
        // Zero means the 20 ms timeout passed with no event; a hang-up or an error ends the child
        // with _exit, which skips the atexit handlers and static destructors copied from the
        // parent.
        if (poll(&stop, 1, 20) != 0) {
            _exit(0);
        }
        markers.publish(array);
        imu.publish(sensor_msgs::Imu());
    }
}

class Environment : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(0, pipe(g_stop));
        // Forked before ros::init and QApplication in the parent, so the child inherits none of
        // their threads or state and starts its own node.
        g_child = fork();
        ASSERT_GE(g_child, 0);
        if (g_child == 0) {
            RunPublishers();
        }
        close(g_stop[0]);
        // Static because QApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "msg_data_panel_asan_test";
        static char* argv[] = {name, nullptr};
        ros::init(argc, argv, "msg_data_panel_asan_test", ros::init_options::NoSigintHandler);
        ros::start();
        app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        // Closing the write end stops the child; waitpid then reaps it.
        close(g_stop[1]);
        waitpid(g_child, nullptr, 0);
    }
    QApplication* app = nullptr;
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new Environment);

// Alternates ROS callbacks (waiting up to 2 ms) and Qt events until the condition holds or the
// time runs out. It checks once more at the deadline, so a condition met in the last pass still
// counts. With a condition that is always false, it simply pumps both for the given time.
bool Spin(const std::function<bool()>& condition, int milliseconds = 15000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        ros::getGlobalCallbackQueue()->callAvailable(ros::WallDuration(0.002));
        QApplication::processEvents();
        if (condition()) {
            return true;
        }
    }
    return condition();
}

// Panel_0 is a table of the /markers array with int32 id and string ns columns. Panel_1 shows
// /imu's header seq as a key-value panel with no array field.
rviz::Config TwoPanels()
{
    rviz::Config config;
    rviz::Config list = config.mapMakeChild("MsgDataPanel").mapMakeChild("panelList");
    rviz::Config table = list.mapMakeChild("panel_0");
    table.mapSetValue("hasArrayField", true);
    table.mapSetValue("isChecked", true);
    table.mapSetValue("panelName", "Markers");
    rviz::Config reedit = table.mapMakeChild("reeditPanel");
    rviz::Config markers = reedit.mapMakeChild("selectedItemMap").mapMakeChild("/markers");
    markers.mapSetValue("/markers/markers/id", "[int32]");
    markers.mapSetValue("/markers/markers/ns", "[string]");
    reedit.mapSetValue("selectedArrayName", "/markers/markers");
    table.mapSetValue("topicName", "/markers");
    rviz::Config keyValue = list.mapMakeChild("panel_1");
    keyValue.mapSetValue("hasArrayField", false);
    keyValue.mapSetValue("isChecked", true);
    keyValue.mapSetValue("panelName", "Imu");
    keyValue.mapMakeChild("reeditPanel").mapMakeChild("selectedItemMap").mapMakeChild("/imu").mapSetValue(
        "/imu/header/seq", "[uint32]");
    return config;
}

TEST(MsgDataPanelAsan, RemovedWhileTheirTimersAreDue)
{
    // Rounds 0 and 1 remove the Markers table first; rounds 2 and 3 remove the Imu panel first.
    // The other panel is removed afterwards.
    for (int round = 0; round < 4; ++round) {
        auto* panel = new MsgDataPanel();
        panel->initialize(nullptr);
        panel->load(TwoPanels());
        ASSERT_EQ(2, panel->GetDocks().size());
        auto* title = qobject_cast<EditTitle*>(panel->GetDocks()[0]->titleBarWidget());
        ASSERT_NE(nullptr, title);
        ASSERT_TRUE(title->GetRefreshTimer().isActive());
        // Three rows match the three markers the child publishes each time.
        ASSERT_TRUE(Spin([&] {
            TableModel* model = panel->GetViews()[0]->GetTableView()->GetModel();
            return model != nullptr && model->rowCount() == 3;
        }));
        // Right after a tick of the title bar (even rounds) or of the view's frequency clock
        // (odd rounds) the next one is due; messages keep arriving for both records.
        if (round % 2 == 0) {
            QSignalSpy tick(&title->GetRefreshTimer(), &QTimer::timeout);
            ASSERT_TRUE(tick.wait(1000));
        } else {
            QSignalSpy tick(&panel->GetViews()[0]->GetClock(), &QTimer::timeout);
            ASSERT_TRUE(tick.wait(2000));
        }
        // The QPointer turns null once the title bar is deleted. Removing dock 0 must delete it
        // before click() returns.
        QPointer<EditTitle> guard = title;
        const int removeAt = round < 2 ? 0 : 1;
        panel->GetSettingsWidget()->GetRemoveButton(removeAt)->click();
        EXPECT_EQ(1, panel->GetDocks().size());
        if (removeAt == 0) {
            EXPECT_TRUE(guard.isNull());
        }
        Spin([] { return false; }, 1200);
        // After the first removal, the remaining dock is the only one and sits at index 0.
        panel->GetSettingsWidget()->GetRemoveButton(0)->click();
        Spin([] { return false; }, 300);
        EXPECT_EQ(0, panel->GetDocks().size());
        delete panel;
        Spin([] { return false; }, 100);
    }
}

// A panel destroyed with its display panels still running: views and title bars go before
// the records they read.
TEST(MsgDataPanelAsan, DestroyedWithRunningDisplayPanels)
{
    // Deleted only after the table has shown rows, so every timer and subscription is running when
    // the panel goes.
    auto* panel = new MsgDataPanel();
    panel->initialize(nullptr);
    panel->load(TwoPanels());
    ASSERT_TRUE(Spin([&] {
        TableModel* model = panel->GetViews()[0]->GetTableView()->GetModel();
        return model != nullptr && model->rowCount() == 3;
    }));
    delete panel;
    Spin([] { return false; }, 500);
}

}  // namespace
