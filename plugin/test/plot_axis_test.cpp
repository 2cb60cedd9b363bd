// The plot's curve lines, their colour dialog and the axis panel against real publishers in
// another process on the harness's roscore, with the widgets on the harness's display.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <custom/PlotData.h>
#include <custom/VehicleStatus.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <sensor_msgs/Imu.h>

#include "plot_plugin/plot_axis_item.h"
#include "plot_plugin/plot_axis_widget.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_record.h"
#include "plot_plugin/plot_subscriber.h"
#include "plot_plugin/plot_warn_edit.h"
#include "support/child_process.h"
#include "support/publisher_child.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using LogCapture = tarnview_test::CoutCapture;
using tarnview_test::WaitForSubscriber;

// Serves the global callback queue and Qt's events, as rviz's GUI thread does, until the
// condition holds (deleteLater included, as QTest::qWait does it outside an event loop).
bool Spin(const std::function<bool()>& condition, int milliseconds = 15000)
{
    return tarnview_test::SpinRosAndQt(condition, milliseconds, 0.002, true);
}

void SpinFor(int milliseconds)
{
    Spin([] { return false; }, milliseconds);
}

// ---------------------------------------------------------------------------------------
// Publishers in another process, driven by one-letter commands; some answer with one byte.

tarnview_test::PublisherChild g_publishers;

const char* const kCountedTopics[] = {"/TopicVehicleInfo", "/vehicle/imu", "/plot/data", "/Restored", "/LoopStatus"};

custom::VehicleStatus Stamped(double stamp, double speed)
{
    custom::VehicleStatus message;
    message.header.stamp = ros::Time(stamp);
    message.vehicleSpeed = speed;
    return message;
}

