// The property tree of a vision item: the input base with its subscription rules, the
// six perception inputs, the decoder property against a test node on the real
// roscore, the camera input with a real video cell, the settings property under a real
// rviz display context, and the six perception message handlers subscribing real
// topics. Configurations go through rviz's own YAML writer and reader.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QSignalSpy>
#include <QStringList>
#include <custom/DecoderInfo.h>
#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>
#include <custom/ObjectArray.h>
#include <gtest/gtest.h>
#include <ros/ros.h>
#include <rviz/config.h>
#include <rviz/bit_allocator.h>
#include <rviz/display_context.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/display_group_visibility_property.h>
#include <rviz/properties/enum_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/property.h>
#include <rviz/properties/property_tree_model.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/properties/status_list.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/visualization_manager.h>
#include <rviz/yaml_config_writer.h>
#include <tarn_msgs/ImageFreespace.h>
#include <tarn_msgs/SemanticSegmentation.h>
#include <visualization_msgs/MarkerArray.h>

#include "qbx_vision/classification/display_effects.h"
#include "qbx_vision/classification/setting_properties.h"
#include "qbx_vision/display/decoder_property.h"
#include "qbx_vision/display/image_property.h"
#include "qbx_vision/display/input_message_base.h"
#include "qbx_vision/display/perception_properties.h"
#include "qbx_vision/display/vision_common.h"
#include "qbx_vision/display/vision_property.h"
#include "qbx_vision/pipeline/ipp_parameters.h"
#include "qbx_vision/pipeline/message_handler.h"
#include "qbx_vision/wall/topic_combobox.h"
#include "qbx_vision/wall/video_control_widget.h"
#include "support/rviz_test_host.h"
#include "support/rviz_yaml.h"

// Lets rviz's status level travel in a QVariant, as QSignalSpy and queued signal arguments need.
Q_DECLARE_METATYPE(rviz::StatusProperty::Level)

using namespace tarnview;

namespace {

using tarnview_test::ThroughYaml;
using tarnview_test::YamlText;

// A root property with its tree model, as rviz keeps a display's properties.
struct Tree {
    // Sets up ROS and Qt before any rviz property is made; inputs added under the root with
    // addChild are freed with the tree, so the tests create them with new and never delete them.
    Tree()
    {
        tarnview_test::EnsureRosAndQt();
        root = new rviz::Property("root");
        model = std::make_unique<rviz::PropertyTreeModel>(root);
    }
    rviz::Property* root = nullptr;
    std::unique_ptr<rviz::PropertyTreeModel> model;  // owns the root
};

// The requests of one input in the order they came.
struct Requests {
    // Turns the input's subscription requests into text in arrival order, such as
    // "Subscribe(/objects,30)", "UnSubscribe" and "ClearQueue(<id>)", so a whole sequence can be
    // compared in one check.
    explicit Requests(InputMessageBase* input)
    {
        QObject::connect(input, &InputMessageBase::Subscribe, [this](const QString& topic, int32_t size) {
            log.push_back(QString("Subscribe(%1,%2)").arg(topic).arg(size));
        });
        QObject::connect(input, &InputMessageBase::UnSubscribe, [this]() { log.push_back("UnSubscribe"); });
        QObject::connect(input, &InputMessageBase::ClearQueue,
                         [this](MessageId id) { log.push_back(QString("ClearQueue(%1)").arg(id)); });
    }
    QStringList log;
};

QString StatusText(rviz::StatusList* list, const QString& name)
{
    for (int i = 0; i < list->numChildren(); ++i) {
        if (list->childAt(i)->getName() == name) {
            return list->childAt(i)->getValue().toString();
        }
    }
    return QString("<none>");
}

// -1 when the entry is missing or is not a status property.
int StatusLevel(rviz::StatusList* list, const QString& name)
{
    for (int i = 0; i < list->numChildren(); ++i) {
        auto* entry = dynamic_cast<rviz::StatusProperty*>(list->childAt(i));
        if (entry != nullptr && entry->getName() == name) {
            return entry->getLevel();
        }
    }
    return -1;
}

// An id the input never wrote to the parameters reads as disabled.
bool EnabledFlag(const std::unique_ptr<IppParameters>& parameters, MessageId id)
{
    const auto found = parameters->config.messages.find(id);
    return found != parameters->config.messages.end() && found->second.enabled;
}

} // namespace

TEST(IsValidTopic, AcceptAndRejectLists)
{
    // The empty string is accepted, as are doubled and trailing slashes.
    for (const char* topic : {"", "camera", "/camera/front_0", "a//b", "a/"}) {
        EXPECT_TRUE(qbx_vision::IsValidTopic(topic)) << topic;
    }
    // Refused: a bare or leading double slash, a digit or underscore at the start, a hyphen and a
    // space.
    for (const char* topic : {"/", "//a", "/1abc", "_a", "/a-b", "a b"}) {
        EXPECT_FALSE(qbx_vision::IsValidTopic(topic)) << topic;
    }
    // The whole text: no trailing line break, and letters are ASCII letters only.
    for (const QString& topic : {QString("camera\n"), QString("\ncamera"), QString::fromUtf8("/cam\u00e9ra"),
                                 QString::fromUtf8("\u00e9")}) {
        EXPECT_FALSE(qbx_vision::IsValidTopic(topic)) << topic.toStdString();
    }
}

TEST(InputMessageBase, SubscriptionRules)
{
    enum class Event { CheckBox, Topic, QueueSize, Enable, Disable };
    const std::map<Event, const char*> eventNames {{Event::CheckBox, "check box"},
                                                   {Event::Topic, "topic"},
                                                   {Event::QueueSize, "queue size"},
                                                   {Event::Enable, "display enable"},
                                                   {Event::Disable, "display disable"}};
    // Every pairing of check box state, topic presence and event: 2 × 2 × 5 = 20 cases, each with
    // a fresh tree and parameters.
    for (const bool checked : {true, false}) {
        for (const bool topicSet : {false, true}) {
            for (const auto& event : eventNames) {
                SCOPED_TRACE(std::string(event.second) + (checked ? ", checked" : ", unchecked") +
                             (topicSet ? ", topic set" : ", topic empty"));
                Tree tree;
                auto parameters = std::make_unique<IppParameters>();
                auto* input = new ObjectProperty(parameters);
                input->Initialize();
                tree.root->addChild(input);
                // The state before the event; for the check box the event brings it.
                const QString topic = topicSet ? "/objects" : "";
                // The topic event starts from "/old" so that setting the topic, even to empty, is
                // a change; the check box event starts from the opposite state so setBool(checked)
                // is a change.
                if (event.first == Event::Topic) {
                    input->GetTopicProperty()->setString("/old");
                } else {
                    input->GetTopicProperty()->setString(topic);
                }
                input->setBool(event.first == Event::CheckBox ? !checked : checked);
                // Recorders and spies are connected only after the starting state, so requests
                // made while setting it up are not counted.
                Requests requests(input);
                QSignalSpy subscribes(input, &InputMessageBase::Subscribe);
                QSignalSpy unsubscribes(input, &InputMessageBase::UnSubscribe);
                QSignalSpy clears(input, &InputMessageBase::ClearQueue);
                // Cleared so that only a write caused by the event is seen.
                parameters->changed = false;
                // The default queue size; the queue size event replaces it with 77, which then
                // appears in the expected subscribe request.
                int size = 30;
                switch (event.first) {
                case Event::CheckBox:
                    input->setBool(checked);
                    break;
                case Event::Topic:
                    input->GetTopicProperty()->setString(topic);
                    break;
                case Event::QueueSize:
                    input->GetQueueSizeProperty()->setInt(size = 77);
                    break;
                case Event::Enable:
                    input->OnEnableDisplay();
                    break;
                case Event::Disable:
                    input->OnDisableDisplay();
                    break;
                }
                QStringList expected;
                const QString subscribe = QString("Subscribe(%1,%2)").arg(topic).arg(size);
                const QString clear = QString("ClearQueue(%1)").arg(OBJECT_ARRAY);
                switch (event.first) {
                case Event::CheckBox:
                    // Ticking subscribes with the current topic even when it is empty
                    // ("Subscribe(,30)"); unticking unsubscribes and then clears the queue of this
                    // input's id.
                    expected = checked ? QStringList {subscribe} : QStringList {"UnSubscribe", clear};
                    EXPECT_TRUE(parameters->changed.load());
                    break;
                case Event::Topic:
                case Event::QueueSize:
                    // Topic and queue size changes resubscribe only while checked, again whether
                    // or not the topic is empty.
                    expected = checked ? QStringList {subscribe} : QStringList {};
                    break;
                case Event::Enable:
                    // Enabling the display subscribes only when the input is checked and has a
                    // topic.
                    expected = checked && topicSet ? QStringList {subscribe} : QStringList {};
                    break;
                case Event::Disable:
                    // Disabling the display unsubscribes and clears whatever the state.
                    expected = QStringList {"UnSubscribe", clear};
                    break;
                }
                EXPECT_EQ(requests.log, expected) << requests.log.join(" ").toStdString();
                // The spy counts confirm the number of emissions apart from the text log.
                EXPECT_EQ(subscribes.count() + unsubscribes.count() + clears.count(), expected.size());
                if (!clears.isEmpty()) {
                    EXPECT_EQ(clears.front().front().value<MessageId>(), OBJECT_ARRAY);
                }
                // The enabled flag in the parameters follows the check box in every case.
                EXPECT_EQ(EnabledFlag(parameters, OBJECT_ARRAY), checked);
                // Only the check box event marks the parameters changed.
                if (event.first != Event::CheckBox) {
                    EXPECT_FALSE(parameters->changed.load());
                }
            }
        }
    }
}

