/*
 * Builds one topic's panel from a status bar stacked above a key-value grid, both reading the same
 * MsgRecord, and then passes panel-level settings on to them. InitKeyValuePanel must run after
 * construction: until then both child pointers are null and every other method does nothing. The
 * grid's SendUpdateKeyValue feeds the status bar directly. Configuration-change signals from both
 * children are re-emitted as the panel's own SignalConfigChanged.
 */
#include "msg_viewer_panel/views/key_value_panel.h"

#include <QVBoxLayout>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/views/key_value_grid.h"
#include "msg_viewer_panel/views/status_bar_view.h"

namespace tarnview {

KeyValuePanel::KeyValuePanel(const std::string& topic, MsgRecord& record, QWidget* parent)
    : QWidget(parent), record(record), topic(topic)
{
}

void KeyValuePanel::InitKeyValuePanel()
{
    // The object name is what the #keyValuePanel selector in SetBackgroundColor matches, so that
    // colour rule hits this panel and not its children.
    setObjectName("keyValuePanel");
    setAttribute(Qt::WA_StyledBackground);
    // The status bar is created before the grid so that the grid's SendUpdateKeyValue can be
    // connected to it further down.
    statusBar = new StatusBarView(record, this);
    statusBar->InitStatusBar();
    connect(statusBar, &StatusBarView::SignalConfigChanged, this, &KeyValuePanel::SignalConfigChanged);
    grid = new KeyValueGrid(topic, record, this);
    grid->InitKeyValueGrid();
    CommonHelper::SetStyleSheet(gridStyleSheet, grid);
    connect(grid, &KeyValueGrid::SendUpdateKeyValue, statusBar, &StatusBarView::UpdateKeyValueState);
    connect(grid, &KeyValueGrid::SignalConfigChanged, this, &KeyValuePanel::SignalConfigChanged);
    layout = new QVBoxLayout();
    layout->addWidget(statusBar);
    layout->addWidget(grid);
    layout->setContentsMargins(1, 1, 1, 1);
    setLayout(layout);
    CommonHelper::SetStyleSheet(panelStyleSheet, this);
}

void KeyValuePanel::UpdateKeyValuePanel(const std::string& topicName)
{
    if (statusBar != nullptr) {
        statusBar->UpdateStatusBar(topicName);
    }
}

void KeyValuePanel::SetBackgroundColor(const QString& color)
{
    if (statusBar != nullptr) {
        statusBar->SetBackgroundColor(color);
    }
    if (grid != nullptr) {
        grid->SetBackgroundColor(color);
    }
    setStyleSheet(
        QString("QWidget#keyValuePanel{background-color:%1;border:none solid white;border-radius:4px;}").arg(color));
}

void KeyValuePanel::SetAlignment(const Qt::Alignment& alignment)
{
    if (statusBar != nullptr) {
        statusBar->SetStatusBarViewAlignment(alignment);
    }
}

int KeyValuePanel::GetHeight() const
{
    // Estimated height, not measured: 26 per grid row plus 80. A grid of 3 rows gives 26 * 3 + 80
    // = 158, and a panel without a grid gives 80.
    return 26 * (grid != nullptr ? grid->GetRowCount() : 0) + 80;
}

void KeyValuePanel::AdjustLayout(int columns)
{
    if (grid != nullptr) {
        grid->AdjustLayout(columns);
    }
}

void KeyValuePanel::StartTimer(bool start)
{
    if (statusBar != nullptr) {
        statusBar->StartTimer(start);
    }
    if (grid != nullptr) {
        grid->StartTimer(start);
    }
}

}  // namespace tarnview
