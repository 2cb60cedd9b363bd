// The object array display in rviz: its property tree, classification records, colour
// and info properties, configuration round trip, and objects sent by a client through
// the real `tarn` drawn by the test host and by the rviz program itself.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <ros/service.h>
#include <rviz/config.h>
#include <rviz/default_plugin/markers/arrow_marker.h>
#include <rviz/default_plugin/markers/shape_marker.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/vector_property.h>
#include <rviz/render_panel.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/yaml_config_writer.h>

#include "object_array/classification_property.h"
#include "object_array/classification_setting_property.h"
#include "object_array/object.h"
#include "object_array/object_array_display.h"
#include "object_array/object_array_settings.h"
#include "object_array/object_array_visual.h"
#include "object_array/object_info_property.h"
#include "object_array/polygon_color_property.h"
#include "object_array/text_marker.h"
#include "support/object_array.h"
#include "support/perception_bodies.h"
#include "support/queue_size.h"
#include "support/rviz_program.h"
#include "support/tarn_process.h"
#include "support/test_client.h"

namespace {

using namespace object_array_test;
using tarnview::ClassificationProperty;
using tarnview::ClassificationSettingProperty;
using tarnview::ObjectArrayDisplay;
using tarnview::ObjectColors;
using tarnview::PolygonColorProperty;

// Tests drive the object array display on a shared rviz test host: each test makes a display on
// the host's manager, feeds it either ROS messages from a publisher or packets sent through a tarn
// server, and waits until the display's object pool holds the expected count before checking
// statuses, marker messages, property values and painted pixels. The static frame and node handle
// are built once per suite, and the host is reset before and after every test, so displays never
// carry over. TarnObjectsTest adds a server on a free port and a connected client for each test.
// The last test saves a configuration, starts the rviz program on it, streams packets from a
// thread and inspects a screenshot; kObjectArrayType is the packet type given to every SendPacket
// call.
constexpr uint32_t kObjectArrayType = 19;

// Takes the colour by value and forces full alpha, so a check compares only red, green and blue;
// cuboid colours carry the record's alpha, such as 0.5, which the pool's colours need not match.
QColor Opaque(QColor c)
{
    c.setAlpha(255);
    return c;
}

class ObjectArrayDisplayTest : public ::testing::Test {
protected:
    // Runs once for the whole suite; SetUp refuses to start any test until this frame reports
    // Resolved.
    static void SetUpTestSuite()
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        frame = new ObjectsFrame(host.Manager());
        nodeHandle = new ros::NodeHandle;
    }

    void SetUp() override
    {
        ASSERT_TRUE(frame->Resolved());
        // Reset clears what earlier tests left on the shared host, then "map" becomes the fixed
        // frame for every test.
        host.Reset();
        host.Manager()->setFixedFrame("map");
    }
    // Resetting again here removes the test's displays even when the test body stopped at a failed
    // assertion.
    void TearDown() override { host.Reset(); }

    // With the default empty topic the display is named just "ObjectArray"; with a topic the
    // display renames itself, for example to "ObjectArray(/objects_size)".
    ObjectArrayDisplay* MakeDisplay(const QString& topic = QString())
    {
        return tarnview_test::CreateDisplay<ObjectArrayDisplay>(host.Manager(), "tarnview::ObjectArrayDisplay", "objects",
                                                                topic);
    }
    // The match is by prefix because the group's name carries its record count, as in
    // "Classification Setting (4)", and drops it when the group is empty; returns null when no
    // child matches or the match is not a ClassificationProperty.
    static ClassificationSettingProperty* Group(rviz::Display* display)
    {
        for (int i = 0; i < display->numChildren(); ++i) {
            if (display->childAt(i)->getName().startsWith("Classification Setting")) {
                return dynamic_cast<ClassificationSettingProperty*>(display->childAt(i));
            }
        }
        return nullptr;
    }
    // Dereferences Group's result unchecked, so the display must have the group; position is the
    // record's index among the group's children, not its classification value.
    static ClassificationProperty* Record(rviz::Display* display, int position)
    {
        return dynamic_cast<ClassificationProperty*>(Group(display)->childAt(position));
    }
    static const tarnview::ObjectPool* Pool(ObjectArrayDisplay* display) { return display->GetVisual()->GetPool(); }
    // Reads the i-th working object of the pool and dereferences it, so i must name an object the
    // pool holds.
    static const tarnview::Object& Drawn(ObjectArrayDisplay* display, size_t i)
    {
        return *Pool(display)->GetWorkingObjects().at(i);
    }
    // Publishes on the topic until the display draws `count` objects.
    bool PublishUntilDrawn(ros::Publisher& publisher, ObjectArrayDisplay* display,
                           const custom::ObjectArray::Ptr& message, size_t count)
    {
        // The wait for a subscriber only gives the subscription time to connect; its result is
        // ignored and publishing goes on regardless.
        host.WaitFor([&publisher]() { return publisher.getNumSubscribers() > 0; }, 5000);
        // Up to 50 rounds of publish-then-wait 200 ms, so about ten seconds at most; republishing
        // covers a message sent before the subscription was ready.
        for (int i = 0; i < 50; ++i) {
            publisher.publish(message);
            if (host.WaitFor([&]() { return Pool(display)->GetUsedSize() == count; }, 200)) {
                // A last 30 ms of events lets the drawing that follows the pool update finish
                // before the caller inspects it.
                host.ProcessEvents(30);
                return true;
            }
        }
        return false;
    }
    // Lays objects on a grid ten wide and three apart: x = 3*(i%10) - 12 runs from -12 to 15, y =
    // 3*(i/10), and the class cycles 0..3; for i = 13, x = -3, y = 3 and class 1.
    static std::vector<custom::Object> Objects(size_t n)
    {
        std::vector<custom::Object> objects;
        for (size_t i = 0; i < n; ++i) {
            objects.push_back(MakeObject(static_cast<double>(i % 10) * 3.0 - 12, static_cast<double>(i / 10) * 3.0,
                                         static_cast<uint8_t>(i % 4)));
        }
        return objects;
    }
    // Paints one property row into a 300 by 22 white image so tests can read single pixels, such
    // as (21, 10) in the group's notice arrow.
    static QImage Paint(const rviz::Property* property)
    {
        QImage image(300, 22, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, 22);
        property->paint(&painter, option);
        return image;
    }

