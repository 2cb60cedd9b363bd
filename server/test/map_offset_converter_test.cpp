// The "CoordsOffset" converter on a real roscore with the real filter file at its installed
// place ("config" beside the directory of this test program): offsets stored in the server's
// filter and mirrored in the ROS parameters, the file reread on every packet and on
// "TopicRefreshMap", refusals that change nothing, and offsets changed while converters on
// eight worker threads shift their points.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include <geometry_msgs/PointStamped.h>
#include <tf2_msgs/TFMessage.h>

#include "common/file_handler.h"
#include "common/logger.h"
#include "common/map_offset_filter_setting_file.h"
#include "converter/converter_factory.h"
#include "converter/offset_converter.h"
#include "converter/point_converter.h"
#include "converter/tf_converter.h"
#include "support/body_builder.h"
#include "support/converter_support.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::BodyBuilder;
using TarnTest::ConvertBody;
using TarnTest::LogCapture;
using TarnTest::MessageWaiter;
using TarnTest::WaitUntil;

const std::string NBSP = "\xC2\xA0";
const std::string PARSE_FAILED = "Failed to parse the JSON file.";

std::vector<uint8_t> OffsetBody(double x, double y)
{
    return BodyBuilder().F64(x).F64(y).Bytes();
}

std::vector<uint8_t> PointBody(double x, double y, double z)
{
    return BodyBuilder().Header(1, 2, 3, "map").F64(x).F64(y).F64(z).Bytes();
}

// InternalTf: header with the parent frame, child frame id (64), translation, rotation.
std::vector<uint8_t> TfBody(const std::string& child, double x, double y, double z)
{
    return BodyBuilder().Header(1, 2, 3, "map").Text(child, 64).F64(x).F64(y).F64(z).F64(0).F64(0).F64(0).F64(1)
        .Bytes();
}

std::string JsonList(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    }
    return text + "]";
}

double Param(const std::string& name)
{
    double value = std::nan("");
    EXPECT_TRUE(ros::param::get(name, value)) << name;
    return value;
}

class MapOffsetConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TarnTest::InitRos("map_offset_converter_test");
        // The "TopicRefreshMap" callbacks run on the global queue, as inside the server's ros::spin.
        spinner_ = new ros::AsyncSpinner(1);
        spinner_->start();
    }
    static void TearDownTestSuite()
    {
        spinner_->stop();
        delete spinner_;
        spinner_ = nullptr;
    }

    void SetUp() override
    {
        path_ = Tarn::OffsetConverter::FilterFilePath();
        const std::string directory = path_.substr(0, path_.rfind('/'));
        ::mkdir(directory.c_str(), 0755);
        ros::param::del("offsetX");
        ros::param::del("offsetY");
    }
    void TearDown() override { std::remove(path_.c_str()); }

    void WriteFile(const std::string& content) const
    {
        std::ofstream file(path_, std::ios::trunc);
        file << content;
    }
    void WriteLists(const std::vector<std::string>& topics, const std::vector<std::string>& frames) const
    {
        WriteFile("{\n    \"topics\": " + JsonList(topics) + ",\n    \"tf_child_frame_id\": " + JsonList(frames) +
                  "\n}\n");
    }

    static std::unique_ptr<Tarn::PubConverter> NewOffsetConverter(Tarn::MapOffsetFilterSettingFile& filter,
        bool rangeCheck = true)
    {
        Tarn::RegisterDataTypes();
        static Tarn::ConverterFactory factory;
        Tarn::ConverterSetup setup = TarnTest::Setup(&filter, rangeCheck);
        setup.dataType = 25;
        auto converter = factory.CreateConverter(25, "/coords_offset", setup);
        EXPECT_NE(dynamic_cast<Tarn::OffsetConverter*>(converter.get()), nullptr);
        return converter;
    }

    std::string path_;
    static ros::AsyncSpinner* spinner_;
};

ros::AsyncSpinner* MapOffsetConverterTest::spinner_ = nullptr;

