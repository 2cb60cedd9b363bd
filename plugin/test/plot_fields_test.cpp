// The plot's data layer on messages serialized by roscpp and on crafted definitions: the
// parser cache, the field tree, the shared field-text functions, the data store and the
// data handler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <custom/PlotData.h>
#include <custom/VehicleStatus.h>
#include <ros/serialization.h>
#include <sensor_msgs/Imu.h>
#include <topic_tools/shape_shifter.h>

#include "plot_plugin/plot_data.h"
#include "plot_plugin/plot_data_handler.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_parsers.h"
#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/msg_viewer.h"
#include "support/rviz_test_host.h"

using tarnview::PlotData;
using tarnview::PlotDataHandler;
using tarnview::PlotGlobal;
using tarnview::PlotModel;
using tarnview::PlotParsers;
using tarnview::PlotTopicMsg;
using tarnview::PlotTopicToMsg;
using KeyValues = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;
using msg_viewer_test::Bytes;
using msg_viewer_test::Shifter;

namespace {

// Debug lines (the nested-array refusal) are wanted here; set before the logger is first used.
const bool kDebugLevel = (setenv("QBX_TOOL_LOG_LEVEL", "Debug", 1), true);

// Serializes a roscpp message into a byte buffer of exactly its serialized length and wraps those
// bytes with the message's type name, definition and MD5 sum, so the parsers see what a subscriber
// would hand on.
template <typename T>
topic_tools::ShapeShifter Shift(const T& message)
{
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(message));
    ros::serialization::OStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(stream, message);
    return Shifter(ros::message_traits::DataType<T>::value(), ros::message_traits::Definition<T>::value(), bytes,
                   ros::message_traits::MD5Sum<T>::value());
}

using LogCapture = tarnview_test::CoutCapture;

// A parser cache and the map a subscriber hands on: parses messages as a subscriber does.
struct Rig {
    // Caches one parser per topic; the deserialized messages live here.
    PlotParsers parsers;
    // Maps each topic to the parser cache's slot for its latest message, as the handler expects.
    PlotTopicToMsg parsed;
    PlotDataHandler handler;

    // Registers the topic's parser (the call is repeated on every message) and then stores a
    // pointer to the deserialized slot. The slot is reused for the topic, so the pointer keeps
    // pointing at the newest message.
    void Parse(const std::string& topic, const topic_tools::ShapeShifter& message, int maxArraySize = 100)
    {
        parsers.registerParser(topic, message, maxArraySize);
        parsed[topic] = &parsers.deserializeMessage(topic, message);
    }
    // Sets up the handler as the panel would: the selected fields and their types per topic, the
    // table array (hasArrayField is true only for a non-empty name), the captured array element,
    // the frame counters and the loaded fields.
    void Select(const std::map<std::string, std::vector<std::string>>& fields,
                const std::map<std::string, std::map<std::string, std::string>>& types = {},
                const std::string& array = std::string(), const std::string& capture = std::string())
    {
        handler.topicFields = fields;
        handler.fieldTypes = types;
        handler.hasArrayField = !array.empty();
        handler.arrayName = array;
        handler.UpdateCaptureArray(capture, std::string());
        handler.InitCountDataFrame();
        handler.SetLoadedTopicsFields(fields);
    }
    void Receive(const std::string& topic, const topic_tools::ShapeShifter& message, int maxArraySize = 100)
    {
        Parse(topic, message, maxArraySize);
        // The 100 passed here is the handler's own array maximum, separate from the parser's
        // maxArraySize.
        handler.DisplaySelectedData(parsed, topic, 100);
    }
    // Returns the topic's key/value pairs, or an empty list if the handler has stored none for
    // that topic.
    KeyValues Pairs(const std::string& topic) const
    {
        const auto& all = handler.GetPlotData().GetKeyValueData();
        auto found = all.find(topic);
        return found == all.end() ? KeyValues() : found->second;
    }
};

// The field tree's example topic: a constant, a string, a header with a sequence number
// and a stamp, an array of numbers and an array of messages holding a scalar and an array.
const char* const kTreeDefinition =
    "int32 c=5\nstring s\ntest/H h\nfloat64[] a\ntest/M[] m\n"
    "================\nMSG: test/H\nuint32 seq\ntime stamp\n"
    "================\nMSG: test/M\nfloat64 x\nfloat64[] v\n";

// Encodes the bytes in definition order; the constant c takes no bytes.
std::vector<uint8_t> TreeBytes()
{
    Bytes b;
    b.Put<int32_t>(0);  // s: empty
    // Header h: seq 7, then stamp secs 100 and nsecs 5.
    b.Put<uint32_t>(7).Put<uint32_t>(100).Put<uint32_t>(5);
    // Array a: a length of 2, then 1.5 and 2.5.
    b.Put<uint32_t>(2).Put<double>(1.5).Put<double>(2.5);
    // Array m: one element with x = 3.0 and an inner array v of length 1 holding 4.0.
    b.Put<uint32_t>(1).Put<double>(3.0).Put<uint32_t>(1).Put<double>(4.0);
    return b.data;
}

