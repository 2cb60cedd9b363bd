// Map offsets through the real `tarn` executable and a TCP client: a "CoordsOffset" packet sets
// the ROS parameters (read back with `rosparam get`) and the offsets; listed topics (for
// transforms: listed child frame ids) arrive shifted, unlisted ones as sent; a
// "TopicRefreshMap" message makes the server reread the changed filter file.
//
// The server finds the filter file in "config" of its installation root, named from the
// directory of its executable; the test therefore runs a copy of `tarn` from an installation
// tree of its own inside the test's work directory.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <custom/PlotData.h>
#include <geometry_msgs/PointStamped.h>
#include <geometry_msgs/PoseStamped.h>
#include <tf2_msgs/TFMessage.h>

#include "support/body_builder.h"
#include "support/perception_bodies.h"
#include "support/ros_wait.h"
#include "support/tarn_fixture.h"

namespace {

namespace fs = std::filesystem;
using TarnTest::BodyBuilder;
using TarnTest::MessageWaiter;

// These numbers are passed to SendPacket as each packet's type, alongside the topic name.
enum DataType : uint32_t {
    POINT = 4,
    POSE = 7,
    TF = 8,
    OBJECT_ARRAY = 19,
    COORDS_OFFSET = 25,
    PLOT_DATA = 26,
    RADAR_DETECT_ARRAY = 29,
};

// For a listed point, x 1000.5 becomes 900.0 and y 20.0 becomes 40.0, both exact in double.
constexpr double X_OFFSET = 100.5;
constexpr double Y_OFFSET = -20.0;

std::vector<uint8_t> OffsetBody(double x, double y)
{
    // The body is two 64-bit values, 16 bytes in all. This is the length the server's log names
    // when a shorter body is rejected.
    return BodyBuilder().F64(x).F64(y).Bytes();
}

std::vector<uint8_t> PoseBody(double x, double y)
{
    // The layout is a header, then the position with z = 1.0, then an orientation whose last value
    // is 1.
    return BodyBuilder().Header(1, 2, 3, "map").F64(x).F64(y).F64(1.0).F64(0).F64(0).F64(0).F64(1).Bytes();
}

std::vector<uint8_t> TfBody(const std::string& child, double x, double y)
{
    // The layout is a header and the child frame id, then the translation with z = 2.0, then a
    // rotation whose last value is 1.
    return BodyBuilder().Header(1, 2, 3, "map").Text(child, 64).F64(x).F64(y).F64(2.0).F64(0).F64(0).F64(0).F64(1)
        .Bytes();
}

std::string RunCommand(const std::string& command)
{
    std::string output;
    // If popen fails, the empty string returned makes the callers' text comparisons fail instead
    // of crashing. The command's exit status is not looked at.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    ::pclose(pipe);
    return output;
}

float Shifted32(float value, double offset)
{
    // This mirrors the server's 32-bit rule: widen, subtract in double, round once.
    return static_cast<float>(static_cast<double>(value) - offset);
}

class MapOffsetTarnTest : public tarn_test::TarnServerTest {
protected:
    // ROS is initialised once per suite so that ros::param and the message waiters work in every
    // test.
    static void SetUpTestSuite() { TarnTest::InitRos("map_offset_tarn_test"); }

    void SetUp() override
    {
        // The built executable; TARN_BIN names the copy from the first test on.
        static const std::string bin = std::getenv("TARN_BIN") != nullptr ? std::getenv("TARN_BIN") : "";
        ASSERT_FALSE(bin.empty());
        const char* workdir = std::getenv("TARN_TEST_WORKDIR");
        // Without TARN_TEST_WORKDIR, the installation tree is built under the current directory.
        const fs::path root = fs::path(workdir != nullptr ? workdir : fs::current_path().string()) / "installation";
        fs::create_directories(root / "bin");
        fs::create_directories(root / "config");
        const fs::path copy = root / "bin" / "tarn";
        // Overwriting lets each test, and reruns in the same work directory, replace the copy left
        // by an earlier one.
        fs::copy_file(bin, copy, fs::copy_options::overwrite_existing);
        filterFile_ = (root / "config" / "map_offset_filter_setting.json").string();
        ::setenv("TARN_BIN", copy.c_str(), 1);

        // Topics are listed with and without a leading slash, and the frame with one. The tests
        // then send "poses_listed" and "shifted_child" and expect both to be shifted. The file
        // must be written before the server starts, because it reads the file at startup.
        WriteLists({"/points_listed", "poses_listed", "objects_listed", "radar_listed", "plot_listed"},
            {"/shifted_child"});
        StartServerAndConnect();
    }

