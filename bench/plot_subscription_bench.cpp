// GUI-thread time per incoming message of the plot's subscription: 50 topics published by
// another process (40 of sensor_msgs/Imu at 100 Hz, 10 of 1 MB sensor_msgs/PointCloud2 at
// 10 Hz), one definition subscriber and 8 records of 5 fields on the 40 Imu topics. The
// baseline, in the same run, is the generic parser's parse of the same bytes. The GUI thread's
// time is its CPU time while it serves the callback queue and Qt's events. Needs a roscore,
// e.g. tools/test_env.sh --ros --display -- <build>/bench/bench_plot_subscription
// With "sweep [seconds]" instead (needs a display too): the rate sweep (panel_rate_sweep.h) of
// a plot panel with one plot of five custom/VehicleStatus lines published by another process
// at 10, 100 and 1000 Hz, next to the empty rviz host in the same run.
// With "backlog" instead: one record of five fields on a custom/VehicleStatus topic flooded at
// 20 kHz by another process, its GUI thread held for 3 s: the most its inbox held, the
// resident memory that cost, and the take after the hold (its length and messages); the
// GUI-thread time per handed-on message before the hold for comparison.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <custom/VehicleStatus.h>
#include <ros/callback_queue.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <sensor_msgs/Imu.h>
#include <sensor_msgs/PointCloud2.h>
#include <topic_tools/shape_shifter.h>

#include "msg_viewer_sweep.h"
#include "plot_plugin/plot_axis_widget.h"
#include "plot_plugin/plot_layout_data.h"
#include "plot_plugin/plot_panel.h"
#include "plot_plugin/plot_record.h"
#include "plot_plugin/plot_subscriber.h"
#include "plot_plugin/plot_widget.h"

