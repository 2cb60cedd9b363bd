// The plot's generic subscription and its records against real publishers in another
// process on the harness's roscore (and, for a master that goes away, on a master of the
// test's own).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>
#include <custom/VehicleStatus.h>
#include <ros/callback_queue.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <sensor_msgs/Imu.h>
#include <std_msgs/Float64.h>
#include <std_msgs/Int64.h>
#include <std_msgs/UInt32.h>
#include <std_msgs/UInt8MultiArray.h>
#include <topic_tools/shape_shifter.h>

#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_record.h"
#include "plot_plugin/plot_subscriber.h"
#include "support/child_process.h"
#include "support/publisher_child.h"
#include "support/rviz_test_host.h"

using tarnview::PlotRecord;
using tarnview::PlotSubscriber;
using KeyValues = std::vector<std::pair<std::string, std::string>>;

namespace {

const char* const kRangeText =
    "In the sent data, the maximum value of the field of the int64 type exceeds 18014398509482060, or the maximum "
    "value of the field of the uint64 type exceeds 27137417339209760.";

using LogCapture = tarnview_test::CoutCapture;
using tarnview_test::WaitForSubscriber;

// Serves the global callback queue and Qt's events, as rviz's GUI thread does, until the
// condition holds.
bool Spin(const std::function<bool()>& condition, int milliseconds = 15000)
{
    return tarnview_test::SpinRosAndQt(condition, milliseconds, 0.005, false);
}

void SpinFor(int milliseconds)
{
    Spin([] { return false; }, milliseconds);
}

std::string ListedType(const std::string& name)
{
    ros::master::V_TopicInfo topics;
    ros::master::getTopics(topics);
    for (const auto& topic : topics) {
        if (topic.name == name) {
            return topic.datatype;
        }
    }
    return std::string();
}

// ---------------------------------------------------------------------------------------
// Publishers in another process, driven by one-letter commands; some answer with one byte.

tarnview_test::PublisherChild g_publishers;

// Topics whose subscriber count the parent can ask for, by index.
const char* const kCountedTopics[] = {"/A", "/B", "/C", "/rec/status", "/def/imu", "/big"};

// Floods, each message numbered with its topic's running count (from 1): kind 0 is
// /flood/fast (std_msgs/UInt32, the count in data) at 10 kHz, kind 1 /flood/big (1 MB
// std_msgs/UInt8MultiArray, the count in layout.data_offset) at 50 Hz.
constexpr int kFloodRates[] = {10000, 50};

void Flood(ros::NodeHandle& handle, int kind, int seconds)
{
    static ros::Publisher fast;
    static ros::Publisher big;
    static uint32_t counts[2] = {0, 0};
    ros::Publisher& publisher = kind == 0 ? fast : big;
    if (!publisher) {
        // Queues that take a whole flood: what the parent misses it misses in its own inbox.
        publisher = kind == 0 ? handle.advertise<std_msgs::UInt32>("/flood/fast", 100000)
                              : handle.advertise<std_msgs::UInt8MultiArray>("/flood/big", 300);
        WaitForSubscriber(publisher);
    }
    std_msgs::UInt32 small;
    std_msgs::UInt8MultiArray large;
    if (kind == 1) {
        large.data.assign(1024 * 1024, 7);
    }
    // Ten messages a millisecond, or one every twenty.
    const int perTick = kind == 0 ? 10 : 1;
    const auto tick = std::chrono::milliseconds(kind == 0 ? 1 : 20);
    const int ticks = seconds * kFloodRates[kind] / perTick;
    auto next = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; ++t) {
        for (int i = 0; i < perTick; ++i) {
            if (kind == 0) {
                small.data = ++counts[0];
                fast.publish(small);
            } else {
                large.layout.data_offset = ++counts[1];
                big.publish(large);
            }
        }
        next += tick;
        std::this_thread::sleep_until(next);
    }
}

