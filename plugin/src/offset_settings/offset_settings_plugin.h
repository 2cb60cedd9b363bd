/*
 * Declares the rviz tool that owns the offset settings dialog. gui_ stays null until onInitialize
 * runs, so activate relies on rviz initialising the tool first. The destructor owns the dialog
 * because the dialog has no Qt parent.
 */
#ifndef TARNVIEW_OFFSET_SETTINGS_OFFSET_SETTINGS_PLUGIN_H
#define TARNVIEW_OFFSET_SETTINGS_OFFSET_SETTINGS_PLUGIN_H

#include <ros/node_handle.h>
#include <ros/publisher.h>
#include <rviz/tool.h>

namespace rviz {
class ToolManager;
}  // namespace rviz

namespace tarnview {

class OffsetSettingsGui;

// rviz tool whose only interface is the modal "Offset Settings" dialog.
class OffsetSettingsPlugin : public rviz::Tool {
    Q_OBJECT
public:
    OffsetSettingsPlugin();
    ~OffsetSettingsPlugin() override;

    void activate() override;
    void deactivate() override;
    int processMouseEvent(rviz::ViewportMouseEvent& event) override;
    void onInitialize() override;

    // This returns null before onInitialize.
    OffsetSettingsGui* GetConfigurationGui() const { return gui_; }

private:
    ros::NodeHandle node_;
    ros::Publisher refreshPublisher_;
    OffsetSettingsGui* gui_ = nullptr;
    rviz::ToolManager* toolManager_ = nullptr;
};

}  // namespace tarnview

#endif