TEST(InputMessageBase, EnabledFlagIsWrittenBeforeTheRequests)
{
    Tree tree;
    auto parameters = std::make_unique<IppParameters>();
    auto* input = new ImageLineProperty(parameters);
    input->Initialize();
    tree.root->addChild(input);
    // Ticked first so that unticking below is a change.
    input->setBool(true);
    std::vector<bool> seen;
    QObject::connect(input, &InputMessageBase::UnSubscribe, [&]() {
        std::lock_guard<std::mutex> lock(parameters->mutex);  // free: the writer let go before it
        seen.push_back(EnabledFlag(parameters, IMAGE_LINE_ARRAY));
    });
    // The slot reads false, so the flag is already written when UnSubscribe is emitted.
    input->setBool(false);
    EXPECT_EQ(seen, std::vector<bool> {false});
}

TEST(InputMessageBase, LoadingASavedInputSubscribesInRvizOrder)
{
    Tree savedTree;
    auto savedParameters = std::make_unique<IppParameters>();
    auto* saved = new ObjectProperty(savedParameters);
    saved->Initialize();
    savedTree.root->addChild(saved);
    saved->GetTopicProperty()->setString("/objects");
    saved->GetQueueSizeProperty()->setInt(50);
    saved->setBool(true);
    rviz::Config config;
    saved->save(config);
    // Sent through rviz's YAML writer and reader, as a saved configuration would be.
    const rviz::Config read = ThroughYaml(config);

    Tree tree;
    auto parameters = std::make_unique<IppParameters>();
    auto* input = new ObjectProperty(parameters);
    input->Initialize();
    tree.root->addChild(input);
    Requests requests(input);
    // Loading sets the check box first, while the topic is still empty, then the topic, then the
    // queue size; since the input is checked, each step resubscribes with the values so far.
    input->load(read);
    EXPECT_EQ(requests.log,
              (QStringList {"Subscribe(,30)", "Subscribe(/objects,30)", "Subscribe(/objects,50)"}))
        << requests.log.join(" ").toStdString();
    EXPECT_TRUE(EnabledFlag(parameters, OBJECT_ARRAY));

    // The same configuration once more: only the values that change make requests.
    Requests again(input);
    // Every value already matches, so no property changes and no request is made.
    input->load(read);
    EXPECT_TRUE(again.log.isEmpty()) << again.log.join(" ").toStdString();
}

TEST(InputMessageBase, FrequencyBoundsAndRowAppearance)
{
    Tree tree;
    auto parameters = std::make_unique<IppParameters>();
    auto* input = new MarkerArrayProperty(parameters);
    input->Initialize();
    tree.root->addChild(input);
    rviz::StatusList* status = input->GetStatusList();

    input->OnFrequencyChanged(12);
    EXPECT_EQ(StatusText(status, "Frequency"), "0 Hz");  // unchecked: the last shown stays
    input->setBool(true);
    input->OnFrequencyChanged(12);
    EXPECT_EQ(StatusText(status, "Frequency"), "12 Hz");
    input->setBool(false);
    input->OnFrequencyChanged(3);
    EXPECT_EQ(StatusText(status, "Frequency"), "12 Hz");

    // The queue size is clamped to [5, 10000]: 4 and -3 become 5, 10001 becomes 10000.
    for (const auto& bound : std::vector<std::pair<int, int>> {{4, 5}, {-3, 5}, {10001, 10000}, {5, 5}, {9999, 9999}}) {
        input->GetQueueSizeProperty()->setInt(bound.first);
        EXPECT_EQ(input->GetQueueSizeProperty()->getInt(), bound.second) << bound.first;
    }

    // Unchecked: rviz's own look whatever the status; checked: the worst level's colour and icon.
    input->OnSetStatus(rviz::StatusProperty::Error, "Topic", "Error subscribing: x");
    const QVariant plainColour = input->rviz::Property::getViewData(0, Qt::ForegroundRole);
    EXPECT_EQ(input->getViewData(0, Qt::ForegroundRole), plainColour);
    EXPECT_EQ(input->getViewData(0, Qt::DecorationRole).isValid(),
              input->rviz::Property::getViewData(0, Qt::DecorationRole).isValid());
    EXPECT_TRUE(input->getViewData(0, Qt::DecorationRole).value<QIcon>().isNull());
    // Once checked, the row takes the colour of its worst status, here the error.
    input->setBool(true);
    EXPECT_EQ(input->getViewData(0, Qt::ForegroundRole).value<QColor>(),
              rviz::StatusProperty::statusColor(rviz::StatusProperty::Error));
    EXPECT_FALSE(input->getViewData(0, Qt::DecorationRole).value<QIcon>().isNull());
    // With the topic entry gone only the Ok frequency entry remains, so the colour goes back to
    // Ok.
    input->OnDeleteStatus("Topic");
    EXPECT_EQ(input->getViewData(0, Qt::ForegroundRole).value<QColor>(),
              rviz::StatusProperty::statusColor(rviz::StatusProperty::Ok));
    // The value column is rviz's.
    EXPECT_EQ(input->getViewData(1, Qt::CheckStateRole), input->rviz::Property::getViewData(1, Qt::CheckStateRole));
}

