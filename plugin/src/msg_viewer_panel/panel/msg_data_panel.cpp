/*
 * Hosts the message viewer inside an rviz panel. Each display panel is a floating dock that holds
 * a MsgRecord, a StructuredDataView and an EditTitle title bar. The lists records, views, docks
 * and titles share one index per panel, and each dock also stores that index in its "position"
 * property; RemoveRecord removes all four entries together and renumbers the docks that remain.
 * Loaded descriptions are copied into pendingRestores, and a polling timer replays each one's
 * saved column order, deletions, constants and sort once the view has data. An event filter on the
 * docks, the main window and its central widget keeps the left and bottom docking groups in
 * dockAreas.
 */
#include "msg_viewer_panel/panel/msg_data_panel.h"

#include <algorithm>

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <pluginlib/class_list_macros.hpp>
#include <rviz/config.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/visualization_manager.h>
#include <rviz/window_manager_interface.h>

#include "msg_viewer_panel/data/column_kinds.h"
#include "msg_viewer_panel/data/msg_record_struct.h"
#include "msg_viewer_panel/definition/msg_definition_widget.h"
#include "msg_viewer_panel/panel/msg_data_config.h"
#include "msg_viewer_panel/panel/msg_viewer_panel.h"
#include "msg_viewer_panel/views/edit_label.h"
#include "msg_viewer_panel/views/edit_title.h"
#include "msg_viewer_panel/views/key_value_grid.h"
#include "msg_viewer_panel/views/key_value_item.h"
#include "msg_viewer_panel/views/key_value_view.h"
#include "msg_viewer_panel/views/structured_data_view.h"
#include "msg_viewer_panel/views/table_header_view.h"
#include "msg_viewer_panel/views/table_model.h"
#include "msg_viewer_panel/views/table_view.h"

namespace tarnview {

namespace {
// Name of the dynamic property on each dock that holds its index in the parallel lists;
// GetPanelDockIndex reads it back and RemoveRecord rewrites it.
const char* const kPosition = "position";
// The selection type that the definition widget reports for a panel showing an array;
// DrawRecordMsgView compares it to choose array selection.
const char* const kSelectedArray = "isSelectedArray";
// Poll interval of restoreTimer: ApplyPendingRestores retries every 100 ms until no saved view
// state is left waiting.
const int kRestoreCheckMs = 100;
// Pixels per layout column: AdjustPanelDockLayout gives a view dock width / 110 columns, so a
// 340-pixel dock gets 3 and a dock narrower than 110 is left alone.
const int kLayoutColumnWidth = 110;
// Delay before the docking groups are laid out again after FillWindowDockVector has measured the
// central widget.
const int kAdjustDelayMs = 100;

// Only the name "white" is mapped to a fixed frame colour; every other colour string is used as
// given.
QString BackgroundWidgetColor(const QString& color)
{
    return color == "white" ? QString("#F2F1F0") : color;
}

// The style of the widget that frames a display panel's view inside its dock.
QString BackgroundWidgetStyle(const QString& color)
{
    return QString("QWidget#backgroundWidget{ background-color: %1;}").arg(BackgroundWidgetColor(color));
}

// The style of a display panel's dock.
QString DockStyle(const QString& color)
{
    return QString("background-color:%1;border:none").arg(color);
}

// The size of a docking group's slot.
QSize SlotSize(const WindowInfo& window)
{
    // bottomRight is stored as topLeft plus the slot's width and height (see
    // AdjustDockWindowSize), so this difference is the slot's exact size.
    return QSize(window.bottomRight.x() - window.topLeft.x(), window.bottomRight.y() - window.topLeft.y());
}

// The saved fields of a table panel as the table model's titles: the four members of a
// colour field become its one group title.
QVector<QString> SavedTitles(const MsgRecordStruct::ArrayPanelData& data)
{
    // Only colour members are merged: the first member adds the group title and later members of
    // the same group are skipped. A plain field is appended even if its name repeats. For fields
    // a, col.r, col.g, b the titles are a, the group of col, b.
    QVector<QString> result;
    for (const MsgRecordStruct::FieldData& field : data.fieldList) {
        const bool member = IsColorMemberType(field.fieldType);
        const QString title = member ? ColorGroupOf(field.fieldName) : field.fieldName;
        if (member && result.contains(title)) {
            continue;
        }
        result.append(title);
    }
    return result;
}

// The saved fields of a key-value topic as the grid's fields, in saved order: the four
// members of a colour field become its one group.
QVector<QString> SavedItemFields(const MsgRecordStruct::TopicData& topic)
{
    // Unlike SavedTitles, every name is kept once, so a repeated plain field also appears only at
    // its first place.
    QVector<QString> result;
    for (const MsgRecordStruct::FieldData& field : topic.fieldList) {
        const QString name = IsColorMemberType(field.fieldType) ? ColorGroupOf(field.fieldName) : field.fieldName;
        if (!result.contains(name)) {
            result.append(name);
        }
    }
    return result;
}

// A copy of a loaded description, in its own form.
std::shared_ptr<MsgRecordStruct::PanelData> CopyOf(const MsgRecordStruct::PanelData& data)
{
    // The dynamic casts keep the table or key-value part of the description in the copy; any other
    // form is copied as a plain PanelData.
    if (const auto* array = dynamic_cast<const MsgRecordStruct::ArrayPanelData*>(&data)) {
        return std::make_shared<MsgRecordStruct::ArrayPanelData>(*array);
    }
    if (const auto* keyValue = dynamic_cast<const MsgRecordStruct::KeyValuePanelData*>(&data)) {
        return std::make_shared<MsgRecordStruct::KeyValuePanelData>(*keyValue);
    }
    return std::make_shared<MsgRecordStruct::PanelData>(data);
}

// The same fields per topic, whatever order the selection dialog listed them in.
bool SameSelection(std::map<std::string, std::vector<std::pair<std::string, std::string>>> a,
                   std::map<std::string, std::vector<std::pair<std::string, std::string>>> b)
{
    // Both maps are taken by value, so sorting each topic's field pairs leaves the callers' maps
    // untouched; after sorting, map equality compares topic names and field pairs regardless of
    // listed order, and duplicates still count.
    for (auto* selection : {&a, &b}) {
        for (auto& topic : *selection) {
            std::sort(topic.second.begin(), topic.second.end());
        }
    }
    return a == b;
}
}  // namespace

MsgDataPanel::MsgDataPanel(QWidget* parent) : rviz::Panel(parent)
{
    // rviz's base leaves it unset until initialize().
    vis_manager_ = nullptr;
    // The timer is only started by DisplayWindowsByLoadedData and is stopped by
    // ApplyPendingRestores once nothing waits.
    restoreTimer.setInterval(kRestoreCheckMs);
    connect(&restoreTimer, &QTimer::timeout, this, &MsgDataPanel::ApplyPendingRestores);
}

MsgDataPanel::~MsgDataPanel()
{
    // Stopped first so that no restore pass can run while the lists are torn down.
    restoreTimer.stop();
    if (mainWindow != nullptr) {
        // Undoes the filters InitDisplayPanel installed, so the main window does not call back
        // into a destroyed panel.
        mainWindow->removeEventFilter(this);
        if (mainWindow->centralWidget() != nullptr) {
            mainWindow->centralWidget()->removeEventFilter(this);
        }
    }
    // Views and title bars read the records: they go (with their docks) first.
    for (int i = 0; i < docks.size(); ++i) {
        // Detaching the title bar before its dock is deleted; the same index is used for titles
        // and docks, which RemoveRecord and AppendDisplayPanel keep in step.
        if (titles[i] != nullptr) {
            titles[i]->Detach();
        }
        if (docks[i] != nullptr) {
            docks[i]->removeEventFilter(this);
            // Cutting the dock's connections to this panel first keeps visibilityChanged and
            // topLevelChanged, which can fire during deletion, from reaching its slots.
            disconnect(docks[i], nullptr, this, nullptr);
            delete docks[i].data();
        }
    }
    for (int i = 0; i < views.size(); ++i) {
        delete views[i].data();
    }
    for (int i = 0; i < titles.size(); ++i) {
        delete titles[i].data();
    }
    // Records go last because views and title bars were built on references to them.
    for (MsgRecord* record : records) {
        delete record;
    }
    records.clear();
}

// ---- start-up -------------------------------------------------------------------------------

void MsgDataPanel::onInitialize()
{
    // The definition widget comes first because CreateMsgViewerPanel connects the settings
    // widget's signals to it; the configuration helper is made last, after every widget it may ask
    // for.
    CreateDefinitionWidget();
    InitDisplayPanel();
    // Measures the central widget to set up the docking areas before any dock exists.
    FillWindowDockVector();
    CreateMsgViewerPanel();
    config = new MsgDataConfig(this);
    config->OnInitialize();
}

void MsgDataPanel::CreateDefinitionWidget()
{
    definitionWidget = new MsgDefinitionWidget(this);
    definitionWidget->hide();
    // The definition dialog edits workingRecord, not one of the panels' records.
    definitionWidget->Initialize(&workingRecord);
    connect(definitionWidget, &MsgDefinitionWidget::ChangedToDisplayWindow, this, &MsgDataPanel::UpdateToDisplayWindow);
    connect(definitionWidget, &MsgDefinitionWidget::ShowDisplayWindow, this, &MsgDataPanel::ShowDisplayPanel);
    connect(definitionWidget, &MsgDefinitionWidget::SignalConfigChanged, this, &MsgDataPanel::SlotConfigChanged);
}

void MsgDataPanel::InitDisplayPanel()
{
    // Without a visualization manager or a QMainWindow parent, mainWindow stays null and docks are
    // neither reparented nor grouped.
    rviz::WindowManagerInterface* manager = vis_manager_ != nullptr ? vis_manager_->getWindowManager() : nullptr;
    mainWindow = manager != nullptr ? qobject_cast<QMainWindow*>(manager->getParentWindow()) : nullptr;
    if (mainWindow == nullptr) {
        return;
    }
    // The main window's Move and, while refillFlag is set, the central widget's Resize make
    // eventFilter measure the docking areas again.
    mainWindow->installEventFilter(this);
    if (mainWindow->centralWidget() != nullptr) {
        mainWindow->centralWidget()->installEventFilter(this);
    }
}

void MsgDataPanel::CreateMsgViewerPanel()
{
    settingsWidget = new MsgViewerPanel(this);
    // The settings widget fills the whole panel with no margins; its minimum size comes from the
    // panel's settingsMinWidth and settingsMinHeight.
    settingsWidget->setMinimumSize(settingsMinWidth, settingsMinHeight);
    settingsWidget->OnInitialize();
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsWidget);
    setLayout(layout);