TEST_F(MapOffsetConverterTest, OffsetsAreStoredMirroredAndAppliedToListedTopicsOnly)
{
    WriteLists({"/points", "//poses", "points"}, {"/base_link"});
    Tarn::MapOffsetFilterSettingFile filter;
    auto offsets = NewOffsetConverter(filter);
    // Before the first packet: the parameters show the offsets in force (none yet), the file
    // is named but not read.
    EXPECT_EQ(Param("/offsetX"), 0.0);
    EXPECT_EQ(Param("/offsetY"), 0.0);
    EXPECT_TRUE(filter.GetNeedModifiedTopics().empty());
    EXPECT_EQ(filter.GetFilePath(), Tarn::FileHander::GetExecutablePath() + "/../config/map_offset_filter_setting.json");

    LogCapture capture;
    ASSERT_EQ(ConvertBody(*offsets, OffsetBody(100.5, -20.0)), 0);
    EXPECT_EQ(Param("/offsetX"), 100.5);
    EXPECT_EQ(Param("/offsetY"), -20.0);
    EXPECT_EQ(filter.GetXOffset(), 100.5);
    EXPECT_EQ(filter.GetYOffset(), -20.0);
    EXPECT_EQ(filter.GetNeedModifiedTopics(), (std::vector<std::string>{"points", "poses", "points"}));
    EXPECT_EQ(filter.GetNeedModifiedTfChildFrameIds(), std::vector<std::string>{"base_link"});
    const std::string record = "\nOffset received:\n    xOffset = 100.500000\n    yOffset = -20.000000\n"
                               "Topic(s) whose coordinate values are modified based on the preceding offsets :\n"
                               "    points\n    poses\n    points\n"
                               "ChildFrameId(s) whose coordinate values are modified based on the preceding offsets :\n"
                               "    base_link\n";
    const auto entries = capture.Entries("MapOffset");
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].level, "Info");
    EXPECT_EQ(entries[0].text, Tarn::Logger::EscapeControlCharacters(record));

    // A listed and an unlisted topic, and a listed and an unlisted child frame id.
    MessageWaiter<geometry_msgs::PointStamped> listed("/points");
    MessageWaiter<geometry_msgs::PointStamped> unlisted("/points_other");
    MessageWaiter<tf2_msgs::TFMessage> tf("/tf");
    Tarn::PointConverter listedConverter("/points", TarnTest::Setup(&filter));
    Tarn::PointConverter unlistedConverter("/points_other", TarnTest::Setup(&filter));
    Tarn::TfConverter tfConverter(TarnTest::Setup(&filter));
    ASSERT_TRUE(listed.WaitForPublishers());
    ASSERT_TRUE(unlisted.WaitForPublishers());
    ASSERT_TRUE(tf.WaitForPublishers());
    // 50050 is out of range as sent and inside once shifted: the shift comes first.
    EXPECT_EQ(ConvertBody(listedConverter, PointBody(50050.5, 1.0, 3.0)), 0);
    EXPECT_EQ(ConvertBody(unlistedConverter, PointBody(50050.5, 1.0, 3.0)), -1);
    EXPECT_EQ(ConvertBody(unlistedConverter, PointBody(150.5, 1.0, 3.0)), 0);
    EXPECT_EQ(ConvertBody(tfConverter, TfBody("base_link", 200.5, 30.0, 4.0)), 0);
    EXPECT_EQ(ConvertBody(tfConverter, TfBody("/odom", 200.5, 30.0, 4.0)), 0);
    ASSERT_TRUE(listed.WaitForMessages(1));
    ASSERT_TRUE(unlisted.WaitForMessages(1));
    ASSERT_TRUE(tf.WaitForMessages(2));
    EXPECT_EQ(listed.Messages()[0].point.x, 49950.0);
    EXPECT_EQ(listed.Messages()[0].point.y, 21.0);
    EXPECT_EQ(listed.Messages()[0].point.z, 3.0);
    EXPECT_EQ(unlisted.Messages()[0].point.x, 150.5);
    EXPECT_EQ(unlisted.Messages()[0].point.y, 1.0);
    EXPECT_EQ(tf.Messages()[0].transforms[0].transform.translation.x, 100.0);
    EXPECT_EQ(tf.Messages()[0].transforms[0].transform.translation.y, 50.0);
    EXPECT_EQ(tf.Messages()[0].transforms[0].transform.translation.z, 4.0);
    EXPECT_EQ(tf.Messages()[1].transforms[0].transform.translation.x, 200.5);
    EXPECT_EQ(tf.Messages()[1].transforms[0].transform.translation.y, 30.0);
}

