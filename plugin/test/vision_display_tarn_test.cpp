// The camera vision display: its items with their pipelines in rviz's test host on a real
// roscore (numbering, configuration, row colours, enable and disable checked on the
// master, the decoder protocol with a test node in the switch's role), and the headline
// road: a client sends a real HEVC stream and objects through the real `tarn`, and the
// real rviz program, loading a saved configuration, shows the decoded video with the
// objects' boxes drawn over it (two screenshots of the X display).

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <custom/DecoderInfo.h>
#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>
#include <custom/ObjectArray.h>
#include <custom/Video.h>
#include <gtest/gtest.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <ros/service.h>
#include <ros/this_node.h>
#include <rviz/config.h>
#include <rviz/display_group.h>
#include <rviz/failed_display.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/enum_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/properties/status_list.h>
#include <rviz/visualization_manager.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/yaml_config_writer.h>
#include <tarn_msgs/ImageFreespace.h>
#include <tarn_msgs/SemanticSegmentation.h>
#include <visualization_msgs/MarkerArray.h>

#include "qbx_vision/display/decoder_property.h"
#include "qbx_vision/display/image_property.h"
#include "qbx_vision/display/perception_properties.h"
#include "qbx_vision/display/qbx_vision_display.h"
#include "qbx_vision/display/qbx_vision_property.h"
#include "qbx_vision/display/vision_property.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "qbx_vision/wall/title_bar.h"
#include "qbx_vision/wall/topic_combobox.h"
#include "qbx_vision/wall/total_widget.h"
#include "qbx_vision/wall/video_control_widget.h"
#include "qbx_vision/wall/videos_widget.h"
#include "support/hevc_test_stream.h"
#include "support/perception_bodies.h"
#include "support/rviz_program.h"
#include "support/rviz_test_host.h"
#include "support/rviz_yaml.h"
#include "support/tarn_video_feed.h"
#include "support/video_publisher.h"

using namespace tarnview;

namespace {

using tarnview_test::YamlText;
using tarnview_test::ThroughYaml;

// Builds QbxVisionDisplay instances in the shared rviz test host and checks them through their
// items, their wall widgets, the ROS master and the ROS topics they use. Each fixture test starts
// from a reset host and a zeroed decoder setting. It creates a display through rviz's manager,
// adds cells through the wall's AddVideoWidget, and sets topics and properties on the items. It
// then pumps the host with ProcessEvents or WaitFor before it checks anything, because renames,
// subscriptions and decoded frames only appear once queued events have run. The last test writes a
// configuration from a display's own save, starts rviz as a child process and feeds it packets
// from a paced thread. It then compares two screenshots pixel by pixel.
constexpr uint32_t kImageType = 2;
constexpr uint32_t kObjectArrayType = 19;
const char* const kCameraFrame = "camera_front";

QString StatusText(rviz::StatusList* list, const QString& name)
{
    for (int i = 0; list != nullptr && i < list->numChildren(); ++i) {
        if (list->childAt(i)->getName() == name) {
            return list->childAt(i)->getValue().toString();
        }
    }
    return QString("<none>");
}

// Same scan as StatusText, but only children that cast to rviz::StatusProperty count. The result
// is -1 for a null list or a missing entry, below every rviz status level.
int StatusLevel(rviz::StatusList* list, const QString& name)
{
    for (int i = 0; list != nullptr && i < list->numChildren(); ++i) {
        auto* entry = dynamic_cast<rviz::StatusProperty*>(list->childAt(i));
        if (entry != nullptr && entry->getName() == name) {
            return entry->getLevel();
        }
    }
    return -1;
}

// The topics this process subscribes, as the master knows them.
std::set<std::string> SubscribedTopics()
{
    // Asks the master for its whole system state, with this node's name as caller id. If the call
    // fails, the returned set is empty.
    XmlRpc::XmlRpcValue request;
    XmlRpc::XmlRpcValue response;
    XmlRpc::XmlRpcValue payload;
    request[0] = ros::this_node::getName();
    std::set<std::string> topics;
    if (!ros::master::execute("getSystemState", request, response, payload, true)) {
        return topics;
    }
    // The master's state is a list of publishers, subscribers and services; index 1 holds the
    // subscriber pairs of a topic and its node names.
    XmlRpc::XmlRpcValue& subscribers = payload[1];
    for (int i = 0; i < subscribers.size(); ++i) {
        const std::string topic = subscribers[i][0];
        XmlRpc::XmlRpcValue& nodes = subscribers[i][1];
        for (int n = 0; n < nodes.size(); ++n) {
            // A topic is kept only when this process's own node is among its subscribers; the set
            // removes duplicates.
            if (static_cast<std::string>(nodes[n]) == ros::this_node::getName()) {
                topics.insert(topic);
            }
        }
    }
    return topics;
}

// Fixture shared by every TEST_F: each test gets a freshly reset host and must create its own
// display.
class VisionDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The host is a process-wide singleton, so Reset clears displays left by an earlier test
        // before this one starts.
        host = &tarnview_test::RvizTestHost::Get();
        host->Reset();
        // This static member is shared by every DecoderProperty; zeroing it here and at the end of
        // the decoder test keeps one test's value from leaking into the next.
        DecoderProperty::globalSettingNum = 0;
    }
    void TearDown() override { host->Reset(); }

    QbxVisionDisplay* MakeDisplay(const QString& name = "Vision")
    {
        // When rviz cannot build the class, it returns a FailedDisplay. The expectation reports
        // that case, and the cast below then yields nullptr, which each test catches with
        // ASSERT_NE.
        rviz::Display* display = host->Manager()->createDisplay("tarnview::QbxVisionDisplay", name, true);
        EXPECT_EQ(dynamic_cast<rviz::FailedDisplay*>(display), nullptr);
        return dynamic_cast<QbxVisionDisplay*>(display);
    }
    // Walks from the display's wall to the grid that owns the cells, so tests can reach a cell's
    // combobox or remove a cell.
    static VideosWidget* Grid(QbxVisionDisplay* display)
    {
        return display->GetAssociatedWidget()->GetTotalWidget()->GetVideosWidget();
    }
    // Each child reads as vision name and property name joined by "|". A child that is not an item
    // shows as "?", so it stays visible in the list comparisons.
    static QStringList Names(QbxVisionDisplay* display)
    {
        QStringList names;
        for (int i = 0; i < display->numChildren(); ++i) {
            auto* item = dynamic_cast<QbxVisionProperty*>(display->childAt(i));
            names.push_back(item != nullptr ? item->GetVisionName() + "|" + item->getName() : QString("?"));
        }
        return names;
    }
    // at() throws std::out_of_range for a position past the end, so a wrong count fails the test
    // instead of reading past the vector.
    static QbxVisionProperty* Item(QbxVisionDisplay* display, size_t position)
    {
        return display->GetVisionItems().at(position).get();
    }

    tarnview_test::RvizTestHost* host = nullptr;
};

} // namespace