TEST(PerceptionInputs, Defaults)
{
    Tree tree;
    auto parameters = std::make_unique<IppParameters>();
    // Six inputs sharing one parameter set, each writing its own message id.
    auto* objects = new ObjectProperty(parameters);
    auto* rectangles = new ImageRectangleProperty(parameters);
    auto* lines = new ImageLineProperty(parameters);
    auto* freespace = new ImageFreespaceProperty(parameters);
    auto* segmentation = new ImageSemanticSegmentationProperty(parameters);
    auto* markers = new MarkerArrayProperty(parameters);
    objects->Initialize();
    rectangles->Initialize();
    lines->Initialize();
    freespace->Initialize();
    segmentation->Initialize();
    markers->Initialize();
    struct Case {
        InputMessageBase* input;
        const char* name;
        MessageId id;
        const char* type;
        const char* descriptionStart;
        const char* lastChild;
    };
    const std::vector<Case> cases {
        {objects, "Objects", OBJECT_ARRAY, "custom/ObjectArray", "Indicates object information", "Display Effects"},
        {rectangles, "Traffic Lights", IMAGE_RECTANGLE_ARRAY, "custom/ImageRectangleArray",
         "Indicates traffic light information", "Display Effects"},
        {lines, "Road Lines", IMAGE_LINE_ARRAY, "custom/ImageLineArray", "Indicates road line information",
         "Display Effects"},
        {freespace, "Freespace", IMAGE_FREESPACE, "tarn_msgs/ImageFreespace", "Indicates freespace information",
         "Display Effects"},
        {segmentation, "Semantic Segmentation", SEMANTIC_SEGMENTATION, "tarn_msgs/SemanticSegmentation",
         "Indicates semantic segmentation information", "Classification Setting (8)"},
        {markers, "MarkerArray", MARKER_ARRAY, "visualization_msgs/MarkerArray", "Indicates MarkerArray information",
         "Display Effects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each input is added to the tree before its checks, as its child properties are read
        // through it.
        tree.root->addChild(c.input);
        EXPECT_EQ(c.input->getName(), c.name);
        EXPECT_FALSE(c.input->IsEnable());
        EXPECT_EQ(c.input->GetMessageId(), c.id);
        EXPECT_TRUE(c.input->getDescription().startsWith(c.descriptionStart));
        // Four children in order: status, topic, queue size and the input's own settings group.
        ASSERT_EQ(c.input->numChildren(), 4);
        EXPECT_TRUE(c.input->childAt(0)->getName().startsWith("Status"));  // "Status: Ok"
        EXPECT_EQ(c.input->childAt(1)->getName(), "Topic");
        EXPECT_EQ(c.input->childAt(2)->getName(), "Queue Size");
        EXPECT_EQ(c.input->childAt(3)->getName(), c.lastChild);
        EXPECT_EQ(c.input->GetTopicProperty()->getMessageType(), c.type);
        EXPECT_EQ(c.input->GetTopicProperty()->getTopic(), "");
        EXPECT_TRUE(c.input->GetTopicProperty()->getDescription().contains(c.type));
        // The description states the queue size bounds in text, matching the bounds checked next.
        EXPECT_TRUE(c.input->GetQueueSizeProperty()->getDescription().contains("[5, 10,000]"));
        EXPECT_EQ(c.input->GetQueueSizeProperty()->getInt(), 30);
        EXPECT_EQ(c.input->GetQueueSizeProperty()->getMin(), 5);
        EXPECT_EQ(c.input->GetQueueSizeProperty()->getMax(), 10000);
        EXPECT_EQ(c.input->GetStatusList()->numChildren(), 1);
        EXPECT_EQ(StatusText(c.input->GetStatusList(), "Frequency"), "0 Hz");
        EXPECT_EQ(StatusLevel(c.input->GetStatusList(), "Frequency"), rviz::StatusProperty::Ok);
    }
    // The drawing settings are the fourth child for objects and for segmentation.
    EXPECT_EQ(objects->GetDrawingSettings(), objects->childAt(3));
    EXPECT_EQ(segmentation->GetDrawingSettings(), segmentation->childAt(3));
    // The freespace effects group holds only its colour and alpha.
    ASSERT_EQ(freespace->GetDisplayEffects()->numChildren(), 2);
    EXPECT_EQ(freespace->GetColorProperty()->getName(), "Freespace Color");
    EXPECT_EQ(freespace->GetColorProperty()->getColor(), QColor(0, 0, 255));
    EXPECT_EQ(freespace->GetAlphaProperty()->getName(), "Freespace Alpha");
    EXPECT_FLOAT_EQ(freespace->GetAlphaProperty()->getFloat(), 0.4F);
    EXPECT_FALSE(EnabledFlag(parameters, OBJECT_ARRAY));
    // The freespace input writes nothing when it is made: the parameters start with its colour.
    auto own = std::make_unique<IppParameters>();
    auto* alone = new ImageFreespaceProperty(own);
    alone->Initialize();
    tree.root->addChild(alone);
    EXPECT_FALSE(own->changed.load());
    // 0.4 × 255 = 102, and the default colour's blue is 255.
    EXPECT_EQ(own->config.freespaceColor.alpha, 102);
    EXPECT_EQ(own->config.freespaceColor.blue, 255);
}

TEST(PerceptionInputs, FreespaceColourAndAlpha)
{
    Tree tree;
    auto parameters = std::make_unique<IppParameters>();
    auto* freespace = new ImageFreespaceProperty(parameters);
    freespace->Initialize();
    tree.root->addChild(freespace);
    const ClassificationColor& stored = parameters->config.freespaceColor;
    EXPECT_EQ(stored.alpha, 102);
    struct AlphaCase {
        float value;
        int stored;
    };
    // Alpha to byte: 0.999 × 255 = 254.745 gives 254 and 0.5 × 255 = 127.5 gives 127, so the
    // fraction is dropped; 1.5 and -0.5 are held at 255 and 0.
    for (const AlphaCase& c : std::vector<AlphaCase> {{0.999F, 254}, {0.4F, 102}, {1.0F, 255}, {0.0F, 0},
                                                      {1.5F, 255}, {-0.5F, 0}, {0.5F, 127}}) {
        SCOPED_TRACE(c.value);
        parameters->changed = false;
        // The colour is set first and the changed flag cleared again, so only the alpha write is
        // observed.
        freespace->GetColorProperty()->setColor(QColor(10, 20, 30));
        parameters->changed = false;
        freespace->GetAlphaProperty()->setFloat(c.value);
        EXPECT_TRUE(parameters->changed.load());
        EXPECT_EQ(stored.alpha, c.stored);
        EXPECT_EQ(stored.red, 10);  // the colour stays
        EXPECT_EQ(stored.green, 20);
        EXPECT_EQ(stored.blue, 30);
    }
    // Alpha goes back to 0.4 (102) so the colour change below can be checked against it.
    freespace->GetAlphaProperty()->setFloat(0.4F);
    parameters->changed = false;
    freespace->GetColorProperty()->setColor(QColor(200, 100, 50));
    EXPECT_TRUE(parameters->changed.load());
    EXPECT_EQ(stored.red, 200);
    EXPECT_EQ(stored.green, 100);
    EXPECT_EQ(stored.blue, 50);
    EXPECT_EQ(stored.alpha, 102);  // the alpha stays
}

TEST(PerceptionInputs, SegmentationSettingSavedUnderItsFixedKey)
{
    Tree savedTree;
    auto savedParameters = std::make_unique<IppParameters>();
    auto* saved = new ImageSemanticSegmentationProperty(savedParameters);
    saved->Initialize();
    savedTree.root->addChild(saved);
    // Adds a ninth classification to the default eight; the count shows in the group's name.
    saved->GetDrawingSettings()->OnAddButtonClick();
    // Child 2 of the group is a classification item whose colour should reach the parameters at
    // the same index.
    saved->GetDrawingSettings()->childAt(2)->subProp("Color")->setValue(QColor(1, 2, 3));
    ASSERT_EQ(saved->GetDrawingSettings()->getName(), "Classification Setting (9)");
    saved->GetTopicProperty()->setString("/segmentation");
    saved->setBool(true);
    rviz::Config config;
    saved->save(config);
    const QString yaml = YamlText(config);
    // The group is saved under a key without the count, so the same key loads whatever the number
    // of items.
    EXPECT_TRUE(yaml.contains("Classification Setting:")) << yaml.toStdString();
    EXPECT_FALSE(yaml.contains("Classification Setting (")) << yaml.toStdString();
    // The input's check box is saved as its "Value".
    EXPECT_TRUE(config.mapGetChild("Value").getValue().toBool());

    Tree tree;
    auto parameters = std::make_unique<IppParameters>();
    auto* loaded = new ImageSemanticSegmentationProperty(parameters);
    loaded->Initialize();
    tree.root->addChild(loaded);
    // Loading rebuilds all nine items and writes nine classifications into the new parameters.
    loaded->load(ThroughYaml(config));
    EXPECT_TRUE(loaded->IsEnable());
    EXPECT_EQ(loaded->GetTopicProperty()->getTopic(), "/segmentation");
    EXPECT_EQ(loaded->GetDrawingSettings()->GetItemCount(), 9);
    EXPECT_EQ(loaded->GetDrawingSettings()->getName(), "Classification Setting (9)");
    EXPECT_EQ(parameters->config.semanticSegmentationClassifications.size(), 9u);
    EXPECT_EQ(loaded->GetDrawingSettings()->childAt(2)->subProp("Color")->getValue().toString(),
              saved->GetDrawingSettings()->childAt(2)->subProp("Color")->getValue().toString());
    // The colour loaded for item 2 reaches the parameters as well.
    const ClassificationColor& colour = parameters->config.semanticSegmentationClassifications.at(2).color;
    EXPECT_EQ(QColor(colour.red, colour.green, colour.blue), QColor(1, 2, 3));
}

// ---------------------------------------------------------------------------------------------
// Decoder property against a test node on "/decoder_selection_mode".

namespace {

struct DecoderItem {
    // The property is a Qt child of `parent`, so it is deleted with the item; Initialize puts its
    // "Global Setting" and "Decoder Selection" under the tree's root, and its two outgoing signals
    // are logged as "Mode(n)" and "Information".
    DecoderItem()
    {
        property = new DecoderProperty();
        property->setParent(parent.get());
        property->Initialize(tree.root);
        QObject::connect(property, &DecoderProperty::SendDecoderSelectionMode,
                         [this](int32_t mode) { log.push_back(QString("Mode(%1)").arg(mode)); });
        QObject::connect(property, &DecoderProperty::SendDecoderInformation,
                         [this]() { log.push_back("Information"); });
    }
    QString Selection() const { return property->GetDecoderSelectionProperty()->getString(); }

    Tree tree;
    std::unique_ptr<QObject> parent = std::make_unique<QObject>();
    DecoderProperty* property = nullptr;  // child of `parent`
    QStringList log;
};

class ModePublisher {
public:
    // Publishes decoder mode messages on the topic every decoder property follows.
    ModePublisher() : publisher(handle.advertise<custom::DecoderInfo>("/decoder_selection_mode", 30)) {}
    // Waits for this process's subscription before sending (the subscriptions of one
    // process to one topic share one link, so the publisher counts one).
    void Send(int32_t mode, uint32_t subscribers, const std::string& decoderTopic = "/camera_front")
    {
        // Fails the test when the subscriber count is not reached within the limit, and only then
        // publishes.
        ASSERT_TRUE(tarnview_test::WaitForCondition(
            [&]() { return publisher.getNumSubscribers() >= subscribers; }, 5000));
        custom::DecoderInfo message;
        message.targetMode = mode;
        message.decoderTopic.data = decoderTopic;
        publisher.publish(message);
    }

private:
    ros::NodeHandle handle;
    ros::Publisher publisher;
};

// Runs events until `done` holds, or for a short while when nothing is to arrive.
void Settle(const std::function<bool()>& done = nullptr)
{
    // With a condition it waits for it and fails on timeout; without one it just runs events for a
    // fixed span, for messages that should not arrive.
    if (done) {
        EXPECT_TRUE(tarnview_test::WaitForCondition(done, 5000));
    } else {
        tarnview_test::ProcessEventsFor(300);
    }
}

} // namespace

TEST(DecoderProperty, FollowsTheSwitchAndRefusesUnknownModes)
{
    tarnview_test::RvizTestHost::Get();  // rviz serves the global queue on the GUI thread
    // The mode is process-wide and other tests change it, so it is set to 0 here and again at the
    // end.
    DecoderProperty::globalSettingNum = 0;
    ModePublisher switcher;
    auto first = std::make_unique<DecoderItem>();
    ASSERT_EQ(first->tree.root->numChildren(), 2);
    EXPECT_EQ(first->tree.root->childAt(0)->getName(), "Global Setting");
    // The global setting is kept in the tree but hidden.
    EXPECT_TRUE(first->tree.root->childAt(0)->getHidden());
    EXPECT_EQ(first->tree.root->childAt(1)->getName(), "Decoder Selection");
    EXPECT_EQ(first->Selection(), "Software Decoder");
    // Mode 2, for another camera than any here: every item follows.
    switcher.Send(2, 1, "/some_other_camera");
    Settle([&]() { return first->log.contains("Information"); });
    // A new mode is passed on first, then the information request follows.
    EXPECT_EQ(first->log, (QStringList {"Mode(2)", "Information"}));
    EXPECT_EQ(first->Selection(), "NVIDIA Hardware Decoder");
    EXPECT_EQ(DecoderProperty::globalSettingNum, 2);
    // The hidden global setting mirrors the process-wide mode.
    EXPECT_EQ(first->property->GetGlobalSettingProperty()->getInt(), 2);

    // An item made afterwards starts with the process-wide mode.
    auto second = std::make_unique<DecoderItem>();
    EXPECT_EQ(second->Selection(), "NVIDIA Hardware Decoder");

    // The current mode again: only the information request.
    first->log.clear();
    second->log.clear();
    // The mode is unchanged, so no mode is passed on; both items still request information.
    switcher.Send(2, 1);
    Settle([&]() { return first->log.contains("Information") && second->log.contains("Information"); });
    EXPECT_EQ(first->log, QStringList {"Information"});
    EXPECT_EQ(second->log, QStringList {"Information"});

    // Both follow one message.
    first->log.clear();
    second->log.clear();
    switcher.Send(0, 1);
    Settle([&]() { return first->log.contains("Information") && second->log.contains("Information"); });
    EXPECT_EQ(first->log, (QStringList {"Mode(0)", "Information"}));
    EXPECT_EQ(second->log, (QStringList {"Mode(0)", "Information"}));
    EXPECT_EQ(second->Selection(), "Software Decoder");

    // The video handler's report is shown, never sent back.
    first->log.clear();
    // A report of index 1 shows "Intel Hardware Decoder" and sends nothing back.
    first->property->OnChangeDecoderSelectionInternal(1);
    EXPECT_EQ(first->Selection(), "Intel Hardware Decoder");
    EXPECT_TRUE(first->log.isEmpty());
    // The user's choice is sent.
    first->property->GetDecoderSelectionProperty()->setString("NVIDIA Hardware Decoder");
    EXPECT_EQ(first->log, QStringList {"Mode(2)"});

    // Unknown modes are refused with a warning, from every side.
    first->log.clear();
    second->log.clear();
    // Warnings go to standard output, captured here to be searched.
    testing::internal::CaptureStdout();
    switcher.Send(7, 1);
    switcher.Send(-1, 1);
    Settle();
    first->property->OnChangeDecoderSelectionInternal(3);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first->log.isEmpty()) << first->log.join(" ").toStdString();
    EXPECT_TRUE(second->log.isEmpty()) << second->log.join(" ").toStdString();
    // Each item keeps its own selection, and the process-wide mode stays at the 0 set by the
    // mode-0 message.
    EXPECT_EQ(first->Selection(), "NVIDIA Hardware Decoder");
    EXPECT_EQ(second->Selection(), "Software Decoder");
    EXPECT_EQ(DecoderProperty::globalSettingNum, 0);
    EXPECT_EQ(second->property->GetGlobalSettingProperty()->getInt(), 0);
    EXPECT_NE(logged.find("[Warn][QbxVision] The decoder mode 7 received"), std::string::npos) << logged;
    EXPECT_NE(logged.find("The decoder mode -1 received"), std::string::npos) << logged;
    EXPECT_NE(logged.find("The decoder mode 3 reported"), std::string::npos) << logged;

    // Switched off: the item stops following.
    second.reset();
    first->log.clear();
    switcher.Send(1, 1);
    Settle([&]() { return first->log.contains("Information"); });
    EXPECT_EQ(first->log, (QStringList {"Mode(1)", "Information"}));
    DecoderProperty::globalSettingNum = 0;
}