[[noreturn]] void RunPublishers()
{
    int argc = 0;
    ros::init(argc, nullptr, "plot_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    std::map<std::string, ros::Publisher> counted;
    ros::Publisher a, b, c, swap, swapped, broken, status, defined, big;
    topic_tools::ShapeShifter brokenMessage;
    brokenMessage.morph("0123456789abcdef0123456789abcdef", "pkg/Broken", "Unknown u\n", "");
    uint8_t none[1] = {0};
    ros::serialization::IStream empty(none, 0);
    brokenMessage.read(empty);
    const auto reply = [](char value) { g_publishers.Reply(value); };
    uint32_t seq = 0;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        char c1 = 0;
        if (g_publishers.NextCommand(&c1, 2)) {
            switch (c1) {
                case 'S':
                    a = counted["/A"] = handle.advertise<sensor_msgs::Imu>("/A", 10);
                    b = counted["/B"] = handle.advertise<sensor_msgs::Imu>("/B", 10);
                    c = counted["/C"] = handle.advertise<sensor_msgs::Imu>("/C", 10);
                    reply('k');
                    break;
                case 'D': {
                    defined = counted["/def/imu"] = handle.advertise<sensor_msgs::Imu>("/def/imu", 10);
                    WaitForSubscriber(defined);
                    sensor_msgs::Imu m;
                    m.linear_acceleration.x = 1.5;
                    defined.publish(m);
                    reply('k');
                    break;
                }
                case 'I': {
                    big = counted["/big"] = handle.advertise<std_msgs::Int64>("/big", 10);
                    WaitForSubscriber(big);
                    std_msgs::Int64 m;
                    m.data = (int64_t(1) << 60) + 1;
                    big.publish(m);
                    reply('k');
                    break;
                }
                case 'i': {
                    std_msgs::Int64 m;
                    m.data = 5;
                    big.publish(m);
                    reply('k');
                    break;
                }
                case 'W': swap = handle.advertise<sensor_msgs::Imu>("/swap", 10); break;
                case 'V':
                    swap.shutdown();
                    swapped = handle.advertise<custom::VehicleStatus>("/swap", 10);
                    break;
                case 'U': broken = brokenMessage.advertise(handle, "/unknown", 10); break;
                case 'R': status = counted["/rec/status"] = handle.advertise<custom::VehicleStatus>("/rec/status", 10); break;
                case 'Q': g_publishers.ReplySubscribers(counted, kCountedTopics); break;
                case 'F': {
                    const int kind = g_publishers.Argument();
                    const int seconds = g_publishers.Argument();
                    Flood(handle, kind, seconds);
                    reply('k');
                    break;
                }
                default: break;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(10)) {
            continue;
        }
        last = now;
        ++seq;
        sensor_msgs::Imu imu;
        imu.header.seq = seq;
        for (ros::Publisher* publisher : {&a, &b, &c}) {
            if (*publisher) {
                publisher->publish(imu);
            }
        }
        if (swap && seq % 5 == 0) {
            swap.publish(imu);
        }
        if (swapped && seq % 5 == 0) {
            custom::VehicleStatus vehicle;
            vehicle.vehicleSpeed = 3;
            swapped.publish(vehicle);
        }
        if (broken && seq % 5 == 0) {
            broken.publish(brokenMessage);
        }
        if (status && seq % 2 == 0) {
            custom::VehicleStatus vehicle;
            vehicle.header.seq = seq;
            vehicle.vehicleSpeed = seq * 0.5;
            vehicle.brake = 0.25;
            status.publish(vehicle);
        }
    }
}

void Command(char c)
{
    ASSERT_TRUE(g_publishers.Send(&c, 1));
}

bool WaitReply()
{
    return g_publishers.WaitReply();
}

// Subscribers the child's publisher of the topic counts.
int SubscribersOf(const std::string& topic)
{
    return g_publishers.SubscribersOf(topic, kCountedTopics);
}

bool WaitSubscribers(const std::string& topic, int count)
{
    return Spin([&] { return SubscribersOf(topic) == count; }, 10000);
}

// Starts a flood of the kind for `seconds`; the child answers when it has sent it.
bool StartFlood(int kind, int seconds)
{
    const char command[3] = {'F', static_cast<char>(kind), static_cast<char>(seconds)};
    return g_publishers.Send(command, 3);
}

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(
    new tarnview_test::PublisherChildEnvironment(g_publishers, RunPublishers, "plot_subscription_test"));

// A free port on the loopback interface.
int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    const int port = ntohs(address.sin_port);
    close(fd);
    return port;
}

}  // namespace

