// The camera topic alias store on real files, and the video handlers that share one
// video decoder per camera topic, on a real roscore with the rviz test host's context:
// counts, records, connections and the process's registrations on the master through
// a life cycle of two items, and the decoder-number protocol with a test node in the
// decoder switch's role.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <custom/DecoderInfo.h>
#include <custom/Video.h>
#include <gtest/gtest.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <ros/this_node.h>
#include <rviz/visualization_manager.h>

#include "qbx_vision/aliases/rename_data.h"
#include "qbx_vision/decode/video_decoder.h"
#include "qbx_vision/decode/video_handler.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "qbx_vision/pipeline/ipp_parameters.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

// roscpp's own set-up of the master URI (exported, not in its public headers): the
// master-down test points the process at a master of its own and back.
namespace ros {
namespace master {
// Declared here so the test can call it. It is given a map holding only "__master": first a URI
// naming the test's own master, then the URI saved before the switch, so later master calls go
// back to the shared roscore.
void init(const M_string& remappings);
}
}

namespace {

// An installation root with a "config" directory, named by the "tarnPath" parameter.
class AliasRoot {
public:
    // ROS and Qt are brought up first because ros::param needs an initialised node. The stored
    // root ends in "/", so the store can append "config/..." directly.
    AliasRoot()
    {
        tarnview_test::EnsureRosAndQt();
        // The ofstream in Write does not create directories, so "config" must exist before any
        // file is written under it.
        QDir(dir.path()).mkpath("config");
        ros::param::set("tarnPath", dir.path().toStdString() + "/");
    }
    // Deleting the parameter keeps later tests from reading a root whose temporary directory is
    // already gone.
    ~AliasRoot() { ros::param::del("tarnPath"); }
    std::string FilePath() const { return dir.path().toStdString() + "/config/camera_topic_alias.json"; }
    void Write(const std::string& text) const
    {
        // Truncating means each Write replaces the whole file, so cases written one after another
        // in a loop never mix.
        std::ofstream out(FilePath(), std::ios::trunc);
        out << text;
    }
    std::string Read() const
    {
        // A missing file yields an empty string rather than an error.
        std::ifstream in(FilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // Removed with all its contents when the AliasRoot is destroyed, which is why each test makes
    // its own.
    QTemporaryDir dir;
};

// Reads the file into a fresh store and returns what the logger printed meanwhile.
std::string ReadLogged(RenameData& data)
{
    // The store's logger is expected on stdout. Capturing around the single ReadAliasFromFile call
    // isolates just the lines that one read printed.
    testing::internal::CaptureStdout();
    data.ReadAliasFromFile();
    return testing::internal::GetCapturedStdout();
}

// The search restarts one character after each hit, so overlapping matches count: "aaa" holds "aa"
// twice.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

} // namespace

// The limit is 30 UTF-16 units, not bytes. 28 ASCII letters plus an emoji of two units make 30 and
// are kept, while 29 plus the emoji make 31 and are cleared. Thirty "é" are 60 bytes but only 30
// units, so they stay. An empty alias is kept.
TEST(RenameData, LengthCountsUtf16UnitsAndClearsLongAliases)
{
    AliasRoot root;
    const std::string smile = "\xF0\x9F\x98\x80";  // outside the BMP: two UTF-16 units
    struct Case {
        std::string key;
        std::string alias;
        bool kept;
    };
    const std::vector<Case> cases {
        {"c30", Repeat("a", 30), true},
        {"c31", Repeat("b", 31), false},
        {"e30", Repeat("c", 28) + smile, true},
        {"e31", Repeat("d", 29) + smile, false},
        {"u30", Repeat("\xC3\xA9", 30), true},  // two bytes, one unit each
        {"z0", "", true},
    };
    // Aliases hold no quotes or backslashes, so plain concatenation makes valid JSON. The first
    // entry has no leading comma: {"c30": "aaa…", "c31": …}.
    std::string json = "{\"topic_alias\": {";
    for (size_t i = 0; i < cases.size(); ++i) {
        json += (i ? ", \"" : "\"") + cases[i].key + "\": \"" + cases[i].alias + "\"";
    }
    root.Write(json + "}}");
    RenameData data;
    const std::string log = ReadLogged(data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // at() would throw for a missing key, so a cleared alias must stay in the map with an
        // empty value rather than be erased.
        EXPECT_EQ(data.topicAlias.at(c.key), c.kept ? c.alias : std::string());
        const std::string line = "A custom name cannot exceed 30 characters. The corresponding topic is " + c.key + ".";
        // Each over-long alias logs exactly one line naming its key; kept aliases log none.
        EXPECT_EQ(Count(log, line), c.kept ? 0u : 1u) << log;
        // The check returns an empty result exactly for the aliases the reader keeps.
        EXPECT_EQ(data.VerifyLengthValidity(c.alias).empty(), c.kept);
    }
}

// Both entries sharing "Front" are cleared, not just the second. The numeric value of cam5 drops
// the key entirely, while cam4 and cam6 stay untouched.
TEST(RenameData, SharedAliasesAreClearedWithALineEach)
{
    AliasRoot root;
    root.Write(R"({"topic_alias": {"cam0": "Front", "cam1": "Front", "cam2": "", "cam3": "", "cam4": "Rear",
                   "cam5": 7, "cam6": "Side"}})");
    RenameData data;
    const std::string log = ReadLogged(data);
    const std::map<std::string, std::string> expected {
        {"cam0", ""}, {"cam1", ""}, {"cam2", ""}, {"cam3", ""}, {"cam4", "Rear"}, {"cam6", "Side"}};
    EXPECT_EQ(data.topicAlias, expected);  // the number of cam5 is skipped
    for (const std::string key : {"cam0", "cam1"}) {
        EXPECT_EQ(Count(log, "Duplicate name. The corresponding topic and custom name are " + key +
                                 " and Front, respectively."),
                  1u)
            << log;
    }
    // Only two duplicate lines in all: the shared empty alias of cam2 and cam3 produces none.
    EXPECT_EQ(Count(log, "Duplicate name."), 2u) << log;  // empty aliases are no duplicates
}