TEST(DecoderProperty, LoadRestoresTheGlobalModeFirstAndRefusesUnknownOnes)
{
    tarnview_test::RvizTestHost::Get();
    DecoderProperty::globalSettingNum = 0;
    struct Case {
        const char* name;
        int savedGlobal;
        const char* savedSelection;
        int globalAfter;
        const char* selectionAfter;
        QStringList sent;
        bool warned;
    };
    const std::vector<Case> cases {
        {"both saved", 2, "Intel Hardware Decoder", 2, "Intel Hardware Decoder", {"Mode(1)"}, false},
        {"global only", 1, "Software Decoder", 1, "Software Decoder", {}, false},
        {"unknown global", 7, "NVIDIA Hardware Decoder", 0, "NVIDIA Hardware Decoder", {"Mode(2)"}, true},
        {"negative global", -4, "Software Decoder", 0, "Software Decoder", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderProperty::globalSettingNum = 0;
        DecoderItem item;
        // Drops anything logged while the item was being made, so only what loading sends is
        // compared.
        item.log.clear();
        rviz::Config config;
        config.mapSetValue("Global Setting", c.savedGlobal);
        config.mapSetValue("Decoder Selection", c.savedSelection);
        testing::internal::CaptureStdout();
        item.tree.root->load(ThroughYaml(config));
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(DecoderProperty::globalSettingNum, c.globalAfter);
        EXPECT_EQ(item.property->GetGlobalSettingProperty()->getInt(), c.globalAfter);
        EXPECT_EQ(item.Selection(), c.selectionAfter);
        EXPECT_EQ(item.log, c.sent) << item.log.join(" ").toStdString();
        EXPECT_EQ(logged.find("[Warn][QbxVision] The decoder mode") != std::string::npos, c.warned) << logged;
        // What is saved afterwards holds a known mode.
        rviz::Config saved;
        // The configuration saved after loading holds the mode actually kept, not the refused
        // value.
        item.tree.root->save(saved);
        EXPECT_EQ(saved.mapGetChild("Global Setting").getValue().toInt(), c.globalAfter);
    }
    DecoderProperty::globalSettingNum = 0;
}

// ---------------------------------------------------------------------------------------------
// Message handlers on the real roscore.

namespace {

// What a handler reported, as the input's status list would show it, and in order.
struct StatusRecorder {
    // `entries` holds the current level and text of each named status, `log` records status texts
    // and reset and render requests in order, and `deletes` counts status removals.
    explicit StatusRecorder(MessageHandler* handler)
    {
        QObject::connect(handler, &MessageHandler::SetStatus,
                         [this](rviz::StatusProperty::Level level, const QString& name, const QString& text) {
                             entries[name] = {level, text};
                             log.push_back(name + "=" + text);
                         });
        QObject::connect(handler, &MessageHandler::DeleteStatus, [this](const QString& name) {
            entries.erase(name);
            ++deletes;
        });
        QObject::connect(handler, &MessageHandler::RequestDisplayReset, [this]() { log.push_back("Reset"); });
        QObject::connect(handler, &MessageHandler::RequestDisplayRenderContext,
                         [this]() { log.push_back("Render"); });
    }
    bool Has(const QString& name) const { return entries.count(name) != 0; }
    QString Text(const QString& name) const { return Has(name) ? entries.at(name).second : QString("<none>"); }
    int Level(const QString& name) const { return Has(name) ? entries.at(name).first : -1; }

    std::map<QString, std::pair<int, QString>> entries;
    QStringList log;
    int deletes = 0;
};

template <typename Case>
class MessageHandlers : public testing::Test {
protected:
    void SetUp() override { tarnview_test::RvizTestHost::Get(); }
};

using HandlerCases = testing::Types<custom::ObjectArray, custom::ImageRectangleArray, custom::ImageLineArray,
                                    tarn_msgs::ImageFreespace, visualization_msgs::MarkerArray,
                                    tarn_msgs::SemanticSegmentation>;
// The same test runs for each of the six perception message types.
TYPED_TEST_SUITE(MessageHandlers, HandlerCases);

// A counter makes each topic distinct within the run, for example "/handler_test/typed_1" and then
// "/handler_test/watchdog_2", so links and messages of one test cannot reach another.
std::string UniqueTopic(const char* stem)
{
    static int counter = 0;
    return std::string("/handler_test/") + stem + "_" + std::to_string(++counter);
}

} // namespace

TYPED_TEST(MessageHandlers, SubscribeCountHandOnUnsubscribe)
{
    using Message = TypeParam;
    using Handler = TypedMessageHandler<Message>;
    const std::string topic = UniqueTopic("typed");
    ros::NodeHandle node;
    ros::Publisher publisher = node.advertise<Message>(topic, 10);
    Handler handler;
    handler.Initialize();
    StatusRecorder status(&handler);
    std::vector<typename Message::ConstPtr> handedOn;
    handler.SetHandOff([&](const typename Message::ConstPtr& msg) { handedOn.push_back(msg); });

    handler.OnSubscribe(QString::fromStdString(topic), 30);
    // Subscribing first reports no data, asks for a display reset, reports OK and then asks for a
    // render context.
    EXPECT_EQ(status.log, (QStringList {"Topic=No data frame received", "Reset", "Topic=OK", "Render"}));
    EXPECT_TRUE(handler.IsSubscribed());
    // Waits for the link before publishing, so no message is sent before anyone is connected.
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return publisher.getNumSubscribers() == 1; }, 5000));
    for (int i = 0; i < 3; ++i) {
        publisher.publish(Message());
        ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return handedOn.size() == size_t(i + 1); }, 5000));
        // The topic status counts the messages handed on: 1, 2, then 3.
        EXPECT_EQ(status.Text("Topic"), QString("%1 data frames received").arg(i + 1));
        EXPECT_EQ(status.Level("Topic"), rviz::StatusProperty::Ok);
    }
    EXPECT_EQ(handler.GetFrameCount(), 3u);

    handler.OnUnsubscribe();
    EXPECT_FALSE(handler.IsSubscribed());
    // Unsubscribing drops the link; a message published afterwards is neither handed on nor
    // counted.
    EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return publisher.getNumSubscribers() == 0; }, 5000));
    publisher.publish(Message());
    tarnview_test::ProcessEventsFor(200);
    EXPECT_EQ(handedOn.size(), 3u);
    EXPECT_EQ(status.Text("Topic"), "3 data frames received");  // the last count stays
}