// /t objects[].pos.x, values[], speed, header stamp, a duration and a byte array.
const char* const kObjectsDefinition =
    "test/Header header\ntest/Obj[] objects\nfloat64[] values\nfloat64 speed\nduration d\nuint8[] raw\n"
    "================\nMSG: test/Header\nuint32 seq\ntime stamp\nstring frame_id\n"
    "================\nMSG: test/Obj\ntest/P pos\n"
    "================\nMSG: test/P\nfloat64 x\n";

// Fills the definition in order: a header with seq 1, the given stamp and frame_id "f"; one object
// per x; values fixed at {7.0, 8.0}; speed; the duration as two int32 parts; the raw bytes with
// their length.
std::vector<uint8_t> ObjectsBytes(uint32_t stampSec, uint32_t stampNsec, std::vector<double> xs, double speed,
                                  int32_t dSec = 0, int32_t dNsec = 0, std::vector<uint8_t> raw = {})
{
    Bytes b;
    b.Put<uint32_t>(1).Put<uint32_t>(stampSec).Put<uint32_t>(stampNsec).Text("f");
    b.Put<uint32_t>(static_cast<uint32_t>(xs.size()));
    for (double x : xs) {
        b.Put<double>(x);
    }
    b.Put<uint32_t>(2).Put<double>(7.0).Put<double>(8.0);
    b.Put<double>(speed);
    b.Put<int32_t>(dSec).Put<int32_t>(dNsec);
    b.Put<uint32_t>(static_cast<uint32_t>(raw.size()));
    for (uint8_t r : raw) {
        b.Put<uint8_t>(r);
    }
    return b.data;
}