    static ObjectsFrame* frame;
    static ros::NodeHandle* nodeHandle;
    // Every fixture holds the same host singleton that SetUpTestSuite used.
    tarnview_test::RvizTestHost& host = tarnview_test::RvizTestHost::Get();
};
ObjectsFrame* ObjectArrayDisplayTest::frame = nullptr;
ros::NodeHandle* ObjectArrayDisplayTest::nodeHandle = nullptr;

TEST_F(ObjectArrayDisplayTest, DrawsAtMostOneHundredAndReportsTheListSize)
{
    ObjectArrayDisplay* display = MakeDisplay("/objects_size");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getName(), "ObjectArray(/objects_size)");
    ros::Publisher publisher = nodeHandle->advertise<custom::ObjectArray>("/objects_size", 10);

    // 101 objects: the pool stops at 100 and the display posts one warning that names the received
    // size.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, MakeArray(Objects(101)), 100));
    host.ProcessEvents(50);
    auto statuses = Statuses(display);
    ASSERT_EQ(statuses.count("Incorrect objectList size"), 1U);
    EXPECT_EQ(statuses["Incorrect objectList size"].level, rviz::StatusProperty::Warn);
    EXPECT_EQ(statuses["Incorrect objectList size"].text, "The objectList's size [101] is too large, should less than 100.");

    // Exactly 100 is within the limit, so the warning is withdrawn; the wait's result is ignored
    // because the next check asserts it.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, MakeArray(Objects(100)), 100));
    host.WaitFor([&]() { return Statuses(display).count("Incorrect objectList size") == 0; }, 1000);
    EXPECT_EQ(Statuses(display).count("Incorrect objectList size"), 0U);

    // An empty array leaves the pool at 0 and nothing under the visual's scene node visible.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, MakeArray({}), 0));
    EXPECT_FALSE(AnyVisible(display->GetVisual()->GetSceneNode()));
}

TEST_F(ObjectArrayDisplayTest, OptionsRedrawTheKeptMessageAndDisableDropsIt)
{
    ObjectArrayDisplay* display = MakeDisplay();
    ASSERT_NE(display, nullptr);
    // The display's name follows its topic and falls back to the bare name when the topic is
    // emptied.
    display->subProp("Topic")->setValue("/somewhere");
    EXPECT_EQ(display->getName(), "ObjectArray(/somewhere)");
    display->subProp("Topic")->setValue("");
    EXPECT_EQ(display->getName(), "ObjectArray");
    // Changing options before any message draws nothing and fails nothing.
    display->subProp("Cuboid")->setValue(false);
    display->subProp("Cuboid")->setValue(true);
    display->subProp("Velocity")->subProp("Arrow Scale")->setValue("1; 1; 1");
    EXPECT_EQ(Pool(display)->GetUsedSize(), 0U);

    display->subProp("Topic")->setValue("/objects_options");
    ros::Publisher publisher = nodeHandle->advertise<custom::ObjectArray>("/objects_options", 10);
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, MakeArray(Objects(3)), 3));
    EXPECT_TRUE(AnyVisible(Drawn(display, 0).GetCubeNode()));

    display->subProp("Cuboid")->setValue(false);
    EXPECT_FALSE(AnyVisible(Drawn(display, 0).GetCubeNode()));
    display->subProp("Cuboid")->setValue(true);
    EXPECT_TRUE(AnyVisible(Drawn(display, 0).GetCubeNode()));

    rviz::Property* scale = display->subProp("Velocity")->subProp("Arrow Scale");
    // Typed vectors and the vector kept: "5; -1; 2" becomes (3, 0, 2), so x is held to at most 3
    // and y to at least 0, while in-range values pass unchanged.
    const struct {
        const char* typed;
        Ogre::Vector3 kept;
    } scales[] = {{"5; -1; 2", Ogre::Vector3(3, 0, 2)}, {"0.5; 0.25; 0.75", Ogre::Vector3(0.5F, 0.25F, 0.75F)}};
    for (const auto& s : scales) {
        scale->setValue(s.typed);
        // The property keeps the held vector, not the typed text, and the kept message is redrawn
        // at once without a new publication.
        EXPECT_EQ(static_cast<rviz::VectorProperty*>(scale)->getVector(), s.kept) << s.typed;
        const auto& arrow = Drawn(display, 0).GetVelocityMarker()->getMessage();
        ASSERT_TRUE(arrow);
        // The arrow's x scale is twice the kept x: typed 5 is kept as 3 and drawn as 6; typed 0.5
        // is drawn as 1.
        EXPECT_FLOAT_EQ(static_cast<float>(arrow->scale.x), 2.0F * s.kept.x) << s.typed;
        EXPECT_FLOAT_EQ(static_cast<float>(arrow->scale.z), s.kept.z) << s.typed;
    }
    // A colour change also redraws the kept message; green 255 arrives as color.g 1.0.
    display->subProp("Velocity")->subProp("Arrow Color")->setValue(QColor(0, 255, 0));
    EXPECT_FLOAT_EQ(Drawn(display, 0).GetVelocityMarker()->getMessage()->color.g, 1.0F);

    // Disable drops the kept message; enable draws nothing until a new one arrives.
    display->setEnabled(false);
    host.ProcessEvents(30);
    EXPECT_FALSE(AnyVisible(display->GetVisual()->GetSceneNode()));
    display->setEnabled(true);
    host.ProcessEvents(30);
    EXPECT_FALSE(AnyVisible(display->GetVisual()->GetSceneNode()));
    // Toggling an option with no kept message still draws nothing.
    display->subProp("Cuboid")->setValue(false);
    EXPECT_FALSE(AnyVisible(display->GetVisual()->GetSceneNode()));
    // The new message is drawn with the cuboid still off, so the polygon node shows for object 1.
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, MakeArray(Objects(2)), 2));
    EXPECT_TRUE(AnyVisible(Drawn(display, 1).GetPolygonNode()));
}