TEST_F(VisionDisplayTest, ItemsFollowTheCellsAndAreNumberedByPosition)
{
    QbxVisionDisplay* display = MakeDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->numChildren(), 0);
    EXPECT_EQ(display->GetTitleBar() != nullptr, true);
    // With no items, the display row uses its own colours: blue bold text and a white second
    // column.
    EXPECT_EQ(display->getViewData(0, Qt::ForegroundRole).value<QColor>(), QColor(40, 120, 197));
    EXPECT_TRUE(display->getViewData(0, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(display->getViewData(1, Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

    for (int i = 0; i < 3; ++i) {
        display->GetAssociatedWidget()->AddVideoWidget();
    }
    ASSERT_EQ(display->GetVisionItems().size(), 3u);
    // Each new cell starts as "No Image Topic", numbered by its position from 1.
    EXPECT_EQ(Names(display), (QStringList {"(1)No Image Topic|(1)No Image Topic", "(2)No Image Topic|(2)No Image Topic",
                                            "(3)No Image Topic|(3)No Image Topic"}));
    // Items and cells in the same order: the newest cell is the first.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(display->childAt(static_cast<int>(i)), Item(display, i));
    }
    // SetTopic renames both the vision name and the property name, but only after the events
    // pumped below have run.
    Item(display, 0)->SetTopic("/cam_c", "custom/Video");
    Item(display, 1)->SetTopic("/cam_b", "custom/Video");
    Item(display, 2)->SetTopic("/cam_a", "custom/Video");
    host->ProcessEvents(100);
    EXPECT_EQ(Names(display), (QStringList {"(1)/cam_c|(1)/cam_c", "(2)/cam_b|(2)/cam_b", "(3)/cam_a|(3)/cam_a"}));
    // The second cell's combobox shows the second item's topic, so cell order and item order
    // agree.
    EXPECT_EQ(Grid(display)->Cells().at(1)->GetTopicCombobox()->currentText(), "/cam_b");

    // The first cell goes: its item goes, the others move up with their rests.
    Grid(display)->Cells().at(0)->SubItem();
    host->ProcessEvents(100);
    // With the first cell gone, /cam_b moves from (2) to (1) and /cam_a from (3) to (2).
    ASSERT_EQ(display->GetVisionItems().size(), 2u);
    EXPECT_EQ(Names(display), (QStringList {"(1)/cam_b|(1)/cam_b", "(2)/cam_a|(2)/cam_a"}));

    // A name without ")" keeps it all behind the new number; a new cell comes first.
    Item(display, 1)->SetVisionName("plain");
    // The new cell pushes "plain" from position 2 to 3, so it reads "(3)plain".
    display->GetAssociatedWidget()->AddVideoWidget();
    EXPECT_EQ(Names(display),
              (QStringList {"(1)No Image Topic|(1)No Image Topic", "(2)/cam_b|(2)/cam_b", "(3)plain|(3)plain"}));

    // rviz's add-by-topic: a new cell each time, the camera topic only for custom/Video.
    display->setTopic("/cam_d", "custom/Video");
    display->setTopic("/objects", "custom/ObjectArray");
    host->ProcessEvents(100);
    // Two cells were already there after the removal, plus one added here; each setTopic call
    // added one more, the ObjectArray one included, giving 5.
    ASSERT_EQ(display->GetVisionItems().size(), 5u);
    // Position 0 is the cell added for /objects, so it has no camera topic and keeps the default
    // name.
    EXPECT_EQ(Item(display, 0)->GetVisionName(), "(1)No Image Topic");
    EXPECT_EQ(Item(display, 0)->GetVisionProperty()->GetImageProperty()->GetTopicProperty()->getTopic(), "");
    // Every item takes a video topic, the one added with it included; the later cell kept none.
    EXPECT_EQ(Item(display, 1)->GetVisionProperty()->GetImageProperty()->GetTopicProperty()->getTopic(), "/cam_d");
    // The type string differs from custom/Video in case, and position 0 still ends with no camera
    // topic.
    display->setTopic("/cam_e", "Custom/Video");
    EXPECT_EQ(Item(display, 0)->GetVisionProperty()->GetImageProperty()->GetTopicProperty()->getTopic(), "");

    // update passes the frame of each item on (nothing waits here), disabled items stop.
    display->update(0.03F, 0.03F);
}

TEST_F(VisionDisplayTest, RowColoursFollowTheWorstItem)
{
    QbxVisionDisplay* display = MakeDisplay();
    ASSERT_NE(display, nullptr);
    display->GetAssociatedWidget()->AddVideoWidget();
    display->GetAssociatedWidget()->AddVideoWidget();
    QbxVisionProperty* first = Item(display, 0);
    QbxVisionProperty* second = Item(display, 1);
    const QColor blue(40, 120, 197);
    // An item with no status uses the same blue as the display row.
    EXPECT_EQ(first->getViewData(0, Qt::ForegroundRole).value<QColor>(), blue);
    EXPECT_EQ(first->getViewData(0, Qt::DisplayRole).toString(), first->GetVisionName());
    // The second column of an item row carries no text, only the white background.
    EXPECT_FALSE(first->getViewData(1, Qt::DisplayRole).isValid());
    EXPECT_EQ(first->getViewData(1, Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

    first->GetVisionProperty()->SetGlobalStatus(rviz::StatusProperty::Warn, "Running Status", "w");
    // A Warn status on one item colours that item's row and also the display's row.
    EXPECT_EQ(first->getViewData(0, Qt::ForegroundRole).value<QColor>(),
              rviz::StatusProperty::statusColor(rviz::StatusProperty::Warn));
    EXPECT_EQ(display->getViewData(0, Qt::ForegroundRole).value<QColor>(),
              rviz::StatusProperty::statusColor(rviz::StatusProperty::Warn));
    const QIcon warnIcon = display->getViewData(0, Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(warnIcon.isNull());
    // An Error on the other item overrides the first item's Warn on the display row: the row takes
    // the worst level across items, and its icon changes with it.
    second->GetVisionProperty()->SetGlobalStatus(rviz::StatusProperty::Error, "Running Status", "e");
    EXPECT_EQ(display->getViewData(0, Qt::ForegroundRole).value<QColor>(),
              rviz::StatusProperty::statusColor(rviz::StatusProperty::Error));
    EXPECT_NE(display->getViewData(0, Qt::DecorationRole).value<QIcon>().cacheKey(), warnIcon.cacheKey());

    // Disabling drops the colour and the bold font even while an Error is still set.
    display->setEnabled(false);
    host->ProcessEvents(50);
    EXPECT_EQ(display->getViewData(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_FALSE(display->getViewData(0, Qt::FontRole).value<QFont>().bold());
    display->setEnabled(true);
    second->GetVisionProperty()->DeleteGlobalStatus("Running Status");
    first->GetVisionProperty()->DeleteGlobalStatus("Running Status");
    // The blue returns only after both statuses are deleted; either one left would keep the
    // display row coloured.
    EXPECT_EQ(display->getViewData(0, Qt::ForegroundRole).value<QColor>(), blue);
}

TEST_F(VisionDisplayTest, SaveAndLoadKeyedByVisionNames)
{
    QbxVisionDisplay* saved = MakeDisplay("Saved");
    ASSERT_NE(saved, nullptr);
    saved->GetAssociatedWidget()->AddVideoWidget();
    saved->GetAssociatedWidget()->AddVideoWidget();
    // First item: a camera topic, the object overlay turned on, and a sync queue size of 44, so
    // the load can be checked field by field.
    Item(saved, 0)->SetTopic("/camera_front", "custom/Video");
    VisionProperty* v = Item(saved, 0)->GetVisionProperty();
    v->GetObjectProperty()->GetTopicProperty()->setString("/objects");
    v->GetObjectProperty()->setBool(true);
    v->GetTimeSyncQueueSizeProperty()->setInt(44);
    VisionProperty* w = Item(saved, 1)->GetVisionProperty();
    // Second item: a topic set on the property directly rather than through SetTopic, plus
    // freespace and cropping, so the saved config has two distinct entries.
    w->GetImageProperty()->GetTopicProperty()->setString("/camera_rear");
    w->GetImageFreespaceProperty()->setBool(true);
    w->GetImageFreespaceProperty()->GetTopicProperty()->setString("/freespace");
    w->GetImageProperty()->GetCroppingProperty()->setBool(true);
    // The renames from the topic changes must have run before save, because the config keys are
    // the vision names.
    host->ProcessEvents(100);
    rviz::Config config;
    saved->save(config);
    const QString text = YamlText(config);
    EXPECT_TRUE(text.contains("(1)/camera_front:")) << text.toStdString();
    EXPECT_TRUE(text.contains("(2)/camera_rear:")) << text.toStdString();
    EXPECT_TRUE(text.contains("Class: tarnview::QbxVisionDisplay")) << text.toStdString();

    QbxVisionDisplay* loaded = MakeDisplay("Loaded");
    ASSERT_NE(loaded, nullptr);
    // Passing the config through YAML text makes load see exactly what a saved file would give.
    rviz::Config read = ThroughYaml(config);
    read.mapSetValue("Name", "Loaded");
    loaded->load(read);
    host->ProcessEvents(100);
    ASSERT_EQ(loaded->GetVisionItems().size(), 2u);
    rviz::Config again;
    loaded->save(again);
    // Renaming back to "Saved" makes the two texts differ only where the display's own content
    // differs.
    again.mapSetValue("Name", "Saved");
    // "Overlay" lists the other displays of rviz's tree, which differ between the two.
    const QRegularExpression overlay("  Overlay:[^\\n]*\\n(    [^\\n]*\\n)*");
    EXPECT_EQ(YamlText(again).replace(overlay, "  Overlay\n").toStdString(),
              QString(text).replace(overlay, "  Overlay\n").toStdString());
    EXPECT_EQ(Item(loaded, 0)->GetIppNode()->GetConfig().syncQueueSize, 44u);  // in the node when load returned
    // The parameter change flag is clear once load returns.
    EXPECT_FALSE(Item(loaded, 0)->GetIppParameters()->changed.load());

    // Keys in text order (1), (10), (2): positions 1, 2, 3 by number.
    rviz::Config numbered;
    for (const char* key : {"(1)/k_one", "(10)/k_ten", "(2)/k_two"}) {
        rviz::Config entry = numbered.mapMakeChild(key);
        // The image topic is the text after ")", for example "(10)/k_ten" gives "/k_ten".
        entry.mapMakeChild("Image").mapSetValue("Topic", QString(key).mid(QString(key).indexOf(')') + 1));
    }
    numbered.mapSetValue("Name", "Numbered");
    numbered.mapSetValue("Enabled", true);
    QbxVisionDisplay* ordered = MakeDisplay("Numbered");
    ordered->load(numbered);
    host->ProcessEvents(100);
    ASSERT_EQ(ordered->GetVisionItems().size(), 3u);
    // Sorted by number, not by text: 1, 2, 10 becomes positions 1, 2, 3.
    const char* topics[] = {"/k_one", "/k_two", "/k_ten"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Item(ordered, i)->GetVisionProperty()->GetImageProperty()->GetTopicProperty()->getTopicStd(),
                  topics[i]);
    }
    // The third item keeps the number 10 from its key rather than being renumbered 3 after load.
    EXPECT_EQ(Item(ordered, 2)->GetVisionName(), "(10)/k_ten");
    // 2 is below 10 numerically, although "(10" sorts before "(2" as text.
    EXPECT_TRUE(CompareLoadConfigKey("(2)x", "(10)x"));
    EXPECT_FALSE(CompareLoadConfigKey("(10)x", "(2)x"));
    EXPECT_TRUE(CompareLoadConfigKey("(x)", "(1)x"));  // no digits: 0
    EXPECT_FALSE(CompareLoadConfigKey("(99999999999)x", "(0)"));  // too long: 0
}

TEST_F(VisionDisplayTest, MoreThanThirtySavedItemsAreNamedInAWarning)
{
    rviz::Config many;
    for (int i = 1; i <= 32; ++i) {
        // 32 entries, each with its own queue size from 31 to 62, all with default names.
        many.mapMakeChild(QString("(%1)No Image Topic").arg(i)).mapSetValue("Time Sync Queue Size", 30 + i);
    }
    many.mapSetValue("Name", "Many");
    many.mapSetValue("Enabled", true);
    QbxVisionDisplay* display = MakeDisplay("Many");
    // The overflow warning is printed on stdout, so the output of load is captured to search it.
    testing::internal::CaptureStdout();
    display->load(many);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(display->GetVisionItems().size(), 30u);
    EXPECT_NE(logged.find("[Warn][QbxVision]"), std::string::npos) << logged;
    // The dropped entries are named in key order and joined by ", ".
    EXPECT_NE(logged.find("(31)No Image Topic, (32)No Image Topic"), std::string::npos) << logged;
    // The first 30 entries are the ones kept, ending with (30).
    EXPECT_EQ(Item(display, 29)->GetVisionName(), "(30)No Image Topic");
}

TEST_F(VisionDisplayTest, WithoutAPanelTheWallWorksAndSaysSoOnce)
{
    // The test host has no window manager, so rviz makes no panel for the wall: the
    // display keeps its title bar, and the bar's actions work on the wall alone.
    testing::internal::CaptureStdout();
    QbxVisionDisplay* display = MakeDisplay("Bare");
    ASSERT_NE(display, nullptr);
    host->ProcessEvents(50);
    AssociatedWidget* wall = display->GetAssociatedWidget();
    wall->AddVideoWidget();
    TitleBarBase* bar = display->GetTitleBar();
    ASSERT_NE(bar, nullptr);
    // An ASSERT inside the lambda only returns from the lambda. The test goes on, but the failure
    // is recorded. Each click is followed by a short event pump so the wall can react.
    auto click = [&](const char* name) {
        auto* button = bar->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        host->ProcessEvents(20);
    };
    // The wall must be shown first, or the minimize toggle could not be seen as a change of hidden
    // state.
    wall->show();
    host->ProcessEvents(50);
    click("minimizeButton");
    EXPECT_TRUE(wall->isHidden());
    click("minimizeButton");
    EXPECT_FALSE(wall->isHidden());
    // Maximize toggles the grid between FULL_SCREEN and LIST.
    click("maximizeButton");
    EXPECT_EQ(display->GetCurrentVideosWidgetState(), static_cast<int>(VideosWidget::FULL_SCREEN));
    click("maximizeButton");
    EXPECT_EQ(display->GetCurrentVideosWidgetState(), static_cast<int>(VideosWidget::LIST));
    // Floating and then closing must leave the display usable, which the rename checks.
    display->SetFloating();
    click("closeButton");
    display->setName("Renamed");
    EXPECT_EQ(display->getName(), "Renamed");
    // Panel sizes are still worked out, but nothing is placed.
    EXPECT_EQ(display->GetStateGeometry(VideosWidget::LIST), QRect(0, 0, 234, 182));
    const std::string logged = testing::internal::GetCapturedStdout();
    const std::string line = "has no panel of its own";
    // The second search starts after the first hit, so finding nothing there proves the line was
    // printed exactly once.
    const size_t first = logged.find(line);
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << logged;
    // The close button leaves the one item in place.
    ASSERT_EQ(display->GetVisionItems().size(), 1u);
}

namespace {

// One perception input of an item and a publisher of its message type.
struct OverlayWiringCase {
    // The input belongs to the display under test. The two functions hide the message type, so one
    // loop can drive all inputs.
    InputMessageBase* input;
    std::function<ros::Publisher(ros::NodeHandle&, const std::string&)> advertise;
    std::function<void(const ros::Publisher&)> publishOne;
};

// Each case advertises with a queue of 10 and publishes a default message, first passing it to
// fill when one is given. fill is captured by value, so the case outlives the caller's argument.
template <typename M>
OverlayWiringCase WiringCase(InputMessageBase* input, std::function<void(M&)> fill = nullptr)
{
    return {input, [](ros::NodeHandle& node, const std::string& topic) { return node.advertise<M>(topic, 10); },
            [fill](const ros::Publisher& publisher) {
                M message;
                if (fill) {
                    fill(message);
                }
                publisher.publish(message);
            }};
}

} // namespace

// Each overlay input of an item reaches its own handler and node queue: a message on
// one input's topic counts on that input alone, and the node's frequency of that input
// shows on that input.
TEST_F(VisionDisplayTest, EachOverlayInputIsWiredToItsOwnHandlerAndFrequency)
{
    QbxVisionDisplay* display = MakeDisplay();
    display->GetAssociatedWidget()->AddVideoWidget();
    VisionProperty* v = Item(display, 0)->GetVisionProperty();
    // One case per overlay input of the first item, each with its own message type.
    std::vector<OverlayWiringCase> cases {
        WiringCase<custom::ObjectArray>(v->GetObjectProperty()),
        WiringCase<custom::ImageRectangleArray>(v->GetImageRectangleProperty()),
        WiringCase<custom::ImageLineArray>(v->GetImageLineProperty()),
        WiringCase<tarn_msgs::ImageFreespace>(v->GetImageFreespaceProperty()),
        WiringCase<tarn_msgs::SemanticSegmentation>(v->GetImageSemanticSegmentationProperty()),
        // An array without markers is never queued.
        WiringCase<visualization_msgs::MarkerArray>(
            v->GetMarkerArrayProperty(), [](visualization_msgs::MarkerArray& array) { array.markers.resize(1); })};
    ros::NodeHandle node;
    std::vector<ros::Publisher> publishers;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Every input gets its own topic, input_0 to input_5, so any cross-wiring would show up as
        // a count on the wrong input.
        const std::string topic = "/wiring_test/input_" + std::to_string(i);
        publishers.push_back(cases[i].advertise(node, topic));
        cases[i].input->GetTopicProperty()->setString(QString::fromStdString(topic));
        // The topic is set before the input is enabled, so the subscription is made on the test
        // topic.
        cases[i].input->setBool(true);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        // Exactly one subscriber per topic: only the matching input listens on it.
        ASSERT_TRUE(host->WaitFor([&]() { return publishers[i].getNumSubscribers() == 1; }, 5000)) << i;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        rviz::StatusList* status = cases[i].input->GetStatusList();
        cases[i].publishOne(publishers[i]);
        // One published message must show as one received frame on this input's own status.
        EXPECT_TRUE(host->WaitFor([&]() { return StatusText(status, "Topic") == "1 data frames received"; }, 5000))
            << i << ": " << StatusText(status, "Topic").toStdString();
        EXPECT_TRUE(host->WaitFor([&]() { return StatusText(status, "Frequency") == "1 Hz"; }, 3000))
            << i << ": " << StatusText(status, "Frequency").toStdString();
        // Only later inputs are checked for "OK", because the earlier ones have already received
        // their own message.
        for (size_t other = i + 1; other < cases.size(); ++other) {
            EXPECT_EQ(StatusText(cases[other].input->GetStatusList(), "Topic"), "OK") << i << " -> " << other;
        }
    }
}

TEST_F(VisionDisplayTest, DisableAndEnableUnsubscribeAndSubscribeAgainOnTheMaster)
{
    QbxVisionDisplay* display = MakeDisplay();
    display->GetAssociatedWidget()->AddVideoWidget();
    QbxVisionProperty* item = Item(display, 0);
    VisionProperty* v = item->GetVisionProperty();
    item->SetTopic("/enable_test/camera", "custom/Video");
    v->GetObjectProperty()->GetTopicProperty()->setString("/enable_test/objects");
    v->GetObjectProperty()->setBool(true);
    v->GetImageLineProperty()->GetTopicProperty()->setString("/enable_test/lines");  // unchecked: never subscribed
    // The line topic is set but left unchecked, so only camera and objects are expected.
    const std::set<std::string> expected {"/enable_test/camera", "/enable_test/objects"};
    auto ours = []() {
        std::set<std::string> topics;
        for (const std::string& topic : SubscribedTopics()) {
            // rfind with position 0 is a starts-with test, which keeps only this test's topics.
            if (topic.rfind("/enable_test/", 0) == 0) {
                topics.insert(topic);
            }
        }
        return topics;
    };
    EXPECT_TRUE(host->WaitFor([&]() { return ours() == expected; }, 5000));
    display->setEnabled(false);
    // Disabling must remove every subscription of the display from the master, not just stop its
    // handlers.
    EXPECT_TRUE(host->WaitFor([&]() { return ours().empty(); }, 5000));
    display->setEnabled(true);
    EXPECT_TRUE(host->WaitFor([&]() { return ours() == expected; }, 5000));
    // Checked once more right after the wait, so the set is still complete once it has been
    // reached.
    EXPECT_EQ(ours(), expected);
    // The decoder switch's topic is always followed.
    EXPECT_EQ(SubscribedTopics().count("/decoder_selection_mode"), 1u);
}

// ---------------------------------------------------------------------------------------------
// HEVC through roscpp: the decoder protocol with a test node in the decoder switch's role.

namespace {

using tarnview_test::SmallStream;
using tarnview_test::VideoPublisher;

} // namespace

TEST_F(VisionDisplayTest, DecoderSwitchProtocolEndToEnd)
{
    const auto& stream = SmallStream();
    ASSERT_FALSE(stream.packets.empty());
    // Both publishers send the same small stream, on two topics with the same frame id.
    VideoPublisher front("/switch_test/front", stream, kCameraFrame);
    VideoPublisher rear("/switch_test/rear", stream, kCameraFrame);
    QbxVisionDisplay* display = MakeDisplay();
    for (int i = 0; i < 3; ++i) {
        display->GetAssociatedWidget()->AddVideoWidget();
    }
    // Two items share the front camera's decoder.
    Item(display, 0)->SetTopic("/switch_test/front", "custom/Video");
    Item(display, 1)->SetTopic("/switch_test/front", "custom/Video");
    Item(display, 2)->SetTopic("/switch_test/rear", "custom/Video");
    // An item counts as shown once its renderer has put a new decoded frame on screen.
    auto shown = [&](size_t i) { return Item(display, i)->GetImageRender()->IsNewFrameShown(); };
    auto allShown = [&]() { return shown(0) && shown(1) && shown(2); };
    ASSERT_TRUE(host->WaitFor(allShown, 15000)) << "no decoded picture on screen";

    ros::NodeHandle handle;
    std::vector<custom::DecoderInfo> reports;
    // The report and answer vectors are only read after WaitFor or ProcessEvents calls.
    ros::Subscriber information = handle.subscribe<custom::DecoderInfo>(
        "/decoder_information", 20, [&](const custom::DecoderInfo::ConstPtr& m) { reports.push_back(*m); });
    std::vector<custom::DecoderInfo> answers;
    ros::Subscriber numbers = handle.subscribe<custom::DecoderInfo>(
        "/decoder_number", 20, [&](const custom::DecoderInfo::ConstPtr& m) { answers.push_back(*m); });
    ros::Publisher inquiry = handle.advertise<custom::DecoderInfo>("/inquire_decoder_number", 5);
    ros::Publisher switcher = handle.advertise<custom::DecoderInfo>("/decoder_selection_mode", 5);
    // The test waits until the connections exist in both directions, so no inquiry or mode message
    // is sent before the display listens.
    ASSERT_TRUE(host->WaitFor(
        [&]() {
            return switcher.getNumSubscribers() > 0 && information.getNumPublishers() > 0 &&
                   inquiry.getNumSubscribers() > 0 && numbers.getNumPublishers() > 0;
        },
        5000));
    // As the switch does: ask for the number of decoders (which also opens their next
    // report), then send the mode.
    custom::DecoderInfo ask;
    ask.isInquiring = true;
    inquiry.publish(ask);
    ASSERT_TRUE(host->WaitFor([&]() { return answers.size() >= 3; }, 5000));
    EXPECT_EQ(answers.front().decoderNum, 2);  // two camera topics, one decoder each
    custom::DecoderInfo intel;
    // The test expects this mode to fail in every item, with an Error mentioning the Intel
    // hardware decoder.
    intel.targetMode = custom::DecoderInfo::INTEL_HARDWARE_DECODING_MODE;
    switcher.publish(intel);
    auto allIntelError = [&]() {
        for (size_t i = 0; i < 3; ++i) {
            rviz::StatusList* status = Item(display, i)->GetVisionProperty()->GetImageProperty()->GetStatusList();
            if (StatusLevel(status, "Decoder Status") != rviz::StatusProperty::Error ||
                !StatusText(status, "Decoder Status").contains("Intel hardware decoder")) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(host->WaitFor(allIntelError, 10000));
    // An extra second lets late reports arrive before they are counted.
    host->ProcessEvents(1000);
    std::map<std::string, int> failures;
    for (const auto& report : reports) {
        if (report.resultCode == custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_FAILURE) {
            // Failures are counted per decoder topic, not per item.
            ++failures[report.decoderTopic.data];
        }
    }
    std::string seen;
    for (const auto& report : reports) {
        seen += report.decoderTopic.data + "=" + std::to_string(report.resultCode) + " ";
    }
    // The two items on the front camera share one decoder, so there must be exactly two topics
    // with exactly one failure report each.
    EXPECT_EQ(failures.size(), 2u) << seen;
    for (const auto& entry : failures) {
        EXPECT_EQ(entry.second, 1) << entry.first;
    }
    for (size_t i = 0; i < 3; ++i) {
        // The selection shows the requested decoder in every item, even though it failed to start.
        EXPECT_EQ(Item(display, i)
                      ->GetVisionProperty()
                      ->GetImageProperty()
                      ->GetDecoderProperty()
                      ->GetDecoderSelectionProperty()
                      ->getString(),
                  "Intel Hardware Decoder");
    }

    // Back to software: pictures again.
    custom::DecoderInfo software;
    software.targetMode = custom::DecoderInfo::SOFTWARE_DECODING_MODE;
    switcher.publish(software);
    ASSERT_TRUE(host->WaitFor(
        [&]() {
            rviz::StatusList* status = Item(display, 0)->GetVisionProperty()->GetImageProperty()->GetStatusList();
            // Once item 0 is back to Ok, the test waits for all three items to show pictures
            // again.
            return StatusLevel(status, "Decoder Status") == rviz::StatusProperty::Ok;
        },
        10000));
    host->ProcessEvents(200);
    EXPECT_TRUE(host->WaitFor(allShown, 15000));
    // The switch changed the static decoder setting, so it is zeroed before the next test.
    DecoderProperty::globalSettingNum = 0;
}

// ---------------------------------------------------------------------------------------------
// The headline road: the real tarn, the real rviz program, two screenshots.

namespace {

// Builds the byte body of an object array with one object: the header, a count of 1, then the
// object, all with the video packet's stamps and frame id.
std::vector<uint8_t> ObjectArrayAt(uint32_t seq, uint32_t sec, uint32_t nsec, int frame)
{
    PerceptionTest::ObjectRecord object;
    object.seq = seq;
    object.sec = sec;
    object.nsec = nsec;
    object.frameId = kCameraFrame;
    object.objectId = 7;
    object.trackId = 17;
    object.existenceProbability = 0.9;
    object.classification = 5;
    object.classificationConfidence = 0.9;
    object.size = {1.0, 0.6, 1.7};
    // A box that moves with the picture, well inside the 640 x 360 frame.
    object.rectangle = {140.0 + (frame % 90) * 3, 90.0, 200.0, 160.0};
    object.text = "cyclist";
    PerceptionTest::BodyBuilder body;
    body.Header(seq, sec, nsec, kCameraFrame).U32(1);
    PerceptionTest::AppendObject(body, object);
    return body.Bytes();
}

bool NearOrange(QRgb pixel)
{
    // A pixel counts when its red and green are within 44 of 243 and 142 and its blue is below 70.
    return std::abs(qRed(pixel) - 243) < 45 && std::abs(qGreen(pixel) - 142) < 45 && qBlue(pixel) < 70;
}

} // namespace

TEST(VisionDisplayProgram, RvizShowsTarnVideoWithObjectBoxes)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    // The singleton host is shared with the fixture tests, so it is reset here by hand.
    host.Reset();
    // A three-second loop, a key frame every second.
    tarnview_test::TarnVideoFeed feed;
    ASSERT_TRUE(feed.Start(640, 360, 90, 30));
    const tarnview_test::HevcTestStream& stream = feed.stream;
    tarn_test::TestClient& client = feed.client;

    const std::string config = tarnview_test::OutputPath("vision.rviz").toStdString();
    const std::string log = tarnview_test::OutputPath("rviz_vision.log").toStdString();
    // ffmpeg fills in %d with 1 and 2, which gives the two names in shots.
    const std::string shotPattern = tarnview_test::OutputPath("rviz_vision_%d.png").toStdString();
    const std::string shots[] = {tarnview_test::OutputPath("rviz_vision_1.png").toStdString(),
                                 tarnview_test::OutputPath("rviz_vision_2.png").toStdString()};
    {
        // The display's entry is what the display itself saves.
        auto* source = dynamic_cast<QbxVisionDisplay*>(
            host.Manager()->createDisplay("tarnview::QbxVisionDisplay", "Camera Vision", true));
        ASSERT_NE(source, nullptr);
        source->GetAssociatedWidget()->AddVideoWidget();
        QbxVisionProperty* item = source->GetVisionItems().front().get();
        item->SetTopic("/camera_front", "custom/Video");
        item->GetVisionProperty()->GetObjectProperty()->GetTopicProperty()->setString("/objects");
        item->GetVisionProperty()->GetObjectProperty()->setBool(true);
        host.ProcessEvents(100);
        rviz::Config root;
        // The helper builds the top-level frame of an rviz file and returns the map that takes the
        // Displays list.
        rviz::Config manager = tarnview_test::RvizConfigFrame(root);
        source->save(manager.mapMakeChild("Displays").listAppendNew());
        rviz::YamlConfigWriter writer;
        writer.writeFile(root, QString::fromStdString(config));
        ASSERT_FALSE(writer.error()) << writer.errorMessage().toStdString();
        // The reset removes the source display from this process before the child rviz reads the
        // file.
        host.Reset();
    }
    const pid_t child = tarnview_test::StartRviz(config, "rviz_vision", log);
    // A negative result means rviz could not be started.
    ASSERT_GE(child, 0);
    // The vehicle side: camera and objects at 30 Hz with the same stamps and frame id.
    std::atomic<bool> sending {true};
    std::thread sender([&]() {
        uint32_t seq = 0;
        const uint32_t base = static_cast<uint32_t>(ros::WallTime::now().sec);
        auto next = std::chrono::steady_clock::now();
        while (sending) {
            for (size_t i = 0; i < stream.packets.size() && sending; ++i, ++seq) {
                // seq counts on across loops, so stamps never repeat: seq 31 gives base + 1 s and
                // 33333333 ns.
                const uint32_t sec = base + seq / 30;
                const uint32_t nsec = (seq % 30) * 33333333U;
                client.SendPacket(kImageType, "/camera_front",
                                  PerceptionTest::VideoBody(kCameraFrame, stream.packets[i].data, seq, sec, nsec));
                // The objects go out right after the video packet, with the same seq, stamps and
                // frame id, so the display can pair them.
                client.SendPacket(kObjectArrayType, "/objects", ObjectArrayAt(seq, sec, nsec, static_cast<int>(i)));
                next += std::chrono::milliseconds(33);
                // Sleeping until an absolute time keeps the 33 ms pace from drifting with the time
                // spent sending.
                std::this_thread::sleep_until(next);
            }
        }
    });
    int status = 0;
    bool exited = false;
    // The host is pumped while the test waits for rviz, so the in-process ROS side stays served.
    const auto serve = [&host] { host.ProcessEvents(250); };
    const bool up = tarnview_test::WaitForRviz(child, "rviz_vision", serve, status, exited);
    if (up) {
        // Six seconds lets rviz subscribe, decode and draw before the screen is grabbed.
        host.ProcessEvents(6000);
        // Two pictures of the screen half a second apart, from one grabber.
        const std::string grab = "ffmpeg -loglevel error -y -f x11grab -framerate 2 -video_size 1400x900 -i "
                                 "\"$DISPLAY\"+0,0 -frames:v 2 '" + shotPattern + "'";
        // std::system returns 0 when the grabber exits normally.
        EXPECT_EQ(std::system(grab.c_str()), 0);
    }
    // The sender is stopped and joined before rviz is stopped, and rviz is stopped only if it has
    // not already exited.
    sending = false;
    sender.join();
    if (!exited) {
        tarnview_test::StopRviz(child, status);
    }
    const std::string text = tarnview_test::ReadTextFile(log);
    EXPECT_FALSE(exited) << text;
    // The asserts come after cleanup, so a failure here still leaves no running thread or child
    // process.
    ASSERT_TRUE(up) << text;
    for (const std::string& line :
         tarnview_test::LogLinesWithBoth(text, {"ERROR", "ailed to load"}, {"tarnview", "luginlib", "QbxVision"})) {
        // Each line the helper picks from the rviz log is reported as its own failure.
        ADD_FAILURE() << line;
    }
    const QImage first(QString::fromStdString(shots[0]));
    const QImage second(QString::fromStdString(shots[1]));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_EQ(first.size(), second.size());
    int changed = 0;
    int orange = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = second.pixel(x, y);
            // A pixel counts as changed when its grey level differs by more than 12 between the
            // shots; orange is counted in the first shot alone.
            changed += (std::abs(qGray(a) - qGray(b)) > 12) ? 1 : 0;
            orange += NearOrange(a) ? 1 : 0;
        }
    }
    // More than 500 changed pixels means the video moved; more than 40 orange pixels means a box
    // was drawn.
    EXPECT_GT(changed, 500) << "the video area did not move between the screenshots";
    EXPECT_GT(orange, 40) << "no box in class 5's colour on screen";
}
