// The video wall on a real roscore and in a real rviz main window: the camera topic
// combo box, the dock title bar, the video cell with its pop-out pane, the paged grid
// and the wall bar.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <boost/make_shared.hpp>
#include <rviz/visualization_manager.h>
#include <QTest>
#include <custom/Video.h>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <ros/ros.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/visualization_frame.h>

#include "qbx_vision/aliases/rename_table.h"
#include "qbx_vision/decode/video_handler.h"
#include "qbx_vision/evaluation/bubble_tips_button.h"
#include "qbx_vision/evaluation/evaluate_entrance_widget.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "qbx_vision/pipeline/ipp_parameters.h"
#include "qbx_vision/pipeline/message_queue.h"
#include "qbx_vision/pipeline/render_rectangle.h"
#include "qbx_vision/wall/title_bar.h"
#include "qbx_vision/wall/topic_combobox.h"
#include "qbx_vision/wall/topic_rename_dialog.h"
#include "qbx_vision/wall/total_widget.h"
#include "qbx_vision/wall/video_control_widget.h"
#include "qbx_vision/wall/videos_widget.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"
#include "ui_kit/primary_button.h"
#include "ui_kit/tool_tip.h"

namespace ros {
namespace master {
// Declared here so the tests can point this process's ROS client at another master URI through a
// "__master" remapping, and point it back afterwards.
void init(const M_string& remappings);
}
}

using tarnview::TitleBar;
using tarnview::TitleBarBase;
using tarnview::TopicCombobox;
using tarnview::VideoControlWidget;
using tarnview::VideosWidget;

namespace {

// This topic is long enough that a 160-pixel-wide combo box must shorten it. The test expects the
// shortened form to end in an ellipsis plus the last two characters, "..._9".
const std::string kLongTopic = "/camera_with_a_really_long_name_for_lists_9";

// Tests call this before building wall widgets so a main rviz window exists. The frame it returns
// is the pane host used by PaneCallback.
rviz::VisualizationFrame* Frame()
{
    return tarnview_test::RvizMainWindow::Open(tarnview_test::MainWindowConfig({})).Frame();
}

// The pop-out callback of the vision display: a floating pane of rviz's window manager.
tarnview::PopupPanelCallback PaneCallback()
{
    // Asks the frame for a pane in the left dock area that holds the cell's video widget. The
    // trailing true is rviz's floating flag, so the pane opens detached rather than docked.
    return [](const QString& title, QWidget* content) -> rviz::PanelDockWidget* {
        rviz::PanelDockWidget* pane = Frame()->addPane(title, content, Qt::LeftDockWidgetArea, true);
        return pane;
    };
}

// Camera topics on the test's roscore and an alias file naming cam_a.
class WallFixture : public testing::Test {
protected:
    // Runs once before the fixture's tests. The window comes first, then a temporary root whose
    // config folder holds the alias file and which the tarnPath parameter names. Three Video
    // topics are then advertised so the master lists them.
    static void SetUpTestSuite()
    {
        Frame();
        root = new QTemporaryDir();
        QDir(root->path()).mkpath("config");
        ros::param::set("tarnPath", root->path().toStdString() + "/");
        WriteAliasFile();
        ros::NodeHandle handle;
        publishers = new std::vector<ros::Publisher>();
        // These are advertised out of name order. The combo box test nevertheless expects "/cam_a"
        // (shown as "Left/cam_a") first, so the list order does not follow the order of
        // advertising.
        for (const char* topic : {"/cam_b", "/cam_a", "/camera/front_0"}) {
            publishers->push_back(handle.advertise<custom::Video>(topic, 1));
        }
    }
    // Deleting the vector drops the last copies of the publishers, which unadvertises them. The
    // parameter and the temporary directory are removed afterwards.
    static void TearDownTestSuite()
    {
        delete publishers;
        ros::param::del("tarnPath");
        delete root;
    }
    // Truncates and rewrites the alias file so that only cam_a is aliased, as "Left". The rename
    // test calls this again at its end to undo the alias it saved, so tests after it see the same
    // aliases.
    static void WriteAliasFile()
    {
        std::ofstream(root->path().toStdString() + "/config/camera_topic_alias.json", std::ios::trunc)
            << R"({"topic_alias": {"cam_a": "Left"}, "default_alias": ["Left"]})";
    }
    // Pushes the long topic's publisher last. The test that calls this pops the back element at
    // its end, which relies on nothing being pushed in between.
    static void AdvertiseLong()
    {
        ros::NodeHandle handle;
        publishers->push_back(handle.advertise<custom::Video>(kLongTopic, 1));
    }

    // Held through pointers so they are created in SetUpTestSuite, after the window, and freed in
    // TearDownTestSuite.
    static QTemporaryDir* root;
    static std::vector<ros::Publisher>* publishers;
};
QTemporaryDir* WallFixture::root = nullptr;
std::vector<ros::Publisher>* WallFixture::publishers = nullptr;

// Collects each entry's tool-tip role, which holds the full topic while the visible item text may
// be shortened. An empty box gives an empty list.
QStringList FullTexts(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts << box.itemData(i, Qt::ToolTipRole).toString();
    }
    return texts;
}

// Presses and releases at (5, 5), hiding the popup after each step so no open list is left behind.
// The tests rely on a press rebuilding the topic list from the master.
void Press(TopicCombobox& box)
{
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(5, 5));
    box.hidePopup();
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(5, 5));
    box.hidePopup();
}

