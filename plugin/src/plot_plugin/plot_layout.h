#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_LAYOUT_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_LAYOUT_H

#include <functional>

#include <QPointer>
#include <QString>
#include <QVector>
#include <Qt>

class QSplitter;
class QVBoxLayout;
class QWidget;

namespace tarnview {

class PlotModel;
class PlotWidget;

// The plot panel's tree of splitters and plots, and the only place that changes it: it
// adds, names, splits, clones, removes and maximises plots, swaps the whole tree for a new
// one and keeps the limit of eight plots (a plot asked for beyond it is refused, and every
// plot's split entries follow it).
//
// Invariant kept by its own operations: every plot sits directly in a splitter; a splitter
// holds plots or splitters, one or two of them. Widgets taken out are deleted once control
// is back in the event loop, or with the layout (plots hold the field tree by reference, so
// the layout must go before the model). GUI thread only.
class PlotLayout {
public:
    static constexpr int kMaxPlotCount = 8;

    // Called for every plot once it is placed, named and listed (the panel connects it).
    using PlotAdded = std::function<void(PlotWidget*)>;

    PlotLayout(QWidget& host, PlotModel& model, PlotAdded plotAdded);
    ~PlotLayout();
    PlotLayout(const PlotLayout&) = delete;
    PlotLayout& operator=(const PlotLayout&) = delete;

    // Gives the host its box layout with a root splitter holding one plot.
    void Install();

    const QVector<PlotWidget*>& Plots() const { return plots; }
    QSplitter* Root() const { return root; }
    bool Contains(const PlotWidget* plot) const;
    // False while the layout holds eight plots.
    bool IsSplitEnable() const { return splitEnable; }

    // A new splitter of the tree, not yet placed.
    QSplitter* NewSplitter(Qt::Orientation orientation, QWidget* parent) const;
    // Creates, names and lists a plot at the end of the splitter; null for a null splitter
    // and at eight plots.
    PlotWidget* AddPlot(QSplitter* splitter);
    // Splits the listed plot: a horizontal split line puts the copy below, a vertical one
    // beside it. Refused (with a Warn line) at eight plots.
    void Split(PlotWidget* source, Qt::Orientation orientation);
    // Takes the listed plot out (never the last one) and folds the splitters it leaves.
    void Remove(PlotWidget* plot);
    // Shows only the plot (and what its splitters need) or everything again.
    void ApplyMaximize(PlotWidget* plot, bool isMaximize);

    // Replaces the tree by a new, empty root splitter (the old plots no longer reach the
    // host); FinishRoot puts it into the host once it is filled.
    QSplitter* ResetRoot();
    void FinishRoot();
    // Removes the splitters below this one that hold no plot; true when it holds none itself.
    bool DropEmptySplitters(QSplitter* splitter);

    // Applies the limit to every plot's split entries.
    void CheckPlotWidgetsSize();
    // Disables the remove command of a lone plot.
    void SetRemoveItemDisabled();
    // Hands every plot the titles of the others.
    void SetTitleVerifyName();
    void HidePlotWidgets();
    // The next free name "Plot<n>".
    QString GetPlotName() const;

private:
    void ClonePlotWidget(PlotWidget* source);
    // Takes an emptied splitter out and folds its parent when that is left with one
    // splitter.
    void RemoveSplitter(QSplitter* splitter);
    // Takes a widget out of the tree and deletes it once control is back in the event loop.
    void Retire(QWidget* widget);

    QWidget& host;
    PlotModel& model;
    PlotAdded plotAdded;
    QVBoxLayout* box = nullptr;
    QSplitter* root = nullptr;
    QVector<PlotWidget*> plots;
    bool splitEnable = true;
    // Widgets taken out and waiting for their deletion.
    QVector<QPointer<QWidget>> retired;
};

}  // namespace tarnview

#endif
