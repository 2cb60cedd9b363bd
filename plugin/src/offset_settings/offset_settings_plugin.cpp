/*
 * Runs as an rviz tool whose interface is the offset settings dialog. onInitialize builds the
 * dialog once, activate refreshes it and runs it modally, and the next viewport mouse event
 * switches rviz back to the interact tool.
 */
#include "offset_settings/offset_settings_plugin.h"

#include <new>

#include <geometry_msgs/PointStamped.h>
#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/tool_manager.h>

#include "common/plugin_helpers.h"
#include "common/utils.h"
#include "offset_settings/offset_settings_gui.h"

namespace tarnview {

OffsetSettingsPlugin::OffsetSettingsPlugin() : node_("") {}

OffsetSettingsPlugin::~OffsetSettingsPlugin()
{
    // The dialog has no Qt parent, so the plugin deletes it itself.
    delete gui_;
}

void OffsetSettingsPlugin::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    // The publisher keeps a queue of one and is not latched. The Ok button receives a copy of it.
    refreshPublisher_ = node_.advertise<geometry_msgs::PointStamped>("TopicRefreshMap", 1, false);
    gui_ = new OffsetSettingsGui;
    gui_->SetPublisher(refreshPublisher_);
    gui_->SetContext(context_);
    gui_->Init();
    gui_->setWindowTitle("Offset Settings");
    gui_->setMinimumSize(500, 700);
    toolManager_ = context_->getToolManager();
}

void OffsetSettingsPlugin::activate()
{
    gui_->RefreshPage();
    // exec blocks until the dialog closes.
    gui_->exec();
}

void OffsetSettingsPlugin::deactivate() {}

int OffsetSettingsPlugin::processMouseEvent(rviz::ViewportMouseEvent& /*event*/)
{
    if (toolManager_ != nullptr) {
        toolManager_->setDefaultTool(GetInteractToolButton(toolManager_));
    }
    // Render asks for a redraw, and Finished ends this tool's handling of the event.
    return Render | Finished;
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::OffsetSettingsPlugin, rviz::Tool)
