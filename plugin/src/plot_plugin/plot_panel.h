#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_PANEL_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_PANEL_H

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <rviz/panel.h>

#include "plot_plugin/plot_layout_data.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_subscriber.h"
#include "plot_plugin/plot_template_widget.h"

class QEvent;
class QSplitter;
class QVBoxLayout;
class QWheelEvent;

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

class PlotConfig;
class PlotEditTitle;
class PlotTemplate;
class PlotWidget;

// The rviz panel of the plots: up to eight plot widgets in a tree of splitters. It splits,
// clones, removes and maximises plots on their request, names new plots "Plot", "Plot1",
// "Plot2", ..., repeats the X-axis actions of one time-series plot in the others, keeps the
// field tree of all topics up to date every 500 ms while it is shown, replaces its dock's
// title bar by its own (with the template button) and keeps its layout, its templates and
// every plot's state in the rviz configuration.
//
// Layout invariant kept by the panel's own operations: every plot sits directly in a
// splitter; a splitter holds plots or splitters, one or two of them. Whether splitting is
// still allowed is this panel's own (fewer than eight plots), handed to its plots. GUI thread
// only, ROS callbacks included.
class Plot : public rviz::Panel, public PlotTemplateHost {
    Q_OBJECT

public:
    static constexpr int kMaxPlotCount = 8;
    static constexpr int kUpdateInterval = 500;

    Plot();
    ~Plot() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void onInitialize() override;
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

    // Creates, names, lists and connects a plot widget at the end of a splitter; null for a
    // null splitter.
    PlotWidget* CreatePlotWidget(QSplitter* splitter);
    void ClonePlotWidget(PlotWidget* source);
    void RemovePlotWidget(QSplitter* splitter);
    QString GetPlotName() const;
    void SetTitleVerifyName();
    void SetRemoveItemDisabled() override;
    void CheckPlotWidgetsSize();
    void HidePlotWidgets();
    PlotTemplateData* GetCurrentPlotTemplate() const override;
    // Replaces every plot by the record's layout (copied), cut to eight plots; a layout
    // without a plot gets one default plot.
    void SetCurrentPlotTemplate(PlotTemplateData* data) override;
    void LoadPlotConfigData(PlotConfigData* data);

    // Parts, for the template handling and for tests.
    const QVector<PlotWidget*>& GetPlotWidgets() const { return plotWidgets; }
    QSplitter* GetRootSplitter() const { return rootSplitter; }
    PlotEditTitle* GetEditTitle() const { return editTitle; }
    PlotTemplateWidget* GetTemplateWidget() const { return templateWidget; }
    rviz::PanelDockWidget* GetDockWidget() const { return dockWidget; }
    PlotModel& GetModel() { return model; }
    PlotSubscriber& GetDefinitionSubscriber() { return definitionSubscriber; }
    const QTimer& GetUpdateTimer() const { return updateTimer; }
    bool IsSplitEnable() const { return splitEnable; }

public slots:
    void SlotUpdateData();
    void SlotConfigChanged();
    void SlotHideTemplateWidget();
    void SlotTemplateButtonClicked(bool checked, int x);
    void SlotVisibilityChanged(bool visible);
    void SlotSplit(Qt::Orientation orientation);
    void SlotRemovePlot();
    void SlotMaximize(bool isMaximize);
    void SlotRestoreBtnClicked();
    void SlotSaveXRange(const PlotSetting& setting);
    void SlotSetSliderMoved(bool isSliderMoved, bool isMsgPath);
    void SlotHideTimeLine();
    void SlotTimeLineMoved(double x);
    void SlotRescale(QWheelEvent* event);
    void SlotSliderMinValueChanged(double value);
    void SlotSliderMaxValueChanged(double value);

private:
    friend class PlotTemplate;

    void InitSubscriber();
    void InitPlot();
    void InitDockWidget();
    void InitTemplateWidget();
    void InitPlotConfig();
    void InitPlotTemplate();
    void InitStyleSheet();
    QSplitter* NewSplitter(Qt::Orientation orientation, QWidget* parent) const;
    void ApplyMaximize(PlotWidget* plot, bool isMaximize);
    // Takes a widget out of the layout and deletes it once control is back in the event
    // loop (or with the panel, which may go first: plots hold the field tree by reference).
    void Retire(QWidget* widget);
    // Runs the action on every other time-series plot than the sender.
    template <typename Action>
    void Relay(Action action);

    QTimer updateTimer;
    PlotModel model;
    PlotSubscriber definitionSubscriber;
    // Set between a mouse press and move on the dock and 300 ms after the release: the
    // dock is being dragged, its visibility changes are passing.
    bool dockPressed = false;
    bool dockMoved = false;
    // Null outside a dock (the panel then has no title bar of its own).
    rviz::PanelDockWidget* dockWidget = nullptr;
    QVector<PlotWidget*> plotWidgets;
    PlotEditTitle* editTitle = nullptr;
    PlotTemplateWidget* templateWidget = nullptr;
    PlotConfig* plotConfig = nullptr;
    PlotTemplate* plotTemplate = nullptr;
    QSplitter* rootSplitter = nullptr;
    QVBoxLayout* layout = nullptr;
    // False while the panel holds eight plots.
    bool splitEnable = true;
    // Widgets taken out and waiting for their deletion.
    QVector<QPointer<QWidget>> retired;
};

}  // namespace tarnview

#endif
