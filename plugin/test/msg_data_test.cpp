// The message viewer's data road: the record structures, the panel data store, the data
// handler on messages parsed by the generic parser, the record's selection and nicknames,
// the style-sheet helper, and the generic subscriber against real publishers in another
// process on the harness's roscore.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QSignalSpy>
#include <custom/ObjectArray.h>
#include <custom/RoadInfo.h>
#include <ros/callback_queue.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <sensor_msgs/Imu.h>
#include <std_msgs/Float64.h>
#include <std_msgs/Int64.h>
#include <std_msgs/String.h>
#include <topic_tools/shape_shifter.h>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/data/msg_data.h"
#include "msg_viewer_panel/data/msg_data_handler.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/data/msg_record_struct.h"
#include "msg_viewer_panel/data/msg_subscriber.h"
#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/msg_viewer.h"
#include "support/publisher_child.h"
#include "support/rviz_test_host.h"

using tarnview::MsgData;
using tarnview::MsgDataHandler;
using tarnview::MsgRecord;
using KeyValues = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

namespace {

using msg_viewer_test::Bytes;
using msg_viewer_test::Shift;
using msg_viewer_test::Shifter;

// A handler with its own parser cache: parses a message of topic and hands it on.
struct HandlerRig {
    // Holds one parser per topic; each Receive registers the topic's parser from the message
    // itself and then deserializes through it.
    MsgParsers parsers;
    // Maps a topic to the deserialized result held by parsers, so parsers must live as long as
    // these pointers are read.
    TopicToDeserializedMsgType parsed;
    MsgDataHandler handler;
    // This value is handed to DisplaySelectedData as the array limit on each Receive; the time and
    // blob test raises it to 200.
    int maxArraySize = 100;

    // Writes a selection straight into the handler's public fields. An empty array name leaves
    // hasArrayField false, so the handler stays in key-value mode. InitCountDataFrame runs after
    // the fields are set, and only selected topics get frame counters.
    void Select(const std::map<std::string, std::vector<std::string>>& fields,
                const std::map<std::string, std::map<std::string, std::string>>& types = {},
                const std::string& array = std::string())
    {
        handler.topicsFields = fields;
        handler.topicsFieldsTypes = types;
        handler.hasArrayField = !array.empty();
        handler.arrayName = array;
        handler.InitCountDataFrame();
        handler.SetLoadedTopicsFields(fields);
    }
    void Receive(const std::string& topic, const topic_tools::ShapeShifter& message)
    {
        // The third argument is passed as 100 on every call, whatever maxArraySize holds.
        parsers.registerParser(topic, message, 100);
        parsed[topic] = &parsers.deserializeMessage(topic, message);
        // DisplaySelectedData reads the topic's entry in parsed; a topic outside the selection
        // adds no pair and no frame count.
        handler.DisplaySelectedData(parsed, topic, maxArraySize);
    }
    KeyValues Pairs(const std::string& topic) const
    {
        // The accessor's name is spelled GeKeyValueData in the handler's data store and is used as
        // it stands.
        const auto& all = handler.msgData.GeKeyValueData();
        auto found = all.find(topic);
        // A missing topic gives an empty list, so tests treat an absent topic and an empty one
        // alike.
        return found == all.end() ? KeyValues() : found->second;
    }
};

using LogCapture = tarnview_test::CoutCapture;

// Counted in the captured log by TypeChangeIsRefusedAndLoggedOnce, whose topic is /x.
const char* const kTypeChangeText = "The type of the newly received message whose topic is /x is different";
// Expected as the second argument of SignalErrorCatched when the /road message with the large
// laneId arrives.
const char* const kRangeText =
    "In the sent data, the maximum value of the field of the int64 type exceeds 18014398509482060, or the maximum "
    "value of the field of the uint64 type exceeds 27137417339209760.";
// Logged once when a bad topic name is subscribed, and once more when the message with the unknown
// type arrives.
const char* const kUnexpectedText = "An unexpected exception occurs during service processing.";

// Objects of a table: objs (id, name), objs2 (id) and objs_count.
const char* const kTableDefinition =
    "Obj[] objs\nObj[] objs2\nint32 objs_count\n=====\nMSG: test/Obj\nint32 id\nstring name\n";

// Serializes a message in the field order of kTableDefinition. The objs array gets a length, then
// ids from 10 with names "o0", "o1" and so on. The objs2 array gets ids from 100, each named "p".
// The int32 objs_count comes last. For example, TableBytes(3, 50, 7) gives ids 10 to 12, fifty
// objs2 elements and a count of 7.
std::vector<uint8_t> TableBytes(int objs, int objs2, int count)
{
    Bytes b;
    b.Put<uint32_t>(objs);
    for (int i = 0; i < objs; ++i) {
        b.Put<int32_t>(10 + i).Text("o" + std::to_string(i));
    }
    b.Put<uint32_t>(objs2);
    for (int i = 0; i < objs2; ++i) {
        b.Put<int32_t>(100 + i).Text("p");
    }
    b.Put<int32_t>(count);
    return b.data;
}

}  // namespace