    void WriteLists(const std::vector<std::string>& topics, const std::vector<std::string>& frames) const
    {
        // For example, {"a", "b"} becomes ["a", "b"], and an empty list becomes [].
        const auto list = [](const std::vector<std::string>& names) {
            std::string text = "[";
            for (size_t i = 0; i < names.size(); ++i) {
                text += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
            }
            return text + "]";
        };
        // Truncating replaces the whole file, so entries from an earlier list are gone after a
        // rewrite.
        std::ofstream file(filterFile_, std::ios::trunc);
        file << "{\n    \"topics\": " << list(topics) << ",\n    \"tf_child_frame_id\": " << list(frames) << "\n}\n";
    }

    bool SendOffsets(double x, double y, size_t times)
    {
        // If the send fails, the log is not waited for. The count is how many "Offset received:"
        // lines the log must hold, so a second accepted packet on the same server waits for 2.
        return client_.SendPacket(COORDS_OFFSET, "/coords_offset", OffsetBody(x, y)) &&
               tarn_.WaitForLog("Offset received:", 10000, times);
    }

    std::string filterFile_;
};

TEST_F(MapOffsetTarnTest, CoordsOffsetPacketSetsParametersAndShiftsListedTopics)
{
    ASSERT_TRUE(SendOffsets(X_OFFSET, Y_OFFSET, 1)) << tarn_.Output();
    // rosparam prints the stored doubles as "100.5" and "-20.0", each followed by a newline.
    EXPECT_EQ(RunCommand("rosparam get /offsetX"), "100.5\n");
    EXPECT_EQ(RunCommand("rosparam get /offsetY"), "-20.0\n");
    double value = 0.0;
    // Reading the parameter through the API checks that the stored value is the exact double, not
    // just its printed form.
    EXPECT_TRUE(ros::param::get("/offsetX", value));
    EXPECT_EQ(value, X_OFFSET);

    MessageWaiter<geometry_msgs::PointStamped> pointsListed("/points_listed");
    MessageWaiter<geometry_msgs::PointStamped> pointsPlain("/points_plain");
    // The same body goes to a listed and an unlisted topic. Listed: 1000.5 - 100.5 = 900 and 20 +
    // 20 = 40, with z kept at 3; unlisted: unchanged.
    ASSERT_TRUE(SendUntilReceived(pointsListed, POINT, "/points_listed", tarn_test::PointBody(1000.5, 20.0, 3.0)));
    ASSERT_TRUE(SendUntilReceived(pointsPlain, POINT, "/points_plain", tarn_test::PointBody(1000.5, 20.0, 3.0)));
    EXPECT_EQ(pointsListed.Messages()[0].point.x, 900.0);
    EXPECT_EQ(pointsListed.Messages()[0].point.y, 40.0);
    EXPECT_EQ(pointsListed.Messages()[0].point.z, 3.0);
    EXPECT_EQ(pointsPlain.Messages()[0].point.x, 1000.5);
    EXPECT_EQ(pointsPlain.Messages()[0].point.y, 20.0);

    MessageWaiter<geometry_msgs::PoseStamped> posesListed("/poses_listed");
    MessageWaiter<geometry_msgs::PoseStamped> posesPlain("/poses_plain");
    ASSERT_TRUE(SendUntilReceived(posesListed, POSE, "/poses_listed", PoseBody(200.5, 0.0)));
    ASSERT_TRUE(SendUntilReceived(posesPlain, POSE, "/poses_plain", PoseBody(200.5, 0.0)));
    // 200.5 - 100.5 = 100 and 0 + 20 = 20.
    EXPECT_EQ(posesListed.Messages()[0].pose.position.x, 100.0);
    EXPECT_EQ(posesListed.Messages()[0].pose.position.y, 20.0);
    EXPECT_EQ(posesPlain.Messages()[0].pose.position.x, 200.5);

    // Transforms: the child frame id decides, not the (unlisted) topic.
    MessageWaiter<tf2_msgs::TFMessage> tf("/tf");
    // "/tf_packets" is not listed, so the plain child arrives unmoved. Both transforms arrive on
    // "/tf", whatever topic the packet named.
    ASSERT_TRUE(SendUntilReceived(tf, TF, "/tf_packets", TfBody("plain_child", 300.5, 5.0)));
    ASSERT_TRUE(client_.SendPacket(TF, "/tf_packets", TfBody("shifted_child", 300.5, 5.0)));
    ASSERT_TRUE(tf.WaitForMessages(2));
    EXPECT_EQ(tf.Messages()[0].transforms[0].transform.translation.x, 300.5);
    EXPECT_EQ(tf.Messages()[1].transforms[0].child_frame_id, "shifted_child");
    // The listed child moves: 300.5 - 100.5 = 200 and 5 + 20 = 25.
    EXPECT_EQ(tf.Messages()[1].transforms[0].transform.translation.x, 200.0);
    EXPECT_EQ(tf.Messages()[1].transforms[0].transform.translation.y, 25.0);

    // Object arrays: box centres (64-bit) and box polygons (32-bit); the reference point stays.
    const auto objects = PerceptionTest::ObjectArrayBody("map", {PerceptionTest::MakeObject(1, 4, 0, {})});
    MessageWaiter<custom::ObjectArray> objectsListed("/objects_listed");
    MessageWaiter<custom::ObjectArray> objectsPlain("/objects_plain");
    // The same body goes to both topics, so the unlisted copy gives the reference values to
    // compare against.
    ASSERT_TRUE(SendUntilReceived(objectsListed, OBJECT_ARRAY, "/objects_listed", objects));
    ASSERT_TRUE(SendUntilReceived(objectsPlain, OBJECT_ARRAY, "/objects_plain", objects));
    const auto& shiftedObject = objectsListed.Messages()[0].objectList.at(0);
    const auto& plainObject = objectsPlain.Messages()[0].objectList.at(0);
    EXPECT_EQ(shiftedObject.objectBoxCenter.x, plainObject.objectBoxCenter.x - X_OFFSET);
    EXPECT_EQ(shiftedObject.objectBoxCenter.y, plainObject.objectBoxCenter.y - Y_OFFSET);
    EXPECT_EQ(shiftedObject.objectBoxCenter.z, plainObject.objectBoxCenter.z);
    ASSERT_EQ(shiftedObject.boxPolygon.points.size(), 4U);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shiftedObject.boxPolygon.points[i].x, Shifted32(plainObject.boxPolygon.points[i].x, X_OFFSET));
        EXPECT_EQ(shiftedObject.boxPolygon.points[i].y, Shifted32(plainObject.boxPolygon.points[i].y, Y_OFFSET));
    }
    EXPECT_EQ(shiftedObject.referencePoint.x, plainObject.referencePoint.x);

    // Radar detections (32-bit).
    const auto radar = PerceptionTest::RadarArrayBody("radar", 2, 250,
        {PerceptionTest::MakeDetect(1), PerceptionTest::MakeDetect(2)});
    MessageWaiter<custom::RadarDetectArray> radarListed("/radar_listed");
    MessageWaiter<custom::RadarDetectArray> radarPlain("/radar_plain");
    ASSERT_TRUE(SendUntilReceived(radarListed, RADAR_DETECT_ARRAY, "/radar_listed", radar));
    ASSERT_TRUE(SendUntilReceived(radarPlain, RADAR_DETECT_ARRAY, "/radar_plain", radar));
    ASSERT_EQ(radarListed.Messages()[0].detectList.size(), 2U);
    for (size_t i = 0; i < 2; ++i) {
        const auto& shifted = radarListed.Messages()[0].detectList[i];
        const auto& plain = radarPlain.Messages()[0].detectList[i];
        EXPECT_EQ(shifted.x, Shifted32(plain.x, X_OFFSET));
        EXPECT_EQ(shifted.y, Shifted32(plain.y, Y_OFFSET));
        EXPECT_EQ(shifted.z, plain.z);
        EXPECT_EQ(shifted.vx, plain.vx);
    }

    // Plot data is never shifted, listed or not.
    MessageWaiter<custom::PlotData> plot("/plot_listed");
    // The body carries 0.5, then two 32-bit counts, then one point at (1000, 2000).
    const auto plotBody = BodyBuilder().F64(0.5).U32(1).U32(0).F64(1000.0).F64(2000.0).Bytes();
    ASSERT_TRUE(SendUntilReceived(plot, PLOT_DATA, "/plot_listed", plotBody));
    EXPECT_EQ(plot.Messages()[0].firstCurve.at(0).xValue, 1000.0);
    EXPECT_EQ(plot.Messages()[0].firstCurve.at(0).yValue, 2000.0);
    EXPECT_EQ(plot.Messages()[0].meanSquareDifference, 0.5);
}

