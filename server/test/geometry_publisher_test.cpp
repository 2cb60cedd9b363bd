// A converter whose topic cannot be advertised (the process already advertises it with
// another message type) reports its missing publisher on every body and publishes nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <std_msgs/Empty.h>

#include "converter/geometry_converters.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::ConvertBody;
using TarnTest::LogCapture;

// Appended to the MarkerArrayConverter expectation; the texts are compared whole, so these
// trailing bytes must be logged exactly as written.
const std::string NBSP = "\xC2\xA0";

class GeometryPublisherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("geometry_publisher_test"); }
};

// Order is what makes each case: the std_msgs/Empty publisher exists before the converter is
// built, so the converter's advertise of its own type on that topic fails inside this process.
TEST_F(GeometryPublisherTest, TopicTakenByAnotherTypeGivesTheMissingPublisherText)
{
    using Make = std::function<std::unique_ptr<Tarn::PubConverter>(const std::string&)>;
    // Each case pairs a factory that builds one converter on a given topic with the exact text it
    // must log under "Converter".
    const struct {
        Make make;
        std::string text;
    } cases[] = {
        {[](const std::string& t) { return std::make_unique<Tarn::MarkerConverter>(t); },
            "Publisher<visualization_msgs::Marker> in MarkerConverter is not initialized. Memory may be "
            "insufficient. Release memory and restart Tarn"},
        {[](const std::string& t) { return std::make_unique<Tarn::MarkerArrayConverter>(t); },
            "Publisher<visualization_msgs::MarkerArray> in MarkerArrayConverter is not initialized. Memory may be "
            "insufficient. Release memory and restart Tarn." + NBSP},
        {[](const std::string& t) { return std::make_unique<Tarn::PathConverter>(t); },
            "Publisher<nav_msgs::Path> in PathConverter is not initialized. Memory may be insufficient. Release "
            "memory and restart Tarn"},
        {[](const std::string& t) { return std::make_unique<Tarn::PolygonConverter>(t); },
            "Publisher<geometry_msgs::PolygonStamped> in PolygonConverter is not initialized. Memory may be "
            "insufficient. Release memory and restart Tarn"},
        {[](const std::string& t) { return std::make_unique<Tarn::PointCloud2Converter>(t); },
            "Publisher<sensor_msgs::PointCloud2> in PointCloud2Converter is not initialized. Memory may be "
            "insufficient. Release memory and restart Tarn"},
        {[](const std::string& t) { return std::make_unique<Tarn::MapConverter>(t); },
            "Publisher<nav_msgs::OccupancyGrid> in mapConverter is not initialized. Memory may be insufficient. "
            "Release memory and restart Tarn."},
        {[](const std::string& t) { return std::make_unique<Tarn::GridCellsConverter>(t); },
            "Publisher<nav_msgs::GridCells> in GridCellsConverter is not initialized. Memory may be insufficient. "
            "Release memory and restart Tarn."},
    };
    ros::NodeHandle nodeHandle;
    // One zero-filled body serves every case and both calls; its contents play no part in the
    // result.
    const std::vector<uint8_t> body(1024, 0);
    int n = 0;
    for (const auto& c : cases) {
        // n numbers the topics /taken_0 to /taken_6, so each case claims a topic that no earlier
        // case used.
        const std::string topic = "/taken_" + std::to_string(n++);
        // taken must outlive the converter's construction and both conversions, because it holds
        // the topic under the other message type.
        ros::Publisher taken = nodeHandle.advertise<std_msgs::Empty>(topic, 1);
        auto converter = c.make(topic);
        // Started after the converter exists, so only what the two conversions log is compared
        // below.
        LogCapture capture;
        // Reported on every body, before the body is looked at.
        EXPECT_EQ(ConvertBody(*converter, body), -1);
        // The second call shows that the failure is reported again, not just once.
        EXPECT_EQ(ConvertBody(*converter, body), -1);
        // The whole list is compared, so an extra entry or a missing one fails; the topic names
        // the failing case.
        EXPECT_EQ(capture.Texts("Converter"), (std::vector<std::string>{c.text, c.text})) << topic;
    }
}

}  // namespace