    // The add button opens the definition dialog.
    connect(settingsWidget->GetAddButton(), &QPushButton::clicked, definitionWidget,
            [this] { definitionWidget->ExecuteDefinitionDialog(); });
    connect(settingsWidget, &MsgViewerPanel::SigBackgroudColorChange, this, &MsgDataPanel::SlotChangeBackgroundColor);
    connect(settingsWidget, &MsgViewerPanel::DisplayPanel, this, &MsgDataPanel::DisplayPanelVisibleChanged);
    // RemoveSelectMsg reaches RemoveRecord and then, by connection order, the definition widget's
    // RemoveSelectItem, so both drop the same index and stay parallel.
    connect(settingsWidget, &MsgViewerPanel::RemoveSelectMsg, this, &MsgDataPanel::RemoveRecord);
    connect(settingsWidget, &MsgViewerPanel::SetAlignment, this, &MsgDataPanel::SetAlignment);
    connect(settingsWidget, &MsgViewerPanel::RemoveSelectMsg, definitionWidget, &MsgDefinitionWidget::RemoveSelectItem);
    connect(settingsWidget, &MsgViewerPanel::EditSelectMsg, definitionWidget, &MsgDefinitionWidget::EditSelectItem);
    connect(settingsWidget, &MsgViewerPanel::SignalUpdateRecord, this, &MsgDataPanel::SlotUpdateRecord);
}

// ---- creating display panels ------------------------------------------------------------------

void MsgDataPanel::UpdateToDisplayWindow()
{
    // A panel made from the dialog starts checked and has no saved state to restore.
    if (definitionWidget == nullptr || settingsWidget == nullptr) {
        return;
    }
    const QString name = definitionWidget->GetPanelName();
    rviz::PanelDockWidget* dock = AppendDisplayPanel(name, true, nullptr);
    InitPanel(dock, name);
}

void MsgDataPanel::DisplayWindowsByLoadedData(MsgRecordStruct::PanelData* data)
{
    if (data == nullptr || settingsWidget == nullptr || definitionWidget == nullptr) {
        return;
    }
    // The panel name comes from the description, not from the dialog.
    const QString name = data->panelName;
    rviz::PanelDockWidget* dock = AppendDisplayPanel(name, data->isChecked, data);
    // AppendDisplayPanel has just appended this panel's record, so the last one is it.
    MsgRecord* record = records.last();
    definitionWidget->AddSelectedDataByLoadedData(record, data);
    // restoring is set only while InitPanel draws, so DrawRecordMsgView applies the saved
    // nicknames and keeps the pending restore that AppendDisplayPanel queued.
    restoring = data;
    InitPanel(dock, name);
    restoring = nullptr;
    // Taken after InitPanel; the last view is this panel's, so pos is its index.
    const int pos = views.size() - 1;
    if (dock == nullptr) {
        return;
    }
    // The saved geometry of the dock; a description without one keeps the cascade place.
    if (data->widgetPosition.width() > 0 && data->widgetPosition.height() > 0) {
        SetPanelDockGeometry(dock, data->widgetPosition.topLeft(), data->widgetPosition.size());
    }
    // A panel saved hidden comes back hidden and without subscriptions.
    if (!data->isChecked) {
        dock->hide();
        settingsWidget->SetCheckBoxState(pos, false);
        record->ShutdownSubscriber();
        PanelVisibilityChanged(pos, false);
    }
    // Started for each loaded panel; it stops itself once every pending restore has been applied
    // or dropped.
    restoreTimer.start();
}

rviz::PanelDockWidget* MsgDataPanel::AppendDisplayPanel(const QString& name, bool checked,
                                                        MsgRecordStruct::PanelData* loaded)
{
    // The settings row is added before the record, so the row's index matches the new record's
    // index.
    settingsWidget->AddPanel(name, checked);
    auto* record = new MsgRecord();
    records.append(record);
    if (loaded != nullptr) {
        record->ParsePanelData(loaded);
    }
    // One entry per panel keeps pendingRestores parallel to records; new panels get null. The copy
    // is needed because load() frees the loaded description as soon as its loop ends.
    pendingRestores.append(loaded != nullptr ? CopyOf(*loaded) : nullptr);
    InitStructuredDataView(*record);
    // InitStructuredDataView has just appended the view for this record, so the last view belongs
    // to it.
    rviz::PanelDockWidget* dock = CreatePanelDock(name, views.last());
    InitEditTitle(*record, dock);
    return dock;
}

void MsgDataPanel::InitStructuredDataView(MsgRecord& record)
{
    auto* view = new StructuredDataView(record, this);
    view->CreateStructuredView();
    // The end of an operation in the view stops MouseEventPanelDock from moving docks on later
    // mouse moves.
    connect(view, &StructuredDataView::SignalOperateEnd, this, [this] { movingFlag = false; });
    connect(view, &StructuredDataView::SignalConfigChanged, this, &MsgDataPanel::SlotConfigChanged);
    views.append(view);
}

