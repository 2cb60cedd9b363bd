#ifndef TARNVIEW_MSG_VIEWER_PANEL_PANEL_MSG_DATA_PANEL_H
#define TARNVIEW_MSG_VIEWER_PANEL_PANEL_MSG_DATA_PANEL_H

#include <cstdint>
#include <memory>

#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>

#include <rviz/panel.h>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/docking/panel_docking.h"

class QMainWindow;

namespace MsgRecordStruct {
struct PanelData;
}

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

class EditTitle;
class MsgDataConfig;
class MsgDefinitionWidget;
class MsgViewerPanel;
class StructuredDataView;

// The message viewer's rviz panel. Its body is the settings widget; every display panel
// the user creates is a floating rviz dock (made by the window manager's addPane) with an
// EditTitle as title bar over a StructuredDataView, fed by one MsgRecord. Records, views,
// docks and title bars are parallel lists indexed by the display panel's "position"; the
// settings widget's rows and the selection widget's entries use the same positions. Docks
// released over the 3D view join the docking group of the left or the bottom area.
// Everything runs on the GUI thread (rviz serves the records' ROS callbacks there).
class MsgDataPanel : public rviz::Panel {
    Q_OBJECT

public:
    explicit MsgDataPanel(QWidget* parent = nullptr);
    ~MsgDataPanel() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void onInitialize() override;
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

    // What the configuration and the tests read.
    MsgViewerPanel* GetSettingsWidget() const { return settingsWidget; }
    MsgDefinitionWidget* GetDefinitionWidget() const { return definitionWidget; }
    const QVector<MsgRecord*>& GetRecords() const { return records; }
    const QVector<QPointer<StructuredDataView>>& GetViews() const { return views; }
    const QVector<QPointer<rviz::PanelDockWidget>>& GetDocks() const { return docks; }
    const QVector<QPointer<EditTitle>>& GetTitles() const { return titles; }
    const QMap<int, rviz::PanelDockWidget*>& GetDockSlots() const { return dockSlots; }
    const QVector<WindowDockPos>& GetDockAreas() const { return dockAreas; }
    QString GetBackgroundColor() const { return backgroundColor; }
    Qt::Alignment GetAlignment() const { return alignment; }
    QMainWindow* GetMainWindow() const { return mainWindow; }
    MsgRecord& GetWorkingRecord() { return workingRecord; }
    bool IsMoving() const { return movingFlag; }
    // A loaded panel whose view state (column order, deleted columns, sorting, constants)
    // waits for its first data.
    bool HasPendingRestore(int pos) const;
    // The saved description of a restored panel while its view state is not applied yet.
    const MsgRecordStruct::PanelData* PendingRestore(int pos) const;

    int GetPanelDockIndex(const rviz::PanelDockWidget* dock) const;
    bool IsPanelDocking(rviz::PanelDockWidget* dock) const;
    void RemoveDockWindowRecord(rviz::PanelDockWidget* dock);
    void FillWindowDockVector();
    void AdjustDockWindowSize();
    void UpdateLeftWinList(int width, int height, QList<WindowInfo>& windows);
    void UpdateBottomWinList(int width, int height, QList<WindowInfo>& windows);

public slots:
    void ShowDisplayPanel(int32_t pos, const QString& panelName);
    void DisplayPanelVisibleChanged(int32_t pos, bool visible);
    void SlotChangeBackgroundColor(const QString& color);
    void RemoveRecord(int32_t pos);
    void SetAlignment(const Qt::Alignment& alignment);
    void SlotUpdateRecord(int32_t pos, bool visible);
    void SlotConfigChanged();

private slots:
    void ApplyPendingRestores();

private:
    void CreateDefinitionWidget();
    void InitDisplayPanel();
    void CreateMsgViewerPanel();
    void UpdateToDisplayWindow();
    void DisplayWindowsByLoadedData(MsgRecordStruct::PanelData* data);
    // Appends a display panel's settings row, record, view, dock and title bar to the parallel
    // lists; a loaded description gives the record its selection and waits to restore the
    // panel's view state. Returns the dock.
    rviz::PanelDockWidget* AppendDisplayPanel(const QString& name, bool checked, MsgRecordStruct::PanelData* loaded);
    void InitStructuredDataView(MsgRecord& record);
    rviz::PanelDockWidget* CreatePanelDock(const QString& name, StructuredDataView* view);
    void InitEditTitle(MsgRecord& record, rviz::PanelDockWidget* dock);
    void InitPanel(rviz::PanelDockWidget* dock, const QString& name);
    void DrawRecordMsgView(int pos, const QString& name);
    void PanelVisibilityChanged(int pos, bool visible);
    void SetMsgViewerDisPlayBackgroundColor(const QString& color);
    void SetPanelDockBgColor(int pos, const QString& color);
    void SetPanelDockAlignment(int pos, const Qt::Alignment& alignment);
    void AddPanelDockWidget(rviz::PanelDockWidget* dock);
    void RemovePanelDockWidget(rviz::PanelDockWidget* dock);
    void InitPanelDockGeometry(int pos, rviz::PanelDockWidget* dock, bool useViewHeight);
    void SetPanelDockGeometry(rviz::PanelDockWidget* dock, const QPoint& topLeft, const QSize& size);
    void AdjustPanelDockLayout(rviz::PanelDockWidget* dock);
    void OnTitleTextChanged(rviz::PanelDockWidget* dock, const QString& text);
    void OnDockVisibilityChanged(rviz::PanelDockWidget* dock, bool visible);
    void OnDockTopLevelChanged(rviz::PanelDockWidget* dock, bool topLevel);