TEST_F(ObjectArrayDisplayTest, ReportsMissingDataAtTheFirstTick)
{
    ObjectArrayDisplay* display = MakeDisplay("/objects_nobody");
    ASSERT_NE(display, nullptr);
    QElapsedTimer timer;
    timer.start();
    // The wait allows 3 s but the check below demands the warning within 2 s, which shows it comes
    // on the first tick rather than late.
    ASSERT_TRUE(host.WaitFor([&]() { return Statuses(display).count("Data receiving failure") == 1; }, 3000));
    EXPECT_LT(timer.elapsed(), 2000);
    const auto statuses = Statuses(display);
    EXPECT_EQ(statuses.at("Data receiving failure").level, rviz::StatusProperty::Warn);
    EXPECT_EQ(statuses.at("Data receiving failure").text, "No ObjectArray data was received in the last 1 second.");
}

TEST_F(ObjectArrayDisplayTest, ClassificationGroupAddsRemovesAndLimitsRecords)
{
    ObjectArrayDisplay* display = MakeDisplay();
    ClassificationSettingProperty* group = Group(display);
    ASSERT_NE(group, nullptr);
    // A new display starts with four preset records and the count in the group's name.
    EXPECT_EQ(group->getName(), "Classification Setting (4)");
    EXPECT_EQ(group->getValue().toString(), "Click here to show the Add button");
    const char* names[] = {"unknown_obstacle", "pedestrian", "non_motorized_vehicle", "vehicle"};
    // Record i holds class i, the preset name, the pool's row i cuboid colour (alpha ignored) and
    // row i polygon colour (alpha compared).
    for (int i = 0; i < 4; ++i) {
        ClassificationProperty* record = Record(display, i);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetClassificationValue(), i);
        EXPECT_EQ(record->subProp("Text")->getValue().toString(), names[i]);
        EXPECT_EQ(Opaque(static_cast<rviz::ColorProperty*>(record->subProp("Cuboid Color"))->getColor()),
                  Opaque(ObjectColors::pool[i][0]));
        EXPECT_EQ(static_cast<PolygonColorProperty*>(record->subProp("Polygon Color"))->GetColor(),
                  ObjectColors::pool[i][1]);
    }
    // A record's value reads "class, text, alpha".
    EXPECT_EQ(Record(display, 0)->getValue().toString(), "0, unknown_obstacle, 0.5");
    // The notice icon is blue while records can be added.
    ASSERT_FALSE(QPixmap(":/icons/arrowNotice.png").isNull());
    ASSERT_FALSE(QPixmap(":/icons/arrowNoticeGray.png").isNull());
    // The pixel at (21, 10) lies in the arrow head of the group's painted icon.
    const QImage blue = Paint(group);
    EXPECT_EQ(blue.pixelColor(21, 10), QColor(53, 125, 205));  // in the arrow head

    // Parent widget and default style option for editors made by hand, as the tree view would make
    // them.
    QWidget view;
    QStyleOptionViewItem option;
    // The record editor's button removes its own record.
    auto clickRemove = [&](ClassificationProperty* record) {
        QWidget* editor = record->createEditor(&view, option);
        static_cast<rviz::LineEditWithButton*>(editor)->button()->click();
        // The record goes once the event loop handles deferred deletes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.ProcessEvents(20);
        delete editor;
    };
    // Returns whether the add button was enabled before and after its click; each call makes a
    // fresh editor and deletes it.
    auto clickAdd = [&]() {
        QWidget* editor = group->createEditor(&view, option);
        QPushButton* button = static_cast<rviz::LineEditWithButton*>(editor)->button();
        const bool enabled = button->isEnabled();
        button->click();
        const bool enabledAfter = button->isEnabled();
        delete editor;
        return std::make_pair(enabled, enabledAfter);
    };

    // Removing the record at position 2 leaves three records and the name follows the count.
    clickRemove(Record(display, 2));
    EXPECT_EQ(group->getName(), "Classification Setting (3)");
    EXPECT_EQ(group->numChildren(), 3);
    // The added record takes the freed value 2, sits at position 2 before value 3, gets the text
    // "not_configured" and the cuboid colour of pool row 2.
    clickAdd();
    ASSERT_EQ(group->numChildren(), 4);
    ClassificationProperty* added = Record(display, 2);
    EXPECT_EQ(added->GetClassificationValue(), 2);
    EXPECT_EQ(added->subProp("Text")->getValue().toString(), "not_configured");
    EXPECT_EQ(Opaque(static_cast<rviz::ColorProperty*>(added->subProp("Cuboid Color"))->getColor()),
              Opaque(ObjectColors::pool[2][0]));
    EXPECT_EQ(Record(display, 3)->GetClassificationValue(), 3);
    EXPECT_EQ(group->getName(), "Classification Setting (4)");

    // Same again with value 1: the gap it leaves is the value the next add takes.
    clickRemove(Record(display, 1));
    clickAdd();
    EXPECT_EQ(Record(display, 1)->GetClassificationValue(), 1);

    // Records beyond the presets still get pool colours: value 14 takes row 0's cuboid colour and
    // value 20 row 6's polygon colour.
    ClassificationProperty* fourteen = group->AddChildAndSetSignals(14);
    EXPECT_EQ(Opaque(static_cast<rviz::ColorProperty*>(fourteen->subProp("Cuboid Color"))->getColor()),
              Opaque(ObjectColors::pool[0][0]));
    ClassificationProperty* twenty = group->AddChildAndSetSignals(20);
    EXPECT_EQ(static_cast<PolygonColorProperty*>(twenty->subProp("Polygon Color"))->GetColor(),
              ObjectColors::pool[6][1]);
    // A cuboid colour from GetColor carries alpha 0.5; an unknown colour column gives opaque
    // white.
    EXPECT_NEAR(ObjectColors::GetColor(14, ObjectColors::CUBE).alphaF(), 0.5, 1e-4);
    EXPECT_EQ(ObjectColors::GetColor(3, static_cast<ObjectColors::ColorCol>(7)), QColor(255, 255, 255, 255));

    // Up to 255 records: the button that adds the 255th disables itself, later editors
    // start disabled and the icon turns grey.
    int value = 21;
    while (group->numChildren() < 254) {
        group->AddChildAndSetSignals(static_cast<unsigned int>(value++));
    }
    // The last allowed add sees the button enabled before its click and disabled after it, and the
    // group stops at 255.
    const auto last = clickAdd();
    EXPECT_TRUE(last.first);
    EXPECT_FALSE(last.second);
    EXPECT_EQ(group->numChildren(), 255);
    // A fresh editor's button starts disabled, and clicking it adds nothing.
    EXPECT_FALSE(clickAdd().first);
    EXPECT_EQ(group->numChildren(), 255);
    // At the limit the icon pixel that was blue paints grey.
    EXPECT_EQ(Paint(group).pixelColor(21, 10), QColor(200, 200, 200));

    // DeleteAllChildren empties the group and its name loses the count.
    group->DeleteAllChildren();
    EXPECT_EQ(group->getName(), "Classification Setting");
    EXPECT_EQ(group->numChildren(), 0);
}

