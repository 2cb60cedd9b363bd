// The route editor widgets and the route planner panel in rviz's own main window, with a real
// roscore: point texts through the editor to the route data and the topics, the editor's
// states and rows under QTest, and the panel's rows, configuration and sending.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <OgreCamera.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>
#include <geometry_msgs/PointStamped.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <rviz/config.h>
#include <rviz/display.h>
#include <rviz/render_panel.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/visualization_frame.h>
#include <rviz/visualization_manager.h>
#include <visualization_msgs/Marker.h>

#include "route_planner/route_planner_panel.h"
#include "route_planner/route_widget.h"
#include "support/cout_capture.h"
#include "support/rviz_main_window.h"
#include "support/rviz_yaml.h"
#include "support/rviz_test_host.h"

namespace {

using tarnview::RoutePlannerPanel;
using tarnview::RouteWidget;
using tarnview_test::RvizMainWindow;

// Every message of one topic, received on a spinner thread of its own.
template <class M>
class Recorder {
public:
    // Callbacks go to this object's own queue, not the global one, so the one-thread spinner
    // delivers messages while the test thread blocks in Qt event processing or waits; the queue
    // size of 1000 keeps bursts such as marker streams from being dropped.
    explicit Recorder(const std::string& topic) : spinner_(1, &queue_)
    {
        ros::NodeHandle nh;
        nh.setCallbackQueue(&queue_);
        subscriber_ = nh.subscribe(topic, 1000, &Recorder::OnMessage, this);
        spinner_.start();
    }
    // The subscriber is shut down before the spinner stops, so no new callback is queued against a
    // recorder that is being destroyed.
    ~Recorder()
    {
        subscriber_.shutdown();
        spinner_.stop();
    }
    // Runs on the spinner thread, hence the lock shared with Messages and Count, which the test
    // thread calls while polling.
    void OnMessage(const M& msg)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(msg);
    }
    // Returns a copy taken under the lock, so callers can index it while new messages keep
    // arriving.
    std::vector<M> Messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_.size();
    }
    // Tests wait for this before publishing, because a message published before the subscriber is
    // connected to its publisher is not received.
    bool Connected() const { return subscriber_.getNumPublishers() > 0; }

private:
    ros::CallbackQueue queue_;
    ros::AsyncSpinner spinner_;
    ros::Subscriber subscriber_;
    mutable std::mutex mutex_;
    std::vector<M> messages_;
};

// Opens the main window with a "map" fixed frame and an orbit view looking down on the origin from
// 40 units; every helper and test reaches the window through this call.
RvizMainWindow& Window()
{
    return RvizMainWindow::Open(tarnview_test::MainWindowConfig(
        {}, "map", "rviz/Orbit",
        {"Distance: 40", "Focal Point:", "  X: 0", "  Y: 0", "  Z: 0", "Pitch: 1.1", "Yaw: 0.8",
         "Near Clip Distance: 0.01", "Target Frame: <Fixed Frame>"}));
}

// Both parameters are deleted first, so SetOffsets(false) leaves no offset at all rather than a
// zero one; the tests use offsets to check the shift between map coordinates and scene positions.
void SetOffsets(bool set, double x = 0.0, double y = 0.0)
{
    ros::NodeHandle nh;
    nh.deleteParam("offsetX");
    nh.deleteParam("offsetY");
    if (set) {
        nh.setParam("offsetX", x);
        nh.setParam("offsetY", y);
    }
}

// A panel docked in the main window as rviz docks it, initialised on the window's manager.
RoutePlannerPanel* MakePanel(const QString& name)
{
    // The window must exist before the panel is added to its frame and initialised on its manager;
    // the 50 ms of event processing lets the dock and panel lay out before use.
    Window();
    auto* panel = new RoutePlannerPanel();
    Window().Frame()->addPane(name, panel, Qt::RightDockWidgetArea);
    panel->initialize(Window().Manager());
    Window().ProcessEvents(50);
    return panel;
}

// The panel and its Marker display are built once, on the first call; later calls return the same
// panel, so tests share it and SetUp empties it instead.
RoutePlannerPanel& Panel()
{
    static RoutePlannerPanel* panel = [] {
        RoutePlannerPanel* made = MakePanel("Route Planner");
        rviz::Display* markers = Window().Manager()->createDisplay("rviz/Marker", "Route texts", true);
        // The Marker display listens on SendPoint, the topic the toggle test records, so route
        // texts published there are drawn in the screenshots.
        markers->subProp("Marker Topic")->setValue("SendPoint");
        return made;
    }();
    return *panel;
}

void RemoveAllRoutes(RoutePlannerPanel& panel)
{
    // Always deletes row 0 until the list is empty; each handler call must remove one row, or this
    // loop never ends.
    while (panel.GetListWidget()->count() > 0) {
        panel.SendDeleteItemSignalHandler(*panel.GetListWidget()->item(0));
    }
    Window().ProcessEvents(20);
}

// Tests compare the returned text with "true" for an accepted field and "false" for one marked as
// bad.
QString Verify(QWidget* widget)
{
    return widget->property("VerifyProperty").toString();
}

// A route editor alone, parented to a plain window.
struct LoneEditor {
    // The editor is parented to window, so the window's destruction deletes it; Init must be
    // called before the editor is used.
    LoneEditor()
    {
        window.resize(400, 700);
        editor = new RouteWidget(Window().Manager(), &window);
        editor->Init();
        window.show();
        Window().ProcessEvents(20);
    }
    // Declared before editor, so it exists when the constructor parents the editor to it.
    QWidget window;
    RouteWidget* editor = nullptr;
};

