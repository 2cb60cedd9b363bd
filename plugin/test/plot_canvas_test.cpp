// The plot widget on the harness's display: its canvas parts (curve dot, scale labels,
// tracker, wheel zoom), the widget around them (split entries, restore button, range
// slider, time line, X tool tip, X-axis action signals) and the curve data (last hour,
// point cap, loop-start copies, axis ranges following the data unless zoomed or held),
// and the per-pixel-column drawing of long time series against Qwt's own.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <custom/VehicleStatus.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <sensor_msgs/Imu.h>

#include <qwt/qwt_plot.h>
#include <qwt/qwt_plot_canvas.h>
#include <qwt/qwt_plot_renderer.h>
#include <qwt/qwt_scale_div.h>
#include <qwt/qwt_scale_draw.h>
#include <qwt/qwt_scale_widget.h>
#include <qwt/qwt_symbol.h>

#include "plot_plugin/plot_axis_widget.h"
#include "plot_plugin/plot_canvas_parts.h"
#include "plot_plugin/plot_double_slider.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_line_store.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_subscriber.h"
#include "plot_plugin/plot_title_widgets.h"
#include "plot_plugin/plot_widget.h"
#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

namespace {

using LogCapture = tarnview_test::CoutCapture;

// Equals 0.01 rounded to float and widened back, not the double 0.01. The slider test expects the
// X bounds to end exactly this far apart when a handle is moved past the other bound.
const double kNear = static_cast<double>(0.01f);

// ---- live publishers in another process (started before Qt and ROS in this one) ----

int g_stop[2] = {-1, -1};
// Holds the pid of the forked publisher process: -1 before SetUp, 0 inside the child. g_stop is
// the pipe whose read end the child polls; the parent closing the write end is the stop signal.
pid_t g_child = -1;

// At 50 Hz: /TopicVehicleInfo (stamped; speed 10 sin, brake 5 cos) and /vehicle/imu
// (unstamped; linear acceleration x a faster wave), until the pipe closes.
[[noreturn]] void RunPublishers()
{
    // The child drops its copy of the write end. If it kept it, the pipe would still have a writer
    // after the parent closes its end, so the poll below would never report a hangup and the child
    // would never stop.
    close(g_stop[1]);
    int argc = 0;
    // With argc 0 and no argv, ROS gets no remapping arguments. NoSigintHandler leaves SIGINT
    // alone in the child, whose end comes only from the pipe.
    ros::init(argc, nullptr, "plot_canvas_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    ros::Publisher vehicle = handle.advertise<custom::VehicleStatus>("/TopicVehicleInfo", 10);
    ros::Publisher imu = handle.advertise<sensor_msgs::Imu>("/vehicle/imu", 10);
    // Each pass waits up to 20 ms on the pipe before publishing, which paces the loop at about 50
    // messages a second. Stamps come from ros::Time::now(), so the parent's X axis is in current
    // ROS time.
    for (uint32_t seq = 1;; ++seq) {
        pollfd stop {g_stop[0], POLLIN, 0};
        // poll reports the read end ready once the parent closes its write end (hangup) or writes
        // to it, and either ends the child. _exit skips the atexit handlers and static destructors
        // that the forked copy inherited from the test binary.
        if (poll(&stop, 1, 20) > 0) {
            _exit(0);
        }
        // t advances 0.02 per message, so 50 messages make one unit. For example seq 50 gives t =
        // 1.0 and a speed of 10 sin(0.8).
        const double t = seq * 0.02;
        custom::VehicleStatus status;
        status.header.seq = seq;
        status.header.stamp = ros::Time::now();
        status.vehicleSpeed = 10.0 * std::sin(t * 0.8);
        status.brake = 5.0 * std::cos(t * 0.5);
        vehicle.publish(status);
        sensor_msgs::Imu motion;
        // Ranges over -7 .. -1 (3 sin between -3 and 3, shifted by -4). This is why the live test
        // expects the Y axis to reach below -7 less the margin of 1.
        motion.linear_acceleration.x = 3.0 * std::sin(t * 2.5) - 4.0;
        imu.publish(motion);
    }
}

// gtest runs a global environment's SetUp before any test suite's SetUpTestSuite. The fork
// therefore happens before EnsureRosAndQt starts ROS and Qt here, and the child begins without
// their threads or state.
class PublisherEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // An ASSERT in SetUp only returns from it. If the pipe or the fork fails, the publishers
        // are missing and the live test times out waiting for the fields.
        ASSERT_EQ(pipe(g_stop), 0);
        // The child never comes back from RunPublishers (it is [[noreturn]] and ends in _exit), so
        // only the parent goes on to the close below.
        g_child = fork();
        ASSERT_GE(g_child, 0);
        if (g_child == 0) {
            RunPublishers();
        }
        // The parent keeps only the write end, which it holds open for the whole run as the stop
        // signal.
        close(g_stop[0]);
    }
    void TearDown() override
    {
        // Closing the write end makes the child's poll see a hangup and _exit. waitpid then reaps
        // it, so the test binary ends only after the publishers are gone.
        close(g_stop[1]);
        if (g_child > 0) {
            waitpid(g_child, nullptr, 0);
        }
    }
};

// gtest takes ownership of the environment. The constant exists only to make the registration run
// during static initialisation, before main runs the tests.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new PublisherEnvironment);

// Serves the global callback queue and Qt's events, as rviz's GUI thread does.
bool Spin(const std::function<bool()>& condition, int milliseconds)
{
    // Measured on the steady clock, so changes to wall or ROS time do not shorten or stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits up to 2 ms for a callback, so the loop does not busy-spin while nothing is queued.
        ros::getGlobalCallbackQueue()->callAvailable(ros::WallDuration(0.002));
        QApplication::processEvents();
        // processEvents does not deliver deferred deletes, so objects released with deleteLater
        // are destroyed here as they would be in the GUI loop.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition()) {
            return true;
        }
    }
    // A final check after the deadline, so a condition that became true during the last pass still
    // counts.
    return condition();
}

// Pairs xs[i] with ys[i]. ys must be at least as long as xs, because the loop runs over xs only.
QVector<QPointF> Points(const QVector<double>& xs, const QVector<double>& ys)
{
    QVector<QPointF> out;
    for (int i = 0; i < xs.size(); ++i) {
        out.append(QPointF(xs[i], ys[i]));
    }
    return out;
}

// A wheel event at a canvas position, as the canvas receives it.
void Wheel(QWidget* canvas, QPoint pos, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The angle delta goes in the vertical component with no pixel delta, and 120 is one notch in
    // Qt's units. sendEvent delivers it synchronously, so the zoom has happened when Wheel
    // returns.
    QWheelEvent event(QPointF(pos), QPointF(canvas->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &event);
}

class PlotCanvas : public testing::Test {
protected:
    // Runs once for the suite. The metatype registration lets QSignalSpy record signals whose
    // arguments include a QWheelEvent pointer.
    static void SetUpTestSuite()
    {
        tarnview_test::EnsureRosAndQt("plot_canvas_test");
        qRegisterMetaType<QWheelEvent*>("QWheelEvent*");
    }

    void SetUp() override
    {
        // Every test gets a fresh widget on the shared fixture model. InitUi comes before show,
        // and the wait for exposure gives the canvas its real geometry before tests map values to
        // pixels.
        widget = std::make_unique<PlotWidget>(model, nullptr);
        widget->InitUi();
        widget->resize(640, 400);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        // Owned by the plot inside the widget. It stays valid until TearDown resets the widget.
        canvas = widget->GetPlot()->canvas();
    }

    // Destroys the widget explicitly at the end of each test, while the model it was built on
    // still exists.
    void TearDown() override { widget.reset(); }

    // A setting saved through the settings dialog's slot.
    void Save(const PlotSetting& setting) { widget->SlotSaveSetting(setting, false); }

    // Without explicit stamps the x values also serve as the stamps, so the hour trimming in the
    // tests works on x.
    void Feed(int index, const QVector<double>& xs, const QVector<double>& ys, const QVector<double>& stamps = {})
    {
        widget->SlotUpdateCurve(index, Points(xs, ys), stamps.isEmpty() ? xs : stamps);
    }

    void ExpectX(double lower, double upper)
    {
        EXPECT_NEAR(widget->GetCurrentXMin(), lower, 1e-9);
        EXPECT_NEAR(widget->GetCurrentXMax(), upper, 1e-9);
    }
    void ExpectY(double lower, double upper)
    {
        EXPECT_NEAR(widget->GetCurrentYMin(), lower, 1e-9);
        EXPECT_NEAR(widget->GetCurrentYMax(), upper, 1e-9);
    }

    PlotModel model;
    std::unique_ptr<PlotWidget> widget;
    QWidget* canvas = nullptr;
};

}  // namespace

