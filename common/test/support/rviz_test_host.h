#ifndef TARNVIEW_TEST_SUPPORT_RVIZ_TEST_HOST_H
#define TARNVIEW_TEST_SUPPORT_RVIZ_TEST_HOST_H

// A small rviz host for the plug-in tests. The harness gives every plug-in test a
// private roscore (ROS_MASTER_URI) and Xvfb display (DISPLAY, LIBGL_ALWAYS_SOFTWARE=1).
//
//   TEST(MyDisplay, Draws) {
//       auto& host = tarnview_test::RvizTestHost::Get();  // ros::init + QApplication + rviz
//       host.Reset();                                     // no displays, rviz's default tools
//       rviz::Display* d = host.Manager()->createDisplay("tarnview/Foo", "Foo", true);
//       host.ProcessEvents(500);                          // let rviz render / run callbacks
//       tarnview_test::GrabWidgetToPng(host.Panel(), tarnview_test::OutputPath("foo.png"));
//   }
//
// rviz keeps Ogre resources process-wide, so a process has one host for all its tests.

#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QString>

class QApplication;
class QWidget;

namespace rviz {
class RenderPanel;
class ToolManager;
class VisualizationManager;
}  // namespace rviz

namespace tarnview_test {

// ros::init and ros::start (once per process, node name "tarnview_test_<pid>" unless given) and the
// one QApplication of the process. Safe to call repeatedly.
QApplication* EnsureRosAndQt(const std::string& nodeName = std::string());

// rviz's render panel (shown, 640 x 480) and visualization manager, initialised and
// updating at rviz's 30 Hz. The tool manager holds rviz's default tools (Move Camera,
// Interact, Select, ...), as in the rviz program; Tools()->removeAll() empties it.
class RvizTestHost {
public:
    // The one host of the process, created on first use and kept until the process ends.
    static RvizTestHost& Get();
    // Removes every display, every tool and then adds rviz's default tools again.
    void Reset();

    RvizTestHost(const RvizTestHost&) = delete;
    RvizTestHost& operator=(const RvizTestHost&) = delete;

    rviz::VisualizationManager* Manager() const { return manager_; }
    rviz::RenderPanel* Panel() const { return panel_; }
    rviz::ToolManager* Tools() const;

    // Runs Qt events (and so rviz's updates and ROS callbacks of the GUI queue) for
    // the given time.
    void ProcessEvents(int milliseconds) const;
    // Runs events until the condition holds or the time-out passes; the condition's last value.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMilliseconds) const;

private:
    RvizTestHost(int width, int height);
    ~RvizTestHost() = default;

    rviz::RenderPanel* panel_ = nullptr;
    rviz::VisualizationManager* manager_ = nullptr;
};

// Runs Qt events (rviz's updates and the ROS callbacks of the GUI queue) for the given time.
void ProcessEventsFor(int milliseconds);
// Runs events until the condition holds or the time-out passes; the condition's last value.
bool WaitForCondition(const std::function<bool()>& condition, int timeoutMilliseconds);

// The widget's pixels as shown on the X display (the Ogre picture of a render panel
// included); falls back to QWidget::grab for widgets that are not on screen.
QImage GrabWidget(QWidget* widget);
// GrabWidget saved as a PNG file; false when the image is empty or cannot be written.
bool GrabWidgetToPng(QWidget* widget, const QString& path);
// Test resources compiled in: ":/tarnview_test/test_style.qss" (a one-rule QLabel sheet).
// A path for test output: under $TARN_TEST_OUTPUT_DIR when set (kept after the test),
// else under the test's work directory (removed with it).
QString OutputPath(const QString& fileName);

}  // namespace tarnview_test

#endif
