/*
 * Builds the plot panel's widget tree and keeps it in step with the list of plots. Install must
 * run first: it gives the host a box layout whose root splitter holds the first plot. Split,
 * Remove and ApplyMaximize then change the tree, and each call ends by re-applying the eight-plot
 * limit and the remove-entry rules. ResetRoot and FinishRoot swap in a whole new tree between
 * them. Widgets taken out are unparented at once and deleted later, so the tree's child counts
 * change right away.
 */
#include "plot_plugin/plot_layout.h"

#include <algorithm>
#include <memory>

#include <QSplitter>
#include <QVBoxLayout>

#include "common/logger.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_widget.h"

namespace tarnview {

namespace {

// Name of the first plot, and the prefix of every generated name "Plot<n>".
const char* const kFirstPlotName = "Plot";

}  // namespace

PlotLayout::PlotLayout(QWidget& host, PlotModel& model, PlotAdded plotAdded)
    : host(host), model(model), plotAdded(std::move(plotAdded))
{
}

PlotLayout::~PlotLayout()
{
    // The list is emptied before the root goes, because deleting the root also deletes every plot
    // and splitter under it.
    plots.clear();
    delete root;
    root = nullptr;
    // Widgets the event loop has not deleted yet are deleted here; a QPointer whose widget is
    // already gone is null.
    for (const QPointer<QWidget>& widget : retired) {
        delete widget.data();
    }
}

void PlotLayout::Install()
{
    root = NewSplitter(Qt::Horizontal, &host);
    PlotWidget* first = AddPlot(root);
    if (first != nullptr) {
        first->SetRemoveItemDisabled(true);
    }
    box = new QVBoxLayout();
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(root);
    host.setLayout(box);
}

bool PlotLayout::Contains(const PlotWidget* plot) const
{
    return plot != nullptr && std::find(plots.begin(), plots.end(), plot) != plots.end();
}

// Unparenting takes the widget out of its splitter at once, so a following count() already leaves
// it out.
void PlotLayout::Retire(QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
    // Entries already deleted are dropped first, so the list keeps only widgets still waiting.
    retired.erase(std::remove_if(retired.begin(), retired.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }),
                  retired.end());
    retired.append(widget);
}

QSplitter* PlotLayout::NewSplitter(Qt::Orientation orientation, QWidget* parent) const
{
    auto* splitter = new QSplitter(orientation, parent);
    splitter->setObjectName("splitter");
    // Children cannot be dragged down to zero size.
    splitter->setChildrenCollapsible(false);
    return splitter;
}

PlotWidget* PlotLayout::AddPlot(QSplitter* splitter)
{
    if (splitter == nullptr || plots.size() >= kMaxPlotCount) {
        return nullptr;
    }
    auto owned = std::make_unique<PlotWidget>(model, nullptr);
    PlotWidget* plot = owned.get();
    splitter->addWidget(owned.release());  // the splitter owns it from here
    plot->setObjectName("plotWidget");
    plot->InitUi();
    // After the first, names come from GetPlotName, for example "Plot1".
    plot->SetPlotName(plots.isEmpty() ? QString(kFirstPlotName) : GetPlotName());
    plot->SetSplitEnable(splitEnable);
    plots.append(plot);
    // The callback runs after the plot is listed, so Plots() already includes it.
    if (plotAdded) {
        plotAdded(plot);
    }
    return plot;
}