// An array with no usable strings falls back to the built-in list. A mixed array keeps only its
// strings in order. A missing key, a non-array value or a non-object document give an empty list.
TEST(RenameData, DefaultAliasVariants)
{
    AliasRoot root;
    // Built without reading any file, so it shows the list the store carries on its own.
    RenameData reference;
    struct Case {
        std::string json;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        {R"({"default_alias": []})", reference.builtInDefaultAlias},
        {R"({"default_alias": [1, true, null]})", reference.builtInDefaultAlias},
        {R"({"default_alias": ["x", 3, "y"]})", {"x", "y"}},
        {R"({"topic_alias": {}})", {}},
        {R"({"default_alias": "x"})", {}},
        {R"([1, 2])", {}},
    };
    ASSERT_EQ(reference.builtInDefaultAlias.size(), 34u);
    EXPECT_EQ(reference.builtInDefaultAlias.front(), "Front-Left-Short Focus");
    EXPECT_EQ(reference.builtInDefaultAlias[21], "Surround-Front-Fish Eye");
    EXPECT_EQ(reference.builtInDefaultAlias.back(), "Rear-Right-Long Focus");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        root.Write(c.json);
        // A new store per case, so nothing read in one case can survive into the next.
        RenameData data;
        data.ReadAliasFromFile();
        EXPECT_EQ(data.defaultAlias, c.expected);
    }
    // A file that cannot be parsed leaves what an instance held.
    root.Write(R"({"default_alias": ["kept"], "topic_alias": {"cam0": "A"}})");
    RenameData data;
    data.ReadAliasFromFile();
    root.Write("{ not json");
    // ReadLogged is used only to keep the parse error's output out of the test log.
    ReadLogged(data);
    EXPECT_EQ(data.defaultAlias, std::vector<std::string> {"kept"});
    EXPECT_EQ(data.topicAlias.at("cam0"), "A");
}