TEST_F(ObjectArrayDisplayTest, RowEditorMovesEntriesAndRefusesBadRows)
{
    ObjectArrayDisplay* display = MakeDisplay("/objects_rows");
    ros::Publisher publisher = nodeHandle->advertise<custom::ObjectArray>("/objects_rows", 10);
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, MakeArray({MakeObject(0, 0, 0)}), 1));
    ClassificationProperty* record = Record(display, 0);
    EXPECT_EQ(record->getValue().toString(), "0, unknown_obstacle, 0.5");

    // A valid "class, text, alpha" row changes the record's class but keeps it at position 0.
    EXPECT_TRUE(record->setValue("5, truck, 0.8"));
    EXPECT_EQ(record->GetClassificationValue(), 5);
    EXPECT_EQ(record->getValue().toString(), "5, truck, 0.8");
    EXPECT_EQ(Group(display)->childAt(0), record);
    // The object of class 0 is now unclassified: white and labelled with its number.
    const auto& cube = Drawn(display, 0).GetCubeMarker()->getMessage();
    EXPECT_FLOAT_EQ(cube->color.r, 1.0F);
    EXPECT_EQ(Drawn(display, 0).GetInfoMarker()->getMessage()->text.substr(0, 2), "0\n");

    // Only three comma-separated fields with non-empty text are accepted; a refused row leaves the
    // record's value as it was.
    EXPECT_FALSE(record->setValue("5, truck"));
    EXPECT_FALSE(record->setValue("5, , 0.8"));
    EXPECT_FALSE(record->setValue("6, a,b, 0.8"));
    EXPECT_EQ(record->getValue().toString(), "5, truck, 0.8");

    // A value held by another record stays where it was; text and alpha still apply.
    ClassificationProperty* second = Record(display, 1);
    // Value 0 was freed when the first record moved to 5, so the second record can take it; 3 is
    // still held by the fourth record.
    EXPECT_TRUE(second->setValue("0, car, 0.3"));
    EXPECT_EQ(second->GetClassificationValue(), 0);
    EXPECT_TRUE(second->setValue("3, truck, 0.9"));
    EXPECT_EQ(second->GetClassificationValue(), 0);
    EXPECT_EQ(second->getValue().toString(), "0, truck, 0.9");

    // The cuboid colour's Alpha feeds the row's alpha and the drawn cube of object 0, which the
    // second record now classifies.
    second->subProp("Cuboid Color")->subProp("Alpha")->setValue(0.2);
    EXPECT_EQ(second->getValue().toString(), "0, truck, 0.2");
    EXPECT_FLOAT_EQ(Drawn(display, 0).GetCubeMarker()->getMessage()->color.a, 0.2F);
    EXPECT_EQ(Drawn(display, 0).GetInfoMarker()->getMessage()->text.substr(0, 6), "truck\n");

    // Enabled rows paint their colours; a disabled display greys them.
    const QImage enabled = Paint(second);
    // The second record keeps the cuboid colour of pool row 1 that it started with, even though
    // its class is now 0.
    EXPECT_EQ(enabled.pixelColor(12, 11), Opaque(ObjectColors::pool[1][0]));
    display->setEnabled(false);
    const QImage disabled = Paint(second);
    EXPECT_EQ(disabled.pixelColor(12, 11), QColor(200, 200, 200));
    EXPECT_EQ(disabled.pixelColor(30, 11), QColor(200, 200, 200));
}