topic_tools::ShapeShifter Objects(uint32_t stampSec, uint32_t stampNsec, std::vector<double> xs, double speed,
                                  int32_t dSec = 0, int32_t dNsec = 0, std::vector<uint8_t> raw = {})
{
    return Shifter("test/Objects", kObjectsDefinition,
                   ObjectsBytes(stampSec, stampNsec, std::move(xs), speed, dSec, dNsec, std::move(raw)));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Field tree

TEST(PlotModel, ExampleTopicGivesItsPlottableFieldsInOrder)
{
    Rig rig;
    rig.Parse("/t", Shifter("test/T", kTreeDefinition, TreeBytes()));
    PlotModel model;
    LogCapture log;
    // The first build with a new topic returns true.
    EXPECT_TRUE(model.SetupModelData(rig.parsed));
    // The fields follow the definition, depth first. The constant and the string give no field,
    // and the nested array /t/m/v is refused with the Debug line checked below.
    EXPECT_EQ((QList<QString> {"/t/h/seq", "/t/h/stamp/nsecs", "/t/h/stamp/secs", "/t/a", "/t/m/x"}),
              model.GetAllFields());
    EXPECT_EQ(1, log.Count("[Debug][Plot] Nest array not support, field name:/t/m/v"));
    const PlotTopicMsg* root = model.GetTopicTrees().at("/t");
    EXPECT_EQ("test/T", root->GetType());
    // The constant has no node; the string has one but is not plottable.
    std::vector<std::string> names;
    for (const PlotTopicMsg* child : root->GetFields()) {
        names.push_back(child->GetName());
    }
    // The constant gets no node, and the string gets a node but no plottable field.
    EXPECT_EQ((std::vector<std::string> {"s", "h", "a", "m"}), names);
    PlotTopicMsg* secs = model.GetTopicMsg("/t/h/stamp/secs");
    ASSERT_NE(nullptr, secs);
    EXPECT_EQ("/t", secs->GetTopicName());
    EXPECT_EQ("/t", root->GetTopicName());
    // Each part of a stamp reports the stamp's type "time", and an array reports its element type
    // with brackets.
    EXPECT_EQ("time", PlotGlobal::GetFieldType(*secs));
    EXPECT_EQ("float64[]", PlotGlobal::GetFieldType(*model.GetTopicMsg("/t/a")));
    // A field inside an array of messages names that array as its parent; the array itself has
    // none.
    EXPECT_EQ("/t/m", PlotGlobal::GetParentArrayName(*model.GetTopicMsg("/t/m/x")));
    EXPECT_EQ("", PlotGlobal::GetParentArrayName(*model.GetTopicMsg("/t/a")));
    // Addfield(nullptr) and SetParent(nullptr) change nothing.
    PlotTopicMsg lone("n", "int32");
    lone.Addfield(nullptr);
    lone.SetParent(nullptr);
    EXPECT_FALSE(lone.HasChild());
    EXPECT_EQ(nullptr, lone.GetParent());
}

TEST(PlotModel, RebuildsOnlyForNewTopicsAndLooksFieldsUp)
{
    PlotModel model;
    PlotTopicToMsg none;
    // With no topics both calls return true and give no fields.
    EXPECT_TRUE(model.SetupModelData(none));
    EXPECT_TRUE(model.SetupModelData(none));
    EXPECT_TRUE(model.GetAllFields().isEmpty());

    Rig rig;
    rig.Parse("/t", Shifter("test/T", kTreeDefinition, TreeBytes()));
    EXPECT_TRUE(model.SetupModelData(rig.parsed));
    PlotTopicMsg* before = model.GetTopicMsg("/t/a");
    // The same set of topics gives false and keeps the nodes: the pointer looked up earlier is
    // still the one returned.
    EXPECT_FALSE(model.SetupModelData(rig.parsed));
    EXPECT_EQ(before, model.GetTopicMsg("/t/a"));

    sensor_msgs::Imu imu;
    rig.Parse("/a/imu", Shift(imu));
    // A new topic rebuilds every tree, so /t/a is only checked to exist again, not to be the same
    // node.
    EXPECT_TRUE(model.SetupModelData(rig.parsed));
    // Every topic was built again; topics in name order.
    EXPECT_EQ(QString("/a/imu/header/seq"), model.GetAllFields().front());
    EXPECT_EQ(QString("/t/m/x"), model.GetAllFields().back());
    EXPECT_NE(nullptr, model.GetTopicMsg("/t/a"));

    LogCapture log;
    EXPECT_EQ(nullptr, model.GetTopicMsg("/none/x"));
    // An empty name returns null without an error line; only "/none/x" is logged.
    EXPECT_EQ(nullptr, model.GetTopicMsg(""));
    EXPECT_EQ(1, log.Count("[Error][Plot] Invalid field name:/none/x"));
    EXPECT_EQ(1, log.Count("Invalid field name:"));
    model.SaveField(nullptr);
    EXPECT_EQ(1, log.Count("[Error][Plot] Invalid node"));
}

TEST(PlotModel, RealMessagesAndANamespacedTopic)
{
    Rig rig;
    sensor_msgs::Imu imu;
    custom::VehicleStatus status;
    custom::PlotData curves;
    rig.Parse("/vehicle/imu", Shift(imu));
    rig.Parse("/TopicVehicleInfo", Shift(status));
    rig.Parse("/plot", Shift(curves));
    PlotModel model;
    ASSERT_TRUE(model.SetupModelData(rig.parsed));
    const QList<QString>& fields = model.GetAllFields();
    for (const char* field : {"/vehicle/imu/linear_acceleration/x", "/vehicle/imu/header/stamp/secs",
                              "/vehicle/imu/orientation_covariance", "/TopicVehicleInfo/vehicleSpeed",
                              "/TopicVehicleInfo/gear", "/plot/firstCurve/xValue", "/plot/meanSquareDifference"}) {
        EXPECT_TRUE(fields.contains(field)) << field;
    }
    // String fields such as the header's frame_id are not plottable.
    EXPECT_FALSE(fields.contains("/TopicVehicleInfo/header/frame_id"));
    EXPECT_EQ("sensor_msgs/Imu", model.GetTopicTrees().at("/vehicle/imu")->GetType());
    // A namespaced topic keeps all its elements.
    EXPECT_EQ("/vehicle/imu", PlotGlobal::GetTopic("/vehicle/imu/linear_acceleration/x"));
    EXPECT_EQ("/plot", PlotGlobal::GetTopic("/plot/firstCurve/xValue.3"));
    EXPECT_EQ("/plot", PlotGlobal::GetTopic("/plot/firstCurve.3/xValue"));
}

// ---------------------------------------------------------------------------------------
// Parser cache

TEST(PlotParsers, FailedMessageLeavesTheLastGoodOneAndOtherTypesAreRefused)
{
    PlotParsers parsers;
    custom::VehicleStatus status;
    status.vehicleSpeed = 12.5;
    const auto good = Shift(status);
    parsers.registerParser("/s", good, 100);
    // This slot is expected to stay at the same address and keep its values through the failures
    // below.
    const PlotParsers::DeserializedMsg* slot = &parsers.deserializeMessage("/s", good);
    // Truncated bytes of the same type.
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(status));
    ros::serialization::OStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(stream, status);
    // Three bytes short of a full message, deserializing is expected to throw runtime_error and
    // leave the slot with the last good values.
    bytes.resize(bytes.size() - 3);
    const auto truncated = Shifter("custom/VehicleStatus", ros::message_traits::Definition<custom::VehicleStatus>::value(),
                                   bytes, ros::message_traits::MD5Sum<custom::VehicleStatus>::value());
    EXPECT_THROW(parsers.deserializeMessage("/s", truncated), std::runtime_error);
    auto speedOf = [](const PlotParsers::DeserializedMsg& msg) {
        for (const auto& value : msg.numericValues) {
            if (value.first == "/s/vehicleSpeed") {
                return value.second;
            }
        }
        return -1.0;
    };
    EXPECT_EQ(12.5, speedOf(*slot));
    // A second type on the topic: refused, the first parser stays.
    sensor_msgs::Imu imu;
    // Registering another type on the topic does not throw, but that message is refused and the
    // first parser's type stays.
    parsers.registerParser("/s", Shift(imu), 100);
    EXPECT_THROW(parsers.deserializeMessage("/s", Shift(imu)), std::runtime_error);
    EXPECT_EQ("custom/VehicleStatus", parsers.packs.at("/s").dataType);
    EXPECT_EQ(12.5, speedOf(*slot));
    status.vehicleSpeed = 3.0;
    // A good message of the original type is deserialized into the same slot again.
    EXPECT_EQ(slot, &parsers.deserializeMessage("/s", Shift(status)));
    EXPECT_EQ(3.0, speedOf(*slot));
    // 10000 is accepted as the array maximum and 10001 throws.
    EXPECT_NO_THROW(parsers.registerParser("/s", good, 10000));
    EXPECT_THROW(parsers.registerParser("/s", good, 10001), std::runtime_error);
}