// Streams at 50 Hz: /TopicVehicleInfo (stamped, speed a sine, brake 0.25, acceleration the
// count), /vehicle/imu (unstamped, linear acceleration x the count, orientation covariance
// i * 1.5), /plot/data (first curve of four points (i + 0.5, count + i), mean square
// difference count / 2). /quiet/imu and /Restored are advertised and silent; /LoopStatus
// sends bursts of chosen stamps on command.
[[noreturn]] void RunPublishers()
{
    int argc = 0;
    ros::init(argc, nullptr, "plot_axis_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    std::map<std::string, ros::Publisher> counted;
    ros::Publisher vehicle = counted["/TopicVehicleInfo"] =
        handle.advertise<custom::VehicleStatus>("/TopicVehicleInfo", 10);
    ros::Publisher imu = counted["/vehicle/imu"] = handle.advertise<sensor_msgs::Imu>("/vehicle/imu", 10);
    ros::Publisher plot = counted["/plot/data"] = handle.advertise<custom::PlotData>("/plot/data", 10);
    ros::Publisher quiet = handle.advertise<sensor_msgs::Imu>("/quiet/imu", 10);
    ros::Publisher loop = counted["/LoopStatus"] = handle.advertise<custom::VehicleStatus>("/LoopStatus", 10);
    ros::Publisher restored = counted["/Restored"] = handle.advertise<custom::VehicleStatus>("/Restored", 10);
    ros::Publisher late;
    bool restoredOn = false;
    const auto reply = [](char value) { g_publishers.Reply(value); };
    const auto pause = [] { ros::WallDuration(0.02).sleep(); };
    uint32_t seq = 0;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        char c = 0;
        if (g_publishers.NextCommand(&c, 2)) {
            switch (c) {
                case 'B': {
                    const char scenario = g_publishers.Argument();
                    WaitForSubscriber(loop);
                    if (scenario == 1) {
                        // Forward, 0.00005 s back, then 0.001 s back.
                        const double stamps[] = {1000.0, 1000.01, 1000.00995, 1000.00895};
                        for (int i = 0; i < 4; ++i) {
                            loop.publish(Stamped(stamps[i], i + 1));
                            pause();
                        }
                    } else if (scenario == 2) {
                        loop.publish(Stamped(2000.0, 5));
                        ros::WallDuration(0.005).sleep();
                        loop.publish(Stamped(2000.005, 6));
                    } else if (scenario == 9) {
                        loop.publish(Stamped(500.0, 0));
                    } else {
                        loop.publish(Stamped(3000.0 + scenario, 7));
                    }
                    reply('k');
                    break;
                }
                case 'N':
                    late = handle.advertise<sensor_msgs::Imu>("/late/imu", 10);
                    reply('k');
                    break;
                case 'R': restoredOn = true; break;
                case 'Q': g_publishers.ReplySubscribers(counted, kCountedTopics); break;
                default: break;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(20)) {
            continue;
        }
        last = now;
        ++seq;
        custom::VehicleStatus status;
        status.header.seq = seq;
        status.header.stamp = ros::Time::now();
        status.vehicleSpeed = 10.0 * std::sin(seq * 0.05);
        status.brake = 0.25;
        status.vehicleAcceleration = seq;
        vehicle.publish(status);
        sensor_msgs::Imu motion;
        motion.linear_acceleration.x = seq;
        for (int i = 0; i < 9; ++i) {
            motion.orientation_covariance[i] = i * 1.5;
        }
        imu.publish(motion);
        if (late) {
            late.publish(motion);
        }
        custom::PlotData data;
        for (int i = 0; i < 4; ++i) {
            custom::PlotPoint point;
            point.xValue = i + 0.5;
            point.yValue = seq + i;
            data.firstCurve.push_back(point);
        }
        data.secondCurve.resize(2);
        data.meanSquareDifference = seq * 0.5;
        plot.publish(data);
        if (restoredOn) {
            custom::VehicleStatus again;
            again.vehicleSpeed = 7;
            restored.publish(again);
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

// Sends a burst of /LoopStatus and serves callbacks while the child publishes it.
bool Burst(char scenario)
{
    const char command[2] = {'B', scenario};
    if (!g_publishers.Send(command, 2)) {
        return false;
    }
    bool replied = false;
    Spin([&] {
        replied = replied || g_publishers.TakeReplyNow();
        return replied;
    });
    SpinFor(200);
    return replied;
}

int SubscribersOf(const std::string& topic)
{
    return g_publishers.SubscribersOf(topic, kCountedTopics);
}

bool WaitSubscribers(const std::string& topic, int count)
{
    return Spin([&] { return SubscribersOf(topic) == count; }, 10000);
}

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(
    new tarnview_test::PublisherChildEnvironment(g_publishers, RunPublishers, "plot_axis_test"));

// The panel's field tree, refreshed from a definition subscriber as the plot panel does.
struct Fields {
    PlotSubscriber definitions;
    PlotModel model;

    bool Refresh() { return model.SetupModelData(definitions.GetDeserializedMsg()); }
    bool WaitFor(const QStringList& names)
    {
        return Spin([&] {
            definitions.UpdateMsgDefinitionSubscriber();
            Refresh();
            for (const QString& name : names) {
                if (!model.GetAllFields().contains(name)) {
                    return false;
                }
            }
            return true;
        });
    }
};

Fields& TheFields()
{
    static Fields* fields = new Fields();
    return *fields;
}

PlotModel& Model()
{
    static const bool ready = TheFields().WaitFor(
        {"/TopicVehicleInfo/vehicleSpeed", "/vehicle/imu/linear_acceleration/x", "/vehicle/imu/orientation_covariance",
         "/plot/data/firstCurve/xValue", "/plot/data/meanSquareDifference"});
    EXPECT_TRUE(ready);
    return TheFields().model;
}

// The points and times handed over by a line, in order.
struct Curve {
    QVector<QPointF> points;
    QVector<double> times;
    int batches = 0;
    std::vector<std::string> events;

    void Watch(PlotAxisItem& line)
    {
        QObject::connect(&line, &PlotAxisItem::SignalUpdateCurve, [this](int, const QVector<QPointF>& p,
                                                                         const QVector<double>& t) {
            points += p;
            times += t;
            ++batches;
            events.push_back("update " + std::to_string(p.size()));
        });
        QObject::connect(&line, &PlotAxisItem::SignalLoopBegin, [this](int) { events.push_back("loop"); });
        QObject::connect(&line, &PlotAxisItem::SignalClearCurveData, [this](int) { events.push_back("clear"); });
    }
};

// Enters a text in a label's edit and commits it with Return, as the user does.
void Commit(PlotEditLabel* label, const QString& text)
{
    label->ShowEdit();
    label->GetEdit()->setText(text);
    QTest::keyClick(label->GetEdit(), Qt::Key_Return);
}

AxisLineData Line(const QString& yField, const QString& type = "float64")
{
    AxisLineData line;
    line.yField = yField;
    line.yFieldType = type;
    line.curveName = yField;
    return line;
}

class PlotCurveLine : public testing::Test {
protected:
    void SetUp() override { Model(); }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Curve line: selection and points

TEST_F(PlotCurveLine, SelectionRestartsOnlyWhenItMust)
{
    PlotRecord record;
    PlotAxisItem line("", QColor("#77A0F0"), Model(), nullptr);
    line.InitUi(&record);
    QSignalSpy cleared(&line, &PlotAxisItem::SignalClearCurveData);
    QSignalSpy started(&line, &PlotAxisItem::SignalStartDrawCurve);
    Curve curve;
    curve.Watch(line);

    line.SlotEditFinished("/TopicVehicleInfo/vehicleSpeed");
    ASSERT_EQ(1, cleared.count());
    ASSERT_EQ(1, started.count());
    const auto description = started.at(0).at(1).value<AxisLineData>();
    EXPECT_EQ("#77a0f0", description.color);
    EXPECT_EQ("/TopicVehicleInfo/vehicleSpeed", description.yField);
    EXPECT_EQ("float64", description.yFieldType);
    EXPECT_EQ("/TopicVehicleInfo/vehicleSpeed", description.curveName);
    EXPECT_TRUE(description.selectedArrayName.isEmpty());
    EXPECT_FALSE(description.isArray);
    EXPECT_EQ("/TopicVehicleInfo/vehicleSpeed", line.GetFieldLabel()->GetTitle());

    // Entered again: the selection is applied again, the curve goes on.
    line.SlotEditFinished("/TopicVehicleInfo/vehicleSpeed");
    EXPECT_EQ(1, cleared.count());
    EXPECT_EQ(1, started.count());
    ASSERT_TRUE(Spin([&] { return curve.points.size() >= 20; }));
    // Time series: X is the message's own time (its header stamp), rising.
    for (int i = 0; i < curve.points.size(); ++i) {
        EXPECT_EQ(curve.times[i], curve.points[i].x());
        if (i > 0) {
            EXPECT_GT(curve.times[i], curve.times[i - 1]);
        }
    }
    EXPECT_NEAR(ros::Time::now().toSec(), curve.times.last(), 5.0);

    // Entering msg path stops and clears the curve until an X field is set.
    line.SetIsMsgPath(true);
    EXPECT_EQ(2, cleared.count());
    EXPECT_EQ(1, started.count());
    EXPECT_FALSE(line.IsSending());
    SpinFor(300);
    const int signalsBefore = curve.batches;
    SpinFor(1300);
    EXPECT_EQ(signalsBefore, curve.batches);
    EXPECT_EQ(0, line.BufferedPoints());

    // An X field restarts it; (X, Y) points follow.
    line.SetXFieldName("/TopicVehicleInfo/brake");
    line.SwitchXAxis(true, false);
    EXPECT_EQ(3, cleared.count());
    EXPECT_EQ(2, started.count());
    curve.points.clear();
    ASSERT_TRUE(Spin([&] { return curve.points.size() >= 5; }));
    for (const QPointF& point : curve.points) {
        EXPECT_EQ(0.25, point.x());
        EXPECT_LE(std::abs(point.y()), 10.0);
    }
    // The same X field again changes nothing; another restarts.
    line.SetXFieldName("/TopicVehicleInfo/brake");
    EXPECT_EQ(3, cleared.count());
    line.SetXFieldName("/TopicVehicleInfo/vehicleAcceleration");
    EXPECT_EQ(4, cleared.count());
    EXPECT_EQ(3, started.count());
    curve.points.clear();
    ASSERT_TRUE(Spin([&] { return curve.points.size() >= 5; }));
    for (int i = 1; i < curve.points.size(); ++i) {
        EXPECT_GT(curve.points[i].x(), curve.points[i - 1].x());
    }
    // Leaving msg path restarts the curve over time.
    line.SetIsMsgPath(false);
    EXPECT_EQ(5, cleared.count());
    EXPECT_EQ(4, started.count());
    EXPECT_TRUE(line.GetXField().isEmpty());
    curve.points.clear();
    curve.times.clear();
    ASSERT_TRUE(Spin([&] { return curve.points.size() >= 5; }));
    EXPECT_EQ(curve.times.first(), curve.points.first().x());
}

TEST_F(PlotCurveLine, TimeGoingBackAndBatches)
{
    PlotRecord record;
    PlotAxisItem line("/LoopStatus/vehicleSpeed", QColor("#009DA5"), Model(), nullptr);
    line.InitUi(&record);
    QSignalSpy names(&line, &PlotAxisItem::SignalSetCurveName);
    Curve curve;
    curve.Watch(line);
    AxisData axis;
    line.SetCurveInfoFromCfg(axis, Line("/LoopStatus/vehicleSpeed"));
    ASSERT_EQ(1, names.count());
    // Primed with an early stamp until the line's subscription delivers (the publisher's
    // count cannot tell: the definition subscriber may hold the silent topic too).
    for (int attempt = 0; attempt < 20 && curve.points.isEmpty(); ++attempt) {
        ASSERT_TRUE(Burst(9));
        Spin([&] { return !curve.points.isEmpty(); }, 1500);
    }
    ASSERT_EQ(1, curve.points.size());
    curve.points.clear();
    curve.times.clear();
    curve.events.clear();

    ASSERT_TRUE(Burst(1));
    ASSERT_TRUE(Spin([&] { return curve.points.size() == 4; }, 3000)) << [&] {
        std::string text;
        for (const auto& e : curve.events) text += e + "; ";
        for (double t : curve.times) text += std::to_string(t) + " ";
        return text;
    }();
    // 0.00005 s back is buffered with the rest; 0.001 s back hands the three over at once,
    // then the loop begins and the point is the first of the next batch.
    const QVector<double> expected {1000.0, 1000.01, 1000.00995, 1000.00895};
    ASSERT_EQ(expected.size(), curve.times.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i], curve.times[i], 1e-6);
        EXPECT_EQ(i + 1.0, curve.points[i].y());
    }
    auto loop = std::find(curve.events.begin(), curve.events.end(), "loop");
    ASSERT_NE(curve.events.end(), loop);
    ASSERT_NE(curve.events.begin(), loop);
    EXPECT_EQ(1, std::count(curve.events.begin(), curve.events.end(), "loop"));
    // Everything before the loop was handed over before it, the last point after it.
    int before = 0;
    for (auto it = curve.events.begin(); it != loop; ++it) {
        if (it->rfind("update ", 0) == 0) {
            before += std::stoi(it->substr(7));
        }
    }
    EXPECT_EQ(3, before);
    EXPECT_EQ("update 3", *(loop - 1));

    // Two messages in one period: one hand-over of two points with two times, in order
    // (retried when a send tick happens to fall between the two).
    bool together = false;
    for (int attempt = 0; attempt < 3 && !together; ++attempt) {
        curve.points.clear();
        curve.times.clear();
        curve.events.clear();
        ASSERT_TRUE(Burst(2));
        ASSERT_TRUE(Spin([&] { return curve.points.size() == 2; }, 3000));
        together = curve.events == std::vector<std::string> {"update 2"};
    }
    ASSERT_TRUE(together);
    EXPECT_NEAR(2000.0, curve.times[0], 1e-6);
    EXPECT_NEAR(2000.005, curve.times[1], 1e-6);
    EXPECT_EQ(QPointF(curve.times[0], 5), curve.points[0]);
    EXPECT_EQ(QPointF(curve.times[1], 6), curve.points[1]);

    // Silence: the send tick that finds nothing clears the new-point flag, the next check
    // shows the warning icon; the curve is not cleared.
    curve.events.clear();
    EXPECT_TRUE(line.HasNewPoint());
    ASSERT_TRUE(Spin([&] { return !line.HasNewPoint(); }, 2500));
    ASSERT_TRUE(Spin([&] { return line.GetWarningIcon()->isVisibleTo(&line); }, 2500));
    EXPECT_TRUE(curve.events.empty());
    // The first new point clears the icon at the following check. A busy machine may run the
    // send tick (which clears the new-point flag) before that check, so points keep coming,
    // each later than the one before, until a check has seen one.
    ASSERT_TRUE(Burst(3));
    EXPECT_TRUE(line.HasNewPoint());
    const auto iconCleared = [&] { return !line.GetWarningIcon()->isVisibleTo(&line); };
    bool cleared = Spin(iconCleared, 2500);
    for (char scenario = 4; scenario < 14 && !cleared; ++scenario) {
        ASSERT_TRUE(Burst(scenario));
        cleared = Spin(iconCleared, 2500);
    }
    EXPECT_TRUE(cleared);
}

TEST_F(PlotCurveLine, ArrayElementsAndTheirDescriptions)
{
    PlotRecord record;
    PlotAxisItem line("", QColor("#F8CF49"), Model(), nullptr);
    line.InitUi(&record);
    QSignalSpy arrays(&line, &PlotAxisItem::SignalSelectArray);
    QSignalSpy started(&line, &PlotAxisItem::SignalStartDrawCurve);
    Curve curve;
    curve.Watch(line);

    // An array of numbers: the elements are looked up for one second, then offered.
    Commit(line.GetFieldLabel(), "/vehicle/imu/orientation_covariance");
    EXPECT_EQ(1, arrays.count());
    EXPECT_EQ(0, started.count());
    EXPECT_TRUE(line.IsElementPending());
    SpinFor(900);
    EXPECT_FALSE(line.GetElementEditor()->isVisibleTo(&line));
    ASSERT_TRUE(Spin([&] { return !line.IsElementPending(); }, 1000));
    EXPECT_EQ((QStringList {".0", ".1", ".2", ".3", ".4", ".5", ".6", ".7", ".8"}), line.GetElementList());
    EXPECT_TRUE(line.GetElementEditor()->isVisibleTo(&line));
    EXPECT_EQ(NoEdit, line.GetFieldLabel()->GetEditPolicy());
    Commit(line.GetElementEditor(), ".1");
    EXPECT_EQ(DoubleClickEdit, line.GetFieldLabel()->GetEditPolicy());
    EXPECT_FALSE(line.GetElementEditor()->isVisibleTo(&line));
    ASSERT_EQ(1, started.count());
    auto description = started.at(0).at(1).value<AxisLineData>();
    EXPECT_EQ("/vehicle/imu/orientation_covariance.1", description.yField);
    EXPECT_EQ("/vehicle/imu/orientation_covariance.1", description.curveName);
    EXPECT_EQ("/vehicle/imu/orientation_covariance", description.selectedArrayName);
    EXPECT_EQ("float64[]", description.yFieldType);
    EXPECT_TRUE(description.isArray);
    EXPECT_EQ("/vehicle/imu/orientation_covariance.1", line.GetYArrayKey());
    ASSERT_TRUE(Spin([&] { return curve.points.size() >= 3; }));
    for (const QPointF& point : curve.points) {
        EXPECT_EQ(1.5, point.y());
    }

    // A field inside an array of messages.
    Commit(line.GetFieldLabel(), "/plot/data/firstCurve/xValue");
    EXPECT_EQ(2, arrays.count());
    ASSERT_TRUE(Spin([&] { return !line.IsElementPending(); }, 2500));
    EXPECT_EQ((QStringList {".0", ".1", ".2", ".3"}), line.GetElementList());
    Commit(line.GetElementEditor(), ".2");
    ASSERT_EQ(2, started.count());
    description = started.at(1).at(1).value<AxisLineData>();
    EXPECT_EQ("/plot/data/firstCurve/xValue.2", description.yField);
    EXPECT_EQ("/plot/data/firstCurve.2/xValue", description.curveName);
    EXPECT_EQ("/plot/data/firstCurve", description.selectedArrayName);
    EXPECT_FALSE(description.isArray);
    EXPECT_EQ("/plot/data/firstCurve.2/xValue", line.GetFieldLabel()->GetTitle());
    curve.points.clear();
    ASSERT_TRUE(Spin([&] { return curve.points.size() >= 3; }));
    for (const QPointF& point : curve.points) {
        EXPECT_EQ(2.5, point.y());
    }
    // Only the first curve's topic stays selected in the shared record.
    EXPECT_EQ((std::vector<std::string> {"/plot/data"}),
              [&] {
                  std::vector<std::string> topics;
                  for (const auto& entry : record.GetTopicFields()) {
                      topics.push_back(entry.first);
                  }
                  return topics;
              }());

    // An element that is not offered makes the field invalid.
    Commit(line.GetFieldLabel(), "/plot/data/firstCurve/yValue");
    ASSERT_TRUE(Spin([&] { return line.GetElementEditor()->isVisibleTo(&line); }, 2500));
    Commit(line.GetElementEditor(), ".9");
    EXPECT_TRUE(line.GetYField().isEmpty());
    EXPECT_TRUE(line.GetFieldLabel()->HasWarning());
    EXPECT_FALSE(line.IsSending());
    EXPECT_TRUE(record.GetTopicFields().empty());
}

TEST_F(PlotCurveLine, NamespacedTopicsMissingFieldsAndSilentNeighbours)
{
    PlotRecord record;
    // A line on an unstamped topic whose name has two elements, beside a restored line on a
    // silent one and a restored line on a field the messages do not carry.
    PlotAxisItem imuLine("", QColor("#77A0F0"), Model(), nullptr);
    imuLine.InitUi(&record);
    PlotAxisItem quietLine("/quiet/imu/linear_acceleration/x", QColor("#009DA5"), Model(), nullptr);
    quietLine.InitUi(&record);
    PlotAxisItem missingLine("/TopicVehicleInfo/noSuchField", QColor("#F8CF49"), Model(), nullptr);
    missingLine.InitUi(&record);
    PlotAxisItem speedLine("", QColor("#596077"), Model(), nullptr);
    speedLine.InitUi(&record);
    Curve imu, quiet, missing, speed;
    imu.Watch(imuLine);
    quiet.Watch(quietLine);
    missing.Watch(missingLine);
    speed.Watch(speedLine);
    AxisData axis;
    quietLine.SetCurveInfoFromCfg(axis, Line("/quiet/imu/linear_acceleration/x"));
    missingLine.SetCurveInfoFromCfg(axis, Line("/TopicVehicleInfo/noSuchField"));
    imuLine.SlotEditFinished("/vehicle/imu/linear_acceleration/x");
    speedLine.SlotEditFinished("/TopicVehicleInfo/vehicleSpeed");
    EXPECT_EQ((std::vector<std::string> {"/TopicVehicleInfo/noSuchField", "/TopicVehicleInfo/vehicleSpeed"}),
              record.GetTopicFields().at("/TopicVehicleInfo"));
    ASSERT_EQ(1U, record.GetTopicFields().count("/vehicle/imu"));
    ASSERT_EQ(1U, record.GetTopicFields().count("/quiet/imu"));

    ASSERT_TRUE(Spin([&] { return imu.points.size() >= 60 && speed.points.size() >= 20; }));
    // The unstamped topic's points carry their arrival times, rising although /quiet/imu
    // never completes a cycle of the record.
    for (int i = 1; i < imu.times.size(); ++i) {
        EXPECT_GT(imu.times[i], imu.times[i - 1]);
        EXPECT_GT(imu.points[i].y(), imu.points[i - 1].y());
    }
    EXPECT_NEAR(ros::Time::now().toSec(), imu.times.last(), 5.0);
    // No message carries noSuchField: no point at all (not a row of zeros).
    EXPECT_TRUE(missing.points.isEmpty());
    EXPECT_TRUE(quiet.points.isEmpty());
}

TEST_F(PlotCurveLine, HiddenBufferIsBounded)
{
    PlotRecord record;
    PlotAxisItem line("/vehicle/imu/linear_acceleration/x", QColor("#9C74F2"), Model(), nullptr);
    line.InitUi(&record);
    Curve curve;
    curve.Watch(line);
    AxisData axis;
    line.SetCurveInfoFromCfg(axis, Line("/vehicle/imu/linear_acceleration/x"));
    ASSERT_TRUE(Spin([&] { return curve.batches >= 1; }));

    // Hidden: nothing is handed over, but messages are still buffered.
    line.OnPlotVisibleChanged(false);
    EXPECT_FALSE(line.IsSending());
    EXPECT_EQ(0, line.BufferedPoints());
    const int before = curve.batches;
    ASSERT_TRUE(Spin([&] { return line.BufferedPoints() >= 30; }));
    EXPECT_EQ(before, curve.batches);

    // Two simulated hours at 100 Hz while hidden: the buffer keeps about the last hour.
    line.ResetCurve();
    const double start = 5000.0;
    int most = 0;
    for (int i = 0; i < 720000; ++i) {
        line.BufferPoint(start + i * 0.01, QPointF(start + i * 0.01, i));
        most = std::max(most, line.BufferedPoints());
    }
    EXPECT_LE(most, 360000 + 6100);
    EXPECT_GE(line.BufferedPoints(), 360000);
    // Shown again: the hand-over holds exactly the last hour.
    curve.points.clear();
    curve.times.clear();
    line.SlotSendPoints();
    ASSERT_FALSE(curve.times.isEmpty());
    EXPECT_LE(curve.times.last() - curve.times.first(), PlotAxisItem::kBufferSeconds);
    EXPECT_GE(curve.times.last() - curve.times.first(), PlotAxisItem::kBufferSeconds - 0.02);
    EXPECT_EQ(0, line.BufferedPoints());

    // Beyond four million points within an hour, the oldest go.
    curve.points.clear();
    curve.times.clear();
    for (int i = 0; i < 4600000; ++i) {
        line.BufferPoint(20000.0 + i * 0.0001, QPointF(i, i));
    }
    EXPECT_LE(line.BufferedPoints(), PlotAxisItem::kBufferPoints + PlotAxisItem::kBufferPoints / 8);
    line.SlotSendPoints();
    ASSERT_EQ(PlotAxisItem::kBufferPoints, curve.points.size());
    EXPECT_EQ(4599999.0, curve.points.last().x());
    EXPECT_EQ(600000.0, curve.points.first().x());
}

TEST_F(PlotCurveLine, RestoredFieldUnknownToTheTree)
{
    EXPECT_FALSE(Model().HasTopic("/Restored"));
    PlotRecord record;
    PlotAxisItem line("/Restored/vehicleSpeed", QColor("#77A0F0"), Model(), nullptr);
    line.InitUi(&record);
    QSignalSpy names(&line, &PlotAxisItem::SignalSetCurveName);
    QSignalSpy started(&line, &PlotAxisItem::SignalStartDrawCurve);
    Curve curve;
    curve.Watch(line);
    AxisLineData saved = Line("/Restored/vehicleSpeed");
    saved.curveName = "speed as saved";
    line.SetCurveInfoFromCfg(AxisData(), saved);
    ASSERT_EQ(1, names.count());
    EXPECT_EQ(0, names.at(0).at(0).toInt());
    EXPECT_EQ("speed as saved", names.at(0).at(1).toString());
    ASSERT_EQ(1, started.count());
    EXPECT_EQ("float64", started.at(0).at(1).value<AxisLineData>().yFieldType);
    Command('R');
    ASSERT_TRUE(Spin([&] { return curve.points.size() >= 3; }));
    EXPECT_EQ(7.0, curve.points.first().y());
}

TEST_F(PlotCurveLine, FieldTextRules)
{
    PlotAxisItem line("", QColor("#77A0F0"), Model(), nullptr);
    struct Case {
        QString text;
        bool isArray;
        QString key;
        int index;
    };
    const Case cases[] = {
        {"/TopicVehicleInfo/vehicleSpeed", false, "/vehicleSpeed", -1},
        {"/vehicle/imu/orientation_covariance.1", true, "/orientation_covariance.1", 1},
        {"/plot/data/firstCurve/xValue.12", true, "/firstCurve/xValue.12", 12},
        {"/vehicle/imu/linear_acceleration/x", false, "/linear_acceleration/x", -1},
        {"/topic", false, "/topic", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.isArray, line.IsArray(c.text)) << c.text.toStdString();
        EXPECT_EQ(c.key, line.GetFieldKey(c.text)) << c.text.toStdString();
        EXPECT_EQ(c.index, line.GetArrayIndex(c.text)) << c.text.toStdString();
    }
    EXPECT_TRUE(line.IsValidFieldName("/plot/data/firstCurve/xValue.2"));
    EXPECT_FALSE(line.IsValidFieldName("/plot/data/firstCurve"));
}

// ---------------------------------------------------------------------------------------
// Curve line widget and colour dialog

TEST_F(PlotCurveLine, ColourDialogAndSwatch)
{
    PlotAxisItem line("/TopicVehicleInfo/brake", QColor("#77A0F0"), Model(), nullptr);
    line.InitUi(nullptr);
    line.show();
    EXPECT_EQ("QLabel{background-color:#77a0f0;}", line.GetSwatch()->styleSheet());
    EXPECT_EQ("Please fill the Playback Settings\nand select at least 1 object from\nthe Event list",
              line.GetWarningIcon()->toolTip());
    EXPECT_EQ(3, line.GetWarningIcon()->toolTip().split('\n').size());
    EXPECT_EQ("warningLabel", line.GetWarningIcon()->objectName());
    EXPECT_EQ("removeBtn", line.GetRemoveButton()->objectName());
    EXPECT_EQ(24, line.height());
    QSignalSpy colours(&line, &PlotAxisItem::SignalColorChanged);

    auto open = [&]() -> PlotColorWidget* {
        QTest::mouseClick(line.GetSwatch(), Qt::LeftButton);
        PlotColorWidget* dialog = line.GetColorWidget();
        if (dialog != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    };
    auto button = [](PlotColorWidget* dialog, const QString& text) -> QPushButton* {
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == text && b->parent() == dialog) {
                return b;
            }
        }
        return nullptr;
    };

    // Confirm without a change: nothing.
    PlotColorWidget* dialog = open();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("PlotColorWidget", dialog->windowTitle());
    EXPECT_EQ(Qt::ApplicationModal, dialog->windowModality());
    EXPECT_EQ(QColor("#77A0F0"), dialog->GetPicker()->currentColor());
    QPointer<PlotColorWidget> guard(dialog);
    QTest::mouseClick(button(dialog, "Confirm"), Qt::LeftButton);
    ASSERT_TRUE(Spin([&] { return guard == nullptr; }, 2000));
    EXPECT_EQ(0, colours.count());
    EXPECT_EQ(nullptr, line.GetColorWidget());

    // Another colour, then Reset and Confirm: the initial colour.
    dialog = open();
    QSignalSpy selected(dialog, &PlotColorWidget::SignalSelectedColor);
    QSignalSpy closed(dialog, &PlotColorWidget::SignalCloseWin);
    dialog->GetPicker()->setCurrentColor(QColor("#123456"));
    QTest::mouseClick(button(dialog, "Reset"), Qt::LeftButton);
    EXPECT_EQ(QColor("#77A0F0"), dialog->GetPicker()->currentColor());
    QTest::mouseClick(button(dialog, "Confirm"), Qt::LeftButton);
    ASSERT_EQ(1, selected.count());
    EXPECT_EQ(QColor("#77A0F0"), selected.at(0).at(0).value<QColor>());
    EXPECT_EQ(1, closed.count());
    ASSERT_EQ(1, colours.count());
    SpinFor(50);

    // Cancel: only the close signal.
    dialog = open();
    QSignalSpy selected2(dialog, &PlotColorWidget::SignalSelectedColor);
    QSignalSpy closed2(dialog, &PlotColorWidget::SignalCloseWin);
    dialog->GetPicker()->setCurrentColor(QColor("#00FF00"));
    QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
    EXPECT_EQ(0, selected2.count());
    EXPECT_EQ(1, closed2.count());
    EXPECT_EQ(1, colours.count());
    SpinFor(50);

    // A chosen colour reaches the line; the swatch takes it (with alpha) through SetCurveColor.
    dialog = open();
    dialog->GetPicker()->setCurrentColor(QColor(1, 2, 3));
    QTest::mouseClick(button(dialog, "Confirm"), Qt::LeftButton);
    ASSERT_EQ(2, colours.count());
    EXPECT_EQ(QColor(1, 2, 3), colours.at(1).at(1).value<QColor>());
    EXPECT_EQ(QColor(1, 2, 3), line.GetColor());
    line.SetCurveColor(QColor(10, 20, 30, 40));
    EXPECT_EQ("QLabel{background-color:rgba(10,20,30,40);}", line.GetSwatch()->styleSheet());
    SpinFor(50);
}

TEST_F(PlotCurveLine, TypedAndPickedFieldsSelectAlike)
{
    PlotRecord record;
    QWidget host;
    host.resize(400, 60);
    auto* line = new PlotAxisItem("", QColor("#77A0F0"), Model(), &host);
    line->InitUi(&record);
    line->setGeometry(10, 10, 360, 24);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy started(line, &PlotAxisItem::SignalStartDrawCurve);
    QLineEdit* edit = line->GetFieldLabel()->GetEdit();
    // An empty name starts in editing; its list opens with all fields.
    EXPECT_TRUE(line->GetFieldLabel()->IsEditShown());
    host.activateWindow();
    QApplication::setActiveWindow(&host);
    edit->setFocus();
    ASSERT_TRUE(Spin([&] { return edit->hasFocus(); }, 2000));
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(Spin([&] { return line->GetFieldList()->isVisible(); }, 2000));
    EXPECT_EQ(Model().GetAllFields(), line->GetFieldList()->GetShownItems());
    // Typing filters the list; Return commits the text.
    QTest::keyClicks(edit, "/vehicle/imu/linear_acceleration/x");
    EXPECT_EQ((QStringList {"/vehicle/imu/linear_acceleration/x"}), line->GetFieldList()->GetShownItems());
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(1, started.count());
    EXPECT_EQ("/vehicle/imu/linear_acceleration/x", started.at(0).at(1).value<AxisLineData>().yField);

    // Picking a row selects like typing.
    QTest::mouseDClick(line->GetFieldLabel()->GetLabel(), Qt::LeftButton);
    ASSERT_TRUE(line->GetFieldLabel()->IsEditShown());
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, "meanSquare");
    ASSERT_TRUE(Spin([&] { return line->GetFieldList()->isVisible(); }, 2000));
    ASSERT_FALSE(line->GetFieldList()->GetRows().isEmpty());
    PlotItem* row = line->GetFieldList()->GetRows().first();
    EXPECT_EQ("/plot/data/meanSquareDifference", row->GetTitle());
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(Spin([&] { return started.count() >= 2; }, 2000));
    EXPECT_EQ("/plot/data/meanSquareDifference", started.at(1).at(1).value<AxisLineData>().yField);
    EXPECT_EQ("/plot/data/meanSquareDifference", line->GetYField());
    EXPECT_FALSE(line->GetFieldLabel()->IsEditShown());
    // The earlier field was let go in the shared record.
    EXPECT_EQ(0U, record.GetTopicFields().count("/vehicle/imu"));
}

// ---------------------------------------------------------------------------------------
// Axis panel

namespace {

class PlotAxisPanel : public testing::Test {
protected:
    void SetUp() override { Model(); }
};

PlotAxisItem* AddLine(PlotAxisWidget& panel)
{
    QTest::mouseClick(panel.GetAddLineButton(), Qt::LeftButton);
    return panel.GetItems().isEmpty() ? nullptr : panel.GetItems().last();
}

}  // namespace

TEST_F(PlotAxisPanel, LinesColoursAndTheAddButton)
{
    PlotAxisWidget panel(Model(), nullptr);
    panel.InitUi();
    // As the plot widget does after it removed a curve.
    QObject::connect(&panel, &PlotAxisWidget::SignalRemoveItem, &panel, [&](int32_t) { panel.UpdateItemsIndex(); });
    panel.show();
    QSignalSpy added(&panel, &PlotAxisWidget::SignalAddLine);
    QSignalSpy removed(&panel, &PlotAxisWidget::SignalRemoveItem);
    QSignalSpy reset(&panel, &PlotAxisWidget::SignalResetPlotUi);
    QSignalSpy changed(&panel, &PlotAxisWidget::SignalAxisDataChanged);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(panel.GetAddLineButton()->isEnabled());
        ASSERT_NE(nullptr, AddLine(panel));
        EXPECT_EQ(110 + 32 * i, panel.height());
    }
    const QStringList colours {"#77A0F0", "#009DA5", "#F8CF49", "#596077", "#9C74F2"};
    ASSERT_EQ(5, added.count());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(colours[i], added.at(i).at(0).toString());
        EXPECT_EQ(colours[i], panel.GetAxisData().axisLineList[i].color);
        EXPECT_EQ(i, panel.GetItems()[i]->GetCurveIndex());
        EXPECT_EQ(QColor(colours[i]), panel.GetItems()[i]->GetColor());
    }
    EXPECT_FALSE(panel.GetAddLineButton()->isEnabled());
    AddLine(panel);
    EXPECT_EQ(5, panel.GetItems().size());
    EXPECT_EQ(5, added.count());

    // Removing any line enables the button; the line goes once its signal has returned.
    QPointer<PlotAxisItem> second = panel.GetItems()[1];
    QTest::mouseClick(second->GetRemoveButton(), Qt::LeftButton);
    ASSERT_EQ(1, removed.count());
    EXPECT_EQ(1, removed.at(0).at(0).toInt());
    EXPECT_TRUE(panel.GetAddLineButton()->isEnabled());
    EXPECT_EQ(4, panel.GetItems().size());
    EXPECT_EQ(4, panel.GetAxisData().axisLineList.size());
    EXPECT_EQ(110 + 32 * 3, panel.height());
    ASSERT_TRUE(Spin([&] { return second == nullptr; }, 1000));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(i, panel.GetItems()[i]->GetCurveIndex());
    }
    // The colour follows the number of lines: a fifth line is "#9C74F2" again.
    AddLine(panel);
    EXPECT_EQ("#9C74F2", added.last().at(0).toString());

    // Down to three lines; the first removed and one added gives "#F8CF49" again.
    QTest::mouseClick(panel.GetItems()[4]->GetRemoveButton(), Qt::LeftButton);
    QTest::mouseClick(panel.GetItems()[3]->GetRemoveButton(), Qt::LeftButton);
    ASSERT_EQ(3, panel.GetItems().size());
    QTest::mouseClick(panel.GetItems()[0]->GetRemoveButton(), Qt::LeftButton);
    AddLine(panel);
    EXPECT_EQ("#F8CF49", added.last().at(0).toString());
    EXPECT_EQ(QColor("#F8CF49"), panel.GetItems()[0]->GetColor());
    EXPECT_EQ(QColor("#596077"), panel.GetItems()[1]->GetColor());
    EXPECT_EQ(QColor("#F8CF49"), panel.GetItems()[2]->GetColor());
    EXPECT_EQ(0, reset.count());
    while (!panel.GetItems().isEmpty()) {
        QTest::mouseClick(panel.GetItems().first()->GetRemoveButton(), Qt::LeftButton);
    }
    EXPECT_EQ(1, reset.count());
    EXPECT_TRUE(panel.GetAxisData().axisLineList.isEmpty());
    EXPECT_EQ(306, panel.width());
}

