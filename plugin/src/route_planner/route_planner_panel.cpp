/*
 * Hosts the rviz route planner panel, registered as an rviz::Panel plugin, on top of the
 * RouteNodeManager base. The panel keeps a ListWidget whose row r holds the RouteWidget editor for
 * the base's route record r. ListGenerateData and SendDeleteItemSignalHandler keep the list and
 * the records aligned as routes are added and removed. Editor signals are wired to base operations
 * through lambdas that look up the item's current row when they fire. Before plan or clear is
 * sent, SyncRouteWithTexts checks the texts and rebuilds flags. save and load store the routes as
 * "RouteN" children holding Name, Start Frame, a "Way Point" group and EndPoint.
 */
#include "route_planner/route_planner_panel.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <geometry_msgs/PointStamped.h>
#include <pluginlib/class_list_macros.hpp>
#include <rviz/frame_manager.h>
#include <rviz/visualization_manager.h>

#include "common/logger.h"
#include "common/map_offset.h"
#include "common/set_qss.h"
#include "common/utils.h"
#include "route_planner/route_planner_log.h"

namespace tarnview {

namespace {


// The number after "Route" of a route key, or -1 when the rest is not a decimal number.
int RouteNumber(const QString& key)
{
    // mid(5) skips the five letters of "Route": "Route12" gives 12. "Route", "RouteX" and
    // "Route-3" all give -1, so they sort after the numbered keys.
    bool ok = false;
    const int number = key.mid(5).toInt(&ok, 10);
    return ok && number >= 0 ? number : -1;
}

}  // namespace

// A failing style sheet is only logged; the panel is still built, just unstyled.
RoutePlannerPanel::RoutePlannerPanel(QWidget* parent) : RouteNodeManager(parent)
{
    // Lets the style sheet paint the background of this plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName("RoutePlannerPanel");
    if (!SetStyleSheet(this, kRouteStyleSheet)) {
        LogRoutePlanner(Tarn::Error, "Failed to open the file.");
    }
}

RoutePlannerPanel::~RoutePlannerPanel()
{
    // The editors go while the whole panel is still alive: their last focus changes reach it.
    delete listWidget;
    listWidget = nullptr;
}

void RoutePlannerPanel::onInitialize()
{
    // Allocation failures from here on go to Tarn::HandleMemoryException.
    std::set_new_handler(Tarn::HandleMemoryException);
    // The list must exist before SetupUi, which lays it out and configures it, and before anything
    // that adds rows.
    listWidget = new ListWidget(this);
    SetupUi();
    RouteNodeManager::onInitialize();
    connect(this, &RouteNodeManager::SendMakeFlag, this, &RoutePlannerPanel::OnSendMakeFlag);
    connect(this, &RouteNodeManager::SendVisualAreaFocusOut, this, &RoutePlannerPanel::OnSendVisualAreaFocusOut);
    // A press on the list's empty area ends the display of route points, just as a press on the
    // panel does.
    connect(listWidget, &ListWidget::ListWidgetPressed, this, [this] { UpdateDisplayRoutePoint(0, false); });
}

// Lays out a header row holding the Add button and the total label, with the route list below it,
// in the member mainLayout.
void RoutePlannerPanel::SetupUi()
{
    totalLabel.setText("Total:  0");
    addButton.setText("Add");
    addButton.setFixedSize(addButtonSize);
    addButton.setObjectName("MainWindow_addButton");
    addButton.setIcon(QIcon(":/assets/image/add.png"));
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(&addButton);
    header->addWidget(&totalLabel);
    header->setContentsMargins(4, 0, 4, 8);
    mainLayout.addLayout(header);
    mainLayout.addWidget(listWidget);
    mainLayout.setContentsMargins(1, 15, 1, 1);
    mainLayout.setSpacing(0);
    setLayout(&mainLayout);
    listWidget->setFrameShape(QFrame::NoFrame);
    listWidget->setFocusPolicy(Qt::ClickFocus);
    listWidget->setSpacing(4);
    listWidget->setObjectName("MainWindow_listWidget");
    listWidget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listWidget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    totalLabel.setObjectName("MainWindow_totalLabel");
    // Not checkable: the state is false, so a new route always goes to row 0.
    connect(&addButton, &QPushButton::clicked, this, [this](bool checked) { ListGenerateData(checked ? 1 : 0); });
}

RouteWidget* RoutePlannerPanel::GetRouteWidget(int row) const
{
    // Returns null for an out-of-range row, before the list exists, or when the row's widget is
    // not a RouteWidget.
    if (listWidget == nullptr || row < 0 || row >= listWidget->count()) {
        return nullptr;
    }
    return qobject_cast<RouteWidget*>(listWidget->itemWidget(listWidget->item(row)));
}

void RoutePlannerPanel::SetTotalNumber(int count)
{
    totalLabel.setText(QString("Total:  %1").arg(count));
}

void RoutePlannerPanel::ListGenerateData(int row)
{
    // At maxRouteCount (15) nothing is added; load depends on this to stop creating routes past
    // the limit.
    if (listWidget == nullptr || listWidget->count() >= maxRouteCount) {
        return;
    }
    // Clamps the row into [0, count]: with 3 routes, row 7 appends at 3 and row -2 inserts at 0.
    row = std::max(0, std::min(row, listWidget->count()));
    auto* item = new QListWidgetItem();
    item->setFlags(Qt::ItemIsSelectable);
    auto* editor = new RouteWidget(vis_manager_, listWidget);
    editor->Init();
    editor->setObjectName("RouteWidget");
    item->setSizeHint(editor->size());
    // Connections are made before insertion; their lambdas find the item's row only when a signal
    // fires.
    InitRouteWidgetConnect(editor, item);
    listWidget->insertItem(row, item);
    listWidget->setItemWidget(item, editor);
    // Keeps the editor's height but fixes the hint width at 100; the editor's ResizeHeight signal
    // later updates the height.
    item->setSizeHint(QSize(100, editor->height()));
    SetTotalNumber(listWidget->count());
    // The base record is created at the row the item actually took, so row r and record r stay the
    // same route.
    CreateRouteData(static_cast<unsigned int>(listWidget->row(item)));
    if (listWidget->count() >= maxRouteCount) {
        // Disabled at the limit; SendDeleteItemSignalHandler enables it again.
        addButton.setEnabled(false);
    }
}

void RoutePlannerPanel::InitRouteWidgetConnect(const RouteWidget* widget, QListWidgetItem* item)
{
    if (widget == nullptr || item == nullptr) {
        return;
    }
    // Captures the item, not a row number, because rows shift. If a route is inserted at row 0,
    // the route that was there moves to row 1, and its lambdas then report 1.
    auto rowOf = [this, item] { return listWidget->row(item); };
    connect(widget, &RouteWidget::ResizeHeight, this, [widget, item] {
        item->setSizeHint(QSize(100, widget->height()));
    });
    connect(widget, &RouteWidget::SendToolButtonToggled, this, [this, rowOf](bool checked) {
        // Remembered for ComboBoxChangeSlot; SendDeleteItemSignalHandler shifts or resets it when
        // rows go.
        toggledRow = rowOf();
        UpdateDisplayRoutePoint(toggledRow, checked);
    });
    connect(widget, &RouteWidget::SendLineEditingFinishedPoint, this,
            [this, item](int32_t index, const geometry_msgs::Point& point) {
                LineEditingFinishedPointHandler(*item, index, point);
            });
    connect(widget, &RouteWidget::AddViaPoint, this, [this, rowOf](int32_t index) {
        // The base's current point is set first, so AddWayPoint inserts at the index the editor is
        // about to create.
        SetCurrentIndex(rowOf(), index);
        AddWayPoint(index, rowOf());
    });
    connect(widget, &RouteWidget::DeleteViaPoint, this, [this, rowOf](int32_t index) { DeleteWayPoint(index, rowOf()); });
    connect(widget, &RouteWidget::SendClearEndlineEdit, this, [this, rowOf] { DeleteEndPoint(rowOf()); });
    connect(widget, &RouteWidget::SendDeleteItemSignal, this, [this, item] { SendDeleteItemSignalHandler(*item); });
    connect(widget, &RouteWidget::LineEditFocusIn, this,
            [this, rowOf](int32_t index) { StartSelectRoutePoint(index, rowOf()); });
    connect(widget, &RouteWidget::LineEditFocusOut, this,
            [this, rowOf](int32_t index) { QuitSelectRoutePoint(index, rowOf()); });
    connect(widget, &RouteWidget::SendPublishClearRouteData, this, [this, rowOf] {
        // Nothing is published when any text in the route fails its check; the failing edit is
        // left marked.
        if (SyncRouteWithTexts(rowOf())) {
            PublishClearRouteData(rowOf());
        }
    });
    connect(widget, &RouteWidget::SendPublishRouteData, this, [this, rowOf] {
        if (SyncRouteWithTexts(rowOf())) {
            PublishRouteData(rowOf());
        }
    });
    connect(widget, &RouteWidget::SendFixedFrameChange, this,
            [this](const QString& frame) { SetCameraViewLookAtFixedFrame(frame); });
    connect(widget, &RouteWidget::SendLineEditKeyPress, this, [this, rowOf] {
        // Return, Enter or Escape in a point edit moves the focus away and ends point picking.
        SwitchFocus(rowOf());
        QuitSelectRoutePoint();
    });
    connect(widget, &RouteWidget::SendCancelButtonClick, this, [this] { QuitSelectRoutePoint(); });
}

bool RoutePlannerPanel::SyncRouteWithTexts(int row)
{
    // Index -1 is the end point and 0 upward are the via points, matching the editor's numbering.
    RouteWidget* editor = GetRouteWidget(row);
    if (editor == nullptr) {
        return false;
    }
    // Check every text first: a failing one is marked and nothing is placed or sent.
    std::vector<std::pair<int, geometry_msgs::Point>> points;
    bool ok = true;
    for (int i = -1; i < editor->GetWayPointCount(); ++i) {
        const QString text = i == -1 ? editor->GetEndPointText() : editor->GetWayPointText(i);
        geometry_msgs::Point point;
        if (!editor->VerifyLineEditData(text, i, point)) {
            ok = false;
            continue;
        }
        points.emplace_back(i, point);
    }
    if (!ok) {
        return false;
    }
    // Only points the base lacks, or holds with different coordinates, are rebuilt. If the end
    // text reads "1,2,3" and the base keeps (1,2,0), z differs, so the end flag is made again at
    // (1,2,3).
    for (const auto& entry : points) {
        geometry_msgs::Point kept;
        const bool placed = GetMapPoint(row, entry.first, kept);
        // Exact comparison: the stored point and the parsed text come from the same parser, so an
        // unchanged text compares equal.
        if (!placed || kept.x != entry.second.x || kept.y != entry.second.y || kept.z != entry.second.z) {
            SetCurrentIndex(row, entry.first);
            MakeFlag(row, entry.first, entry.second);
        }
    }
    return true;
}

void RoutePlannerPanel::SendDeleteItemSignalHandler(const QListWidgetItem& item)
{
    // One route is about to go, so the count drops below the limit again.
    addButton.setEnabled(true);
    const int row = listWidget->row(&item);
    if (row < 0) {
        return;
    }
    // The base record is deleted while the row number still names this route, before the item is
    // taken out.
    DeleteRouteData(static_cast<unsigned int>(row));
    // Focus goes to the list first, so any focus-out from the editor's edits arrives while the
    // editor is still in its row.
    listWidget->setFocus(Qt::OtherFocusReason);
    QWidget* editor = listWidget->itemWidget(listWidget->item(row));
    QListWidgetItem* taken = listWidget->takeItem(row);
    delete taken;
    if (editor != nullptr) {
        editor->hide();
        // The delete button that asked for this is a child of the editor.
        editor->deleteLater();
    }
    SetTotalNumber(listWidget->count());
    // Keeps toggledRow on the same route: deleting row 1 turns 3 into 2 and turns 1 into -1.
    if (toggledRow == row) {
        toggledRow = -1;
    } else if (toggledRow > row) {
        --toggledRow;
    }
}

void RoutePlannerPanel::LineEditingFinishedPointHandler(const QListWidgetItem& item, int pointIndex,
                                                        const geometry_msgs::Point& point)
{
    // Typed points are not placed while GetIsMouseVisualArea() reports true.
    if (GetIsMouseVisualArea()) {
        return;
    }
    const int row = listWidget->row(&item);
    SetCurrentIndex(row, pointIndex);
    MakeFlag(row, pointIndex, point);
}

void RoutePlannerPanel::OnSendMakeFlag(Ogre::Vector3 position) const
{
    // The target is the base's current route and point, set when a point edit gained focus or was
    // added.
    const int row = GetCurrentRouteIndex();
    if (listWidget == nullptr || row < 0 || row >= listWidget->count()) {
        return;
    }
    const int pointIndex = GetCurrentPointIndex();
    geometry_msgs::Point map;
    // A point the base already holds keeps its map coordinates; otherwise the picked scene
    // position is shifted by ApplyMapOffset.
    if (!GetMapPoint(row, pointIndex, map)) {
        geometry_msgs::PointStamped stamped;
        stamped.point.x = position.x;
        stamped.point.y = position.y;
        stamped.point.z = position.z;
        Tarn::ApplyMapOffset(stamped);
        map = stamped.point;
    }
    char text[256];
    // "%f" writes six decimals, e.g. "1.500000,-2.000000,0.000000", which ParseRoutePoint reads
    // back.
    std::snprintf(text, sizeof(text), "%f,%f,%f", map.x, map.y, map.z);
    RouteWidget* editor = GetRouteWidget(row);
    if (editor == nullptr) {
        return;
    }
    geometry_msgs::Point scratch;
    // Called only to mark the target edit as valid or invalid; the parsed point is not used.
    editor->VerifyLineEditData(text, pointIndex, scratch);
    if (pointIndex == -1) {
        editor->SetEndPointText(text);
    } else {
        editor->SetWayPointText(pointIndex, text);
    }
}

void RoutePlannerPanel::OnSendVisualAreaFocusOut() const
{
    if (RouteWidget* editor = GetRouteWidget(GetCurrentRouteIndex())) {
        // Re-checks and re-sends the current point's text once the 3D view loses focus.
        editor->SetEditingFinished(GetCurrentPointIndex());
    }
}

void RoutePlannerPanel::ComboBoxChangeSlot() const
{
    RouteWidget* editor = GetRouteWidget(toggledRow);
    // Acts only on the last toggled route, and only while it is in edit mode and the rviz context
    // exists.
    if (toggledRow < 0 || editor == nullptr || !editor->GetEditable() || context_ == nullptr) {
        return;
    }
    const QString frame = context_->getFixedFrame();
    // A known frame is selected from the refreshed list. An unknown one overwrites the hidden
    // entry 0, which carries the shown text.
    if (editor->GetComboBoxList().contains(frame, Qt::CaseSensitive)) {
        editor->RefreshComboBox();
        const int index = editor->GetComboBox()->findText(frame, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            editor->GetComboBox()->setCurrentIndex(index);
        }
    } else {
        editor->GetComboBox()->setItemText(0, frame);
        editor->GetComboBox()->setCurrentIndex(0);
    }
}

void RoutePlannerPanel::SwitchFocus() const
{
    if (listWidget != nullptr) {
        listWidget->setFocus(Qt::OtherFocusReason);
    }
}

void RoutePlannerPanel::SwitchFocus(int row) const
{
    // A floating panel keeps the focus in the route's editor; a docked one hands it to the render
    // panel.
    if (IsFloating()) {
        SetRouteWidgetFocus(row);
    } else {
        SetRenderPanelFocus();
    }
}

void RoutePlannerPanel::SetRouteWidgetFocus(int row) const
{
    if (RouteWidget* editor = GetRouteWidget(row)) {
        editor->setFocus(Qt::OtherFocusReason);
    }
}

void RoutePlannerPanel::mousePressEvent(QMouseEvent* /*event*/)
{
    SwitchFocus();
    // A press on the panel background ends the display of route points in the same way a press on
    // the list does.
    UpdateDisplayRoutePoint(0, false);
}

// ---- configuration -----------------------------------------------------------

void RoutePlannerPanel::save(rviz::Config config) const
{
    // The base panel's settings are written first.
    rviz::Panel::save(config);
    if (listWidget == nullptr) {
        return;
    }
    for (int i = 0; i < listWidget->count(); ++i) {
        RouteWidget* editor = GetRouteWidget(i);
        if (editor == nullptr) {
            // Saving stops at the first row whose widget is not a RouteWidget.
            return;
        }
        const std::unique_ptr<RouteSaveData>& record = editor->GetSaveData();
        if (!record) {
            // A route that was never saved has no record and is left out of the configuration.
            continue;
        }
        // Keys follow the current rows, so after deletions the saved keys are renumbered Route0,
        // Route1 and so on without gaps.
        rviz::Config route = config.mapMakeChild(QString("Route%1").arg(i));
        route.mapSetValue("Value", QString("Route%1").arg(i));
        route.mapSetValue("Name", record->name);
        route.mapSetValue("Start Frame", record->startFrame);
        SaveWayPointData(route, record->wayPoints);
        route.mapSetValue("EndPoint", record->endPoint);
    }
}

void RoutePlannerPanel::SaveWayPointData(rviz::Config route, const QVector<QString>& points) const
{
    // A route without via points gets no "Way Point" group.
    if (points.isEmpty()) {
        return;
    }
    rviz::Config wayPoints = route.mapMakeChild("Way Point");
    for (int k = 1; k <= points.size(); ++k) {
        // The number is hexadecimal: the 10th point is "Wa" and the 16th "W10".
        // UpdateWayPointWidget expects the same form.
        wayPoints.mapSetValue(QString("W%1").arg(k, 0, 16), points[k - 1]);
    }
}

void RoutePlannerPanel::load(const rviz::Config& config)
{
    rviz::Panel::load(config);
    // rviz hands the keys over in text order (Route0, Route1, Route10, ..., Route2); the
    // routes are restored in the order of their numbers.
    std::vector<std::pair<int, QString>> keys;
    for (rviz::Config::MapIterator it = config.mapIterator(); it.isValid(); it.advance()) {
        const QString key = it.currentKey();
        if (key.startsWith("Route")) {
            keys.emplace_back(RouteNumber(key), key);
        }
    }
    // With Route2, Route10, Route0 and RouteX, the order becomes 0, 2, 10, then RouteX;
    // stable_sort keeps unnumbered keys in their given order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        // Keys without a number keep their place after the numbered ones.
        if ((a.first < 0) != (b.first < 0)) {
            return a.first >= 0;
        }
        return a.first < b.first;
    });
    int count = 0;
    for (const auto& key : keys) {
        // Appends at row count. Past the route limit no row is made, and the data below finds no
        // editor and is dropped.
        ListGenerateData(count);
        ++count;
        const rviz::Config child = config.mapGetChild(key.second);
        if (child.getType() == rviz::Config::Map) {
            // A key that is not a map still takes a row; that route just stays at its defaults.
            LoadRouteData(count - 1, child);
        }
    }
}