TEST_F(MapOffsetTarnTest, RefreshMessageRereadsTheChangedFile)
{
    ASSERT_TRUE(SendOffsets(X_OFFSET, Y_OFFSET, 1)) << tarn_.Output();
    MessageWaiter<geometry_msgs::PointStamped> later("/later_listed");
    // The topic is not yet in the file the server read, so x stays 500.5.
    ASSERT_TRUE(SendUntilReceived(later, POINT, "/later_listed", tarn_test::PointBody(500.5, 0.0, 0.0)));
    EXPECT_EQ(later.Messages()[0].point.x, 500.5);

    // The file now lists only "later_listed" and no child frames. The server does not see this
    // until it receives the refresh message.
    WriteLists({"later_listed"}, {});
    ros::NodeHandle nodeHandle;
    ros::Publisher refresh = nodeHandle.advertise<geometry_msgs::PointStamped>("TopicRefreshMap", 1);
    // Publishing before the server has subscribed could lose the message, so the test waits for a
    // subscriber first.
    ASSERT_TRUE(TarnTest::WaitUntil([&] { return refresh.getNumSubscribers() >= 1; }, 10.0));
    refresh.publish(geometry_msgs::PointStamped());
    // The reload runs on the server's main thread: send until a shifted point arrives.
    ASSERT_TRUE(TarnTest::WaitUntil(
        [&] {
            // Clearing before each try keeps an unshifted point, sent before the reload took
            // effect, from being judged. After the reload, x is 500.5 - 100.5 = 400 and y is 0 +
            // 20 = 20.
            later.Clear();
            client_.SendPacket(POINT, "/later_listed", tarn_test::PointBody(500.5, 0.0, 0.0));
            return later.WaitForMessages(1, 0.1) && later.Messages()[0].point.x == 400.0;
        },
        10.0));
    EXPECT_EQ(later.Messages()[0].point.y, 20.0);

    // A rejected offset packet (out of range) changes neither the parameters nor the shift.
    ASSERT_TRUE(client_.SendPacket(COORDS_OFFSET, "/coords_offset", OffsetBody(60000000.0, 0.0)));
    // The body has the correct 16 bytes, so the rejection is caused by the value itself, and
    // /offsetX keeps 100.5.
    ASSERT_TRUE(tarn_.WaitForLog("The offset in the x direction (60000000.0000000000000000) is out of range.", 10000));
    EXPECT_EQ(RunCommand("rosparam get /offsetX"), "100.5\n");
}