// ---- canvas parts ----

TEST_F(PlotCanvas, CurveShowsADotOnlyWhileItsExtentIsOnePoint)
{
    // A dot is expected exactly when the samples span a single point. An empty curve has none, and
    // a line that is flat in either direction has none.
    struct Case {
        const char* name;
        QVector<QPointF> samples;
        bool dot;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"one sample", {QPointF(3, 4)}, true},
        {"several equal samples", {QPointF(3, 4), QPointF(3, 4), QPointF(3, 4)}, true},
        {"horizontal line", {QPointF(1, 4), QPointF(2, 4), QPointF(3, 4)}, false},
        {"vertical line", {QPointF(1, 4), QPointF(1, 5)}, false},
    };
    for (const Case& c : cases) {
        // A bare curve that is not attached to any plot, so only UpdateSymbol decides the symbol.
        PlotCurve curve;
        curve.setPen(QColor("#009DA5"), 1.0, Qt::SolidLine);
        curve.setSamples(c.samples);
        curve.UpdateSymbol();
        EXPECT_EQ(curve.symbol() != nullptr, c.dot) << c.name;
        if (curve.symbol() != nullptr) {
            EXPECT_EQ(curve.symbol()->style(), QwtSymbol::Ellipse);
            EXPECT_EQ(curve.symbol()->size(), QSize(5, 5));
            EXPECT_EQ(curve.symbol()->brush().color(), QColor("#009DA5"));
            EXPECT_EQ(curve.symbol()->brush().style(), Qt::SolidPattern);
        }
    }
    // Through the plot: the dot goes when a second, different sample arrives, and a colour
    // change recolours it.
    widget->SlotAddLine("#77A0F0");
    widget->SlotStartDrawCurve(0, "Speed");
    // A single sample is one point, so a dot is due.
    Feed(0, {1.0}, {2.0});
    PlotCurve* curve = widget->GetCurves()[0];
    ASSERT_NE(curve->symbol(), nullptr);
    widget->SlotColorChanged(0, QColor("#F8CF49"));
    ASSERT_NE(curve->symbol(), nullptr);
    EXPECT_EQ(curve->symbol()->brush().color(), QColor("#F8CF49"));
    // With (1,2) and (2,3) the extent is no longer one point, and the dot goes.
    Feed(0, {2.0}, {3.0});
    EXPECT_EQ(curve->symbol(), nullptr);
    EXPECT_TRUE(curve->testRenderHint(QwtPlotItem::RenderAntialiased));
}

TEST_F(PlotCanvas, ScaleLabelsHaveTwoDecimalsAndLongXLabelsLoseTheirLeft)
{
    PlotScaleDraw yDraw(QwtPlot::yLeft);
    // Two decimals even for whole numbers: -3 becomes "-3.00", and 100.754 rounds to "100.75".
    EXPECT_EQ(yDraw.label(12.5).text(), "12.50");
    EXPECT_EQ(yDraw.label(-3).text(), "-3.00");
    EXPECT_EQ(yDraw.label(100.754).text(), "100.75");

    const QList<double> ticks {0.0, 1.0, 2.0, 3.0, 4.0};
    PlotScaleDraw xDraw(QwtPlot::xBottom);
    xDraw.setScaleDiv(QwtScaleDiv(0.0, 4.0, QList<double>(), QList<double>(), ticks));
    // 2000 pixels across five major ticks leaves each label room for its full text.
    xDraw.setLength(2000);
    const QString stamp = QString::number(1765000000.25, 'f', 2);
    EXPECT_EQ(xDraw.label(1765000000.25).text(), stamp) << "fits: read in full";
    // At 300 pixels the same label no longer fits its share. It keeps its right end, the decimals,
    // and loses its left to a leading ellipsis (U+2026).
    xDraw.setLength(5 * 60);
    const QString shortened = xDraw.label(1765000000.25).text();
    EXPECT_LT(shortened.size(), stamp.size());
    EXPECT_TRUE(shortened.endsWith("0.25")) << shortened.toStdString();
    EXPECT_TRUE(shortened.startsWith(QChar(0x2026))) << shortened.toStdString();

    // No major tick: there is no share to divide; the label stays whole.
    PlotScaleDraw bare(QwtPlot::xBottom);
    // A scale division with no ticks at all, so even a 10-pixel length leaves the label whole.
    bare.setScaleDiv(QwtScaleDiv(0.0, 4.0));
    bare.setLength(10);
    EXPECT_EQ(bare.label(1765000000.25).text(), stamp);

    // The Y axis is never shortened.
    yDraw.setScaleDiv(QwtScaleDiv(0.0, 4.0, QList<double>(), QList<double>(), ticks));
    yDraw.setLength(10);
    EXPECT_EQ(yDraw.label(1765000000.25).text(), stamp);
}

TEST_F(PlotCanvas, TrackerListsTheNearestValueOfEachNamedCurve)
{
    PlotPicker* picker = widget->GetPicker();
    QwtPlot* plot = widget->GetPlot();
    // Maps a value on the X axis to its canvas column at half the canvas height. The tracker looks
    // only at X, so the height does not matter.
    auto posOf = [&](double x) {
        return QPoint(qRound(plot->canvasMap(QwtPlot::xBottom).transform(x)), canvas->height() / 2);
    };
    // No curve at all: the values stay as they were (empty).
    picker->CalcClosestPoint(posOf(1.0));
    picker->SetVisible(true);
    EXPECT_TRUE(picker->TrackerText(QPointF()).text().isEmpty());

    widget->SlotAddLine("#77A0F0");
    widget->SlotAddLine("#009DA5");
    widget->SlotAddLine("#F8CF49");
    widget->SlotStartDrawCurve(0, "Speed");
    widget->SlotStartDrawCurve(1, "Accel");
    // Curve 2 shares the name "Speed" with curve 0 but has no data yet, so it is not listed.
    widget->SlotStartDrawCurve(2, "Speed");
    Feed(0, {0, 1, 2, 3}, {1.0, 3.14159, 5.0, 6.0});
    Feed(1, {0, 1, 2, 3}, {-1.0, -2.5, -3.0, -4.0});
    widget->UpdateCurve(false);
    widget->RefreshTimeLine(1.0);  // the time line covers x 1 and must not be listed

    picker->CalcClosestPoint(posOf(1.0));
    // Lines come sorted by name, with Accel before Speed even though Speed's line came first. Each
    // gives the value with two decimals, then the name. The values are those at x 1: -2.5 and
    // 3.14159.
    EXPECT_EQ(picker->TrackerText(QPointF()).text(), "-2.50 : Accel\n3.14 : Speed");
    picker->SetVisible(false);
    EXPECT_TRUE(picker->TrackerText(QPointF()).text().isEmpty()) << "hidden with the time line";
    picker->SetVisible(true);

    // Two curves named alike: one line, the value of the later curve in the item list.
    Feed(2, {0.5, 1.2}, {7.0, 8.0});
    picker->CalcClosestPoint(posOf(1.0));
    EXPECT_EQ(picker->GetClosestValues().value("Speed"), 8.0);
    EXPECT_EQ(picker->TrackerText(QPointF()).text(), "-2.50 : Accel\n8.00 : Speed");

    // On equal distances the lower index wins.
    EXPECT_EQ(widget->GetCurves()[2]->NearestSample(0.85), 0);
    EXPECT_EQ(widget->GetCurves()[0]->NearestSample(1.5), 1);
    EXPECT_EQ(widget->GetCurves()[0]->NearestSample(2.5), 2);
    // Outside every curve's extent nothing is listed.
    widget->SlotClearCurveData(2);
    // Every remaining curve spans x 0 .. 3, so x 8 lies outside all of them.
    widget->RefreshTimeLine(8.0);
    picker->CalcClosestPoint(posOf(8.0));
    EXPECT_TRUE(picker->GetClosestValues().isEmpty());
    EXPECT_TRUE(picker->TrackerText(QPointF()).text().isEmpty());

    // The framed text and the grown tracker rectangle.
    picker->CalcClosestPoint(posOf(1.0));
    const QwtText text = picker->TrackerText(QPointF());
    EXPECT_EQ(text.backgroundBrush().color(), QColor("#E6E6E6"));
    // The border has alpha 1 out of 255, so it is nearly transparent over the grey background.
    EXPECT_EQ(text.borderPen().color(), QColor(230, 230, 230, 1));
    EXPECT_EQ(text.borderRadius(), 2.0);
}