rviz::PanelDockWidget* MsgDataPanel::CreatePanelDock(const QString& name, StructuredDataView* view)
{
    auto* background = new QWidget();
    // The object name matches the selector in BackgroundWidgetStyle, so the colour is applied to
    // this frame and not to its children.
    background->setObjectName("backgroundWidget");
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(view);
    background->setStyleSheet(BackgroundWidgetStyle(backgroundColor));

    rviz::WindowManagerInterface* manager = vis_manager_ != nullptr ? vis_manager_->getWindowManager() : nullptr;
    rviz::PanelDockWidget* dock = nullptr;
    if (manager != nullptr) {
        dock = manager->addPane(name, background, Qt::LeftDockWidgetArea, false);
    } else {
        // Without rviz's window manager the dock is made here, as addPane would.
        dock = new rviz::PanelDockWidget(name);
        // Without a window manager the dock is only created and given its content; mainWindow is
        // then null too, so the reparenting below is skipped.
        dock->setContentWidget(background);
    }
    // Appended before AddPanelDockWidget and InitPanel, so the dock's index equals views.size() -
    // 1 as the view's does.
    docks.append(dock);
    // Gives the dock a cascade slot in dockSlots; a slot freed by a removed dock is reused.
    AddPanelDockWidget(dock);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    // A dock that addPane placed elsewhere becomes a dock widget of the main window, so it can
    // later be docked into the main window's areas.
    if (mainWindow != nullptr && dock->parentWidget() != mainWindow) {
        dock->setParent(mainWindow);
        mainWindow->addDockWidget(Qt::LeftDockWidgetArea, dock);
    }
    // Every display panel starts floating, outside any docking group.
    dock->setFloating(true);
    dock->installEventFilter(this);
    return dock;
}

void MsgDataPanel::InitEditTitle(MsgRecord& record, rviz::PanelDockWidget* dock)
{
    if (dock == nullptr) {
        return;
    }
    auto* title = new EditTitle(record, this);
    title->OnInitEditTitle();
    // The dock's title is the panel name given to addPane or the constructor.
    title->SetTitleShowContent(dock->windowTitle());
    dock->setTitleBarWidget(title);
    titles.append(title);
    // Closing through the title bar hides the dock; visibilityChanged then unticks the settings
    // row through OnDockVisibilityChanged.
    connect(title, &EditTitle::CloseWidget, dock, &QWidget::close);
    connect(title, &EditTitle::TitleTextChanged, this,
            [this, dock](const QString& text) { OnTitleTextChanged(dock, text); });
}

void MsgDataPanel::OnTitleTextChanged(rviz::PanelDockWidget* dock, const QString& text)
{
    // Compared before the title is set below; otherwise the edit could never differ from the
    // dock's title.
    if (text != dock->windowTitle()) {
        emit configChanged();
    }
    if (settingsWidget != nullptr) {
        // GetPanelDockIndex gives the settings row, which shares the panel's index.
        settingsWidget->ChangeCheckBoxText(GetPanelDockIndex(dock), text);
    }
    dock->setWindowTitle(text);
}

void MsgDataPanel::InitPanel(rviz::PanelDockWidget* dock, const QString& name)
{
    if (dock == nullptr) {
        return;
    }
    // InitPanel must follow AppendDisplayPanel directly: the panel's index is that of the view
    // just appended.
    const int pos = views.size() - 1;
    dock->setProperty(kPosition, pos);
    // The lambdas capture the dock, so the slots find the panel through its position property and
    // follow renumbering after removals.
    connect(dock, &QDockWidget::visibilityChanged, this,
            [this, dock](bool visible) { OnDockVisibilityChanged(dock, visible); });
    connect(dock, &QDockWidget::topLevelChanged, this,
            [this, dock](bool topLevel) { OnDockTopLevelChanged(dock, topLevel); });
    // Colour and alignment are applied after drawing, so a view whose type was just set also gets
    // the current settings.
    ShowDisplayPanel(pos, name);
    SetPanelDockBgColor(pos, backgroundColor);
    SetPanelDockAlignment(pos, alignment);
}

// ---- drawing ----------------------------------------------------------------------------------

void MsgDataPanel::ShowDisplayPanel(int32_t pos, const QString& panelName)
{
    if (pos < 0 || pos >= docks.size() || docks[pos] == nullptr) {
        return;
    }
    rviz::PanelDockWidget* dock = docks[pos];
    // Compared with the title the dock had before, so that a renaming edit counts as a change.
    const QString oldTitle = dock->windowTitle();
    // Leaving a docking group before the redraw; DrawRecordMsgView moves the dock back to its
    // cascade place anyway.
    RemoveDockWindowRecord(dock);
    if (!panelName.isEmpty()) {
        if (settingsWidget != nullptr) {
            settingsWidget->RenamePanel(pos, panelName);
        }
        DrawRecordMsgView(pos, panelName);
    } else {
        // An empty name hides the panel and stops its subscriptions rather than drawing it.
        dock->hide();
        if (pos < records.size() && records[pos] != nullptr) {
            records[pos]->ShutdownSubscriber();
        }
    }
    if (oldTitle != panelName) {
        emit configChanged();
    }
}

void MsgDataPanel::DrawRecordMsgView(int pos, const QString& name)
{
    if (pos < 0 || pos >= records.size() || records[pos] == nullptr || definitionWidget == nullptr) {
        return;
    }
    MsgRecord* record = records[pos];
    const auto& items = definitionWidget->GetSelectedItemVec();
    const auto& types = definitionWidget->GetSelectedTypeVec();
    // The selected items are parallel to the records; a panel without a selection entry yet is not
    // drawn.
    if (pos >= static_cast<int>(items.size())) {
        return;
    }
    // A missing type entry counts as a key-value selection.
    const bool isArray = pos < static_cast<int>(types.size()) && types[pos] == kSelectedArray;
    // A selection edited while the panel's saved view state still waits for data ends that
    // restore: its columns, order and constants describe the old selection, and applying
    // them would delete the newly chosen columns.
    if (restoring == nullptr && HasPendingRestore(pos)) {
        // Only checked when the panel is redrawn by an edit, not while it is being restored.
        const MsgRecordStruct::PanelData& pending = *pendingRestores[pos];
        if (!SameSelection(pending.selectedItemMap, items[pos]) ||
            pending.selectedArrayName != definitionWidget->GetSelectedArrayName(pos)) {
            pendingRestores[pos].reset();
        }
    }
    record->UpdateSelectionDataFromDefinition(isArray, definitionWidget->GetSelectedArrayName(pos), items[pos]);
    // A restored panel keeps the nicknames that were saved with it.
    if (restoring != nullptr) {
        ApplyLoadedNickNames(*record, *restoring);
    }
    record->UpdateSelection();
    if (pos >= docks.size() || docks[pos] == nullptr) {
        return;
    }
    rviz::PanelDockWidget* dock = docks[pos];
    EditTitle* title = pos < titles.size() ? titles[pos].data() : nullptr;
    StructuredDataView::ViewType type = StructuredDataView::NoData;
    // The view type follows the record: no topic fields gives NoData, an array field gives Table
    // with the title bar's status icon shown, anything else gives KeyValue with it hidden.
    if (!record->topicsFields.empty()) {
        if (record->hasArrayField) {
            type = StructuredDataView::Table;
            if (title != nullptr) {
                title->UpdateStatusButtonIconShow(true);
            }
        } else {
            type = StructuredDataView::KeyValue;
            if (title != nullptr) {
                title->UpdateStatusButtonIconShow(false);
            }
        }
    }
    if (pos < views.size() && views[pos] != nullptr) {
        views[pos]->SetViewType(type);
    }
    dock->setWindowTitle(name);
    // Moves the dock to its cascade place and makes it visible and raised; a loaded panel saved
    // hidden is hidden again afterwards by DisplayWindowsByLoadedData.
    InitPanelDockGeometry(pos, dock, true);
    if (title != nullptr) {
        title->SetTitleShowContent(name);
    }
}