// Copying a TopicData carries its nested field and constant lists along. The defaults checked here
// are an empty topic name, no array field, a null widget position and a sortIndex of -1.
TEST(MsgRecordStruct, CopiesMemberByMember)
{
    MsgRecordStruct::FieldData field;
    field.fieldName = "/a";
    field.fieldType = "float64";
    field.constantList.append(qMakePair(1, QString("RED")));
    MsgRecordStruct::TopicData topic;
    topic.topicName = "/t";
    topic.fieldList.append(field);
    MsgRecordStruct::TopicData copy(topic);
    EXPECT_EQ(QString("/a"), copy.fieldList[0].fieldName);
    EXPECT_EQ(1, copy.fieldList[0].constantList[0].first);
    MsgRecordStruct::TopicSelection selection;
    EXPECT_TRUE(selection.topicName.empty());
    EXPECT_FALSE(selection.hasArrayField);
    MsgRecordStruct::PanelData* panel = new MsgRecordStruct::ArrayPanelData();
    EXPECT_TRUE(panel->widgetPosition.isNull());
    // The ArrayPanelData default is read through a downcast of the base-class pointer it was
    // created as.
    EXPECT_EQ(-1, static_cast<MsgRecordStruct::ArrayPanelData*>(panel)->sortIndex);
    delete panel;
}

TEST(MsgData, CountsFrequenciesConstantsAndColumnOrder)
{
    MsgData data;
    // A topic with no counter reads as frequency 0 instead of failing.
    EXPECT_EQ(0, data.GetFrequency("/t"));
    data.CountDataFrame("/t");  // no counters yet: nothing
    EXPECT_TRUE(data.GetDataFrame().empty());
    // The second argument is the counter's starting value.
    data.InitDataFrame("/t", 0);
    data.CountDataFrame("/t");
    EXPECT_EQ(0, data.GetFrequency("/t"));
    // UpdateDataFrequency turns the counts since the last update into the frequency. With one
    // count the frequency is 1. A second update with no counts in between gives 0, so a frequency
    // covers only one interval.
    data.UpdateDataFrequency();
    EXPECT_EQ(1, data.GetFrequency("/t"));
    data.UpdateDataFrequency();
    EXPECT_EQ(0, data.GetFrequency("/t"));
    // The running count restarts at the largest int.
    data.InitDataFrame("/w", 2147483645);
    data.CountDataFrame("/w");
    data.CountDataFrame("/w");
    // Two counts from 2147483645 reach the largest int, and the pair then reads (0, 0). One more
    // count followed by an update gives a frequency of 1.
    EXPECT_EQ(std::make_pair(0, 0), data.GetDataFrame().at("/w"));
    data.CountDataFrame("/w");
    data.UpdateDataFrequency();
    EXPECT_EQ(1, data.GetFrequency("/w"));

    // Constants are stored as (value, name) pairs, so ("RED", "1") comes back as {"1", "RED"}.
    data.InsertConstData("/t", "RED", "1");
    EXPECT_EQ((KeyValues {{"1", "RED"}}), data.GetData().at("/t"));
    // Clearing empties the topic's list but keeps its key, so at() still finds it.
    data.ClearConstData("/t");
    EXPECT_TRUE(data.GetData().at("/t").empty());

    struct Case {
        std::vector<std::string> order;
        std::vector<std::string> titles;
        Rows rows;
    };
    // SortTableData removes the topic prefix from each ordered name and keeps only the titles it
    // finds, in the given order. Each row's cells are reordered to match. A title left out of the
    // order is dropped with its column, as /b is in the second case.
    const Case cases[] = {
        {{"/t/b", "/t/a"}, {"/b", "/a"}, {{"2", "1"}, {"4", "3"}}},
        {{"/t/a"}, {"/a"}, {{"1"}, {"3"}}},
        // Only the front topic goes: /t/t/a is the field /t/a of /t, not /a.
        {{"/t/t/a", "/t/a"}, {"/a"}, {{"1"}, {"3"}}},
    };
    for (const Case& c : cases) {
        MsgData table;
        table.InsertTableTitle("/a");
        table.InsertTableTitle("/b");
        table.InsertRowData({"1", "2"});
        table.InsertRowData({"3", "4"});
        // Every case starts from the same two columns and rows, so only the order differs between
        // cases.
        table.SortTableData("/t", c.order);
        EXPECT_EQ(c.titles, table.GetDisplayTitle());
        EXPECT_EQ(c.rows, table.GetTableData());
    }
    MsgData shortRows;
    shortRows.InsertTableTitle("/a");
    shortRows.InsertTableTitle("/b");
    // The one-cell row comes out wholly empty, losing even its /a cell, rather than partly filled.
    // The row that was already empty stays empty.
    shortRows.InsertRowData({"1"});
    shortRows.InsertRowData({});
    shortRows.SortTableData("/t", {"/t/b", "/t/a"});
    EXPECT_EQ((Rows {{}, {}}), shortRows.GetTableData());  // index 1 lies outside the one-cell row
}

