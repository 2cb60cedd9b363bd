#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_CONFIG_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_CONFIG_H

#include <memory>

#include <QObject>
#include <QRect>
#include <QString>
#include <QVector>
#include <rviz/config.h>

#include "plot_plugin/plot_layout.h"
#include "plot_plugin/plot_layout_data.h"

namespace tarnview {

// The plot panel's part of the rviz configuration (the child "PlotPlugin"): the panel's
// geometry, its templates and the layout on screen, each layout a tree of splitter blocks
// with plot blocks as leaves. The keys are an external interface.
//
// The file is edited by hand now and then: every number read is checked against what the
// widgets can take (finite; Y bounds within +-1e19, X range 1..3600 s, sizes 0..16384,
// orientations 0..2); a value outside gives the record's default and a Warn line. A layout
// is read up to its eighth plot and its 64th splitter (which bounds the recursion), with a
// Warn line for what is left out. A plot's curve lines are all read, in the order of their
// numbers, also beyond the five the axis panel lets the user add. GUI thread.
class PlotConfig : public QObject {
    Q_OBJECT

public:
    // One entry of the template list as it is saved: the name it shows and its record.
    struct TemplateEntry {
        QString name;
        const PlotTemplateData* data = nullptr;
    };

    // A layout is read up to the plots the panel's layout can hold.
    static constexpr int kMaxPlots = PlotLayout::kMaxPlotCount;
    static constexpr int kMaxSplitters = 64;

    explicit PlotConfig(QObject* parent);

    // Writes the "PlotPlugin" content: geometry, the templates in list order (an entry
    // without record is skipped; the others keep their numbers) and the current layout.
    void SaveConfigData(rviz::Config config, const QRect& geometry, const QVector<TemplateEntry>& templates,
                        const PlotTemplateData* current) const;
    void SaveTemplate(const PlotTemplateData* data, rviz::Config config) const;
    void SaveSplitter(const SplitterData* data, rviz::Config config) const;
    void SavePlotCanvas(const PlotCanvasData* data, rviz::Config config) const;

    // Reads the "PlotPlugin" content into a new record owned by the caller.
    std::unique_ptr<PlotConfigData> LoadConfigData(const rviz::Config& config);
    std::unique_ptr<PlotTemplateData> LoadTemplate(const rviz::Config& config);
    std::unique_ptr<SplitterData> LoadSplitter(const rviz::Config& config);
    std::unique_ptr<PlotCanvasData> LoadPlotCanvas(const rviz::Config& config);
    void LoadAxisData(const rviz::Config& config, PlotCanvasData& data);

private:
    // Per layout read: what has been read so far and whether the cut was logged.
    int plotsRead = 0;
    int splittersRead = 0;
    bool plotsCut = false;
    bool splittersCut = false;
};

}  // namespace tarnview

#endif
