#include "plot_plugin/plot_template.h"

#include <QSplitter>
#include <QVBoxLayout>

#include "common/logger.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_panel.h"
#include "plot_plugin/plot_widget.h"

namespace tarnview {

namespace {

void Warn(const QString& text)
{
    Tarn::Logger::GetInstance().WriteLog(kPlotModule, Tarn::Warn, text.toStdString());
}

// Qt knows two orientations; a layout's 0 (unset) is handed on as it is and lays out top
// to bottom, as does anything else a record may hold.
Qt::Orientation ToOrientation(int value)
{
    return value == Qt::Horizontal || value == Qt::Vertical ? static_cast<Qt::Orientation>(value)
                                                             : static_cast<Qt::Orientation>(0);
}

}  // namespace

PlotTemplate::PlotTemplate(QObject* parent) : QObject(parent) {}

void PlotTemplate::OnInitialize()
{
    panel = qobject_cast<Plot*>(parent());
}

PlotTemplateData* PlotTemplate::GetCurrentPlotTemplate() const
{
    if (panel == nullptr || panel->rootSplitter == nullptr) {
        return nullptr;
    }
    auto* data = new PlotTemplateData();
    data->splitter = GetSplitterData(panel->rootSplitter);
    return data;
}

SplitterData* PlotTemplate::GetSplitterData(QSplitter* splitter) const
{
    if (splitter == nullptr) {
        return nullptr;
    }
    auto* node = new SplitterData();
    node->orientation = static_cast<int>(splitter->orientation());
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* child = splitter->widget(i);
        // Index 0 is the first child, every later index the second (the last one stays).
        if (auto* plot = qobject_cast<PlotWidget*>(child)) {
            PlotCanvasData*& slot = i == 0 ? node->firstPlot : node->secondPlot;
            delete slot;
            slot = new PlotCanvasData(plot->GetCanvasData());
        } else if (auto* inner = qobject_cast<QSplitter*>(child)) {
            SplitterData*& slot = i == 0 ? node->firstSplitter : node->secondSplitter;
            delete slot;
            slot = GetSplitterData(inner);
        }
    }
    return node;
}

void PlotTemplate::SetCurrentPlotTemplate(PlotTemplateData* data)
{
    if (data == nullptr || data->splitter == nullptr || panel == nullptr || panel->layout == nullptr ||
        panel->rootSplitter == nullptr) {
        return;
    }
    // The old plots go with their splitters once control is back in the event loop; they
    // no longer reach the panel meanwhile.
    QSplitter* old = panel->rootSplitter;
    panel->HidePlotWidgets();
    for (PlotWidget* plot : panel->plotWidgets) {
        QObject::disconnect(plot, nullptr, panel, nullptr);
    }
    panel->plotWidgets.clear();
    panel->layout->removeWidget(old);
    panel->Retire(old);

    QSplitter* root = panel->NewSplitter(Qt::Horizontal, panel);
    panel->rootSplitter = root;
    plotsCreated = 0;
    plotsCut = false;
    SetSplitterData(root, data->splitter);
    DropEmptySplitters(root);
    if (panel->plotWidgets.isEmpty()) {
        Warn("The plot layout holds no plot; one default plot is shown.");
        panel->CreatePlotWidget(root);
    }
    panel->layout->addWidget(root);

    const QVector<PlotWidget*> plots = panel->plotWidgets;
    if (plots.size() == 1) {
        plots.first()->SetMaximize(plots.first()->GetCanvasData().isMaximize);
        return;
    }
    PlotWidget* maximised = nullptr;
    for (PlotWidget* plot : plots) {
        if (plot->GetCanvasData().isMaximize) {
            plot->SetMaximize(true);
            maximised = maximised != nullptr ? maximised : plot;
        }
    }
    // The plot already holds its maximised state, so it announces no change: the other
    // plots are hidden here.
    if (maximised != nullptr) {
        panel->ApplyMaximize(maximised, true);
    }
}

void PlotTemplate::SetSplitterData(QSplitter* splitter, const SplitterData* data)
{
    if (splitter == nullptr || data == nullptr) {
        return;
    }
    splitter->setOrientation(ToOrientation(data->orientation));
    LoadSplitterData(splitter, data->firstSplitter, data->firstPlot);
    LoadSplitterData(splitter, data->secondSplitter, data->secondPlot);
    PlotGlobal::SetSplitterEqually(splitter);
}

void PlotTemplate::LoadSplitterData(QSplitter* splitter, const SplitterData* child, const PlotCanvasData* plot)
{
    if (splitter == nullptr || panel == nullptr) {
        return;
    }
    if (child != nullptr) {
        QSplitter* inner = panel->NewSplitter(ToOrientation(child->orientation), splitter);
        splitter->addWidget(inner);
        SetSplitterData(inner, child);
    }
    if (plot == nullptr) {
        return;
    }
    if (plotsCreated >= Plot::kMaxPlotCount) {
        if (!plotsCut) {
            Warn(QString("The plot layout holds more than %1 plots; the first %1 are shown.").arg(Plot::kMaxPlotCount));
            plotsCut = true;
        }
        return;
    }
    ++plotsCreated;
    PlotWidget* widget = panel->CreatePlotWidget(splitter);
    widget->SetCanvasData(*plot);
    panel->SetTitleVerifyName();
}

bool PlotTemplate::DropEmptySplitters(QSplitter* splitter)
{
    bool holdsPlot = false;
    QVector<QWidget*> children;
    for (int i = 0; i < splitter->count(); ++i) {
        children.append(splitter->widget(i));
    }
    for (QWidget* child : children) {
        auto* inner = qobject_cast<QSplitter*>(child);
        if (inner == nullptr) {
            holdsPlot = holdsPlot || qobject_cast<PlotWidget*>(child) != nullptr;
            continue;
        }
        if (DropEmptySplitters(inner)) {
            panel->Retire(inner);
        } else {
            holdsPlot = true;
        }
    }
    return !holdsPlot;
}

}  // namespace tarnview