TEST(MsgDataHandler, KeyValuePairsAreExactAndInSelectionOrder)
{
    sensor_msgs::Imu imu;
    imu.header.seq = 1234567;
    // The sum as a double is not exactly 9.8, yet the expected text is "9.8". The value is
    // therefore written rounded rather than with every digit, and -0.0001 is also expected in
    // plain decimal form.
    imu.linear_acceleration.x = 0.1f + 9.7;
    imu.angular_velocity.z = -0.0001;
    // The namespaced topic checks that only the whole topic prefix is removed from the field
    // paths.
    for (const std::string topic : {"/imu", "/ns/imu"}) {
        HandlerRig rig;
        // The order of the selection, not the order of the fields in the message, sets the order
        // of the pairs. The field /missing is not in Imu and adds no pair and no error.
        rig.Select({{topic, {topic + "/linear_acceleration/x", topic + "/header/seq", topic + "/angular_velocity/z",
                             topic + "/missing"}}});
        rig.Receive(topic, Shift(imu));
        EXPECT_EQ((KeyValues {{"/linear_acceleration/x", "9.8"}, {"/header/seq", "1234567"},
                              {"/angular_velocity/z", "-0.0001"}}),
                  rig.Pairs(topic));
        // A topic outside the selection is neither counted nor shown.
        rig.Receive("/other", Shift(imu));
        EXPECT_TRUE(rig.Pairs("/other").empty());
        EXPECT_EQ(0U, rig.handler.msgData.GetDataFrame().count("/other"));
    }
    // ParsePropertiesName removes the topic prefix only when it ends on a path segment. "/car" is
    // removed from "/car/cartesian", but "/t" is not removed from "/t2/x", which stays whole.
    EXPECT_EQ("/imu/x", MsgDataHandler::ParsePropertiesName("/ns", "/ns/imu/x"));
    EXPECT_EQ("/cartesian", MsgDataHandler::ParsePropertiesName("/car", "/car/cartesian"));
    EXPECT_EQ("/t2/x", MsgDataHandler::ParsePropertiesName("/t", "/t2/x"));
}

TEST(MsgDataHandler, TableRowsFollowTheSelectedArray)
{
    HandlerRig rig;
    // The selection mixes fields inside the chosen array with objs_count, which lies outside it.
    // The scalar is repeated on every row.
    rig.Select({{"/t", {"/t/objs/id", "/t/objs_count", "/t/objs/name"}}}, {}, "/t/objs");
    const auto table = [](int objs, int objs2, int count) {
        return Shifter("test/Table", kTableDefinition, TableBytes(objs, objs2, count));
    };
    // table(3, 50, 7) gives three rows, one per objs element, each carrying the count 7. The fifty
    // objs2 elements add nothing.
    rig.Receive("/t", table(3, 50, 7));
    // The titles follow the order of the selection, with the topic prefix removed.
    EXPECT_EQ((std::vector<std::string> {"/objs/id", "/objs_count", "/objs/name"}),
              rig.handler.msgData.GetDisplayTitle());
    EXPECT_EQ((Rows {{"10", "7", "o0"}, {"11", "7", "o1"}, {"12", "7", "o2"}}), rig.handler.msgData.GetTableData());
    // Five elements, then none: one row of the values outside the array.
    rig.Receive("/t", table(5, 0, 8));
    EXPECT_EQ(5U, rig.handler.msgData.GetTableData().size());
    rig.Receive("/t", table(0, 50, 9));
    // With no array elements there is a single row holding only the scalar 9. The columns of the
    // array are absent rather than blank.
    EXPECT_EQ((Rows {{"9"}}), rig.handler.msgData.GetTableData());
    EXPECT_EQ(1, rig.handler.rowCount);
    // Frame counts: the first message after the selection counts.
    rig.handler.UpdateDataFrame();
    // Three Receive calls came after Select, so this single update gives 3.
    EXPECT_EQ(3, rig.handler.msgData.GetFrequency("/t"));

    // The array /t/objs2 is not /t/objs: its elements never add rows.
    HandlerRig second;
    second.Select({{"/t", {"/t/objs2/id"}}}, {}, "/t/objs2");
    second.Receive("/t", table(3, 4, 1));
    // This time the selected array is objs2, giving four rows with ids 100 to 103, while the three
    // objs elements are ignored.
    EXPECT_EQ((Rows {{"100"}, {"101"}, {"102"}, {"103"}}), second.handler.msgData.GetTableData());

    MsgDataHandler handler;
    // ParseArrayProperties removes the first ".N" index from the path and stores N in arrayIndex.
    // Any later index stays, so "/t/a.1/b.2/c" becomes "/t/a/b.2/c" with an index of 1.
    EXPECT_EQ("/objects_topic/objects/id", handler.ParseArrayProperties("/objects_topic/objects.3/id"));
    EXPECT_EQ(3, handler.arrayIndex);
    EXPECT_EQ("/t/a/b.2/c", handler.ParseArrayProperties("/t/a.1/b.2/c"));
    EXPECT_EQ(1, handler.arrayIndex);
    // A trailing dot with no digits is removed, and the index is set to 0.
    EXPECT_EQ("/t/a", handler.ParseArrayProperties("/t/a."));
    EXPECT_EQ(0, handler.arrayIndex);
}