// A free loopback port on which a rosmaster of our own runs until stopped.
int StartAndStopMaster()
{
    // Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back.
    // The probe socket is closed before rosmaster takes that port.
    int port = 0;
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    close(probe);
    // The child replaces itself with rosmaster on the chosen port. _exit(127) is reached only if
    // exec fails, and it skips the parent's exit handlers in the forked copy.
    const pid_t master = fork();
    if (master == 0) {
        setenv("ROS_IP", "127.0.0.1", 1);
        execlp("rosmaster", "rosmaster", "--core", "-p", std::to_string(port).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // From here on, this process's client talks to the new master. The caller has to restore the
    // previous URI itself.
    ros::master::init(ros::M_string {{"__master", "http://127.0.0.1:" + std::to_string(port) + "/"}});
    bool up = false;
    // Polls up to 100 times at 100 ms intervals, about ten seconds in all, until the master
    // answers.
    for (int i = 0; i < 100 && !up; ++i) {
        up = ros::master::check();
        if (!up) {
            usleep(100 * 1000);
        }
    }
    // The master is killed and reaped as soon as it has been reached, so the client is left
    // pointing at a port where nothing answers. The function returns 0 if the master never came
    // up.
    kill(master, SIGTERM);
    waitpid(master, nullptr, 0);
    return up ? port : 0;
}

} // namespace

// The three fixture topics must appear as "Left/cam_a" for the aliased one and as plain names
// otherwise. The list must be identical after each of three presses, and rebuilding it must emit
// no text change.
TEST_F(WallFixture, ComboBoxListsCameraTopicsOnceUnderTheirAliases)
{
    VideosWidget wall;
    wall.Init();
    wall.SetCreatePopupPanelCallback(PaneCallback());
    wall.Add();
    VideoControlWidget* cell = wall.Cells().front();
    TopicCombobox& box = *cell->GetTopicCombobox();
    QSignalSpy texts(cell, &VideoControlWidget::TopicComboboxTextChanged);

    // The aliased entry is shown as alias plus full topic: "Left" and "/cam_a" give "Left/cam_a".
    const QStringList expected {"Left/cam_a", "/cam_b", "/camera/front_0"};
    for (int press = 0; press < 3; ++press) {
        Press(box);
        EXPECT_EQ(FullTexts(box), expected) << press;
    }
    EXPECT_EQ(texts.count(), 0);  // rebuilding the list changes no text

    // Choosing the deeper topic keeps its full name, by which the handler subscribes it.
    box.setCurrentIndex(2);
    // Changing the index must emit at least once, and the last emission carries the full topic.
    ASSERT_GE(texts.count(), 1);
    EXPECT_EQ(texts.last().at(0).toString(), "/camera/front_0");
    // ResolveTopic maps the shown text back to the topic the handler subscribes to.
    EXPECT_EQ(tarnview::VideoHandler::ResolveTopic(box.currentText()), "/camera/front_0");
    // Two further rebuilds must keep both the chosen index 2 and its text.
    for (int press = 0; press < 2; ++press) {
        Press(box);
        EXPECT_EQ(FullTexts(box), expected) << press;
        EXPECT_EQ(box.currentText(), "/camera/front_0");
        EXPECT_EQ(box.currentIndex(), 2);
    }

    // The chosen aliased entry stays the same item across rebuilds.
    box.setCurrentIndex(0);
    EXPECT_EQ(box.currentText(), "Left/cam_a");
    Press(box);
    EXPECT_EQ(FullTexts(box), expected);
    EXPECT_EQ(box.currentIndex(), 0);
    // For an aliased entry, ResolveTopic drops the alias prefix: "Left/cam_a" gives "/cam_a".
    EXPECT_EQ(tarnview::VideoHandler::ResolveTopic(box.currentText()), "/cam_a");

    // A typed topic turns into its alias form; one without alias stays as typed.
    box.lineEdit()->clear();
    // keyClicks types one character at a time. Once the typed text equals an aliased topic, the
    // box is expected to show the alias form instead.
    QTest::keyClicks(box.lineEdit(), "/cam_a");
    EXPECT_EQ(box.currentText(), "Left/cam_a");
    box.lineEdit()->clear();
    QTest::keyClicks(box.lineEdit(), "/cam_b");
    EXPECT_EQ(box.currentText(), "/cam_b");
    // The last emitted text must equal the unaliased typed topic.
    EXPECT_EQ(texts.last().at(0).toString(), "/cam_b");
}

TEST_F(WallFixture, ComboBoxShortensLongEntriesAndKeepsTheFullTip)
{
    // Adds the long topic so that the press further down lists it.
    AdvertiseLong();
    TopicCombobox box;
    box.setEditable(true);
    // The box is 160 pixels wide. The test bounds the shortened text at 132 pixels, which is 28
    // below this width.
    box.resize(160, 18);
    const QFontMetrics metrics(box.font());
    EXPECT_EQ(box.GetComboListText("/cam_b"), "/cam_b");
    const QString longText = QString::fromStdString(kLongTopic);
    const QString shortened = box.GetComboListText(longText);
    EXPECT_TRUE(shortened.endsWith("..._9")) << shortened.toStdString();
    EXPECT_LE(metrics.boundingRect(shortened).width(), 132);
    // As many leading characters as fit: one more does not.
    const int kept = shortened.size() - 5;
    EXPECT_TRUE(longText.startsWith(shortened.left(kept)));
    // Adding one more leading character must exceed 132 pixels, which shows that the shortening
    // keeps as many characters as fit.
    EXPECT_GT(metrics.boundingRect(longText.left(kept + 1) + "..._9").width(), 132);

    Press(box);
    // The row is found by its full name in the tool-tip role, because the item text is the
    // shortened one.
    const int row = box.findData(longText, Qt::ToolTipRole);
    ASSERT_GE(row, 0);
    EXPECT_EQ(box.itemText(row), shortened);
    // The box's own FullTexts must agree with the tool-tip role for that row.
    EXPECT_EQ(box.FullTexts().at(row), longText);

    // Choosing the shortened entry shows the list text first, the full text once the
    // pointer leaves the list after the click.
    box.setCurrentIndex(row);
    EXPECT_EQ(box.currentText(), shortened);
    // Setting the view's current index and sending a release to its viewport mimics a click on
    // that row of the open list.
    box.view()->setCurrentIndex(box.model()->index(row, 0));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box.view()->viewport(), &release);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box.view()->viewport(), &leave);
    EXPECT_EQ(box.currentText(), longText);
    QApplication::sendEvent(box.view()->viewport(), &leave);  // a second leave without click changes nothing
    EXPECT_EQ(box.currentText(), longText);

    // Focus puts the cursor at the end, leaving it at the start.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&box, &in);
    // On focus-in, the cursor is expected at the end of the full text, at position
    // longText.size().
    EXPECT_EQ(box.lineEdit()->cursorPosition(), longText.size());
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&box, &out);
    EXPECT_EQ(box.lineEdit()->cursorPosition(), 0);
    // Drops the long topic's publisher, the last one pushed, so later tests see only the fixture's
    // three topics.
    publishers->pop_back();
}