TEST_F(PlotAxisPanel, RemovedLineLetsItsTopicGo)
{
    PlotAxisWidget panel(Model(), nullptr);
    panel.InitUi();
    QSignalSpy updates(&panel, &PlotAxisWidget::SignalUpdateCurve);
    QSignalSpy reset(&panel, &PlotAxisWidget::SignalResetPlotUi);
    PlotAxisItem* speed = AddLine(panel);
    PlotAxisItem* imu = AddLine(panel);
    speed->SlotEditFinished("/TopicVehicleInfo/vehicleSpeed");
    imu->SlotEditFinished("/vehicle/imu/linear_acceleration/x");
    ASSERT_TRUE(WaitSubscribers("/TopicVehicleInfo", 1));
    ASSERT_TRUE(WaitSubscribers("/vehicle/imu", 1));
    ASSERT_TRUE(Spin([&] { return updates.count() >= 2; }));
    // The first line goes: its topic loses its subscriber, the other stays.
    emit speed->SignalRemoveItem();
    EXPECT_TRUE(WaitSubscribers("/TopicVehicleInfo", 0));
    EXPECT_EQ(1, SubscribersOf("/vehicle/imu"));
    // A line given another field lets the old one go.
    imu->SlotEditFinished("/plot/data/meanSquareDifference");
    EXPECT_TRUE(WaitSubscribers("/vehicle/imu", 0));
    EXPECT_TRUE(WaitSubscribers("/plot/data", 1));
    emit imu->SignalRemoveItem();
    EXPECT_EQ(1, reset.count());
    EXPECT_TRUE(panel.GetLineRecord().GetTopicFields().empty());
    EXPECT_TRUE(WaitSubscribers("/plot/data", 0));
}