TEST(MsgDataHandler, TimePartsBlobsAndConstants)
{
    HandlerRig rig;
    // The definition has two time fields, a time array, a uint8 blob and a nested type with
    // constants. The string constant's value is expected to keep " # b" as part of its text.
    const std::string definition = "time stamp\ntime late\ntime[] stamps\nuint8[] data\nInner inner\n"
                                   "=====\nMSG: test/Inner\nuint8 RED = 1\nstring NAME = a # b\nfloat32 v\n";
    rig.Select({{"/s", {"/s/stamp/secs", "/s/late/nsecs", "/s/stamps/secs", "/s/inner/v"}}},
               {{"/s",
                 {{"/s/stamp/secs", "time"}, {"/s/late/nsecs", "time"}, {"/s/stamps/secs", "time"},
                  {"/s/inner/v", "float32"}}}});
    Bytes b;
    // The seconds of the late field, 3000000000, go past the int32 range and are expected back as
    // unsigned text.
    b.Put<uint32_t>(1700000000).Put<uint32_t>(123456789).Put<uint32_t>(3000000000U).Put<uint32_t>(999999999);
    // The time array has a length of 2, with elements (12, 500000000) and (13, 1). The blob's
    // length of 150 follows.
    b.Put<uint32_t>(2).Put<uint32_t>(12).Put<uint32_t>(500000000).Put<uint32_t>(13).Put<uint32_t>(1);
    b.Put<uint32_t>(150);
    for (int i = 0; i < 150; ++i) {
        // The bytes count down from 255, so index 149 holds 255 - 149 = 106.
        b.Put<uint8_t>(static_cast<uint8_t>(255 - i));
    }
    b.Put<float>(0.1f);
    rig.maxArraySize = 200;  // more than the blob holds: only its 150 bytes are read
    rig.Receive("/s", Shifter("test/Stamps", definition, b.data));
    // notArrayData is keyed by the full path and holds both parts of each time field, even when
    // only one part is selected. The bare time path /s/stamp gets no entry.
    const auto& values = rig.handler.notArrayData;
    EXPECT_EQ("1700000000", values.at("/s/stamp/secs"));
    EXPECT_EQ("123456789", values.at("/s/stamp/nsecs"));
    EXPECT_EQ("3000000000", values.at("/s/late/secs"));
    EXPECT_EQ("999999999", values.at("/s/late/nsecs"));
    EXPECT_EQ(0U, values.count("/s/stamp"));
    EXPECT_EQ("0.1", values.at("/s/inner/v"));
    // The pairs contain only the selected parts that lie outside arrays, in selection order. The
    // array field /s/stamps/secs is left out of them.
    EXPECT_EQ((KeyValues {{"/stamp/secs", "1700000000"}, {"/late/nsecs", "999999999"}, {"/inner/v", "0.1"}}),
              rig.Pairs("/s"));
    // Array elements of a key-value panel are stored (never shown): the time parts of each
    // element and the blob's bytes, one per index.
    const auto& elements = rig.handler.arrayValueData;
    // There is one entry per index, up to the longest array, the 150-byte blob. Index 0 joins the
    // parts of the first time element with the first byte. Index 149 holds only the byte, since
    // the time array ends at index 1. arrayIndex is left at the last index.
    ASSERT_EQ(150U, elements.size());
    EXPECT_EQ((KeyValues {{"/s/stamps.0/secs", "12"}, {"/s/stamps.0/nsecs", "500000000"}, {"/s/data", "255"}}),
              elements.at(0));
    EXPECT_EQ((KeyValues {{"/s/data", "106"}}), elements.at(149));
    EXPECT_EQ(149, rig.handler.arrayIndex);
    // Constants of nested types, including a string constant.
    EXPECT_EQ((KeyValues {{"1", "RED"}, {"a # b", "NAME"}}), rig.handler.msgData.GetData().at("/s"));

    // In a table of the blob's own name the blob is dropped.
    HandlerRig table;
    table.Select({{"/s", {"/s/data"}}}, {}, "/s/data");
    table.Receive("/s", Shifter("test/Stamps", definition, b.data));
    // Dropping the blob leaves a single empty row.
    EXPECT_EQ((Rows {{}}), table.handler.msgData.GetTableData());
}

