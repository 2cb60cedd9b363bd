/*
 * Is the rviz panel that holds a layout of plot widgets, a field-tree model, an editable dock
 * title bar and a list of plot templates. A timer keeps polling the message-definition subscriber
 * and feeds its results into the model. ConnectPlot wires each plot the layout creates. X-axis
 * actions of a time-series plot are repeated in the other time-series plots. save and load carry
 * the geometry and templates through the "PlotPlugin" child of the rviz configuration.
 */
#include "plot_plugin/plot_panel.h"

#include <algorithm>
#include <exception>

#include <QEvent>
#include <QPointer>
#include <QWheelEvent>
#include <pluginlib/class_list_macros.hpp>
#include <rviz/panel_dock_widget.h>

#include "common/logger.h"
#include "plot_plugin/plot_config.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_template.h"
#include "plot_plugin/plot_title_widgets.h"
#include "plot_plugin/plot_widget.h"

namespace tarnview {

namespace {

const char* const kPanelStyleSheet = ":/plotqrc/assets/qss/plot.qss";
constexpr int kDockReleaseDelay = 300;

}  // namespace

// The layout calls ConnectPlot for each plot it creates, so every plot gets the same connections.
Plot::Plot()
    : rviz::Panel(nullptr),
      layout(std::make_unique<PlotLayout>(*this, model, [this](PlotWidget* plot) { ConnectPlot(plot); }))
{
}

Plot::~Plot()
{
    updateTimer.stop();
    // The plots hold the field tree by reference: they go before the members do.
    delete templateWidget;
    templateWidget = nullptr;
    layout.reset();
}

// ---------------------------------------------------------------------------------------
// Building

void Plot::onInitialize()
{
    // InitSubscriber runs first, so the first field tree is built before the layout installs its
    // plots. InitPlot installs the layout before InitPlotTemplate wraps it.
    InitSubscriber();
    InitPlot();
    InitDockWidget();
    InitTemplateWidget();
    InitPlotConfig();
    InitPlotTemplate();
    InitStyleSheet();
}

void Plot::InitSubscriber()
{
    // The first update runs at once instead of after one kUpdateInterval.
    SlotUpdateData();
    connect(&updateTimer, &QTimer::timeout, this, &Plot::SlotUpdateData);
    updateTimer.setInterval(kUpdateInterval);
    updateTimer.start();
}

void Plot::InitPlot()
{
    layout->Install();
}

void Plot::InitDockWidget()
{
    // rviz puts its panels into a PanelDockWidget; elsewhere (a test host, another program)
    // the panel works without a title bar of its own.
    dockWidget = qobject_cast<rviz::PanelDockWidget*>(parentWidget());
    // Without a dock, editTitle stays null, and the slots that use it return early.
    if (dockWidget == nullptr) {
        LogPlot(Tarn::Debug, "The plot panel is not in an rviz dock; it keeps no title bar of its own.");
        return;
    }
    editTitle = new PlotEditTitle(dockWidget->windowTitle(), this);
    editTitle->InitEditTitle();
    dockWidget->setTitleBarWidget(editTitle);
    // The filter tracks dock drags and hides the popups when the dock moves, resizes or hides.
    dockWidget->installEventFilter(this);
    connect(editTitle, &PlotEditTitle::SignalCloseButtonClicked, dockWidget, &QWidget::close);
    connect(editTitle, &PlotEditTitle::SignalTemplateButtonClicked, this, &Plot::SlotTemplateButtonClicked);
    connect(dockWidget, &QDockWidget::visibilityChanged, this, &Plot::SlotVisibilityChanged);
}

void Plot::InitTemplateWidget()
{
    templateWidget = new PlotTemplateWidget(this);
    templateWidget->InitTemplateWidget();
    connect(templateWidget, &PlotTemplateWidget::SignalPlotTemplateClosed, this, [this] {
        if (editTitle != nullptr) {
            editTitle->SetTemplateButtonChecked(false);
        }
    });
    connect(templateWidget, &PlotTemplateWidget::SignalConfigChanged, this, &Plot::SlotConfigChanged);
}

void Plot::InitPlotConfig()
{
    plotConfig = new PlotConfig(this);
}

void Plot::InitPlotTemplate()
{
    plotTemplate = new PlotTemplate(*layout, this);
}

void Plot::InitStyleSheet()
{
    LoadPlotStyleSheet(kPanelStyleSheet, this);
}

// ---------------------------------------------------------------------------------------
// Field tree

void Plot::SlotUpdateData()
{
    // An exception is logged and the timer keeps running, so the next tick tries again.
    try {
        definitionSubscriber.UpdateMsgDefinitionSubscriber();
        model.SetupModelData(definitionSubscriber.GetDeserializedMsg());
    } catch (const std::exception& error) {
        LogPlot(Tarn::Error, QString("The field tree could not be updated: %1").arg(error.what()));
    }
}

// ---------------------------------------------------------------------------------------
// Plots

const QVector<PlotWidget*>& Plot::GetPlotWidgets() const
{
    return layout->Plots();
}

QSplitter* Plot::GetRootSplitter() const
{
    return layout->Root();
}

bool Plot::IsSplitEnable() const
{
    return layout->IsSplitEnable();
}

void Plot::ConnectPlot(PlotWidget* plot)
{
    // The QPointer gives the lambdas null instead of a dangling pointer once the plot is
    // destroyed. Relay and OnMaximize drop a source the layout does not contain.
    const QPointer<PlotWidget> bound(plot);
    connect(plot, &PlotWidget::SignalRemovePlot, this, [this, bound] { layout->Remove(bound.data()); });
    connect(plot, &PlotWidget::SignalMaximize, this,
            [this, bound](bool isMaximize) { OnMaximize(bound.data(), isMaximize); });
    connect(plot, &PlotWidget::SignalSplit, this,
            [this, bound](Qt::Orientation orientation) { layout->Split(bound.data(), orientation); });
    connect(plot, &PlotWidget::SignalSliderMinValueChanged, this, [this, bound](double value) {
        Relay(bound.data(), [value](PlotWidget* other) { other->OnSliderMoved(false, value); });
    });
    connect(plot, &PlotWidget::SignalSliderMaxValueChanged, this, [this, bound](double value) {
        Relay(bound.data(), [value](PlotWidget* other) { other->OnSliderMoved(true, value); });
    });
    connect(plot, &PlotWidget::SignalTimeLineMoved, this, [this, bound](double x) {
        Relay(bound.data(), [x](PlotWidget* other) { other->RefreshTimeLine(x); });
    });
    connect(plot, &PlotWidget::SignalHideTimeLine, this,
            [this, bound] { Relay(bound.data(), [](PlotWidget* other) { other->ShowTimeLine(false); }); });
    connect(plot, &PlotWidget::SignalEditFinished, this, &Plot::SetTitleVerifyName);
    connect(plot, &PlotWidget::SignalHideTemplateWidget, this, &Plot::SlotHideTemplateWidget);
    connect(plot, &PlotWidget::SignalRescale, this, [this, bound](QWheelEvent* event) {
        if (event != nullptr) {
            Relay(bound.data(), [event](PlotWidget* other) { other->Rescale(event); });
        }
    });
    connect(plot, &PlotWidget::SignalRestoreBtnClicked, this,
            [this, bound] { Relay(bound.data(), [](PlotWidget* other) { other->RestorePlot(); }); });
    connect(plot, &PlotWidget::SignalTitleChanged, this, &Plot::SetTitleVerifyName);
    connect(plot, &PlotWidget::SignalSaveXRange, this, [this, bound](const PlotSetting& setting) {
        // The setting is captured by reference; that is enough because Relay calls the action
        // before it returns.
        Relay(bound.data(), [&setting](PlotWidget* other) { other->SaveXRange(setting); });
    });
    connect(plot, &PlotWidget::SignalSetSliderMoved, this, [this, bound](bool isSliderMoved, bool isMsgPath) {
        OnSetSliderMoved(bound.data(), isSliderMoved, isMsgPath);
    });
    connect(plot, &PlotWidget::SignalConfigChanged, this, &Plot::SlotConfigChanged);
}

QString Plot::GetPlotName() const
{
    return layout->GetPlotName();
}

void Plot::SetTitleVerifyName()
{
    layout->SetTitleVerifyName();
}

void Plot::CheckPlotWidgetsSize()
{
    layout->CheckPlotWidgetsSize();
}

void Plot::SetRemoveItemDisabled()
{
    layout->SetRemoveItemDisabled();
}

void Plot::HidePlotWidgets()
{
    layout->HidePlotWidgets();
}

void Plot::OnMaximize(PlotWidget* plot, bool isMaximize)
{
    if (!layout->Contains(plot)) {
        return;
    }
    layout->ApplyMaximize(plot, isMaximize);
    // The plot checks its own size after announcing the change, which may enable its split
    // entries again: the limit is applied once more when that is done.
    QTimer::singleShot(0, this, &Plot::CheckPlotWidgetsSize);
}

// ---------------------------------------------------------------------------------------
// X-axis actions of one time-series plot, repeated in the others

template <typename Action>
void Plot::Relay(PlotWidget* source, Action action)
{
    // Only plots whose X axis is not a message path receive the action, and the source never does.
    // Example: a time-series source A, a time-series B and a message-path C: only B gets it.
    if (!layout->Contains(source)) {
        return;
    }
    for (PlotWidget* plot : layout->Plots()) {
        if (plot != nullptr && plot != source && !plot->GetCanvasData().axisData.isMsgPath) {
            action(plot);
        }
    }
}

void Plot::OnSetSliderMoved(PlotWidget* source, bool isSliderMoved, bool isMsgPath)
{
    if (!layout->Contains(source)) {
        return;
    }
    for (PlotWidget* plot : layout->Plots()) {
        // Unlike Relay, this targets plots of the same kind as the source, message-path plots
        // included.
        if (plot != nullptr && plot != source && plot->GetCanvasData().axisData.isMsgPath == isMsgPath) {
            plot->SetSliderMoved(isSliderMoved);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Dock, title bar and template list

bool Plot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != nullptr && watched == dockWidget && event != nullptr) {
        switch (event->type()) {
            // A press followed by a move marks a drag; SlotVisibilityChanged uses this to ignore
            // visibility changes while the dock is dragged.
            case QEvent::MouseButtonPress: dockPressed = true; break;
            case QEvent::MouseMove: dockMoved = true; break;
            case QEvent::MouseButtonRelease:
                // Both flags stay set for kDockReleaseDelay ms after the release, so visibility
                // changes that arrive during the drop still count as part of the drag.
                QTimer::singleShot(kDockReleaseDelay, this, [this] {
                    dockPressed = false;
                    dockMoved = false;
                });
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Hide:
                HidePlotWidgets();
                SlotHideTemplateWidget();
                break;
            default: break;
        }
    }
    // The event is always passed on; the filter only observes.
    return rviz::Panel::eventFilter(watched, event);
}

void Plot::SlotVisibilityChanged(bool visible)
{
    // The dock is being dragged: it shows again when it is dropped.
    if (dockPressed && dockMoved) {
        return;
    }
    // Showing only restarts the timer. Its ticks call UpdateMsgDefinitionSubscriber again after
    // the shutdown below.
    if (visible) {
        updateTimer.start();
    } else {
        updateTimer.stop();
        definitionSubscriber.ShutdownSubscriber();
    }
    for (PlotWidget* plot : layout->Plots()) {
        plot->OnPlotVisibleChanged(visible);
    }
}

void Plot::SlotTemplateButtonClicked(bool checked, int x)
{
    if (editTitle == nullptr || templateWidget == nullptr) {
        return;
    }
    // x is in panel coordinates; it is mapped to screen coordinates together with the title's y.
    templateWidget->move(mapToGlobal(QPoint(x, editTitle->y())));
    templateWidget->setVisible(checked);
    HidePlotWidgets();
}

void Plot::SlotHideTemplateWidget()
{
    if (editTitle == nullptr || templateWidget == nullptr) {
        return;
    }
    editTitle->SetTemplateButtonChecked(false);
    templateWidget->hide();
}

void Plot::SlotConfigChanged()
{
    emit configChanged();
}

// ---------------------------------------------------------------------------------------
// Templates and configuration

std::unique_ptr<PlotTemplateData> Plot::GetCurrentPlotTemplate() const
{
    // Before onInitialize has created plotTemplate this returns null.
    return plotTemplate != nullptr ? plotTemplate->GetCurrentPlotTemplate() : nullptr;
}

void Plot::SetCurrentPlotTemplate(PlotTemplateData* data)
{
    // A template without a splitter is ignored, and the layout stays as it was.
    if (plotTemplate == nullptr || data == nullptr || data->splitter == nullptr) {
        return;
    }
    plotTemplate->SetCurrentPlotTemplate(data);
    // Whatever the layout held, the limit and the lone plot's entries hold now.
    SetRemoveItemDisabled();
    CheckPlotWidgetsSize();
    SetTitleVerifyName();
}

void Plot::save(rviz::Config config) const
{
    // Class and Name are written before the plugin data. The plugin data is written only after
    // onInitialize has created plotConfig and templateWidget.
    config.mapSetValue("Class", getClassId());
    config.mapSetValue("Name", getName());
    if (plotConfig != nullptr && templateWidget != nullptr) {
        // Listed templates first, in list order; then those loaded but not listed, so that
        // they are not lost.
        QVector<PlotConfig::TemplateEntry> entries;
        for (const PlotTemplateItem* item : templateWidget->GetTemplateItems()) {
            entries.append({item->GetDisplayText(), item->GetPlotTemplateData()});
        }
        for (const std::unique_ptr<PlotTemplateData>& data : templateWidget->GetUnlistedTemplates()) {
            entries.append({data->templateName, data.get()});
        }
        // The current template is a fresh object owned here and freed once saving is done.
        const std::unique_ptr<PlotTemplateData> current = GetCurrentPlotTemplate();
        plotConfig->SaveConfigData(config.mapMakeChild("PlotPlugin"), geometry(), entries, current.get());
    }
    rviz::Panel::save(config);
}

void Plot::load(const rviz::Config& config)
{
    // The base panel reads its own keys first; the plugin data is read only after onInitialize has
    // created plotConfig.
    rviz::Panel::load(config);
    if (plotConfig == nullptr) {
        return;
    }
    const std::unique_ptr<PlotConfigData> data = plotConfig->LoadConfigData(config.mapGetChild("PlotPlugin"));
    LoadPlotConfigData(data.get());
}

void Plot::LoadPlotConfigData(PlotConfigData* data)
{
    if (data == nullptr) {
        return;
    }
    // A configuration without a geometry leaves the dock's layout alone.
    if (!data->plotGeometry.isNull()) {
        setGeometry(data->plotGeometry);
    }
    // Each template is moved into the list widget. Without a template widget the templates are
    // dropped by the clear below.
    for (std::unique_ptr<PlotTemplateData>& entry : data->plotTemplateList) {
        if (templateWidget != nullptr) {
            templateWidget->AddTemplateItem(std::move(entry));
        }
    }
    data->plotTemplateList.clear();
    // The current template is applied after the list has been filled. SetRemoveItemDisabled then
    // runs even when there is no current template.
    if (data->currentTemplate != nullptr) {
        SetCurrentPlotTemplate(data->currentTemplate.get());
    }
    SetRemoveItemDisabled();
}

}  // namespace tarnview

// Registers Plot with pluginlib as an rviz::Panel, so rviz can create it by its class name.
PLUGINLIB_EXPORT_CLASS(tarnview::Plot, rviz::Panel)