namespace {

using Clock = std::chrono::steady_clock;
// The Imu topics are later grouped into 8 records of 5 consecutive topics, so kImuTopics must stay
// 8 * 5 for the records to cover every topic exactly once.
constexpr int kImuTopics = 40;
constexpr int kBigTopics = 10;

std::string ImuTopic(int i)
{
    return "/bench/imu" + std::to_string(i);
}

std::string BigTopic(int i)
{
    return "/bench/cloud" + std::to_string(i);
}

// One row of 65,536 points at 16 bytes each, so width * point_step = row_step = 1,048,576 bytes,
// all filled with the value 7.
sensor_msgs::PointCloud2 Cloud()
{
    sensor_msgs::PointCloud2 cloud;
    cloud.height = 1;
    cloud.width = 1024 * 1024 / 16;
    cloud.point_step = 16;
    cloud.row_step = 1024 * 1024;
    cloud.data.assign(1024 * 1024, 7);
    return cloud;
}

// Runs in the forked child as its own node: each 100 Hz tick publishes one Imu on all 40 topics
// and, every tenth tick, one cloud on all 10 cloud topics, giving 10 Hz; _exit ends the child
// without running the parent's destructors or atexit handlers.
[[noreturn]] void Publish()
{
    int argc = 0;
    ros::init(argc, nullptr, "plot_bench_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    std::vector<ros::Publisher> imus;
    std::vector<ros::Publisher> clouds;
    for (int i = 0; i < kImuTopics; ++i) {
        imus.push_back(handle.advertise<sensor_msgs::Imu>(ImuTopic(i), 10));
    }
    for (int i = 0; i < kBigTopics; ++i) {
        clouds.push_back(handle.advertise<sensor_msgs::PointCloud2>(BigTopic(i), 2));
    }
    const sensor_msgs::PointCloud2 cloud = Cloud();
    uint32_t tick = 0;
    ros::WallRate rate(100);
    while (ros::ok()) {
        ++tick;
        sensor_msgs::Imu imu;
        imu.header.seq = tick;
        imu.linear_acceleration.x = tick * 0.01;
        for (auto& publisher : imus) {
            publisher.publish(imu);
        }
        if (tick % 10 == 0) {
            for (auto& publisher : clouds) {
                publisher.publish(cloud);
            }
        }
        rate.sleep();
    }
    _exit(0);
}

// Serializes the message, morphs a ShapeShifter with the type's MD5 sum, data type and definition,
// then reads the bytes back, giving the same wire form a generic subscription would receive.
template <typename T>
topic_tools::ShapeShifter Shift(const T& message)
{
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(message));
    ros::serialization::OStream out(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(out, message);
    topic_tools::ShapeShifter shifter;
    shifter.morph(ros::message_traits::MD5Sum<T>::value(), ros::message_traits::DataType<T>::value(),
                  ros::message_traits::Definition<T>::value(), "");
    ros::serialization::IStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    shifter.read(in);
    return shifter;
}

// One untimed parse runs first, so the mean over the 2000 timed parses leaves out first-call setup
// costs.
template <typename T>
double ParseMicroseconds(const T& message)
{
    MsgParsers parsers;
    const topic_tools::ShapeShifter shifter = Shift(message);
    parsers.registerParser("/t", shifter, 100);
    parsers.deserializeMessage("/t", shifter);
    const int rounds = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        parsers.deserializeMessage("/t", shifter);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

// Measures the empty host first, then builds a panel with one plot of five VehicleStatus lines and
// runs the same rate sweep against it, followed by the same sweep through a plain GUI-thread
// subscription.
int Sweep(double seconds)
{
    const std::string topic = "/bench/vehicle";
    using Rates = bench_sweep::RateSweep<custom::VehicleStatus>;
    // Each published message carries the sequence number, a stamp and five fields as sines and
    // cosines of the current time, so every line moves.
    Rates sweep(topic, [](uint32_t seq) {
        custom::VehicleStatus status;
        status.header.seq = seq;
        status.header.stamp = ros::Time::now();
        const double t = ros::Time::now().toSec();
        status.vehicleSpeed = 10.0 * std::sin(t);
        status.vehicleAcceleration = 2.0 * std::cos(t);
        status.steeringWheelAngle = 30.0 * std::sin(t * 0.3);
        status.throttle = 0.5 + 0.5 * std::sin(t * 2.0);
        status.brake = 0.5 + 0.5 * std::cos(t * 2.0);
        return status;
    });
    // ROS and Qt must be up before the shared host is fetched and the panel is initialized with
    // its manager.
    tarnview_test::EnsureRosAndQt("bench_plot_subscription");
    auto& host = tarnview_test::RvizTestHost::Get();
    sweep.Attach();
    Rates::PrintHeader("plot panel, custom/VehicleStatus, one plot of 5 lines");
    // Taken before the panel exists, so this row shows what the host alone costs at each rate.
    Rates::Print("empty rviz", sweep.Empty(seconds));
    tarnview::Plot panel;
    panel.initialize(host.Manager());
    panel.resize(1200, 700);
    panel.show();
    tarnview::PlotTemplateData layout;
    layout.splitter = std::make_unique<tarnview::SplitterData>();
    layout.splitter->firstPlot = std::make_unique<tarnview::PlotCanvasData>();
    layout.splitter->firstPlot->setting.title = "Vehicle";
    const char* colors[] = {"#77A0F0", "#F07777", "#77F0A0", "#F0D077", "#B077F0"};
    int c = 0;
    for (const char* field : {"vehicleSpeed", "vehicleAcceleration", "steeringWheelAngle", "throttle", "brake"}) {
        tarnview::AxisLineData line;
        line.yField = QString::fromStdString(topic + "/" + field);
        line.yFieldType = "float64";
        line.color = colors[c++];
        layout.splitter->firstPlot->axisData.axisLineList.append(line);
    }
    panel.SetCurrentPlotTemplate(&layout);
    // Gives the panel time to build its plot widgets and subscribe before the first widget is read
    // below.
    host.ProcessEvents(500);
    tarnview::PlotWidget* plot = panel.GetPlotWidgets().value(0);
    // Returns -1 when there is no plot or axis widget, 0 when the topic has no entry in the data
    // frame yet, and otherwise that entry's second member as the count.
    const auto counted = [plot, topic]() -> long {
        if (plot == nullptr || plot->GetAxisWidget() == nullptr) {
            return -1;
        }
        const auto& frames = plot->GetAxisWidget()->GetLineRecord().DataHandler().GetPlotData().GetDataFrame();
        auto found = frames.find(topic);
        return found == frames.end() ? 0L : static_cast<long>(found->second.second);
    };
    bench_sweep::RunRates(sweep, "plot", seconds, counted);
    // The earlier road (msg_viewer_sweep.h): every message handed on from the global callback queue.
    if (plot != nullptr && plot->GetAxisWidget() != nullptr) {
        // The panel's own subscriber is shut down and given time to settle, then messages reach
        // TopicCallbackDisplay through a subscription served on the GUI thread, so both runs count
        // through the same data frame.
        tarnview::PlotSubscriber& subscriber = plot->GetAxisWidget()->GetLineRecord().Subscriber();
        subscriber.ShutdownSubscriber();
        host.ProcessEvents(500);
        ros::NodeHandle handle;
        ros::Subscriber old = bench_sweep::SubscribeOnGuiThread(
            handle, topic,
            [&subscriber, topic](const topic_tools::ShapeShifter& message) {
                subscriber.TopicCallbackDisplay(message, topic);
            });
        bench_sweep::RunRates(sweep, "plot before", seconds, counted);
        // The old subscription is shut down before returning, while the captured subscriber is
        // still alive.
        old.shutdown();
    }
    return 0;
}

// The kernel reports VmRSS in kB, returned here as is; 0 if the line is not found.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

// The child publishes 20 messages per millisecond, and sleep_until on an accumulated schedule
// keeps the average near 20 kHz even when a batch runs late, because the next sleep is shortened.
int Backlog()
{
    const std::string topic = "/bench/backlog";
    const pid_t child = fork();
    if (child == 0) {
        int argc = 0;
        ros::init(argc, nullptr, "plot_backlog_publisher", ros::init_options::NoSigintHandler);
        ros::NodeHandle handle;
        ros::Publisher publisher = handle.advertise<custom::VehicleStatus>(topic, 100000);
        custom::VehicleStatus status;
        auto next = Clock::now();
        while (ros::ok()) {
            // Twenty a millisecond.
            for (int i = 0; i < 20; ++i) {
                ++status.header.seq;
                status.header.stamp = ros::Time::now();
                status.vehicleSpeed = std::sin(status.header.seq * 0.001);
                publisher.publish(status);
            }
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
        _exit(0);
    }
    int argc = 0;
    ros::init(argc, nullptr, "plot_backlog_bench", ros::init_options::NoSigintHandler);
    // ros::start brings the node up without a NodeHandle, so the subscriber can connect before any
    // handle exists.
    ros::start();
    QCoreApplication app(argc, nullptr);
    tarnview::PlotSubscriber subscriber;
    std::vector<std::string> fields;
    for (const char* field : {"vehicleSpeed", "vehicleAcceleration", "steeringWheelAngle", "throttle", "brake"}) {
        fields.push_back(topic + "/" + field);
    }
    // The topic's five fields are loaded into the data handler before subscribing, and handed
    // counts every SignalUpdateData the subscriber emits.
    subscriber.dataHandler.topicFields = {{topic, fields}};
    subscriber.dataHandler.SetLoadedTopicsFields(subscriber.dataHandler.topicFields);
    long handed = 0;
    QObject::connect(&subscriber, &tarnview::PlotSubscriber::SignalUpdateData, [&handed](const QString&) { ++handed; });
    subscriber.UpdateMsgDisplaySubscriber({{topic, {}}});
    const auto serve = [](double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            QCoreApplication::processEvents();
            usleep(200);
        }
    };
    // Waits up to 20 s for the first handed-on message, serves one more second to settle, then
    // resets the count and measures 2 s; dividing by at least 1 keeps the figure finite when
    // nothing arrived.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (handed == 0 && Clock::now() < deadline) {
        serve(0.1);
    }
    serve(1.0);
    handed = 0;
    const double cpu0 = bench_support::ThreadCpuSeconds();
    serve(2.0);
    const double servedCpu = bench_support::ThreadCpuSeconds() - cpu0;
    const long servedMessages = handed;
    std::printf("served: %ld messages in 2 s, GUI-thread time %.1f us per message\n", servedMessages,
                servedCpu * 1e6 / std::max(servedMessages, 1L));

    // Held: the sampler records the most the inbox holds and the resident memory.
    const long residentBefore = ResidentKiB();
    std::atomic<bool> stop {false};
    std::atomic<std::size_t> mostMessages {0};
    std::atomic<std::size_t> mostBytes {0};
    std::atomic<long> mostResident {0};
    // Only this thread writes the maxima, so reading each one and then storing it cannot lose a
    // larger value; it polls about once a millisecond.
    std::thread sampler([&] {
        while (!stop.load()) {
            const auto held = subscriber.Backlog(topic);
            mostMessages.store(std::max(mostMessages.load(), held.messages));
            mostBytes.store(std::max(mostBytes.load(), held.bytes));
            mostResident.store(std::max(mostResident.load(), ResidentKiB()));
            usleep(1000);
        }
    });
    // The main thread sleeps instead of processing events for 3 s, so nothing is taken and the
    // inbox fills while the publisher runs.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    handed = 0;
    const auto start = Clock::now();
    const double takeCpu0 = bench_support::ThreadCpuSeconds();
    // Any SignalUpdateData emissions the take causes are counted in handed, which is reset just
    // before it.
    subscriber.TakeArrivals();
    const double takeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double takeCpu = bench_support::ThreadCpuSeconds() - takeCpu0;
    stop.store(true);
    sampler.join();
    // The byte bound is shifted right by 20 to print it in MiB.
    std::printf("bound: %zu messages or %zu MiB per topic\n", tarnview::PlotSubscriber::kBacklogMessages,
                tarnview::PlotSubscriber::kBacklogBytes >> 20);
    std::printf("held after 3 s at 20 kHz: at most %zu messages, %.1f MiB counted; resident +%.1f MiB\n",
                mostMessages.load(), mostBytes.load() / 1048576.0, (mostResident.load() - residentBefore) / 1024.0);
    std::printf("take after the hold: %ld messages in %.0f ms (GUI-thread time %.1f us per message)\n", handed,
                takeMs, takeCpu * 1e6 / std::max(handed, 1L));
    // The publisher loops until ROS shuts it down, so it is killed and then reaped.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Unbuffered stdout also keeps buffered text from being copied into the forked children and
    // printed twice.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc > 1 && std::string(argv[1]) == "sweep") {
        return Sweep(bench_sweep::SweepSeconds(argc, argv, 2));
    }
    if (argc > 1 && std::string(argv[1]) == "backlog") {
        return Backlog();
    }
    // Forked before this process calls ros::init, so the child sets up its own node without
    // inheriting an initialized one.
    const pid_t child = fork();
    if (child == 0) {
        Publish();
    }
    ros::init(argc, argv, "plot_bench", ros::init_options::NoSigintHandler);
    ros::start();
    QCoreApplication app(argc, argv);

    tarnview::PlotSubscriber definitions;
    // While the global queue is empty it serves Qt events and sleeps 200 us; otherwise it runs the
    // ready callbacks without waiting and then serves Qt events, returning the thread CPU seconds
    // spent.
    const auto spin = [](double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        // The thread's CPU time: callbacks and Qt events count, the waiting for them does not.
        const double cpu0 = bench_support::ThreadCpuSeconds();
        while (Clock::now() < end) {
            if (ros::getGlobalCallbackQueue()->isEmpty()) {
                QCoreApplication::processEvents();
                usleep(200);
                continue;
            }
            ros::getGlobalCallbackQueue()->callAvailable(ros::WallDuration(0));
            QCoreApplication::processEvents();
        }
        return bench_support::ThreadCpuSeconds() - cpu0;
    };
    // Keeps asking for definitions every 0.5 s, for up to 30 s, until all 50 topics have one.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (definitions.GetDeserializedMsg().size() < kImuTopics + kBigTopics && Clock::now() < deadline) {
        definitions.UpdateMsgDefinitionSubscriber();
        spin(0.5);
    }
    std::printf("definition subscriber: %zu of %d topics defined\n", definitions.GetDeserializedMsg().size(),
                kImuTopics + kBigTopics);