TEST(MessageHandler, WatchdogAndFailedSubscriptions)
{
    tarnview_test::RvizTestHost::Get();
    const std::string topic = UniqueTopic("watchdog");
    ros::NodeHandle node;
    ros::Publisher publisher = node.advertise<custom::ObjectArray>(topic, 10);
    TypedMessageHandler<custom::ObjectArray> handler;
    handler.Initialize();
    StatusRecorder status(&handler);
    const QString failure = "Data receiving failure";

    // A name ROS refuses: the error with ROS's explanation, nothing subscribed, no warning.
    handler.OnSubscribe("a b", 30);
    EXPECT_EQ(status.Level("Topic"), rviz::StatusProperty::Error);
    EXPECT_TRUE(status.Text("Topic").startsWith("Error subscribing: ")) << status.Text("Topic").toStdString();
    EXPECT_GT(status.Text("Topic").size(), QString("Error subscribing: ").size());
    EXPECT_TRUE(status.Text("Topic").contains("a b")) << status.Text("Topic").toStdString();
    EXPECT_FALSE(handler.IsSubscribed());
    EXPECT_EQ(status.log.count("Render"), 0);
    // The failure warning keeps being removed at each watchdog tick while nothing is subscribed;
    // more than one further removal must occur within the limit.
    const int deletesBefore = status.deletes;
    EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return status.deletes > deletesBefore + 1; }, 3500));
    EXPECT_FALSE(status.Has(failure));

    // Subscribed and silent: the warning at the next tick and for every silent second.
    handler.OnSubscribe(QString::fromStdString(topic), 30);
    EXPECT_EQ(status.Text("Topic"), "OK");
    // The warning appears within the limit after a silent subscription.
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return status.Has(failure); }, 2500));
    EXPECT_EQ(status.Level(failure), rviz::StatusProperty::Warn);
    EXPECT_EQ(status.Text(failure), "No data was received in the last 1 second.");

    // A message removes it at the next tick.
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return publisher.getNumSubscribers() == 1; }, 5000));
    publisher.publish(custom::ObjectArray());
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return handler.GetFrameCount() == 1; }, 5000));
    EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return !status.Has(failure); }, 2500));

    // A failed re-subscription keeps the handler subscribed: it warns again when silent.
    handler.OnSubscribe("9lives", 30);
    EXPECT_EQ(status.Level("Topic"), rviz::StatusProperty::Error);
    EXPECT_TRUE(handler.IsSubscribed());
    EXPECT_EQ(handler.GetFrameCount(), 1u);
    EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return status.Has(failure); }, 2500));

    // An empty topic subscribes nothing but reads "OK"; unsubscribing ends the warnings.
    handler.OnSubscribe("", 30);
    // The empty topic reports OK and counts as subscribed, so the watchdog keeps running until the
    // unsubscribe below.
    EXPECT_EQ(status.Text("Topic"), "OK");
    EXPECT_TRUE(handler.IsSubscribed());
    handler.OnUnsubscribe();
    EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return !status.Has(failure); }, 2500));
    EXPECT_EQ(status.Text("Topic"), "OK");
}