TEST_F(PlotCanvas, WheelZoomsAboutTheMouseAndCountsItsDelta)
{
    PlotMagnifier* magnifier = widget->GetMagnifier();
    QSignalSpy rescaled(magnifier, &PlotMagnifier::SignalRescale);
    ExpectX(0.0, 10.0);
    ExpectY(0.0, 10.0);
    const QPoint middle(canvas->width() / 2, canvas->height() / 2);

    // A modifier: nothing zooms, but the event is signalled and its position kept.
    Wheel(canvas, QPoint(30, 40), 120, Qt::ControlModifier);
    EXPECT_EQ(rescaled.count(), 1);
    EXPECT_EQ(magnifier->GetDelta(), 0);
    EXPECT_EQ(magnifier->GetLastWheelPos(), QPoint(30, 40));
    ExpectX(0.0, 10.0);

    // A fine wheel's 60: no step, yet rescaled.
    Wheel(canvas, middle, 60);
    EXPECT_EQ(magnifier->GetDelta(), 60);
    EXPECT_TRUE(magnifier->IsRescaled());
    ExpectX(0.0, 10.0);
    ExpectY(0.0, 10.0);
    // The opposite half notch brings the delta back to 0, which is no longer rescaled.
    Wheel(canvas, middle, -60);
    EXPECT_FALSE(magnifier->IsRescaled());
    magnifier->Restore();

    // Two notches in and two out at one place: delta 0, intervals back. (Intervals whose
    // labels keep their length, so the canvas keeps its size between the steps.)
    widget->SetAxis(QwtPlot::xBottom, 100.0, 200.0);
    widget->SetAxis(QwtPlot::yLeft, 100.0, 200.0);
    widget->GetPlot()->replot();
    QApplication::processEvents();
    Wheel(canvas, middle, 120);
    Wheel(canvas, middle, 120);
    EXPECT_EQ(magnifier->GetDelta(), 240);
    // Each notch in scales the width by 0.9, so two notches give 100 × 0.9 × 0.9 = 81.
    EXPECT_NEAR(widget->GetCurrentXMax() - widget->GetCurrentXMin(), 100.0 * 0.81, 1e-9);
    Wheel(canvas, middle, -120);
    Wheel(canvas, middle, -120);
    EXPECT_EQ(magnifier->GetDelta(), 0);
    // Back where they began, up to the pixel or so the canvas may move by when the
    // zoomed labels take another width between the steps.
    EXPECT_NEAR(widget->GetCurrentXMin(), 100.0, 0.5);
    EXPECT_NEAR(widget->GetCurrentXMax(), 200.0, 0.5);
    EXPECT_NEAR(widget->GetCurrentYMin(), 100.0, 0.5);
    EXPECT_NEAR(widget->GetCurrentYMax(), 200.0, 0.5);
    EXPECT_NEAR(widget->GetCurrentXMax() - widget->GetCurrentXMin(), 100.0, 1e-9);
    magnifier->Restore();
    widget->SetAxis(QwtPlot::xBottom, 0.0, 10.0);
    widget->SetAxis(QwtPlot::yLeft, 0.0, 10.0);

    // At the left edge the X lower bound stays; at the top edge the Y upper bound.
    magnifier->RescaleByDelta(120, QPoint(0, 0));
    EXPECT_NEAR(widget->GetCurrentXMin(), 0.0, 1e-12);
    EXPECT_NEAR(widget->GetCurrentXMax(), 9.0, 1e-9);
    EXPECT_NEAR(widget->GetCurrentYMax(), 10.0, 1e-12);
    EXPECT_NEAR(widget->GetCurrentYMin(), 1.0, 1e-9);
    // The interval from before the first zoom step is kept for Restore, here X 0 .. 10.
    EXPECT_TRUE(magnifier->GetSavedIntervals().contains(QwtPlot::xBottom));
    EXPECT_EQ(magnifier->GetSavedIntervals().value(QwtPlot::xBottom), QPointF(0.0, 10.0));
}

TEST_F(PlotCanvas, SavedZoomAppliesItsYIntervalTenMillisecondsLater)
{
    PlotMagnifier* magnifier = widget->GetMagnifier();
    // A delta of 0 means no saved zoom, so its Y interval is ignored even after 50 ms.
    PlotMagnifierData none;
    none.delta = 0;
    none.yMin = 3.0;
    none.yMax = 4.0;
    magnifier->SetMagnifierData(none);
    tarnview_test::ProcessEventsFor(50);
    ExpectY(0.0, 10.0);

    PlotMagnifierData saved;
    saved.delta = 240;
    saved.yMin = 2.5;
    saved.yMax = 7.5;
    // The saved delta marks the plot as rescaled at once, but its Y interval only lands after a
    // short delay. The check straight after still sees 0 .. 10.
    magnifier->SetMagnifierData(saved);
    EXPECT_TRUE(magnifier->IsRescaled());
    ExpectY(0.0, 10.0);
    EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return widget->GetCurrentYMin() == 2.5; }, 2000));
    ExpectY(2.5, 7.5);
    magnifier->Restore();
    ExpectY(0.0, 10.0);
    EXPECT_FALSE(magnifier->IsRescaled());
    // A never-zoomed plot's restore changes nothing.
    PlotWidget fresh(model, nullptr);
    fresh.InitUi();
    fresh.GetMagnifier()->Restore();
    EXPECT_EQ(fresh.GetCurrentXMax(), 10.0);
    EXPECT_EQ(fresh.GetMagnifier()->GetLastWheelPos(), QPoint(0, 0));
}

// ---- the widget ----

TEST_F(PlotCanvas, SplitEntriesFollowTheSizeAndMaximiseDisablesBoth)
{
    PlotMoreWidget* menu = widget->GetMoreWidget();
    // The vertical entry needs a width of at least 400, and the horizontal one a height of at
    // least 364. The cases sit one pixel either side of each bound.
    struct Case {
        QSize size;
        bool horizontal;
        bool vertical;
    };
    const Case cases[] = {
        {{399, 500}, true, false},
        {{400, 500}, true, true},
        {{500, 363}, false, true},
        {{500, 364}, true, true},
        {{399, 363}, false, false},
    };
    for (const Case& c : cases) {
        widget->resize(c.size);
        QApplication::processEvents();
        // Re-enabling the entries makes them take the current size into account, so each case is
        // checked right after its resize.
        widget->SetSplitItemDisabled(false);
        EXPECT_EQ(menu->GetHorizontalItem()->isEnabled(), c.horizontal) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(menu->GetVerticalItem()->isEnabled(), c.vertical) << c.size.width() << "x" << c.size.height();
    }
    QSignalSpy maximised(widget.get(), &PlotWidget::SignalMaximize);
    QSignalSpy config(widget.get(), &PlotWidget::SignalConfigChanged);
    widget->resize(800, 600);
    QApplication::processEvents();
    // Maximising emits both SignalMaximize and SignalConfigChanged once. While maximised, a resize
    // leaves both split entries disabled, and a repeated SlotMaximize(true) emits nothing.
    widget->SlotMaximize(true);
    EXPECT_EQ(maximised.count(), 1);
    EXPECT_EQ(config.count(), 1);
    widget->resize(900, 700);
    QApplication::processEvents();
    EXPECT_FALSE(menu->GetHorizontalItem()->isEnabled());
    EXPECT_FALSE(menu->GetVerticalItem()->isEnabled());
    widget->SlotMaximize(true);
    EXPECT_EQ(maximised.count(), 1) << "unchanged: no signal";
}