TEST_F(ObjectArrayDisplayTest, PolygonColourEditorAndDialog)
{
    ObjectArrayDisplay* display = MakeDisplay();
    ClassificationProperty* record = Record(display, 0);
    auto* colour = static_cast<PolygonColorProperty*>(record->subProp("Polygon Color"));
    QWidget view;
    QStyleOptionViewItem option;
    // Counts changed() signals to show which editor inputs reach the property.
    QSignalSpy changes(colour, SIGNAL(changed()));

    // Typed text applies at once; an invalid text keeps the last valid colour.
    auto* editor = static_cast<tarnview::PolygonColorEditor*>(colour->createEditor(&view, option));
    // Setting the text the property already shows emits nothing.
    editor->setText(colour->getValue().toString());
    EXPECT_EQ(changes.count(), 0) << "the unchanged text changes nothing";
    // Valid text reaches both the property and the editor's own colour field.
    editor->setText("255; 0; 0");
    EXPECT_EQ(colour->GetColor(), QColor(255, 0, 0));
    EXPECT_EQ(editor->color, QColor(255, 0, 0));
    // A two-part text is not applied: property and its text keep the last valid colour.
    editor->setText("255; 0");
    EXPECT_EQ(colour->GetColor(), QColor(255, 0, 0));
    EXPECT_EQ(colour->getValue().toString(), "255; 0; 0");
    EXPECT_FALSE(colour->setValue("not a colour"));
    EXPECT_EQ(colour->GetColor(), QColor(255, 0, 0));

    // The dialog previews live; cancel restores, accept keeps.
    auto runDialog = [&](const QColor& tried, bool accept) {
        auto* e = static_cast<tarnview::PolygonColorEditor*>(colour->createEditor(&view, option));
        QColor seen;
        QTimer::singleShot(50, [&]() {
            QColorDialog* dialog = colour->GetColorDialog();
            if (dialog == nullptr) {
                return;
            }
            dialog->setCurrentColor(QColor(1, 2, 3));
            dialog->setCurrentColor(tried);
            seen = colour->GetColor();
            accept ? dialog->accept() : dialog->reject();
        });
        e->button()->click();
        host.ProcessEvents(20);
        return seen;
    };
    // Cancelling previews blue but puts red back; accepting keeps green.
    EXPECT_EQ(runDialog(QColor(0, 0, 255), false), QColor(0, 0, 255));
    EXPECT_EQ(colour->GetColor(), QColor(255, 0, 0));
    EXPECT_EQ(runDialog(QColor(0, 128, 0), true), QColor(0, 128, 0));
    EXPECT_EQ(colour->GetColor(), QColor(0, 128, 0));

    // Twenty cancelled dialogs must leave no QColorDialog alive and the accepted colour in place.
    for (int i = 0; i < 20; ++i) {
        runDialog(QColor(i, i, i), false);
    }
    host.ProcessEvents(50);
    int dialogs = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        dialogs += qobject_cast<QColorDialog*>(widget) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(colour->GetColor(), QColor(0, 128, 0));
    delete editor;
}