// ---- placement --------------------------------------------------------------------------------

int MsgDataPanel::GetPanelDockIndex(const rviz::PanelDockWidget* dock) const
{
    // -1 for a null dock or a missing or non-numeric property; callers range-check the result.
    if (dock == nullptr) {
        return -1;
    }
    bool ok = false;
    const int pos = dock->property(kPosition).toInt(&ok);
    return ok ? pos : -1;
}

void MsgDataPanel::AddPanelDockWidget(rviz::PanelDockWidget* dock)
{
    if (dock == nullptr) {
        return;
    }
    // A dock that already has a slot keeps it.
    for (auto it = dockSlots.cbegin(); it != dockSlots.cend(); ++it) {
        if (it.value() == dock) {
            return;
        }
    }
    // Slots are only ever nulled, never erased, so their keys stay 0 to size - 1. A new dock takes
    // the first freed slot, or the next key: with {0:A, 1:null, 2:C} a new dock D takes slot 1.
    for (auto it = dockSlots.begin(); it != dockSlots.end(); ++it) {
        if (it.value() == nullptr) {
            it.value() = dock;
            return;
        }
    }
    dockSlots.insert(dockSlots.size(), dock);
}

void MsgDataPanel::RemovePanelDockWidget(rviz::PanelDockWidget* dock)
{
    if (dock == nullptr) {
        return;
    }
    // The slot is nulled rather than erased, so the remaining docks keep their cascade places and
    // the slot can be reused.
    for (auto it = dockSlots.begin(); it != dockSlots.end(); ++it) {
        if (it.value() == dock) {
            it.value() = nullptr;
            return;
        }
    }
}

void MsgDataPanel::InitPanelDockGeometry(int pos, rviz::PanelDockWidget* dock, bool useViewHeight)
{
    if (dock == nullptr || pos < 0 || pos >= views.size()) {
        return;
    }
    // A dock without a slot falls back to its panel index as the cascade slot.
    int slot = pos;
    for (auto it = dockSlots.cbegin(); it != dockSlots.cend(); ++it) {
        if (it.value() == dock) {
            slot = it.key();
            break;
        }
    }
    // A view may ask for less than the default height but never more: with a default of 400 and a
    // view height of 250 the dock gets 250, while a view height of 0 or 500 gives 400.
    int height = defaultDockHeight;
    if (useViewHeight && views[pos] != nullptr) {
        const int viewHeight = views[pos]->GetHeight();
        if (viewHeight > 0 && viewHeight < defaultDockHeight) {
            height = viewHeight;
        }
    }
    SetPanelDockGeometry(dock, docking::CascadePlace(slot), QSize(defaultDockWidth, height));
    dock->setVisible(true);
    dock->raise();
}

void MsgDataPanel::SetPanelDockGeometry(rviz::PanelDockWidget* dock, const QPoint& topLeft, const QSize& size)
{
    if (dock == nullptr) {
        return;
    }
    // setFixedSize resizes to exactly this size; lifting the limits right after leaves that size
    // but lets the user resize the dock again.
    dock->setFixedSize(size);
    dock->setMinimumSize(0, 0);
    dock->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dock->move(topLeft);
    // The view's column count follows the new width.
    AdjustPanelDockLayout(dock);
}

void MsgDataPanel::AdjustPanelDockLayout(rviz::PanelDockWidget* dock)
{
    if (dock == nullptr || dock->widget() == nullptr) {
        return;
    }
    // The view is a direct child of the dock's frame widget made in CreatePanelDock.
    auto* view = dock->widget()->findChild<StructuredDataView*>(QString(), Qt::FindDirectChildrenOnly);
    if (view != nullptr && dock->width() >= kLayoutColumnWidth) {
        view->AdjustLayout(dock->width() / kLayoutColumnWidth);
    }
}

// ---- showing and hiding -----------------------------------------------------------------------

void MsgDataPanel::DisplayPanelVisibleChanged(int32_t pos, bool visible)
{
    // No change means no call and no configChanged, which also stops the dock's own
    // visibilityChanged from echoing back here through the settings row.
    if (pos < 0 || pos >= docks.size() || docks[pos] == nullptr || docks[pos]->isVisible() == visible) {
        return;
    }
    docks[pos]->setVisible(visible);
    // Subscribing again or shutting down follows the new visibility.
    SlotUpdateRecord(pos, visible);
    emit configChanged();
}

void MsgDataPanel::SlotUpdateRecord(int32_t pos, bool visible)
{
    if (pos < 0 || pos >= records.size() || pos >= docks.size() || records[pos] == nullptr) {
        return;
    }
    // A hidden or reshown dock leaves its docking group; the group is laid out again without it.
    RemoveDockWindowRecord(docks[pos]);
    if (visible) {
        records[pos]->UpdateSelection();
    } else {
        records[pos]->ShutdownSubscriber();
    }
}

void MsgDataPanel::OnDockVisibilityChanged(rviz::PanelDockWidget* dock, bool visible)
{
    const int pos = GetPanelDockIndex(dock);
    if (settingsWidget != nullptr) {
        // pos may be -1 for a dock without a position; the settings widget receives it as is.
        settingsWidget->SetCheckBoxState(pos, visible);
    }
    // Only a hidden dock that is docked in the main window leaves its group here.
    if (!visible && !dock->isFloating()) {
        RemoveDockWindowRecord(dock);
    }
    // The view's timer runs only while its dock is visible.
    PanelVisibilityChanged(pos, visible);
}

void MsgDataPanel::PanelVisibilityChanged(int pos, bool visible)
{
    if (pos >= 0 && pos < views.size() && views[pos] != nullptr) {
        views[pos]->StartTimer(visible);
    }
}

// ---- removing ---------------------------------------------------------------------------------

void MsgDataPanel::RemoveRecord(int32_t pos)
{
    // All four parallel lists must hold the index before anything is removed.
    if (pos < 0 || pos >= records.size() || pos >= docks.size() || pos >= views.size() || pos >= titles.size()) {
        return;
    }
    rviz::PanelDockWidget* dock = docks[pos];
    RemovePanelDockWidget(dock);
    RemoveDockWindowRecord(dock);
    // The drag and resize state must not keep a pointer to a dock that is about to be deleted.
    if (pressedDock == dock) {
        pressedDock = nullptr;
    }
    if (resizedDock == dock) {
        resizedDock = nullptr;
    }
    if (movingWindow.dock == dock) {
        movingWindow = WindowInfo();
        movingFlag = false;
    }
    // View, title bar and dock read the record: they are stopped, cut off and destroyed
    // before it, so that no timer or slot of theirs can run against a destroyed record.
    if (titles[pos] != nullptr) {
        titles[pos]->Detach();
    }
    if (views[pos] != nullptr) {
        views[pos]->StartTimer(false);
    }
    if (dock != nullptr) {
        dock->removeEventFilter(this);
        disconnect(dock, nullptr, this, nullptr);
        dock->hide();
    }
    delete views[pos].data();
    delete titles[pos].data();
    delete dock;
    views.remove(pos);
    docks.remove(pos);
    titles.remove(pos);
    // pendingRestores is checked separately; the index is removed so the list stays parallel to
    // the others.
    if (pos < pendingRestores.size()) {
        pendingRestores.remove(pos);
    }
    MsgRecord* record = records[pos];
    records.remove(pos);
    delete record;
    // Later panels move down by one and their docks are renumbered: removing index 1 of four makes
    // the old indexes 2 and 3 become 1 and 2. dockSlots is keyed by slot, not index, so cascade
    // places are unchanged.
    for (int i = 0; i < docks.size(); ++i) {
        if (docks[i] != nullptr) {
            docks[i]->setProperty(kPosition, i);
        }
    }
    emit configChanged();
}

// ---- colour and alignment ---------------------------------------------------------------------