TEST_F(MapOffsetConverterTest, RefusedBodiesChangeNothing)
{
    WriteLists({"a"}, {"b"});
    Tarn::MapOffsetFilterSettingFile filter;
    auto offsets = NewOffsetConverter(filter);
    ASSERT_EQ(ConvertBody(*offsets, OffsetBody(1.5, 2.5)), 0);
    WriteLists({"changed"}, {"changed"});

    const auto full = OffsetBody(9.0, 9.0);
    const std::string suffix = ". Check whether jox-lib and Tarn versions are matched.";
    struct Case {
        std::vector<uint8_t> body;
        std::vector<std::string> mapOffsetTexts;
        std::vector<std::string> validationTexts;
    };
    const std::vector<Case> cases = {
        {std::vector<uint8_t>(full.begin(), full.begin() + 15),
            {"An incomplete InternalCoordsOffset buffer is obtained. The expected length is 16, and the actual "
             "length is 15" + suffix},
            {}},
        {BodyBuilder().Raw(full.data(), full.size()).U8(0).Bytes(),
            {"An incomplete InternalCoordsOffset buffer is obtained. The expected length is 16, and the actual "
             "length is 17" + suffix},
            {}},
        {OffsetBody(60000000.0, 0.0), {},
            {"The offset in the x direction (60000000.0000000000000000) is out of range. Adjust the value to "
             "ensure it is within [-50000000, 50000000]."}},
        {OffsetBody(0.0, -50000000.5), {},
            {"The offset in the y direction (-50000000.5000000000000000) is out of range. Adjust the value to "
             "ensure it is within [-50000000, 50000000]."}},
    };
    LogCapture capture;
    for (const auto& c : cases) {
        capture.Clear();
        EXPECT_EQ(ConvertBody(*offsets, c.body), -1);
        EXPECT_EQ(capture.Texts("MapOffset"), c.mapOffsetTexts);
        EXPECT_EQ(capture.Texts("DataValidation"), c.validationTexts);
    }
    capture.Clear();
    const uint8_t* none = nullptr;
    EXPECT_EQ(offsets->Convert(none, 16), -1);
    EXPECT_EQ(capture.Texts("MapOffset"),
        std::vector<std::string>{"The input parameter \"const uint8_t *buffer\" in OffsetConverter is null. Check "
                                 "whether jox-lib has sent data." + NBSP});

    EXPECT_EQ(filter.GetXOffset(), 1.5);
    EXPECT_EQ(filter.GetYOffset(), 2.5);
    EXPECT_EQ(Param("/offsetX"), 1.5);
    EXPECT_EQ(Param("/offsetY"), 2.5);
    EXPECT_EQ(filter.GetNeedModifiedTopics(), std::vector<std::string>{"a"});
    EXPECT_EQ(filter.GetNeedModifiedTfChildFrameIds(), std::vector<std::string>{"b"});

    // The bounds themselves pass; with the verification off, any offset is stored.
    EXPECT_EQ(ConvertBody(*offsets, OffsetBody(50000000.0, -50000000.0)), 0);
    EXPECT_EQ(Param("/offsetX"), 50000000.0);
    auto unchecked = NewOffsetConverter(filter, false);
    EXPECT_EQ(ConvertBody(*unchecked, OffsetBody(60000000.0, 1.0)), 0);
    EXPECT_EQ(filter.GetXOffset(), 60000000.0);
    EXPECT_EQ(Param("/offsetX"), 60000000.0);
}