// ---------------------------------------------------------------------------------------
// Data store

TEST(PlotData, CountersConstantsAndColumns)
{
    PlotData data;
    // Counting a topic that was never initialized records nothing.
    data.CountDataFrame("/t");
    EXPECT_TRUE(data.GetDataFrame().empty());
    data.InitDataFrame("/t", 0);
    data.CountDataFrame("/t");
    data.CountDataFrame("/t");
    data.CountDataFrame("/t");
    // Each update turns the count since the last update into the frequency and starts again: three
    // counts give 3, then 0; an unknown topic gives 0.
    data.UpdateDataFrequency();
    EXPECT_EQ(3, data.GetFrequency("/t"));
    data.UpdateDataFrequency();
    EXPECT_EQ(0, data.GetFrequency("/t"));
    EXPECT_EQ(0, data.GetFrequency("/none"));
    // Starting one below INT32_MAX, one more count resets the pair to (0, 0) rather than
    // overflowing.
    data.InitDataFrame("/t", std::numeric_limits<int32_t>::max() - 1);
    data.CountDataFrame("/t");
    EXPECT_EQ(std::make_pair(0, 0), data.GetDataFrame().at("/t"));

    data.InsertConstData("/t", "NAME", "7");
    // Constants are stored value first, then name.
    EXPECT_EQ((KeyValues {{"7", "NAME"}}), data.GetData().at("/t"));
    data.ClearConstData("/t");
    EXPECT_TRUE(data.GetData().at("/t").empty());
    data.InsertArrayData("/t/a.1", "2");
    data.ClearArrayData("/t/a.1");
    EXPECT_EQ("", data.GetArrayData("/t/a.1"));

    // The topic text is removed wherever it occurs: /x/x_pos gives the column _pos.
    data.InsertTableTitle("_pos");
    data.InsertTableTitle("/b");
    data.InsertRowData({"1", "2"});
    // Titles and row cells are put into the order of the given fields, "/x" stripped from each:
    // "/x/x_pos" loses both occurrences and becomes "_pos", and the row {"1", "2"} becomes {"2",
    // "1"}.
    data.SortTableData("/x", {"/x/b", "/x/x_pos"});
    EXPECT_EQ((std::vector<std::string> {"/b", "_pos"}), data.GetDisplayTitle());
    EXPECT_EQ((Rows {{"2", "1"}}), data.GetTableData());
    // A row longer than the titles is cut, not asserted.
    data.InsertRowData({"a", "b", "c"});
    // The earlier row keeps only its "/b" column, "2"; the new row is cut to its first column,
    // "a".
    data.SortTableData("/x", {"/x/b"});
    EXPECT_EQ((Rows {{"2"}, {"a"}}), data.GetTableData());
    // No field matches: no titles, empty rows.
    data.SortTableData("/x", {"/x/none"});
    EXPECT_TRUE(data.GetDisplayTitle().empty());
    EXPECT_EQ((Rows {{}, {}}), data.GetTableData());
}

// ---------------------------------------------------------------------------------------
// Data handler