TEST(MsgRecord, SelectionNicknamesAndSavedPanels)
{
    MsgRecord record;
    // The arguments are whether an array is selected, the array's name, and each topic's fields
    // with their types.
    record.UpdateSelectionDataFromDefinition(
        false, "", {{"/ns/imu", {{"/ns/imu/angular_velocity/z", "float64"}, {"/ns/imu/header/seq", "uint32"}}},
                    {"/empty", {}}});
    record.UpdateSelection();
    // A topic with no fields gets an empty field list but no entry in the types map.
    EXPECT_EQ((std::vector<std::string> {}), record.topicsFields.at("/empty"));
    EXPECT_EQ(0U, record.topicsFieldsTypes.count("/empty"));
    // A topic with no nickname is shown under its own name.
    EXPECT_EQ("/unselected", record.GetTopicNickName("/unselected"));
    EXPECT_EQ("/ns/imu", record.GetTopicNickName("/ns/imu"));
    record.UpdateTopicNickName("/ns/imu", "IMU");
    // An empty nickname is ignored, so "IMU" stays. The same rule holds for field nicknames below.
    record.UpdateTopicNickName("/ns/imu", "");
    EXPECT_EQ("IMU", record.GetTopicNickName("/ns/imu"));
    record.UpdateFieldsNickName("/ns/imu", "/angular_velocity/z", "yaw rate");
    record.UpdateFieldsNickName("/ns/imu", "/angular_velocity/z", "");
    EXPECT_EQ("yaw rate", record.GetFieldsNickName("/ns/imu", "/angular_velocity/z"));
    // Field nicknames are keyed by the path without the topic prefix. A full path finds nothing
    // and comes back unchanged, as does a field with no nickname.
    EXPECT_EQ("/ns/imu/angular_velocity/z", record.GetFieldsNickName("/ns/imu", "/ns/imu/angular_velocity/z"));
    EXPECT_EQ("/header/seq", record.GetFieldsNickName("/ns/imu", "/header/seq"));
    EXPECT_EQ("uint32", record.GetFieldsTypes("/ns/imu").at("/ns/imu/header/seq"));
    // The handler's key is the nickname's key.
    sensor_msgs::Imu imu;
    imu.angular_velocity.z = 0.5;
    TopicToDeserializedMsgType parsed;
    MsgParsers parsers;
    parsers.registerParser("/ns/imu", Shift(imu), 100);
    parsed["/ns/imu"] = &parsers.deserializeMessage("/ns/imu", Shift(imu));
    // The handler already has the selection made by UpdateSelection, so its first key,
    // "/angular_velocity/z", finds the field's nickname.
    record.subscriber.dataHandler.DisplaySelectedData(parsed, "/ns/imu", 100);
    const KeyValues pairs = record.subscriber.dataHandler.msgData.GeKeyValueData().at("/ns/imu");
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ("yaw rate", record.GetFieldsNickName("/ns/imu", pairs[0].first));
    record.ShutdownSubscriber();

    // hasArray with an empty array name: the handler stays in key-value mode.
    MsgRecord keyValueMode;
    // An array is requested but with an empty name, and the handler's hasArrayField still ends up
    // false.
    keyValueMode.UpdateSelectionDataFromDefinition(true, "", {{"/t", {{"/t/a", "int32"}}}});
    keyValueMode.UpdateSelection();
    EXPECT_FALSE(keyValueMode.subscriber.dataHandler.hasArrayField);
    keyValueMode.ShutdownSubscriber();

    // Saved panels: a topic listed twice merges, the later nickname wins.
    MsgRecordStruct::KeyValuePanelData keyValue;
    MsgRecordStruct::TopicData first;
    first.topicName = "/t";
    first.topicNickName = "first";
    MsgRecordStruct::FieldData a;
    a.fieldName = "/a";
    a.fieldType = "int32";
    a.fieldNickName = "A";
    first.fieldList.append(a);
    // The copy keeps the field's nickname "A" but renames the field to /b, so the two entries
    // share a topic and differ in one field.
    MsgRecordStruct::TopicData second = first;
    second.topicNickName = "second";
    second.fieldList[0].fieldName = "/b";
    keyValue.topicList = {first, second};
    MsgRecord loaded;
    loaded.ParsePanelData(&keyValue);
    // A null panel changes nothing, as the checks below still find the data from the earlier
    // panel.
    loaded.ParsePanelData(nullptr);
    EXPECT_EQ("second", loaded.GetTopicNickName("/t"));
    ASSERT_EQ(2U, loaded.selectedFields.at("/t").size());
    // Saved field names are stored with the topic prefix in front, and the fields of both entries
    // for /t are merged in list order.
    EXPECT_EQ("/t/b", loaded.selectedFields.at("/t")[1].fieldName);
    EXPECT_EQ("A", loaded.GetFieldsNickName("/t", "/a"));

    MsgRecordStruct::ArrayPanelData array;
    array.hasArrayField = true;
    array.panelName = "Objects";
    array.topicName = "/objs";
    array.selectedArrayName = "/objs/objectList";
    a.fieldName = "/objectList/objectId";
    array.fieldList.append(a);
    // For an array panel, the panel name becomes the topic's nickname. The selection is replaced
    // rather than added to, so /t is gone.
    loaded.ParsePanelData(&array);
    EXPECT_TRUE(loaded.hasArrayField);
    EXPECT_EQ("/objs/objectList", loaded.arrayName);
    EXPECT_EQ("Objects", loaded.GetTopicNickName("/objs"));
    EXPECT_EQ(0U, loaded.selectedTopics.count("/t"));
    EXPECT_EQ("/objs/objectList/objectId", loaded.selectedFields.at("/objs")[0].fieldName);
}

TEST(CommonHelper, SetsStyleSheetsOrLogsOnce)
{
    tarnview_test::EnsureRosAndQt();
    QLabel label;
    label.setStyleSheet("QLabel { color: red; }");
    {
        LogCapture log;
        // A file that cannot be opened logs one error and leaves the label's current sheet in
        // place.
        tarnview::CommonHelper::SetStyleSheet("/nonexistent/style.qss", &label);
        EXPECT_EQ(1, log.Count("[Error][MSG Viewer] Failed to open the file."));
    }
    EXPECT_EQ(QString("QLabel { color: red; }"), label.styleSheet());
    // A Qt resource path is read like a file path.
    tarnview::CommonHelper::SetStyleSheet(":/tarnview_test/test_style.qss", &label);
    EXPECT_FALSE(label.styleSheet().isEmpty());
    EXPECT_NE(QString("QLabel { color: red; }"), label.styleSheet());
    const std::string dir = TarnTest::MakeTempDir("qss");
    std::ofstream(dir + "/empty.qss").close();
    // The 32 bytes hold the 23 characters of the sheet, a NUL byte and "trailing". The sheet that
    // gets applied stops at the NUL.
    std::ofstream(dir + "/zero.qss", std::ios::binary) << std::string("QLabel { color: blue; }\0trailing", 32);
    tarnview::CommonHelper::SetStyleSheet(QString::fromStdString(dir + "/zero.qss"), &label);
    EXPECT_EQ(QString("QLabel { color: blue; }"), label.styleSheet());
    // An empty file clears the label's sheet rather than keeping the old one.
    tarnview::CommonHelper::SetStyleSheet(QString::fromStdString(dir + "/empty.qss"), &label);
    EXPECT_TRUE(label.styleSheet().isEmpty());
}

// ---------------------------------------------------------------------------------------
// Real publishers in another process on the harness's roscore, driven by one-letter commands.

namespace {

// The publishers in another process; they answer one byte per one-shot publication.
tarnview_test::PublisherChild g_publishers;

custom::RoadInfo Road(uint64_t laneId)
{
    custom::RoadInfo road;
    road.laneId = laneId;
    return road;
}

// Polls every 10 ms for up to 10 seconds until the publisher's subscriber count matches present. A
// timeout returns silently, and the publish that follows goes ahead anyway.
template <typename Publisher>
void WaitForSubscriber(const Publisher& publisher, bool present)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((publisher.getNumSubscribers() > 0) != present && std::chrono::steady_clock::now() < deadline) {
        ros::WallDuration(0.01).sleep();
    }
}

