#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_TEMPLATE_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_TEMPLATE_H

#include <QObject>

#include "plot_plugin/plot_layout_data.h"

class QSplitter;

namespace tarnview {

class Plot;

// Turns the plot panel's splitters and plots into a layout record and back. Applying a
// record replaces every plot of the panel; it creates at most eight plots (depth first, index
// 0 before index 1; the rest is left out with a Warn line), drops the splitters that are
// left without a plot, and gives a layout without any plot one default plot. GUI thread.
class PlotTemplate : public QObject {
    Q_OBJECT

public:
    explicit PlotTemplate(QObject* parent);
    void OnInitialize();

    // The panel's layout as a new record with an empty name, owned by the caller; null
    // without a panel or root splitter.
    PlotTemplateData* GetCurrentPlotTemplate() const;
    SplitterData* GetSplitterData(QSplitter* splitter) const;
    void SetCurrentPlotTemplate(PlotTemplateData* data);
    void SetSplitterData(QSplitter* splitter, const SplitterData* data);
    void LoadSplitterData(QSplitter* splitter, const SplitterData* child, const PlotCanvasData* plot);

private:
    // Removes the splitters below this one that hold no plot; true when it holds none itself.
    bool DropEmptySplitters(QSplitter* splitter);

    Plot* panel = nullptr;
    // Per application of a record: plots created and whether the cut was logged.
    int plotsCreated = 0;
    bool plotsCut = false;
};

}  // namespace tarnview

#endif