TEST(PlotDataHandler, KeyValuesAreExactDoubles)
{
    Rig rig;
    // One selected scalar gives one pair keyed by the path after the topic.
    rig.Select({{"/t", {"/t/speed"}}});
    rig.Receive("/t", Objects(0, 0, {}, 12.5));
    EXPECT_EQ((KeyValues {{"/speed", "12.5"}}), rig.Pairs("/t"));
    rig.Receive("/t", Objects(0, 0, {}, 1234567.891));
    ASSERT_EQ(1U, rig.Pairs("/t").size());
    EXPECT_EQ(1234567.891, std::stod(rig.Pairs("/t")[0].second));
    // Values are written as the shortest text that reads back to the same double, e.g. 1234567.891
    // stays as written and 1234567.0 loses its decimal point.
    EXPECT_EQ("1234567.891", rig.Pairs("/t")[0].second);
    rig.Receive("/t", Objects(0, 0, {}, 1234567.0));
    EXPECT_EQ("1234567", rig.Pairs("/t")[0].second);
    rig.Receive("/t", Objects(0, 0, {}, 0.1 + 0.2));
    // 0.1 + 0.2 has no short text, so only the exact read-back is checked.
    EXPECT_EQ(0.1 + 0.2, std::stod(rig.Pairs("/t")[0].second));
    // A message of an unselected topic changes nothing of /t.
    rig.Receive("/u", Objects(0, 0, {}, 9.0));
    EXPECT_EQ(0.1 + 0.2, std::stod(rig.Pairs("/t")[0].second));
    // Four messages on /t give a frame count of 4; the /u message is not counted for /t.
    EXPECT_EQ(4, rig.handler.GetPlotData().GetDataFrame().at("/t").second);
    // A namespaced topic's key is the path after the whole topic.
    Rig nested;
    nested.Select({{"/vehicle/imu", {"/vehicle/imu/speed"}}});
    nested.Receive("/vehicle/imu", Objects(0, 0, {}, 2.0));
    EXPECT_EQ((KeyValues {{"/speed", "2"}}), nested.Pairs("/vehicle/imu"));
}

TEST(PlotDataHandler, ArrayRowsAndCapturedElements)
{
    Rig rig;
    // With /t/objects as the table array, each element becomes one row: x values 1.0 and 2.0 give
    // rows "1" and "2".
    rig.Select({{"/t", {"/t/objects/pos/x"}}}, {}, "/t/objects");
    rig.Receive("/t", Objects(0, 0, {1.0, 2.0}, 0));
    EXPECT_EQ((Rows {{"1"}, {"2"}}), rig.handler.GetPlotData().GetTableData());
    EXPECT_EQ((std::vector<std::string> {"/objects/pos/x"}), rig.handler.GetPlotData().GetDisplayTitle());

    Rig captured;
    // Capturing element 1 stores its value, "2", as array data instead of filling table rows.
    captured.Select({{"/t", {"/t/objects/pos/x"}}}, {}, "/t/objects", "/t/objects.1/pos/x");
    captured.Receive("/t", Objects(0, 0, {1.0, 2.0}, 0));
    EXPECT_EQ("2", captured.handler.GetPlotData().GetArrayData("/t/objects.1/pos/x"));
    EXPECT_TRUE(captured.handler.GetPlotData().GetTableData().empty());
    // A message without that element leaves it without text.
    captured.Receive("/t", Objects(0, 0, {1.0}, 0));
    EXPECT_EQ("", captured.handler.GetPlotData().GetArrayData("/t/objects.1/pos/x"));

    // A namespaced topic's element is captured under its own topic.
    Rig nested;
    nested.Select({{"/ns/t", {"/ns/t/objects/pos/x"}}}, {}, "/ns/t/objects", "/ns/t/objects.0/pos/x");
    nested.Receive("/ns/t", Objects(0, 0, {4.25}, 0));
    EXPECT_EQ("4.25", nested.handler.GetPlotData().GetArrayData("/ns/t/objects.0/pos/x"));

    // Only the first ".N" is taken out and becomes arrayIndex: "/t/a." gives "/t/a" and 0, and
    // "/t/a.1/b.2/c" gives "/t/a/b.2/c" and 1.
    EXPECT_EQ("/t/a", rig.handler.ParseArrayProperties("/t/a."));
    EXPECT_EQ(0, rig.handler.arrayIndex);
    EXPECT_EQ("/t/a/b.2/c", rig.handler.ParseArrayProperties("/t/a.1/b.2/c"));
    EXPECT_EQ(1, rig.handler.arrayIndex);
    // The first element is dropped, e.g. "/topic/speed" gives "/speed", and "/" alone stays "/".
    EXPECT_EQ("/speed", PlotDataHandler::ParsePropertiesName("/topic/speed"));
    EXPECT_EQ("/", PlotDataHandler::ParsePropertiesName("/"));
}