// ok is an out parameter so table rows can check both the result and the coordinates from one
// call.
geometry_msgs::Point Parsed(const QString& text, bool& ok)
{
    geometry_msgs::Point point;
    ok = tarnview::ParseRoutePoint(text, point);
    return point;
}

class RoutePlannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Panel comes first so the shared panel exists before offsets are cleared and its rows are
        // removed.
        Panel();
        SetOffsets(false);
        QApplication::setActiveWindow(Window().Frame());
        // The mouse comes back into the main window: a case that left it over the 3D view
        // does not keep the manager believing so.
        QEvent enter(QEvent::Enter);
        // A synthetic Enter event on the frame stands in for the mouse coming back from the 3D
        // view.
        QApplication::sendEvent(Window().Frame(), &enter);
        // Each test starts from an empty list, which the add test relies on when it expects
        // "Total:  0".
        RemoveAllRoutes(Panel());
    }
    void TearDown() override { SetOffsets(false); }

    // A new route at row 0 in edit mode.
    RouteWidget* AddRouteInEditMode(RoutePlannerPanel& panel)
    {
        // New routes are inserted at row 0, so the route just added is always GetRouteWidget(0).
        panel.GetAddButton()->click();
        RouteWidget* editor = panel.GetRouteWidget(0);
        editor->ClickEditButton();
        return editor;
    }
};

// ---- point texts -------------------------------------------------------------