// For example, titles Plot, Plot1 and Plot3 give the numbers [1, 3]; "Plot" itself has no number.
// The first free number is then 2, so the name is "Plot2".
QString PlotLayout::GetPlotName() const
{
    QVector<int> numbers;
    for (const PlotWidget* plot : plots) {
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
    // When every number found is negative, the result is an empty name.
    if (numbers.last() < 0) {
        return QString();
    }
    int free = 1;
    while (numbers.contains(free)) {
        ++free;
    }
    return QString("%1%2").arg(kFirstPlotName).arg(free);
}

void PlotLayout::SetTitleVerifyName()
{
    // Each plot gets every title but its own, so its name check flags duplicates of the others
    // only.
    for (PlotWidget* plot : plots) {
        QStringList others;
        for (const PlotWidget* other : plots) {
            if (other != plot) {
                others.append(other->GetPlotTitle());
            }
        }
        plot->SetVerifyName(others);
    }
}

void PlotLayout::CheckPlotWidgetsSize()
{
    splitEnable = plots.size() < kMaxPlotCount;
    for (PlotWidget* plot : plots) {
        plot->SetSplitEnable(splitEnable);
        // A maximised plot keeps its split entries disabled, as its menu set them.
        plot->SetSplitItemDisabled(!splitEnable || plot->GetCanvasData().isMaximize);
    }
}

void PlotLayout::SetRemoveItemDisabled()
{
    // A lone plot cannot be removed.
    if (plots.size() == 1) {
        plots.first()->SetRemoveItemDisabled(true);
    }
}

void PlotLayout::HidePlotWidgets()
{
    for (PlotWidget* plot : plots) {
        plot->HideWidgets();
    }
}

// Example: a root holding A and B, with A split by a horizontal line, becomes root[vertical{A,
// A'}, vertical{B}]. The root keeps two children, and every new split happens in a wrapper.
void PlotLayout::Split(PlotWidget* source, Qt::Orientation orientation)
{
    if (!Contains(source)) {
        return;
    }
    auto* splitter = qobject_cast<QSplitter*>(source->parentWidget());
    if (splitter == nullptr) {
        return;
    }
    // The split entries are disabled at eight plots; a request that comes anyway (a plot's
    // own size check may have enabled them again) is refused here.
    if (plots.size() >= kMaxPlotCount) {
        LogPlot(Tarn::Warn,
                QString("The plot panel holds %1 plots; no plot is split.").arg(kMaxPlotCount).toStdString());
        CheckPlotWidgetsSize();
        return;
    }
    // A horizontal split line puts the copy below, a vertical one beside the plot.
    const Qt::Orientation inner = orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    // With a single child, the splitter only turns to the inner orientation and takes the copy
    // beside its plot.
    if (splitter->count() == 1) {
        splitter->setOrientation(inner);
        ClonePlotWidget(source);
        // The root's lone plot was the only plot, and now it has a partner.
        if (splitter == root) {
            source->SetRemoveItemDisabled(false);
        }
    } else {
        QVector<QWidget*> children;
        for (int i = 0; i < splitter->count(); ++i) {
            children.append(splitter->widget(i));
        }
        // The wrapper is inserted at the child's index before the child moves into it, so the
        // child keeps its place.
        const auto wrap = [&](QWidget* child) {
            std::unique_ptr<QSplitter> wrapper(NewSplitter(inner, nullptr));
            QSplitter* placed = wrapper.get();
            splitter->insertWidget(splitter->indexOf(child), wrapper.release());  // owned by the splitter
            placed->addWidget(child);
            return placed;
        };
        for (QWidget* child : children) {
            if (child != source) {
                wrap(child);
            }
        }
        // After this, source's parent is its wrapper, which is where ClonePlotWidget adds the
        // copy.
        wrap(source);
        ClonePlotWidget(source);
    }
    CheckPlotWidgetsSize();
}

void PlotLayout::ClonePlotWidget(PlotWidget* source)
{
    if (source == nullptr) {
        return;
    }
    auto* splitter = qobject_cast<QSplitter*>(source->parentWidget());
    if (splitter == nullptr) {
        return;
    }
    // The copy is appended to the source's splitter, so that splitter then holds exactly the two
    // widgets SetSplitterEqually expects.
    PlotWidget* copy = AddPlot(splitter);
    if (copy == nullptr) {
        return;
    }
    PlotGlobal::SetSplitterEqually(splitter);
    PlotCanvasData data = source->GetCanvasData();
    // Everything but the title and the size is copied from the source.
    data.setting.title = copy->GetPlotName();
    data.size = QSize(0, 0);
    copy->SetCanvasData(data);
    SetTitleVerifyName();
}

void PlotLayout::Remove(PlotWidget* plot)
{
    if (!Contains(plot) || plots.size() == 1) {
        return;
    }
    auto* splitter = qobject_cast<QSplitter*>(plot->parentWidget());
    if (splitter == nullptr) {
        return;
    }
    plot->HideWidgets();
    // Until its deferred deletion, the plot's signals no longer reach the panel.
    QObject::disconnect(plot, nullptr, &host, nullptr);
    Retire(plot);
    plots.removeAll(plot);
    // The root is never removed, even when it is empty.
    if (splitter != root && splitter->count() == 0) {
        RemoveSplitter(splitter);
    }
    SetRemoveItemDisabled();
    CheckPlotWidgetsSize();
    SetTitleVerifyName();
}

// Example: root{w1{A}, w2{B, C}}. Removing A empties w1, which is retired. w2 is then the root's
// single child, so B and C move into the root and w2 is retired.
void PlotLayout::RemoveSplitter(QSplitter* splitter)
{
    if (splitter == nullptr || splitter == root) {
        return;
    }
    auto* parent = qobject_cast<QSplitter*>(splitter->parentWidget());
    Retire(splitter);
    if (parent == nullptr) {
        return;
    }
    if (parent->count() == 0) {
        // Only layouts that did not come from the layout's own operations get here.
        RemoveSplitter(parent);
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
    // Unparenting first empties the parent, so the children can be inserted at 0, 1, ... in their
    // own order.
    child->setParent(nullptr);
    for (int i = 0; i < grandChildren.size(); ++i) {
        parent->insertWidget(i, grandChildren[i]);
    }
    Retire(child);
}

// CheckPlotWidgetsSize runs last, because it reads each plot's isMaximize to keep the split
// entries of a maximised plot disabled.
void PlotLayout::ApplyMaximize(PlotWidget* plot, bool isMaximize)
{
    if (plots.size() == 1) {
        plot->SetRemoveItemDisabled(true);
    } else {
        auto* own = qobject_cast<QSplitter*>(plot->parentWidget());
        for (PlotWidget* other : plots) {
            if (other == plot) {
                continue;
            }
            // Other plots inside the maximised plot's own or ancestor splitters are hidden one by
            // one, while those splitters stay visible.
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

// The caller fills the returned root, then calls FinishRoot. Because the list is empty, the first
// AddPlot on the new root is named "Plot" again.
QSplitter* PlotLayout::ResetRoot()
{
    // The old plots go with their splitters once control is back in the event loop; they
    // no longer reach the host meanwhile.
    QSplitter* old = root;
    HidePlotWidgets();
    for (PlotWidget* plot : plots) {
        QObject::disconnect(plot, nullptr, &host, nullptr);
    }
    plots.clear();
    if (box != nullptr) {
        // The box drops its item for the old root before Retire unparents it.
        box->removeWidget(old);
    }
    Retire(old);
    // The new root is parented to the host but stays outside the box until FinishRoot.
    root = NewSplitter(Qt::Horizontal, &host);
    return root;
}

void PlotLayout::FinishRoot()
{
    if (box != nullptr) {
        box->addWidget(root);
    }
}

bool PlotLayout::DropEmptySplitters(QSplitter* splitter)
{
    bool holdsPlot = false;
    // The children are copied first, because Retire takes them out of the splitter during the
    // loop.
    QVector<QWidget*> children;
    for (int i = 0; i < splitter->count(); ++i) {
        children.append(splitter->widget(i));
    }
    for (QWidget* child : children) {
        auto* inner = qobject_cast<QSplitter*>(child);
        if (inner == nullptr) {
            // A child that is neither a splitter nor a plot does not count as holding a plot.
            holdsPlot = holdsPlot || qobject_cast<PlotWidget*>(child) != nullptr;
            continue;
        }
        if (DropEmptySplitters(inner)) {
            Retire(inner);
        } else {
            holdsPlot = true;
        }
    }
    // The splitter passed in is never retired here; that is left to the caller. Example: s{t{}, A}
    // retires t and returns false.
    return !holdsPlot;
}

}  // namespace tarnview