TEST(PlotDataHandler, StampsTimePartsAndMessageTimes)
{
    Rig rig;
    rig.Select({{"/t", {"/t/header/stamp/secs", "/t/header/stamp/nsecs", "/t/d/secs", "/t/d/nsecs"}}},
               {{"/t",
                 {{"/t/header/stamp/secs", "time"}, {"/t/header/stamp/nsecs", "time"}, {"/t/d/secs", "time"},
                  {"/t/d/nsecs", "time"}}}});
    // Stamp 12 s 250000000 ns; duration -2 s plus 500000000 ns, i.e. -1.5 s in all.
    rig.Receive("/t", Objects(12, 250000000, {}, 0, -2, 500000000));
    // The stamp is also stored whole as a double under "/t/header/stamp": 12 + 0.25 = 12.25.
    EXPECT_EQ(12.25, std::stod(rig.handler.GetPlotData().GetArrayData("/t/header/stamp")));
    // The duration's parts come out as -1 and -500000000: the same -1.5 s, with both parts
    // carrying the sign of the whole.
    EXPECT_EQ((KeyValues {{"/header/stamp/secs", "12"},
                          {"/header/stamp/nsecs", "250000000"},
                          {"/d/secs", "-1"},
                          {"/d/nsecs", "-500000000"}}),
              rig.Pairs("/t"));
    // The message time is taken from the header stamp, 12.25.
    EXPECT_EQ(12.25, rig.handler.GetMsgTime("/t"));
    // Nanoseconds of a recent stamp survive (a double holds only about 0.2 us of them).
    rig.Receive("/t", Objects(1700000000, 123456789, {}, 0));
    // The nanoseconds are read from the integer part, so all nine digits survive; pair 1 is the
    // stamp's nsecs.
    EXPECT_EQ("123456789", rig.Pairs("/t")[1].second);
    // The double form of a time part, as from a value without its integers.
    rig.handler.currentTopic = "/t";
    std::string path = "/t/d";
    // Given "/t/d" and -1.5 as one double, the handler splits it into the same -1 and -500000000;
    // the pair count stays 4, so the two duration pairs are replaced, not appended.
    EXPECT_TRUE(rig.handler.IsStampProperties(path, -1.5));
    rig.handler.ConstructKeyValueData();
    const KeyValues pairs = rig.Pairs("/t");
    ASSERT_EQ(4U, pairs.size());
    EXPECT_EQ((KeyValues {{"/d/secs", "-1"}, {"/d/nsecs", "-500000000"}}), KeyValues(pairs.begin() + 2, pairs.end()));
    std::string other = "/t/speed";
    EXPECT_FALSE(rig.handler.IsStampProperties(other, 1.0));
}

TEST(PlotDataHandler, EachUnstampedTopicKeepsItsOwnTime)
{
    Rig rig;
    rig.Select({{"/a", {"/a/speed"}}, {"/b", {"/b/speed"}}});
    rig.Receive("/a", Objects(0, 0, {}, 1));
    // A zero stamp gives a message time from the clock (more than 1e9 s) for /a only; the silent
    // /b stays 0.
    const double first = rig.handler.GetMsgTime("/a");
    EXPECT_GT(first, 1e9);
    EXPECT_EQ(0.0, rig.handler.GetMsgTime("/b"));
    const double cycle = rig.handler.GetProcessedTime();
    // The processed time stays 0 while /b has had no message and becomes positive once both
    // selected topics have one.
    EXPECT_EQ(0.0, cycle);
    // Sleeping 20 ms makes /a's second time strictly later than its first.
    ros::WallDuration(0.02).sleep();
    rig.Receive("/a", Objects(0, 0, {}, 2));
    // /b is silent: /a's time still moves.
    EXPECT_GT(rig.handler.GetMsgTime("/a"), first);
    EXPECT_EQ(0.0, rig.handler.GetProcessedTime());
    rig.Receive("/b", Objects(0, 0, {}, 3));
    EXPECT_GE(rig.handler.GetMsgTime("/b"), rig.handler.GetMsgTime("/a"));
    EXPECT_GT(rig.handler.GetProcessedTime(), 0.0);
}

TEST(PlotDataHandler, ShortBlobIsReadToItsEnd)
{
    Rig rig;
    rig.Select({{"/t", {"/t/raw"}}}, {}, "/t/raw");
    // The parser's own maximum of 5 makes the 10 bytes one blob; the handler's maximum is 100.
    std::vector<uint8_t> raw {0, 1, 2, 3, 4, 5, 6, 7, 8, 255};
    // The parser's own maximum of 5 is below the 10 bytes, so they are kept as one blob; the
    // handler still gives one row per byte.
    rig.Receive("/t", Objects(0, 0, {}, 0, 0, 0, raw), 5);
    ASSERT_EQ(1U, rig.parsed.at("/t")->flatMsg.blobs.size());
    const Rows& rows = rig.handler.GetPlotData().GetTableData();
    ASSERT_EQ(10U, rows.size());
    // The last byte reads as unsigned 255, and arrayIndex ends at 9, the last row's index.
    EXPECT_EQ((std::vector<std::string> {"255"}), rows[9]);
    EXPECT_EQ(9, rig.handler.arrayIndex);
}