TEST_F(WallFixture, ComboBoxPressWithTheMasterDownReturnsAtOnce)
{
    TopicCombobox box;
    box.setEditable(true);
    // The first press fills the list from the running roscore. An empty list would make the
    // comparison further down meaningless.
    Press(box);
    const QStringList before = FullTexts(box);
    ASSERT_FALSE(before.isEmpty());
    box.setCurrentText("/cam_b");

    // The real master's URI is saved so it can be restored right after the timed press.
    const std::string original = ros::master::getURI();
    // After this call the client points at a master that has been stopped, so the next press must
    // fail quickly.
    ASSERT_NE(StartAndStopMaster(), 0);
    const auto start = std::chrono::steady_clock::now();
    Press(box);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The URI is restored before the expectations run, so a failed expectation cannot leave later
    // tests on a dead master.
    ros::master::init(ros::M_string {{"__master", original}});
    // The press has to come back in under a second instead of waiting out the unreachable master.
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    EXPECT_EQ(FullTexts(box), before);  // the list stays as it was
    EXPECT_EQ(box.currentText(), "/cam_b");
    // Confirms that the real master answers again after the restore.
    EXPECT_TRUE(ros::master::check());
}

TEST(TitleBar, ElidingButtonLooksAndDragging)
{
    Frame();
    const QString title = "A rather long title of the camera vision display for eliding checks";
    QWidget holder;
    holder.resize(1200, 40);
    // The bar is owned by holder and is deleted with it.
    auto* barPointer = new TitleBarBase(&holder);
    TitleBarBase& bar = *barPointer;
    holder.show();
    bar.resize(200, 20);
    bar.SetWindowTitle(title);
    const QFontMetrics metrics(bar.font());
    // With a 200-pixel bar, the label is expected to hold the title elided to 148 pixels, and the
    // tool tip to hold the full title.
    EXPECT_EQ(bar.TitleLabel().text(), metrics.elidedText(title, Qt::ElideRight, 148));
    EXPECT_EQ(bar.TitleLabel().toolTip(), title);

    // A title exactly as wide as the room is elided; one pixel more room shows it whole.
    const QString fits = "Camera vision display with a long name";
    // The bar gets the text width plus 100 pixels, which the block comment calls exactly the room
    // for the text. The assert keeps the bar at 248 pixels or wider, which is 100 more than the
    // 148 seen at 200 pixels.
    const int width = metrics.boundingRect(fits).width();
    ASSERT_GE(width + 100, 248);
    bar.resize(width + 100, 20);
    bar.SetWindowTitle(fits);
    EXPECT_NE(bar.TitleLabel().text(), fits);
    bar.resize(width + 101, 20);  // the resize re-elides from the tool tip
    EXPECT_EQ(bar.TitleLabel().text(), fits);

    // The three buttons are looked up by object name, so renaming them breaks these lookups.
    auto* maximize = bar.findChild<QPushButton*>("maximizeButton");
    auto* minimize = bar.findChild<QPushButton*>("minimizeButton");
    ASSERT_NE(maximize, nullptr);
    ASSERT_NE(minimize, nullptr);
    ASSERT_NE(bar.findChild<QPushButton*>("closeButton"), nullptr);
    EXPECT_EQ(maximize->toolTip(), "Maximize");
    // Each state change swaps the icon named in the button's style sheet along with its tool tip.
    EXPECT_TRUE(maximize->styleSheet().contains("ic_zoom in.png"));
    EXPECT_EQ(minimize->toolTip(), "Minimize");
    QTest::mouseClick(maximize, Qt::LeftButton);
    EXPECT_EQ(maximize->toolTip(), "Normal");
    EXPECT_TRUE(maximize->styleSheet().contains("ic_zoom out.png"));
    QTest::mouseClick(maximize, Qt::LeftButton);
    EXPECT_EQ(maximize->toolTip(), "Maximize");
    EXPECT_TRUE(maximize->styleSheet().contains("ic_zoom in.png"));
    // Clicking minimize switches the button to "Unfold". UpdateMinimizeIcon then sets it back to
    // "Minimize", and the bar is expected to report not folded afterwards.
    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_EQ(minimize->toolTip(), "Unfold");
    EXPECT_TRUE(minimize->styleSheet().contains("ic_expand.png"));
    bar.UpdateMinimizeIcon();
    EXPECT_EQ(minimize->toolTip(), "Minimize");
    EXPECT_TRUE(minimize->styleSheet().contains("ic_tucked.png"));
    EXPECT_FALSE(bar.IsFolded());

    // Icons: an empty path changes nothing, a null image is logged and changes nothing.
    bar.SetTitleBarIcon(QString());
    EXPECT_TRUE(bar.IconLabel().pixmap(Qt::ReturnByValue).isNull());
    // The message about a null image goes to stdout, so stdout is captured around the call and
    // searched for it.
    testing::internal::CaptureStdout();
    bar.SetTitleBarIcon("/nonexistent/icon.png");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("It is a null image. Please check the icon file path."),
              std::string::npos);
    EXPECT_TRUE(bar.IconLabel().pixmap(Qt::ReturnByValue).isNull());
    // This loads a Qt resource path, so it depends on the resource file being linked into the
    // test.
    bar.SetTitleBarIcon(":/videoqrc/assets/image/ic_camera.png");
    EXPECT_FALSE(bar.IconLabel().pixmap(Qt::ReturnByValue).isNull());

    QSignalSpy doubleClicks(&bar, &TitleBarBase::DoubleClick);
    // A double click inside the bar must emit DoubleClick exactly once.
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(doubleClicks.count(), 1);
    EXPECT_FALSE(bar.styleSheet().isEmpty());

    // Dragging moves the window two levels up, except from the 5-pixel border.
    QWidget window;
    window.move(100, 100);
    auto* inner = new QWidget(&window);
    // The bar sits in inner, which sits in window. Window is the widget two levels up that a drag
    // is expected to move.
    auto* dragged = new TitleBar(inner);
    dragged->resize(300, 24);
    window.show();
    // Events are processed first so the window is placed before its starting position is read.
    tarnview_test::ProcessEventsFor(50);
    const QPoint start = window.pos();
    // A press at x = 2 falls within the 5-pixel border, so the following moves must leave the
    // window where it was.
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(2, 12));
    QTest::mouseMove(dragged, QPoint(40, 40));
    // This move is sent directly with the left button held, so it arrives as a drag.
    QMouseEvent borderMove(QEvent::MouseMove, QPointF(40, 40), dragged->mapToGlobal(QPoint(40, 40)), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dragged, &borderMove);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(window.pos(), start);
    // Pressing at (50, 12) and dragging to (80, 22) is a shift of (30, 10), and the window must
    // move by exactly that.
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(50, 12));
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 22), dragged->mapToGlobal(QPoint(80, 22)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dragged, &move);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(80, 22));
    EXPECT_EQ(window.pos(), start + QPoint(30, 10));
}