    // Restoring what a loaded description holds beyond the selection.
    void ApplyLoadedNickNames(MsgRecord& record, const MsgRecordStruct::PanelData& data) const;
    bool ApplyTableState(int pos, const MsgRecordStruct::PanelData& data);
    bool ApplyKeyValueState(int pos, const MsgRecordStruct::PanelData& data);

    // Docking, driven by the event filter.
    docking::ViewMetrics MeasureCentralWidget() const;
    QPoint CentralTopRight() const;
    void EventFilterPanelDock(QEvent* event, rviz::PanelDockWidget* dock);
    void MouseEventPanelDock(QEvent* event, rviz::PanelDockWidget* dock);
    void PressPanelDock(rviz::PanelDockWidget* dock);
    void SetMovePanelDock(rviz::PanelDockWidget* dock, int area);
    void MovePanelDock();
    void ReleasePanelDock(rviz::PanelDockWidget* dock);
    void ReleaseDockingPanel(rviz::PanelDockWidget* dock);
    bool ResizeDockingPanel(rviz::PanelDockWidget* dock);
    void ReleasePanelDockLeft(rviz::PanelDockWidget* dock, int height, QList<WindowInfo>& windows);
    void ReleasePanelDockBottom(rviz::PanelDockWidget* dock, int width, QList<WindowInfo>& windows);
    void PushDockToList(QList<WindowInfo>& windows, int capacity, rviz::PanelDockWidget* dock);
    // Releases the group's last docks beyond keep (all of them when keep is 0).
    void KeepInGroup(int keep, QList<WindowInfo>& windows);
    void DblClickPanelDock(rviz::PanelDockWidget* dock);
    void DblClickMovePanelDock(rviz::PanelDockWidget* dock);
    void ReleaseFromGroup(rviz::PanelDockWidget* dock);

    QMainWindow* mainWindow = nullptr;                 // rviz's, not owned
    MsgViewerPanel* settingsWidget = nullptr;          // Qt child
    MsgDefinitionWidget* definitionWidget = nullptr;   // Qt child
    MsgRecord workingRecord;
    MsgDataConfig* config = nullptr;                   // Qt child
    QString backgroundColor = "white";
    Qt::Alignment alignment = Qt::AlignLeft;
    // Parallel lists, entry i for display panel i. Records are owned; a dock (with its
    // background widget, view and title bar) is owned too, but rviz's main window, its Qt
    // parent, may destroy it first when rviz closes: hence the guarded pointers.
    QVector<MsgRecord*> records;
    QVector<QPointer<StructuredDataView>> views;
    QVector<QPointer<rviz::PanelDockWidget>> docks;
    QMap<int, rviz::PanelDockWidget*> dockSlots;
    QVector<QPointer<EditTitle>> titles;
    // Saved descriptions of restored panels whose view state waits for their first data,
    // parallel to the lists above (null when nothing waits).
    QVector<std::shared_ptr<MsgRecordStruct::PanelData>> pendingRestores;
    QTimer restoreTimer;
    const MsgRecordStruct::PanelData* restoring = nullptr;  // during DisplayWindowsByLoadedData
    int defaultDockWidth = docking::kDockWidth;
    int defaultDockHeight = docking::kDockHeight;
    int settingsMinWidth = 257;
    int settingsMinHeight = 210;

    // Docking state.
    QVector<WindowDockPos> dockAreas;
    int movingArea = 0;
    WindowInfo movingWindow;
    bool doubleClickFlag = false;
    bool movingFlag = false;
    bool refillFlag = true;
    QPoint pressPoint;
    QPoint releasePoint;
    rviz::PanelDockWidget* pressedDock = nullptr;
    rviz::PanelDockWidget* resizedDock = nullptr;
};

}  // namespace tarnview

#endif