TEST_F(MapOffsetConverterTest, MissingOrBrokenFileKeepsTheListsAndSetsTheOffsets)
{
    WriteLists({"kept_topic"}, {"kept_frame"});
    Tarn::MapOffsetFilterSettingFile filter;
    auto offsets = NewOffsetConverter(filter);
    ASSERT_EQ(ConvertBody(*offsets, OffsetBody(1.0, 2.0)), 0);

    const std::vector<std::string> broken = {
        "",                                                         // empty
        "{\"topics\": [\"new\"], \"tf_child_frame_id\": [\"new\"]",  // cut off
        "[\"new\"]",                                                // no object
        "{\"tf_child_frame_id\": [\"new\"]}",                       // no topics
    };
    LogCapture capture;
    double x = 10.0;
    for (const auto& content : broken) {
        WriteFile(content);
        capture.Clear();
        EXPECT_EQ(ConvertBody(*offsets, OffsetBody(x, -x)), -1) << content;
        EXPECT_EQ(capture.Entries("MapOffset").back().text, PARSE_FAILED) << content;
        EXPECT_EQ(capture.Entries("MapOffset").back().level, "Error");
        // The new offsets are in force and shown; the lists are the last good file's.
        EXPECT_EQ(filter.GetXOffset(), x);
        EXPECT_EQ(Param("/offsetX"), x);
        EXPECT_EQ(Param("/offsetY"), -x);
        EXPECT_EQ(filter.GetNeedModifiedTopics(), std::vector<std::string>{"kept_topic"}) << content;
        EXPECT_EQ(filter.GetNeedModifiedTfChildFrameIds(), std::vector<std::string>{"kept_frame"}) << content;
        x += 1.0;
    }
    std::remove(path_.c_str());
    capture.Clear();
    EXPECT_EQ(ConvertBody(*offsets, OffsetBody(5.0, 6.0)), -1);
    EXPECT_EQ(capture.Entries("MapOffset").back().text, PARSE_FAILED);
    EXPECT_EQ(filter.GetNeedModifiedTopics(), std::vector<std::string>{"kept_topic"});
    EXPECT_EQ(Param("/offsetY"), 6.0);
}

TEST_F(MapOffsetConverterTest, RefreshMessageRereadsTheFileWhileAConverterLives)
{
    WriteLists({"first"}, {});
    Tarn::MapOffsetFilterSettingFile filter;
    ros::NodeHandle nodeHandle;
    ros::Publisher refresh = nodeHandle.advertise<geometry_msgs::PointStamped>("TopicRefreshMap", 10);
    const auto sendRefresh = [&refresh] { refresh.publish(geometry_msgs::PointStamped()); };

    {
        auto offsets = NewOffsetConverter(filter);
        ASSERT_TRUE(WaitUntil([&] { return refresh.getNumSubscribers() >= 1; }, 10.0));
        // The refresh reads the file, with no offset packet yet.
        sendRefresh();
        ASSERT_TRUE(WaitUntil([&] { return filter.IsTopicNeedApplyOffset("first"); }, 5.0));

        WriteLists({"first", "/added"}, {"frame"});
        sendRefresh();
        ASSERT_TRUE(WaitUntil([&] { return filter.IsTopicNeedApplyOffset("/added"); }, 5.0));
        EXPECT_TRUE(filter.IsChildFrameIdNeedApplyOffset("frame"));

        // A broken file on refresh: logged, lists kept.
        LogCapture capture;
        WriteFile("{ not json");
        sendRefresh();
        // The JSON reader logs its own lines first; the reload's line closes the report.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto texts = capture.Texts("MapOffset");
                return !texts.empty() && texts.back() == PARSE_FAILED;
            },
            5.0));
        EXPECT_TRUE(filter.IsTopicNeedApplyOffset("added"));
    }
    // With its converter gone, nothing subscribes the refresh any more.
    ASSERT_TRUE(WaitUntil([&] { return refresh.getNumSubscribers() == 0; }, 10.0));
    WriteLists({"late"}, {});
    sendRefresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(filter.IsTopicNeedApplyOffset("late"));
    EXPECT_TRUE(filter.IsTopicNeedApplyOffset("added"));
}

TEST_F(MapOffsetConverterTest, NewConverterShowsTheOffsetsInForce)
{
    WriteLists({"p"}, {});
    Tarn::MapOffsetFilterSettingFile filter;
    auto first = NewOffsetConverter(filter);
    ASSERT_EQ(ConvertBody(*first, OffsetBody(7.25, -8.5)), 0);
    // A second client's converter: the filter still applies 7.25/-8.5, so the parameters
    // must not fall back to 0 until that client sends its own offsets.
    auto second = NewOffsetConverter(filter);
    EXPECT_EQ(Param("/offsetX"), 7.25);
    EXPECT_EQ(Param("/offsetY"), -8.5);
    ASSERT_EQ(ConvertBody(*second, OffsetBody(3.0, 4.0)), 0);
    EXPECT_EQ(Param("/offsetX"), 3.0);
    EXPECT_EQ(Param("/offsetY"), 4.0);
    // The offsets outlive the converter that set them.
    second.reset();
    EXPECT_EQ(filter.GetXOffset(), 3.0);
    EXPECT_EQ(filter.GetYOffset(), 4.0);
}