// ---------------------------------------------------------------------------------------------
// The camera input with a real video cell, and the settings property under rviz's context.

namespace {

// A video cell as the wall makes it, shown, with its camera input.
struct CameraInput {
    CameraInput()
    {
        tarnview_test::RvizTestHost::Get();
        cell = std::make_unique<VideoControlWidget>();
        cell->setObjectName("video_control_widget_1");
        cell->Init(nullptr);
        cell->resize(320, 240);
        cell->show();
        input = new ImageProperty(parameters);
        input->Initialize(cell.get());
        tree.root->addChild(input);
        QObject::connect(input, &ImageProperty::SendCroppingStatus,
                         [this](bool on) { log.push_back(QString("CroppingStatus(%1)").arg(on)); });
        QObject::connect(input, &ImageProperty::SendCroppingType,
                         [this](bool zoom) { log.push_back(QString("CroppingType(%1)").arg(zoom)); });
        QObject::connect(input, &ImageProperty::SendZoomFactor,
                         [this](int32_t factor) { log.push_back(QString("ZoomFactor(%1)").arg(factor)); });
        QObject::connect(input, &ImageProperty::SendCroppingPercentage, [this](int32_t value, int32_t position) {
            log.push_back(QString("Percentage(%1,%2)").arg(value).arg(position));
        });
    }
    QString ComboText() const { return cell->GetTopicCombobox()->currentText(); }

    Tree tree;
    std::unique_ptr<IppParameters> parameters = std::make_unique<IppParameters>();
    std::unique_ptr<VideoControlWidget> cell;
    ImageProperty* input = nullptr;
    QStringList log;
};

} // namespace