// File names turn slashes into dashes. A single leading slash is dropped ("/a/b" becomes "a-b"),
// while "//cam0" and "/" keep their dashes. GetRealTopic keeps the text after the last slash, so
// "Front/" gives an empty string.
TEST(RenameData, TextsBuiltFromTopics)
{
    const std::vector<std::pair<QString, QString>> fileNames {
        {"/cam0", "cam0"}, {"Front/cam0", "Front-cam0"}, {"/a/b", "a-b"}, {"//cam0", "--cam0"},
        {"/", "-"},        {"", ""},                     {"cam0", "cam0"}};
    for (const auto& c : fileNames) {
        EXPECT_EQ(RenameData::GetCameraFileName(c.first), c.second) << c.first.toStdString();
    }
    const std::vector<std::pair<std::string, std::string>> realTopics {
        {"Front-Left-Short Focus/cam0", "cam0"}, {"cam0", "cam0"}, {"Front/", ""}, {"/camera/front_0", "front_0"}};
    for (const auto& c : realTopics) {
        EXPECT_EQ(RenameData::GetRealTopic(c.first), c.second) << c.first;
    }

    AliasRoot root;
    root.Write(R"({"topic_alias": {"cam0": "Front", "cam1": "", "camera/front_0": "Wide"}})");
    RenameData data;
    QString topic = "/cam0_avFrame";
    // The suffix is stripped from the caller's topic in place. With a non-empty alias the result
    // is "alias/" plus the topic without its leading slash.
    EXPECT_EQ(data.GetCameraTopicWidthAlias(topic, "_avFrame"), "Front/cam0");
    EXPECT_EQ(topic, "/cam0");
    topic = "/cam1_avFrame";
    // An empty alias, like an unknown topic such as /cam9, returns the stripped topic unchanged.
    EXPECT_EQ(data.GetCameraTopicWidthAlias(topic, "_avFrame"), "/cam1");
    topic = "/camera/front_0";  // keyed like the master list: without the leading "/"
    EXPECT_EQ(data.GetCameraTopicWidthAlias(topic, "_avFrame"), "Wide/camera/front_0");
    topic = "/cam9";
    EXPECT_EQ(data.GetCameraTopicWidthAlias(topic, "_avFrame"), "/cam9");

    QFont font;
    const QString long_name = "Side-Right Front-Medium Focus/camera_front_right_medium";
    // Elided to fit 190 pixels in this font, keeping the start and inserting an ellipsis (U+2026).
    // A name that already fits comes back as is.
    const QString shown = RenameData::GetDisplayCameraName(long_name, font, 190);
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), 190);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Side")) << shown.toStdString();
    EXPECT_EQ(RenameData::GetDisplayCameraName("/cam0", font, 190), "/cam0");
}

// InitRenameData merges the file with the master's topic list, takes only custom::Video topics
// into topicAlias, and fills a key-sorted table. It signals the display model once. Writing then
// rereading must round-trip both lists.
TEST(RenameData, WritesAndReadsBackWithMasterTopics)
{
    AliasRoot root;
    ros::NodeHandle handle;
    // The publishers must stay alive so both topics remain advertised on the master while
    // InitRenameData queries it.
    ros::Publisher camera = handle.advertise<custom::Video>("/rename_cam_m", 1);
    ros::Publisher other = handle.advertise<custom::DecoderInfo>("/rename_not_camera", 1);
    root.Write(R"({"topic_alias": {"rename_file_only": "Rear", "a_first": "Front"}, "default_alias": ["N1"]})");

    RenameData data;
    int modelUpdates = 0;
    QObject::connect(&data, &RenameData::UpdateDisplayModel, [&modelUpdates] { ++modelUpdates; });
    data.InitRenameData();
    EXPECT_EQ(modelUpdates, 1);
    EXPECT_EQ(data.topicAlias.count("rename_cam_m"), 1u);
    EXPECT_EQ(data.topicAlias.count("rename_not_camera"), 0u);
    ASSERT_GE(data.tableData.size(), 3u);
    // Strictly increasing keys show the rows are sorted and none repeats.
    for (size_t i = 1; i < data.tableData.size(); ++i) {
        EXPECT_LT(data.tableData[i - 1][0], data.tableData[i][0]);
    }
    EXPECT_EQ(data.tableData.front(), (std::vector<std::string> {"a_first", "Front"}));

    data.topicAlias["rename_cam_m"] = "Left";
    data.defaultAlias = {"N1", "N2"};
    data.WriteRenameData();
    const std::string text = root.Read();
    // topic_alias must come before default_alias, and it is indented by four spaces at the start
    // of a line.
    EXPECT_LT(text.find("\"topic_alias\""), text.find("\"default_alias\"")) << text;
    EXPECT_NE(text.find("\n    \"topic_alias\""), std::string::npos) << text;
    // An entry present only in the file, not on the master, survives the write.
    EXPECT_NE(text.find("\"rename_file_only\": \"Rear\""), std::string::npos) << text;

    RenameData fresh;
    fresh.ReadAliasFromFile();
    EXPECT_EQ(fresh.topicAlias, data.topicAlias);
    EXPECT_EQ(fresh.defaultAlias, data.defaultAlias);
}