// Offsets and the file change while eight converters shift points on their own threads.
// Every published point must be shifted by offsets that were in force at some time (the
// pairs written are (k, k) and each value is read from the filter when it is used), and in
// the end the parameters, the filter and the last packet agree.
TEST_F(MapOffsetConverterTest, OffsetsChangeWhileEightWorkersConvert)
{
    constexpr int WORKERS = 8;
    constexpr int POINTS = 200;
    constexpr int UPDATES = 60;
    std::vector<std::string> topics;
    for (int i = 0; i < WORKERS; ++i) {
        topics.push_back("concurrent_" + std::to_string(i));
    }
    WriteLists(topics, {});
    Tarn::MapOffsetFilterSettingFile filter;
    auto first = NewOffsetConverter(filter);
    ASSERT_EQ(ConvertBody(*first, OffsetBody(0.0, 0.0)), 0);

    std::vector<std::unique_ptr<MessageWaiter<geometry_msgs::PointStamped>>> waiters;
    std::vector<std::unique_ptr<Tarn::PointConverter>> converters;
    for (const auto& topic : topics) {
        waiters.push_back(std::make_unique<MessageWaiter<geometry_msgs::PointStamped>>("/" + topic));
        converters.push_back(std::make_unique<Tarn::PointConverter>("/" + topic, TarnTest::Setup(&filter)));
    }
    for (auto& waiter : waiters) {
        ASSERT_TRUE(waiter->WaitForPublishers());
    }
    ros::NodeHandle nodeHandle;
    ros::Publisher refresh = nodeHandle.advertise<geometry_msgs::PointStamped>("TopicRefreshMap", 10);
    ASSERT_TRUE(WaitUntil([&] { return refresh.getNumSubscribers() >= 1; }, 10.0));

    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    std::vector<int> failures(WORKERS, 0);
    for (int w = 0; w < WORKERS; ++w) {
        workers.emplace_back([&, w] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < POINTS; ++i) {
                if (ConvertBody(*converters[w], PointBody(1000.0 + i, 2000.0 + i, 0.0)) != 0) {
                    ++failures[w];
                }
            }
        });
    }
    // Two more writers: a second client's converter (created and used on this thread, as
    // a new connection would be) and the reload callback on the spinner thread.
    std::thread updater([&] {
        while (!go) {
            std::this_thread::yield();
        }
        for (int k = 1; k <= UPDATES; ++k) {
            auto other = NewOffsetConverter(filter);
            ConvertBody(*other, OffsetBody(k, k));
            refresh.publish(geometry_msgs::PointStamped());
        }
    });
    go = true;
    for (auto& worker : workers) {
        worker.join();
    }
    updater.join();
    ASSERT_EQ(ConvertBody(*first, OffsetBody(UPDATES + 1, UPDATES + 1)), 0);

    for (int w = 0; w < WORKERS; ++w) {
        EXPECT_EQ(failures[w], 0);
        ASSERT_TRUE(waiters[w]->WaitForMessages(POINTS, 20.0)) << w;
        for (int i = 0; i < POINTS; ++i) {
            const auto& point = waiters[w]->Messages()[i].point;
            const double dx = 1000.0 + i - point.x;
            const double dy = 2000.0 + i - point.y;
            EXPECT_TRUE(dx >= 0 && dx <= UPDATES && dx == std::floor(dx)) << dx;
            EXPECT_TRUE(dy >= 0 && dy <= UPDATES && dy == std::floor(dy)) << dy;
        }
    }
    EXPECT_EQ(filter.GetXOffset(), UPDATES + 1.0);
    EXPECT_EQ(Param("/offsetX"), UPDATES + 1.0);
    EXPECT_EQ(Param("/offsetY"), UPDATES + 1.0);
    EXPECT_EQ(filter.GetNeedModifiedTopics(), topics);
}

}  // namespace
