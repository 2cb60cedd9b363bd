// The offset settings dialog against a copy of the real `tarn` in an installation root of
// its own: ticking a topic and pressing Ok makes the server shift that topic's markers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>

#include <geometry_msgs/PointStamped.h>
#include <ros/ros.h>
#include <visualization_msgs/Marker.h>

#include <rviz/visualization_manager.h>

#include "offset_settings/offset_buttons.h"
#include "offset_settings/offset_settings_gui.h"
#include "offset_settings/topic_widgets.h"
#include "support/body_builder.h"
#include "support/ros_wait.h"
#include "support/rviz_test_host.h"
#include "support/tarn_fixture.h"

namespace {

namespace fs = std::filesystem;
using TarnTest::BodyBuilder;
using TarnTest::MessageWaiter;

// Copies the `tarn` binary named by TARN_BIN into a fresh installation root with an empty offset
// filter file, points TARN_BIN at that copy and starts the server through the fixture. The test
// sends the server an offset and checks that a marker comes back unshifted. It then opens the
// offset dialog wired to a TopicRefreshMap publisher, ticks topic "m" and presses Ok. Finally it
// resends the marker until the server shifts it. The order matters: offset first, then tarnPath,
// then the dialog's save, then polling.
constexpr uint32_t kMarker = 0;
constexpr uint32_t kCoordsOffset = 25;

// One LINE_STRIP marker with one point at the origin; the server shifts its points.
std::vector<uint8_t> MarkerBody()
{
    BodyBuilder body;
    body.Header(1, 1700001000, 0, "/map").Text("tarn", 64).I32(1).U8(4).U8(0);
    body.F64(1.0).F64(2.0).F64(0.0).F64(0).F64(0).F64(0).F64(1);
    body.F64(0.5).F64(0.5).F64(0.5);
    body.F32(0.0F).F32(0.8F).F32(0.2F).F32(1.0F);
    body.I32(0).I32(0).U8(0).U32(1).U32(1);
    body.Text("", 256).Text("", 256).U8(0);
    body.F64(0.0).F64(0.0).F64(0.0);
    body.F32(1.0F).F32(0.0F).F32(0.0F).F32(1.0F);
    return body.Bytes();
}

class OffsetSettingsTarnTest : public tarn_test::TarnServerTest {
protected:
    void SetUp() override
    {
        tarnview_test::RvizTestHost::Get();
        // Static, so it is read once per process; SetUp later overwrites TARN_BIN with the copy,
        // and this keeps the first value as the copy source.
        static const std::string bin = std::getenv("TARN_BIN") != nullptr ? std::getenv("TARN_BIN") : "";
        ASSERT_FALSE(bin.empty());
        const char* workdir = std::getenv("TARN_TEST_WORKDIR");
        // Without TARN_TEST_WORKDIR the root goes under the current directory.
        root_ = fs::path(workdir != nullptr ? workdir : fs::current_path().string()) / "installation";
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "config");
        const fs::path copy = root_ / "bin" / "tarn";
        fs::copy_file(bin, copy, fs::copy_options::overwrite_existing);
        // Both lists start empty, so no topic is shifted until the dialog saves; trunc drops what
        // an earlier run left.
        std::ofstream(root_ / "config" / "map_offset_filter_setting.json", std::ios::trunc)
            << "{\n    \"topics\": [],\n    \"tf_child_frame_id\": []\n}";
        ::setenv("TARN_BIN", copy.c_str(), 1);
        StartServerAndConnect();
    }

    fs::path root_;
};

TEST_F(OffsetSettingsTarnTest, OkMakesTheServerShiftTheTickedTopic)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    ASSERT_TRUE(client_.SendPacket(kCoordsOffset, "/coords_offset", BodyBuilder().F64(100.5).F64(-20.0).Bytes()));
    // Waiting for the log means the dialog's X and Y displays can already show 100.50 and -20.00.
    ASSERT_TRUE(tarn_.WaitForLog("Offset received:", 10000)) << tarn_.Output();
    // The dialog finds the file through "tarnPath"; the server's own value is kept when set.
    std::string tarnPath;
    if (!ros::param::get("tarnPath", tarnPath) || tarnPath.empty()) {
        ros::param::set("tarnPath", root_.string() + "/");
    }

    MessageWaiter<visualization_msgs::Marker> markers("/m");
    // The first marker proves the server relays "/m" with its point at the origin, before any
    // filter lists it.
    ASSERT_TRUE(SendUntilReceived(markers, kMarker, "/m", MarkerBody())) << tarn_.Output();
    ASSERT_EQ(markers.Messages()[0].points.size(), 1U);
    EXPECT_EQ(markers.Messages()[0].points[0].x, 0.0);  // not listed yet: as sent

    ros::NodeHandle node;
    ros::Publisher refresh = node.advertise<geometry_msgs::PointStamped>("TopicRefreshMap", 1);
    ASSERT_TRUE(host.WaitFor([&] { return refresh.getNumSubscribers() >= 1; }, 10000));
    tarnview::OffsetSettingsGui gui;
    gui.SetPublisher(refresh);
    gui.SetContext(host.Manager());
    gui.Init();
    gui.RefreshPage();
    gui.show();
    EXPECT_EQ(gui.GetXDisplay()->text(), "100.50");
    EXPECT_EQ(gui.GetYDisplay()->text(), "-20.00");
    QCheckBox* row = gui.GetTopicList()->RowCheckBox("m");
    ASSERT_NE(row, nullptr);
    row->setChecked(true);
    gui.GetOkButton()->click();
    EXPECT_FALSE(gui.isVisible());

    bool shifted = false;
    // The saved file takes effect at an unknown moment, so each round processes Qt events, clears
    // old messages and resends. With the offset (100.5, -20) subtracted from the origin, the point
    // becomes (-100.5, 20). There are at most 100 rounds of about 0.11 s each.
    for (int i = 0; i < 100 && !shifted; ++i) {
        host.ProcessEvents(10);
        markers.Clear();
        ASSERT_TRUE(client_.SendPacket(kMarker, "/m", MarkerBody()));
        shifted = markers.WaitForMessages(1, 0.1) && markers.Messages()[0].points.size() == 1 &&
                  markers.Messages()[0].points[0].x == -100.5;
    }
    // On failure this prints the file the dialog wrote and the server's output.
    ASSERT_TRUE(shifted) << gui.GetConfigFilePath() << "\n" << tarn_.Output();
    EXPECT_EQ(markers.Messages()[0].points[0].y, 20.0);
}

}  // namespace