TEST(VideoCell, PopOutIntoAnRvizPaneAndBack)
{
    Frame();
    VideosWidget wall;
    wall.Init();
    wall.SetCreatePopupPanelCallback(PaneCallback());
    wall.resize(600, 400);
    wall.show();
    wall.Add();
    VideoControlWidget* cell = wall.Cells().front();
    // The cell's name carries its index, 0, and its render panel adds "_video" to that name.
    EXPECT_EQ(cell->objectName(), "video_control_widget_0");
    EXPECT_EQ(cell->GetRenderPanelWidget()->objectName(), "video_control_widget_0_video");
    EXPECT_EQ(cell->TitleLabel().text(), "Topic:");
    EXPECT_EQ(cell->PopupButton().toolTip(), "Zoom In");
    EXPECT_EQ(cell->DeleteButton().toolTip(), "Delete");
    EXPECT_TRUE(cell->GetTopicCombobox()->currentText().isEmpty());

    // A press into the video is consumed and reported once.
    QSignalSpy presses(cell, &VideoControlWidget::MousePressSignal);
    // The press is sent to the render panel, and the cell must report it exactly once.
    QTest::mousePress(cell->GetRenderPanelWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(presses.count(), 1);

    // The click goes through PaneCallback, so the pane comes from the rviz frame.
    QTest::mouseClick(&cell->PopupButton(), Qt::LeftButton);
    QPointer<rviz::PanelDockWidget> pane = cell->GetPopupPanel();
    ASSERT_FALSE(pane.isNull());
    // With no topic chosen, the pane carries a placeholder title.
    EXPECT_EQ(pane->windowTitle(), "No Image Topic");
    EXPECT_FALSE(cell->PopupButton().isEnabled());
    // While the video is out, the cell shows its background label, and the render panel is moved
    // into the pane.
    EXPECT_TRUE(cell->BackgroundLabel().isVisibleTo(cell));
    EXPECT_FALSE(cell->isAncestorOf(cell->GetRenderPanelWidget()));
    EXPECT_TRUE(pane->isAncestorOf(cell->GetRenderPanelWidget()));
    cell->PopupPanel();  // ignored while popped out
    EXPECT_EQ(cell->GetPopupPanel(), pane.data());
    // Choosing a topic retitles the open pane to that topic.
    cell->SetComboboxCurrentText("/cam_b");
    EXPECT_EQ(pane->windowTitle(), "/cam_b");
    tarnview_test::ProcessEventsFor(100);
    // The geometry is read back rather than compared with placed, since the pane may not land
    // exactly where it was put.
    const QRect placed(120, 140, 480, 300);
    pane->setGeometry(placed);
    tarnview_test::ProcessEventsFor(100);
    const QRect kept = pane->geometry();

    // Closing the pane embeds the video again; the pane goes after its signal.
    pane->close();
    EXPECT_EQ(cell->GetPopupPanel(), nullptr);
    EXPECT_TRUE(cell->PopupButton().isEnabled());
    EXPECT_FALSE(cell->BackgroundLabel().isVisibleTo(cell));
    EXPECT_TRUE(cell->isAncestorOf(cell->GetRenderPanelWidget()));
    EXPECT_EQ(cell->SavedPopupGeometry(), kept);
    // The pane still exists until posted deferred-delete events run, which matches deletion
    // through deleteLater.
    EXPECT_FALSE(pane.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pane.isNull());

    // The next pop-out opens where the last pane was.
    cell->PopupPanel();
    ASSERT_NE(cell->GetPopupPanel(), nullptr);
    tarnview_test::ProcessEventsFor(50);
    EXPECT_EQ(cell->GetPopupPanel()->geometry(), kept);
    EXPECT_EQ(cell->GetPopupPanel()->windowTitle(), "/cam_b");
    // EmbedPanels on the wall brings the popped-out cell back just as closing its pane does.
    wall.EmbedPanels();
    EXPECT_EQ(cell->GetPopupPanel(), nullptr);
    EXPECT_TRUE(cell->isAncestorOf(cell->GetRenderPanelWidget()));

    // A callback that yields no pane (rviz without a window manager) leaves the cell embedded.
    VideosWidget bare;
    bare.Init();
    // This callback returns no pane, so PopupPanel must leave the cell embedded with its button
    // enabled.
    bare.SetCreatePopupPanelCallback([](const QString&, QWidget*) -> rviz::PanelDockWidget* { return nullptr; });
    bare.Add();
    VideoControlWidget* lone = bare.Cells().front();
    lone->PopupPanel();
    EXPECT_EQ(lone->GetPopupPanel(), nullptr);
    EXPECT_TRUE(lone->PopupButton().isEnabled());
    EXPECT_FALSE(lone->BackgroundLabel().isVisibleTo(lone));
    EXPECT_TRUE(lone->isAncestorOf(lone->GetRenderPanelWidget()));
    lone->EmbedPanel();  // ignored while embedded
    EXPECT_TRUE(lone->isAncestorOf(lone->GetRenderPanelWidget()));

    // The same text again emits nothing but still moves the cursor to the start.
    QSignalSpy texts(cell, &VideoControlWidget::TopicComboboxTextChanged);
    // The cursor is moved to 3 so the test can see it return to 0 after the same text is set
    // again.
    cell->GetTopicCombobox()->lineEdit()->setCursorPosition(3);
    cell->SetComboboxCurrentText("/cam_b");
    EXPECT_EQ(texts.count(), 0);
    EXPECT_EQ(cell->GetTopicCombobox()->lineEdit()->cursorPosition(), 0);
}

TEST(VideoGrid, ShapesPagesInsertionAndRemoval)
{
    Frame();
    VideosWidget wall;
    wall.Init();
    wall.SetCreatePopupPanelCallback(PaneCallback());
    // An empty wall reports page 1 of 1 and a 0 by 0 layout.
    EXPECT_EQ(wall.GetMaxPageNumber(), 1);
    EXPECT_EQ(wall.GetCurrentPage(), 1);
    int rows = 0;
    int columns = 0;
    wall.EvaluateOptimalLayout(rows, columns);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);

    // Grid shapes for 1 to 16 cells on one full-screen page.
    const int shapes[17][2] = {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 2}, {2, 3}, {2, 3}, {3, 3}, {3, 3},
                               {3, 3}, {3, 4}, {3, 4}, {3, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}};
    // In full-screen state all 16 cells stay on one page, and the first cell's pop-out button is
    // hidden.
    wall.SetState(VideosWidget::FULL_SCREEN);
    QSignalSpy added(&wall, &VideosWidget::GeneratedNewItemWidget);
    for (int n = 1; n <= 16; ++n) {
        wall.Add();
        rows = 0;
        columns = 0;
        wall.EvaluateOptimalLayout(rows, columns);
        EXPECT_EQ(rows, shapes[n][0]) << n;
        EXPECT_EQ(columns, shapes[n][1]) << n;
        EXPECT_EQ(wall.GetMaxPageNumber(), 1) << n;
        EXPECT_FALSE(wall.Cells().front()->PopupButton().isVisibleTo(wall.Cells().front()));
    }
    EXPECT_EQ(added.count(), 16);
    EXPECT_EQ(wall.GridLayout()->count(), 16);
    // In list state, 16 cells make 4 pages with 4 cells in the layout, which implies four cells
    // per list page.
    wall.SetState(VideosWidget::LIST);
    EXPECT_EQ(wall.GetMaxPageNumber(), 4);
    EXPECT_EQ(wall.GridLayout()->count(), 4);

    // Removing cells down to five: two list pages, one full-screen page of 2 x 3.
    QSignalSpy deleted(&wall, &VideosWidget::DeleteWidget);
    QSignalSpy deletedCells(&wall, &VideosWidget::DeleteVideoControlWidget);
    // Each removal goes through the cell's RemoveItem signal. The cell object outlives that signal
    // and is deleted later.
    while (wall.GetVideoNumber() > 5) {
        QPointer<VideoControlWidget> gone = wall.Cells().back();
        emit gone->RemoveItem();
        EXPECT_FALSE(gone.isNull());  // deleted later, not at once
    }
    // Going from 16 cells to 5 removes 11. The first removal reports index 15, the last cell.
    EXPECT_EQ(deleted.count(), 11);
    EXPECT_EQ(deleted.first().at(0).toInt(), 15);
    EXPECT_EQ(deletedCells.count(), 11);
    // Five cells at four per list page make two pages. In full screen they fit one page as 2 x 3,
    // as in row 5 of the table.
    EXPECT_EQ(wall.GetMaxPageNumber(), 2);
    wall.SetState(VideosWidget::FULL_SCREEN);
    EXPECT_EQ(wall.GetMaxPageNumber(), 1);
    wall.EvaluateOptimalLayout(rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    wall.SetState(VideosWidget::LIST);

    // Adding on list page 2 of five cells: index 4, cells 4 and 5 side by side.
    wall.SetPage(2);
    // Page 2 starts at index 4, right after the four cells of page 1.
    EXPECT_EQ(wall.IndexOfFirstWidgetInLayout(), 4);
    added.clear();
    wall.Add();
    ASSERT_EQ(added.count(), 1);
    // The new cell is inserted at the page's first index, 4. Page 2 then holds cells 4 and 5, laid
    // out 1 x 2.
    EXPECT_EQ(added.first().at(0).toInt(), 4);
    EXPECT_EQ(added.first().at(1).value<VideoControlWidget*>(), wall.Cells()[4]);
    rows = 0;
    columns = 0;
    wall.EvaluateOptimalLayout(rows, columns);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(wall.GridLayout()->count(), 2);
    // The cell at index 4 is expected to carry suffix 5, so a cell's name does not follow its
    // index.
    EXPECT_EQ(wall.Cells()[4]->objectName(), "video_control_widget_5");

    // States keep their own pages: list page 2, full-screen page 1.
    wall.SetState(VideosWidget::FULL_SCREEN);
    EXPECT_EQ(wall.GetCurrentPage(), 1);
    wall.SetState(VideosWidget::LIST);
    EXPECT_EQ(wall.GetCurrentPage(), 2);

    // Removing the cells of the last page shows the previous one; the stored page stays.
    emit wall.Cells()[5]->RemoveItem();
    emit wall.Cells()[4]->RemoveItem();
    EXPECT_EQ(wall.GetVideoNumber(), 4);
    EXPECT_EQ(wall.GetCurrentPage(), 1);
    EXPECT_EQ(wall.StoredPage(VideosWidget::LIST), 2);
    EXPECT_EQ(wall.GridLayout()->count(), 4);
    // With the stored page still 2, the new fifth cell brings page 2 back, and only that one cell
    // is visible.
    wall.Add();  // page 2 comes back
    EXPECT_EQ(wall.GetCurrentPage(), 2);
    int visible = 0;
    for (VideoControlWidget* cell : wall.Cells()) {
        visible += cell->isVisibleTo(&wall) ? 1 : 0;
    }
    EXPECT_EQ(visible, 1);
    // This cell never belonged to the wall. Remove is invoked through the meta-object and must
    // emit nothing for it.
    VideoControlWidget stray;
    QSignalSpy none(&wall, &VideosWidget::DeleteWidget);
    QMetaObject::invokeMethod(&wall, "Remove", Q_ARG(tarnview::VideoControlWidget*, &stray));
    EXPECT_EQ(none.count(), 0);
}