void RoutePlannerPanel::LoadRouteData(int row, const rviz::Config& route)
{
    // Plain values go to UpdateRouteWidget. A map child is taken as the way point group and loaded
    // in edit mode, then Save is clicked so the route is checked and recorded.
    for (rviz::Config::MapIterator it = route.mapIterator(); it.isValid(); it.advance()) {
        const rviz::Config child = it.currentChild();
        if (child.getType() == rviz::Config::Value) {
            UpdateRouteWidget(row, it.currentKey(), child.getValue().toString());
        } else if (child.getType() == rviz::Config::Map) {
            RouteWidget* editor = GetRouteWidget(row);
            if (editor == nullptr) {
                return;
            }
            editor->ClickEditButton();
            LoadWayPointData(row, child);
            editor->ClickSaveButton();
            // Flips the header's checked state, which folds or unfolds the route through
            // ToolButtonToggled.
            editor->ToolButtonToggle();
        }
    }
}

void RoutePlannerPanel::UpdateRouteWidget(int row, const QString& key, const QString& value)
{
    RouteWidget* editor = GetRouteWidget(row);
    if (editor == nullptr) {
        return;
    }
    // "Value" and unknown keys are ignored. Each known key refreshes the saved record so that
    // Cancel returns to the loaded state.
    if (key == "Name") {
        editor->SetNameLineEditText(value);
        editor->UpdateSaveData();
    } else if (key == "Start Frame") {
        editor->SetStartComboBoxText(value);
        editor->UpdateSaveData();
    } else if (key == "EndPoint") {
        editor->SetEndPointText(value);
        // Marking the end point current first lets SetEditingFinished's signal reach
        // LineEditingFinishedPointHandler and place the end flag.
        SetCurrentIndex(row, -1);
        editor->SetEditingFinished(-1);
        editor->UpdateSaveData();
    }
}