TEST(RenameData, MasterDownDoesNotFreeze)
{
    tarnview_test::EnsureRosAndQt();
    // A master of our own on a free port, then stopped.
    int port = 0;
    {
        // Binding to port 0 on loopback lets the kernel pick a free port. Closing the socket
        // releases it for rosmaster.
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(probe, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        close(probe);
    }
    // The child execs rosmaster. _exit(127) keeps it from running the rest of the test binary if
    // the exec fails.
    const pid_t master = fork();
    ASSERT_GE(master, 0);
    if (master == 0) {
        setenv("ROS_IP", "127.0.0.1", 1);
        execlp("rosmaster", "rosmaster", "--core", "-p", std::to_string(port).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string original = ros::master::getURI();
    ros::M_string remappings {{"__master", "http://127.0.0.1:" + std::to_string(port) + "/"}};
    ros::master::init(remappings);
    bool up = false;
    // Polls at most 100 times at 100 ms, about ten seconds, for the new master to answer.
    for (int i = 0; i < 100 && !up; ++i) {
        up = ros::master::check();
        if (!up) {
            usleep(100 * 1000);
        }
    }
    // The master is stopped and reaped before the check on up. An earlier failure therefore never
    // leaves the child running or the process pointed at it.
    kill(master, SIGTERM);
    waitpid(master, nullptr, 0);
    EXPECT_TRUE(up);
    RenameData data;
    // The stale entry shows the store is emptied when the master cannot be reached, not just left
    // as it was.
    data.topicAlias["stale"] = "x";
    const auto start = std::chrono::steady_clock::now();
    data.ObtainRosMasterTopic();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The original master is restored before the expectations, so later tests use it even if these
    // fail.
    ros::master::init(ros::M_string {{"__master", original}});
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    EXPECT_TRUE(data.topicAlias.empty());
    EXPECT_TRUE(ros::master::check());
}

namespace {

// A vision item as far as the handler sees it: its synchronisation node and handler,
// with the decoder modes forwarded to it counted.
struct Item {
    // parameters is created by its member initializer before this body runs, so the node can be
    // built from it. The node is initialised before the handler that takes it.
    explicit Item(rviz::DisplayContext* context)
    {
        node = std::make_unique<IppNode>(*parameters, render.get());
        node->Initialize();
        handler = std::make_unique<VideoHandler>(node, context);
        handler->Initialize();
        // Every mode the handler forwards is counted; lastMode stays -1 until one arrives.
        QObject::connect(handler.get(), &VideoHandler::ChangeDecoderSelectionInternal,
                         [this](int32_t mode) {
                             ++modeReports;
                             lastMode = mode;
                         });
        QObject::connect(handler.get(), &VideoHandler::ChangeTopicName,
                         [this](QString name) { lastName = name; });
    }
    // The handler goes before the node it was given.
    ~Item()
    {
        handler.reset();
        node.reset();
    }
    std::unique_ptr<IppParameters> parameters = std::make_unique<IppParameters>();
    std::unique_ptr<ImageRender> render;
    std::unique_ptr<IppNode> node;
    std::unique_ptr<VideoHandler> handler;
    int modeReports = 0;
    int32_t lastMode = -1;
    QString lastName;
};

// This process's registrations on the master: topic -> (subscribed, published).
std::map<std::string, std::pair<bool, bool>> OwnRegistrations()
{
    // getSystemState answers with [publishers, subscribers, services], each a list of [topic,
    // [node names]]. Kind 0 therefore sets the published flag and kind 1 the subscribed flag. A
    // failed call returns an empty map.
    std::map<std::string, std::pair<bool, bool>> found;
    XmlRpc::XmlRpcValue args;
    XmlRpc::XmlRpcValue result;
    XmlRpc::XmlRpcValue payload;
    args[0] = ros::this_node::getName();
    if (!ros::master::execute("getSystemState", args, result, payload, false)) {
        return found;
    }
    const std::string self = ros::this_node::getName();
    for (int kind = 0; kind < 2; ++kind) {
        XmlRpc::XmlRpcValue& list = payload[kind];
        for (int i = 0; i < list.size(); ++i) {
            const std::string topic = static_cast<std::string>(list[i][0]);
            for (int j = 0; j < list[i][1].size(); ++j) {
                if (static_cast<std::string>(list[i][1][j]) == self) {
                    (kind == 0 ? found[topic].second : found[topic].first) = true;
                }
            }
        }
    }
    return found;
}

// A topic absent from the map reads as 0, the same as a count of zero, so the table cannot tell
// them apart.
int RefOf(const QString& topic)
{
    const auto entry = VideoHandler::decoderRefNums.find(topic);
    return entry == VideoHandler::decoderRefNums.end() ? 0 : entry->second;
}

int SubOf(const QString& topic)
{
    const auto entry = VideoHandler::decoderSubNums.find(topic);
    return entry == VideoHandler::decoderSubNums.end() ? 0 : entry->second;
}

// refs and subs are the expected decoderRefNums and decoderSubNums. rosQueue is the decoder's
// recorded maximum queue size.
struct TopicExpect {
    QString topic;
    int refs;
    int subs;
    int rosQueue;  // 0: no decoder
    bool onMaster;  // stream subscribed and pictures republished by this process
};

// counted, record and connected are the expected IsCounted, GetQueueSizeRecord and whether the
// item hears its decoder's mode.
struct ItemExpect {
    int index;
    QString topic;
    bool counted;
    int record;
    bool connected;
};

// Steps run in order and each expects the state the previous ones left. An item listed nowhere in
// items is not checked.
struct Step {
    std::string name;
    std::function<void()> act;
    std::vector<TopicExpect> topics;
    std::vector<ItemExpect> items;
};

} // namespace

// refs count items holding a topic, withdrawn or not; subs count only active ones. A decoder stays
// while any item holds its topic. Its queue is the largest record among those items, withdrawn
// included: after item 1 moves to b, a's queue drops from 10 to item 2's 3.
TEST(VideoHandler, LifeCycleTable)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    AliasRoot root;
    root.Write(R"({"topic_alias": {"vh_a": "Front", "vh_b": "Rear"}})");
    rviz::DisplayContext* context = host.Manager();
    // Held by pointer so steps can destroy and recreate items.
    std::unique_ptr<Item> items[2] = {std::make_unique<Item>(context), std::make_unique<Item>(context)};
    const QString a = "/vh_a";
    const QString b = "/vh_b";
    const QString front = "/camera/front_0";

    const std::vector<Step> steps {
        {"item 1 on a", [&] { items[0]->handler->OnSubscribe(a, 10); },
         {{a, 1, 1, 10, true}, {b, 0, 0, 0, false}},
         {{0, a, true, 10, true}, {1, "", false, -1, false}}},
        {"item 2 on a", [&] { items[1]->handler->OnSubscribe(a, 20); },
         {{a, 2, 2, 20, true}},
         {{0, a, true, 10, true}, {1, a, true, 20, true}}},
        {"repeated request, new queue size", [&] { items[1]->handler->OnSubscribe(a, 3); },
         {{a, 2, 2, 10, true}},
         {{0, a, true, 10, true}, {1, a, true, 3, true}}},
        {"alias text for a", [&] { items[1]->handler->OnSubscribe("Front/vh_a", 3); },
         {{a, 2, 2, 10, true}},
         {{0, a, true, 10, true}, {1, a, true, 3, true}}},
        {"relative text for a", [&] { items[0]->handler->OnSubscribe("vh_a", 10); },
         {{a, 2, 2, 10, true}},
         {{0, a, true, 10, true}, {1, a, true, 3, true}}},
        {"withdraw 1", [&] { items[0]->handler->OnUnsubscribe(); },
         {{a, 2, 1, 10, true}},
         {{0, a, false, 10, false}, {1, a, true, 3, true}}},
        {"withdraw 1 again", [&] { items[0]->handler->OnUnsubscribe(); },
         {{a, 2, 1, 10, true}},
         {{0, a, false, 10, false}, {1, a, true, 3, true}}},
        {"withdraw 2", [&] { items[1]->handler->OnUnsubscribe(); },
         {{a, 2, 0, 10, false}},
         {{0, a, false, 10, false}, {1, a, false, 3, false}}},
        {"move withdrawn 1 to b", [&] { items[0]->handler->OnSubscribe(b, 7); },
         {{a, 1, 0, 3, false}, {b, 1, 1, 7, true}},
         {{0, b, true, 7, true}, {1, a, false, 3, false}}},
        {"2 asked again on a", [&] { items[1]->handler->OnSubscribe("Front/vh_a", 3); },
         {{a, 1, 1, 3, true}, {b, 1, 1, 7, true}},
         {{0, b, true, 7, true}, {1, a, true, 3, true}}},
        {"move 1 to a", [&] { items[0]->handler->OnSubscribe(a, 12); },
         {{a, 2, 2, 12, true}, {b, 0, 0, 0, false}},
         {{0, a, true, 12, true}, {1, a, true, 3, true}}},
        {"move 2 to b, a keeps its subscriber", [&] { items[1]->handler->OnSubscribe(b, 4); },
         {{a, 1, 1, 12, true}, {b, 1, 1, 4, true}},
         {{0, a, true, 12, true}, {1, b, true, 4, true}}},
        {"destroy 2", [&] { items[1].reset(); },
         {{a, 1, 1, 12, true}, {b, 0, 0, 0, false}},
         {{0, a, true, 12, true}}},
        {"destroy 1", [&] { items[0].reset(); },
         {{a, 0, 0, 0, false}, {b, 0, 0, 0, false}},
         {}},
        {"new item on a, then an empty text",
         [&] {
             items[0] = std::make_unique<Item>(context);
             items[0]->handler->OnSubscribe(a, 10);
             items[0]->handler->OnSubscribe("", 10);
         },
         {{a, 0, 0, 0, false}},
         {{0, "", false, -1, false}}},
        {"a topic of two levels", [&] { items[0]->handler->OnSubscribe(front, 6); },
         {{front, 1, 1, 6, true}, {"/front_0", 0, 0, 0, false}},
         {{0, front, true, 6, true}}},
        {"destroy", [&] { items[0].reset(); },
         {{front, 0, 0, 0, false}},
         {}},
    };

    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        for (const auto& t : step.topics) {
            SCOPED_TRACE(t.topic.toStdString());
            EXPECT_EQ(RefOf(t.topic), t.refs);
            EXPECT_EQ(SubOf(t.topic), t.subs);
            const auto decoder = VideoHandler::decoders.find(t.topic);
            // A decoder exists exactly when a non-zero queue is expected.
            EXPECT_EQ(decoder != VideoHandler::decoders.end(), t.rosQueue != 0);
            if (decoder != VideoHandler::decoders.end()) {
                EXPECT_EQ(decoder->second->GetMaxQueueSizeFromRecord(), t.rosQueue);
            }
            const std::string name = t.topic.toStdString();
            // Waits up to 3000 ms for the master's view to match. The stream subscription and the
            // "_avFrame" publication must both match onMaster.
            const bool registered = host.WaitFor(
                [&] {
                    const auto own = OwnRegistrations();
                    const auto stream = own.find(name);
                    const auto pictures = own.find(name + "_avFrame");
                    const bool subscribed = stream != own.end() && stream->second.first;
                    const bool publishing = pictures != own.end() && pictures->second.second;
                    return subscribed == t.onMaster && publishing == t.onMaster;
                },
                3000);
            EXPECT_TRUE(registered) << "expected on master: " << t.onMaster;
        }
        for (const auto& item : step.items) {
            SCOPED_TRACE("item " + std::to_string(item.index + 1));
            ASSERT_TRUE(items[item.index]);
            VideoHandler& handler = *items[item.index]->handler;
            EXPECT_EQ(handler.GetTopic(), item.topic);
            EXPECT_EQ(handler.IsCounted(), item.counted);
            EXPECT_EQ(handler.GetQueueSizeRecord(), item.record);
            // Connected items hear their decoder's mode exactly once.
            items[item.index]->modeReports = 0;
            const auto decoder = VideoHandler::decoders.find(handler.GetTopic());
            if (decoder != VideoHandler::decoders.end()) {
                decoder->second->UpdateDecoderSelection();
            }
            EXPECT_EQ(items[item.index]->modeReports, item.connected ? 1 : 0);
        }
    }
    // After both items are gone, none of the shared maps may keep an entry.
    EXPECT_TRUE(VideoHandler::decoders.empty());
    EXPECT_TRUE(VideoHandler::decoderRefNums.empty());
    EXPECT_TRUE(VideoHandler::decoderSubNums.empty());
}

// Shows that the given text, alias form included, is passed on as the topic name while the decoder
// is keyed by the resolved topic. All items on a topic share one mode.
TEST(VideoHandler, TextNamesCarriedAndModesShared)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    AliasRoot root;
    root.Write(R"({"topic_alias": {"vm_a": "Front"}})");
    Item first(host.Manager());
    Item second(host.Manager());
    // A mode sent without a topic is only stored; the next decoder starts in it.
    first.handler->OnSendDecoderSelectionMode(2);
    EXPECT_TRUE(VideoHandler::decoders.empty());
    first.handler->OnSubscribe("Front/vm_a", 5);
    EXPECT_EQ(first.lastName, "Front/vm_a");
    ASSERT_EQ(VideoHandler::decoders.count("/vm_a"), 1u);
    EXPECT_EQ(first.lastMode, 2);
    // The joining item takes the decoder's mode.
    second.handler->OnSubscribe("/vm_a", 5);
    EXPECT_EQ(second.handler->GetCurrentSelection(), 2);
    EXPECT_EQ(second.lastMode, 2);
    // One item's change switches the shared decoder and reaches both.
    first.modeReports = second.modeReports = 0;
    second.handler->OnSendDecoderSelectionMode(0);
    // Polled, since the change reaches the other item only after events are processed.
    EXPECT_TRUE(host.WaitFor([&] { return first.lastMode == 0 && second.lastMode == 0; }, 3000));
    EXPECT_EQ(first.handler->GetCurrentSelection(), 0);
    // An empty text detaches the item, which then reports "No Image Topic" as its name.
    second.handler->OnSubscribe("", 5);
    EXPECT_EQ(second.lastName, "No Image Topic");
}

