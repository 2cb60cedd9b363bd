#include "plot_plugin/plot_panel.h"

#include <algorithm>
#include <exception>

#include <QEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <pluginlib/class_list_macros.hpp>
#include <rviz/panel_dock_widget.h>

#include "common/logger.h"
#include "plot_plugin/plot_config.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_template.h"
#include "plot_plugin/plot_title_widgets.h"
#include "plot_plugin/plot_widget.h"

namespace tarnview {

namespace {

const char* const kPanelStyleSheet = ":/plotqrc/assets/qss/plot.qss";
const char* const kFirstPlotName = "Plot";
constexpr int kDockReleaseDelay = 300;

void Log(Tarn::LogLevel level, const QString& text)
{
    Tarn::Logger::GetInstance().WriteLog(kPlotModule, level, text.toStdString());
}

}  // namespace

Plot::Plot() : rviz::Panel(nullptr) {}

Plot::~Plot()
{
    updateTimer.stop();
    // The plots hold the field tree by reference: they go before the members do.
    delete templateWidget;
    templateWidget = nullptr;
    plotWidgets.clear();
    delete rootSplitter;
    rootSplitter = nullptr;
    for (const QPointer<QWidget>& widget : retired) {
        delete widget.data();
    }
}

void Plot::Retire(QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
    retired.erase(std::remove_if(retired.begin(), retired.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }),
                  retired.end());
    retired.append(widget);
}

// ---------------------------------------------------------------------------------------
// Building

void Plot::onInitialize()
{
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
    SlotUpdateData();
    connect(&updateTimer, &QTimer::timeout, this, &Plot::SlotUpdateData);
    updateTimer.setInterval(kUpdateInterval);
    updateTimer.start();
}

QSplitter* Plot::NewSplitter(Qt::Orientation orientation, QWidget* parent) const
{
    auto* splitter = new QSplitter(orientation, parent);
    splitter->setObjectName("splitter");
    splitter->setChildrenCollapsible(false);
    return splitter;
}

void Plot::InitPlot()
{
    rootSplitter = NewSplitter(Qt::Horizontal, this);
    PlotWidget* first = CreatePlotWidget(rootSplitter);
    if (first != nullptr) {
        first->SetRemoveItemDisabled(true);
    }
    layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rootSplitter);
    setLayout(layout);
}

void Plot::InitDockWidget()
{
    // rviz puts its panels into a PanelDockWidget; elsewhere (a test host, another program)
    // the panel works without a title bar of its own.
    dockWidget = qobject_cast<rviz::PanelDockWidget*>(parentWidget());
    if (dockWidget == nullptr) {
        Log(Tarn::Debug, "The plot panel is not in an rviz dock; it keeps no title bar of its own.");
        return;
    }
    editTitle = new PlotEditTitle(dockWidget->windowTitle(), this);
    editTitle->InitEditTitle();
    dockWidget->setTitleBarWidget(editTitle);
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
    plotTemplate = new PlotTemplate(this);
    plotTemplate->OnInitialize();
}

void Plot::InitStyleSheet()
{
    LoadPlotStyleSheet(kPanelStyleSheet, this);
}

// ---------------------------------------------------------------------------------------
// Field tree

void Plot::SlotUpdateData()
{
    try {
        definitionSubscriber.UpdateMsgDefinitionSubscriber();
        model.SetupModelData(definitionSubscriber.GetDeserializedMsg());
    } catch (const std::exception& error) {
        Log(Tarn::Error, QString("The field tree could not be updated: %1").arg(error.what()));
    }
}

// ---------------------------------------------------------------------------------------
// Plots