TEST_F(MapOffsetTarnTest, SecondClientSeesTheOffsetsInForceUntilItSendsItsOwn)
{
    ASSERT_TRUE(SendOffsets(X_OFFSET, Y_OFFSET, 1)) << tarn_.Output();
    tarn_test::TestClient second;
    // The second client connects to the same server port as the first.
    ASSERT_TRUE(second.Connect("127.0.0.1", port_));
    // An offset body of the wrong length still creates the second client's converter.
    ASSERT_TRUE(second.SendPacket(COORDS_OFFSET, "/coords_offset", std::vector<uint8_t>(15, 0)));
    ASSERT_TRUE(tarn_.WaitForLog("The expected length is 16, and the actual length is 15", 10000));
    // The offsets set by the first client are still in the parameters after the second client's
    // malformed packet.
    EXPECT_EQ(RunCommand("rosparam get /offsetX"), "100.5\n");
    EXPECT_EQ(RunCommand("rosparam get /offsetY"), "-20.0\n");

    ASSERT_TRUE(second.SendPacket(COORDS_OFFSET, "/coords_offset", OffsetBody(1.0, 2.0)));
    // This is the second accepted offset packet on this server, so the log must now hold two such
    // lines.
    ASSERT_TRUE(tarn_.WaitForLog("Offset received:", 10000, 2));
    EXPECT_EQ(RunCommand("rosparam get /offsetX"), "1.0\n");
    EXPECT_EQ(RunCommand("rosparam get /offsetY"), "2.0\n");
}

}  // namespace
