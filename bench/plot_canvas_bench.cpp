// Eight plot widgets of five curves each on a 1920 x 1080 window, fed one simulated hour
// through SlotUpdateCurve at a given rate (100 Hz: 360,000 points per curve; 1000 Hz:
// 3.6 million). Measured in the same run:
//  - memory growth per kept point, against the same points in three plain double arrays;
//  - a synchronous repaint of all eight canvases, against the same canvases drawing the
//    curves pre-decimated offline to 4 points per pixel column;
//  - the once-a-second update of the 40 curves (hand-over, trim, ranges, replot), timed
//    over the minute after the hour is full, so that every update also trims;
//  - a time-line mouse move on one canvas relayed to the eight time-series plots;
//  - the same repaint with the plots in "msg path" mode (no decimation; no target).
// Each timing is given as wall-clock time and as the CPU time of the GUI thread (which does
// all the painting); the latter is what a busy machine disturbs least.
// Needs a display and a roscore (the plots' axis panels), e.g.
//   tools/test_env.sh --ros --display -- <build>/bench/bench_plot_canvas 100
//   tools/test_env.sh --ros --display -- <build>/bench/bench_plot_canvas 1000
// A second argument --no-msg-path leaves out the slow "msg path" repaint (for profiles).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QWidget>
#include <ros/ros.h>

#include <qwt/qwt_plot.h>
#include <qwt/qwt_plot_canvas.h>
#include <qwt/qwt_scale_map.h>
#include <qwt/qwt_series_data.h>

#include "plot_plugin/plot_canvas_parts.h"
#include "plot_plugin/plot_line_store.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_widget.h"