// Pages outside the contract: 0, and values the unsigned argument carries beyond int. Each
// shows a valid page (0 the first, anything above the last page the last), never a negative
// first index; the cells of that page alone are shown.
TEST(VideoGrid, SetPageClampsToTheValidPages)
{
    Frame();
    VideosWidget wall;
    wall.Init();
    wall.SetCreatePopupPanelCallback(PaneCallback());
    // Returns the indices of the cells visible within the wall, in index order.
    const auto visibleCells = [&wall] {
        std::vector<int> shown;
        for (std::size_t i = 0; i < wall.Cells().size(); ++i) {
            if (wall.Cells()[i]->isVisibleTo(&wall)) {
                shown.push_back(static_cast<int>(i));
            }
        }
        return shown;
    };
    for (int i = 0; i < 3; ++i) {
        wall.Add();
    }
    // One page of three cells: every value shows the first page.
    const unsigned int largeInt = static_cast<unsigned int>(std::numeric_limits<int>::max());
    for (const unsigned int page : {0U, 1U, largeInt, largeInt + 1U, std::numeric_limits<unsigned int>::max()}) {
        SCOPED_TRACE(page);
        wall.SetPage(page);
        EXPECT_EQ(wall.GetCurrentPage(), 1);
        EXPECT_EQ(wall.IndexOfFirstWidgetInLayout(), 0);
        EXPECT_EQ(visibleCells(), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(wall.GridLayout()->count(), 3);
    }
    // Two list pages of six cells: 0 shows the first, values beyond int the last.
    wall.Add();
    wall.Add();
    wall.Add();
    struct Case {
        unsigned int page;
        int shown;
        std::vector<int> cells;
    };
    const Case cases[] = {{0U, 1, {0, 1, 2, 3}},
                          {2U, 2, {4, 5}},
                          {largeInt, 2, {4, 5}},
                          {largeInt + 1U, 2, {4, 5}},
                          {std::numeric_limits<unsigned int>::max(), 2, {4, 5}}};
    // Whatever page is asked for, the first index and the stored list page must stay non-negative
    // and at least 1 respectively.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        wall.SetPage(c.page);
        EXPECT_EQ(wall.GetCurrentPage(), c.shown);
        EXPECT_GE(wall.IndexOfFirstWidgetInLayout(), 0);
        EXPECT_GE(wall.StoredPage(VideosWidget::LIST), 1);
        EXPECT_EQ(visibleCells(), c.cells);
    }
    // Adding after SetPage(0) inserts at the first page's start.
    wall.SetPage(0);
    QSignalSpy added(&wall, &VideosWidget::GeneratedNewItemWidget);
    wall.Add();
    ASSERT_EQ(added.count(), 1);
    // After SetPage(0) the first page is shown, so the new cell is inserted at index 0.
    EXPECT_EQ(added.first().at(0).toInt(), 0);
}