TEST_F(PlotAxisPanel, XAxisModesAndUnknownXField)
{
    PlotAxisWidget panel(Model(), nullptr);
    panel.InitUi();
    QSignalSpy changed(&panel, &PlotAxisWidget::SignalAxisDataChanged);
    AxisData saved;
    saved.isMsgPath = true;
    saved.xField = "/plot/data/firstCurve/xValue.2";
    saved.xFieldType = "float64";
    saved.selectedArrayName = "/plot/data/firstCurve";
    saved.curveName = "/plot/data/firstCurve.2/xValue";
    panel.SetAxisData(saved);
    EXPECT_TRUE(panel.GetAxisData().isMsgPath);
    EXPECT_EQ(386, panel.width());
    EXPECT_EQ("/plot/data/firstCurve.2/xValue", panel.GetXFieldLabel()->GetTitle());
    EXPECT_TRUE(panel.IsCheckingFrequency());
    // "timestamp" empties xField and nothing else.
    panel.GetComboBox()->SetCurrentText(kTimestampText);
    const AxisData& now = panel.GetAxisData();
    EXPECT_FALSE(now.isMsgPath);
    EXPECT_TRUE(now.xField.isEmpty());
    EXPECT_EQ("float64", now.xFieldType);
    EXPECT_EQ("/plot/data/firstCurve", now.selectedArrayName);
    EXPECT_EQ("/plot/data/firstCurve.2/xValue", now.curveName);
    EXPECT_FALSE(panel.IsCheckingFrequency());
    EXPECT_EQ(306, panel.width());
    EXPECT_FALSE(panel.GetXFieldLabel()->isVisibleTo(&panel));
    ASSERT_GE(changed.count(), 2);
    EXPECT_TRUE(changed.last().at(0).value<AxisData>().xField.isEmpty());

    // An unknown X field: logged, red, the lines stop, nothing subscribed.
    panel.GetComboBox()->SetCurrentText(kMsgPathText);
    PlotAxisItem* line = AddLine(panel);
    line->SlotEditFinished("/TopicVehicleInfo/vehicleSpeed");
    panel.SlotEditFinished("/TopicVehicleInfo/brake");
    EXPECT_EQ("/TopicVehicleInfo/brake", panel.GetAxisData().xField);
    EXPECT_EQ("/TopicVehicleInfo/brake", line->GetXField());
    EXPECT_TRUE(line->IsSending());
    LogCapture log;
    panel.SlotEditFinished("/none/x");
    EXPECT_EQ(1, log.Count("[Error][Plot] Invalid xFieldMsg"));
    EXPECT_TRUE(panel.GetXFieldLabel()->HasWarning());
    EXPECT_TRUE(panel.GetWarningLabel()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.GetAxisData().xField.isEmpty());
    EXPECT_FALSE(line->IsSending());
    EXPECT_FALSE(line->IsCheckingFrequency());
    EXPECT_TRUE(line->GetXField().isEmpty());
    // A valid one again resumes the lines.
    panel.SlotEditFinished("/TopicVehicleInfo/brake");
    EXPECT_FALSE(panel.GetXFieldLabel()->HasWarning());
    EXPECT_TRUE(line->IsSending());
}