[[noreturn]] void RunPublishers()
{
    int argc = 0;
    ros::init(argc, nullptr, "msg_data_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    ros::Publisher floats, ints, road, text, imu, objects;
    ros::Publisher broken;
    topic_tools::ShapeShifter brokenMessage;
    // The definition names the type Unknown, which has no definition, and the payload is read from
    // zero bytes.
    brokenMessage.morph("0123456789abcdef0123456789abcdef", "pkg/Broken", "Unknown u\n", "");
    uint8_t none[1] = {0};
    ros::serialization::IStream empty(none, 0);
    brokenMessage.read(empty);
    uint32_t tick = 0;
    const auto ack = [] { g_publishers.Reply('k'); };
    for (;;) {
        char c = 0;
        // When no command arrives, the loop still goes on and publishes the running streams.
        if (g_publishers.NextCommand(&c, 20)) {
            switch (c) {
                case 'F': floats = handle.advertise<std_msgs::Float64>("/x", 10); break;
                case 'I':
                    // The Float64 publisher is shut down before the Int64 one is advertised on the
                    // same topic.
                    floats.shutdown();
                    ints = handle.advertise<std_msgs::Int64>("/x", 10);
                    break;
                case 'B':
                    road = handle.advertise<custom::RoadInfo>("/road", 10);
                    // Publishing only once the parent has subscribed keeps the single message from
                    // being sent before there is a connection.
                    WaitForSubscriber(road, true);
                    // A laneId of 2^53 + 1 is what makes the parent signal the range error; G then
                    // sends 5, which clears it.
                    road.publish(Road((uint64_t(1) << 53) + 1));
                    ack();
                    break;
                case 'G':
                    road.publish(Road(5));
                    ack();
                    break;
                case 'U': broken = brokenMessage.advertise(handle, "/unknown", 10); break;
                case 'S': {
                    text = handle.advertise<std_msgs::String>("/s", 10);
                    WaitForSubscriber(text, true);
                    std_msgs::String one;
                    one.data = "one";
                    text.publish(one);
                    ack();
                    break;
                }
                case 'T': {
                    // Waits until the parent's subscriber has gone, then sends a message that the
                    // shut-down subscriber must never see.
                    WaitForSubscriber(text, false);
                    std_msgs::String two;
                    two.data = "two";
                    text.publish(two);
                    ack();
                    break;
                }
                case 'K':
                    imu = handle.advertise<sensor_msgs::Imu>("/imu", 10);
                    objects = handle.advertise<custom::ObjectArray>("/objs", 10);
                    break;
                default: break;
            }
        }
        // tick serves as the header seq of each /imu and /objs message.
        ++tick;
        if (floats) {
            std_msgs::Float64 value;
            value.data = 2.5;
            floats.publish(value);
        }
        if (ints) {
            std_msgs::Int64 value;
            value.data = 4611686018427387904;  // 2^62: as Float64 bytes, 2.0
            ints.publish(value);
        }
        if (broken) {
            broken.publish(brokenMessage);
        }
        if (imu) {
            sensor_msgs::Imu m;
            m.header.seq = tick;
            // The live test expects to see this stamp's nanoseconds as 123456789.
            m.header.stamp = ros::Time(1700000000, 123456789);
            m.linear_acceleration.x = 9.81;
            imu.publish(m);
            custom::ObjectArray o;
            o.header.seq = tick;
            // Three objects with ids 40 to 42 and texts "car 0" to "car 2" give the three rows the
            // live table test expects.
            for (int i = 0; i < 3; ++i) {
                custom::Object object;
                object.objectId = 40 + i;
                object.textDisplay = "car " + std::to_string(i);
                o.objectList.push_back(object);
            }
            objects.publish(o);
        }
    }
}

void Command(char c)
{
    // A failed ASSERT here returns only from Command; the calling test carries on.
    ASSERT_TRUE(g_publishers.Send(&c, 1));
}

bool WaitAck()
{
    return g_publishers.WaitReply();
}

// Serves the global callback queue, as rviz's GUI thread does, until condition holds.
bool Spin(const std::function<bool()>& condition, int milliseconds = 15000)
{
    return tarnview_test::SpinRosAndQt(condition, milliseconds, 0.01, false);
}

// The environment is given g_publishers and RunPublishers as the child's entry point, so every
// MsgSubscriber test below can send it commands.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(
    new tarnview_test::PublisherChildEnvironment(g_publishers, RunPublishers, "msg_data_test"));

}  // namespace

// roscpp's own set-up of the master's address (not in its public headers).
namespace ros {
namespace master {
// Declared here so the scenario can point the running node at another master address.
void init(const M_string& remappings);
}  // namespace master
}  // namespace ros

TARN_CHILD_SCENARIO(definition_subscriber_without_master)
{
    // The node starts with the harness's master, which then "stops": its address now
    // leads nowhere.
    int argc = 0;
    // The scenario runs in a separate process, so its ros::init and its master address stay apart
    // from the test process.
    ros::init(argc, nullptr, "master_gone", ros::init_options::NoSigintHandler | ros::init_options::NoRosout);
    ros::start();
    tarnview::MsgSubscriber subscriber;
    // After ros::start the master address is replaced with one where the test expects no master to
    // answer.
    ros::master::init({{"__master", "http://127.0.0.1:9/"}});
    const auto start = std::chrono::steady_clock::now();
    subscriber.UpdateMsgDefinitionSubscriber();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The printed line reaches result.out, which is shown when the exit code check fails.
    std::cout << "seconds " << seconds << " subscribed " << subscriber.subscribers.size() << std::endl;
    // Leave without unregistering from a master that is gone.
    _exit(seconds < 2 && subscriber.subscribers.empty() ? 0 : 1);
}
TARN_CHILD_DISPATCH();