TEST(PlotDataHandler, ConstantsAreStoredValueFirst)
{
    Rig rig;
    custom::VehicleStatus status;
    rig.Select({{"/v", {"/v/vehicleSpeed"}}});
    rig.Receive("/v", Shift(status));
    const auto& constants = rig.handler.GetPlotData().GetData().at("/v");
    ASSERT_FALSE(constants.empty());
    // For a default-constructed VehicleStatus, the first stored constant is expected to be the
    // pair ("0", "NONE"), value first.
    EXPECT_EQ(std::make_pair(std::string("0"), std::string("NONE")), constants.front());
}

// ---------------------------------------------------------------------------------------
// Shared functions

TEST(PlotGlobal, FieldTextOperations)
{
    // /topic: objects[] of pos.x and values[]; /ns/t: a[].
    Rig rig;
    // Both messages carry empty arrays; only the definitions matter for the field tree used below.
    rig.Parse("/topic", Shifter("test/Topic",
                                "test/Obj[] objects\nfloat64[] values\n"
                                "================\nMSG: test/Obj\ntest/P pos\n"
                                "================\nMSG: test/P\nfloat64 x\n",
                                Bytes().Put<uint32_t>(0).Put<uint32_t>(0).data));
    rig.Parse("/ns/t", Shifter("test/A", "float64[] a\n", Bytes().Put<uint32_t>(0).data));
    PlotModel model;
    model.SetupModelData(rig.parsed);

    EXPECT_EQ("/topic", PlotGlobal::GetTopic("/topic/objects/pos/x.3"));
    EXPECT_EQ("/topic", PlotGlobal::GetTopic("/topic"));
    EXPECT_EQ("/ns/t", PlotGlobal::GetTopic("/ns/t/a.2"));
    // GetFieldName drops the trailing index; ".3" alone comes back unchanged.
    EXPECT_EQ("/topic/objects/pos/x", PlotGlobal::GetFieldName("/topic/objects/pos/x.3"));
    EXPECT_EQ("/topic/values", PlotGlobal::GetFieldName("/topic/values.3"));
    EXPECT_EQ(".3", PlotGlobal::GetFieldName(".3"));
    // The trailing index is moved to just after the array's name: "/topic/objects/pos/x.3" gives
    // "/topic/objects.3/pos/x".
    EXPECT_EQ("/topic/objects.3/pos/x", PlotGlobal::GetArrayName("/topic/objects", "/topic/objects/pos/x.3"));
    // An array name that does not occur in the path: no result, no exception.
    EXPECT_EQ("", PlotGlobal::GetArrayName("/other/list", "/topic/objects/pos/x.3"));
    EXPECT_EQ("", PlotGlobal::GetArrayName("", "/topic/objects/pos/x.3"));

    std::string element = "untouched";
    // GetArrayNames finds the enclosing array through the model and writes the element name into
    // element; for an array of numbers, the index stays at the end.
    EXPECT_EQ("/topic/objects", PlotGlobal::GetArrayNames("/topic/objects/pos/x.3", element, model));
    EXPECT_EQ("/topic/objects.3/pos/x", element);
    EXPECT_EQ("/topic/values", PlotGlobal::GetArrayNames("/topic/values.3", element, model));
    EXPECT_EQ("/topic/values.3", element);
    EXPECT_EQ("/ns/t/a", PlotGlobal::GetArrayNames("/ns/t/a.2", element, model));
    EXPECT_EQ("/ns/t/a.2", element);
    element = "untouched";
    LogCapture log;
    // A field the model does not know returns an empty name, logs an error and leaves element
    // unchanged.
    EXPECT_EQ("", PlotGlobal::GetArrayNames("/topic/missing.2", element, model));
    EXPECT_EQ("untouched", element);
    EXPECT_EQ(QString("/topic/objects.3/pos/x"), PlotGlobal::GetCurveName("/topic/objects/pos/x.3", model));
    EXPECT_EQ(QString("/topic/values.3"), PlotGlobal::GetCurveName("/topic/values.3", model));
    // For an unknown field the curve name is the input text unchanged.
    EXPECT_EQ(QString("/topic/missing.2"), PlotGlobal::GetCurveName("/topic/missing.2", model));

    QStringList items {"keep"};
    // An empty table logs an error and leaves the list as it was.
    PlotGlobal::GetArrayItems({}, items);
    EXPECT_EQ(QStringList {"keep"}, items);
    EXPECT_EQ(1, log.Count("[Error][Plot] TableData is empty."));
    // Two rows give one label each, ".0" and ".1"; a single row of three cells gives three labels.
    PlotGlobal::GetArrayItems({{"a"}, {"b"}}, items);
    EXPECT_EQ((QStringList {".0", ".1"}), items);
    PlotGlobal::GetArrayItems({{"a", "b", "c"}}, items);
    EXPECT_EQ((QStringList {".0", ".1", ".2"}), items);
}