TEST(RoutePointTextTest, ChecksAndParsesInDouble)
{
    struct Case {
        const char* text;
        bool ok;
        double x, y, z;
    };
    // Rows with ok false need no coordinates; in range texts parse as given, while x and y beyond
    // 30000000 and z beyond 10000 are clamped, e.g. 40000000 becomes 30000000 and -20000 becomes
    // -10000; 1e40, nan and inf are refused rather than clamped.
    const Case cases[] = {
        {"1,2", false, 0, 0, 0},
        {"1,2,3,4", false, 0, 0, 0},
        {"1,,3", false, 0, 0, 0},
        {"a,2,3", false, 0, 0, 0},
        {" 1 , 2 , 3 ", true, 1, 2, 3},
        {"40000000,-40000000,0", true, 30000000, -30000000, 0},
        {"0,0,-20000", true, 0, 0, -10000},
        {"0,0,20000.5", true, 0, 0, 10000},
        {"1e40,0,0", false, 0, 0, 0},
        {"nan,0,0", false, 0, 0, 0},
        {"inf,0,0", false, 0, 0, 0},
        {"0,-inf,0", false, 0, 0, 0},
        {"30000000,-30000000,10000", true, 30000000, -30000000, 10000},
        {"0,0,0.00000000001", true, 0, 0, 0},
        {"4000000.456,12345678.9,-1.5", true, 4000000.456, 12345678.9, -1.5},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const auto point = Parsed(c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // Coordinates are compared only when parsing both should and did succeed, so a wrongly
        // refused text fails once, on ok.
        if (ok && c.ok) {
            EXPECT_EQ(point.x, c.x) << c.text;
            EXPECT_EQ(point.y, c.y) << c.text;
            EXPECT_EQ(point.z, c.z) << c.text;
            geometry_msgs::Point again;
            bool clamped = true;
            ASSERT_TRUE(tarnview::ParseRoutePoint(c.text, again, &clamped));
            const QString text(c.text);
            // The clamped flag is expected exactly for the texts holding 40000000 or 20000;
            // 30000000,-30000000,10000 lies on the bounds and is not clamped.
            EXPECT_EQ(clamped, text.contains("40000000") || text.contains("20000")) << c.text;
        }
    }
    // Both texts are valid, so ok is not checked again here.
    bool ok = false;
    EXPECT_EQ(Parsed("0,0,0.00000000001", ok).z, 0.0);
    // A tiny negative z must come back as +0, not -0, so its text writes back as 0.000000 without
    // a sign.
    EXPECT_TRUE(std::signbit(Parsed("0,0,-0.00000000001", ok).z) == false);
}

TEST_F(RoutePlannerTest, BadPointTextsAreMarkedRedPlaceNothingAndRefuseSave)
{
    RouteWidget* editor = AddRouteInEditMode(Panel());
    QSignalSpy sent(editor, &RouteWidget::SendLineEditingFinishedPoint);
    // The texts refused in the parsing table: wrong field count, an empty field, a non-number and
    // non-finite or overflowing values.
    const char* bad[] = {"1,2", "1,2,3,4", "1,,3", "a,2,3", "1e40,0,0", "nan,0,0", "inf,0,0"};
    for (const char* text : bad) {
        editor->SetEndPointText(text);
        // Index -1 names the end point field, here and in GetMapPoint.
        editor->SetEditingFinished(-1);
        EXPECT_EQ(Verify(editor->GetEndLineEdit()), "false") << text;
        // A refused text must not place a flag, so the route's end node stays null.
        EXPECT_EQ(Panel().GetRouteData()[0]->endPointNode, nullptr) << text;
        const int before = editor->height();
        editor->ClickSaveButton();
        EXPECT_TRUE(editor->GetEditable()) << text;
        // A refused save keeps edit mode and leaves the editor's height as it was.
        EXPECT_EQ(editor->height(), before) << text;
    }
    // No refused text emitted the signal that carries a finished point.
    EXPECT_EQ(sent.count(), 0);
    editor->SetEndPointText(" 1 , 2 , 3 ");
    editor->SetEditingFinished(-1);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(Verify(editor->GetEndLineEdit()), "true");
    geometry_msgs::Point kept;
    ASSERT_TRUE(Panel().GetMapPoint(0, -1, kept));
    EXPECT_EQ(kept.x, 1.0);
    EXPECT_EQ(kept.y, 2.0);
    EXPECT_EQ(kept.z, 3.0);
    // An accepted point is written back with six decimals, the form every later text check in this
    // file expects.
    EXPECT_EQ(editor->GetEndPointText(), "1.000000,2.000000,3.000000");
    editor->SetEndPointText("0,0,0.00000000001");
    editor->SetEditingFinished(-1);
    ASSERT_TRUE(Panel().GetMapPoint(0, -1, kept));
    // 0.00000000001 is kept as exactly 0.
    EXPECT_EQ(kept.z, 0.0);
    // Out of range: clamped and sent, the text left as typed, one Warn line naming it.
    tarnview_test::CoutCapture log;
    editor->SetEndPointText("40000000,-40000000,0");
    editor->SetEditingFinished(-1);
    EXPECT_EQ(Verify(editor->GetEndLineEdit()), "true");
    ASSERT_TRUE(Panel().GetMapPoint(0, -1, kept));
    EXPECT_EQ(kept.x, 30000000.0);
    EXPECT_EQ(kept.y, -30000000.0);
    // The placed point is written back as the clamped map coordinates.
    EXPECT_EQ(editor->GetEndPointText(), "30000000.000000,-30000000.000000,0.000000");
    // The warning quotes the text as typed, before clamping, and appears once for one
    // editing-finished call.
    EXPECT_EQ(log.Count("the end point \"40000000,-40000000,0\" of route"), 1) << log.Text();
}

TEST_F(RoutePlannerTest, TypedPointAtLargeOffsetsIsSentExactlyAndWrittenBack)
{
    // With offsets (500000, 4000000) the scene position is the map point minus the offset, so
    // 500000.123 becomes 0.123 in the scene.
    SetOffsets(true, 500000.0, 4000000.0);
    Recorder<geometry_msgs::PointStamped> end("TopicEndPoint");
    Window().WaitFor([&] { return end.Connected(); }, 5000);
    RouteWidget* editor = AddRouteInEditMode(Panel());
    editor->SetEndPointText("500000.123,4000000.456,1.5");
    editor->SetEditingFinished(-1);
    EXPECT_EQ(editor->GetEndPointText(), "500000.123000,4000000.456000,1.500000");
    // Scene positions are floats; at 4000000 a float can only step by 0.25, so only the
    // offset-subtracted value can keep the 0.456 fraction that the 1e-6 tolerance demands.
    const Ogre::SceneNode* flag = Panel().GetRouteData()[0]->endPointNode;
    ASSERT_NE(flag, nullptr);
    EXPECT_NEAR(flag->getPosition().x, 0.123f, 1e-6f);
    EXPECT_NEAR(flag->getPosition().y, 0.456f, 1e-6f);
    editor->ClickSaveButton();
    ASSERT_FALSE(editor->GetEditable());
    editor->GetPlanButton()->click();
    // The published message must carry the map coordinates in full double precision, not the scene
    // float plus offset.
    ASSERT_TRUE(Window().WaitFor([&] { return end.Count() == 1; }, 3000));
    EXPECT_NEAR(end.Messages()[0].point.x, 500000.123, 1e-6);
    EXPECT_NEAR(end.Messages()[0].point.y, 4000000.456, 1e-6);
    EXPECT_NEAR(end.Messages()[0].point.z, 1.5, 1e-6);
}

TEST_F(RoutePlannerTest, PickedPointIsWrittenAsMapCoordinates)
{
    // Scene (10, 2) plus offset (2.5, -5) gives the expected map text 12.5, -3.
    SetOffsets(true, 2.5, -5.0);
    RouteWidget* editor = AddRouteInEditMode(Panel());
    editor->GetStartAddButton()->click();
    ASSERT_EQ(editor->GetWayPointCount(), 1);
    // What a left press while picking via point 0 does.
    Ogre::Camera* camera = Window().Panel()->getViewport()->getCamera();
    // Selects route 0, via point 0 as the one being picked, before the flag is made and its signal
    // emitted in the order a left press would.
    Panel().SetCurrentIndex(0, 0);
    Panel().MakeFlag(0, 0, Ogre::Vector3(10.0f, 2.0f, 0.0f), camera);
    Q_EMIT Panel().SendMakeFlag(Ogre::Vector3(10.0f, 2.0f, 0.0f));
    EXPECT_EQ(editor->GetWayPointText(0), "12.500000,-3.000000,0.000000");
    EXPECT_EQ(Verify(editor->GetPointWidget(0)->GetLineEdit()), "true");
}

// ---- editor ------------------------------------------------------------------

TEST_F(RoutePlannerTest, EditorHeightsFollowItsStates)
{
    LoneEditor lone;
    RouteWidget* editor = lone.editor;
    // Folded the editor is 26 high, unfolded 172, and edit mode adds 24 to make 196.
    EXPECT_EQ(editor->height(), 26);
    EXPECT_EQ(editor->GetNameText(), "Route");
    EXPECT_EQ(editor->GetRouteNameLabel()->text(), "Route");
    EXPECT_EQ(editor->GetComboBox()->currentText(), "map");
    editor->ToolButtonToggle();
    EXPECT_EQ(editor->height(), 172);
    EXPECT_FALSE(editor->GetEditable());
    editor->ClickEditButton();
    EXPECT_EQ(editor->height(), 196);
    EXPECT_TRUE(editor->GetEditable());
    EXPECT_FALSE(editor->GetToolButton()->isEnabled());
    EXPECT_FALSE(editor->GetPlanButton()->isEnabled());
    QSignalSpy added(editor, &RouteWidget::AddViaPoint);
    for (int i = 0; i < 3; ++i) {
        editor->GetStartAddButton()->click();
    }
    // Each via row adds 36: 196 + 3 * 36 = 304 in edit mode, and after saving 172 + 3 * 36 = 280.
    EXPECT_EQ(editor->height(), 304);
    EXPECT_EQ(added.count(), 3);
    editor->SetEndPointText("1,2,3");
    for (int i = 0; i < 3; ++i) {
        editor->SetWayPointText(i, QString("%1,0,0").arg(i));
    }
    // The slot of SaveToConfig still sees the previous (absent) record.
    bool recordAtSignal = true;
    // The slot runs during ClickSaveButton and records whether a saved record already exists at
    // that moment.
    QObject::connect(editor, &RouteWidget::SaveToConfig, [&] { recordAtSignal = editor->GetSaveData() != nullptr; });
    editor->ClickSaveButton();
    EXPECT_FALSE(recordAtSignal);
    EXPECT_EQ(editor->height(), 280);
    EXPECT_FALSE(editor->GetEditable());
    ASSERT_NE(editor->GetSaveData(), nullptr);
    EXPECT_EQ(editor->GetSaveData()->wayPoints.size(), 3);
    // The saved record keeps the end text as typed, since this lone editor is in no panel that
    // rewrites it.
    EXPECT_EQ(editor->GetSaveData()->endPoint, "1,2,3");
    EXPECT_TRUE(editor->GetPlanButton()->isEnabled());
    editor->ToolButtonToggle();
    EXPECT_EQ(editor->height(), 26);
}

TEST_F(RoutePlannerTest, SaveIsRefusedForAnEmptyNameOrABadViaText)
{
    LoneEditor lone;
    RouteWidget* editor = lone.editor;
    editor->ClickEditButton();
    editor->SetEndPointText("1,2,3");
    // An empty name alone must block saving even though the end point is valid.
    editor->SetNameLineEditText("");
    QSignalSpy saved(editor, &RouteWidget::SaveToConfig);
    editor->ClickSaveButton();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(editor->GetEditable());
    EXPECT_EQ(Verify(editor->GetNameLineEdit()), "false");
    editor->SetNameLineEditText("Home");
    editor->GetStartAddButton()->click();
    editor->SetWayPointText(0, "a,2,3");
    editor->ClickSaveButton();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(editor->GetEditable());
    // After the name is fixed, a bad via text blocks saving and is marked on its own row.
    EXPECT_EQ(Verify(editor->GetPointWidget(0)->GetLineEdit()), "false");
    editor->SetWayPointText(0, "4,5,6");
    editor->ClickSaveButton();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(editor->GetEditable());
    // A successful save copies the name into the folded header label.
    EXPECT_EQ(editor->GetRouteNameLabel()->text(), "Home");
}

TEST_F(RoutePlannerTest, CancelRestoresTheSavedRecord)
{
    LoneEditor lone;
    RouteWidget* editor = lone.editor;
    editor->ClickEditButton();
    editor->SetNameLineEditText("Depot");
    editor->GetStartAddButton()->click();
    editor->GetStartAddButton()->click();
    editor->SetWayPointText(0, "1,1,1");
    editor->SetWayPointText(1, "2,2,2");
    editor->SetEndPointText("9,9,9");
    editor->ClickSaveButton();
    ASSERT_NE(editor->GetSaveData(), nullptr);

    editor->ClickEditButton();
    editor->SetNameLineEditText("");
    editor->GetStartAddButton()->click();
    editor->SetWayPointText(0, "bad");
    // This state differs from the saved one in name, row count and via text, so Cancel must
    // restore all three.
    editor->ClickSaveButton();  // refused: marks set
    ASSERT_EQ(editor->GetWayPointCount(), 3);
    QSignalSpy deleted(editor, &RouteWidget::DeleteViaPoint);
    QSignalSpy added(editor, &RouteWidget::AddViaPoint);
    QSignalSpy cancelled(editor, &RouteWidget::SendCancelButtonClick);
    editor->GetCancelButton()->click();
    ASSERT_EQ(deleted.count(), 3);
    // Rows are removed one by one from the top, so every delete signal carries index 0.
    for (const auto& args : deleted) {
        EXPECT_EQ(args.at(0).toInt(), 0);
    }
    // The two saved via rows are then re-added at indexes 0 and 1.
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(0).at(0).toInt(), 0);
    EXPECT_EQ(added.at(1).at(0).toInt(), 1);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(editor->GetNameText(), "Depot");
    EXPECT_EQ(editor->GetWayPointText(0), "1,1,1");
    EXPECT_EQ(editor->GetWayPointText(1), "2,2,2");
    EXPECT_EQ(editor->GetEndPointText(), "9,9,9");
    // Cancel also clears the red marks that the refused save set.
    EXPECT_EQ(Verify(editor->GetNameLineEdit()), "true");
    EXPECT_EQ(Verify(editor->GetPointWidget(0)->GetLineEdit()), "true");
    EXPECT_EQ(Verify(editor->GetEndLineEdit()), "true");
    EXPECT_FALSE(editor->GetEditable());
    // Back in the folded view state with the two restored rows: 172 + 2 * 36 = 244.
    EXPECT_EQ(editor->height(), 172 + 2 * 36);

    // A never-saved route is emptied by Cancel.
    LoneEditor fresh;
    fresh.editor->ClickEditButton();
    fresh.editor->SetNameLineEditText("X");
    fresh.editor->SetEndPointText("1,1,1");
    QSignalSpy cleared(fresh.editor, &RouteWidget::SendClearEndlineEdit);
    // With no saved record Cancel resets to the defaults: name "Route" and an empty end text,
    // announced once through SendClearEndlineEdit.
    fresh.editor->GetCancelButton()->click();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(fresh.editor->GetNameText(), "Route");
    EXPECT_EQ(fresh.editor->GetEndPointText(), "");
}

