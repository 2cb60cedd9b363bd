#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_TEMPLATE_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_TEMPLATE_H

#include <memory>

#include <QObject>

#include "plot_plugin/plot_layout_data.h"

class QSplitter;

namespace tarnview {

class PlotLayout;

// Turns the plot layout's splitters and plots into a layout record and back. Applying a
// record replaces every plot of the layout; it places plots until the layout refuses more
// (depth first, index 0 before index 1; the rest is left out with a Warn line), drops the
// splitters that are left without a plot, and gives a layout without any plot one default
// plot. GUI thread.
class PlotTemplate : public QObject {
    Q_OBJECT

public:
    PlotTemplate(PlotLayout& layout, QObject* parent);

    // The layout as a new record with an empty name; null without a root splitter.
    std::unique_ptr<PlotTemplateData> GetCurrentPlotTemplate() const;
    std::unique_ptr<SplitterData> GetSplitterData(QSplitter* splitter) const;
    void SetCurrentPlotTemplate(PlotTemplateData* data);
    void SetSplitterData(QSplitter* splitter, const SplitterData* data);
    void LoadSplitterData(QSplitter* splitter, const SplitterData* child, const PlotCanvasData* plot);

private:
    PlotLayout& layout;
    // Per application of a record: whether the cut was logged.
    bool plotsCut = false;
};

}  // namespace tarnview

#endif