void RoutePlannerPanel::LoadWayPointData(int row, const rviz::Config& wayPoints)
{
    // k counts only plain values, so a missing name breaks the match for the keys after it. With
    // W1, W3: W1 loads, then W2 is expected and W3 is skipped.
    int k = 0;
    for (rviz::Config::MapIterator it = wayPoints.mapIterator(); it.isValid(); it.advance()) {
        const rviz::Config child = it.currentChild();
        if (child.getType() != rviz::Config::Value) {
            continue;
        }
        UpdateWayPointWidget(row, k, it.currentKey(), child.getValue().toString());
        ++k;
    }
}

void RoutePlannerPanel::UpdateWayPointWidget(int row, int pointIndex, const QString& key, const QString& value)
{
    RouteWidget* editor = GetRouteWidget(row);
    // The key must be the next name in save order, "W" plus pointIndex+1 in hexadecimal.
    if (editor == nullptr || key != QString("W%1").arg(pointIndex + 1, 0, 16)) {
        return;
    }
    // AddWayPoint only emits AddViaPoint, which adds the base point; GenerateData then creates the
    // row itself.
    editor->AddWayPoint(pointIndex);
    editor->GenerateData(pointIndex);
    SetCurrentIndex(row, pointIndex);
    editor->SetWayPointText(pointIndex, value);
    // Sends the point so that the base places its flag at the current index set just above.
    editor->SetEditingFinished(pointIndex);
    editor->UpdateSaveData();
}

}  // namespace tarnview

// Makes the panel loadable by rviz through pluginlib.
PLUGINLIB_EXPORT_CLASS(tarnview::RoutePlannerPanel, rviz::Panel)