TEST_F(RoutePlannerTest, ViaRowsAreLimitedNumberedAndShowTheirButtons)
{
    LoneEditor lone;
    RouteWidget* editor = lone.editor;
    editor->ClickEditButton();
    // 14 rows leave the add button enabled; the 15th reaches the limit.
    for (int i = 0; i < 14; ++i) {
        editor->GetStartAddButton()->click();
    }
    EXPECT_TRUE(editor->GetStartAddButton()->isEnabled());
    editor->GetStartAddButton()->click();
    ASSERT_EQ(editor->GetWayPointCount(), 15);
    EXPECT_FALSE(editor->GetStartAddButton()->isEnabled());
    for (int i = 0; i < 15; ++i) {
        EXPECT_FALSE(editor->GetPointWidget(i)->GetAddButton()->isEnabled());
    }
    // At the limit GenerateData adds no row.
    editor->GenerateData(0);
    EXPECT_EQ(editor->GetWayPointCount(), 15);
    // Deleting row 14 drops below the limit and re-enables every add button.
    editor->GetPointWidget(14)->GetDeleteButton()->click();
    EXPECT_EQ(editor->GetWayPointCount(), 14);
    EXPECT_TRUE(editor->GetStartAddButton()->isEnabled());
    for (int i = 0; i < 14; ++i) {
        EXPECT_TRUE(editor->GetPointWidget(i)->GetAddButton()->isEnabled());
    }
    // Removing the last row shows no row's buttons.
    EXPECT_TRUE(editor->GetPointWidget(13)->GetAddButton()->isHidden());

    LoneEditor second;
    RouteWidget* small = second.editor;
    small->ClickEditButton();
    for (int i = 0; i < 3; ++i) {
        small->GetStartAddButton()->click();
    }
    for (int i = 0; i < 3; ++i) {
        small->SetWayPointText(i, QString("%1,0,0").arg(i));
    }
    QSignalSpy added(small, &RouteWidget::AddViaPoint);
    // A row's add button inserts a new empty row just below it, so the index sent is 2 and the
    // former row 2 moves to 3.
    small->GetPointWidget(1)->GetAddButton()->click();
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toInt(), 2);
    ASSERT_EQ(small->GetWayPointCount(), 4);
    EXPECT_EQ(small->GetWayPointText(2), "");
    EXPECT_EQ(small->GetWayPointText(3), "2,0,0");
    for (int i = 0; i < 4; ++i) {
        // Labels are renumbered after an insert, counting from W1.
        EXPECT_EQ(small->GetPointWidget(i)->findChild<QLabel*>()->text(), QString("W%1").arg(i + 1));
    }
    QSignalSpy deleted(small, &RouteWidget::DeleteViaPoint);
    // The delete signal carries the index of the removed row.
    small->GetPointWidget(1)->GetDeleteButton()->click();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).toInt(), 1);
    ASSERT_EQ(small->GetWayPointCount(), 3);
    // The empty row inserted earlier has moved up to index 1, with its buttons shown and its label
    // renumbered to W2.
    EXPECT_EQ(small->GetWayPointText(1), "");
    EXPECT_FALSE(small->GetPointWidget(1)->GetAddButton()->isHidden());
    EXPECT_FALSE(small->GetPointWidget(1)->GetDeleteButton()->isHidden());
    EXPECT_EQ(small->GetPointWidget(1)->findChild<QLabel*>()->text(), "W2");
    EXPECT_EQ(small->GetPointWidget(2)->findChild<QLabel*>()->text(), "W3");
}