PlotWidget* Plot::CreatePlotWidget(QSplitter* splitter)
{
    if (splitter == nullptr) {
        return nullptr;
    }
    auto* plot = new PlotWidget(model, splitter);
    splitter->addWidget(plot);
    plot->setObjectName("plotWidget");
    plot->InitUi();
    plot->SetPlotName(plotWidgets.isEmpty() ? QString(kFirstPlotName) : GetPlotName());
    plot->SetSplitEnable(splitEnable);
    plotWidgets.append(plot);
    connect(plot, &PlotWidget::SignalRemovePlot, this, &Plot::SlotRemovePlot);
    connect(plot, &PlotWidget::SignalMaximize, this, &Plot::SlotMaximize);
    connect(plot, &PlotWidget::SignalSplit, this, &Plot::SlotSplit);
    connect(plot, &PlotWidget::SignalSliderMinValueChanged, this, &Plot::SlotSliderMinValueChanged);
    connect(plot, &PlotWidget::SignalSliderMaxValueChanged, this, &Plot::SlotSliderMaxValueChanged);
    connect(plot, &PlotWidget::SignalTimeLineMoved, this, &Plot::SlotTimeLineMoved);
    connect(plot, &PlotWidget::SignalHideTimeLine, this, &Plot::SlotHideTimeLine);
    connect(plot, &PlotWidget::SignalEditFinished, this, &Plot::SetTitleVerifyName);
    connect(plot, &PlotWidget::SignalHideTemplateWidget, this, &Plot::SlotHideTemplateWidget);
    connect(plot, &PlotWidget::SignalRescale, this, &Plot::SlotRescale);
    connect(plot, &PlotWidget::SignalRestoreBtnClicked, this, &Plot::SlotRestoreBtnClicked);
    connect(plot, &PlotWidget::SignalTitleChanged, this, &Plot::SetTitleVerifyName);
    connect(plot, &PlotWidget::SignalSaveXRange, this, &Plot::SlotSaveXRange);
    connect(plot, &PlotWidget::SignalSetSliderMoved, this, &Plot::SlotSetSliderMoved);
    connect(plot, &PlotWidget::SignalConfigChanged, this, &Plot::SlotConfigChanged);
    return plot;
}

QString Plot::GetPlotName() const
{
    QVector<int> numbers;
    for (const PlotWidget* plot : plotWidgets) {
        QString title = plot->GetPlotName();
        if (!title.startsWith(kFirstPlotName)) {
            continue;
        }
        bool ok = false;
        const int number = title.remove(kFirstPlotName).toInt(&ok, 10);
        if (ok) {
            numbers.append(number);
        }
    }
    if (numbers.isEmpty()) {
        return QString("%1%2").arg(kFirstPlotName).arg(1);
    }
    std::sort(numbers.begin(), numbers.end());
    if (numbers.last() < 0) {
        return QString();
    }
    int free = 1;
    while (numbers.contains(free)) {
        ++free;
    }
    return QString("%1%2").arg(kFirstPlotName).arg(free);
}

void Plot::SetTitleVerifyName()
{
    for (PlotWidget* plot : plotWidgets) {
        QStringList others;
        for (const PlotWidget* other : plotWidgets) {
            if (other != plot) {
                others.append(other->GetPlotTitle());
            }
        }
        plot->SetVerifyName(others);
    }
}

void Plot::CheckPlotWidgetsSize()
{
    splitEnable = plotWidgets.size() < kMaxPlotCount;
    for (PlotWidget* plot : plotWidgets) {
        plot->SetSplitEnable(splitEnable);
        // A maximised plot keeps its split entries disabled, as its menu set them.
        plot->SetSplitItemDisabled(!splitEnable || plot->GetCanvasData().isMaximize);
    }
}

void Plot::SetRemoveItemDisabled()
{
    if (plotWidgets.size() == 1) {
        plotWidgets.first()->SetRemoveItemDisabled(true);
    }
}

void Plot::HidePlotWidgets()
{
    for (PlotWidget* plot : plotWidgets) {
        plot->HideWidgets();
    }
}

void Plot::SlotSplit(Qt::Orientation orientation)
{
    auto* source = qobject_cast<PlotWidget*>(sender());
    if (source == nullptr || !plotWidgets.contains(source)) {
        return;
    }
    auto* splitter = qobject_cast<QSplitter*>(source->parentWidget());
    if (splitter == nullptr) {
        return;
    }
    // The split entries are disabled at eight plots; a request that comes anyway (a plot's
    // own size check may have enabled them again) is refused here.
    if (plotWidgets.size() >= kMaxPlotCount) {
        Log(Tarn::Warn, QString("The plot panel holds %1 plots; no plot is split.").arg(kMaxPlotCount));
        CheckPlotWidgetsSize();
        return;
    }
    // A horizontal split line puts the copy below, a vertical one beside the plot.
    const Qt::Orientation inner = orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    if (splitter->count() == 1) {
        splitter->setOrientation(inner);
        ClonePlotWidget(source);
        if (splitter == rootSplitter) {
            source->SetRemoveItemDisabled(false);
        }
    } else {
        QVector<QWidget*> children;
        for (int i = 0; i < splitter->count(); ++i) {
            children.append(splitter->widget(i));
        }
        const auto wrap = [&](QWidget* child) {
            QSplitter* wrapper = NewSplitter(inner, nullptr);
            splitter->insertWidget(splitter->indexOf(child), wrapper);
            wrapper->addWidget(child);
            return wrapper;
        };
        for (QWidget* child : children) {
            if (child != source) {
                wrap(child);
            }
        }
        wrap(source);
        ClonePlotWidget(source);
    }
    CheckPlotWidgetsSize();
}