using namespace tarnview;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPlots = 8;
constexpr int kCurves = 5;
constexpr int kSeconds = 3600;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// CPU time of the calling thread in milliseconds.
double CpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Wall-clock and thread CPU time of repeated steps.
struct Timings {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Resident memory in bytes.
long long Rss()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long long kb = 0;
            status >> kb;
            return kb * 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Worst(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// One second of samples of a curve: a noisy wave, stamps from t0.
void MakeSecond(int rate, int curve, int second, QVector<QPointF>& points, QVector<double>& stamps)
{
    points.resize(rate);
    stamps.resize(rate);
    uint32_t seed = static_cast<uint32_t>(second * 7919 + curve * 104729 + 1);
    for (int i = 0; i < rate; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = 1765000000.0 + second + double(i) / rate;
        const double noise = (seed >> 8) / double(1 << 24) - 0.5;
        stamps[i] = t;
        points[i] = QPointF(t, std::sin((second + double(i) / rate) * 0.01 * (curve + 1)) * 10.0 + noise * 3.0);
    }
}

// Synchronous repaint of every canvas, with its backing store invalidated first.
void RepaintAll(const std::vector<PlotWidget*>& plots)
{
    for (PlotWidget* w : plots) {
        w->GetPlot()->replot();
        w->GetPlot()->canvas()->repaint();
    }
}

Timings Repeat(int times, const std::function<void()>& step)
{
    Timings t;
    for (int i = 0; i < times; ++i) {
        const auto start = Clock::now();
        const double cpu = CpuMs();
        step();
        t.cpu.push_back(CpuMs() - cpu);
        t.wall.push_back(Ms(start));
    }
    return t;
}

void Print(const char* what, const Timings& t, const char* target)
{
    std::printf("%s: median %.2f ms (cpu %.2f), worst %.2f ms (cpu %.2f)%s\n", what, Median(t.wall), Median(t.cpu),
                Worst(t.wall), Worst(t.cpu), target);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rate = argc > 1 ? std::atoi(argv[1]) : 100;
    // The "msg path" repaint takes seconds; profiles of the rest leave it out.
    const bool msgPathToo = !(argc > 2 && std::string(argv[2]) == "--no-msg-path");
    if (rate <= 0) {
        std::fprintf(stderr, "usage: bench_plot_canvas <rate in Hz> [--no-msg-path]\n");
        return 2;
    }
    // The plots' axis panels subscribe through ROS.
    ros::init(argc, argv, "bench_plot_canvas", ros::init_options::AnonymousName | ros::init_options::NoSigintHandler);
    QApplication app(argc, argv);
    const double pointsPerCurve = double(rate) * kSeconds;
    const double keptPoints = pointsPerCurve * kPlots * kCurves;
    std::printf("plot canvas bench: %d plots x %d curves, one hour at %d Hz (%.0f points per curve)\n", kPlots,
                kCurves, rate, pointsPerCurve);

    // Baseline: the same points in three plain double arrays, then released.
    {
        const long long before = Rss();
        std::vector<std::vector<double>> arrays;
        for (int c = 0; c < kPlots * kCurves; ++c) {
            for (int a = 0; a < 3; ++a) {
                arrays.emplace_back(static_cast<size_t>(pointsPerCurve), double(a + c));
            }
        }
        const double perPoint = double(Rss() - before) / keptPoints;
        std::printf("baseline three double arrays: %.2f bytes per point\n", perPoint);
    }

    PlotModel model;
    QWidget window;
    window.resize(1920, 1080);
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    std::vector<PlotWidget*> plots;
    const char* colors[kCurves] = {"#77A0F0", "#009DA5", "#F8CF49", "#596077", "#9C74F2"};
    for (int p = 0; p < kPlots; ++p) {
        auto* w = new PlotWidget(model, &window);
        w->InitUi();
        for (int c = 0; c < kCurves; ++c) {
            w->SlotAddLine(colors[c]);
            w->SlotStartDrawCurve(c, QString("curve %1").arg(c));
        }
        grid->addWidget(w, p / 4, p % 4);
        plots.push_back(w);
    }
    window.show();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }

    // The hour, second by second, then one more minute, whose updates are timed: the lines
    // are full, so each update also trims a second off the front.
    const long long before = Rss();
    QVector<QPointF> points;
    QVector<double> stamps;
    Timings updates;
    for (int s = 0; s < kSeconds + 60; ++s) {
        const bool timed = s >= kSeconds;
        double generated = 0.0;
        double generatedCpu = 0.0;
        const auto start = Clock::now();
        const double startCpu = CpuMs();
        for (PlotWidget* w : plots) {
            for (int c = 0; c < kCurves; ++c) {
                const auto gen = Clock::now();
                const double genCpu = CpuMs();
                MakeSecond(rate, c, s, points, stamps);
                generatedCpu += CpuMs() - genCpu;
                generated += Ms(gen);
                w->SlotUpdateCurve(c, points, stamps);
            }
            w->UpdateCurve(false);
        }
        if (timed) {
            updates.cpu.push_back(CpuMs() - startCpu - generatedCpu);
            updates.wall.push_back(Ms(start) - generated);
        }
    }
    QApplication::processEvents();
    size_t kept = 0;
    for (PlotWidget* w : plots) {
        for (int c = 0; c < kCurves; ++c) {
            kept += w->GetLine(c)->Size();
        }
    }
    const double growth = double(Rss() - before) / double(kept);
    std::printf("memory: %.2f bytes per kept point (%zu points kept, target <= %.1f)\n", growth, kept, 1.3 * 24);
    Print("once-a-second update of 40 curves", updates, " (target <= 20)");

    const Timings repaint = Repeat(15, [&]() { RepaintAll(plots); });
    Print("synchronous repaint of 8 canvases", repaint, rate >= 1000 ? " (target <= 20)" : " (target <= 16)");

    // A time-line move on plot 0's canvas, relayed to the others as the panel does,
    // painted at once.
    QWidget* canvas0 = plots[0]->GetPlot()->canvas();
    int step = 0;
    const Timings timeLine = Repeat(15, [&]() {
        const QPointF at(100 + 10 * (step++ % 20), canvas0->height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, canvas0->mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas0, &move);
        const double x = plots[0]->GetPlot()->canvasMap(QwtPlot::xBottom).invTransform(at.x());
        for (size_t p = 1; p < plots.size(); ++p) {
            plots[p]->RefreshTimeLine(x);
        }
        for (PlotWidget* w : plots) {
            w->GetPlot()->canvas()->repaint();
        }
    });
    Print("time-line move relayed to 8 plots", timeLine, " (target <= 16)");
    for (PlotWidget* w : plots) {
        w->ShowTimeLine(false);
    }

    // The share of the repaint that goes into reducing the 40 curves to pixel columns.
    const Timings decimation = Repeat(15, [&]() {
        QVector<QPolygonF> lines;
        for (PlotWidget* w : plots) {
            QwtPlot* plot = w->GetPlot();
            const QRectF rect = plot->canvas()->contentsRect();
            const QwtScaleMap xMap = plot->canvasMap(QwtPlot::xBottom);
            const QwtScaleMap yMap = plot->canvasMap(QwtPlot::yLeft);
            for (PlotCurve* curve : w->GetCurves()) {
                const auto* series = dynamic_cast<const PlotSeriesData*>(curve->data());
                series->Store().Decimate(xMap, yMap, rect.left(), rect.right(), true, lines);
            }
        }
    });
    Print("decimation alone of the 40 curves (part of the repaint)", decimation, "");

    // Reference: the same canvases with each curve pre-decimated offline (4 points per
    // pixel column, plain Qwt samples).
    std::vector<std::pair<PlotCurve*, std::shared_ptr<const PlotLineStore>>> saved;
    for (PlotWidget* w : plots) {
        QwtPlot* plot = w->GetPlot();
        const QRectF rect = plot->canvas()->contentsRect();
        const QwtScaleMap xMap = plot->canvasMap(QwtPlot::xBottom);
        const QwtScaleMap yMap = plot->canvasMap(QwtPlot::yLeft);
        for (PlotCurve* curve : w->GetCurves()) {
            const auto* series = dynamic_cast<const PlotSeriesData*>(curve->data());
            QVector<QPolygonF> lines;
            series->Store().Decimate(xMap, yMap, rect.left(), rect.right(), false, lines);
            QVector<QPointF> reduced;
            for (const QPolygonF& line : lines) {
                for (const QPointF& p : line) {
                    reduced.append(QPointF(xMap.invTransform(p.x()), yMap.invTransform(p.y())));
                }
            }
            saved.emplace_back(curve, series->SharedStore());
            curve->setSamples(reduced);
        }
    }
    const Timings reference = Repeat(15, [&]() { RepaintAll(plots); });
    Print("reference repaint (pre-decimated offline)", reference, "");
    std::printf("repaint / reference: %.2f (cpu %.2f) (target <= 1.5)\n",
                Median(repaint.wall) / std::max(Median(reference.wall), 1e-9),
                Median(repaint.cpu) / std::max(Median(reference.cpu), 1e-9));
    for (auto& entry : saved) {
        entry.first->setData(new PlotSeriesData(entry.second));
    }

    // "msg path": the same curves without decimation (Qwt's own point filter).
    if (!msgPathToo) {
        return 0;
    }
    for (PlotWidget* w : plots) {
        AxisData axis;
        axis.isMsgPath = true;
        w->SlotAxisDataChanged(axis);
    }
    const Timings msgPath = Repeat(rate >= 1000 ? 2 : 5, [&]() { RepaintAll(plots); });
    Print("msg path repaint of 8 canvases", msgPath, " (no target)");
    return 0;
}