namespace {

// Returns the text of the first label inside the entrance button's bubble. It returns an empty
// string when the button, its bubble or the label is missing.
QString EntranceTip(tarnview::EvaluateEntranceWidget& entrance)
{
    tarnview::BubbleTipsButton* button = entrance.GetEntranceButton();
    if (button == nullptr || button->GetBubbleWidget() == nullptr) {
        return QString();
    }
    auto* label = button->GetBubbleWidget()->findChild<QLabel*>();
    return label == nullptr ? QString() : label->text();
}

// Runs the modal dialog's checks once it is shown, then closes it.
void WhenModalShown(const std::function<void(QDialog&)>& check)
{
    // The zero-delay timer runs the check from within the dialog's own event loop, because the
    // click that opens the modal dialog does not return until it closes. If the dialog is not
    // active yet, the check waits up to 3000 ms for it.
    QTimer::singleShot(0, [check] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            tarnview_test::WaitForCondition([] { return QApplication::activeModalWidget() != nullptr; }, 3000);
            modal = QApplication::activeModalWidget();
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (dialog == nullptr) {
            // Without a dialog, the failure is recorded and nothing is closed.
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        check(*dialog);
    });
}

} // namespace

TEST_F(WallFixture, BarCountsPagesLimitAndEntrance)
{
    tarnview::TotalWidget bar;
    bar.Init();
    VideosWidget& wall = *bar.GetVideosWidget();
    wall.SetCreatePopupPanelCallback(PaneCallback());
    tarnview::EvaluateEntranceWidget& entrance = *bar.GetEvaluateEntrance();

    // A new wall.
    EXPECT_EQ(bar.CountLabel().text(), "Total: 0");
    // A new wall shows "1" with no padding. After the first cell the same page shows " 1 ", so the
    // expected label formats differ.
    EXPECT_EQ(bar.SwitchLabel().text(), "1");
    EXPECT_FALSE(bar.LeftButton().isEnabled());
    EXPECT_FALSE(bar.RightButton().isEnabled());
    EXPECT_EQ(bar.LeftIcon(), ":/videoqrc/assets/image/ic_left_disable.png");
    EXPECT_EQ(bar.RightIcon(), ":/videoqrc/assets/image/ic_right_disable.png");
    EXPECT_TRUE(bar.AddButton().isEnabled());
    EXPECT_TRUE(entrance.isEnabled());
    EXPECT_EQ(bar.LeftButton().toolTip(), "Previous");
    EXPECT_EQ(bar.RightButton().toolTip(), "Next");

    // The first cell.
    QTest::mouseClick(&bar.AddButton(), Qt::LeftButton);
    EXPECT_EQ(bar.CountLabel().text(), "Total: 1");
    EXPECT_EQ(bar.SwitchLabel().text(), " 1 ");
    EXPECT_FALSE(bar.LeftButton().isEnabled());
    EXPECT_FALSE(bar.RightButton().isEnabled());
    // The decoder evaluation entrance is disabled as soon as a single cell exists, and its tip
    // says why.
    EXPECT_FALSE(entrance.isEnabled());
    EXPECT_EQ(EntranceTip(entrance), "To evaluate the decoder performance, close all videos first.");

    // The fifth cell makes two pages.
    for (int i = 0; i < 4; ++i) {
        bar.AddVideoWidget();
    }
    // Five cells give "1 of 2", matching four cells per list page. Only the right button is
    // enabled on page 1.
    EXPECT_EQ(bar.SwitchLabel().text(), "1 of 2");
    EXPECT_FALSE(bar.LeftButton().isEnabled());
    EXPECT_TRUE(bar.RightButton().isEnabled());
    EXPECT_EQ(bar.RightIcon(), ":/videoqrc/assets/image/ic_right.png");
    QTest::mouseClick(&bar.RightButton(), Qt::LeftButton);
    EXPECT_EQ(bar.SwitchLabel().text(), "2 of 2");
    EXPECT_TRUE(bar.LeftButton().isEnabled());
    EXPECT_EQ(bar.LeftIcon(), ":/videoqrc/assets/image/ic_left.png");
    EXPECT_FALSE(bar.RightButton().isEnabled());
    QTest::mouseClick(&bar.LeftButton(), Qt::LeftButton);
    EXPECT_EQ(bar.SwitchLabel().text(), "1 of 2");

    // Thirty cells at most.
    while (wall.GetVideoNumber() < 29) {
        bar.AddVideoWidget();
    }
    EXPECT_TRUE(bar.AddButton().isEnabled());
    bar.AddVideoWidget();
    EXPECT_EQ(bar.CountLabel().text(), "Total: 30");
    EXPECT_FALSE(bar.AddButton().isEnabled());
    bar.AddVideoWidget();
    EXPECT_EQ(wall.GetVideoNumber(), 30);
    EXPECT_FALSE(bar.AddButton().isEnabled());
    EXPECT_FALSE(entrance.isEnabled());
    // Removing any one cell brings the count to 29 and re-enables adding.
    emit wall.Cells().front()->RemoveItem();
    EXPECT_EQ(bar.CountLabel().text(), "Total: 29");
    EXPECT_TRUE(bar.AddButton().isEnabled());

    // A state switch writes the count with a trailing blank; the next change without.
    bar.SwitchDisplayMode(VideosWidget::FULL_SCREEN);
    EXPECT_EQ(bar.CountLabel().text(), "Total: 29 ");
    EXPECT_EQ(bar.SwitchLabel().text(), "1 of 2");
    // Switches back to list so the removals that follow run in list state.
    bar.SwitchDisplayMode(VideosWidget::LIST);

    // The last removal enables the entrance; the page label keeps its text.
    while (wall.GetVideoNumber() > 1) {
        emit wall.Cells().back()->RemoveItem();
        EXPECT_FALSE(entrance.isEnabled());
    }
    // The page label text is saved before the last removal so the test can check that the removal
    // leaves it unchanged.
    const QString lastLabel = bar.SwitchLabel().text();
    emit wall.Cells().back()->RemoveItem();
    EXPECT_EQ(bar.CountLabel().text(), "Total: 0");
    EXPECT_EQ(bar.SwitchLabel().text(), lastLabel);
    EXPECT_FALSE(bar.LeftButton().isEnabled());
    EXPECT_FALSE(bar.RightButton().isEnabled());
    EXPECT_TRUE(entrance.isEnabled());
    EXPECT_EQ(EntranceTip(entrance), "Click the button to evaluate the decoder performance.");
}