TEST_F(ObjectArrayDisplayTest, ObjectInfoSwitches)
{
    ObjectArrayDisplay* display = MakeDisplay("/objects_info");
    auto* info = dynamic_cast<tarnview::ObjectInfoProperty*>(display->subProp("Object Info"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->getBool());
    // From index 2 on every child is a switch; only the three named ones start on.
    ASSERT_EQ(info->numChildren(), 12);
    const char* on[] = {"Classification", "Velocity", "Track ID"};
    for (int i = 2; i < 12; ++i) {
        const QString name = info->childAt(i)->getName();
        const bool expected = name == on[0] || name == on[1] || name == on[2];
        EXPECT_EQ(info->childAt(i)->getValue().toBool(), expected) << name.toStdString();
    }
    EXPECT_EQ(info->subProp("Text Scale")->getValue().toFloat(), 1.0F);
    EXPECT_EQ(static_cast<rviz::ColorProperty*>(info->subProp("Text Color"))->getColor(), QColor(255, 255, 255));

    ros::Publisher publisher = nodeHandle->advertise<custom::ObjectArray>("/objects_info", 10);
    ASSERT_TRUE(PublishUntilDrawn(publisher, display, MakeArray({MakeObject(0, 0, 1)}), 1));
    // The label lists one line per enabled switch: class name, speed and track id of the object
    // from MakeObject.
    EXPECT_EQ(Drawn(display, 0).GetInfoMarker()->getMessage()->text, "pedestrian\nVelocity: 2\nTrack Id: 11\n");

    // Each switch change emits SubChanged once and redraws the label with the object id inserted
    // before the track id.
    QSignalSpy sub(info, SIGNAL(SubChanged()));
    info->subProp("Object ID")->setValue(true);
    EXPECT_EQ(sub.count(), 1);
    EXPECT_EQ(Drawn(display, 0).GetInfoMarker()->getMessage()->text,
              "pedestrian\nVelocity: 2\nObject Id: 7\nTrack Id: 11\n");

    // Text scale 4.0 is held to 3.0, and the label marker's height uses the held value.
    info->subProp("Text Scale")->setValue(4.0);
    EXPECT_EQ(info->subProp("Text Scale")->getValue().toFloat(), 3.0F);
    EXPECT_EQ(Drawn(display, 0).GetInfoMarker()->getMessage()->scale.z, 3.0);

    // Turning the whole group off greys all twelve children and hides the label node, but keeps
    // each switch's value for later.
    info->setValue(false);
    for (int i = 0; i < 12; ++i) {
        EXPECT_FALSE(info->childAt(i)->getViewFlags(0) & Qt::ItemIsEnabled) << i;
    }
    EXPECT_FALSE(AnyVisible(Drawn(display, 0).GetInfoNode()));
    EXPECT_TRUE(info->subProp("Object ID")->getValue().toBool());
}

// Writes the configuration as YAML text for string searches and for reloading.
std::string ToYaml(const rviz::Config& config)
{
    rviz::YamlConfigWriter writer;
    return writer.writeString(config).toStdString();
}

// Parses YAML into a fresh Config; parse errors are not checked, so a bad text yields whatever the
// reader filled.
rviz::Config FromYaml(const std::string& text)
{
    rviz::YamlConfigReader reader;
    rviz::Config config;
    reader.readString(config, QString::fromStdString(text));
    return config;
}

TEST_F(ObjectArrayDisplayTest, ConfigurationRoundTripAndHostileFiles)
{
    ObjectArrayDisplay* first = MakeDisplay("/objects_saved");
    // 255 is a valid class value to save, and the text after it is stored with the record.
    Record(first, 1)->setValue("255, edge, 1");
    // UTF-8 text must survive the YAML round trip byte for byte.
    Record(first, 2)->subProp("Text")->setValue(QString::fromUtf8("Radfahrer \xC3\xA4"));
    static_cast<PolygonColorProperty*>(Record(first, 3)->subProp("Polygon Color"))->setValue("1; 2; 3");
    first->subProp("Polygon")->setValue(false);
    first->subProp("Object Info")->subProp("Center")->setValue(true);
    rviz::Config saved;
    first->save(saved);
    const std::string yaml = ToYaml(saved);
    // The save uses the plain key "Classification Setting" without the count, and the plain
    // display name without the topic.
    EXPECT_NE(yaml.find("Classification Setting:"), std::string::npos) << yaml;
    EXPECT_EQ(yaml.find("Classification Setting ("), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("Name: ObjectArray\n"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("Class: tarnview::ObjectArrayDisplay"), std::string::npos) << yaml;

    ObjectArrayDisplay* second = MakeDisplay();
    // Loading restores the topic-bearing name, the four records, the edited colours and both
    // switches.
    second->load(FromYaml(yaml));
    EXPECT_EQ(second->getName(), "ObjectArray(/objects_saved)");
    ClassificationSettingProperty* group = Group(second);
    ASSERT_EQ(group->numChildren(), 4);
    EXPECT_EQ(group->getName(), "Classification Setting (4)");
    EXPECT_EQ(Record(second, 0)->getValue().toString(), "0, unknown_obstacle, 0.5");
    EXPECT_EQ(Record(second, 1)->getValue().toString(), "255, edge, 1");
    EXPECT_EQ(Record(second, 2)->subProp("Text")->getValue().toString(), QString::fromUtf8("Radfahrer \xC3\xA4"));
    EXPECT_EQ(static_cast<PolygonColorProperty*>(Record(second, 3)->subProp("Polygon Color"))->GetColor(),
              QColor(1, 2, 3));
    // Editing the polygon colour leaves the record's cuboid colour at pool row 3.
    EXPECT_EQ(Opaque(static_cast<rviz::ColorProperty*>(Record(second, 3)->subProp("Cuboid Color"))->getColor()),
              Opaque(ObjectColors::pool[3][0]));
    EXPECT_FALSE(second->subProp("Polygon")->getValue().toBool());
    EXPECT_TRUE(second->subProp("Object Info")->subProp("Center")->getValue().toBool());

    // Without the group's entry: no records, not even the presets.
    ObjectArrayDisplay* empty = MakeDisplay();
    empty->load(FromYaml("Class: tarnview::ObjectArrayDisplay\nTopic: /x\n"));
    EXPECT_EQ(Group(empty)->numChildren(), 0);
    EXPECT_EQ(Group(empty)->getName(), "Classification Setting");

    // A huge count with 300 records present: 255 at most, at once.
    std::ostringstream huge;
    // The group's entry claims 2000000000 records while 300 are listed; loading must stop at 255
    // and finish in under ten seconds.
    huge << "Classification Setting:\n  Value: 2000000000\n";
    for (int i = 0; i < 300; ++i) {
        huge << "  Classification" << i << ":\n    Value: " << i % 256 << "\n    Text: t" << i << "\n";
    }
    ObjectArrayDisplay* big = MakeDisplay();
    QElapsedTimer timer;
    timer.start();
    big->load(FromYaml(huge.str()));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(Group(big)->numChildren(), 255);
    EXPECT_EQ(Group(big)->getName(), "Classification Setting (255)");

    // Duplicate, missing, out-of-range and 255 saved values: every record its own entry.
    ObjectArrayDisplay* odd = MakeDisplay();
    odd->load(FromYaml("Classification Setting:\n  Value: 5\n"
                       "  Classification0: {Value: 3, Text: a}\n"
                       "  Classification1: {Value: 3, Text: b}\n"
                       "  Classification2: {Text: c}\n"
                       "  Classification3: {Value: 255, Text: d}\n"
                       "  Classification4: {Value: 900, Text: e}\n"));
    ClassificationSettingProperty* oddGroup = Group(odd);
    ASSERT_EQ(oddGroup->numChildren(), 5);
    std::vector<int> values;
    for (int i = 0; i < 5; ++i) {
        values.push_back(Record(odd, i)->GetClassificationValue());
    }
    // 900 is brought into 0..255 as rviz's value property does; 255 is taken by then.
    EXPECT_EQ(values, (std::vector<int>{3, 0, 1, 255, 2}));
    // A record moved off a duplicate value keeps its own text and the default alpha 0.5.
    EXPECT_EQ(Record(odd, 1)->getValue().toString(), "0, b, 0.5");
    EXPECT_EQ(Record(odd, 3)->getValue().toString(), "255, d, 0.5");
}

// A display's part of a saved .rviz file.
QString SavedDisplay(const QString& topic, const char* queueSize = nullptr)
{
    // The optional queue size is passed along with the base text to WithQueueSize.
    return tarnview_test::WithQueueSize(
        QString("Class: tarnview::ObjectArrayDisplay\nEnabled: true\nName: ObjectArray\nTopic: %1\n").arg(topic),
        queueSize);
}

// "Queue Size" is rviz's own property of the display, shown once with the display's help: a
// saved value comes back held within 5 to 10000 and is saved again under the same key.
TEST_F(ObjectArrayDisplayTest, QueueSizeIsRestoredAndSavedUnderItsKey)
{
    // The helper gets a factory for fresh displays, the saved text and the exact help text the
    // shown property must carry.
    tarnview_test::ExpectQueueSizeRestoredAndSaved(
        [this]() { return MakeDisplay(); }, SavedDisplay("/objects_saved_queue"),
        "Advanced: set the size of the incoming ObjectArray message queue. Increasing this is useful if your "
        "incoming TF data is delayed significantly from your ObjectArray, but it can greatly increase memory usage "
        "if the messages are big. The default value is 10, and the value can range from 5 to 10,000.");
}

// A change of "Queue Size" subscribes anew with that queue. A burst published while rviz runs
// no callbacks is cut by the subscription's queue to its newest messages, so as many are drawn
// as the queue holds, the last of the burst last.
TEST_F(ObjectArrayDisplayTest, QueueSizeChangeResubscribesWithTheNewQueue)
{
    ObjectArrayDisplay* display = MakeDisplay();
    ASSERT_NE(display, nullptr);
    // The loaded configuration sets the queue to 5 before any burst.
    display->load(tarnview_test::FromYaml(SavedDisplay("/objects_queue", "5")));
    rviz::Property* queue = tarnview_test::ShownQueueSize(display);
    ASSERT_NE(queue, nullptr);
    // The publisher's own queue of 100 is larger than any tested subscription queue, so the cut
    // happens on the display's side.
    ros::Publisher publisher = nodeHandle->advertise<custom::ObjectArray>("/objects_queue", 100);
    // Two objects first; then a burst of such arrays closed by one of four, which is drawn after
    // all the burst's others that the queue kept.
    const auto drawn = [display](size_t count) {
        return [display, count] { return Pool(display)->GetUsedSize() == count; };
    };
    const auto drawnOfBurst = [&]() {
        return tarnview_test::TakenOfBurst(display, publisher, MakeArray(Objects(2)), MakeArray(Objects(4)), drawn(2),
                                           drawn(4));
    };
    // The result equals the queue size each time: 5 as loaded, then 12 after growing, then 6 after
    // shrinking.
    EXPECT_EQ(drawnOfBurst(), 5);
    queue->setValue(12);
    EXPECT_EQ(drawnOfBurst(), 12);
    queue->setValue(6);
    EXPECT_EQ(drawnOfBurst(), 6);
}

// ---- Real data through the real server ------------------------------------------------

PerceptionTest::ObjectRecord Record19(int i, bool bad)
{
    PerceptionTest::ObjectRecord o;
    o.frameId = "objects";
    o.objectId = i;
    o.trackId = 40 + i;
    o.existenceProbability = 0.9;
    o.classification = static_cast<uint8_t>(i % 4);
    o.classificationConfidence = 0.8;
    const double x = -6.0 + (i % 5) * 3.0;
    const double y = (i / 5) * 4.5 - 2.0;
    o.center = {bad ? 70000.0 : x, y, 0.8};
    o.size = {2.4, 1.2, 1.6};
    o.orientation = 0.25 * i;
    const double c = std::cos(o.orientation);
    const double s = std::sin(o.orientation);
    for (const auto& corner : {std::make_pair(-1.5, -0.8), std::make_pair(1.5, -0.8), std::make_pair(1.5, 0.8),
                               std::make_pair(-1.5, 0.8)}) {
        o.polygon.push_back({x + corner.first * c - corner.second * s, y + corner.first * s + corner.second * c, 0.0});
    }
    // For i = 2 the velocity is (1.9, 1, 0), whose length 2.147 shows as "Velocity: 2.15"; trackId
    // is 42.
    o.linear = {1.5 + 0.2 * i, (i % 3) - 1.0, 0.0};
    o.text = "object " + std::to_string(i);
    return o;
}

// Object ids repeat every ten records, so 101 records reuse ids 0..9; only the record whose index
// equals bad gets the far centre, and -1 marks none.
std::vector<uint8_t> Body(size_t count, int bad)
{
    std::vector<PerceptionTest::ObjectRecord> records;
    for (size_t i = 0; i < count; ++i) {
        records.push_back(Record19(static_cast<int>(i % 10), static_cast<int>(i) == bad));
    }
    return PerceptionTest::ObjectArrayBody("objects", records);
}

class TarnObjectsTest : public ObjectArrayDisplayTest {
protected:
    // Each test starts its own server on a free port, shows the server's output if it fails to
    // start, and connects the client to it locally.
    void SetUp() override
    {
        ObjectArrayDisplayTest::SetUp();
        port = tarn_test::FreePort();
        ASSERT_TRUE(tarn.StartServer(port)) << tarn.Output();
        ASSERT_TRUE(client.Connect("127.0.0.1", port));
    }

    uint16_t port = 0;
    tarn_test::TarnProcess tarn;
    tarn_test::TestClient client;
};

TEST_F(TarnObjectsTest, ObjectsSentThroughTarnAreDrawn)
{
    ObjectArrayDisplay* display = MakeDisplay("/objects");
    ASSERT_NE(display, nullptr);
    display->subProp("Object Info")->subProp("Text Scale")->setValue(0.45);
    // Camera distance, pitch and yaw frame the ten objects for the saved screenshot.
    rviz::ViewController* view = host.Manager()->getViewManager()->getCurrent();
    view->subProp("Distance")->setValue(24.0);
    view->subProp("Pitch")->setValue(0.85);
    view->subProp("Yaw")->setValue(0.5);
    bool drawn = false;
    // Up to 100 sends, each followed by a 100 ms wait, since the server and subscription may not
    // be ready for the first packets.
    for (int i = 0; i < 100 && !drawn; ++i) {
        ASSERT_TRUE(client.SendPacket(kObjectArrayType, "/objects", Body(10, 7)));
        drawn = host.WaitFor([&]() { return Pool(display)->GetUsedSize() == 10; }, 100);
    }
    ASSERT_TRUE(drawn) << tarn.Output();
    host.ProcessEvents(800);
    // Only object 7 is reported, for its centre X at 70000.
    const auto statuses = ObjectStatuses(display);
    EXPECT_EQ(statuses.size(), 1U);
    EXPECT_EQ(statuses.count("Incorrect object[7].objectBoxCenter.X"), 1U);
    // The out-of-range centre hides object 7's cuboid, while its polygon, built from valid
    // corners, is still drawn.
    EXPECT_TRUE(AnyVisible(Drawn(display, 7).GetPolygonNode()));
    EXPECT_FALSE(AnyVisible(Drawn(display, 7).GetCubeNode()));
    EXPECT_EQ(Drawn(display, 2).GetInfoMarker()->getMessage()->text, "non_motorized_vehicle\nVelocity: 2.15\nTrack Id: 42\n");
    const QImage image = tarnview_test::GrabWidget(host.Panel());
    EXPECT_TRUE(image.save(tarnview_test::OutputPath("object_array_tarn.png"), "PNG"));

    // 101 records through tarn give the same size warning and the same cap of 100 as the ROS
    // publisher did.
    ASSERT_TRUE(client.SendPacket(kObjectArrayType, "/objects", Body(101, -1)));
    ASSERT_TRUE(host.WaitFor([&]() { return Statuses(display).count("Incorrect objectList size") == 1; }, 5000));
    EXPECT_EQ(Statuses(display).at("Incorrect objectList size").text,
              "The objectList's size [101] is too large, should less than 100.");
    EXPECT_EQ(Pool(display)->GetUsedSize(), 100U);
}

// The rviz program on a saved configuration: creates the display without a pluginlib
// error and draws what a client sends through tarn (screenshot of the X display).
TEST_F(TarnObjectsTest, RvizProgramLoadsTheSavedDisplayAndDrawsTarnData)
{
    const std::string config = tarnview_test::OutputPath("objects.rviz").toStdString();
    const std::string log = tarnview_test::OutputPath("rviz_objects.log").toStdString();
    const std::string shot = tarnview_test::OutputPath("rviz_objects.png").toStdString();
    {
        // The display's part is what the display itself saves.
        ObjectArrayDisplay* source = MakeDisplay("/objects");
        ASSERT_NE(source, nullptr);
        source->subProp("Object Info")->subProp("Text Scale")->setValue(0.5);
        rviz::Config root;
        // The file holds a grid display, the display's own saved part and an orbit view matching
        // the one the host test used.
        rviz::Config manager = tarnview_test::RvizConfigFrame(root);
        rviz::Config displays = manager.mapMakeChild("Displays");
        rviz::Config grid = displays.listAppendNew();
        grid.mapSetValue("Class", "rviz/Grid");
        grid.mapSetValue("Enabled", true);
        grid.mapSetValue("Name", "Grid");
        source->save(displays.listAppendNew());
        rviz::Config view = manager.mapMakeChild("Views").mapMakeChild("Current");
        view.mapSetValue("Class", "rviz/Orbit");
        view.mapSetValue("Distance", 24.0);
        view.mapSetValue("Pitch", 0.85);
        view.mapSetValue("Yaw", 0.5);
        rviz::YamlConfigWriter writer;
        writer.writeFile(root, QString::fromStdString(config));
        ASSERT_FALSE(writer.error()) << writer.errorMessage().toStdString();
        // Reset removes the source display, so only the rviz program subscribes to the topic
        // afterwards.
        host.Reset();
    }
    // A negative return means the program could not be started.
    const pid_t child = tarnview_test::StartRviz(config, "rviz_objects", log);
    ASSERT_GE(child, 0);
    // Data flows all the time, at 10 Hz, as from a vehicle.
    std::atomic<bool> sending{true};
    // SendPacket results are ignored here; the screenshot check below shows whether data arrived.
    std::thread sender([&]() {
        while (sending) {
            client.SendPacket(kObjectArrayType, "/objects", Body(10, 7));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    int status = 0;
    bool exited = false;
    // Keeps the host's event loop running while waiting for the program to come up.
    const auto serve = [this] { host.ProcessEvents(250); };
    const bool up = tarnview_test::WaitForRviz(child, "rviz_objects", serve, status, exited);
    // Five more seconds let the program draw streamed data, then ffmpeg grabs one 1400 by 900
    // frame of the X display into shot.
    if (up) {
        host.ProcessEvents(5000);
        const std::string grab = "ffmpeg -loglevel error -y -f x11grab -video_size 1400x900 -i \"$DISPLAY\"+0,0 "
                                 "-frames:v 1 '" + shot + "'";
        EXPECT_EQ(std::system(grab.c_str()), 0);
    }
    // The sender stops and joins before the program is stopped, so no send races the teardown.
    sending = false;
    sender.join();
    if (!exited) {
        tarnview_test::StopRviz(child, status);
    }
    const std::string text = tarnview_test::ReadTextFile(log);
    EXPECT_FALSE(exited) << text;
    EXPECT_TRUE(up) << text;
    // A log line fails the test when it holds one word from each list; the cut words match either
    // case of their first letter.
    for (const std::string& line :
         tarnview_test::LogLinesWithBoth(text, {"ERROR", "ailed to load"}, {"tarnview", "luginlib", "ObjectArray"})) {
        ADD_FAILURE() << line;
    }
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    // Counts strongly magenta pixels (red and blue above 150, green below 90); the failure message
    // ties them to the velocity arrow.
    int magenta = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            magenta += (c.red() > 150 && c.blue() > 150 && c.green() < 90) ? 1 : 0;
        }
    }
    EXPECT_GT(magenta, 50) << "no velocity arrow on screen";
}

}  // namespace