void MsgDataPanel::SlotChangeBackgroundColor(const QString& color)
{
    // Choosing the current colour changes nothing and marks no configuration change.
    if (color == backgroundColor) {
        return;
    }
    backgroundColor = color;
    SetMsgViewerDisPlayBackgroundColor(color);
    emit configChanged();
}

void MsgDataPanel::SetMsgViewerDisPlayBackgroundColor(const QString& color)
{
    // An empty colour leaves every panel as it is.
    if (color.isEmpty()) {
        return;
    }
    QVector<int> skipped;
    for (int i = 0; i < views.size(); ++i) {
        StructuredDataView* view = views[i];
        if (view == nullptr) {
            continue;
        }
        // Only floating views take the new colour; a docked view keeps the white look that
        // OnDockTopLevelChanged gave it, and its dock and title bar are skipped as well.
        if (view->GetTopLevel()) {
            view->SetStructedDataViewBackgroundColor(color);
            if (view->parentWidget() != nullptr) {
                view->parentWidget()->setStyleSheet(BackgroundWidgetStyle(color));
            }
        } else {
            skipped.append(i);
        }
    }
    for (int i = 0; i < docks.size(); ++i) {
        if (docks[i] != nullptr && !skipped.contains(i)) {
            docks[i]->setStyleSheet(DockStyle(color));
        }
    }
    for (int i = 0; i < titles.size(); ++i) {
        if (titles[i] != nullptr && !skipped.contains(i)) {
            titles[i]->SetTitleBackgroundColor(color);
        }
    }
}

void MsgDataPanel::SetPanelDockBgColor(int pos, const QString& color)
{
    // Requires the index in docks, views and titles; an empty colour changes nothing.
    if (pos < 0 || pos >= docks.size() || pos >= views.size() || pos >= titles.size() || color.isEmpty()) {
        return;
    }
    if (docks[pos] != nullptr) {
        docks[pos]->setStyleSheet(DockStyle(color));
    }
    if (views[pos] != nullptr) {
        views[pos]->SetStructedDataViewBackgroundColor(color);
        if (views[pos]->parentWidget() != nullptr) {
            views[pos]->parentWidget()->setStyleSheet(BackgroundWidgetStyle(color));
        }
    }
    if (titles[pos] != nullptr) {
        titles[pos]->SetTitleBackgroundColor(color);
    }
}

void MsgDataPanel::OnDockTopLevelChanged(rviz::PanelDockWidget* dock, bool topLevel)
{
    const int pos = GetPanelDockIndex(dock);
    if (pos >= 0 && pos < views.size() && views[pos] != nullptr) {
        views[pos]->SetTopLevel(topLevel);
        // A floating dock shows the panel's colour; one docked in the main window is shown as
        // "white", which BackgroundWidgetColor maps to its fixed frame colour.
        SetPanelDockBgColor(pos, topLevel ? backgroundColor : QString("white"));
    }
    // Docking into the main window takes the dock out of the docking groups.
    if (!topLevel) {
        RemoveDockWindowRecord(dock);
    }
}

void MsgDataPanel::SetAlignment(const Qt::Alignment& value)
{
    // An unchanged alignment is not reapplied and marks no configuration change.
    if (value == alignment) {
        return;
    }
    alignment = value;
    for (StructuredDataView* view : views) {
        if (view != nullptr) {
            view->SetAlignment(value);
        }
    }
    emit configChanged();
}

void MsgDataPanel::SetPanelDockAlignment(int pos, const Qt::Alignment& value)
{
    if (pos >= 0 && pos < views.size() && views[pos] != nullptr) {
        views[pos]->SetAlignment(value);
    }
}

void MsgDataPanel::SlotConfigChanged()
{
    emit configChanged();
}

// ---- saving and loading -----------------------------------------------------------------------

void MsgDataPanel::save(rviz::Config config) const
{
    // Class and Name are written before the base class saves the rest; the panels' own settings go
    // into the "MsgDataPanel" child, which load reads back.
    config.mapSetValue("Class", getClassId());
    config.mapSetValue("Name", getName());
    rviz::Config child = config.mapMakeChild("MsgDataPanel");
    child.mapSetValue("BackgroundColor", backgroundColor);
    // Stored as its integer value; load passes it back to the settings widget as an int.
    child.mapSetValue("Alignment", static_cast<int>(alignment));
    if (this->config != nullptr) {
        this->config->Save(child);
    }
    rviz::Panel::save(config);
}

void MsgDataPanel::load(const rviz::Config& config)
{
    // The base class loads first. A missing key leaves its QVariant invalid, so the colour becomes
    // an empty string and the alignment 0.
    rviz::Panel::load(config);
    const rviz::Config child = config.mapGetChild("MsgDataPanel");
    QVariant colorValue;
    QVariant alignmentValue;
    child.mapGetValue("BackgroundColor", &colorValue);
    child.mapGetValue("Alignment", &alignmentValue);
    if (settingsWidget != nullptr) {
        // The settings widget is only told the saved colour and alignment here; no panel exists
        // yet.
        settingsWidget->SetColorAndAlignmentButtonClicked(colorValue.toString(), alignmentValue.toInt());
    }
    if (this->config == nullptr) {
        return;
    }
    const QVector<MsgRecordStruct::PanelData*> loaded = this->config->Load(child);
    // Load hands over ownership; the unique pointers free every description when load returns,
    // after AppendDisplayPanel has copied the state still to be applied.
    std::vector<std::unique_ptr<MsgRecordStruct::PanelData>> owned;
    for (MsgRecordStruct::PanelData* data : loaded) {
        owned.emplace_back(data);
    }
    for (const auto& data : owned) {
        // In ascending panel number, so each description lands at the index it was saved under.
        DisplayWindowsByLoadedData(data.get());
    }
}

// ---- restoring the saved view state -------------------------------------------------------------

bool MsgDataPanel::HasPendingRestore(int pos) const
{
    // A null entry means the panel is new, already restored, or its restore was dropped by an
    // edit.
    return pos >= 0 && pos < pendingRestores.size() && pendingRestores[pos] != nullptr;
}

const MsgRecordStruct::PanelData* MsgDataPanel::PendingRestore(int pos) const
{
    return HasPendingRestore(pos) ? pendingRestores[pos].get() : nullptr;
}

void MsgDataPanel::ApplyLoadedNickNames(MsgRecord& record, const MsgRecordStruct::PanelData& data) const
{
    // Saved nicknames are applied by field path to the record's topic.
    auto applyFields = [&record](const std::string& topic, const QVector<MsgRecordStruct::FieldData>& fields) {
        for (const MsgRecordStruct::FieldData& field : fields) {
            // A field without a nickname was saved under its own path.
            if (!field.fieldNickName.isEmpty() && field.fieldNickName != field.fieldName) {
                record.UpdateFieldsNickName(topic, field.fieldName.toStdString(), field.fieldNickName.toStdString());
            }
        }
    };
    if (const auto* array = dynamic_cast<const MsgRecordStruct::ArrayPanelData*>(&data)) {
        applyFields(array->topicName.toStdString(), array->fieldList);
        return;
    }
    if (const auto* keyValue = dynamic_cast<const MsgRecordStruct::KeyValuePanelData*>(&data)) {
        for (const MsgRecordStruct::TopicData& topic : keyValue->topicList) {
            // For "/odom" the bare name is "odom"; a saved nickname equal to either form is
            // treated as no nickname.
            const QString bare = topic.topicName.startsWith('/') ? topic.topicName.mid(1) : topic.topicName;
            // The status bar shows a topic without a nickname without its leading "/".
            if (!topic.topicNickName.isEmpty() && topic.topicNickName != topic.topicName &&
                topic.topicNickName != bare) {
                record.UpdateTopicNickName(topic.topicName.toStdString(), topic.topicNickName.toStdString());
            }
            applyFields(topic.topicName.toStdString(), topic.fieldList);
        }
    }
}

