/*
 * Prepares a ROS node and a QApplication once per process and hosts a bare rviz RenderPanel with
 * its VisualizationManager as a never-destroyed singleton. The event helpers let Qt, and with it
 * rviz's rendering, run while a test waits. The grab helpers save what a widget shows. OutputPath
 * picks the directory for files a test writes. EnsureRosAndQt must run before any widget is
 * created.
 */
#include "support/rviz_test_host.h"

#include <unistd.h>

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <ros/ros.h>
#include <rviz/render_panel.h>
#include <rviz/tool_manager.h>
#include <rviz/visualization_manager.h>

// The test-only Qt resources (":/tarnview_test/...") live in a static library, so
// they are registered by hand.
static void InitTestResources()
{
    // The macro cannot be used inside a namespace, so it is called from this global function.
    Q_INIT_RESOURCE(tarnview_test_resources);
}

namespace tarnview_test {

QApplication* EnsureRosAndQt(const std::string& nodeName)
{
    if (!ros::isInitialized()) {
        // These are static because ros::init may rewrite argc and argv. QApplication also needs
        // both to stay valid for its whole lifetime.
        static int rosArgc = 1;
        static char rosArg0[] = "tarnview_test";
        static char* rosArgv[] = {rosArg0, nullptr};
        // A process id such as 4321 gives "tarnview_test_4321", so test programs running side by
        // side do not share a node name.
        const std::string name =
            nodeName.empty() ? "tarnview_test_" + std::to_string(static_cast<long>(::getpid())) : nodeName;
        ros::init(rosArgc, rosArgv, name, ros::init_options::NoSigintHandler);
        // Started for the whole process, as in rviz: otherwise each short-lived node
        // handle would start and shut down the node again.
        ros::start();
    }
    if (QApplication::instance() == nullptr) {
        static int qtArgc = 1;
        static char qtArg0[] = "tarnview_test";
        static char* qtArgv[] = {qtArg0, nullptr};
        // Lives for the rest of the process, like rviz's own application object.
        new QApplication(qtArgc, qtArgv);
        InitTestResources();
    }
    // The cast gives null when some other code already made a plain QCoreApplication or
    // QGuiApplication.
    return qobject_cast<QApplication*>(QApplication::instance());
}

RvizTestHost& RvizTestHost::Get()
{
    // Never destroyed: rviz's and Ogre's process-wide state outlives any one test.
    static RvizTestHost* host = new RvizTestHost(640, 480);
    return *host;
}

RvizTestHost::RvizTestHost(int width, int height)
{
    EnsureRosAndQt();
    panel_ = new rviz::RenderPanel();
    panel_->resize(width, height);
    panel_->show();
    // The panel must exist before the manager that draws into it. The panel's initialize then
    // needs the manager's scene manager.
    manager_ = new rviz::VisualizationManager(panel_);
    panel_->initialize(manager_->getSceneManager(), manager_);
    manager_->initialize();
    manager_->startUpdate();
    ProcessEvents(100);
}

void RvizTestHost::Reset()
{
    // Tools are removed and then re-initialised, so the next test starts from the tool manager's
    // initial state instead of the previous test's tools.
    manager_->removeAllDisplays();
    Tools()->removeAll();
    Tools()->initialize();
    ProcessEvents(50);
}

rviz::ToolManager* RvizTestHost::Tools() const
{
    return manager_->getToolManager();
}

void ProcessEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The do-while runs at least one pass even for 0 ms. Each pass is about 10 ms of events plus 2
    // ms of sleep.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    } while (timer.elapsed() < milliseconds);
}

bool WaitForCondition(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() >= timeoutMilliseconds) {
            // The condition is checked once more at the deadline, so a state reached during the
            // last pass still counts.
            return condition();
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void RvizTestHost::ProcessEvents(int milliseconds) const
{
    ProcessEventsFor(milliseconds);
}

bool RvizTestHost::WaitFor(const std::function<bool()>& condition, int timeoutMilliseconds) const
{
    return WaitForCondition(condition, timeoutMilliseconds);
}

QImage GrabWidget(QWidget* widget)
{
    if (widget == nullptr) {
        return QImage();
    }
    // Pending paint events are handled first, so the capture shows the latest state.
    QApplication::processEvents();
    if (widget->isVisible()) {
        QScreen* screen = widget->screen();
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen != nullptr) {
            // This grabs the screen pixels of the widget's window. A hidden widget, a missing
            // screen or an empty grab falls back to rendering the widget itself.
            const QPixmap pixmap = screen->grabWindow(widget->winId());
            if (!pixmap.isNull()) {
                return pixmap.toImage();
            }
        }
    }
    return widget->grab().toImage();
}

bool GrabWidgetToPng(QWidget* widget, const QString& path)
{
    const QImage image = GrabWidget(widget);
    return !image.isNull() && image.save(path, "PNG");
}

QString OutputPath(const QString& fileName)
{
    const char* outputDir = std::getenv("TARN_TEST_OUTPUT_DIR");
    // TARN_TEST_OUTPUT_DIR wins and is created if missing. Otherwise TARN_TEST_WORKDIR or the
    // current directory is used as it is, for example "out" plus "a.png" gives "out/a.png".
    if (outputDir != nullptr && outputDir[0] != '\0') {
        QDir().mkpath(QString::fromLocal8Bit(outputDir));
        return QDir(QString::fromLocal8Bit(outputDir)).filePath(fileName);
    }
    const char* workDir = std::getenv("TARN_TEST_WORKDIR");
    return QDir(QString::fromLocal8Bit(workDir != nullptr ? workDir : ".")).filePath(fileName);
}

}  // namespace tarnview_test