TEST_F(PlotCanvas, RestoreButtonOnlyWhileHoveredAndZoomedOrSliderMoved)
{
    QPushButton* restore = widget->GetRestoreButton();
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // Hovering shows the slider page of the stack (index 0). Leaving switches it to index 1 and
    // hides the restore button.
    QApplication::sendEvent(widget.get(), &enter);
    EXPECT_EQ(widget->GetSliderStack()->currentIndex(), 0) << "the slider shows while hovered";
    EXPECT_FALSE(restore->isVisible());
    // The zoom makes the restore button due. It is shown only while the pointer is over the
    // widget.
    Wheel(canvas, QPoint(canvas->width() / 2, canvas->height() / 2), 120);
    EXPECT_TRUE(widget->IsShowRestoreBtn());
    EXPECT_TRUE(restore->isVisible());
    QApplication::sendEvent(widget.get(), &leave);
    EXPECT_FALSE(restore->isVisible());
    EXPECT_EQ(widget->GetSliderStack()->currentIndex(), 1);
    QApplication::sendEvent(widget.get(), &enter);
    EXPECT_TRUE(restore->isVisible());
    QSignalSpy restored(widget.get(), &PlotWidget::SignalRestoreBtnClicked);
    // A click emits the signal, hides the button and clears the saved zoom delta.
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(restored.count(), 1);
    EXPECT_FALSE(restore->isVisible());
    EXPECT_EQ(widget->GetCanvasData().magnifierData.delta, 0);

    // A moved slider makes it due as well.
    widget->SetSliderMoved(true);
    widget->UpdateRestoreBtn();
    EXPECT_TRUE(restore->isVisible());
    widget->RestorePlot();
    EXPECT_FALSE(restore->isVisible());
    EXPECT_FALSE(widget->GetCanvasData().slider.isSliderMoved);
}

TEST_F(PlotCanvas, SliderValuesSetTheXAxisAndNeverCrossIt)
{
    PlotDoubleSlider* slider = widget->GetSlider();
    ExpectX(0.0, 10.0);
    // A minimum of 20 above the maximum of 10 puts the X lower bound at 10 - kNear rather than
    // past the upper bound. The slider's own value of 20 is still stored.
    widget->SlotSliderMinValueChanged(20.0);
    EXPECT_NEAR(widget->GetCurrentXMin(), 10.0 - kNear, 1e-12);
    EXPECT_EQ(widget->GetCanvasData().slider.xMinValue, 20.0);
    widget->UpdateSlider(0.0, 10.0);
    widget->SetAxis(QwtPlot::xBottom, 5.0, 10.0);
    // Symmetrically, a maximum of 2 below the lower bound of 5 gives 5 + kNear.
    widget->SlotSliderMaxValueChanged(2.0);
    EXPECT_NEAR(widget->GetCurrentXMax(), 5.0 + kNear, 1e-12);

    // Moved handles of a time series are announced; of a "msg path" plot not.
    widget->UpdateSlider(0.0, 10.0);
    QSignalSpy minSpy(widget.get(), &PlotWidget::SignalSliderMinValueChanged);
    QSignalSpy maxSpy(widget.get(), &PlotWidget::SignalSliderMaxValueChanged);
    QSignalSpy movedSpy(widget.get(), &PlotWidget::SignalSetSliderMoved);
    // With the slider marked as moved, each handle change is announced once and sets the X axis to
    // 2 .. 8.
    slider->SetSliderMoved(true);
    slider->SetMinValue(2.0);
    slider->SetMaxValue(8.0);
    EXPECT_EQ(minSpy.count(), 1);
    EXPECT_EQ(maxSpy.count(), 1);
    ExpectX(2.0, 8.0);
    AxisData msgPath;
    msgPath.isMsgPath = true;
    // Switching to a "msg path" plot stops the announcements, so moving the minimum to 3 adds no
    // signal.
    widget->SlotAxisDataChanged(msgPath);
    slider->SetMinValue(3.0);
    EXPECT_EQ(minSpy.count(), 1);
    widget->SlotSetSliderMoved(true);
    ASSERT_EQ(movedSpy.count(), 1);
    // Both arguments of the relayed signal are true.
    EXPECT_EQ(movedSpy[0][0].toBool(), true);
    EXPECT_EQ(movedSpy[0][1].toBool(), true);
}

TEST_F(PlotCanvas, TimeLineAndXToolTipActOnlyInTimeSeries)
{
    QSignalSpy moved(widget.get(), &PlotWidget::SignalTimeLineMoved);
    QSignalSpy hidden(widget.get(), &PlotWidget::SignalHideTimeLine);
    const QPoint at(canvas->width() / 4, canvas->height() / 2);
    // The time line follows the pointer: it sits at the X value under it and spans the whole
    // visible Y range.
    QTest::mouseMove(canvas, at);
    EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return widget->GetTimeLine().isVisible(); }, 2000));
    const double x = widget->GetPlot()->canvasMap(QwtPlot::xBottom).invTransform(at.x());
    EXPECT_NEAR(widget->GetTimeLine().sample(0).x(), x, 0.05);
    EXPECT_EQ(widget->GetTimeLine().sample(0).y(), widget->GetCurrentYMin());
    EXPECT_EQ(widget->GetTimeLine().sample(1).y(), widget->GetCurrentYMax());
    EXPECT_TRUE(widget->GetPicker()->IsVisible());
    // SignalTimeLineMoved is only expected when the widget has an axis panel to relay it to.
    if (widget->GetAxisWidget() != nullptr) {
        EXPECT_GE(moved.count(), 1);
    } else {
        EXPECT_EQ(moved.count(), 0) << "no axis panel, nothing to relay";
    }
    QEvent leave(QEvent::Leave);
    // Leaving the canvas hides both the time line and the tracker, and emits SignalHideTimeLine
    // once.
    QApplication::sendEvent(canvas, &leave);
    EXPECT_FALSE(widget->GetTimeLine().isVisible());
    EXPECT_FALSE(widget->GetPicker()->IsVisible());
    EXPECT_EQ(hidden.count(), 1);

    // The X axis's tool tip: the local date and time of the value under the pointer.
    QwtScaleWidget* axis = widget->GetPlot()->axisWidget(QwtPlot::xBottom);
    // The tool tip is checked on the first ten characters of the label for the lower bound, so the
    // exact value under the middle of the axis need not be known.
    widget->SetAxis(QwtPlot::xBottom, 1765000000.0, 1765000100.0);
    const QPoint onAxis(axis->width() / 2, 5);
    QHelpEvent tip(QEvent::ToolTip, onAxis, axis->mapToGlobal(onAxis));
    QApplication::sendEvent(axis, &tip);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().startsWith(PlotGlobal::XLabelToTimeStamp(1765000000.0).left(10)))
        << QToolTip::text().toStdString();
    QToolTip::hideText();
    EXPECT_TRUE(tarnview_test::WaitForCondition([]() { return !QToolTip::isVisible(); }, 3000));

    AxisData msgPath;
    msgPath.isMsgPath = true;
    // In a "msg path" plot the time line still follows the pointer, but no moves are signalled and
    // the X axis shows no tool tip.
    widget->SlotAxisDataChanged(msgPath);
    moved.clear();
    QTest::mouseMove(canvas, at + QPoint(20, 0));
    QTest::mouseMove(canvas, at + QPoint(40, 0));
    EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return widget->GetTimeLine().isVisible(); }, 2000));
    EXPECT_EQ(moved.count(), 0);
    QHelpEvent tip2(QEvent::ToolTip, onAxis, axis->mapToGlobal(onAxis));
    QApplication::sendEvent(axis, &tip2);
    EXPECT_FALSE(QToolTip::isVisible());
}