TEST_F(RoutePlannerTest, ElidedTextAndNameLength)
{
    LoneEditor lone;
    RouteWidget* editor = lone.editor;
    editor->ClickEditButton();
    lone.window.activateWindow();
    // The lone window must be active for focus changes, and the editing-finished handling they
    // trigger, to reach its line edits.
    QApplication::setActiveWindow(&lone.window);
    QLineEdit* end = editor->GetEndLineEdit();
    editor->SetEndPointText("1,2,3");
    end->setFocus();
    Window().ProcessEvents(20);
    end->selectAll();
    QTest::keyClicks(end, "7,7,7");
    // Appending an ellipsis makes the text look elided, so on leaving the field the full text
    // 1,2,3 is kept and the typed 7,7,7 is dropped.
    end->insert(QString(QChar(0x2026)));
    editor->GetNameLineEdit()->setFocus();
    Window().ProcessEvents(20);
    EXPECT_EQ(editor->GetEndPointText(), "1,2,3");
    QLineEdit* name = editor->GetNameLineEdit();
    name->selectAll();
    // 25 letters are typed, but the expectation below keeps only the first 20.
    QTest::keyClicks(name, "abcdefghijklmnopqrstuvwxy");
    end->setFocus();
    Window().ProcessEvents(20);
    EXPECT_EQ(editor->GetNameText(), "abcdefghijklmnopqrst");
    // Typed text that is not elided becomes the full text.
    end->selectAll();
    QTest::keyClicks(end, "4,5,6");
    name->setFocus();
    Window().ProcessEvents(20);
    EXPECT_EQ(editor->GetEndPointText(), "4,5,6");
}

// ---- panel -------------------------------------------------------------------

