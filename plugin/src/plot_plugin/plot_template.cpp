/*
 * Converts the plot layout's tree of splitters into a PlotTemplateData record and rebuilds the
 * layout from one. Reading walks each splitter recursively. It stores the splitter's orientation
 * and, for each child slot, either a copy of a plot's canvas data or a nested record. Applying
 * resets the layout's root and recurses through the record, adding each slot's nested splitter
 * before its plot and splitting each splitter evenly once its children are in. It then drops empty
 * splitters, adds a default plot if none was placed, finishes the root and restores the maximised
 * state.
 */
#include "plot_plugin/plot_template.h"

#include <QSplitter>

#include "common/logger.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_layout.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_widget.h"

namespace tarnview {

namespace {

// Qt knows two orientations; a layout's 0 (unset) is handed on as it is and lays out top
// to bottom, as does anything else a record may hold.
Qt::Orientation ToOrientation(int value)
{
    // A record holding 1 or 2 keeps that orientation (Qt::Horizontal or Qt::Vertical), while a
    // stored 5 becomes 0.
    return value == Qt::Horizontal || value == Qt::Vertical ? static_cast<Qt::Orientation>(value)
                                                             : static_cast<Qt::Orientation>(0);
}

}  // namespace

PlotTemplate::PlotTemplate(PlotLayout& layout, QObject* parent) : QObject(parent), layout(layout) {}

std::unique_ptr<PlotTemplateData> PlotTemplate::GetCurrentPlotTemplate() const
{
    // Without a root splitter there is nothing to read, so the caller gets null rather than an
    // empty record.
    if (layout.Root() == nullptr) {
        return nullptr;
    }
    auto data = std::make_unique<PlotTemplateData>();
    data->splitter = GetSplitterData(layout.Root());
    return data;
}

std::unique_ptr<SplitterData> PlotTemplate::GetSplitterData(QSplitter* splitter) const
{
    if (splitter == nullptr) {
        return nullptr;
    }
    auto node = std::make_unique<SplitterData>();
    node->orientation = static_cast<int>(splitter->orientation());
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* child = splitter->widget(i);
        // Index 0 is the first child, every later index the second (the last one stays).
        if (auto* plot = qobject_cast<PlotWidget*>(child)) {
            std::unique_ptr<PlotCanvasData>& slot = i == 0 ? node->firstPlot : node->secondPlot;
            slot = std::make_unique<PlotCanvasData>(plot->GetCanvasData());
        } else if (auto* inner = qobject_cast<QSplitter*>(child)) {
            std::unique_ptr<SplitterData>& slot = i == 0 ? node->firstSplitter : node->secondSplitter;
            slot = GetSplitterData(inner);
        }
    }
    return node;
}

void PlotTemplate::SetCurrentPlotTemplate(PlotTemplateData* data)
{
    // An empty record or a layout without a root leaves the current plots as they are.
    if (data == nullptr || data->splitter == nullptr || layout.Root() == nullptr) {
        return;
    }
    QSplitter* root = layout.ResetRoot();
    // Reset for each record, so each application that hits the plot limit logs its own Warn line
    // once.
    plotsCut = false;
    SetSplitterData(root, data->splitter.get());
    layout.DropEmptySplitters(root);
    if (layout.Plots().isEmpty()) {
        LogPlot(Tarn::Warn, "The plot layout holds no plot; one default plot is shown.");
        layout.AddPlot(root);
    }
    layout.FinishRoot();

    const QVector<PlotWidget*> plots = layout.Plots();
    // A single plot takes its own stored maximise flag, and there are no other plots to hide.
    if (plots.size() == 1) {
        plots.first()->SetMaximize(plots.first()->GetCanvasData().isMaximize);
        return;
    }
    PlotWidget* maximised = nullptr;
    for (PlotWidget* plot : plots) {
        if (plot->GetCanvasData().isMaximize) {
            plot->SetMaximize(true);
            // When several plots are stored maximised, each gets SetMaximize(true), but only the
            // first in layout order is applied to the layout.
            maximised = maximised != nullptr ? maximised : plot;
        }
    }
    // The plot already holds its maximised state, so it announces no change: the other
    // plots are hidden here.
    if (maximised != nullptr) {
        layout.ApplyMaximize(maximised, true);
    }
}

void PlotTemplate::SetSplitterData(QSplitter* splitter, const SplitterData* data)
{
    if (splitter == nullptr || data == nullptr) {
        return;
    }
    splitter->setOrientation(ToOrientation(data->orientation));
    LoadSplitterData(splitter, data->firstSplitter.get(), data->firstPlot.get());
    LoadSplitterData(splitter, data->secondSplitter.get(), data->secondPlot.get());
    // Runs after both slots are filled, so the even split covers every child just added.
    PlotGlobal::SetSplitterEqually(splitter);
}

void PlotTemplate::LoadSplitterData(QSplitter* splitter, const SplitterData* child, const PlotCanvasData* plot)
{
    if (splitter == nullptr) {
        return;
    }
    if (child != nullptr) {
        // A slot's nested splitter is added before its plot, so when both are present the splitter
        // takes the lower index.
        QSplitter* inner = layout.NewSplitter(ToOrientation(child->orientation), splitter);
        splitter->addWidget(inner);
        SetSplitterData(inner, child);
    }
    if (plot == nullptr) {
        return;
    }
    PlotWidget* widget = layout.AddPlot(splitter);
    // A null widget means the layout refused another plot; each later plot of the record also
    // returns here, and the Warn line is written only once.
    if (widget == nullptr) {
        if (!plotsCut) {
            LogPlot(Tarn::Warn, QString("The plot layout holds more than %1 plots; the first %1 are shown.")
                     .arg(PlotLayout::kMaxPlotCount));
            plotsCut = true;
        }
        return;
    }
    widget->SetCanvasData(*plot);
    layout.SetTitleVerifyName();
}

}  // namespace tarnview