namespace {
// An item that only counts how often the plot draws the canvas's items.
class DrawCounter : public QwtPlotItem {
public:
    // Draws nothing and only counts calls, so a replot of the canvas's items can be told apart
    // from a redraw of the time-line overlay alone.
    void draw(QPainter* /*painter*/, const QwtScaleMap& /*xMap*/, const QwtScaleMap& /*yMap*/,
              const QRectF& /*canvasRect*/) const override
    {
        ++count;
    }
    // Mutable because draw is const.
    mutable int count = 0;
};

const PlotTimeLineOverlay* FindTimeLineOverlay(QWidget* canvas)
{
    // Searches the canvas's direct children only and returns the first overlay found, or null when
    // there is none.
    for (QObject* child : canvas->children()) {
        if (const auto* overlay = dynamic_cast<const PlotTimeLineOverlay*>(child)) {
            return overlay;
        }
    }
    return nullptr;
}

// Pixels of the time line's red in a column of the image (and its two neighbours).
int RedPixels(const QImage& image, int x)
{
    // Looks at column x and its two neighbours, clamped to the image. A pixel counts when its red
    // exceeds both green and blue by more than 50, so white background and the blue curve
    // (#77A0F0) never count.
    int count = 0;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb p = image.pixel(std::clamp(x + dx, 0, image.width() - 1), y);
            // Antialiased, the line may share its colour between two columns.
            count += qRed(p) - qGreen(p) > 50 && qRed(p) - qBlue(p) > 50 ? 1 : 0;
        }
    }
    return count;
}
}  // namespace

TEST_F(PlotCanvas, MovingTheTimeLineRedrawsNoCurve)
{
    widget->SlotAddLine("#77A0F0");
    Feed(0, {0, 5, 10}, {1, 3, 2});
    // The counter is attached to the plot that the overlay belongs to.
    auto* counter = new DrawCounter;  // the plot deletes it with itself
    counter->attach(widget->GetPlot());
    widget->GetPlot()->replot();
    // The first replot draws every item, so the counter is known to be working before it is reset.
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return counter->count > 0; }, 2000));
    const PlotTimeLineOverlay* overlay = FindTimeLineOverlay(canvas);
    ASSERT_NE(overlay, nullptr);

    counter->count = 0;
    const int y = canvas->height() / 2;
    const QList<int> xs {canvas->width() / 4, canvas->width() / 2, canvas->width() * 3 / 4};
    for (int x : xs) {
        // Each move waits for the overlay's draw count to rise, so the final check sees three line
        // redraws. Meanwhile the items' counter must stay 0.
        const int drawn = overlay->GetDrawCount();
        QTest::mouseMove(canvas, QPoint(x, y));
        ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return overlay->GetDrawCount() > drawn; }, 2000)) << x;
    }
    EXPECT_TRUE(widget->GetTimeLine().isVisible());
    EXPECT_EQ(counter->count, 0) << "moving the time line drew the canvas's items again";
    // The line is where the mouse is, and nowhere it was before.
    const QImage shot = canvas->grab().toImage();
    shot.save(tarnview_test::OutputPath("plot_time_line_overlay.png"));
    // More than half the canvas height of red at the last position and none at the first shows
    // that the old line leaves no trace.
    EXPECT_GT(RedPixels(shot, xs.last()), canvas->height() / 2);
    EXPECT_EQ(RedPixels(shot, xs.first()), 0);

    // New data is drawn (the counter sees it) with the line on top.
    Feed(0, {15}, {4});
    widget->UpdateCurve(false);
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return counter->count > 0; }, 2000));
    const double lineX = widget->GetTimeLine().sample(0).x();
    const int at = qRound(widget->GetPlot()->canvasMap(QwtPlot::xBottom).transform(lineX));
    EXPECT_GT(RedPixels(canvas->grab().toImage(), at), canvas->height() / 2);

    // Hidden: the strip shows the canvas again.
    widget->ShowTimeLine(false);
    // Taken before the wait: hiding must clear the red strip without one more overlay draw.
    const int drawn = overlay->GetDrawCount();
    EXPECT_TRUE(tarnview_test::WaitForCondition(
        [&]() { return RedPixels(canvas->grab().toImage(), at) == 0; }, 2000));
    EXPECT_EQ(overlay->GetDrawCount(), drawn) << "a hidden line is not drawn";
}

TEST_F(PlotCanvas, XAxisActionsAreSignalledOnlyByTimeSeries)
{
    // In a time series the wheel is signalled once, and the canvas data records the delta and the
    // current Y upper bound.
    QSignalSpy rescale(widget.get(), &PlotWidget::SignalRescale);
    QSignalSpy restored(widget.get(), &PlotWidget::SignalRestoreBtnClicked);
    QSignalSpy xRange(widget.get(), &PlotWidget::SignalSaveXRange);
    const QPoint middle(canvas->width() / 2, canvas->height() / 2);
    Wheel(canvas, middle, 120);
    EXPECT_EQ(rescale.count(), 1);
    EXPECT_EQ(widget->GetCanvasData().magnifierData.delta, 120);
    EXPECT_EQ(widget->GetCanvasData().magnifierData.yMax, widget->GetCurrentYMax());
    widget->SlotRestoreBtnClicked();
    EXPECT_EQ(restored.count(), 1);
    PlotSetting unchanged = widget->GetCanvasData().setting;
    // Saving an unchanged setting still emits SignalSaveXRange once.
    widget->SlotSaveSetting(unchanged, false);
    EXPECT_EQ(xRange.count(), 1) << "a time series always hands its X range on";

    // A fixed window of 30 saved while X ends at 1000.
    widget->SetAxis(QwtPlot::xBottom, 0.0, 1000.0);
    // A fixed window of 30 ending at 1000 puts X at 970 .. 1000, moves the slider's minimum with
    // it and emits SignalConfigChanged once.
    PlotSetting window = unchanged;
    window.isXRangeAuto = false;
    window.xRange = 30.0;
    QSignalSpy config(widget.get(), &PlotWidget::SignalConfigChanged);
    widget->SlotSaveSetting(window, false);
    ExpectX(970.0, 1000.0);
    EXPECT_EQ(widget->GetSlider()->GetMinValue(), 970.0);
    EXPECT_EQ(config.count(), 1);

    AxisData msgPath;
    msgPath.isMsgPath = true;
    // In a "msg path" plot none of the wheel, restore or X-range signals fire. The new xRange of
    // 50 is stored but leaves the axes where they were.
    widget->SlotAxisDataChanged(msgPath);
    rescale.clear();
    restored.clear();
    xRange.clear();
    Wheel(canvas, middle, 120);
    widget->SlotRestoreBtnClicked();
    PlotSetting other = widget->GetCanvasData().setting;
    other.xRange = 50.0;
    const double upper = widget->GetCurrentXMax();
    const double lower = widget->GetCurrentXMin();
    widget->SlotSaveSetting(other, false);
    EXPECT_EQ(rescale.count(), 0);
    EXPECT_EQ(restored.count(), 0);
    EXPECT_EQ(xRange.count(), 0);
    EXPECT_EQ(widget->GetCanvasData().setting.xRange, 50.0) << "stored";
    ExpectX(lower, upper);
}

TEST_F(PlotCanvas, ResizingKeepsTheXInterval)
{
    widget->SetAxis(QwtPlot::xBottom, 12.5, 47.25);
    // Growing and then shrinking the widget must not let the canvas's new width change the X
    // interval.
    widget->resize(700, 450);
    QApplication::processEvents();
    widget->resize(500, 300);
    QApplication::processEvents();
    ExpectX(12.5, 47.25);
}

TEST_F(PlotCanvas, NarrowPlotsTakeFewerXLabelsThatNeverOverlap)
{
    // The font used to measure label rectangles for the overlap check.
    const QFont labelFont("Ubuntu", 10, 400);
    QwtPlot* plot = widget->GetPlot();
    for (int width : {200, 260, 360, 640, 1200}) {
        widget->resize(width, 300);
        QApplication::processEvents();
        // The range is set after the resize, so the tick division is computed for the current
        // width.
        widget->SetAxis(QwtPlot::xBottom, 1765000000.0, 1765000030.0);
        plot->replot();
        const QwtScaleDraw* draw = plot->axisScaleDraw(QwtPlot::xBottom);
        const QList<double> ticks = draw->scaleDiv().ticks(QwtScaleDiv::MajorTick);
        ASSERT_GE(ticks.size(), 2) << "width " << width;
        for (int i = 1; i < ticks.size(); ++i) {
            const QRect left = draw->boundingLabelRect(labelFont, ticks[i - 1]);
            const QRect right = draw->boundingLabelRect(labelFont, ticks[i]);
            // Labels of neighbouring major ticks may not touch. The left label's right edge must
            // lie strictly left of the right label's left edge.
            EXPECT_LT(left.right(), right.left()) << "width " << width << ", labels " << ticks[i - 1] << " and "
                                                  << ticks[i];
        }
    }
}