TEST_F(RoutePlannerTest, AddPutsNewRoutesOnTopAndCountsThem)
{
    // The total label text has two spaces after the colon.
    EXPECT_EQ(Panel().GetTotalLabel()->text(), "Total:  0");
    for (int i = 0; i < 3; ++i) {
        Panel().GetAddButton()->click();
        Panel().GetRouteWidget(0)->SetNameLineEditText(QString("R%1").arg(i));
    }
    EXPECT_EQ(Panel().GetTotalLabel()->text(), "Total:  3");
    // The last route added sits on top: R2 is row 0 and R0 row 2.
    EXPECT_EQ(Panel().GetRouteWidget(0)->GetNameText(), "R2");
    EXPECT_EQ(Panel().GetRouteWidget(2)->GetNameText(), "R0");
    EXPECT_EQ(Panel().GetRouteData().size(), 3u);
    // Twelve more adds reach 15 rows, which disables the add button.
    for (int i = 3; i < 15; ++i) {
        Panel().GetAddButton()->click();
    }
    EXPECT_EQ(Panel().GetListWidget()->count(), 15);
    EXPECT_FALSE(Panel().GetAddButton()->isEnabled());
    // At the limit ListGenerateData adds no row either.
    Panel().ListGenerateData(0);
    EXPECT_EQ(Panel().GetListWidget()->count(), 15);
    // Deleting a middle row frees one place, updates the route data and the total, and re-enables
    // add.
    Panel().GetRouteWidget(7)->GetDeleteButton()->click();
    Window().ProcessEvents(20);
    EXPECT_EQ(Panel().GetListWidget()->count(), 14);
    EXPECT_EQ(Panel().GetRouteData().size(), 14u);
    EXPECT_TRUE(Panel().GetAddButton()->isEnabled());
    EXPECT_EQ(Panel().GetTotalLabel()->text(), "Total:  14");
}

TEST_F(RoutePlannerTest, SavedRoutesLoadBackInOrder)
{
    // 12 routes: row r is named "N<r>"; row 4 has 15 via points, row 6 is never saved.
    for (int i = 0; i < 12; ++i) {
        Panel().GetAddButton()->click();
    }
    for (int r = 0; r < 12; ++r) {
        RouteWidget* editor = Panel().GetRouteWidget(r);
        if (r == 6) {
            continue;
        }
        editor->ClickEditButton();
        editor->SetNameLineEditText(QString("N%1").arg(r));
        // Via counts follow r % 3, so rows 0, 3 and 9 have none, and row 4 has the maximum of 15.
        const int via = r == 4 ? 15 : r % 3;
        for (int k = 0; k < via; ++k) {
            // Rows are added through AddWayPoint and GenerateData directly, the way a load would,
            // rather than by clicking.
            editor->AddWayPoint(k);
            editor->GenerateData(k);
            editor->SetWayPointText(k, QString("%1,%2,0.5").arg(r).arg(k));
        }
        editor->SetEndPointText(QString("%1.25,-7,0").arg(r));
        editor->ClickSaveButton();
        ASSERT_FALSE(editor->GetEditable()) << r;
    }
    rviz::Config config;
    Panel().save(config);
    // Route 6 was never saved, so it writes no entry.
    EXPECT_FALSE(config.mapGetChild("Route6").isValid());
    const rviz::Config big = config.mapGetChild("Route4").mapGetChild("Way Point");
    ASSERT_TRUE(big.isValid());
    QStringList keys;
    for (auto it = big.mapIterator(); it.isValid(); it.advance()) {
        keys << it.currentKey();
    }
    // All 15 via points are written under Way Point; the key names checked are W1, Wa and Wf.
    EXPECT_EQ(keys.size(), 15);
    EXPECT_TRUE(keys.contains("W1"));
    EXPECT_TRUE(keys.contains("Wa"));
    EXPECT_TRUE(keys.contains("Wf"));
    // A route with no via points writes no Way Point child at all.
    EXPECT_FALSE(config.mapGetChild("Route0").mapGetChild("Way Point").isValid());
    EXPECT_EQ(config.mapGetChild("Route11").mapGetChild("Value").getValue().toString(), "Route11");

    RoutePlannerPanel* loaded = MakePanel("Loaded routes");
    // Loading into a separate panel keeps the shared panel's rows untouched.
    loaded->load(config);
    Window().ProcessEvents(50);
    // Rows load back in the saved order with route 6 left out, hence 11 and the separate row
    // counter below.
    ASSERT_EQ(loaded->GetListWidget()->count(), 11);
    int row = 0;
    for (int r = 0; r < 12; ++r) {
        if (r == 6) {
            continue;
        }
        RouteWidget* editor = loaded->GetRouteWidget(row);
        EXPECT_EQ(editor->GetNameText(), QString("N%1").arg(r)) << row;
        const int via = r == 4 ? 15 : r % 3;
        ASSERT_EQ(editor->GetWayPointCount(), via) << row;
        for (int k = 0; k < via; ++k) {
            // Loaded points are placed and written back with six decimals, so 3,1,0.5 reads
            // 3.000000,1.000000,0.500000.
            EXPECT_EQ(editor->GetWayPointText(k), QString("%1.000000,%2.000000,0.500000").arg(r).arg(k));
        }
        EXPECT_EQ(editor->GetEndPointText(), QString("%1.250000,-7.000000,0.000000").arg(r));
        EXPECT_FALSE(editor->GetEditable());
        if (via == 0) {
            // Neither edited, saved nor toggled: still folded.
            EXPECT_EQ(editor->height(), 26);
            EXPECT_FALSE(editor->GetToolButton()->isChecked());
        }
        ++row;
    }
    EXPECT_EQ(loaded->GetTotalLabel()->text(), "Total:  11");
    RemoveAllRoutes(*loaded);
    // Deleting the parent widget, which Qt takes as owner of the panel, removes the panel and its
    // pane from the window.
    delete loaded->parentWidget();
}