TEST_F(WallFixture, SetNameOpensTheDialogAndSavingRenamesTheCells)
{
    tarnview::AssociatedWidget container;
    container.Init();
    tarnview::TotalWidget& bar = *container.GetTotalWidget();
    bar.GetVideosWidget()->SetCreatePopupPanelCallback(PaneCallback());
    // The container forwards the wall's add and remove notifications. Each spy counts them at
    // container level.
    QSignalSpy added(&container, &tarnview::AssociatedWidget::GeneratedNewItemWidget);
    QSignalSpy removed(&container, &tarnview::AssociatedWidget::DeleteItemWidget);
    container.AddVideoWidget();
    container.AddVideoWidget();
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(container.GetVideoCount(), 2);
    container.show();
    VideoControlWidget* cell = bar.GetVideosWidget()->Cells().front();
    // Gives the first cell a topic whose shown text should change once the alias is saved.
    cell->SetComboboxCurrentText("/cam_b");

    bool checked = false;
    // The check has to be armed before the click, because the click blocks in the dialog's event
    // loop until Save closes it.
    WhenModalShown([&](QDialog& dialog) {
        // The dialog is expected at an exact screen rectangle, so a different window size or
        // screen can break this expectation.
        EXPECT_EQ(dialog.geometry(), QRect(685, 275, 624, 530));
        auto* rename = qobject_cast<tarnview::TopicRenameDialog*>(&dialog);
        ASSERT_NE(rename, nullptr);
        tarnview::RenameTableModel& model = *rename->TableModel();
        ASSERT_GE(model.rowCount(), 3);
        // The table is expected to list at least the three fixture topics, with cam_b in row 1.
        // Column 1 takes the new alias.
        EXPECT_EQ(model.data(model.index(1, 0)).toString(), "cam_b");
        model.setData(model.index(1, 1), "Back", Qt::EditRole);
        checked = true;
        QTest::mouseClick(rename->SaveButton(), Qt::LeftButton);
    });
    QTest::mouseClick(&bar.SetNameButton(), Qt::LeftButton);
    // checked proves the dialog actually opened and the check ran before the click returned.
    EXPECT_TRUE(checked);
    // After saving, the cell's shown text takes the new alias form, alias plus full topic.
    EXPECT_EQ(cell->GetTopicCombobox()->currentText(), "Back/cam_b");

    emit cell->RemoveItem();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(0).toInt(), 0);
    // Restores the original alias file so later tests see only cam_a aliased.
    WriteAliasFile();
}