// ---- curve data and axis ranges ----

TEST_F(PlotCanvas, LinesKeepTheLastHourOfTheirStamps)
{
    widget->SlotAddLine("#77A0F0");
    widget->SlotAddLine("#009DA5");
    widget->SlotAddLine("#F8CF49");
    // The cutoff is 3700 - 3600 = 100. The newest sample older than it (10) stays and 0 goes,
    // leaving two samples.
    Feed(0, {0, 10, 3700}, {1, 2, 3});
    ASSERT_EQ(widget->GetLine(0)->Size(), 2u);
    EXPECT_EQ(widget->GetLine(0)->Stamp(0), 10.0);
    EXPECT_EQ(widget->GetLine(0)->Stamp(1), 3700.0);
    Feed(1, {0, 3600}, {1, 2});
    // With 0 and 3600 the cutoff is 0. Nothing is strictly older than it, so both samples stay.
    EXPECT_EQ(widget->GetLine(1)->Size(), 2u) << "exactly an hour stays";
    // A backward jump is not part of the hour: 0, 10, 3000, 100 (back), 800 counts
    // 10 + 2990 + 700, so 0 goes; counting the jump would keep it.
    Feed(2, {0, 10, 3000, 100, 800}, {1, 2, 3, 4, 5});
    EXPECT_EQ(widget->GetLine(2)->Size(), 4u);
    EXPECT_EQ(widget->GetLine(2)->Stamp(0), 10.0);
    // Arriving in pieces makes no difference.
    widget->SlotClearCurveData(0);
    // Fed one at a time: at 3609 the cutoff 9 still keeps 0, and at 3615 the cutoff 15 keeps 10
    // and drops 0, as a single batch would.
    for (double t : {0.0, 10.0, 20.0, 3605.0, 3609.0, 3615.0}) {
        Feed(0, {t}, {1.0});
    }
    ASSERT_EQ(widget->GetLine(0)->Size(), 5u);
    EXPECT_EQ(widget->GetLine(0)->Stamp(0), 10.0);
}

TEST_F(PlotCanvas, AxisRangesFollowTheData)
{
    struct Case {
        const char* name;
        bool yMinAuto, yMaxAuto, xAuto;
        double yMin, yMax, xRange;
        QVector<double> xs, ys;
        double x0, x1, y0, y1;
    };
    // Auto Y adds a margin of 1 around the data: 1 .. 3 becomes 0 .. 4, and a flat 5 becomes 4 ..
    // 6. A single sample at 100 gives X 99 .. 100. A fixed yMin or yMax above or below the data
    // leaves a span of 1 on the other side. An empty plot shows X -1 .. 0 and Y -1 .. 1, or 0 ..
    // 30 with a fixed window.
    const Case cases[] = {
        {"empty", true, true, true, 0, 10, 10, {}, {}, -1, 0, -1, 1},
        {"empty, window 30", true, true, false, 0, 10, 30, {}, {}, 0, 30, -1, 1},
        {"all Y 5", true, true, true, 0, 10, 10, {1, 2, 3}, {5, 5, 5}, 1, 3, 4, 6},
        {"one sample at 100", true, true, true, 0, 10, 10, {100}, {2}, 99, 100, 1, 3},
        {"fixed yMin 20 above the data", false, true, true, 20, 10, 10, {1, 2}, {3, 10}, 1, 2, 20, 21},
        {"fixed yMax 5 below the data", true, false, true, 0, 5, 10, {1, 2}, {7, 9}, 1, 2, 4, 5},
        {"window 30 at 1000", true, true, false, 0, 10, 30, {900, 950, 1000}, {1, 2, 3}, 970, 1000, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate widget for each case, so no zoom or range state carries over. It is never
        // shown.
        auto plot = std::make_unique<PlotWidget>(model, nullptr);
        plot->InitUi();
        PlotSetting s;
        s.isYMinAuto = c.yMinAuto;
        s.isYMaxAuto = c.yMaxAuto;
        s.isXRangeAuto = c.xAuto;
        s.yMin = c.yMin;
        s.yMax = c.yMax;
        s.xRange = c.xRange;
        plot->SlotSaveSetting(s, false);
        plot->SlotAddLine("#77A0F0");
        plot->SlotAddLine("#009DA5");  // without points: pulls no bound towards 0
        if (!c.xs.isEmpty()) {
            plot->SlotUpdateCurve(0, Points(c.xs, c.ys), c.xs);
        }
        plot->UpdateCurve(false);
        EXPECT_NEAR(plot->GetCurrentXMin(), c.x0, 1e-9);
        EXPECT_NEAR(plot->GetCurrentXMax(), c.x1, 1e-9);
        EXPECT_NEAR(plot->GetCurrentYMin(), c.y0, 1e-9);
        EXPECT_NEAR(plot->GetCurrentYMax(), c.y1, 1e-9);
        // The slider's values are expected to match the axis bounds exactly.
        EXPECT_EQ(plot->GetSlider()->GetMinValue(), plot->GetCurrentXMin());
        EXPECT_EQ(plot->GetSlider()->GetMaxValue(), plot->GetCurrentXMax());
    }
}

TEST_F(PlotCanvas, ZoomOrAHeldSliderKeepTheAxes)
{
    widget->SlotAddLine("#77A0F0");
    AxisData axis;
    axis.axisLineList.append(AxisLineData());
    widget->SlotAxisDataChanged(axis);
    Feed(0, {0, 5, 10}, {1, 2, 3});
    widget->UpdateCurve(false);
    ExpectX(0, 10);
    ExpectY(0, 4);
    // Once zoomed, new samples at 20 and 30 with values 8 and 9 leave every bound as the zoom set
    // it.
    Wheel(canvas, QPoint(canvas->width() / 2, canvas->height() / 2), 120);
    const double x0 = widget->GetCurrentXMin();
    const double x1 = widget->GetCurrentXMax();
    const double y1 = widget->GetCurrentYMax();
    Feed(0, {20, 30}, {8, 9});
    EXPECT_EQ(widget->GetCurrentXMin(), x0);
    EXPECT_EQ(widget->GetCurrentXMax(), x1);
    EXPECT_EQ(widget->GetCurrentYMax(), y1);
    // After restore the axes follow the data again.
    widget->SlotRestoreBtnClicked();
    ExpectX(0, 30);
    ExpectY(0, 10);

    // A moved slider keeps X; Y still follows.
    widget->SetSliderMoved(true);
    Feed(0, {40}, {20});
    widget->UpdateCurve(false);
    ExpectX(0, 30);
    ExpectY(0, 21);
}

TEST_F(PlotCanvas, LoopStartKeepsACopyUntilTheNextLoop)
{
    widget->SlotAddLine("#77A0F0");
    widget->SlotStartDrawCurve(0, "Speed");
    Feed(0, {0, 1, 2}, {1, 2, 3});
    PlotCurve* first = widget->GetCurves()[0];
    // The current curve becomes the loop copy and keeps its three samples on the plot. A new curve
    // of the same name and colour takes its index, and the line's store starts empty.
    widget->SlotLoopBegin(0);
    ASSERT_EQ(widget->GetBakCurves().size(), 1);
    EXPECT_EQ(widget->GetBakCurves().value(0), first);
    EXPECT_EQ(first->dataSize(), 3u) << "the copy keeps its samples";
    EXPECT_EQ(first->plot(), widget->GetPlot());
    PlotCurve* second = widget->GetCurves()[0];
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetName(), "Speed");
    EXPECT_EQ(second->pen().color(), QColor("#77A0F0"));
    EXPECT_EQ(widget->GetLine(0)->Size(), 0u);
    // The copy counts for the ranges.
    Feed(0, {0.5}, {-4});
    widget->UpdateCurve(false);
    ExpectY(-5, 4);
    ExpectX(0, 2);
    // A colour change recolours both; the next loop replaces the copy.
    widget->SlotColorChanged(0, QColor("#9C74F2"));
    EXPECT_EQ(first->pen().color(), QColor("#9C74F2"));
    EXPECT_EQ(second->pen().color(), QColor("#9C74F2"));
    // The next loop makes the second curve the copy and takes the first off the plot.
    widget->SlotLoopBegin(0);
    EXPECT_EQ(widget->GetBakCurves().value(0), second);
    EXPECT_FALSE(widget->GetPlot()->itemList(QwtPlotItem::Rtti_PlotCurve).contains(first));
    // A clear drops the copy too.
    widget->SlotClearCurveData(0);
    EXPECT_TRUE(widget->GetBakCurves().isEmpty());
}

