#ifndef TARNVIEW_TEST_SUPPORT_RVIZ_MAIN_WINDOW_H
#define TARNVIEW_TEST_SUPPORT_RVIZ_MAIN_WINDOW_H

// rviz's own main window (rviz::VisualizationFrame) in the test process, loading a saved
// .rviz configuration, so that the tool, view and frame managers and the Interact tool are
// rviz's own, as in the rviz program. Use it instead of RvizTestHost in a test program:
// Ogre's state is process-wide, so a process has one window, kept until it ends.
//
//   auto& window = tarnview_test::RvizMainWindow::Open(tarnview_test::MainWindowConfig(...));
//   window.Tools()->setCurrentTool(...);
//   QTest::mousePress(window.Panel(), Qt::LeftButton, {}, window.PixelOf({1, 2, 0}));

#include <functional>
#include <string>
#include <vector>

#include <QPoint>

#include <OgreVector.h>

namespace rviz {
class RenderPanel;
class Tool;
class ToolManager;
class VisualizationFrame;
class VisualizationManager;
}  // namespace rviz

namespace tarnview_test {

// A configuration text: the Grid display, fixed frame, the named tools (rviz's Interact
// first) and one view of class `viewClass` with the given view properties ("Distance: 10").
std::string MainWindowConfig(const std::vector<std::string>& tools, const std::string& fixedFrame = "map",
                             const std::string& viewClass = "rviz/Orbit",
                             const std::vector<std::string>& viewProperties = {});

class RvizMainWindow {
public:
    // Opens the one window of the process on the configuration (written to a file of the
    // test's work directory). Later calls return the same window and ignore the text.
    static RvizMainWindow& Open(const std::string& configText);

    rviz::VisualizationFrame* Frame() const { return frame_; }
    rviz::VisualizationManager* Manager() const;
    rviz::RenderPanel* Panel() const;
    rviz::ToolManager* Tools() const;
    // The first tool of the class in the tool manager; null when there is none.
    rviz::Tool* FindTool(const std::string& classId) const;
    // Takes the tool out of the tool manager (nothing when it is not there).
    void RemoveTool(const rviz::Tool* tool) const;

    // Window pixel of the render panel at which a scene point is seen by the main camera
    // (after the last render).
    QPoint PixelOf(const Ogre::Vector3& scenePoint) const;

    void ProcessEvents(int milliseconds) const;
    bool WaitFor(const std::function<bool()>& condition, int timeoutMilliseconds) const;

    RvizMainWindow(const RvizMainWindow&) = delete;
    RvizMainWindow& operator=(const RvizMainWindow&) = delete;

private:
    explicit RvizMainWindow(const std::string& configText);
    ~RvizMainWindow() = default;

    rviz::VisualizationFrame* frame_ = nullptr;
};

}  // namespace tarnview_test

#endif
