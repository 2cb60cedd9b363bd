// End to end with the ROS command-line tools: bodies fed to converters made by the factory
// are seen by `rostopic echo` as the PointStamped, PoseStamped, /tf and Range messages.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "converter/converter_factory.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;

class EchoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TarnTest::InitRos("converter_echo_test"); }

    // Starts `rostopic echo -n 1 <topic>` in the background and feeds the body to the
    // converter every 100 ms until the tool has printed one message; returns its output.
    static std::string Echo(Tarn::PubConverter& converter, const std::vector<uint8_t>& body, const std::string& topic)
    {
        // TARN_TEST_WORKDIR chooses where the output files go; without it they land in the current
        // working directory.
        const char* workdir = std::getenv("TARN_TEST_WORKDIR");
        // counter_ gives each call its own file, so one echo's output is never read as another's.
        const std::string out = std::string(workdir != nullptr ? workdir : ".") + "/echo" +
                                std::to_string(counter_++) + ".txt";
        // The trailing & backgrounds the tool, so system returns once the shell has started it.
        // timeout 30 ends the tool if no message ever arrives.
        const std::string command = "timeout 30 rostopic echo -n 1 " + topic + " > " + out + " 2>&1 &";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::string text;
        TarnTest::WaitUntil(
            [&] {
                // The body is fed again on every poll because the tool subscribes some time after
                // it starts, and a message published before it connects is not seen.
                EXPECT_EQ(TarnTest::ConvertBody(converter, body), 0);
                std::ifstream file(out);
                std::stringstream content;
                content << file.rdbuf();
                text = content.str();
                // rostopic prints "---" after a message. "ERROR" stops the wait early when the
                // tool fails; otherwise WaitUntil gives up after 30 s.
                return text.find("---") != std::string::npos || text.find("ERROR") != std::string::npos;
            },
            30.0);
        // The output is printed so that a failing expectation can be read against what the tool
        // actually showed.
        std::cout << "rostopic echo " << topic << ":\n" << text;
        return text;
    }

    static int counter_;
};

int EchoTest::counter_ = 0;

bool Has(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

TEST_F(EchoTest, RostopicEchoShowsTheConvertedMessages)
{
    // The data types are registered before the factory makes any converter.
    Tarn::RegisterDataTypes();
    Tarn::ConverterFactory factory;

    // Each converter is created from a type code and a topic. A null result stops the test at
    // once, because Echo dereferences it.
    auto point = factory.CreateConverter(4, "/echo_point");
    ASSERT_NE(point, nullptr);
    const auto pointBody = BodyBuilder().Header(1, 1700000000, 5, "/odom").F64(1.5).F64(2.5).F64(3.5).Bytes();
    const auto pointText = Echo(*point, pointBody, "/echo_point");
    // The leading slash of "/odom" is gone from the published frame id.
    EXPECT_TRUE(Has(pointText, "frame_id: \"odom\"")) << pointText;
    EXPECT_TRUE(Has(pointText, "secs: 1700000000")) << pointText;
    // rostopic indents nested fields under their parent, so the three coordinates are matched
    // together with their line breaks and indentation.
    EXPECT_TRUE(Has(pointText, "x: 1.5\n  y: 2.5\n  z: 3.5")) << pointText;

    auto pose = factory.CreateConverter(7, "/echo_pose");
    ASSERT_NE(pose, nullptr);
    const auto poseBody = BodyBuilder()
                              .Header(1, 1700000000, 5, "map")
                              .F64(10.0).F64(20.0).F64(0.5)
                              .F64(0.0).F64(0.0).F64(0.7071).F64(0.7071)
                              .Bytes();
    const auto poseText = Echo(*pose, poseBody, "/echo_pose");
    EXPECT_TRUE(Has(poseText, "frame_id: \"map\"")) << poseText;
    // Position fields sit one level deeper, under pose, hence the wider indent.
    EXPECT_TRUE(Has(poseText, "x: 10.0\n    y: 20.0\n    z: 0.5")) << poseText;
    EXPECT_TRUE(Has(poseText, "z: 0.7071\n    w: 0.7071")) << poseText;

    auto range = factory.CreateConverter(15, "/echo_range");
    ASSERT_NE(range, nullptr);
    const auto rangeBody = BodyBuilder().Header(1, 1700000000, 5, "sonar").U8(0).F32(0.5F).F32(0.25F).F32(4.0F)
                               .F32(2.0F).Bytes();
    const auto rangeText = Echo(*range, rangeBody, "/echo_range");
    EXPECT_TRUE(Has(rangeText, "frame_id: \"sonar\"")) << rangeText;
    // Matched as one block, this checks that each value in the body lands in its field. The byte 0
    // becomes radiation_type, then field_of_view, min_range, max_range and range follow in the
    // order they were written.
    EXPECT_TRUE(Has(rangeText, "radiation_type: 0\nfield_of_view: 0.5\nmin_range: 0.25\nmax_range: 4.0\nrange: 2.0"))
        << rangeText;
}

TEST_F(EchoTest, RostopicEchoShowsTheTransformOnTf)
{
    // rostopic decodes /tf with the Python module of tf2_msgs (Debian: python3-tf2-msgs).
    if (std::system("/usr/bin/python3 -c 'import tf2_msgs.msg' > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the Python message module tf2_msgs is not installed; rostopic cannot decode /tf";
    }
    Tarn::RegisterDataTypes();
    Tarn::ConverterFactory factory;
    // The topic handed to the factory is not where the transform appears; the echo below listens
    // on /tf.
    auto tf = factory.CreateConverter(8, "/echo_tf_ignored");
    ASSERT_NE(tf, nullptr);
    // After the header comes a 64-byte child frame text, then the translation and the rotation as
    // doubles.
    const auto tfBody = BodyBuilder()
                            .Header(1, 1700000000, 5, "/map")
                            .Text("base_link", 64)
                            .F64(100.0).F64(-50.0).F64(0.0)
                            .F64(0.0).F64(0.0).F64(0.0).F64(1.0)
                            .Bytes();
    const auto tfText = Echo(*tf, tfBody, "/tf");
    // The single leading slash is removed from the parent frame id here too.
    EXPECT_TRUE(Has(tfText, "frame_id: \"map\"")) << tfText;
    EXPECT_TRUE(Has(tfText, "child_frame_id: \"base_link\"")) << tfText;
    EXPECT_TRUE(Has(tfText, "x: 100.0\n        y: -50.0")) << tfText;
}

}  // namespace