TEST_F(RoutePlannerTest, EndTypedWithTheMouseOverTheViewIsSentByPlan)
{
    Recorder<geometry_msgs::PointStamped> end("TopicEndPoint");
    Window().WaitFor([&] { return end.Connected(); }, 5000);
    RouteWidget* editor = AddRouteInEditMode(Panel());
    QLineEdit* edit = editor->GetEndLineEdit();
    edit->setFocus();
    Window().ProcessEvents(20);
    // Focusing the end field puts the panel in point-selecting mode.
    ASSERT_TRUE(Panel().GetIsSelecting());
    // The mouse rests over the 3D view while the user types.
    QTest::mouseMove(Window().Panel(), QPoint(200, 200));
    Window().ProcessEvents(20);
    // The mouse over the render panel sets the visual-area flag, which must not swallow the keys
    // typed into the field.
    ASSERT_TRUE(Panel().GetIsMouseVisualArea());
    QTest::keyClicks(edit, "3.5,4.5,0");
    QTest::keyClick(edit, Qt::Key_Return);
    Window().ProcessEvents(20);
    // Text typed and confirmed with Return stays exactly as typed.
    EXPECT_EQ(editor->GetEndPointText(), "3.5,4.5,0");
    editor->ClickSaveButton();
    ASSERT_FALSE(editor->GetEditable());
    editor->GetPlanButton()->click();
    ASSERT_TRUE(Window().WaitFor([&] { return end.Count() == 1; }, 3000));
    // The sent coordinates are compared exactly, since 3.5 and 4.5 are exact in binary.
    EXPECT_EQ(end.Messages()[0].point.x, 3.5);
    EXPECT_EQ(end.Messages()[0].point.y, 4.5);
}

TEST_F(RoutePlannerTest, BadSavedViaTextIsMarkedAndNothingIsSent)
{
    Recorder<geometry_msgs::PointStamped> way("TopicByWayPoint");
    Recorder<geometry_msgs::PointStamped> end("TopicEndPoint");
    Window().WaitFor([&] { return way.Connected() && end.Connected(); }, 5000);
    rviz::Config config;
    // The configuration is built by hand with one route whose only via text cannot be parsed.
    rviz::Config route = config.mapMakeChild("Route0");
    route.mapSetValue("Value", "Route0");
    route.mapSetValue("Name", "Broken");
    route.mapSetValue("Start Frame", "map");
    route.mapSetValue("EndPoint", "1,2,3");
    route.mapMakeChild("Way Point").mapSetValue("W1", "a,2,3");
    RoutePlannerPanel* loaded = MakePanel("Broken routes");
    loaded->load(config);
    RouteWidget* editor = loaded->GetRouteWidget(0);
    ASSERT_NE(editor, nullptr);
    // The bad text is marked on load, before any attempt to send.
    EXPECT_EQ(Verify(editor->GetPointWidget(0)->GetLineEdit()), "false");
    // The publish signal is emitted directly, as Plan would, without going through the button.
    Q_EMIT editor->SendPublishRouteData();
    Window().ProcessEvents(300);
    // Neither topic may receive anything, not even the valid end point, when one via text of the
    // route is bad.
    EXPECT_EQ(way.Count() + end.Count(), 0u);
    EXPECT_EQ(Verify(editor->GetPointWidget(0)->GetLineEdit()), "false");
    RemoveAllRoutes(*loaded);
    delete loaded->parentWidget();
}

// A .rviz file whose route holds points beyond the range (as saved texts may): the route
// loads saved and folded like any other, its points placed clamped, each clamping named in a
// Warn line, and planning sends the clamped points.
TEST_F(RoutePlannerTest, RouteWithOutOfRangePointsLoadsClampedAndIsPlanned)
{
    Recorder<geometry_msgs::PointStamped> way("TopicByWayPoint");
    Recorder<geometry_msgs::PointStamped> end("TopicEndPoint");
    Window().WaitFor([&] { return way.Connected() && end.Connected(); }, 5000);
    const QString file = QStringLiteral(
        "Panels:\n"
        "  - Class: tarnview::RoutePlannerPanel\n"
        "    Name: Far routes\n"
        "    Route0:\n"
        "      Value: Route0\n"
        "      Name: Far\n"
        "      Start Frame: map\n"
        "      EndPoint: 12,-40000000,20000\n"
        "      Way Point:\n"
        "        W1: 40000000,5,0\n"
        "        W2: 1,2,3\n"
        "Visualization Manager:\n"
        "  Class: \"\"\n");
    // The panel's configuration is read from YAML text, as a .rviz file would supply it.
    const rviz::Config saved = tarnview_test::FromYaml(file).mapGetChild("Panels").listChildAt(0);
    // Checks that the YAML reader keeps the text as written, so clamping below happens in the
    // panel and not while reading.
    ASSERT_EQ(saved.mapGetChild("Route0").mapGetChild("Way Point").mapGetChild("W1").getValue().toString(),
              "40000000,5,0");
    tarnview_test::CoutCapture log;
    RoutePlannerPanel* loaded = MakePanel("Far routes");
    loaded->load(saved);
    Window().ProcessEvents(50);
    RouteWidget* editor = loaded->GetRouteWidget(0);
    ASSERT_NE(editor, nullptr);
    // Out of range points must not leave the route in edit mode after loading.
    EXPECT_FALSE(editor->GetEditable()) << "the route stayed in edit mode";
    ASSERT_EQ(editor->GetWayPointCount(), 2);
    // The placed point is written back as the clamped map coordinates.
    EXPECT_EQ(editor->GetWayPointText(0), "30000000.000000,5.000000,0.000000");
    EXPECT_EQ(Verify(editor->GetPointWidget(0)->GetLineEdit()), "true");
    EXPECT_EQ(Verify(editor->GetEndLineEdit()), "true");
    geometry_msgs::Point kept;
    ASSERT_TRUE(loaded->GetMapPoint(0, 0, kept));
    EXPECT_EQ(kept.x, 30000000.0);
    EXPECT_EQ(kept.y, 5.0);
    ASSERT_TRUE(loaded->GetMapPoint(0, -1, kept));
    EXPECT_EQ(kept.y, -30000000.0);
    // The end point's y of -40000000 is clamped to -30000000 and its z of 20000 to 10000.
    EXPECT_EQ(kept.z, 10000.0);
    EXPECT_GE(log.Count("the via point 1 \"40000000,5,0\" of route \"Far\" is out of range and is used as "
                        "(30000000.000000, 5.000000, 0.000000)."),
              1)
        << log.Text();
    // The end point is read before the name (rviz hands keys over in text order).
    EXPECT_GE(log.Count("the end point \"12,-40000000,20000\" of route"), 1) << log.Text();
    // W2 is in range, so it produces no warning.
    EXPECT_EQ(log.Count("via point 2"), 0);

    editor->GetPlanButton()->click();
    // Planning sends both via points, in row order, and then the end point, all clamped.
    ASSERT_TRUE(Window().WaitFor([&] { return way.Count() == 2 && end.Count() == 1; }, 5000))
        << way.Count() << " way points, " << end.Count() << " end points";
    EXPECT_EQ(way.Messages()[0].point.x, 30000000.0);
    EXPECT_EQ(way.Messages()[0].point.y, 5.0);
    EXPECT_EQ(way.Messages()[1].point.x, 1.0);
    EXPECT_EQ(end.Messages()[0].point.x, 12.0);
    EXPECT_EQ(end.Messages()[0].point.y, -30000000.0);
    EXPECT_EQ(end.Messages()[0].point.z, 10000.0);
    RemoveAllRoutes(*loaded);
    delete loaded->parentWidget();
}