void MsgDataPanel::ApplyPendingRestores()
{
    bool waiting = false;
    // Each waiting entry is tried once per tick; an entry is cleared when applied or when there is
    // nothing to apply.
    for (int pos = 0; pos < pendingRestores.size(); ++pos) {
        if (pendingRestores[pos] == nullptr) {
            continue;
        }
        const MsgRecordStruct::PanelData& data = *pendingRestores[pos];
        // hasArrayField chooses between the table and the key-value replay.
        const bool done = data.hasArrayField ? ApplyTableState(pos, data) : ApplyKeyValueState(pos, data);
        if (done) {
            pendingRestores[pos].reset();
        } else {
            waiting = true;
        }
    }
    // Keeps polling while any panel still waits for its data.
    if (!waiting) {
        restoreTimer.stop();
    }
}

bool MsgDataPanel::ApplyTableState(int pos, const MsgRecordStruct::PanelData& data)
{
    const auto* array = dynamic_cast<const MsgRecordStruct::ArrayPanelData*>(&data);
    StructuredDataView* view = pos < views.size() ? views[pos].data() : nullptr;
    // A description of the wrong form, a removed view or a view that is not a table has nothing to
    // restore, so true ends the restore; false below retries on the next tick.
    if (array == nullptr || view == nullptr || view->GetViewType() != StructuredDataView::Table) {
        return true;
    }
    TableView* tableView = view->GetTableView();
    TableModel* model = tableView != nullptr ? tableView->GetModel() : nullptr;
    TableHeaderView* header = tableView != nullptr ? tableView->GetHeader() : nullptr;
    BuildInTableView* table = tableView != nullptr ? tableView->GetTable() : nullptr;
    if (model == nullptr || header == nullptr || table == nullptr) {
        return false;
    }
    // The titles come with the first data; until then there is nothing to arrange.
    const QVector<QString> modelTitles = model->GetTitles();
    // Waits until the header's labels and the column order both match the model's titles in count.
    if (modelTitles.isEmpty() || static_cast<int>(header->GetLabels().size()) != modelTitles.size() ||
        model->GetColumnOrder().size() != modelTitles.size()) {
        return false;
    }
    const QVector<QString> saved = SavedTitles(*array);
    // No saved fields means nothing to arrange.
    if (saved.isEmpty()) {
        return true;
    }
    // The user's actions replayed: they are not changes of the configuration.
    const QSignalBlocker blocker(view);
    // The display position of a model field in the current column order, looked up afresh after
    // every move or deletion; -1 when the field is absent.
    auto displayOf = [model](int field) { return model->GetColumnOrder().indexOf(field); };
    int target = 0;
    // Saved titles are brought to the front in saved order; titles the model lacks are skipped and
    // do not advance target. With model titles [a, b, c] in that order and saved [b, a], b moves
    // from 1 to 0, giving [b, a, c], and a is then already at 1.
    for (const QString& title : saved) {
        const int field = modelTitles.indexOf(title);
        if (field < 0) {
            continue;
        }
        const int at = displayOf(field);
        if (at > target) {
            table->MoveColumn(at, target, false);
        }
        ++target;
    }
    // Model fields not in the saved list are deleted through their labels, at each field's current
    // display position.
    for (int field = 0; field < modelTitles.size(); ++field) {
        if (saved.contains(modelTitles[field])) {
            continue;
        }
        const int at = displayOf(field);
        if (at >= 0 && at < static_cast<int>(header->GetLabels().size())) {
            // As the column menu's "Delete" does.
            emit header->GetLabels()[static_cast<std::size_t>(at)]->DeleteColumn(at, 0);
        }
    }
    // Saved constants are applied to the column whose model title equals the field's name.
    for (const MsgRecordStruct::FieldData& field : array->fieldList) {
        if (field.constantList.isEmpty()) {
            continue;
        }
        const int at = displayOf(modelTitles.indexOf(field.fieldName));
        if (at >= 0) {
            model->ConvertConstants(at, field.constantList);
        }
    }
    // Saved status 1 to 4 replays a sort on the column saved at sortIndex: 1 and 3 sort ascending,
    // 2 and 4 descending, and 1 and 2 also add the blank lines. Any other status or an
    // out-of-range index replays no sort.
    const int status = array->showStatus;
    if (status >= 1 && status <= 4 && array->sortIndex >= 0 && array->sortIndex < saved.size()) {
        const int at = displayOf(modelTitles.indexOf(saved[array->sortIndex]));
        if (at >= 0 && at < static_cast<int>(header->GetLabels().size())) {
            // Through the column menu's entries, as the user's clicks went: the sort first
            // (which offers the blank-line entry of that column), then the blank lines; the
            // label's flags and texts and the header's enabled entries follow as after clicks.
            EditLabel* label = header->GetLabels()[static_cast<std::size_t>(at)];
            const bool ascending = status == 1 || status == 3;
            QAction* sort = ascending ? label->GetSortAscendingAction() : label->GetSortDescendingAction();
            if (sort != nullptr) {
                sort->trigger();
            }
            if (status <= 2 && label->GetBlankAction() != nullptr) {
                label->GetBlankAction()->trigger();
            }
        }
    }
    return true;
}

bool MsgDataPanel::ApplyKeyValueState(int pos, const MsgRecordStruct::PanelData& data)
{
    const auto* keyValue = dynamic_cast<const MsgRecordStruct::KeyValuePanelData*>(&data);
    StructuredDataView* view = pos < views.size() ? views[pos].data() : nullptr;
    // A description of the wrong form, or a view that is not a key-value view, has nothing to
    // restore and ends the restore.
    if (keyValue == nullptr || view == nullptr || view->GetViewType() != StructuredDataView::KeyValue ||
        view->GetKeyValueView() == nullptr) {
        return true;
    }
    // The saved order of the panels and, below, of each panel's items: the order the user
    // dragged them into.
    QVector<QString> topicOrder;
    for (const MsgRecordStruct::TopicData& topicData : keyValue->topicList) {
        topicOrder.append(topicData.topicName);
    }
    // The topic panels are arranged in saved topic order.
    view->GetKeyValueView()->ArrangePanels(topicOrder);
    bool done = true;
    // Each panel is matched to its saved topic by name; a panel without a grid is skipped.
    for (KeyValuePanel* panel : view->GetKeyValueView()->GetKeyValuePanels()) {
        KeyValueGrid* grid = panel != nullptr ? panel->GetKeyValueGrid() : nullptr;
        if (grid == nullptr) {
            continue;
        }
        const QString topic = QString::fromStdString(panel->GetTopic());
        for (const MsgRecordStruct::TopicData& topicData : keyValue->topicList) {
            if (topicData.topicName != topic) {
                continue;
            }
            // The grid's items are arranged in saved order, colour members as one group.
            grid->ArrangeItems(SavedItemFields(topicData));
            const QVector<QString> fields = grid->GetFields();
            const QVector<KeyValueItem*> items = grid->GetKeyValueItems();
            for (const MsgRecordStruct::FieldData& field : topicData.fieldList) {
                if (field.constantList.isEmpty()) {
                    continue;
                }
                const int at = fields.indexOf(field.fieldName);
                // The items get their parts with the topic's first message.
                if (at < 0 || at >= items.size() || items[at]->GetKeyLabel() == nullptr) {
                    done = false;
                    continue;
                }
                // Saved constants are converted on the matching item once its key label exists.
                items[at]->ConvertConstants(field.constantList);
            }
        }
    }
    // false makes the timer retry the whole key-value replay until every saved constant has found
    // its item.
    return done;
}

// ---- docking groups ---------------------------------------------------------------------------

docking::ViewMetrics MsgDataPanel::MeasureCentralWidget() const
{
    // Without a main window or central widget the metrics are empty.
    QWidget* central = mainWindow != nullptr ? mainWindow->centralWidget() : nullptr;
    if (central == nullptr) {
        return docking::ViewMetrics();
    }
    const QRect geometry = central->geometry();
    // The top left is mapped to global coordinates because the docking code compares it with
    // global cursor positions.
    return docking::MeasureView(geometry.size(), mainWindow->mapToGlobal(geometry.topLeft()));
}