namespace {

// The decoder switch's side of the protocol.
struct SwitchNode {
    // Every message heard on either topic is kept in arrival order for later counting.
    SwitchNode()
    {
        inquiry = handle.advertise<custom::DecoderInfo>("/inquire_decoder_number", 30);
        answers = handle.subscribe<custom::DecoderInfo>(
            "/decoder_number", 30, [this](const custom::DecoderInfo::ConstPtr& msg) { answered.push_back(*msg); });
        reports = handle.subscribe<custom::DecoderInfo>(
            "/decoder_information", 30,
            [this](const custom::DecoderInfo::ConstPtr& msg) { reported.push_back(*msg); });
    }
    void Inquire(bool inquiring)
    {
        custom::DecoderInfo msg;
        // Only an inquiry with the flag set should be answered.
        msg.isInquiring = inquiring;
        inquiry.publish(msg);
    }
    ros::NodeHandle handle;
    ros::Publisher inquiry;
    ros::Subscriber answers;
    ros::Subscriber reports;
    std::vector<custom::DecoderInfo> answered;
    std::vector<custom::DecoderInfo> reported;
};

} // namespace

// Two items share one decoder on /vp_a, while the third has no topic. A decoder's information is
// sent once per inquiry, however many items request it.
TEST(VideoHandler, DecoderNumberProtocol)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    SwitchNode node;
    Item first(host.Manager());
    Item second(host.Manager());
    Item idle(host.Manager());
    first.handler->OnSubscribe("/vp_a", 5);
    second.handler->OnSubscribe("/vp_a", 5);
    // Waits until all three connections exist, so later messages are not lost to unconnected
    // links.
    ASSERT_TRUE(host.WaitFor(
        [&] {
            return node.inquiry.getNumSubscribers() > 0 && node.answers.getNumPublishers() > 0 &&
                   node.reports.getNumPublishers() > 0;
        },
        5000));

    // The creation reported already (possibly before our subscription was connected):
    // requests before the next inquiry add nothing.
    first.handler->OnSendDecoderInformation();
    second.handler->OnSendDecoderInformation();
    // Gives any late creation report time to arrive before the count is taken.
    host.ProcessEvents(300);
    const size_t before = node.reported.size();
    ASSERT_LE(before, 1u);

    // An inquiry that is not one is ignored; the next one is answered by every handler,
    // the item without a topic included, and counts the one shared decoder.
    node.Inquire(false);
    node.Inquire(true);
    ASSERT_TRUE(host.WaitFor([&] { return node.answered.size() >= 3; }, 3000));
    // Waits a little longer after three answers, so a fourth would be caught by the exact check.
    host.ProcessEvents(300);
    ASSERT_EQ(node.answered.size(), 3u);
    for (const auto& answer : node.answered) {
        // One answer per handler, each counting the one shared decoder.
        EXPECT_EQ(answer.decoderNum, 1);
        EXPECT_FALSE(answer.isInquiring);
        EXPECT_EQ(answer.resultCode, 0);
        EXPECT_EQ(answer.decoderTopic.data, "");
    }
    EXPECT_EQ(node.reported.size(), before);

    // After the inquiry, the next request reports once.
    first.handler->OnSendDecoderInformation();
    second.handler->OnSendDecoderInformation();
    ASSERT_TRUE(host.WaitFor([&] { return node.reported.size() == before + 1; }, 3000));
    EXPECT_EQ(node.reported.back().decoderTopic.data, "/vp_a");
    EXPECT_EQ(node.reported.back().resultCode, custom::DecoderInfo::INIT_SOFTWARE_DECODER_SUCCESS);
    // A second request after the report adds nothing until the next inquiry.
    second.handler->OnSendDecoderInformation();
    host.ProcessEvents(300);
    EXPECT_EQ(node.reported.size(), before + 1);

    // A change to the Intel mode fails here; it is reported after the next inquiry.
    first.handler->OnSendDecoderSelectionMode(1);
    // The mode change from the first item must reach the second through the shared decoder.
    EXPECT_TRUE(host.WaitFor([&] { return second.lastMode == 1; }, 3000));
    node.Inquire(true);
    // Each inquiry draws three more answers, six in all. Only after it does a request report
    // again.
    ASSERT_TRUE(host.WaitFor([&] { return node.answered.size() >= 6; }, 3000));
    first.handler->OnSendDecoderInformation();
    ASSERT_TRUE(host.WaitFor([&] { return node.reported.size() == before + 2; }, 3000));
    EXPECT_EQ(node.reported.back().resultCode, custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_FAILURE);
}
