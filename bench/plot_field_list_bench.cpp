// Opening and refiltering (per keystroke) the plot's field list of 10,000 fields, next to
// a QListView over a QSortFilterProxyModel of the same texts, in the same run. Each step
// includes laying out and painting the list. Needs a display, e.g.
// tools/test_env.sh --display -- <build>/bench/bench_plot_field_list
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>

#include "plot_plugin/plot_field_widgets.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the step, then drains pending Qt events once, so the layout and painting the step queued
// fall inside the measured wall time.
double Milliseconds(const std::function<void()>& step)
{
    const auto start = Clock::now();
    step();
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// open covers building and showing the list, meanKey starts as a running sum of keystroke times
// and becomes their mean once divided by the keystroke count, and worstKey is the slowest single
// keystroke.
struct Figures {
    double open = 0;
    double meanKey = 0;
    double worstKey = 0;
};

void Report(const char* name, const Figures& f)
{
    std::printf("%-34s open %8.2f ms   keystroke mean %7.2f ms   worst %7.2f ms\n", name, f.open, f.meanKey, f.worstKey);
}

// The typed sequence: "vel" forward, erased, then "imu/lin" forward and erased.
const std::vector<QString>& Keystrokes()
{
    // Built once on the first call: each word is typed one letter at a time and then erased down
    // to the empty text, so "vel" gives 6 texts and "imu/lin" gives 14, 20 keystrokes in all.
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        for (const QString& word : {QString("vel"), QString("imu/lin")}) {
            for (int i = 1; i <= word.size(); ++i) {
                t.push_back(word.left(i));
            }
            for (int i = word.size() - 1; i >= 0; --i) {
                t.push_back(word.left(i));
            }
        }
        return t;
    }();
    return texts;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList fields;
    // 100 topics of 100 fields each give 10,000 texts, and field % 5 picks the kind, so topic 3,
    // field 7 becomes "/topic3/pose/position/f7" and every topic holds 20 fields of each kind.
    for (int topic = 0; topic < 100; ++topic) {
        for (int field = 0; field < 100; ++field) {
            const char* kinds[] = {"velocity", "imu/linear_acceleration", "pose/position", "speed", "level"};
            fields << QString("/topic%1/%2/f%3").arg(topic).arg(kinds[field % 5]).arg(field);
        }
    }
    // Each round builds both lists from scratch inside their own scopes, so the three rounds can
    // be compared with each other.
    for (int round = 0; round < 3; ++round) {
        Figures plot;
        {
            QLineEdit edit;
            edit.resize(400, 24);
            edit.show();
            tarnview::PlotItemView* view = nullptr;
            // The open time covers constructing the view with the line edit as parent, InitUi,
            // fixing its width, showing it and the event pass that follows.
            plot.open = Milliseconds([&] {
                view = new tarnview::PlotItemView(fields, &edit);
                view->InitUi(&edit);
                view->setFixedWidth(400);
                view->show();
            });
            // Connected after the open timing, so only the keystrokes include filtering; setText
            // emits textChanged at once, so the refilter runs inside each timed step.
            QObject::connect(&edit, &QLineEdit::textChanged, view, &tarnview::PlotItemView::SlotLineEditTextChanged);
            for (const QString& text : Keystrokes()) {
                const double ms = Milliseconds([&] { edit.setText(text); });
                plot.meanKey += ms;
                plot.worstKey = std::max(plot.worstKey, ms);
            }
            plot.meanKey /= Keystrokes().size();
            delete view;
        }
        Figures baseline;
        {
            QLineEdit edit;
            edit.resize(400, 24);
            edit.show();
            QStringListModel model;
            QSortFilterProxyModel proxy;
            QListView* list = nullptr;
            // The baseline's open time includes filling the string model, hooking up the proxy and
            // showing the list; uniform item sizes let the list lay out rows without measuring
            // each one.
            baseline.open = Milliseconds([&] {
                model.setStringList(fields);
                proxy.setSourceModel(&model);
                proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
                list = new QListView();
                list->setModel(&proxy);
                list->setUniformItemSizes(true);
                list->setFixedSize(400, 210);
                list->show();
            });
            // A case-insensitive fixed-string filter keeps every text that contains the typed text
            // anywhere, which matches the list's job against the same keystrokes.
            QObject::connect(&edit, &QLineEdit::textChanged, &proxy, &QSortFilterProxyModel::setFilterFixedString);
            for (const QString& text : Keystrokes()) {
                const double ms = Milliseconds([&] { edit.setText(text); });
                baseline.meanKey += ms;
                baseline.worstKey = std::max(baseline.worstKey, ms);
            }
            baseline.meanKey /= Keystrokes().size();
            delete list;
        }
        std::printf("round %d, %d fields, %zu keystrokes\n", round + 1, static_cast<int>(fields.size()),
                    Keystrokes().size());
        Report("PlotItemView", plot);
        Report("QListView + QSortFilterProxyModel", baseline);
        // Ratios above 1 mean PlotItemView takes longer than the plain list for that step.
        std::printf("ratio keystroke mean %.2f, open %.2f\n", plot.meanKey / baseline.meanKey, plot.open / baseline.open);
    }
    return 0;
}