TEST_F(PlotAxisPanel, MsgPathWithoutLinesShowsTheIcon)
{
    PlotAxisWidget panel(Model(), nullptr);
    panel.InitUi();
    panel.GetComboBox()->SetCurrentText(kMsgPathText);
    SpinFor(900);
    EXPECT_FALSE(panel.GetWarningLabel()->isVisibleTo(&panel));
    ASSERT_TRUE(Spin([&] { return panel.GetWarningLabel()->isVisibleTo(&panel); }, 1000));
}

TEST_F(PlotAxisPanel, XFieldInAnArrayAndANewTopicMeanwhile)
{
    PlotAxisWidget panel(Model(), nullptr);
    panel.InitUi();
    panel.show();
    panel.GetComboBox()->SetCurrentText(kMsgPathText);
    PlotAxisItem* line = AddLine(panel);
    line->SlotEditFinished("/plot/data/meanSquareDifference");
    QSignalSpy updates(&panel, &PlotAxisWidget::SignalUpdateCurve);

    // The X field and its item are entered through their labels, as the user's Return does.
    auto commit = [](PlotEditLabel* label, const QString& text) { Commit(label, text); };
    commit(panel.GetXFieldLabel(), "/plot/data/firstCurve/xValue");
    EXPECT_EQ(500, panel.width());
    // A topic appears while the items are looked up: the field trees are built again and
    // the node the panel looked at is gone.
    Command('N');
    ASSERT_TRUE(WaitReply());
    ASSERT_TRUE(TheFields().WaitFor({"/late/imu/linear_acceleration/x"}));
    ASSERT_TRUE(Spin([&] { return panel.GetArrayItemLabel()->isVisibleTo(&panel); }, 2000));
    EXPECT_EQ((QStringList {".0", ".1", ".2", ".3"}), panel.GetArrayItems());
    EXPECT_EQ(NoEdit, panel.GetXFieldLabel()->GetEditPolicy());
    // An item that is not offered changes the title only.
    commit(panel.GetArrayItemLabel(), ".7");
    EXPECT_EQ("/plot/data/firstCurve.7/xValue", panel.GetXFieldLabel()->GetTitle());
    EXPECT_TRUE(panel.GetAxisData().xField.isEmpty());
    EXPECT_TRUE(line->GetXField().isEmpty());
    EXPECT_EQ(386, panel.width());
    EXPECT_FALSE(panel.GetArrayItemLabel()->isVisibleTo(&panel));

    commit(panel.GetXFieldLabel(), "/plot/data/firstCurve/xValue");
    TheFields().Refresh();
    ASSERT_TRUE(Spin([&] { return panel.GetArrayItemLabel()->isVisibleTo(&panel); }, 2000));
    commit(panel.GetArrayItemLabel(), ".2");
    EXPECT_EQ(DoubleClickEdit, panel.GetXFieldLabel()->GetEditPolicy());
    const AxisData& axis = panel.GetAxisData();
    EXPECT_EQ("/plot/data/firstCurve/xValue.2", axis.xField);
    EXPECT_EQ("float64", axis.xFieldType);
    EXPECT_EQ("/plot/data/firstCurve", axis.selectedArrayName);
    EXPECT_EQ("/plot/data/firstCurve.2/xValue", axis.curveName);
    EXPECT_FALSE(axis.isArray);
    EXPECT_EQ("/plot/data/firstCurve.2/xValue", panel.GetXFieldLabel()->GetTitle());
    EXPECT_EQ("/plot/data/firstCurve/xValue.2", line->GetXField());
    EXPECT_EQ("/plot/data/firstCurve.2/xValue", line->GetXArrayKey());
    // (X, Y) points: the element's X against the mean square difference.
    ASSERT_TRUE(Spin([&] { return updates.count() >= 2; }));
    const auto points = updates.last().at(1).value<QVector<QPointF>>();
    ASSERT_FALSE(points.isEmpty());
    for (const QPointF& point : points) {
        EXPECT_EQ(2.5, point.x());
        EXPECT_GT(point.y(), 0.0);
    }
    // The msg-path check sees the points: no icon.
    SpinFor(1300);
    EXPECT_FALSE(panel.GetWarningLabel()->isVisibleTo(&panel));
}