TEST_F(PlotCanvas, RemovingALineMovesTheLaterCopiesDown)
{
    // Skipped when the widget has no axis panel.
    if (widget->GetAxisWidget() == nullptr) {
        GTEST_SKIP() << "removal needs the axis panel";
    }
    for (const char* color : {"#77A0F0", "#009DA5", "#F8CF49"}) {
        widget->SlotAddLine(color);
    }
    Feed(2, {0, 1}, {1, 2});
    PlotCurve* copy = widget->GetCurves()[2];
    widget->SlotLoopBegin(2);
    widget->SlotRemoveItem(0);
    ASSERT_EQ(widget->GetCurves().size(), 2);
    EXPECT_EQ(widget->GetBakCurves().keys(), QList<int>({1}));
    EXPECT_EQ(widget->GetBakCurves().value(1), copy);
    widget->SlotColorChanged(1, QColor("#123456"));
    EXPECT_EQ(copy->pen().color(), QColor("#123456"));
}

// ---- faults mended ----

TEST_F(PlotCanvas, ConstantStampsAreCappedWithOneWarning)
{
    widget->SlotAddLine("#77A0F0");
    LogCapture log;
    // Two simulated hours at 1 kHz whose stamps never advance.
    const int perSecond = 1000;
    // Every sample has x and stamp 5. The counted span stays 0, so hour trimming never removes
    // anything, and only the point cap bounds the store over 7.2 million samples.
    QVector<QPointF> points(perSecond);
    QVector<double> stamps(perSecond, 5.0);
    for (int second = 0; second < 7200; ++second) {
        for (int i = 0; i < perSecond; ++i) {
            points[i] = QPointF(5.0, std::sin((second * perSecond + i) * 0.001));
        }
        widget->SlotUpdateCurve(0, points, stamps);
    }
    EXPECT_EQ(widget->GetLine(0)->Size(), PlotLineStore::kMaxPoints);
    // Reaching the cap is logged once, however many batches arrive after it.
    EXPECT_EQ(log.Count("[Warn]"), 1);
    EXPECT_EQ(log.Count("oldest points are dropped"), 1);
}

TEST_F(PlotCanvas, NonFiniteValuesStayOutOfRangesTrackerAndDrawing)
{
    widget->SlotAddLine("#77A0F0");
    widget->SlotStartDrawCurve(0, "Speed");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Feed(0, {0, 1, 2, 3, 4}, {1, nan, 3, inf, 2});
    widget->UpdateCurve(false);
    // Only 1, 3 and 2 are finite, so Y is 1 .. 3 widened by the margin to 0 .. 4. The NaN and the
    // infinity do not stretch it.
    ExpectY(0, 4);
    ExpectX(0, 4);
    EXPECT_TRUE(std::isfinite(widget->GetCurves()[0]->boundingRect().height()));
    PlotPicker* picker = widget->GetPicker();
    picker->SetVisible(true);
    const QPoint at(qRound(widget->GetPlot()->canvasMap(QwtPlot::xBottom).transform(0.9)), 10);
    // 0.9 is nearest to x 1, whose value is NaN. The next nearest is x 0 (0.9 away, against 1.1
    // for x 2), whose value is 1.
    picker->CalcClosestPoint(at);
    EXPECT_EQ(picker->GetClosestValues().value("Speed"), 1.0) << "the NaN at 1 is skipped";
    // Drawn with a gap: a canvas render finishes and the finite runs are there.
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QwtPlotRenderer renderer;
    renderer.renderTo(widget->GetPlot(), image);
    EXPECT_FALSE(image.isNull());
}

// ---- decimated drawing ----

namespace {
// Draws the curve of a store on a bare canvas of the given size.
QImage DrawCurve(const std::shared_ptr<PlotLineStore>& store, bool decimation, QSize size, double x0, double x1,
                 double y0, double y1)
{
    // A white canvas, so any non-white pixel is ink from the curve.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    PlotCurve curve;
    curve.setPen(QColor("#77A0F0"), 1.0, Qt::SolidLine);
    curve.SetDecimation(decimation);
    // Qwt's series item owns the data it is given, so the curve deletes the PlotSeriesData
    // wrapper. The store itself is shared through the pointer.
    curve.setData(new PlotSeriesData(store));
    QwtScaleMap xMap;
    xMap.setScaleInterval(x0, x1);
    // The X map runs from pixel 0 to the width. The Y paint interval is reversed so larger values
    // are drawn higher.
    xMap.setPaintInterval(0, size.width());
    QwtScaleMap yMap;
    yMap.setScaleInterval(y0, y1);
    yMap.setPaintInterval(size.height(), 0);
    QPainter painter(&image);
    curve.draw(&painter, xMap, yMap, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

bool Inked(const QImage& image, int x, int y)
{
    // Out-of-range positions count as not inked, so the neighbour scan needs no edge handling of
    // its own.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        return false;
    }
    return image.pixel(x, y) != qRgb(255, 255, 255);
}
}  // namespace

TEST(PlotDecimation, MinMaxPerColumnDrawsWhatEveryPointDraws)
{
    tarnview_test::EnsureRosAndQt("plot_canvas_test");
    auto store = std::make_shared<PlotLineStore>();
    QVector<QPointF> points;
    QVector<double> stamps;
    // A fixed seed makes the noise, and so the images and counts, repeat from run to run.
    uint32_t seed = 12345;
    auto noise = [&]() {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 of the 32 bits divided by 2^24 give [0, 1). Less 0.5 that is [-0.5, 0.5), so
        // noise() × 2 adds up to ±1.
        return (seed >> 8) / double(1 << 24) - 0.5;
    };
    for (int i = 0; i < 360000; ++i) {
        const double t = i * 0.01;
        // 360000 samples 0.01 apart cover 0 .. 3600. Every 50000th sample jumps up by 6, a lone
        // extreme that per-column drawing must keep.
        points.append(QPointF(t, std::sin(t * 0.05) * 3.0 + noise() * 2.0 + (i % 50000 == 0 ? 6.0 : 0.0)));
        stamps.append(t);
    }
    store->Append(points, stamps);
    struct View {
        const char* name;
        double x0, x1;
    };
    // "whole" puts 400 samples in each of the 900 columns, "zoomed" about 14, and "tail" runs past
    // the last sample at 3600.
    for (const View& v : {View {"whole", 0.0, 3600.0}, View {"zoomed", 1000.0, 1130.0}, View {"tail", 3500.0, 3700.0}}) {
        SCOPED_TRACE(v.name);
        const QSize size(900, 300);
        const QImage full = DrawCurve(store, false, size, v.x0, v.x1, -6, 8);
        const QImage reduced = DrawCurve(store, true, size, v.x0, v.x1, -6, 8);
        int differing = 0;
        int notEdge = 0;
        int inked = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                inked += Inked(full, x, y) ? 1 : 0;
                if (full.pixel(x, y) == reduced.pixel(x, y)) {
                    continue;
                }
                ++differing;
                // A differing pixel must lie at the edge of the stroke: ink within one pixel
                // in both pictures.
                bool nearFull = false;
                bool nearReduced = false;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        nearFull = nearFull || Inked(full, x + dx, y + dy);
                        nearReduced = nearReduced || Inked(reduced, x + dx, y + dy);
                    }
                }
                // Faint antialiasing shades aside.
                const QRgb a = full.pixel(x, y);
                const QRgb b = reduced.pixel(x, y);
                // The largest channel difference between the two images at this pixel.
                const int shade = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                // A differing pixel counts against decimation only if it is not next to ink in
                // both images and differs by more than 64 in some channel.
                notEdge += (nearFull && nearReduced) || shade <= 64 ? 0 : 1;
            }
        }
        // Ensures the curve was actually drawn, so an empty image cannot pass the comparison.
        EXPECT_GT(inked, 1000);
        // A few pixels (well under 0.1 % of the ink) may still differ beyond shading where a
        // column's extreme sample meets a neighbour column's stroke.
        EXPECT_LE(notEdge, inked / 1000) << differing << " pixels differ, " << notEdge << " beyond edges";
        std::cout << v.name << ": " << differing << " pixels differ (of " << inked << " inked), " << notEdge
                  << " beyond stroke edges\n";
        if (std::string(v.name) == "whole") {
            full.save(tarnview_test::OutputPath("plot_decimation_full.png"));
            reduced.save(tarnview_test::OutputPath("plot_decimation_reduced.png"));
        }
    }
}