TEST_F(RoutePlannerTest, ToggledRouteIsTheOnlyOneShownAndTheScreenGrab)
{
    Recorder<visualization_msgs::Marker> markers("SendPoint");
    // Builds a route in row 0 of the shared panel; the current index is set before each via's
    // editing finishes, so each flag is placed for that via.
    auto makeRoute = [&](const QString& name, const std::vector<QString>& via, const QString& endText) {
        RouteWidget* editor = AddRouteInEditMode(Panel());
        editor->SetNameLineEditText(name);
        for (size_t k = 0; k < via.size(); ++k) {
            editor->GetStartAddButton()->click();
        }
        for (size_t k = 0; k < via.size(); ++k) {
            editor->SetWayPointText(static_cast<int>(k), via[k]);
            Panel().SetCurrentIndex(0, static_cast<int>(k));
            editor->SetEditingFinished(static_cast<int>(k));
        }
        editor->SetEndPointText(endText);
        editor->SetEditingFinished(-1);
        editor->ClickSaveButton();
        return editor;
    };
    RouteWidget* a = makeRoute("Depot loop", {"-8,-4,0", "-2,-8,0"}, "4,-6,0");
    RouteWidget* b = makeRoute("Harbour", {"-6,6,0", "0,9,0", "6,5,0"}, "9,0,0");
    // b is row 0 and a row 1 now; show a, then b.
    a->GetToolButton()->setChecked(false);
    b->GetToolButton()->setChecked(false);
    a->ToolButtonToggle();
    Window().ProcessEvents(200);
    ASSERT_TRUE(Panel().GetRouteData()[1]->isDisplay);
    // Flags are drawn asynchronously, so the test waits for the end flag to become visible before
    // grabbing the window.
    Window().WaitFor([&] { return Panel().GetRouteData()[1]->endPointNode->getAttachedObject(0)->isVisible(); }, 3000);
    Window().ProcessEvents(300);
    tarnview_test::GrabWidgetToPng(Window().Frame(), tarnview_test::OutputPath("route_planner_route_a.png"));
    // Showing b must hide a: its flags become invisible and its isDisplay flag is cleared.
    b->ToolButtonToggle();
    ASSERT_TRUE(Window().WaitFor(
        [&] {
            const auto& routes = Panel().GetRouteData();
            return routes[0]->isDisplay && !routes[1]->isDisplay &&
                   routes[0]->endPointNode->getAttachedObject(0)->isVisible() &&
                   !routes[1]->endPointNode->getAttachedObject(0)->isVisible();
        },
        3000));
    for (const auto& entry : Panel().GetRouteData()[1]->wayPointNodes) {
        EXPECT_FALSE(entry.second->getAttachedObject(0)->isVisible());
    }
    for (const auto& entry : Panel().GetRouteData()[0]->wayPointNodes) {
        EXPECT_TRUE(entry.second->getAttachedObject(0)->isVisible());
    }
    // The markers of a are deleted, those of b shown.
    const int aEnd = static_cast<int>(Panel().GetRouteData()[1]->id);
    const int bEnd = static_cast<int>(Panel().GetRouteData()[0]->id);
    ASSERT_TRUE(Window().WaitFor(
        [&] {
            int aLast = -1;
            int bLast = -1;
            for (const auto& m : markers.Messages()) {
                if (m.id == aEnd) {
                    aLast = m.action;
                } else if (m.id == bEnd) {
                    bLast = m.action;
                }
            }
            // The last marker action seen for a must be DELETE (2) and for b ADD (0); earlier
            // messages for the same id are overwritten in the loop.
            return aLast == 2 && bLast == 0;
        },
        3000));
    // Extra event time lets the Marker display draw b's texts before the final screenshot.
    Window().ProcessEvents(500);
    tarnview_test::GrabWidgetToPng(Window().Frame(), tarnview_test::OutputPath("route_planner_panel.png"));
}

}  // namespace