TEST(MsgSubscriber, DefinitionSubscriberWithoutMasterReturnsAtOnce)
{
    // The test executable runs itself again with the scenario's name; exit code 0 means the call
    // returned within 2 seconds with no subscribers.
    TarnTest::ChildResult result = TarnTest::RunChild("/proc/self/exe", "definition_subscriber_without_master");
    EXPECT_EQ(0, result.exitCode) << result.out;
}

TEST(MsgSubscriber, TypeChangeIsRefusedAndLoggedOnce)
{
    MsgRecord record;
    record.UpdateSelectionDataFromDefinition(false, "", {{"/x", {{"/x/data", "float64"}}}});
    record.UpdateSelection();
    LogCapture log;
    Command('F');
    const auto& pairs = record.subscriber.dataHandler.msgData.GeKeyValueData();
    // Waits until the first Float64 value has reached the key-value data.
    ASSERT_TRUE(Spin([&] { return pairs.count("/x") != 0 && !pairs.at("/x").empty(); }));
    EXPECT_EQ((KeyValues {{"/data", "2.5"}}), pairs.at("/x"));
    // The publisher is replaced by one of Int64. roscpp keeps the first connection's MD5
    // sum for the subscription, so the new publisher itself drops the connection; the
    // panel keeps the Float64 value and nothing is read as Float64.
    Command('I');
    // Waits until the master reports /x with the Int64 type, so the replacement has really
    // happened.
    ASSERT_TRUE(Spin([] {
        ros::master::V_TopicInfo topics;
        ros::master::getTopics(topics);
        for (const auto& topic : topics) {
            if (topic.name == "/x") {
                return topic.datatype == "std_msgs/Int64";
            }
        }
        return false;
    }));
    // Half a second of spinning gives any message from the new publisher time to arrive before the
    // value is checked.
    Spin([] { return false; }, 500);
    EXPECT_EQ((KeyValues {{"/data", "2.5"}}), pairs.at("/x"));
    // Int64 messages that do reach the callback (as from a publisher the subscription
    // accepts) are refused before parsing, logged once, and still update the display.
    QSignalSpy updates(&record.subscriber, &tarnview::MsgSubscriber::UpdateDisplayModel);
    QSignalSpy errors(&record.subscriber, &tarnview::MsgSubscriber::SignalErrorCatched);
    std_msgs::Int64 other;
    other.data = 4611686018427387904;  // 2^62: as Float64 bytes, 2.0
    for (int i = 0; i < 100; ++i) {
        // Calls the callback directly, bypassing the subscription, so the type check itself is
        // what gets tested.
        record.subscriber.TopicCallbackDisplay(Shift(other), "/x");
    }
    // Every refused call still emits UpdateDisplayModel and no error signal. The log gets one line
    // for all 100 calls, and the value stays 2.5.
    EXPECT_EQ(100, updates.count());
    EXPECT_EQ(0, errors.count());
    EXPECT_EQ(1, log.Count(kTypeChangeText));
    EXPECT_EQ((KeyValues {{"/data", "2.5"}}), pairs.at("/x"));
    record.ShutdownSubscriber();
}

TEST(MsgSubscriber, RangeErrorIsSignalledThenCleared)
{
    MsgRecord record;
    record.UpdateSelectionDataFromDefinition(false, "", {{"/road", {{"/road/laneId", "uint64"}}}});
    record.UpdateSelection();
    QSignalSpy errors(&record.subscriber, &tarnview::MsgSubscriber::SignalErrorCatched);
    LogCapture log;
    Command('B');
    // The reply comes only after the one-shot message has been published.
    ASSERT_TRUE(WaitAck());
    ASSERT_TRUE(Spin([&] { return errors.count() >= 1; }));
    ASSERT_EQ(1, errors.count());
    // The signal carries the topic first and the message text second.
    EXPECT_EQ(QString("/road"), errors.at(0).at(0).toString());
    EXPECT_EQ(QString(kRangeText), errors.at(0).at(1).toString());
    EXPECT_EQ(1, log.Count("/road/laneId"));
    // The out-of-range message is not kept among the deserialized messages.
    EXPECT_EQ(0U, record.subscriber.GetDeserializedMsg().count("/road"));
    Command('G');
    ASSERT_TRUE(WaitAck());
    ASSERT_TRUE(Spin([&] { return errors.count() >= 2; }));
    // The next valid message signals again with an empty topic and empty text, which clears the
    // error.
    EXPECT_TRUE(errors.at(1).at(0).toString().isEmpty());
    EXPECT_TRUE(errors.at(1).at(1).toString().isEmpty());
    // The exact integer reaches the key-value text.
    EXPECT_EQ((KeyValues {{"/laneId", "5"}}), record.subscriber.dataHandler.msgData.GeKeyValueData().at("/road"));
    record.ShutdownSubscriber();
}