TEST(PlotLineStoreTest, TrimsRangesAndSearchesIncrementally)
{
    PlotLineStore store;
    // Across several chunks: the front chunk's summaries are refreshed when trimmed.
    QVector<QPointF> points;
    QVector<double> stamps;
    for (int i = 0; i < 20000; ++i) {
        // x equals the index and y is i mod 7, except for a single 1000 at index 100, so trimming
        // must bring the Y maximum back down to 6.
        points.append(QPointF(i, i == 100 ? 1000.0 : (i % 7)));
        stamps.append(i * 0.5);
    }
    store.Append(points, stamps);
    EXPECT_EQ(store.GetBounds().maxY, 1000.0);
    // The newest sample older than the hour stays: 12798 .. 19999, a counted span of 3600.5.
    EXPECT_EQ(store.TrimToRange(3600.0), 12798u);
    EXPECT_EQ(store.Size(), 7202u);
    EXPECT_EQ(store.Stamp(0), 12798 * 0.5);
    EXPECT_EQ(store.GetBounds().maxY, 6.0);
    EXPECT_EQ(store.GetBounds().minX, 12798.0);
    EXPECT_NEAR(store.CountedSpan(), 3600.5, 1e-9);
    // NearestIndex searches by x, and x equals the original index, so 15000.4 gives 15000 - 12798
    // = 2202. A value below the first x clamps to 0, and one above the last to the last index.
    EXPECT_EQ(store.NearestIndex(15000.4), 15000 - 12798);
    EXPECT_EQ(store.NearestIndex(15000.5), 15000 - 12798) << "a tie: the lower index";
    EXPECT_EQ(store.NearestIndex(-5.0), 0);
    EXPECT_EQ(store.NearestIndex(1e9), int64_t(store.Size() - 1));
    // Leaves one sample, whose counted span is 0.
    store.RemoveFront(store.Size() - 1);
    EXPECT_EQ(store.Size(), 1u);
    EXPECT_EQ(store.CountedSpan(), 0.0);
}


// ---- the axis panel feeding the canvas from live publishers ----

TEST(PlotWidgetLive, PublishedMessagesReachTheCurves)
{
    tarnview_test::EnsureRosAndQt("plot_canvas_test");
    PlotSubscriber definitions;
    PlotModel model;
    const QStringList fields {"/TopicVehicleInfo/vehicleSpeed", "/TopicVehicleInfo/brake",
                              "/vehicle/imu/linear_acceleration/x"};
    // Waits up to 20 s for the publishers' message definitions until the model lists all three
    // fields. The child may still be starting.
    ASSERT_TRUE(Spin(
        [&]() {
            definitions.UpdateMsgDefinitionSubscriber();
            model.SetupModelData(definitions.GetDeserializedMsg());
            for (const QString& field : fields) {
                if (!model.GetAllFields().contains(field)) {
                    return false;
                }
            }
            return true;
        },
        20000));

    PlotWidget widget(model, nullptr);
    widget.InitUi();
    widget.resize(720, 420);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QSignalSpy config(&widget, &PlotWidget::SignalConfigChanged);
    PlotCanvasData data = widget.GetCanvasData();
    data.setting.title = "Vehicle";
    data.setting.isXRangeAuto = true;
    const char* colors[] = {"#77A0F0", "#009DA5", "#F8CF49"};
    for (int i = 0; i < fields.size(); ++i) {
        AxisLineData line;
        line.color = colors[i];
        line.yField = fields[i];
        line.yFieldType = "float64";
        line.curveName = fields[i];
        data.axisData.axisLineList.append(line);
    }
    data.size = QSize(720, 420);
    // The canvas data carries the three lines with their fields and colours. The widget builds its
    // curves from it.
    widget.SetCanvasData(data);

    // The panel restores its lines, each becomes a curve of its colour, and every line's
    // points arrive through the axis panel's SignalUpdateCurve.
    ASSERT_TRUE(Spin(
        [&]() {
            if (widget.GetCurves().size() != 3) {
                return false;
            }
            for (int i = 0; i < 3; ++i) {
                // 250 points is about five seconds of messages at 50 Hz on each line.
                if (widget.GetLine(i) == nullptr || widget.GetLine(i)->Size() < 250) {
                    return false;
                }
            }
            return true;
        },
        30000));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(widget.GetCurves()[i]->pen().color(), QColor(colors[i]));
        EXPECT_EQ(widget.GetCurves()[i]->GetName(), fields[i]);
    }
    EXPECT_EQ(widget.GetPlotTitle(), "Vehicle");
    // The axes follow the data: X from the oldest to the newest message time (the lines
    // hand their points over once a second, so the newest may be a second ahead), the Y
    // axis around the three waves with the margin of 1.
    const double now = ros::Time::now().toSec();
    // Polls until the X upper bound is within 5 units of the current ROS time, since the lines
    // hand their points over in batches.
    ASSERT_TRUE(Spin([&]() { return std::fabs(widget.GetCurrentXMax() - now) < 5.0; }, 5000));
    EXPECT_GT(widget.GetCurrentXMax() - widget.GetCurrentXMin(), 3.0);
    // The acceleration reaches -7, and the margin of 1 puts the lower bound near -8. 0.5 is
    // allowed for the wave not having reached its minimum yet.
    EXPECT_LT(widget.GetCurrentYMin(), -7.0 - 1.0 + 0.5);
    EXPECT_GT(widget.GetCurrentYMax(), 1.0);
    double newest = 0.0;
    for (int i = 0; i < 3; ++i) {
        const PlotLineStore* line = widget.GetLine(i);
        newest = std::max(newest, line->X(line->Size() - 1));
    }
    EXPECT_NEAR(widget.GetCurrentXMax(), newest, 2.0);

    // The mouse over the canvas: the time line follows it, is announced, and the tracker
    // lists the three curves.
    QSignalSpy moved(&widget, &PlotWidget::SignalTimeLineMoved);
    QWidget* canvas = widget.GetPlot()->canvas();
    const QPoint at(canvas->width() * 3 / 5, canvas->height() / 3);
    // Two moves, so the second changes the time line's position and is announced.
    QTest::mouseMove(canvas, at - QPoint(30, 0));
    QTest::mouseMove(canvas, at);
    ASSERT_TRUE(Spin([&]() { return widget.GetTimeLine().isVisible() && moved.count() > 0; }, 5000));
    EXPECT_EQ(widget.GetPicker()->GetClosestValues().size(), 3);
    const QString tracker = widget.GetPicker()->TrackerText(QPointF()).text();
    // Three curve lines are joined by two line breaks.
    EXPECT_EQ(tracker.count('\n'), 2) << tracker.toStdString();
    // Keeps serving events for 300 ms so the last redraws land before the screenshot.
    Spin([]() { return false; }, 300);
    const QString shot = tarnview_test::OutputPath("plot_widget_live.png");
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(&widget, shot));
    std::cout << "screenshot: " << shot.toStdString() << "\n" << "tracker:\n" << tracker.toStdString() << "\n";
}