TEST(ImageProperty, AlwaysOnWithItsStatusAndDecoder)
{
    // The decoder child starts from the process-wide mode, which is reset so it reads "Software
    // Decoder".
    DecoderProperty::globalSettingNum = 0;
    CameraInput camera;
    ImageProperty* image = camera.input;
    EXPECT_EQ(image->getName(), "Image");
    EXPECT_TRUE(image->IsEnable());
    // The value column shows no check box and no text, and is enabled but neither checkable nor
    // editable.
    EXPECT_FALSE(image->getViewData(1, Qt::CheckStateRole).isValid());
    EXPECT_FALSE(image->getViewData(1, Qt::DisplayRole).isValid());
    EXPECT_FALSE(image->getViewFlags(1) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(image->getViewFlags(1) & Qt::ItemIsEditable);
    EXPECT_TRUE(image->getViewFlags(1) & Qt::ItemIsEnabled);
    const QStringList children {"Status", "Global Setting", "Decoder Selection", "Topic", "Queue Size", "Cropping"};
    ASSERT_EQ(image->numChildren(), children.size());
    for (int i = 0; i < children.size(); ++i) {
        EXPECT_TRUE(image->childAt(i)->getName().startsWith(children[i])) << i;
    }
    EXPECT_EQ(image->GetTopicProperty()->getMessageType(), "custom/Video");
    rviz::StatusList* status = image->GetStatusList();
    // Three entries from the start: frequency, the no-data warning and the decoder status.
    ASSERT_EQ(status->numChildren(), 3);
    EXPECT_EQ(StatusText(status, "Frequency"), "0 Hz");
    EXPECT_EQ(StatusLevel(status, "Data receiving failure"), rviz::StatusProperty::Warn);
    EXPECT_EQ(StatusText(status, "Data receiving failure"), "No data was received in the last 1 second.");
    EXPECT_EQ(StatusLevel(status, "Decoder Status"), rviz::StatusProperty::Ok);
    EXPECT_EQ(StatusText(status, "Decoder Status"), "No decoder is available.");
    EXPECT_EQ(image->GetDecoderProperty()->parent(), image);
    EXPECT_EQ(image->GetDecoderProperty()->GetDecoderSelectionProperty()->getString(), "Software Decoder");
    // Creating it asked for nothing and wrote nothing.
    EXPECT_TRUE(camera.log.isEmpty() || camera.log == QStringList {"CroppingType(0)"});
    EXPECT_FALSE(camera.parameters->changed.load());
    // The row is coloured by the worst status level (Warn now), as it is always checked.
    EXPECT_EQ(image->getViewData(0, Qt::ForegroundRole).value<QColor>(),
              rviz::StatusProperty::statusColor(rviz::StatusProperty::Warn));
    // The user cannot untick it: an edit of the value is not offered, and enabling asks for nothing
    // while the topic is empty.
    Requests requests(image);
    image->OnEnableDisplay();
    EXPECT_TRUE(requests.log.isEmpty());
    image->OnDisableDisplay();
    // Disabling unsubscribes and clears the image queue, even though the user cannot untick the
    // input.
    EXPECT_EQ(requests.log, (QStringList {"UnSubscribe", QString("ClearQueue(%1)").arg(IMAGE)}));
}

TEST(ImageProperty, TopicKeptInStepWithTheCellsComboBox)
{
    CameraInput camera;
    Requests requests(camera.input);
    // A choice in the cell's combo box: "Topic" follows, one request.
    camera.cell->GetTopicCombobox()->setCurrentText("/camera_front");
    // Events are run so the combo box change reaches the input before it is checked.
    tarnview_test::ProcessEventsFor(50);
    EXPECT_EQ(camera.input->GetTopicProperty()->getTopic(), "/camera_front");
    EXPECT_EQ(requests.log, QStringList {"Subscribe(/camera_front,30)"}) << requests.log.join(" ").toStdString();

    // "Topic" set in the tree: the combo box follows, and its echo asks for nothing more.
    requests.log.clear();
    // Setting "Topic" updates the combo box, whose change comes back to the input; only one
    // subscribe results.
    camera.input->GetTopicProperty()->setString("/camera_rear");
    tarnview_test::ProcessEventsFor(50);
    EXPECT_EQ(camera.ComboText(), "/camera_rear");
    EXPECT_EQ(requests.log, QStringList {"Subscribe(/camera_rear,30)"}) << requests.log.join(" ").toStdString();

    // A new queue size asks again with the same topic.
    requests.log.clear();
    // Only the queue size changes, so the subscribe repeats the topic already held.
    camera.input->GetQueueSizeProperty()->setInt(60);
    EXPECT_EQ(requests.log, QStringList {"Subscribe(/camera_rear,60)"});
    EXPECT_EQ(camera.ComboText(), "/camera_rear");
}

TEST(ImageProperty, CroppingSettings)
{
    CameraInput camera;
    ImageProperty* image = camera.input;
    EXPECT_EQ(image->GetCroppingTypeProperty()->getString(), "Free");
    EXPECT_TRUE(image->GetZoomFactorProperty()->getHidden());
    EXPECT_FALSE(image->GetTopCroppingProperty()->getHidden());
    EXPECT_FALSE(image->GetCroppingProperty()->getBool());
    EXPECT_FALSE(image->GetTopCroppingProperty()->getViewFlags(1) & Qt::ItemIsEnabled);  // greyed while off

    camera.log.clear();
    image->GetCroppingProperty()->setBool(true);
    EXPECT_EQ(camera.log, QStringList {"CroppingStatus(1)"});
    EXPECT_TRUE(image->GetTopCroppingProperty()->getViewFlags(1) & Qt::ItemIsEnabled);

    camera.log.clear();
    // "Zoom" shows the zoom factor and hides the four edge values; "Free" below does the reverse.
    image->GetCroppingTypeProperty()->setString("Zoom");
    EXPECT_EQ(camera.log, QStringList {"CroppingType(1)"});
    EXPECT_FALSE(image->GetZoomFactorProperty()->getHidden());
    for (rviz::IntProperty* edge : {image->GetTopCroppingProperty(), image->GetDownCroppingProperty(),
                                    image->GetLeftCroppingProperty(), image->GetRightCroppingProperty()}) {
        EXPECT_TRUE(edge->getHidden()) << edge->getName().toStdString();
    }
    camera.log.clear();
    image->GetCroppingTypeProperty()->setString("Free");
    EXPECT_EQ(camera.log, QStringList {"CroppingType(0)"});
    EXPECT_TRUE(image->GetZoomFactorProperty()->getHidden());
    EXPECT_FALSE(image->GetRightCroppingProperty()->getHidden());

    // Values and their bounds.
    struct BoundCase {
        rviz::IntProperty* property;
        int set;
        int held;
        QString sent;
    };
    // Zoom is held to [100, 200] and each edge to [0, 40]; an edge sends its value with its
    // position, 0 top, 1 down, 2 left, 3 right. Setting -3 on the left edge expects no message, so
    // the clamped 0 is no change from the value held.
    const std::vector<BoundCase> cases {
        {image->GetZoomFactorProperty(), 150, 150, "ZoomFactor(150)"},
        {image->GetZoomFactorProperty(), 250, 200, "ZoomFactor(200)"},
        {image->GetZoomFactorProperty(), 50, 100, "ZoomFactor(100)"},
        {image->GetTopCroppingProperty(), 10, 10, "Percentage(10,0)"},
        {image->GetDownCroppingProperty(), 41, 40, "Percentage(40,1)"},
        {image->GetLeftCroppingProperty(), -3, 0, ""},
        {image->GetLeftCroppingProperty(), 7, 7, "Percentage(7,2)"},
        {image->GetRightCroppingProperty(), 39, 39, "Percentage(39,3)"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.property->getName().toStdString() + " " + std::to_string(c.set));
        camera.log.clear();
        c.property->setInt(c.set);
        EXPECT_EQ(c.property->getInt(), c.held);
        EXPECT_EQ(camera.log, c.sent.isEmpty() ? QStringList {} : QStringList {c.sent});
    }

    // The 3D overlay switched on turns cropping off: the status is sent twice.
    camera.log.clear();
    // With cropping on, switching the overlay on turns cropping off; the status is sent twice.
    image->OnVisibilityStatusChanged(true);
    EXPECT_FALSE(image->GetCroppingProperty()->getBool());
    EXPECT_EQ(camera.log, (QStringList {"CroppingStatus(0)", "CroppingStatus(0)"}));
    camera.log.clear();
    // Cropping is already off, so switching the overlay on again sends the status once.
    image->OnVisibilityStatusChanged(true);
    EXPECT_EQ(camera.log, QStringList {"CroppingStatus(0)"});
    camera.log.clear();
    // Switching the overlay off sends nothing.
    image->OnVisibilityStatusChanged(false);
    EXPECT_TRUE(camera.log.isEmpty());
}

namespace {

// The settings of one vision item under a plain parent property, in rviz's real context.
struct Settings {
    Settings()
    {
        host = &tarnview_test::RvizTestHost::Get();
        cell = std::make_unique<VideoControlWidget>();
        cell->setObjectName("video_control_widget_1");
        cell->Init(nullptr);
        vision = std::make_unique<VisionProperty>(parameters);
        // Builds the whole settings tree under the root, with the cell and rviz's real manager
        // from the test host.
        vision->Initialize(tree.root, cell.get(), host->Manager(), nullptr);
    }
    rviz::Config Save() const
    {
        rviz::Config config;
        tree.root->save(config);
        return config;
    }

    tarnview_test::RvizTestHost* host = nullptr;
    Tree tree;
    std::unique_ptr<IppParameters> parameters = std::make_unique<IppParameters>();
    std::unique_ptr<VideoControlWidget> cell;
    std::unique_ptr<VisionProperty> vision;
};

} // namespace

TEST(VisionProperty, TreeStatusQueueSizeAndVisibilityBits)
{
    DecoderProperty::globalSettingNum = 0;
    auto settings = std::make_unique<Settings>();
    VisionProperty& vision = *settings->vision;
    const QStringList names {"Global Status", "Time Sync Queue Size", "Image", "Objects", "Traffic Lights",
                             "Road Lines", "Freespace", "Semantic Segmentation", "MarkerArray", "Overlay"};
    rviz::Property* root = settings->tree.root;
    ASSERT_EQ(root->numChildren(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(root->childAt(i)->getName().startsWith(names[i])) << i;
    }
    EXPECT_EQ(vision.GetImageProperty(), root->childAt(2));
    EXPECT_EQ(vision.GetMarkerArrayProperty(), root->childAt(8));
    EXPECT_FALSE(vision.GetOverlayProperty()->getBool());
    EXPECT_EQ(vision.GetOverlayProperty()->getDescription(), "Overlay 3D objects on the image.");
    // Unchecked inputs grey their children.
    EXPECT_FALSE(vision.GetObjectProperty()->GetTopicProperty()->getViewFlags(1) & Qt::ItemIsEnabled);

    rviz::StatusList* global = vision.GetGlobalStatusList();
    EXPECT_EQ(StatusText(global, "Processing Time"), "0 ms");
    EXPECT_EQ(StatusLevel(global, "Processing Time"), rviz::StatusProperty::Ok);
    for (const auto& c : std::vector<std::pair<float, QString>> {
             {12.345678F, "12.3457 ms"}, {0.5F, "0.5 ms"}, {1234567.0F, "1.23457e+06 ms"}, {33.0F, "33 ms"}}) {
        vision.UpdateSingleFrameProcessingTime(c.first);
        EXPECT_EQ(StatusText(global, "Processing Time"), c.second);
    }
    // The list's level follows its worst entry: Warn while "Running Status" exists, Ok once it is
    // deleted.
    vision.SetGlobalStatus(rviz::StatusProperty::Warn, "Running Status", "waiting");
    EXPECT_EQ(global->getLevel(), rviz::StatusProperty::Warn);
    vision.DeleteGlobalStatus("Running Status");
    EXPECT_EQ(global->getLevel(), rviz::StatusProperty::Ok);

    rviz::IntProperty* queue = vision.GetTimeSyncQueueSizeProperty();
    EXPECT_EQ(queue->getInt(), 30);
    // The sync queue size is clamped to [5, 10000] like the inputs' queues, and each value held is
    // written to the parameters, which are marked changed.
    for (const auto& c : std::vector<std::pair<int, int>> {{50, 50}, {4, 5}, {10001, 10000}, {30, 30}}) {
        settings->parameters->changed = false;
        queue->setInt(c.first);
        EXPECT_EQ(queue->getInt(), c.second);
        EXPECT_EQ(settings->parameters->config.syncQueueSize, static_cast<uint32_t>(c.second));
        EXPECT_TRUE(settings->parameters->changed.load());
    }

    // Two items hold different bits; a destroyed item gives its bit back.
    auto other = std::make_unique<Settings>();
    EXPECT_NE(vision.GetVisibleBit(), 0u);
    EXPECT_NE(other->vision->GetVisibleBit(), 0u);
    EXPECT_NE(vision.GetVisibleBit(), other->vision->GetVisibleBit());
    // The bit freed by the destroyed item is the one the next item gets.
    const uint32_t freed = other->vision->GetVisibleBit();
    other.reset();
    auto again = std::make_unique<Settings>();
    EXPECT_EQ(again->vision->GetVisibleBit(), freed);
}

TEST(VisionProperty, OverlayAndCroppingNeverOnTogether)
{
    Settings settings;
    VisionProperty& vision = *settings.vision;
    ImageProperty* image = vision.GetImageProperty();
    std::vector<bool> visibility;
    QObject::connect(&vision, &VisionProperty::SendVisibilityStatus, [&](bool on) { visibility.push_back(on); });
    // With cropping on, switching the overlay on reports visibility true and turns cropping off.
    image->GetCroppingProperty()->setBool(true);
    vision.GetOverlayProperty()->setBool(true);
    EXPECT_EQ(visibility, std::vector<bool> {true});
    EXPECT_FALSE(image->GetCroppingProperty()->getBool());
    // Cropping on again turns the overlay off, reported as false.
    image->GetCroppingProperty()->setBool(true);
    EXPECT_FALSE(vision.GetOverlayProperty()->getBool());
    EXPECT_EQ(visibility, (std::vector<bool> {true, false}));
    // With the overlay off, cropping on changes nothing more.
    image->GetCroppingProperty()->setBool(false);
    image->GetCroppingProperty()->setBool(true);
    EXPECT_EQ(visibility.size(), 2u);
}

TEST(VisionProperty, SavedTreeLoadsIntoANewItemWithTheSameParameters)
{
    DecoderProperty::globalSettingNum = 0;
    Settings saved;
    VisionProperty& v = *saved.vision;
    // Values spread over every part of the tree, so a save and load must carry each of them.
    v.GetTimeSyncQueueSizeProperty()->setInt(77);
    v.GetImageProperty()->GetTopicProperty()->setString("/camera_front");
    v.GetImageProperty()->GetQueueSizeProperty()->setInt(12);
    v.GetImageProperty()->GetDecoderProperty()->GetDecoderSelectionProperty()->setString("Intel Hardware Decoder");
    v.GetImageProperty()->GetCroppingProperty()->setBool(true);
    v.GetImageProperty()->GetCroppingTypeProperty()->setString("Zoom");
    v.GetImageProperty()->GetZoomFactorProperty()->setInt(150);
    v.GetObjectProperty()->GetTopicProperty()->setString("/objects");
    v.GetObjectProperty()->setBool(true);
    v.GetObjectProperty()->GetDrawingSettings()->GetTextScaleProperty()->setValue(1.5F);
    v.GetImageLineProperty()->setBool(true);
    v.GetImageLineProperty()->GetQueueSizeProperty()->setInt(9);
    v.GetImageFreespaceProperty()->GetColorProperty()->setColor(QColor(9, 8, 7));
    v.GetImageFreespaceProperty()->GetAlphaProperty()->setFloat(0.999F);
    v.GetImageSemanticSegmentationProperty()->GetDrawingSettings()->OnAddButtonClick();
    v.GetMarkerArrayProperty()->setBool(true);
    v.GetMarkerArrayProperty()->GetTopicProperty()->setString("/markers");
    const rviz::Config config = saved.Save();
    const QString savedText = YamlText(config);
    EXPECT_TRUE(savedText.contains("Classification Setting:")) << savedText.toStdString();

    Settings loaded;
    loaded.tree.root->load(ThroughYaml(config));
    // Loading and saving again gives the same YAML text, so nothing is lost or added on the way.
    EXPECT_EQ(YamlText(loaded.Save()), savedText);
    const IppConfig& a = saved.parameters->config;
    const IppConfig& b = loaded.parameters->config;
    EXPECT_EQ(b.syncQueueSize, 77u);
    EXPECT_EQ(b.syncQueueSize, a.syncQueueSize);
    // Walks the ids from OBJECT_ARRAY to MARKER_ARRAY one by one, comparing the loaded enabled
    // flags with the saved ones.
    for (int id = OBJECT_ARRAY; id <= MARKER_ARRAY; ++id) {
        EXPECT_EQ(EnabledFlag(loaded.parameters, MessageId(id)), EnabledFlag(saved.parameters, MessageId(id))) << id;
    }
    EXPECT_TRUE(EnabledFlag(loaded.parameters, OBJECT_ARRAY));
    // The freespace input stayed unchecked, so its flag loads as false.
    EXPECT_FALSE(EnabledFlag(loaded.parameters, IMAGE_FREESPACE));
    EXPECT_EQ(b.freespaceColor.red, 9);
    // 0.999 × 255 = 254.745 is saved and reloaded as 254.
    EXPECT_EQ(b.freespaceColor.alpha, 254);
    EXPECT_EQ(b.freespaceColor.alpha, a.freespaceColor.alpha);
    EXPECT_FLOAT_EQ(b.objectEffects.textScale, 1.5F);
    // Eight default classifications plus the one added.
    EXPECT_EQ(b.semanticSegmentationClassifications.size(), 9u);
    EXPECT_EQ(b.objectClassifications.size(), a.objectClassifications.size());
    EXPECT_EQ(loaded.vision->GetImageProperty()->GetDecoderProperty()->GetDecoderSelectionProperty()->getString(),
              "Intel Hardware Decoder");
    EXPECT_EQ(loaded.vision->GetImageProperty()->GetCroppingTypeProperty()->getString(), "Zoom");
    EXPECT_TRUE(loaded.vision->GetImageProperty()->GetTopCroppingProperty()->getHidden());
    EXPECT_FALSE(loaded.vision->GetImageProperty()->GetZoomFactorProperty()->getHidden());
    // The loaded topic also reaches the cell's combo box.
    EXPECT_EQ(loaded.cell->GetTopicCombobox()->currentText(), "/camera_front");
    DecoderProperty::globalSettingNum = 0;
}