TEST(MsgSubscriber, UnparsableDefinitionsAndBadNamesAreContained)
{
    LogCapture log;
    tarnview::MsgSubscriber subscriber;
    // "bad name" is not a valid topic name. It gets no subscriber and logs kUnexpectedText once,
    // while /unknown is subscribed.
    subscriber.UpdateMsgDisplaySubscriber({{"bad name", {}}, {"/unknown", {"/unknown/u"}}});
    EXPECT_EQ(1U, subscriber.subscribers.size());
    EXPECT_EQ(1, log.Count(kUnexpectedText));
    Command('U');
    QSignalSpy updates(&subscriber, &tarnview::MsgSubscriber::UpdateDisplayModel);
    // Five display updates show that the callback keeps running on messages it cannot parse. The
    // unknown type is logged only once, and nothing is deserialized.
    ASSERT_TRUE(Spin([&] { return updates.count() >= 5; }));
    EXPECT_EQ(1, log.Count("unknown message type pkg/Unknown"));
    EXPECT_EQ(2, log.Count(kUnexpectedText));
    EXPECT_TRUE(subscriber.GetDeserializedMsg().empty());
}

TEST(MsgSubscriber, ShutdownKeepsTheLastMessage)
{
    tarnview::MsgSubscriber subscriber;
    subscriber.UpdateMsgDisplaySubscriber({{"/s", {"/s/data"}}});
    Command('S');
    ASSERT_TRUE(WaitAck());
    auto& parsed = subscriber.GetDeserializedMsg();
    ASSERT_TRUE(Spin([&] { return parsed.count("/s") != 0; }));
    // The pointer is kept so that later checks can show the entry was neither replaced nor
    // changed.
    const MsgParsers::DeserializedMsg* first = parsed.at("/s");
    ASSERT_EQ(1U, first->flatMsg.strings.size());
    EXPECT_EQ("one", first->flatMsg.strings[0].second);
    subscriber.ShutdownSubscriber();
    Command('T');
    ASSERT_TRUE(WaitAck());
    QSignalSpy updates(&subscriber, &tarnview::MsgSubscriber::UpdateDisplayModel);
    Spin([] { return false; }, 500);
    // After the shutdown, "two" causes no update, and the stored entry still points at "one".
    EXPECT_EQ(0, updates.count());
    EXPECT_EQ(first, parsed.at("/s"));
    EXPECT_EQ("one", parsed.at("/s")->flatMsg.strings[0].second);
}

TEST(MsgRecord, LiveTopicsGiveValuesRowsAndFrequencies)
{
    Command('K');
    tarnview::MsgSubscriber definitions;
    // Waits until the master lists both topics, so that they are present when
    // UpdateMsgDefinitionSubscriber runs.
    ASSERT_TRUE(Spin([] {
        ros::master::V_TopicInfo topics;
        ros::master::getTopics(topics);
        int found = 0;
        for (const auto& topic : topics) {
            found += topic.name == "/imu" || topic.name == "/objs" ? 1 : 0;
        }
        return found == 2;
    }));
    definitions.UpdateMsgDefinitionSubscriber();
    EXPECT_EQ(1U, definitions.subscribers.count("/objs"));
    ASSERT_TRUE(Spin([&] {
        return definitions.GetDeserializedMsg().count("/imu") != 0 && definitions.GetDeserializedMsg().count("/objs");
    }));
    const auto& schema = *definitions.GetDeserializedMsg().at("/objs")->flatMsg.schema;
    // The parsed schema's root type is the published type, custom/ObjectArray.
    EXPECT_EQ("custom/ObjectArray", schema.rootTree.value()->type().baseName());
    definitions.ShutdownSubscriber();

    MsgRecord keyValue;
    keyValue.UpdateSelectionDataFromDefinition(
        false, "", {{"/imu", {{"/imu/linear_acceleration/x", "float64"}, {"/imu/header/stamp/nsecs", "time"}}}});
    keyValue.UpdateSelection();
    MsgRecord table;
    table.UpdateSelectionDataFromDefinition(
        true, "/objs/objectList",
        {{"/objs", {{"/objs/objectList/textDisplay", "string"}, {"/objs/objectList/objectId", "int32"}}}});
    table.UpdateSelection();
    const auto& pairs = keyValue.subscriber.dataHandler.msgData.GeKeyValueData();
    const auto& rows = table.subscriber.dataHandler.msgData.GetTableData();
    // Spins until the key-value panel has /imu values and the table holds the three objects.
    ASSERT_TRUE(Spin([&] { return pairs.count("/imu") != 0 && !pairs.at("/imu").empty() && rows.size() == 3; }));
    EXPECT_EQ((KeyValues {{"/linear_acceleration/x", "9.81"}, {"/header/stamp/nsecs", "123456789"}}),
              pairs.at("/imu"));
    EXPECT_EQ((std::vector<std::string> {"/objectList/textDisplay", "/objectList/objectId"}),
              table.subscriber.dataHandler.msgData.GetDisplayTitle());
    // Rows follow the order of the selected columns, text before id, not the order of the fields
    // in the message.
    EXPECT_EQ((Rows {{"car 0", "40"}, {"car 1", "41"}, {"car 2", "42"}}), rows);
    EXPECT_EQ(9, static_cast<int>(table.subscriber.dataHandler.msgData.GetData().at("/objs").size()));
    // The first update ends the interval that began at selection. After about one second of
    // spinning, the second gives the count for that second, and the loose bounds leave room for
    // timing.
    keyValue.subscriber.dataHandler.UpdateDataFrame();
    Spin([] { return false; }, 1000);
    keyValue.subscriber.dataHandler.UpdateDataFrame();
    EXPECT_GT(keyValue.subscriber.dataHandler.msgData.GetFrequency("/imu"), 10);
    EXPECT_LT(keyValue.subscriber.dataHandler.msgData.GetFrequency("/imu"), 100);
}
