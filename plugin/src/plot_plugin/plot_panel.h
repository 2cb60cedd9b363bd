#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_PANEL_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_PANEL_H

#include <memory>

#include <QString>
#include <QTimer>
#include <QVector>
#include <rviz/panel.h>

#include "plot_plugin/plot_layout.h"
#include "plot_plugin/plot_layout_data.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_subscriber.h"
#include "plot_plugin/plot_template_widget.h"

class QEvent;
class QSplitter;
class QWheelEvent;

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

class PlotConfig;
class PlotEditTitle;
class PlotTemplate;
class PlotWidget;

// The rviz panel of the plots: up to eight plot widgets in a tree of splitters (kept by its
// PlotLayout). It splits, clones, removes and maximises plots on their request, repeats the
// X-axis actions of one time-series plot in the others, keeps the field tree of all topics
// up to date every 500 ms while it is shown, replaces its dock's title bar by its own (with
// the template button) and keeps its layout, its templates and every plot's state in the
// rviz configuration. GUI thread only, ROS callbacks included.
class Plot : public rviz::Panel, public PlotTemplateHost {
    Q_OBJECT

public:
    static constexpr int kUpdateInterval = 500;

    Plot();
    ~Plot() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void onInitialize() override;
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

    QString GetPlotName() const;
    void SetTitleVerifyName();
    void SetRemoveItemDisabled() override;
    void CheckPlotWidgetsSize();
    void HidePlotWidgets();
    std::unique_ptr<PlotTemplateData> GetCurrentPlotTemplate() const override;
    // Replaces every plot by the record's layout (copied), cut to eight plots; a layout
    // without a plot gets one default plot.
    void SetCurrentPlotTemplate(PlotTemplateData* data) override;
    void LoadPlotConfigData(PlotConfigData* data);

    // Parts, for the template handling and for tests.
    const QVector<PlotWidget*>& GetPlotWidgets() const;
    QSplitter* GetRootSplitter() const;
    PlotEditTitle* GetEditTitle() const { return editTitle; }
    PlotTemplateWidget* GetTemplateWidget() const { return templateWidget; }
    rviz::PanelDockWidget* GetDockWidget() const { return dockWidget; }
    PlotModel& GetModel() { return model; }
    PlotSubscriber& GetDefinitionSubscriber() { return definitionSubscriber; }
    const QTimer& GetUpdateTimer() const { return updateTimer; }
    bool IsSplitEnable() const;

public slots:
    void SlotUpdateData();
    void SlotConfigChanged();
    void SlotHideTemplateWidget();
    void SlotTemplateButtonClicked(bool checked, int x);
    void SlotVisibilityChanged(bool visible);

private:
    void InitSubscriber();
    void InitPlot();
    void InitDockWidget();
    void InitTemplateWidget();
    void InitPlotConfig();
    void InitPlotTemplate();
    void InitStyleSheet();
    // Connects a plot's requests, each bound to the plot (a plot already gone, or no longer
    // listed, asks for nothing).
    void ConnectPlot(PlotWidget* plot);
    void OnMaximize(PlotWidget* plot, bool isMaximize);
    void OnSetSliderMoved(PlotWidget* source, bool isSliderMoved, bool isMsgPath);
    // Runs the action on every other time-series plot than the source.
    template <typename Action>
    void Relay(PlotWidget* source, Action action);

    QTimer updateTimer;
    PlotModel model;
    PlotSubscriber definitionSubscriber;
    // Set between a mouse press and move on the dock and 300 ms after the release: the
    // dock is being dragged, its visibility changes are passing.
    bool dockPressed = false;
    bool dockMoved = false;
    // Null outside a dock (the panel then has no title bar of its own).
    rviz::PanelDockWidget* dockWidget = nullptr;
    PlotEditTitle* editTitle = nullptr;
    PlotTemplateWidget* templateWidget = nullptr;
    PlotConfig* plotConfig = nullptr;
    PlotTemplate* plotTemplate = nullptr;
    // The splitter tree and its plots (filled by onInitialize).
    std::unique_ptr<PlotLayout> layout;
};

}  // namespace tarnview

#endif
