/*
 * Writes a .rviz configuration text and opens one process-wide rviz::VisualizationFrame on it, so
 * that tests work with rviz's own managers and tools. Open builds the window only on its first
 * call. The constructor needs ROS and a QApplication from EnsureRosAndQt before it creates any
 * widget. The accessors reach everything through the frame's VisualizationManager. PixelOf turns a
 * scene point into a render-panel pixel, and the event helpers hand off to the free functions that
 * RvizTestHost also uses.
 */
#include "support/rviz_main_window.h"

#include <fstream>
#include <sstream>

#include <QApplication>

#include <OgreCamera.h>
#include <OgreMatrix4.h>
#include <OgreVector.h>
#include <rviz/render_panel.h>
#include <rviz/tool.h>
#include <rviz/tool_manager.h>
#include <rviz/view_controller.h>
#include <rviz/view_manager.h>
#include <rviz/visualization_frame.h>
#include <rviz/visualization_manager.h>

#include "support/rviz_test_host.h"

namespace tarnview_test {

// The text is YAML in rviz's layout, so the indentation decides where entries land. The named
// tools join the Tools list after Interact and MoveCamera, and each view property goes under the
// Current view.
std::string MainWindowConfig(const std::vector<std::string>& tools, const std::string& fixedFrame,
                             const std::string& viewClass, const std::vector<std::string>& viewProperties)
{
    std::ostringstream file;
    file << "Panels:\n  - Class: rviz/Displays\n    Name: Displays\n  - Class: rviz/Tool Properties\n"
         << "    Name: Tool Properties\n"
         << "Visualization Manager:\n  Class: \"\"\n  Displays:\n"
         << "    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n      Plane Cell Count: 20\n"
         << "  Global Options:\n    Background Color: 48; 48; 48\n    Fixed Frame: " << fixedFrame
         << "\n    Frame Rate: 30\n  Tools:\n    - Class: rviz/Interact\n      Hide Inactive Objects: true\n"
         << "    - Class: rviz/MoveCamera\n";
    for (const std::string& tool : tools) {
        file << "    - Class: " << tool << "\n";
    }
    // This is written only after the loop, so that every named tool stays inside the Tools list
    // and does not end up under the next manager-level key.
    file << "  Value: true\n  Views:\n    Current:\n      Class: " << viewClass << "\n      Name: Current View\n";
    for (const std::string& property : viewProperties) {
        file << "      " << property << "\n";
    }
    file << "    Saved: ~\nWindow Geometry:\n  Height: 700\n  Width: 1000\n  X: 0\n  Y: 0\n";
    return file.str();
}

RvizMainWindow& RvizMainWindow::Open(const std::string& configText)
{
    // Never destroyed: rviz's and Ogre's process-wide state outlives any one test.
    static RvizMainWindow* window = new RvizMainWindow(configText);
    return *window;
}

RvizMainWindow::RvizMainWindow(const std::string& configText)
{
    // This must come before the frame is created: the frame is a QWidget and needs the
    // QApplication, and its managers use the running ROS node.
    QApplication* app = EnsureRosAndQt();
    const QString path = OutputPath("main_window.rviz");
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before initialize reads it.
    std::ofstream(path.toStdString()) << configText;
    frame_ = new rviz::VisualizationFrame();
    frame_->setApp(app);
    frame_->setSplashPath("");
    frame_->initialize(path);
    frame_->resize(1000, 700);
    frame_->show();
    // Half a second of events lets the window lay out and render once, which gives PixelOf a real
    // panel size and current camera matrices.
    ProcessEvents(500);
}

rviz::VisualizationManager* RvizMainWindow::Manager() const
{
    return frame_->getManager();
}

rviz::RenderPanel* RvizMainWindow::Panel() const
{
    return frame_->getManager()->getRenderPanel();
}

rviz::ToolManager* RvizMainWindow::Tools() const
{
    return frame_->getManager()->getToolManager();
}

rviz::Tool* RvizMainWindow::FindTool(const std::string& classId) const
{
    rviz::ToolManager* tools = Tools();
    // The scan returns the lowest-index match, so a class that appears twice yields its first
    // instance.
    for (int index = 0; index < tools->numTools(); ++index) {
        if (tools->getTool(index)->getClassId().toStdString() == classId) {
            return tools->getTool(index);
        }
    }
    return nullptr;
}

void RvizMainWindow::RemoveTool(const rviz::Tool* tool) const
{
    rviz::ToolManager* tools = Tools();
    for (int index = 0; index < tools->numTools(); ++index) {
        if (tools->getTool(index) == tool) {
            // It returns at once because removing a tool shifts the indices of the tools after it.
            tools->removeTool(index);
            return;
        }
    }
}

QPoint RvizMainWindow::PixelOf(const Ogre::Vector3& scenePoint) const
{
    Ogre::Camera* camera = Manager()->getViewManager()->getCurrent()->getCamera();
    // Ogre's Matrix4 times Vector3 divides by w, so the result is in normalised device
    // coordinates, where -1..1 spans the viewport.
    const Ogre::Vector3 clip = camera->getProjectionMatrix() * (camera->getViewMatrix() * scenePoint);
    const int width = Panel()->width();
    const int height = Panel()->height();
    // Y is flipped because device y points up while pixel rows go down. Adding 0.5 before
    // truncation rounds to the nearest pixel. With width 800 and clip.x 0 the column is 400, and
    // clip.y 1 gives row 0.
    return QPoint(static_cast<int>((clip.x + 1.0f) * 0.5f * width + 0.5f),
                  static_cast<int>((1.0f - clip.y) * 0.5f * height + 0.5f));
}

void RvizMainWindow::ProcessEvents(int milliseconds) const
{
    ProcessEventsFor(milliseconds);
}

bool RvizMainWindow::WaitFor(const std::function<bool()>& condition, int timeoutMilliseconds) const
{
    return WaitForCondition(condition, timeoutMilliseconds);
}

}  // namespace tarnview_test