// Global top right of the central widget: the anchor for docks pushed out of a group or moved
// after a double click.
QPoint MsgDataPanel::CentralTopRight() const
{
    QWidget* central = mainWindow != nullptr ? mainWindow->centralWidget() : nullptr;
    if (central == nullptr) {
        return QPoint();
    }
    const QRect geometry = central->geometry();
    return mainWindow->mapToGlobal(QPoint(geometry.right(), geometry.top()));
}

bool MsgDataPanel::eventFilter(QObject* watched, QEvent* event)
{
    try {
        auto* dock = qobject_cast<rviz::PanelDockWidget*>(watched);
        // Only this panel's own docks go through the docking logic; any other watched object
        // reaches the base class filter unchanged.
        if (dock != nullptr && docks.contains(dock)) {
            EventFilterPanelDock(event, dock);
        } else if (mainWindow != nullptr &&
                   ((watched == mainWindow && event->type() == QEvent::Move) ||
                    (watched == mainWindow->centralWidget() && event->type() == QEvent::Resize && refillFlag))) {
            FillWindowDockVector();
        }
    } catch (...) {
        // Nothing leaves Qt's event delivery.
    }
    // Nothing is consumed: the base class decides every event's result.
    return rviz::Panel::eventFilter(watched, event);
}

void MsgDataPanel::EventFilterPanelDock(QEvent* event, rviz::PanelDockWidget* dock)
{
    MouseEventPanelDock(event, dock);
    // The first move after a double click outside the central widget on a docked dock places it at
    // the central widget's top right.
    if (doubleClickFlag && event->type() == QEvent::Move) {
        DblClickMovePanelDock(dock);
    }
    // A closed dock leaves its docking group.
    if (event->type() == QEvent::Close) {
        RemoveDockWindowRecord(dock);
    }
}

void MsgDataPanel::MouseEventPanelDock(QEvent* event, rviz::PanelDockWidget* dock)
{
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // pressPoint is the cursor position only for a dock in a group, and (0, 0)
                // otherwise; ReleaseDockingPanel uses it to tell a drag out of a group.
                pressPoint = IsPanelDocking(dock) ? mouse->screenPos().toPoint() : QPoint(0, 0);
                PressPanelDock(dock);
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                releasePoint = mouse->screenPos().toPoint();
                ReleasePanelDock(dock);
            }
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                DblClickPanelDock(dock);
            }
            break;
        case QEvent::MouseMove:
            // Docks only move with the mouse during a drag that SetMovePanelDock started.
            if (movingFlag) {
                MovePanelDock();
            }
            break;
        case QEvent::Resize:
            // A resize between press and release is what ReleasePanelDock uses to tell a resize
            // from a move.
            resizedDock = dock;
            AdjustPanelDockLayout(dock);
            break;
        default: break;
    }
}

void MsgDataPanel::FillWindowDockVector()
{
    const docking::ViewMetrics view = MeasureCentralWidget();
    // FillAreas recomputes the areas' rectangles from the measurements; area 0 is the left group
    // and area 1 the bottom group.
    docking::FillAreas(dockAreas, view);
    // Each group keeps only as many docks as still fit; the rest go back to their cascade places.
    UpdateBottomWinList(view.usableWidth, view.height, dockAreas[1].windows);
    UpdateLeftWinList(view.usableWidth, view.height, dockAreas[0].windows);
    // The layout of the groups is delayed; this panel is its context, so it does not run after the
    // panel is destroyed.
    QTimer::singleShot(kAdjustDelayMs, this, [this] { AdjustDockWindowSize(); });
}

void MsgDataPanel::ReleaseFromGroup(rviz::PanelDockWidget* dock)
{
    // The dock gets its cascade place and the default size; a dock without a valid index is left
    // where it is.
    InitPanelDockGeometry(GetPanelDockIndex(dock), dock, false);
}

void MsgDataPanel::UpdateBottomWinList(int width, int height, QList<WindowInfo>& windows)
{
    KeepInGroup(docking::BottomGroupKeeps(width, height, windows.size()), windows);
}

void MsgDataPanel::UpdateLeftWinList(int width, int height, QList<WindowInfo>& windows)
{
    KeepInGroup(docking::LeftGroupKeeps(width, height, windows.size()), windows);
}

void MsgDataPanel::KeepInGroup(int keep, QList<WindowInfo>& windows)
{
    // A count of 0 releases every dock; otherwise docks are released from the end, so five docks
    // with a count of 3 lose the last two.
    if (keep == 0) {
        for (const WindowInfo& window : windows) {
            ReleaseFromGroup(window.dock);
        }
        windows.clear();
        return;
    }
    while (windows.size() > keep) {
        ReleaseFromGroup(windows.last().dock);
        windows.removeLast();
    }
}

void MsgDataPanel::AdjustDockWindowSize()
{
    // Needs both areas, which FillAreas provides.
    if (dockAreas.size() != 2) {
        return;
    }
    const docking::ViewMetrics view = MeasureCentralWidget();
    // Places are handed out in list order to visible docks only: a hidden dock takes no place and
    // keeps its old corners, and docks beyond the last place are left as they are. The stored
    // corners are what PushDockToList later hits against.
    auto layOut = [this](QList<WindowInfo>& windows, const QVector<QRect>& places) {
        int k = 0;
        for (WindowInfo& window : windows) {
            if (window.dock == nullptr || !window.dock->isVisible() || k >= places.size()) {
                continue;
            }
            const QRect slot = places[k++];
            window.topLeft = slot.topLeft();
            window.bottomRight = slot.topLeft() + QPoint(slot.width(), slot.height());
            SetPanelDockGeometry(window.dock, slot.topLeft(), slot.size());
        }
    };
    auto visibleCount = [](const QList<WindowInfo>& windows) {
        return static_cast<int>(std::count_if(windows.begin(), windows.end(), [](const WindowInfo& window) {
            return window.dock != nullptr && window.dock->isVisible();
        }));
    };
    QList<WindowInfo>& left = dockAreas[0].windows;
    QList<WindowInfo>& bottom = dockAreas[1].windows;
    // The slot functions are told both the group's size and how many of its docks are visible.
    layOut(left, docking::LeftSlots(view, left.size(), visibleCount(left)));
    layOut(bottom, docking::BottomSlots(view, bottom.size(), visibleCount(bottom)));
}

bool MsgDataPanel::IsPanelDocking(rviz::PanelDockWidget* dock) const
{
    for (const WindowDockPos& area : dockAreas) {
        for (const WindowInfo& window : area.windows) {
            if (window.dock == dock) {
                return true;
            }
        }
    }
    return false;
}

void MsgDataPanel::RemoveDockWindowRecord(rviz::PanelDockWidget* dock)
{
    // Returns early when the dock is in no group, which keeps the relayout from running for it.
    if (dock == nullptr || !IsPanelDocking(dock)) {
        return;
    }
    for (WindowDockPos& area : dockAreas) {
        for (int i = 0; i < area.windows.size(); ++i) {
            if (area.windows[i].dock == dock) {
                // Only the first match is removed, and the group is laid out again without it.
                area.windows.removeAt(i);
                AdjustDockWindowSize();
                return;
            }
        }
    }
}

void MsgDataPanel::PressPanelDock(rviz::PanelDockWidget* dock)
{
    if (dockAreas.size() != 2) {
        return;
    }
    // Clearing resizedDock at press means only a resize during this press marks the dock as
    // resized at release.
    resizedDock = nullptr;
    pressedDock = dock;
    doubleClickFlag = false;
    const QPoint cursor = QCursor::pos();
    // A move starts only when the cursor is inside an area and the dock belongs to that area's
    // group.
    for (int area = 0; area < dockAreas.size(); ++area) {
        if (docking::BetweenTwoPoints(cursor, dockAreas[area].topLeft, dockAreas[area].bottomRight)) {
            SetMovePanelDock(dock, area);
        }
    }
}