void Plot::ClonePlotWidget(PlotWidget* source)
{
    if (source == nullptr) {
        return;
    }
    auto* splitter = qobject_cast<QSplitter*>(source->parentWidget());
    if (splitter == nullptr) {
        return;
    }
    PlotWidget* copy = CreatePlotWidget(splitter);
    PlotGlobal::SetSplitterEqually(splitter);
    PlotCanvasData data = source->GetCanvasData();
    data.setting.title = copy->GetPlotName();
    data.size = QSize(0, 0);
    copy->SetCanvasData(data);
    SetTitleVerifyName();
}

void Plot::SlotRemovePlot()
{
    auto* plot = qobject_cast<PlotWidget*>(sender());
    if (plot == nullptr || !plotWidgets.contains(plot) || plotWidgets.size() == 1) {
        return;
    }
    auto* splitter = qobject_cast<QSplitter*>(plot->parentWidget());
    if (splitter == nullptr) {
        return;
    }
    plot->HideWidgets();
    disconnect(plot, nullptr, this, nullptr);
    Retire(plot);
    plotWidgets.removeAll(plot);
    if (splitter != rootSplitter && splitter->count() == 0) {
        RemovePlotWidget(splitter);
    }
    SetRemoveItemDisabled();
    CheckPlotWidgetsSize();
    SetTitleVerifyName();
}

void Plot::RemovePlotWidget(QSplitter* splitter)
{
    if (splitter == nullptr || splitter == rootSplitter) {
        return;
    }
    auto* parent = qobject_cast<QSplitter*>(splitter->parentWidget());
    Retire(splitter);
    if (parent == nullptr) {
        return;
    }
    if (parent->count() == 0) {
        // Only layouts that did not come from the panel's own operations get here.
        RemovePlotWidget(parent);
        return;
    }
    if (parent->count() != 1) {
        return;
    }
    auto* child = qobject_cast<QSplitter*>(parent->widget(0));
    if (child == nullptr) {
        return;
    }
    // The parent keeps its own orientation.
    QVector<QWidget*> grandChildren;
    for (int i = 0; i < child->count(); ++i) {
        grandChildren.append(child->widget(i));
    }
    child->hide();
    child->setParent(nullptr);
    for (int i = 0; i < grandChildren.size(); ++i) {
        parent->insertWidget(i, grandChildren[i]);
    }
    Retire(child);
}

void Plot::SlotMaximize(bool isMaximize)
{
    auto* plot = qobject_cast<PlotWidget*>(sender());
    if (plot == nullptr || !plotWidgets.contains(plot)) {
        return;
    }
    ApplyMaximize(plot, isMaximize);
    // The plot checks its own size after announcing the change, which may enable its split
    // entries again: the limit is applied once more when that is done.
    QTimer::singleShot(0, this, &Plot::CheckPlotWidgetsSize);
}

void Plot::ApplyMaximize(PlotWidget* plot, bool isMaximize)
{
    if (plotWidgets.size() == 1) {
        plot->SetRemoveItemDisabled(true);
    } else {
        auto* own = qobject_cast<QSplitter*>(plot->parentWidget());
        for (PlotWidget* other : plotWidgets) {
            if (other == plot) {
                continue;
            }
            other->setVisible(!isMaximize);
            if (isMaximize) {
                other->HideWidgets();
            }
            auto* splitter = qobject_cast<QSplitter*>(other->parentWidget());
            // A splitter that holds the maximised plot stays (a layout from a file may put
            // plots and splitters side by side).
            if (splitter != nullptr && splitter != own && !splitter->isAncestorOf(plot)) {
                splitter->setVisible(!isMaximize);
            }
        }
    }
    CheckPlotWidgetsSize();
}

// ---------------------------------------------------------------------------------------
// X-axis actions of one time-series plot, repeated in the others

template <typename Action>
void Plot::Relay(Action action)
{
    auto* source = qobject_cast<PlotWidget*>(sender());
    if (source == nullptr || !plotWidgets.contains(source)) {
        return;
    }
    for (PlotWidget* plot : plotWidgets) {
        if (plot != nullptr && plot != source && !plot->GetCanvasData().axisData.isMsgPath) {
            action(plot);
        }
    }
}