TEST(PlotGlobal, TopicsNoTreeKnowsComeFromTheMastersList)
{
    // The list replaces what the trees would give: the longest listed topic that prefixes the path
    // wins, "/vehicle/imu" over "/vehicle".
    PlotGlobal::SetMasterTopics({"/vehicle", "/vehicle/imu", "/v"});
    EXPECT_EQ("/vehicle/imu", PlotGlobal::GetTopic("/vehicle/imu/linear_acceleration/x"));
    EXPECT_EQ("/vehicle", PlotGlobal::GetTopic("/vehicle/speed"));
    // Neither a tree nor the master knows it: the first element.
    EXPECT_EQ("/unknown", PlotGlobal::GetTopic("/unknown/a/b"));
    // The master list is shared state, so it is cleared for the tests that follow.
    PlotGlobal::SetMasterTopics({});
}

TEST(PlotGlobal, ChecksCountsTimesAndSplitters)
{
    tarnview_test::EnsureRosAndQt();
    PlotGlobal global;
    QSignalSpy warnings(&global, &PlotGlobal::SignalWarningStatusChanged);
    // Names are compared case-sensitively, so "plot1" does not clash with "Plot1". Each check
    // emits the warning signal, false for a valid name and true for a duplicate or empty one.
    EXPECT_EQ(QString(), global.VerifyName("Plot1", {"plot1"}));
    EXPECT_EQ(QString("Duplicate name."), global.VerifyName("Plot1", {"Plot1"}));
    EXPECT_EQ(QString("No content."), global.VerifyName("", {"Plot1"}));
    ASSERT_EQ(3, warnings.count());
    EXPECT_FALSE(warnings.at(0).at(0).toBool());
    EXPECT_TRUE(warnings.at(1).at(0).toBool());
    EXPECT_TRUE(warnings.at(2).at(0).toBool());

    const QString text = QString(QChar(0x4E00)) + QChar(0x9FA5) + QChar(0x9FA6) + QChar(0x3400) + "ab";
    // Of the four characters, 0x4E00 and 0x9FA5 are counted and 0x9FA6 and 0x3400 are not, so only
    // that inclusive range counts; "ab" adds nothing.
    EXPECT_EQ(2, PlotGlobal::GetChineseCount(text));

    QFont font;
    // Text that fits the exact width comes back whole; at 20 pixels the longer text is elided.
    const int width = QFontMetrics(font).boundingRect("exact").width();
    EXPECT_EQ(QString("exact"), PlotGlobal::GetElidedText("exact", font, width, Qt::ElideRight));
    EXPECT_NE(QString("a much longer text"), PlotGlobal::GetElidedText("a much longer text", font, 20, Qt::ElideRight));

    QSplitter splitter(Qt::Horizontal);
    splitter.setHandleWidth(1);
    splitter.addWidget(new QLabel("a"));
    splitter.addWidget(new QLabel("b"));
    splitter.resize(301, 100);  // 300 pixels for the two widgets beside the handle
    splitter.show();
    tarnview_test::ProcessEventsFor(50);
    ASSERT_EQ(301, splitter.width());
    PlotGlobal::SetSplitterEqually(&splitter);
    // The 300 pixels beside the one-pixel handle are split 150 and 150; a null splitter is
    // expected to be ignored.
    EXPECT_EQ((QList<int> {150, 150}), splitter.sizes());
    PlotGlobal::SetSplitterEqually(nullptr);

    const QString epoch = QDateTime::fromSecsSinceEpoch(0).toString("yyyy-MM-dd hh:mm:ss");
    // The fraction is dropped toward zero: -0.5 gives the epoch and 60.9 gives 60 s.
    EXPECT_EQ(epoch, PlotGlobal::XLabelToTimeStamp(-0.5));
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(60).toString("yyyy-MM-dd hh:mm:ss"), PlotGlobal::XLabelToTimeStamp(60.9));
    // Beyond 2038 and beyond 32 bits.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(3000000000LL).toString("yyyy-MM-dd hh:mm:ss"),
              PlotGlobal::XLabelToTimeStamp(3e9));
    // 3e9 s is past the signed 32-bit range and lands in 2065.
    EXPECT_TRUE(PlotGlobal::XLabelToTimeStamp(3e9).startsWith("2065"));
    // NaN and 1e300 give an empty text instead of a date.
    EXPECT_EQ(QString(), PlotGlobal::XLabelToTimeStamp(std::nan("")));
    EXPECT_EQ(QString(), PlotGlobal::XLabelToTimeStamp(1e300));
    EXPECT_EQ(epoch, PlotGlobal::TimeStampToTime(0));
    EXPECT_TRUE(PlotGlobal::isSplitEnable);
    EXPECT_EQ(QString("timestamp"), tarnview::kTimestampText);
    EXPECT_EQ(QString("msg path"), tarnview::kMsgPathText);
}