TEST_F(PlotAxisPanel, RestoringLines)
{
    AxisData saved;
    saved.axisLineList = {Line("/TopicVehicleInfo/vehicleSpeed"), Line("/vehicle/imu/orientation_covariance.2", "float64[]")};
    saved.axisLineList[0].color = "#009DA5";
    saved.axisLineList[1].color = "#F8CF49";
    saved.axisLineList[1].isArray = true;
    saved.axisLineList[1].selectedArrayName = "/vehicle/imu/orientation_covariance";

    PlotAxisWidget one(Model(), nullptr);
    one.InitUi();
    AxisData first;
    first.axisLineList = {saved.axisLineList[0]};
    one.SetAxisData(first);
    EXPECT_EQ(110, one.height());

    PlotAxisWidget panel(Model(), nullptr);
    panel.InitUi();
    QSignalSpy added(&panel, &PlotAxisWidget::SignalAddLine);
    QSignalSpy names(&panel, &PlotAxisWidget::SignalSetCurveName);
    QSignalSpy updates(&panel, &PlotAxisWidget::SignalUpdateCurve);
    const auto start = std::chrono::steady_clock::now();
    panel.SetAxisData(saved);
    EXPECT_EQ(142, panel.height());
    ASSERT_EQ(2, panel.GetItems().size());
    EXPECT_EQ("/vehicle/imu/orientation_covariance.2", panel.GetItems()[1]->GetFieldLabel()->GetTitle());
    ASSERT_TRUE(Spin([&] { return added.count() == 2; }, 3000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 1.45);
    EXPECT_LT(seconds, 2.5);
    EXPECT_EQ("#009DA5", added.at(0).at(0).toString());
    EXPECT_EQ("#F8CF49", added.at(1).at(0).toString());
    ASSERT_EQ(2, names.count());
    EXPECT_EQ(1, names.at(1).at(0).toInt());
    EXPECT_EQ("/vehicle/imu/orientation_covariance.2", names.at(1).at(1).toString());
    // Both lines draw from live data.
    ASSERT_TRUE(Spin([&] {
        bool zero = false, oneIndex = false;
        for (const auto& update : updates) {
            zero = zero || update.at(0).toInt() == 0;
            oneIndex = oneIndex || update.at(0).toInt() == 1;
        }
        return zero && oneIndex;
    }));
    for (const auto& update : updates) {
        if (update.at(0).toInt() == 1) {
            EXPECT_EQ(3.0, update.at(1).value<QVector<QPointF>>().first().y());
        }
    }
    EXPECT_EQ("/vehicle/imu/orientation_covariance", panel.GetAxisData().axisLineList[1].selectedArrayName);
    EXPECT_TRUE(panel.GetAxisData().axisLineList[1].isArray);
}

// Restored lines that follow array elements: the shared record stores the elements the
// lines follow, and an element no line follows any more is no longer stored.
TEST_F(PlotAxisPanel, CapturedElementsFollowTheLines)
{
    auto element = [](int i) {
        AxisLineData line = Line(QString("/vehicle/imu/orientation_covariance.%1").arg(i), "float64[]");
        line.isArray = true;
        line.selectedArrayName = "/vehicle/imu/orientation_covariance";
        return line;
    };
    AxisData saved;
    saved.axisLineList = {element(1), element(2), element(2)};
    PlotAxisWidget panel(Model(), nullptr);
    panel.InitUi();
    QSignalSpy added(&panel, &PlotAxisWidget::SignalAddLine);
    panel.SetAxisData(saved);
    ASSERT_TRUE(Spin([&] { return added.count() == 3; }, 3000));
    auto captured = [&] {
        std::vector<std::string> paths;
        for (const auto& topic : panel.GetLineRecord().DataHandler().GetCaptureArray()) {
            for (const auto& path : topic.second) {
                paths.push_back(path.first);
            }
        }
        return paths;
    };
    const std::string one = "/vehicle/imu/orientation_covariance.1";
    const std::string two = "/vehicle/imu/orientation_covariance.2";
    ASSERT_TRUE(Spin([&] { return captured() == std::vector<std::string> {one, two}; }));
    const PlotData& store = panel.GetLineRecord().DataHandler().GetPlotData();
    ASSERT_TRUE(Spin([&] { return store.GetArrayData(one) == "1.5" && store.GetArrayData(two) == "3"; }));

    // The line of element 1 goes: element 1 is no longer stored; element 2 has two lines.
    emit panel.GetItems()[0]->SignalRemoveItem();
    EXPECT_EQ(std::vector<std::string> {two}, captured());
    emit panel.GetItems()[0]->SignalRemoveItem();
    EXPECT_EQ(std::vector<std::string> {two}, captured());
    // The last line takes a plain field: nothing is captured any more.
    panel.GetItems()[0]->SlotEditFinished("/vehicle/imu/linear_acceleration/x");
    EXPECT_TRUE(captured().empty());
}

// Lines on /TopicVehicleInfo, /vehicle/imu and an element of a custom/PlotData array, entered
// with keys and the element list, under live publishers; the open panel is photographed.
TEST_F(PlotAxisPanel, LivePanelScreenshot)
{
    PlotAxisWidget panel(Model(), nullptr);
    panel.InitUi();
    panel.move(40, 40);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy updates(&panel, &PlotAxisWidget::SignalUpdateCurve);
    auto type = [&](PlotAxisItem* line, const QString& text) {
        QLineEdit* edit = line->GetFieldLabel()->GetEdit();
        panel.activateWindow();
        QApplication::setActiveWindow(&panel);
        edit->setFocus();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    type(AddLine(panel), "/TopicVehicleInfo/vehicleSpeed");
    type(AddLine(panel), "/vehicle/imu/linear_acceleration/x");
    PlotAxisItem* element = AddLine(panel);
    type(element, "/plot/data/firstCurve/yValue");
    ASSERT_TRUE(Spin([&] { return element->GetElementEditor()->isVisible(); }, 3000));
    ASSERT_TRUE(Spin([&] { return element->GetElementItemList()->isVisible(); }, 2000));
    ASSERT_EQ(4, element->GetElementItemList()->GetRows().size());
    QTest::mouseClick(element->GetElementItemList()->GetRows()[1], Qt::LeftButton);
    ASSERT_TRUE(Spin([&] { return element->GetYField() == "/plot/data/firstCurve/yValue.1"; }, 2000));
    std::map<int, QVector<QPointF>> points;
    ASSERT_TRUE(Spin([&] {
        for (const auto& update : updates) {
            points[update.at(0).toInt()] += update.at(1).value<QVector<QPointF>>();
        }
        updates.clear();
        return points[0].size() >= 40 && points[1].size() >= 40 && points[2].size() >= 40;
    }));
    for (const QPointF& point : points[2]) {
        // The element's y is the count plus its index.
        EXPECT_EQ(point.y(), std::floor(point.y()));
    }
    EXPECT_EQ("/plot/data/firstCurve.1/yValue", panel.GetAxisData().axisLineList[2].curveName);
    EXPECT_EQ(3, panel.GetAxisData().axisLineList.size());
    SpinFor(1500);
    const QString path = tarnview_test::OutputPath("plot_axis_panel.png");
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(&panel, path));
    std::cout << "screenshot " << path.toStdString() << std::endl;
}