namespace {

// What a vision item does with a cell, as far as showing its camera goes: renderer,
// synchronisation node and video handler on the cell's render panel.
struct CameraFeed {
    // The order follows the dependencies. The IMAGE message is enabled and marked changed, and the
    // renderer draws into the cell's render panel with its own visibility bit. The node is built
    // on the parameters and renderer, and the handler on the node. The handler subscribes with 30
    // as its second argument, and the cell is then shown the same topic.
    CameraFeed(rviz::VisualizationManager* manager, VideoControlWidget& cell, const QString& topic)
    {
        parameters->config.messages[tarnview::IMAGE].enabled = true;
        parameters->changed = true;
        render->Initialize(manager, cell.GetRenderPanelWidget(), nullptr, manager->getSceneManager(),
                           manager->visibilityBits()->allocBit());
        render->SetRenderWindowState(true);
        node = std::make_unique<tarnview::IppNode>(*parameters, render.get());
        node->Initialize();
        handler = std::make_unique<tarnview::VideoHandler>(node, manager);
        handler->Initialize();
        handler->OnSubscribe(topic, 30);
        cell.SetComboboxCurrentText(topic);
    }
    // The handler unsubscribes first. The objects are then reset in reverse dependency order:
    // handler, node, renderer.
    ~CameraFeed()
    {
        handler->OnUnsubscribe();
        handler.reset();
        node.reset();
        render.reset();
    }
    // Parameters and renderer are created by their member initializers, before the constructor
    // body uses them. Node and handler start empty and are filled in the body.
    std::unique_ptr<tarnview::IppParameters> parameters = std::make_unique<tarnview::IppParameters>();
    std::unique_ptr<tarnview::ImageRender> render = std::make_unique<tarnview::ImageRender>();
    std::unique_ptr<tarnview::IppNode> node;
    std::unique_ptr<tarnview::VideoHandler> handler;
};

} // namespace

TEST_F(WallFixture, ScreenshotOfFiveCellsWithRealVideo)
{
    // This window is opened with an empty configuration, and its manager supplies the scene and
    // visibility bits for the feeds.
    rviz::VisualizationManager* manager = tarnview_test::RvizMainWindow::Open(std::string()).Manager();
    // A 320 x 180 test stream of 60 frames, with a keyframe group of 15 frames.
    tarnview_test::HevcTestStreamOptions options;
    options.width = 320;
    options.height = 180;
    options.frames = 60;
    options.gopSize = 15;
    tarnview_test::HevcTestStream stream;
    std::string error;
    ASSERT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;

    tarnview::AssociatedWidget container;
    container.Init();
    tarnview::TotalWidget& bar = *container.GetTotalWidget();
    bar.GetVideosWidget()->SetCreatePopupPanelCallback(PaneCallback());
    container.resize(1000, 620);
    container.show();
    for (int i = 0; i < 5; ++i) {
        container.AddVideoWidget();
    }
    // Five cells spread over two list pages. The screenshot shows page 1 with cells 0 to 3.
    ASSERT_EQ(bar.SwitchLabel().text(), "1 of 2");
    const auto& cells = bar.GetVideosWidget()->Cells();
    cells[2]->SetComboboxCurrentText("/cam_a");
    // Cell 2 gets the aliased topic and refreshes its shown text. Cell 3 gets the deeper topic, so
    // the picture shows both forms.
    cells[2]->GetTopicCombobox()->UpdateCurrentText();
    cells[3]->SetComboboxCurrentText("/camera/front_0");

    ros::NodeHandle handle;
    ros::Publisher front = handle.advertise<custom::Video>("/wall_front", 100);
    ros::Publisher rear = handle.advertise<custom::Video>("/wall_rear", 100);
    CameraFeed first(manager, *cells[0], "/wall_front");
    CameraFeed second(manager, *cells[1], "/wall_rear");
    // Publishing starts only after both subscriptions are connected, waiting up to 5000 ms, so the
    // first packets are not lost.
    ASSERT_TRUE(tarnview_test::WaitForCondition(
        [&] { return front.getNumSubscribers() > 0 && rear.getNumSubscribers() > 0; }, 5000));

    // Every 33 ms, about 30 times a second, both renderers are told to redraw.
    QTimer display;
    QObject::connect(&display, &QTimer::timeout, [&] {
        first.render->UpdateImageDisplay();
        second.render->UpdateImageDisplay();
    });
    display.start(33);
    size_t next = 0;
    QTimer camera;
    // Each tick publishes the same packet to both topics, stamped with the current time and
    // numbered by next. The packet index wraps modulo the packet count, so with 60 packets tick 60
    // sends packet 0 again.
    QObject::connect(&camera, &QTimer::timeout, [&] {
        for (ros::Publisher* publisher : {&front, &rear}) {
            auto message = boost::make_shared<custom::Video>();
            message->header.stamp = ros::Time::now();
            message->header.seq = static_cast<uint32_t>(next);
            message->data = stream.packets[next % stream.packets.size()].data;
            publisher->publish(message);
        }
        ++next;
    });
    camera.start(33);
    // The video shows once frames have been decoded and drawn: the panel is no longer black.
    auto lit = [&](VideoControlWidget& cell) {
        const QImage image = tarnview_test::GrabWidget(cell.GetRenderPanelWidget());
        int bright = 0;
        for (int y = 0; y < image.height(); y += 8) {
            for (int x = 0; x < image.width(); x += 8) {
                bright += qGray(image.pixel(x, y)) > 40 ? 1 : 0;
            }
        }
        return bright > 20;
    };
    // Waits up to 15000 ms for both fed cells to show decoded video.
    EXPECT_TRUE(tarnview_test::WaitForCondition([&] { return lit(*cells[0]) && lit(*cells[1]); }, 15000));
    // A further 300 ms lets the other cells finish painting before the whole container is grabbed.
    tarnview_test::ProcessEventsFor(300);
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(&container, tarnview_test::OutputPath("video_wall_five_cells.png")));
    // The timers are stopped here. Being declared after the feeds, they are also destroyed before
    // them, so their lambdas never reach a freed renderer.
    camera.stop();
    display.stop();
}

int main(int argc, char** argv)
{
    // gtest parses and strips its own flags from argv first. ROS and Qt are then set up under this
    // node name before any test runs.
    testing::InitGoogleTest(&argc, argv);
    tarnview_test::EnsureRosAndQt("video_wall_test");
    return RUN_ALL_TESTS();
}