void Plot::SlotRestoreBtnClicked()
{
    Relay([](PlotWidget* plot) { plot->RestorePlot(); });
}

void Plot::SlotSaveXRange(const PlotSetting& setting)
{
    Relay([&setting](PlotWidget* plot) { plot->SaveXRange(setting); });
}

void Plot::SlotHideTimeLine()
{
    Relay([](PlotWidget* plot) { plot->ShowTimeLine(false); });
}

void Plot::SlotTimeLineMoved(double x)
{
    Relay([x](PlotWidget* plot) { plot->RefreshTimeLine(x); });
}

void Plot::SlotRescale(QWheelEvent* event)
{
    if (event == nullptr) {
        return;
    }
    Relay([event](PlotWidget* plot) { plot->Rescale(event); });
}

void Plot::SlotSliderMinValueChanged(double value)
{
    Relay([value](PlotWidget* plot) { plot->OnSliderMoved(false, value); });
}

void Plot::SlotSliderMaxValueChanged(double value)
{
    Relay([value](PlotWidget* plot) { plot->OnSliderMoved(true, value); });
}

void Plot::SlotSetSliderMoved(bool isSliderMoved, bool isMsgPath)
{
    auto* source = qobject_cast<PlotWidget*>(sender());
    if (source == nullptr || !plotWidgets.contains(source)) {
        return;
    }
    for (PlotWidget* plot : plotWidgets) {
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
            case QEvent::MouseButtonPress: dockPressed = true; break;
            case QEvent::MouseMove: dockMoved = true; break;
            case QEvent::MouseButtonRelease:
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
    return rviz::Panel::eventFilter(watched, event);
}

void Plot::SlotVisibilityChanged(bool visible)
{
    // The dock is being dragged: it shows again when it is dropped.
    if (dockPressed && dockMoved) {
        return;
    }
    if (visible) {
        updateTimer.start();
    } else {
        updateTimer.stop();
        definitionSubscriber.ShutdownSubscriber();
    }
    for (PlotWidget* plot : plotWidgets) {
        plot->OnPlotVisibleChanged(visible);
    }
}

void Plot::SlotTemplateButtonClicked(bool checked, int x)
{
    if (editTitle == nullptr || templateWidget == nullptr) {
        return;
    }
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

PlotTemplateData* Plot::GetCurrentPlotTemplate() const
{
    return plotTemplate != nullptr ? plotTemplate->GetCurrentPlotTemplate() : nullptr;
}

void Plot::SetCurrentPlotTemplate(PlotTemplateData* data)
{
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
    config.mapSetValue("Class", getClassId());
    config.mapSetValue("Name", getName());
    if (plotConfig != nullptr && templateWidget != nullptr) {
        // Listed templates first, in list order; then those loaded but not listed, so that
        // they are not lost.
        QVector<PlotConfig::TemplateEntry> entries;
        for (const PlotTemplateItem* item : templateWidget->GetTemplateItems()) {
            entries.append({item->GetDisplayText(), item->GetPlotTemplateData()});
        }
        for (PlotTemplateData* data : templateWidget->GetUnlistedTemplates()) {
            entries.append({data->templateName, data});
        }
        PlotTemplateData* current = GetCurrentPlotTemplate();
        plotConfig->SaveConfigData(config.mapMakeChild("PlotPlugin"), geometry(), entries, current);
        delete current;
    }
    rviz::Panel::save(config);
}

void Plot::load(const rviz::Config& config)
{
    rviz::Panel::load(config);
    if (plotConfig == nullptr) {
        return;
    }
    PlotConfigData* data = plotConfig->LoadConfigData(config.mapGetChild("PlotPlugin"));
    LoadPlotConfigData(data);
    if (data != nullptr) {
        delete data->currentTemplate;
        delete data;
    }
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
    for (PlotTemplateData* entry : data->plotTemplateList) {
        if (templateWidget != nullptr) {
            templateWidget->AddTemplateItem(entry);
        } else {
            delete entry;
        }
    }
    data->plotTemplateList.clear();
    if (data->currentTemplate != nullptr) {
        SetCurrentPlotTemplate(data->currentTemplate);
    }
    SetRemoveItemDisabled();
}

}  // namespace tarnview

PLUGINLIB_EXPORT_CLASS(tarnview::Plot, rviz::Panel)