// A master of the scenario's own is started, used, and stopped while a subscriber lives.
TARN_CHILD_SCENARIO(master_goes_away)
{
    const int port = FreePort();
    const std::string uri = "http://127.0.0.1:" + std::to_string(port) + "/";
    const pid_t master = fork();
    if (master == 0) {
        const std::string portText = std::to_string(port);
        execl("/usr/bin/rosmaster", "rosmaster", "--core", "-p", portText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setenv("ROS_MASTER_URI", uri.c_str(), 1);
    int argc = 0;
    ros::init(argc, nullptr, "plot_master_gone", ros::init_options::NoSigintHandler | ros::init_options::NoRosout);
    const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ros::master::check() && std::chrono::steady_clock::now() < ready) {
        ros::WallDuration(0.05).sleep();
    }
    if (!ros::master::check()) {
        std::cout << "no master" << std::endl;
        kill(master, SIGKILL);
        return 2;
    }
    ros::start();
    int qtArgc = 0;
    QCoreApplication app(qtArgc, nullptr);
    ros::NodeHandle handle;
    ros::Publisher publisher = handle.advertise<std_msgs::Float64>("/md/x", 10);
    auto* subscriber = new PlotSubscriber();
    subscriber->dataHandler.topicFields = {{"/md/x", {"/md/x/data"}}};
    subscriber->dataHandler.SetLoadedTopicsFields(subscriber->dataHandler.topicFields);
    QSignalSpy updates(subscriber, &PlotSubscriber::SignalUpdateData);
    subscriber->UpdateMsgDisplaySubscriber({{"/md/x", {"/md/x/data"}}});
    std_msgs::Float64 value;
    value.data = 1;
    const bool first = Spin([&] {
        publisher.publish(value);
        return updates.count() > 0;
    });
    // The master goes away.
    kill(master, SIGTERM);
    waitpid(master, nullptr, 0);
    auto start = std::chrono::steady_clock::now();
    subscriber->UpdateMsgDefinitionSubscriber();
    subscriber->UpdateMsgDefinitionSubscriber();
    const double requestSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SpinFor(500);
    const int before = updates.count();
    value.data = 2;
    const bool stays = Spin([&] {
        publisher.publish(value);
        return updates.count() > before;
    }, 5000);
    // A new topic: its subscription waits for the master in the subscriber's thread.
    subscriber->UpdateMsgDisplaySubscriber({{"/md/x", {}}, {"/md/y", {}}});
    SpinFor(300);
    start = std::chrono::steady_clock::now();
    delete subscriber;
    const double destroySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "first " << first << " stays " << stays << " request " << requestSeconds << " destroy "
              << destroySeconds << std::endl;
    std::cout.flush();
    // Leave without unregistering from a master that is gone.
    _exit(first && stays && requestSeconds < 0.5 && destroySeconds < 2.0 ? 0 : 1);
}
TARN_CHILD_DISPATCH();

TEST(PlotSubscriber, MasterThatGoesAway)
{
    TarnTest::ChildResult result = TarnTest::RunChild("/proc/self/exe", "master_goes_away");
    EXPECT_EQ(0, result.exitCode) << result.out;
    std::cout << result.out.substr(result.out.rfind("first ") == std::string::npos ? 0 : result.out.rfind("first "));
}

TEST(PlotSubscriber, DefinitionSubscriberTakesEachTopicsFirstMessageOnce)
{
    PlotSubscriber definitions;
    QSignalSpy flattened(&definitions, &PlotSubscriber::SignalErrorCatched);
    ASSERT_TRUE(Spin([] { return true; }));
    Command('D');
    ASSERT_TRUE(Spin([] { return ListedType("/def/imu") == "sensor_msgs/Imu"; }));
    // Two requests in a row: one subscription, so one callback for the one message.
    definitions.UpdateMsgDefinitionSubscriber();
    definitions.UpdateMsgDefinitionSubscriber();
    ASSERT_TRUE(WaitReply());
    ASSERT_TRUE(Spin([&] { return definitions.GetDeserializedMsg().count("/def/imu") != 0; }));
    SpinFor(300);
    // Every topic listed so far publishes seldom (one message here, log lines on /rosout):
    // each flattened once means one callback per message, not one per request.
    EXPECT_EQ(static_cast<int>(definitions.GetDeserializedMsg().size()), flattened.count());
    // The topic's definition is known: its publisher stops sending to us, and later
    // requests do not subscribe it again while its type stays.
    EXPECT_TRUE(WaitSubscribers("/def/imu", 0));
    definitions.UpdateMsgDefinitionSubscriber();
    SpinFor(300);
    EXPECT_EQ(0, SubscribersOf("/def/imu"));
    tarnview::PlotModel model;
    model.SetupModelData(definitions.GetDeserializedMsg());
    EXPECT_TRUE(model.GetAllFields().contains("/def/imu/linear_acceleration/x"));
    // The master's list names the topics field texts are cut by.
    EXPECT_EQ("/def/imu", tarnview::PlotGlobal::GetTopic("/def/imu/unknown/field"));
}

TEST(PlotSubscriber, DisplaySubscriptionKeepsTopicsThatStay)
{
    Command('S');
    ASSERT_TRUE(WaitReply());
    PlotSubscriber subscriber;
    subscriber.dataHandler.topicFields = {{"/A", {"/A/header/seq"}}, {"/B", {"/B/header/seq"}}, {"/C", {"/C/header/seq"}}};
    subscriber.dataHandler.SetLoadedTopicsFields(subscriber.dataHandler.topicFields);
    std::map<std::string, std::vector<int>> seqs;
    QObject::connect(&subscriber, &PlotSubscriber::SignalUpdateData, [&](const QString& topic) {
        const auto& pairs = subscriber.dataHandler.GetPlotData().GetKeyValueData().at(topic.toStdString());
        seqs[topic.toStdString()].push_back(std::stoi(pairs.at(0).second));
    });
    subscriber.UpdateMsgDisplaySubscriber({{"/B", {}}, {"/C", {}}});
    ASSERT_TRUE(Spin([&] { return seqs["/B"].size() > 20 && seqs["/C"].size() > 5; }));
    subscriber.UpdateMsgDisplaySubscriber({{"/A", {}}, {"/B", {}}});
    ASSERT_TRUE(Spin([&] { return seqs["/A"].size() > 50; }));
    EXPECT_TRUE(WaitSubscribers("/C", 0));
#if !defined(__SANITIZE_THREAD__)
    // (Under ThreadSanitizer the spinning is slow enough for the queue of 10 to overflow.)
    auto noGap = [](const std::vector<int>& values) {
        for (std::size_t i = 1; i < values.size(); ++i) {
            if (values[i] != values[i - 1] + 1) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(noGap(seqs["/A"]));
    // B was kept across the new request: its stream never broke.
    EXPECT_TRUE(noGap(seqs["/B"]));
#endif
    EXPECT_GT(seqs["/B"].size(), 70U);

    // An empty list ends every subscription; so does a shutdown.
    subscriber.UpdateMsgDisplaySubscriber({});
    EXPECT_TRUE(WaitSubscribers("/A", 0));
    SpinFor(100);
    seqs.clear();
    SpinFor(300);
    EXPECT_TRUE(seqs.empty());
    subscriber.UpdateMsgDisplaySubscriber({{"/A", {}}});
    ASSERT_TRUE(Spin([&] { return seqs["/A"].size() > 3; }));
    subscriber.ShutdownSubscriber();
    EXPECT_TRUE(WaitSubscribers("/A", 0));
    SpinFor(100);
    seqs.clear();
    SpinFor(300);
    EXPECT_TRUE(seqs.empty());
}

// Two subscribers of one process (a record and a curve line's element look-up, say) hand a
// topic over: one ends its subscription while the other asks for one, each on its own
// thread. The new subscription delivers every time. Each taker is new, so that whatever
// it receives came through the subscription it asked for.
TEST(PlotSubscriber, TopicHandedOverBetweenSubscribers)
{
    Command('S');
    ASSERT_TRUE(WaitReply());
    auto holder = std::make_unique<PlotSubscriber>();
    int delivered = 0;
    QObject::connect(holder.get(), &PlotSubscriber::SignalUpdateData, [&delivered](const QString&) { ++delivered; });
    holder->UpdateMsgDisplaySubscriber({{"/A", {}}});
    ASSERT_TRUE(Spin([&] { return delivered > 0; }));
    for (int round = 0; round < 60; ++round) {
        auto taker = std::make_unique<PlotSubscriber>();
        int taken = 0;
        QObject::connect(taker.get(), &PlotSubscriber::SignalUpdateData, [&taken](const QString&) { ++taken; });
        holder->ShutdownSubscriber();
        taker->UpdateMsgDisplaySubscriber({{"/A", {}}});
        ASSERT_TRUE(Spin([&] { return taken > 0; }, 5000)) << "round " << round;
        // The old holder ends with its thread; the taker holds the topic now (its count,
        // local to this round, is no longer kept).
        QObject::disconnect(taker.get(), &PlotSubscriber::SignalUpdateData, nullptr, nullptr);
        holder = std::move(taker);
    }
}

TEST(PlotSubscriber, RangeErrorStoresNothingThenClears)
{
    PlotSubscriber subscriber;
    subscriber.dataHandler.topicFields = {{"/big", {"/big/data"}}};
    subscriber.dataHandler.SetLoadedTopicsFields(subscriber.dataHandler.topicFields);
    QSignalSpy errors(&subscriber, &PlotSubscriber::SignalErrorCatched);
    QSignalSpy updates(&subscriber, &PlotSubscriber::SignalUpdateData);
    subscriber.UpdateMsgDisplaySubscriber({{"/big", {}}});
    LogCapture log;
    Command('I');
    ASSERT_TRUE(WaitReply());
    ASSERT_TRUE(Spin([&] { return errors.count() >= 1; }));
    ASSERT_EQ(1, errors.count());
    EXPECT_EQ(QString("/big"), errors.at(0).at(0).toString());
    EXPECT_EQ(QString(kRangeText), errors.at(0).at(1).toString());
    EXPECT_EQ(1, log.Count("[Error][Plot] field /big/data: the int64 value 1152921504606846977 has no exact double"));
    EXPECT_EQ(0, updates.count());
    EXPECT_EQ(0U, subscriber.GetDeserializedMsg().count("/big"));
    EXPECT_EQ(0U, subscriber.dataHandler.GetPlotData().GetKeyValueData().count("/big"));
    Command('i');
    ASSERT_TRUE(WaitReply());
    ASSERT_TRUE(Spin([&] { return errors.count() >= 2; }));
    EXPECT_TRUE(errors.at(1).at(0).toString().isEmpty());
    EXPECT_TRUE(errors.at(1).at(1).toString().isEmpty());
    EXPECT_EQ(1, updates.count());
    EXPECT_EQ((KeyValues {{"/data", "5"}}), subscriber.dataHandler.GetPlotData().GetKeyValueData().at("/big"));
}

TEST(PlotSubscriber, TypeChangeIsLoggedOnceAndTheFirstTypeStays)
{
    PlotSubscriber definitions;
    Command('W');
    ASSERT_TRUE(Spin([] { return ListedType("/swap") == "sensor_msgs/Imu"; }));
    ASSERT_TRUE(Spin([&] {
        definitions.UpdateMsgDefinitionSubscriber();
        return definitions.GetDeserializedMsg().count("/swap") != 0;
    }));
    const auto* first = definitions.GetDeserializedMsg().at("/swap");
    LogCapture log;
    Command('V');
    ASSERT_TRUE(Spin([] { return ListedType("/swap") == "custom/VehicleStatus"; }));
    // The master lists another type: the topic is subscribed again, and its messages
    // are refused, with one line for all of them.
    ASSERT_TRUE(Spin([&] {
        definitions.UpdateMsgDefinitionSubscriber();
        return log.Count("is different from the type") >= 1;
    }));
    SpinFor(600);
    EXPECT_EQ(1, log.Count("[Error][Plot] The type of the newly received message whose topic is /swap"));
    EXPECT_EQ(first, definitions.GetDeserializedMsg().at("/swap"));
    tarnview::PlotModel model;
    model.SetupModelData(definitions.GetDeserializedMsg());
    EXPECT_TRUE(model.GetAllFields().contains("/swap/linear_acceleration/x"));
    EXPECT_FALSE(model.GetAllFields().contains("/swap/vehicleSpeed"));
}

TEST(PlotSubscriber, UnparsableDefinitionIsLoggedOnce)
{
    PlotSubscriber subscriber;
    QSignalSpy updates(&subscriber, &PlotSubscriber::SignalUpdateData);
    LogCapture log;
    Command('U');
    ASSERT_TRUE(Spin([] { return ListedType("/unknown") == "pkg/Broken"; }));
    subscriber.UpdateMsgDisplaySubscriber({{"/unknown", {}}});
    ASSERT_TRUE(Spin([&] { return log.Count("unknown message type pkg/Unknown") >= 1; }));
    SpinFor(500);
    EXPECT_EQ(1, log.Count("[Error][Plot] An unexpected exception occurs during service processing."));
    EXPECT_EQ(1, log.Count("unknown message type pkg/Unknown"));
    EXPECT_EQ(0, updates.count());
    EXPECT_TRUE(subscriber.GetDeserializedMsg().empty());
}

TEST(PlotRecord, SelectionRules)
{
    PlotRecord record;
    record.UpdateSelection("", "");
    EXPECT_TRUE(record.GetTopicFields().empty());
    record.UpdateSelectionDataFromDefinition(false, "", {{"/t", {{"/t/a", "float64"}}}});
    record.UpdateSelectionDataFromDefinition(true, "/t/list", {{"/t", {{"/t/a", "int32"}, {"/t/b", "float64"}}}});
    record.UpdateSelectionDataFromDefinition(false, "/t/other", {{"/t", {{"/t/b", "float64"}}}});
    const auto& fields = record.GetFieldSelections().at("/t");
    ASSERT_EQ(2U, fields.size());
    EXPECT_EQ("/t/a", fields[0].fieldName);
    EXPECT_EQ("float64", fields[0].fieldType);
    EXPECT_EQ("/t/b", fields[1].fieldName);
    EXPECT_TRUE(record.GetTopicSelections().at("/t").isArray);
    EXPECT_EQ("/t/list", record.GetArrayName());
    record.UpdateSelection("", "");
    EXPECT_EQ((std::vector<std::string> {"/t/a", "/t/b"}), record.GetTopicFields().at("/t"));
    EXPECT_EQ("float64", record.GetFieldTypes().at("/t").at("/t/a"));
    EXPECT_TRUE(record.DataHandler().hasArrayField);
    EXPECT_EQ("/t/list", record.DataHandler().arrayName);

    PlotRecord empty;
    empty.UpdateSelectionDataFromDefinition(false, "", {{"/u", {{"/u/x", "float64"}}}});
    EXPECT_EQ("", empty.GetArrayName());
    empty.UpdateSelectionDataFromDefinition(false, "/u/later", {{"/u", {{"/u/x", "float64"}}}});
    EXPECT_EQ("/u/later", empty.GetArrayName());

    // Nick names.
    record.UpdateTopicNickName("/t", "");
    EXPECT_EQ("/t", record.GetTopicNickName("/t"));
    record.UpdateTopicNickName("/t", "tee");
    EXPECT_EQ("tee", record.GetTopicNickName("/t"));
    EXPECT_EQ("/none", record.GetTopicNickName("/none"));
    record.UpdateFieldsNickName("/t", "/a", "");
    EXPECT_EQ("/a", record.GetFieldsNickName("/t", "/a"));
    record.UpdateFieldsNickName("/t", "/a", "alpha");
    EXPECT_EQ("alpha", record.GetFieldsNickName("/t", "/a"));
    EXPECT_EQ("/b", record.GetFieldsNickName("/t", "/b"));
    EXPECT_EQ((std::map<std::string, std::string> {{"/t/a", "float64"}, {"/t/b", "float64"}}),
              record.GetFieldsTypes("/t"));
    EXPECT_TRUE(record.GetFieldsTypes("/none").empty());
}

TEST(PlotRecord, LiveFieldsAndReleaseByTheLastUser)
{
    Command('R');
    PlotRecord record;
    QSignalSpy updates(&record.Subscriber(), &PlotSubscriber::SignalUpdateData);
    // Two curve lines use /rec/status/vehicleSpeed; one also uses brake.
    record.UpdateSelectionDataFromDefinition(false, "", {{"/rec/status", {{"/rec/status/vehicleSpeed", "float64"}}}});
    record.UpdateSelectionDataFromDefinition(
        false, "", {{"/rec/status", {{"/rec/status/vehicleSpeed", "float64"}, {"/rec/status/brake", "float64"}}}});
    record.UpdateSelection("", "");
    const auto& pairs = record.DataHandler().GetPlotData().GetKeyValueData();
    std::vector<double> speeds;
    QObject::connect(&record.Subscriber(), &PlotSubscriber::SignalUpdateData, [&](const QString&) {
        speeds.push_back(std::stod(pairs.at("/rec/status").at(0).second));
    });
    ASSERT_TRUE(Spin([&] { return speeds.size() >= 20; }));
    EXPECT_EQ((std::vector<std::string> {"/vehicleSpeed", "/brake"}),
              (std::vector<std::string> {pairs.at("/rec/status").at(0).first, pairs.at("/rec/status").at(1).first}));
    EXPECT_EQ("0.25", pairs.at("/rec/status").at(1).second);
    for (std::size_t i = 1; i < speeds.size(); ++i) {
        EXPECT_DOUBLE_EQ(speeds[i - 1] + 1.0, speeds[i]);
    }
    EXPECT_GT(record.DataHandler().GetMsgTime("/rec/status"), 1e9);
    // The first user lets both its fields go: speed stays for the second user.
    record.ReleaseSelection({{"/rec/status", {"/rec/status/vehicleSpeed", "/rec/status/brake"}}});
    EXPECT_EQ((std::vector<std::string> {"/rec/status/vehicleSpeed"}), record.GetTopicFields().at("/rec/status"));
    SpinFor(200);
    EXPECT_EQ(1, SubscribersOf("/rec/status"));
    // The last user lets speed go: the topic loses its subscriber.
    record.ReleaseSelection({{"/rec/status", {"/rec/status/vehicleSpeed"}}});
    EXPECT_TRUE(record.GetTopicFields().empty());
    EXPECT_TRUE(WaitSubscribers("/rec/status", 0));
}

// ---------------------------------------------------------------------------------------
// A GUI thread that falls behind: floods sent while it is held in a blocking call.

namespace {

struct FloodCase {
    const char* name;
    int kind;  // the child's flood
    const char* topic;
    const char* field;
    int floodSeconds;  // the first flood's length: long enough to pass the bound
    bool byCount;     // the flood meets the count bound, else the byte bound
};
const FloodCase kFloodCases[] = {
    {"many small messages", 0, "/flood/fast", "/flood/fast/data", 3, true},
    {"few large messages", 1, "/flood/big", "/flood/big/layout/data_offset", 2, false},
};

// A display subscriber of one flood topic that records every count it hands on.
struct FloodWatch {
    explicit FloodWatch(const FloodCase& flood) : flood(flood)
    {
        subscriber.dataHandler.topicFields = {{flood.topic, {flood.field}}};
        subscriber.dataHandler.SetLoadedTopicsFields(subscriber.dataHandler.topicFields);
        QObject::connect(&subscriber, &PlotSubscriber::SignalUpdateData, [this](const QString& topic) {
            const auto& pairs = subscriber.dataHandler.GetPlotData().GetKeyValueData().at(topic.toStdString());
            // (Stored in the shortest text: 100000 is "1e+05".)
            counts.push_back(std::lround(std::stod(pairs.at(0).second)));
        });
        subscriber.UpdateMsgDisplaySubscriber({{flood.topic, {}}});
    }
    // The counts ascend by one: no message was lost after the oldest that were dropped.
    static bool Contiguous(const std::vector<long>& values)
    {
        for (std::size_t i = 1; i < values.size(); ++i) {
            if (values[i] != values[i - 1] + 1) {
                return false;
            }
        }
        return true;
    }

    const FloodCase& flood;
    PlotSubscriber subscriber;
    std::vector<long> counts;
    long sent = 0;
};

// The most the inbox held of a topic, sampled on a thread of its own while it lives.
class BacklogSampler {
public:
    BacklogSampler(const PlotSubscriber& subscriber, const std::string& topic)
        : thread([this, &subscriber, topic] {
              while (!stop.load()) {
                  const auto held = subscriber.Backlog(topic);
                  messages.store(std::max(messages.load(), held.messages));
                  bytes.store(std::max(bytes.load(), held.bytes));
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          })
    {
    }
    ~BacklogSampler()
    {
        stop.store(true);
        thread.join();
    }
    BacklogSampler(const BacklogSampler&) = delete;
    BacklogSampler& operator=(const BacklogSampler&) = delete;

    std::atomic<std::size_t> messages {0};
    std::atomic<std::size_t> bytes {0};

private:
    std::atomic<bool> stop {false};
    std::thread thread;
};

// Holds this (the GUI) thread in a blocking call, nothing taken from the inbox, until what
// the inbox holds of the topic meets the condition (false after a minute without).
bool HoldUntil(const PlotSubscriber& subscriber, const std::string& topic,
               const std::function<bool(const RosMsgParser::TopicInbox::Backlog&)>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition(subscriber.Backlog(topic))) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool HoldUntilDropped(const PlotSubscriber& subscriber, const std::string& topic)
{
    return HoldUntil(subscriber, topic, [](const RosMsgParser::TopicInbox::Backlog& held) { return held.dropped > 0; });
}

// The counts of the drop lines of the topic in the log.
std::vector<long> ReportedDrops(const LogCapture& log, const std::string& topic)
{
    std::vector<long> reported;
    const std::regex line("\\[Warn\\]\\[Plot\\] The plot falls behind topic " + topic + ": its (\\d+) oldest");
    const std::string text = log.Text();
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        reported.push_back(std::stol((*it)[1]));
    }
    return reported;
}

}  // namespace

// A topic flooded while the GUI thread is held: the inbox holds no more of it than the
// bound, drops the oldest, and reports each run of takes with drops once; after the hold the
// curve goes on with the newest messages, in order.
TEST(PlotSubscriber, BacklogOfAHeldGuiThreadIsBoundedAndReportedOnce)
{
    for (const FloodCase& flood : kFloodCases) {
#if defined(__SANITIZE_THREAD__)
        // (Under ThreadSanitizer the inbox's thread takes small messages too slowly to reach
        // the count bound: roscpp's queue drops them first. The byte bound's case runs the
        // same dropping.)
        if (flood.byCount) {
            continue;
        }
#endif
        SCOPED_TRACE(flood.name);
        FloodWatch watch(flood);
        LogCapture log;
        std::size_t mostMessages = 0;
        std::size_t mostBytes = 0;
        {
            BacklogSampler sampler(watch.subscriber, flood.topic);
            ASSERT_TRUE(StartFlood(flood.kind, flood.floodSeconds));
            // Held until the child has sent the whole flood and the inbox has dropped some of
            // it (the rest may still be on its way; its last message always comes, as
            // roscpp's queue and the inbox both drop the oldest).
            bool answered = false;
            ASSERT_TRUE(HoldUntil(watch.subscriber, flood.topic, [&](const RosMsgParser::TopicInbox::Backlog& held) {
                answered = answered || g_publishers.TakeReplyNow();
                return answered && held.dropped > 0;
            }));
            watch.sent += flood.floodSeconds * kFloodRates[flood.kind];
            ASSERT_TRUE(Spin([&] { return !watch.counts.empty() && watch.counts.back() == watch.sent; }, 60000));
            mostMessages = sampler.messages.load();
            mostBytes = sampler.bytes.load();
        }
        EXPECT_LE(mostMessages, PlotSubscriber::kBacklogMessages);
        EXPECT_LE(mostBytes, PlotSubscriber::kBacklogBytes);
        if (flood.byCount) {
            EXPECT_EQ(PlotSubscriber::kBacklogMessages, mostMessages);
        } else {
            EXPECT_GT(mostBytes, PlotSubscriber::kBacklogBytes - (std::size_t(2) << 20));
        }
        // The oldest went; the newest all came, in order, up to the last one sent.
        ASSERT_FALSE(watch.counts.empty());
        EXPECT_GT(watch.counts.front(), 1);
        const std::vector<long> reported = ReportedDrops(log, flood.topic);
        ASSERT_EQ(1U, reported.size()) << log.Text();
#if !defined(__SANITIZE_THREAD__)
        // (Under ThreadSanitizer the inbox's thread may be slow enough for roscpp's queue to
        // overflow: messages lost there are neither handed on nor counted.)
        EXPECT_TRUE(FloodWatch::Contiguous(watch.counts));
        EXPECT_EQ(watch.sent, reported[0] + static_cast<long>(watch.counts.size()));
#endif

        // Served for a second from the new flood's first message on (takes without drops end
        // the run), then held twice with one take between: one more line, for the new run,
        // though two takes dropped messages.
        const std::size_t before = watch.counts.size();
        ASSERT_TRUE(StartFlood(flood.kind, 1 + 2 * flood.floodSeconds));
        ASSERT_TRUE(Spin([&] { return watch.counts.size() > before; }, 60000));
        SpinFor(1000);
        ASSERT_TRUE(HoldUntilDropped(watch.subscriber, flood.topic));
        const std::size_t first = watch.counts.size();
        ASSERT_TRUE(Spin([&] { return watch.counts.size() > first; }));
        ASSERT_TRUE(HoldUntilDropped(watch.subscriber, flood.topic));
        watch.sent += (1 + 2 * flood.floodSeconds) * kFloodRates[flood.kind];
        bool answered = false;
        ASSERT_TRUE(Spin([&] {
            answered = answered || g_publishers.TakeReplyNow();
            return answered && watch.counts.back() == watch.sent;
        }, 60000)) << "answered " << answered << ", last " << watch.counts.back() << " of " << watch.sent << ", "
                   << watch.counts.size() - before << " handed on";
        EXPECT_EQ(2U, ReportedDrops(log, flood.topic).size()) << log.Text();
        for (std::size_t i = before + 1; i < watch.counts.size(); ++i) {
            ASSERT_LT(watch.counts[i - 1], watch.counts[i]) << i;
        }
    }
}

// Messages held in the inbox when the subscriber shuts down, and those arriving until its
// subscription is down, are never handed on; a new subscription hands on again. A
// subscriber destroyed with a backlog while its topic floods goes quietly.
TEST(PlotSubscriber, ShutdownHandsOnNothingItHeld)
{
    const FloodCase& flood = kFloodCases[0];
    auto watch = std::make_unique<FloodWatch>(flood);
    ASSERT_TRUE(StartFlood(flood.kind, 3));
    ASSERT_TRUE(Spin([&] { return watch->counts.size() > 100; }));
    ASSERT_TRUE(HoldUntil(watch->subscriber, flood.topic,
                          [](const RosMsgParser::TopicInbox::Backlog& held) { return held.messages > 100; }));
    const std::size_t handed = watch->counts.size();
    watch->subscriber.ShutdownSubscriber();
    EXPECT_EQ(0U, watch->subscriber.Backlog(flood.topic).messages);
    // The flood goes on until the child answers; nothing of it is handed on.
    bool answered = false;
    Spin([&] {
        answered = answered || g_publishers.TakeReplyNow();
        return answered;
    }, 15000);
    ASSERT_TRUE(answered);
    SpinFor(200);
    EXPECT_EQ(handed, watch->counts.size());
    EXPECT_EQ(0U, watch->subscriber.Backlog(flood.topic).messages);

    watch->subscriber.UpdateMsgDisplaySubscriber({{flood.topic, {}}});
    ASSERT_TRUE(StartFlood(flood.kind, 1));
    ASSERT_TRUE(Spin([&] { return watch->counts.size() > handed + 100; }));
    // Destroyed with a backlog while the flood goes on.
    ASSERT_TRUE(HoldUntil(watch->subscriber, flood.topic,
                          [](const RosMsgParser::TopicInbox::Backlog& held) { return held.messages > 100; }));
    watch.reset();
    ASSERT_TRUE(WaitReply());
    SpinFor(200);
}