void MsgDataPanel::SetMovePanelDock(rviz::PanelDockWidget* dock, int area)
{
    for (const WindowInfo& window : dockAreas[area].windows) {
        if (window.dock == dock) {
            movingFlag = true;
            movingArea = area;
            movingWindow = window;
            return;
        }
    }
}

void MsgDataPanel::MovePanelDock()
{
    // Cleared for the drag, so central widget resizes do not trim the groups; it is set again when
    // the dock leaves its group or at release.
    refillFlag = false;
    if (movingArea < 0 || movingArea >= dockAreas.size()) {
        return;
    }
    WindowDockPos& area = dockAreas[movingArea];
    // While the cursor stays inside the group's area the dock stays in the group.
    if (docking::BetweenTwoPoints(QCursor::pos(), area.topLeft, area.bottomRight)) {
        return;
    }
    for (int i = 0; i < area.windows.size(); ++i) {
        // The first move outside the area takes the dock out of its group, lays out the rest and
        // ends the move.
        if (area.windows[i].dock == movingWindow.dock) {
            area.windows.removeAt(i);
            movingFlag = false;
            AdjustDockWindowSize();
            refillFlag = true;
            return;
        }
    }
}

void MsgDataPanel::ReleasePanelDock(rviz::PanelDockWidget* dock)
{
    if (dockAreas.size() != 2) {
        return;
    }
    refillFlag = true;
    // A dock dragged out of a group gets the default size back before anything else.
    ReleaseDockingPanel(dock);
    // A docked dock that was both pressed and resized leaves its group instead of moving.
    if (ResizeDockingPanel(dock)) {
        doubleClickFlag = false;
        movingFlag = false;
        return;
    }
    // Any other resize keeps its size and place, and the drag flags stay as they are.
    if (resizedDock == dock) {
        return;
    }
    const docking::ViewMetrics view = MeasureCentralWidget();
    // Docking into a group only happens when the central widget is larger than the docking minimum
    // in both directions.
    if (view.usableWidth > docking::kMinDockWidth && view.height > docking::kMinDockHeight) {
        const QPoint cursor = QCursor::pos();
        if (docking::BetweenTwoPoints(cursor, dockAreas[0].topLeft, dockAreas[0].bottomRight)) {
            ReleasePanelDockLeft(dock, view.height, dockAreas[0].windows);
        } else if (docking::BetweenTwoPoints(cursor, dockAreas[1].topLeft, dockAreas[1].bottomRight)) {
            ReleasePanelDockBottom(dock, view.usableWidth, dockAreas[1].windows);
        }
    }
    // Every release ends the drag and double-click state.
    doubleClickFlag = false;
    movingFlag = false;
    pressedDock = nullptr;
    resizedDock = nullptr;
}

void MsgDataPanel::ReleaseDockingPanel(rviz::PanelDockWidget* dock)
{
    bool pressedInside = false;
    bool releasedInside = false;
    for (const WindowDockPos& area : dockAreas) {
        pressedInside = pressedInside || docking::BetweenTwoPoints(pressPoint, area.topLeft, area.bottomRight);
        releasedInside = releasedInside || docking::BetweenTwoPoints(releasePoint, area.topLeft, area.bottomRight);
    }
    // Only a press inside an area followed by a release outside every area restores the default
    // size, keeping the dock's current place.
    if (pressedInside && !releasedInside) {
        SetPanelDockGeometry(dock, dock->geometry().topLeft(), QSize(defaultDockWidth, defaultDockHeight));
    }
}

bool MsgDataPanel::ResizeDockingPanel(rviz::PanelDockWidget* dock)
{
    if (pressedDock != dock || resizedDock != dock || !IsPanelDocking(dock)) {
        return false;
    }
    RemoveDockWindowRecord(dock);
    // Index 0 only passes the range check: the view's height is not read, and the cascade slot
    // comes from dockSlots.
    InitPanelDockGeometry(0, dock, false);
    pressedDock = nullptr;
    resizedDock = nullptr;
    return true;
}

void MsgDataPanel::ReleasePanelDockLeft(rviz::PanelDockWidget* dock, int height, QList<WindowInfo>& windows)
{
    // The left group's capacity follows the central widget's height; no room means the dock is not
    // added.
    const int capacity = docking::LeftCapacity(height);
    if (capacity > 0) {
        PushDockToList(windows, capacity, dock);
    }
}

void MsgDataPanel::ReleasePanelDockBottom(rviz::PanelDockWidget* dock, int width, QList<WindowInfo>& windows)
{
    PushDockToList(windows, docking::BottomCapacity(width), dock);
}

void MsgDataPanel::PushDockToList(QList<WindowInfo>& windows, int capacity, rviz::PanelDockWidget* dock)
{
    // A dock already in the group snaps back into its own slot.
    for (const WindowInfo& window : windows) {
        if (window.dock == dock) {
            SetPanelDockGeometry(dock, window.topLeft, SlotSize(window));
            return;
        }
    }
    // With room left the dock is appended and the group is laid out again, which gives it its
    // place.
    if (windows.size() < capacity) {
        WindowInfo window;
        window.dock = dock;
        windows.append(window);
        AdjustDockWindowSize();
        return;
    }
    const QPoint cursor = QCursor::pos();
    // A full group swaps in the new dock for the one under the cursor; when the cursor is over no
    // slot, nothing changes.
    for (WindowInfo& window : windows) {
        if (!docking::BetweenTwoPoints(cursor, window.topLeft, window.bottomRight)) {
            continue;
        }
        rviz::PanelDockWidget* old = window.dock;
        if (old != nullptr) {
            const int k = GetPanelDockIndex(old);
            const QPoint corner = CentralTopRight();
            // The displaced dock goes to the central widget's top right, shifted by kCascadeStep
            // per panel index: index 2 lands 2 steps right and 2 steps down from the corner minus
            // the default width.
            SetPanelDockGeometry(old,
                                 QPoint(corner.x() - defaultDockWidth + docking::kCascadeStep * k,
                                        corner.y() + docking::kCascadeStep * k),
                                 QSize(defaultDockWidth, defaultDockHeight));
        }
        SetPanelDockGeometry(dock, window.topLeft, SlotSize(window));
        window.dock = dock;
        return;
    }
}

void MsgDataPanel::DblClickPanelDock(rviz::PanelDockWidget* dock)
{
    QWidget* central = mainWindow != nullptr ? mainWindow->centralWidget() : nullptr;
    if (central != nullptr) {
        const QRect geometry = central->geometry();
        const QPoint topLeft = mainWindow->mapToGlobal(geometry.topLeft());
        const QPoint bottomRight = mainWindow->mapToGlobal(geometry.bottomRight());
        // The next Move event then places this dock at the central widget's top right through
        // DblClickMovePanelDock.
        if (!docking::BetweenTwoPoints(QCursor::pos(), topLeft, bottomRight) && !dock->isFloating()) {
            doubleClickFlag = true;
        }
    }
    // A double click also takes a dock out of its group.
    if (IsPanelDocking(dock)) {
        RemoveDockWindowRecord(dock);
    }
}

void MsgDataPanel::DblClickMovePanelDock(rviz::PanelDockWidget* dock)
{
    const QPoint corner = CentralTopRight();
    // The dock keeps the default size with its right edge on the central widget's right edge.
    SetPanelDockGeometry(dock, QPoint(corner.x() - defaultDockWidth, corner.y()),
                         QSize(defaultDockWidth, defaultDockHeight));
}

}  // namespace tarnview

// Registers the panel with pluginlib as an rviz::Panel so rviz can create it by class name.
PLUGINLIB_EXPORT_CLASS(tarnview::MsgDataPanel, rviz::Panel)