    std::vector<std::unique_ptr<tarnview::PlotRecord>> records;
    int shown = 0;
    // Record r plots linear_acceleration/x of Imu topics r*5 to r*5+4 (record 2: imu10 to imu14),
    // and shown counts updates across all eight records.
    for (int r = 0; r < 8; ++r) {
        records.push_back(std::make_unique<tarnview::PlotRecord>());
        tarnview::PlotRecord::Selection selection;
        for (int f = 0; f < 5; ++f) {
            const std::string topic = ImuTopic(r * 5 + f);
            selection[topic] = {{topic + "/linear_acceleration/x", "float64"}};
        }
        records.back()->UpdateSelectionDataFromDefinition(false, "", selection);
        records.back()->UpdateSelection("", "");
        QObject::connect(&records.back()->Subscriber(), &tarnview::PlotSubscriber::SignalUpdateData,
                         [&shown](const QString&) { ++shown; });
    }
    spin(2.0);  // connections settle
    // Definition requests go on every 500 ms, as the panel makes them.
    shown = 0;
    double busy = 0;
    const double seconds = 10;
    // Twenty rounds of 0.5 s make the 10 s measured, and busy sums the CPU time of each round.
    for (int i = 0; i < seconds * 2; ++i) {
        definitions.UpdateMsgDefinitionSubscriber();
        busy += spin(0.5);
    }
    // The baseline parses run after the measured loop, so their time is not in busy.
    const double imuParse = ParseMicroseconds(sensor_msgs::Imu());
    const double cloudParse = ParseMicroseconds(Cloud());
    std::printf("messages shown in a plot: %d in %.0f s (%.0f per second)\n", shown, seconds, shown / seconds);
    std::printf("GUI-thread time per shown message: %.1f us (callback queue time %.3f s in all)\n",
                busy * 1e6 / std::max(shown, 1), busy);
    std::printf("baseline parse of the same bytes: Imu %.1f us, 1 MB PointCloud2 %.1f us\n", imuParse, cloudParse);
    std::printf("ratio (GUI time per shown message / Imu parse): %.2f\n", busy * 1e6 / std::max(shown, 1) / imuParse);
    // The 1 MB topics are shown nowhere: their publishers must have stopped sending to us.
    XmlRpc::XmlRpcValue args, result, payload;
    args[0] = ros::this_node::getName();
    int subscribedClouds = 0;
    // The master's system state lists publishers, subscribers and services; each subscriber entry
    // pairs a topic with its node names, and entries for cloud topics naming this node are
    // counted.
    if (ros::master::execute("getSystemState", args, result, payload, false)) {
        XmlRpc::XmlRpcValue& subscribers = payload[1];
        for (int i = 0; i < subscribers.size(); ++i) {
            const std::string topic = subscribers[i][0];
            for (int n = 0; n < subscribers[i][1].size(); ++n) {
                if (topic.find("/bench/cloud") == 0 && std::string(subscribers[i][1][n]) == ros::this_node::getName()) {
                    ++subscribedClouds;
                }
            }
        }
    }
    std::printf("1 MB topics this node still subscribes: %d of %d\n", subscribedClouds, kBigTopics);
    // The records are destroyed while the publisher still runs, then the child is killed and
    // reaped.
    records.clear();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 0;
}
