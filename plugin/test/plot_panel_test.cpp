// The plot panel in rviz's own main window (a real dock) and on its own, with real
// publishers on the harness's roscore; its layout, templates and configuration through rviz's
// YAML files; and the rviz program itself loading the panel from a saved file and drawing
// live curves.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegExp>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>
#include <custom/VehicleStatus.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <ros/service.h>
#include <rviz/config.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/visualization_frame.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/yaml_config_writer.h>
#include <sensor_msgs/Imu.h>

#include <qwt/qwt_plot.h>

#include "plot_plugin/plot_axis_item.h"
#include "plot_plugin/plot_axis_widget.h"
#include "plot_plugin/plot_canvas_parts.h"
#include "plot_plugin/plot_config.h"
#include "plot_plugin/plot_double_slider.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_panel.h"
#include "plot_plugin/plot_setting_dialog.h"
#include "plot_plugin/plot_template_dialogs.h"
#include "plot_plugin/plot_template_widget.h"
#include "plot_plugin/plot_title_widgets.h"
#include "plot_plugin/plot_warn_edit.h"
#include "plot_plugin/plot_widget.h"
#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/publisher_child.h"
#include "support/rviz_main_window.h"
#include "support/rviz_program.h"
#include "support/rviz_test_host.h"
#include "support/rviz_yaml.h"

using namespace tarnview;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using tarnview_test::ThroughYaml;

using LogCapture = tarnview_test::CoutCapture;

// Serves the global callback queue and Qt's events, as rviz's GUI thread does, until the
// condition holds.
bool Spin(const std::function<bool()>& condition, int milliseconds = 10000)
{
    return tarnview_test::SpinRosAndQt(condition, milliseconds, 0.002, true);
}

void SpinFor(int milliseconds)
{
    Spin([] { return false; }, milliseconds);
}

// ---------------------------------------------------------------------------------------
// Publishers in another process: /TopicVehicleInfo (custom/VehicleStatus, sine values) and
// /vehicle/imu (sensor_msgs/Imu) at 50 Hz, and /quiet/imu, advertised and silent, whose
// subscriber count the command 'Q' answers with one byte.

tarnview_test::PublisherChild g_publishers;

[[noreturn]] void RunPublishers()
{
    int argc = 0;
    ros::init(argc, nullptr, "plot_panel_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    ros::Publisher vehicle = handle.advertise<custom::VehicleStatus>("/TopicVehicleInfo", 10);
    ros::Publisher imu = handle.advertise<sensor_msgs::Imu>("/vehicle/imu", 10);
    ros::Publisher quiet = handle.advertise<sensor_msgs::Imu>("/quiet/imu", 10);
    uint32_t seq = 0;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        char c = 0;
        if (g_publishers.NextCommand(&c, 2) && c == 'Q') {
            g_publishers.Reply(static_cast<char>(quiet.getNumSubscribers()));
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(20)) {
            continue;
        }
        last = now;
        ++seq;
        const double phase = seq * 0.04;
        custom::VehicleStatus status;
        status.header.seq = seq;
        status.header.stamp = ros::Time::now();
        status.vehicleSpeed = 40.0 + 20.0 * std::sin(phase);
        status.vehicleAcceleration = 2.0 * std::cos(phase);
        status.brake = 0.5 + 0.5 * std::sin(phase * 0.7);
        status.throttle = 0.5 + 0.5 * std::cos(phase * 1.3);
        vehicle.publish(status);
        sensor_msgs::Imu motion;
        motion.header.stamp = status.header.stamp;
        motion.linear_acceleration.x = std::sin(phase * 2.0);
        imu.publish(motion);
    }
}

int QuietSubscribers()
{
    char count = 0;
    return g_publishers.Send("Q", 1) && g_publishers.WaitReply(&count) ? count : -1;
}

class RosEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(g_publishers.Start(RunPublishers));
        tarnview_test::EnsureRosAndQt("plot_panel_test");
    }
    void TearDown() override { g_publishers.Stop(); }
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new RosEnvironment);

// ---------------------------------------------------------------------------------------
// rviz's main window with one plot panel from its configuration.

std::string WindowConfig()
{
    return "Panels:\n"
           "  - Class: rviz/Displays\n    Name: Displays\n"
           "  - Class: tarnview::Plot\n    Name: Plot\n"
           "Visualization Manager:\n  Class: \"\"\n  Displays:\n"
           "    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n"
           "  Global Options:\n    Fixed Frame: map\n  Tools:\n    - Class: rviz/Interact\n  Value: true\n"
           "  Views:\n    Current:\n      Class: rviz/Orbit\n      Name: Current View\n    Saved: ~\n"
           "Window Geometry:\n  Height: 800\n  Width: 1200\n  X: 0\n  Y: 0\n";
}

tarnview_test::RvizMainWindow& Window()
{
    return tarnview_test::RvizMainWindow::Open(WindowConfig());
}

Plot* Docked()
{
    const QList<Plot*> panels = Window().Frame()->findChildren<Plot*>();
    return panels.isEmpty() ? nullptr : panels.first();
}

// A panel outside any dock, as a plain window of the given size.
std::unique_ptr<Plot> Standalone(int width = 1600, int height = 1000, bool show = true)
{
    Window();
    std::unique_ptr<Plot> panel(new Plot());
    panel->initialize(Window().Manager());
    panel->resize(width, height);
    if (show) {
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    SpinFor(50);
    return panel;
}

QStringList Titles(const Plot& panel)
{
    QStringList titles;
    for (const PlotWidget* plot : panel.GetPlotWidgets()) {
        titles.append(plot->GetPlotName());
    }
    return titles;
}

PlotWidget* Named(const Plot& panel, const QString& title)
{
    for (PlotWidget* plot : panel.GetPlotWidgets()) {
        if (plot->GetPlotName() == title) {
            return plot;
        }
    }
    return nullptr;
}

bool SplitDisabled(const PlotWidget* plot)
{
    return !plot->GetMoreWidget()->GetHorizontalItem()->isEnabled() &&
           !plot->GetMoreWidget()->GetVerticalItem()->isEnabled();
}

bool RemoveDisabled(const PlotWidget* plot)
{
    return !plot->GetMoreWidget()->GetRemoveItem()->isEnabled();
}

// Top-left corner of a plot in the panel's coordinates.
QPoint At(const Plot& panel, const PlotWidget* plot)
{
    return plot->mapTo(&panel, QPoint(0, 0));
}

void SplitVertical(PlotWidget* plot)
{
    plot->GetMoreWidget()->SlotSplitVertical();
    SpinFor(20);
}

void SplitHorizontal(PlotWidget* plot)
{
    plot->GetMoreWidget()->SlotSplitHorizontal();
    SpinFor(20);
}

void Remove(PlotWidget* plot)
{
    QTest::mouseClick(plot->GetMoreWidget()->GetRemoveItem(), Qt::LeftButton);
    SpinFor(20);
}

std::unique_ptr<PlotCanvasData> Canvas(const QString& title, const QStringList& fields = {})
{
    auto plot = std::make_unique<PlotCanvasData>();
    plot->setting.title = title;
    for (const QString& field : fields) {
        AxisLineData line;
        line.yField = field;
        line.yFieldType = "float64";
        plot->axisData.axisLineList.append(line);
    }
    return plot;
}

// A layout of n plots "T0", "T1", ...: each splitter holds one plot first and the rest of
// the layout second, so that depth first is the plots' order.
std::unique_ptr<SplitterData> Chain(int first, int count)
{
    auto node = std::make_unique<SplitterData>();
    node->orientation = 1 + first % 2;
    node->firstPlot = Canvas(QString("T%1").arg(first));
    if (count == 2) {
        node->secondPlot = Canvas(QString("T%1").arg(first + 1));
    } else if (count > 2) {
        node->secondSplitter = Chain(first + 1, count - 1);
    }
    return node;
}

std::unique_ptr<PlotTemplateData> Layout(std::unique_ptr<SplitterData> root, const QString& name = QString())
{
    auto data = std::make_unique<PlotTemplateData>();
    data->templateName = name;
    data->splitter = std::move(root);
    return data;
}

QStringList TemplateNames(const Plot& panel)
{
    QStringList names;
    for (const PlotTemplateItem* item : panel.GetTemplateWidget()->GetTemplateItems()) {
        names.append(item->GetDisplayText());
    }
    return names;
}

class PlotPanel : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, Docked()); }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Panel

TEST_F(PlotPanel, RvizDocksThePanelUnderItsOwnTitleBar)
{
    Plot* panel = Docked();
    auto* dock = qobject_cast<rviz::PanelDockWidget*>(panel->parentWidget());
    ASSERT_NE(nullptr, dock);
    EXPECT_EQ(dock, panel->GetDockWidget());
    ASSERT_NE(nullptr, panel->GetEditTitle());
    EXPECT_EQ(panel->GetEditTitle(), dock->titleBarWidget());
    EXPECT_EQ(QStringList {"Plot"}, Titles(*panel));
    EXPECT_TRUE(RemoveDisabled(panel->GetPlotWidgets().first()));
    EXPECT_TRUE(panel->GetUpdateTimer().isActive());
    EXPECT_EQ(500, panel->GetUpdateTimer().interval());
    EXPECT_EQ("splitter", panel->GetRootSplitter()->objectName());
    EXPECT_EQ("plotWidget", panel->GetPlotWidgets().first()->objectName());
    // The field tree fills from the topics the master lists.
    EXPECT_TRUE(Spin([&] {
        return panel->GetModel().GetAllFields().contains("/TopicVehicleInfo/vehicleSpeed") &&
               panel->GetModel().GetAllFields().contains("/vehicle/imu/linear_acceleration/x");
    }));

    // Outside a dock the panel works without a title bar of its own.
    auto alone = Standalone();
    EXPECT_EQ(nullptr, alone->GetDockWidget());
    EXPECT_EQ(nullptr, alone->GetEditTitle());
    SplitVertical(alone->GetPlotWidgets().first());
    EXPECT_EQ(2, alone->GetPlotWidgets().size());
}

TEST_F(PlotPanel, SplitRemoveAndGeneratedNames)
{
    auto panel = Standalone();
    PlotWidget* first = panel->GetPlotWidgets().first();
    EXPECT_TRUE(RemoveDisabled(first));
    SplitVertical(first);
    ASSERT_EQ((QStringList {"Plot", "Plot1"}), Titles(*panel));
    PlotWidget* one = Named(*panel, "Plot1");
    EXPECT_EQ(panel->GetRootSplitter(), one->parentWidget());
    EXPECT_EQ(Qt::Horizontal, panel->GetRootSplitter()->orientation());
    EXPECT_FALSE(RemoveDisabled(first));
    EXPECT_GT(At(*panel, one).x(), At(*panel, first).x());
    EXPECT_EQ(At(*panel, one).y(), At(*panel, first).y());

    // Splitting "Plot1" horizontally wraps both plots and puts the new one below "Plot1".
    SplitHorizontal(one);
    ASSERT_EQ((QStringList {"Plot", "Plot1", "Plot2"}), Titles(*panel));
    PlotWidget* two = Named(*panel, "Plot2");
    QSplitter* root = panel->GetRootSplitter();
    ASSERT_EQ(2, root->count());
    EXPECT_NE(nullptr, qobject_cast<QSplitter*>(root->widget(0)));
    EXPECT_EQ(first->parentWidget(), root->widget(0));
    EXPECT_EQ(one->parentWidget(), two->parentWidget());
    EXPECT_EQ(Qt::Vertical, qobject_cast<QSplitter*>(two->parentWidget())->orientation());
    EXPECT_EQ(At(*panel, one).x(), At(*panel, two).x());
    EXPECT_GT(At(*panel, two).y(), At(*panel, one).y());

    // A freed number is used again.
    Remove(one);
    EXPECT_EQ((QStringList {"Plot", "Plot2"}), Titles(*panel));
    SplitVertical(two);
    EXPECT_EQ((QStringList {"Plot", "Plot2", "Plot1"}), Titles(*panel));

    // Removing the only plot of a splitter whose sibling is a splitter moves the sibling's
    // plots up; the root keeps its orientation.
    Remove(first);
    SpinFor(50);
    ASSERT_EQ(2, root->count());
    EXPECT_EQ(Named(*panel, "Plot2"), root->widget(0));
    EXPECT_EQ(Named(*panel, "Plot1"), root->widget(1));
    EXPECT_EQ(Qt::Horizontal, root->orientation());
    // Down to one plot: its remove entry is disabled and a request is ignored.
    Remove(Named(*panel, "Plot1"));
    ASSERT_EQ(QStringList {"Plot2"}, Titles(*panel));
    EXPECT_TRUE(RemoveDisabled(panel->GetPlotWidgets().first()));
    emit panel->GetPlotWidgets().first()->SignalRemovePlot();
    EXPECT_EQ(1, panel->GetPlotWidgets().size());

    // Generated names: "Plot7" counts as 7; only negative numbers give no name.
    PlotWidget* last = panel->GetPlotWidgets().first();
    PlotCanvasData data = last->GetCanvasData();
    SplitVertical(last);
    data.setting.title = "Plot7";
    last->SetCanvasData(data);
    EXPECT_EQ("Plot1", Titles(*panel)[1]);
    EXPECT_EQ("Plot2", panel->GetPlotName());
    data.setting.title = "Plot-3";
    last->SetCanvasData(data);
    PlotCanvasData other = panel->GetPlotWidgets()[1]->GetCanvasData();
    other.setting.title = "Plot-1";
    panel->GetPlotWidgets()[1]->SetCanvasData(other);
    EXPECT_EQ(QString(), panel->GetPlotName());
    SplitVertical(last);
    EXPECT_EQ("Plot", Titles(*panel).last());
}

TEST_F(PlotPanel, EightPlotsPerPanelAfterSplitsTemplatesAndConfigurations)
{
    auto panel = Standalone(2400, 1400);
    auto second = Standalone(1600, 1000);
    LogCapture log;
    for (int i = 1; i < 8; ++i) {
        PlotWidget* last = panel->GetPlotWidgets().last();
        i % 2 != 0 ? SplitVertical(last) : SplitHorizontal(last);
    }
    ASSERT_EQ(8, panel->GetPlotWidgets().size());
    EXPECT_FALSE(panel->IsSplitEnable());
    for (const PlotWidget* plot : panel->GetPlotWidgets()) {
        EXPECT_TRUE(SplitDisabled(plot)) << plot->GetPlotName().toStdString();
    }
    // A request that comes anyway is refused.
    emit panel->GetPlotWidgets().first()->SignalSplit(Qt::Vertical);
    EXPECT_EQ(8, panel->GetPlotWidgets().size());
    EXPECT_EQ(1, log.Count("[Warn][Plot] The plot panel holds 8 plots; no plot is split."));

    // The other panel keeps its own limit, and its plots keep recording their size.
    SplitVertical(second->GetPlotWidgets().first());
    EXPECT_TRUE(second->IsSplitEnable());
    second->resize(1700, 1000);
    SpinFor(100);
    for (const PlotWidget* plot : second->GetPlotWidgets()) {
        EXPECT_FALSE(SplitDisabled(plot));
        EXPECT_EQ(plot->size(), plot->GetCanvasData().size);
    }

    // Removing one of eight enables splitting again.
    Remove(panel->GetPlotWidgets().last());
    EXPECT_TRUE(panel->IsSplitEnable());
    EXPECT_FALSE(SplitDisabled(panel->GetPlotWidgets().first()));

    // A template of eight.
    std::unique_ptr<PlotTemplateData> eight(Layout(Chain(0, 8)));
    panel->SetCurrentPlotTemplate(eight.get());
    EXPECT_EQ((QStringList {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7"}), Titles(*panel));
    EXPECT_FALSE(panel->IsSplitEnable());
    for (const PlotWidget* plot : panel->GetPlotWidgets()) {
        EXPECT_TRUE(SplitDisabled(plot));
    }
    // A layout of ten is cut to its first eight, depth first, with a Warn line.
    std::unique_ptr<PlotTemplateData> ten(Layout(Chain(0, 10)));
    second->SetCurrentPlotTemplate(ten.get());
    EXPECT_EQ((QStringList {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7"}), Titles(*second));
    EXPECT_FALSE(second->IsSplitEnable());
    EXPECT_EQ(1, log.Count("[Warn][Plot] The plot layout holds more than 8 plots; the first 8 are shown."));
    // No empty splitter is left behind: the deepest one holds T7.
    EXPECT_TRUE(second->GetRootSplitter()->findChildren<QSplitter*>().size() == 7);
    // So is a configuration of ten.
    rviz::Config config;
    rviz::Config current = config.mapMakeChild("PlotPlugin").mapMakeChild("currentTemplate");
    {
        PlotConfig writer(nullptr);
        writer.SaveSplitter(ten->splitter.get(), current.mapMakeChild("splitter"));
    }
    auto third = Standalone(1600, 1000);
    third->load(ThroughYaml(config));
    EXPECT_EQ(8, third->GetPlotWidgets().size());
    EXPECT_FALSE(third->IsSplitEnable());
    for (const PlotWidget* plot : third->GetPlotWidgets()) {
        EXPECT_TRUE(SplitDisabled(plot));
    }
    EXPECT_EQ(1, log.Count("Plot configuration: a layout holds more than 8 plots"));

    // A layout without a plot gets one default plot.
    std::unique_ptr<PlotTemplateData> empty(Layout(std::make_unique<SplitterData>()));
    empty->splitter->firstSplitter = std::make_unique<SplitterData>();
    panel->SetCurrentPlotTemplate(empty.get());
    EXPECT_EQ(QStringList {"Plot"}, Titles(*panel));
    EXPECT_TRUE(panel->IsSplitEnable());
    EXPECT_TRUE(RemoveDisabled(panel->GetPlotWidgets().first()));
    EXPECT_EQ(0, panel->GetRootSplitter()->findChildren<QSplitter*>().size());
    EXPECT_EQ(1, log.Count("[Warn][Plot] The plot layout holds no plot; one default plot is shown."));
}

TEST_F(PlotPanel, DefaultTemplateAndMaximise)
{
    auto panel = Standalone();
    std::unique_ptr<PlotTemplateData> builtIn(PlotTemplateWidget::MakeDefaultTemplate());
    panel->SetCurrentPlotTemplate(builtIn.get());
    SpinFor(100);
    ASSERT_EQ((QStringList {"Speed", "Acceleration", "Brake", "Throttle"}), Titles(*panel));
    PlotWidget* speed = Named(*panel, "Speed");
    PlotWidget* acceleration = Named(*panel, "Acceleration");
    PlotWidget* brake = Named(*panel, "Brake");
    PlotWidget* throttle = Named(*panel, "Throttle");
    EXPECT_LT(At(*panel, speed).y(), At(*panel, acceleration).y());
    EXPECT_EQ(At(*panel, speed).x(), At(*panel, acceleration).x());
    EXPECT_LT(At(*panel, speed).x(), At(*panel, brake).x());
    EXPECT_LT(At(*panel, brake).y(), At(*panel, throttle).y());
    EXPECT_EQ("#009DA5", acceleration->GetCanvasData().axisData.axisLineList.value(0).color);
    EXPECT_EQ("/TopicVehicleInfo/throttle", throttle->GetCanvasData().axisData.axisLineList.value(0).yField);
    for (const PlotWidget* plot : panel->GetPlotWidgets()) {
        EXPECT_FALSE(RemoveDisabled(plot));
    }

    // Maximising hides every other plot and every other plot's splitter except its own.
    speed->GetMoreWidget()->SlotMaximize();
    SpinFor(20);
    QWidget* left = speed->parentWidget();
    QWidget* right = brake->parentWidget();
    EXPECT_TRUE(speed->isVisible());
    EXPECT_TRUE(left->isVisible());
    EXPECT_FALSE(acceleration->isVisible());
    EXPECT_FALSE(brake->isVisible());
    EXPECT_FALSE(throttle->isVisible());
    EXPECT_FALSE(right->isVisible());
    EXPECT_TRUE(SplitDisabled(speed));
    // The layout with the maximised plot, applied again, maximises it again.
    std::unique_ptr<PlotTemplateData> maximised(panel->GetCurrentPlotTemplate());
    speed->GetMoreWidget()->SlotMaximize();
    SpinFor(20);
    for (const PlotWidget* plot : panel->GetPlotWidgets()) {
        EXPECT_TRUE(plot->isVisible());
    }
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(SplitDisabled(speed));
    panel->SetCurrentPlotTemplate(maximised.get());
    SpinFor(20);
    EXPECT_TRUE(Named(*panel, "Speed")->isVisible());
    EXPECT_FALSE(Named(*panel, "Throttle")->isVisible());
    EXPECT_FALSE(Named(*panel, "Acceleration")->isVisible());
    EXPECT_EQ("Restore Window Size", Named(*panel, "Speed")->GetMoreWidget()->GetMaximizeItem()->GetTitle());
}

TEST_F(PlotPanel, XAxisActionsRepeatInTimeSeriesPlotsOnly)
{
    auto panel = Standalone();
    SplitVertical(panel->GetPlotWidgets().first());
    SplitVertical(panel->GetPlotWidgets().last());
    ASSERT_EQ(3, panel->GetPlotWidgets().size());
    PlotWidget* a = panel->GetPlotWidgets()[0];
    PlotWidget* b = panel->GetPlotWidgets()[1];
    PlotWidget* c = panel->GetPlotWidgets()[2];
    PlotCanvasData path = c->GetCanvasData();
    path.axisData.isMsgPath = true;
    path.axisData.xField = "/TopicVehicleInfo/vehicleSpeed";
    path.axisData.xFieldType = "float64";
    c->SetCanvasData(path);
    SpinFor(50);

    // The time line follows the mouse in the other time-series plot only.
    QWidget* canvas = a->GetPlot()->canvas();
    const double x = a->GetPlot()->canvasMap(QwtPlot::xBottom).invTransform(100);
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    EXPECT_TRUE(b->GetTimeLine().isVisible());
    ASSERT_EQ(2U, b->GetTimeLine().dataSize());
    EXPECT_DOUBLE_EQ(x, b->GetTimeLine().sample(0).x());
    EXPECT_FALSE(c->GetTimeLine().isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    EXPECT_FALSE(b->GetTimeLine().isVisible());

    // Zoom and restore.
    QWheelEvent wheel(QPointF(100, 50), canvas->mapToGlobal(QPoint(100, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    EXPECT_NE(0, a->GetMagnifier()->GetDelta());
    EXPECT_EQ(a->GetMagnifier()->GetDelta(), b->GetMagnifier()->GetDelta());
    EXPECT_EQ(0, c->GetMagnifier()->GetDelta());
    a->GetRestoreButton()->click();
    EXPECT_EQ(0, a->GetMagnifier()->GetDelta());
    EXPECT_EQ(0, b->GetMagnifier()->GetDelta());

    // The slider: its handles and its moved state.
    const double cMin = c->GetSlider()->GetMinValue();
    a->GetSlider()->SetSliderMoved(true);
    emit a->GetSlider()->SignalSetSliderMoved(true);
    EXPECT_TRUE(b->GetSlider()->IsSliderMoved());
    EXPECT_FALSE(c->GetSlider()->IsSliderMoved());
    emit a->GetSlider()->SignalMinValueChanged(3.0);
    emit a->GetSlider()->SignalMaxValueChanged(7.0);
    EXPECT_DOUBLE_EQ(3.0, b->GetSlider()->GetMinValue());
    EXPECT_DOUBLE_EQ(7.0, b->GetSlider()->GetMaxValue());
    EXPECT_DOUBLE_EQ(cMin, c->GetSlider()->GetMinValue());
    // A "msg path" plot's moved state goes to the other "msg path" plots only.
    emit c->GetSlider()->SignalSetSliderMoved(true);
    a->GetSlider()->SetSliderMoved(false);
    b->GetSlider()->SetSliderMoved(false);
    emit c->GetSlider()->SignalSetSliderMoved(true);
    EXPECT_FALSE(a->GetSlider()->IsSliderMoved());
    EXPECT_FALSE(b->GetSlider()->IsSliderMoved());
}

TEST_F(PlotPanel, HidingTheDockStopsUpdatesDraggingItDoesNot)
{
    Plot* panel = Docked();
    QDockWidget* dock = panel->GetDockWidget();
    ASSERT_NE(nullptr, dock);
    dock->show();
    ASSERT_TRUE(Spin([] { return QuietSubscribers() == 1; }));

    // Dragged: the dock's visibility changes pass.
    QTest::mousePress(dock, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    // (A short move: the dock does not start to undock itself.)
    QMouseEvent drag(QEvent::MouseMove, QPointF(22, 6), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dock, &drag);
    dock->hide();
    SpinFor(700);
    EXPECT_TRUE(panel->GetUpdateTimer().isActive());
    EXPECT_EQ(1, QuietSubscribers());
    dock->show();
    QTest::mouseRelease(dock, Qt::LeftButton, Qt::NoModifier, QPoint(22, 6));
    SpinFor(400);

    // Closed by the title bar's close button: the timer and the definition subscriptions stop.
    panel->GetEditTitle()->GetCloseButton()->click();
    SpinFor(50);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(panel->GetUpdateTimer().isActive());
    EXPECT_TRUE(Spin([] { return QuietSubscribers() == 0; }));
    dock->show();
    SpinFor(50);
    EXPECT_TRUE(panel->GetUpdateTimer().isActive());
    EXPECT_TRUE(Spin([] { return QuietSubscribers() == 1; }));
}

// ---------------------------------------------------------------------------------------
// Templates

TEST_F(PlotPanel, TemplateListThroughTheTitleBar)
{
    Plot* panel = Docked();
    panel->GetDockWidget()->show();
    PlotTemplateWidget* list = panel->GetTemplateWidget();
    QSignalSpy changed(panel, &rviz::Panel::configChanged);
    QPushButton* button = panel->GetEditTitle()->GetTemplateButton();
    button->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(list->GetSaveAsItem()->isVisible());
    EXPECT_TRUE(list->GetSettingsItem()->isEnabled());
    EXPECT_TRUE(list->GetLineLabel()->isVisible());
    EXPECT_EQ(QStringList {"default"}, TemplateNames(*panel));
    // Choosing "default" closes the list, unchecks the button and builds its four plots.
    PlotTemplateItem* entry = list->GetTemplateItems().first();
    QTest::mousePress(entry, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(entry, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    SpinFor(50);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ((QStringList {"Speed", "Acceleration", "Brake", "Throttle"}), Titles(*panel));

    // Saving the layout as a template through the dialog.
    changed.clear();
    list->SlotSaveAsItemClicked();
    PlotSaveAsTemplateDialog* dialog = list->GetSaveAsDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClicks(dialog->GetNameEdit(), "default");
    EXPECT_FALSE(dialog->GetSaveButton()->isEnabled());
    dialog->GetNameEdit()->clear();
    QTest::keyClicks(dialog->GetNameEdit(), "Four");
    QTest::keyClick(dialog->GetNameEdit(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ((QStringList {"default", "Four"}), TemplateNames(*panel));
    EXPECT_EQ(1, changed.count());
    // An unchanged settings save says nothing.
    list->SlotSettingsSaveButtonClicked({{"default", "default"}, {"Four", "Four"}});
    EXPECT_EQ(1, changed.count());
    // Back to one plot, then the saved template again.
    std::unique_ptr<PlotTemplateData> one(Layout(std::make_unique<SplitterData>()));
    one->splitter->firstPlot = Canvas("Plot");
    panel->SetCurrentPlotTemplate(one.get());
    EXPECT_TRUE(RemoveDisabled(panel->GetPlotWidgets().first()));
    list->GetTemplateItems().last()->SignalTemplateItemClicked();
    EXPECT_EQ((QStringList {"Speed", "Acceleration", "Brake", "Throttle"}), Titles(*panel));
    list->SlotDeleteButtonClicked("Four");
    EXPECT_EQ(QStringList {"default"}, TemplateNames(*panel));
    panel->SetCurrentPlotTemplate(one.get());
    SpinFor(50);
}

// ---------------------------------------------------------------------------------------
// Configuration

TEST_F(PlotPanel, ConfigurationRoundTripsThroughRvizFiles)
{
    auto panel = Standalone(1600, 1000, false);
    // Left: a plot of twelve lines over a plot in "msg path" mode without an X field;
    // right: a splitter with one plot over a plot whose second line has no field.
    QStringList twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.append(QString("/TopicVehicleInfo/line%1").arg(i));
    }
    auto root = std::make_unique<SplitterData>();
    root->orientation = 1;
    root->firstSplitter = std::make_unique<SplitterData>();
    root->firstSplitter->orientation = 2;
    root->firstSplitter->firstPlot = Canvas("Twelve", twelve);
    root->firstSplitter->secondPlot = Canvas("NoX", {"/vehicle/imu/linear_acceleration/x"});
    root->firstSplitter->secondPlot->axisData.isMsgPath = true;
    root->secondSplitter = std::make_unique<SplitterData>();
    root->secondSplitter->orientation = 2;
    root->secondSplitter->firstSplitter = std::make_unique<SplitterData>();
    root->secondSplitter->firstSplitter->orientation = 1;
    root->secondSplitter->firstSplitter->firstPlot = Canvas("Alone", {"/TopicVehicleInfo/brake"});
    root->secondSplitter->secondPlot =
        Canvas("Gap", {"/TopicVehicleInfo/brake", QString(), "/TopicVehicleInfo/throttle"});
    root->secondSplitter->secondPlot->setting.isYMaxAuto = false;
    root->secondSplitter->secondPlot->setting.yMax = 125.5;
    std::unique_ptr<PlotTemplateData> layout(Layout(std::move(root)));
    panel->SetCurrentPlotTemplate(layout.get());
    ASSERT_EQ((QStringList {"Twelve", "NoX", "Alone", "Gap"}), Titles(*panel));

    rviz::Config saved;
    panel->setName("My plots");
    panel->save(saved);
    QString yaml;
    const rviz::Config back = ThroughYaml(saved, &yaml);
    QString text;
    EXPECT_TRUE(back.mapGetString("Class", &text));
    EXPECT_TRUE(back.mapGetString("Name", &text));
    EXPECT_EQ("My plots", text);
    const rviz::Config plugin = back.mapGetChild("PlotPlugin");
    const rviz::Config splitter = plugin.mapGetChild("currentTemplate").mapGetChild("splitter");
    const rviz::Config left = splitter.mapGetChild("firstSplitter");
    EXPECT_FALSE(left.mapGetChild("firstPlot").mapGetChild("axisData").isValid());
    int lines = 0;
    const rviz::Config twelveLines = left.mapGetChild("firstPlot").mapGetChild("axisLineList");
    for (rviz::Config::MapIterator it = twelveLines.mapIterator(); it.isValid(); it.advance()) {
        ++lines;
    }
    EXPECT_EQ(12, lines);
    // No "axisData" for an empty X field, also in "msg path" mode.
    EXPECT_FALSE(left.mapGetChild("secondPlot").mapGetChild("axisData").isValid());
    // A one-plot splitter writes only "firstPlot".
    const rviz::Config alone = splitter.mapGetChild("secondSplitter").mapGetChild("firstSplitter");
    EXPECT_TRUE(alone.mapGetChild("firstPlot").mapGetChild("setting").isValid());
    for (const char* key : {"secondPlot", "firstSplitter", "secondSplitter"}) {
        EXPECT_FALSE(alone.mapGetChild(key).mapIterator().isValid()) << key;
    }
    // The line without a field is not written; the others keep their numbers.
    const rviz::Config gap = splitter.mapGetChild("secondSplitter").mapGetChild("secondPlot").mapGetChild("axisLineList");
    EXPECT_TRUE(gap.mapGetChild("axisLine_0").isValid());
    EXPECT_FALSE(gap.mapGetChild("axisLine_1").isValid());
    EXPECT_TRUE(gap.mapGetChild("axisLine_2").isValid());
    // The file lists "axisLine_10" before "axisLine_2": the panel reads them in number order.
    EXPECT_LT(yaml.indexOf("axisLine_10"), yaml.indexOf("axisLine_2"));

    auto again = Standalone(1600, 1000, false);
    LogCapture log;
    again->load(back);
    ASSERT_EQ((QStringList {"Twelve", "NoX", "Alone", "Gap"}), Titles(*again));
    QStringList fields;
    for (const AxisLineData& line : Named(*again, "Twelve")->GetCanvasData().axisData.axisLineList) {
        fields.append(line.yField);
    }
    // All twelve lines by number, though the axis panel adds no more than five.
    EXPECT_EQ(twelve, fields);
    EXPECT_EQ(12, Named(*again, "Twelve")->GetAxisWidget()->GetItems().size());
    EXPECT_FALSE(Named(*again, "Twelve")->GetAxisWidget()->GetAddLineButton()->isEnabled());
    EXPECT_EQ(0, log.Count("curve lines"));
    EXPECT_FALSE(Named(*again, "NoX")->GetCanvasData().axisData.isMsgPath);
    const AxisData& gapAxis = Named(*again, "Gap")->GetCanvasData().axisData;
    ASSERT_EQ(2, gapAxis.axisLineList.size());
    EXPECT_EQ("/TopicVehicleInfo/throttle", gapAxis.axisLineList[1].yField);
    EXPECT_FALSE(Named(*again, "Gap")->GetCanvasData().setting.isYMaxAuto);
    EXPECT_EQ(125.5, Named(*again, "Gap")->GetCanvasData().setting.yMax);
    // The panel's geometry.
    auto small = Standalone(1600, 1000, false);
    small->setGeometry(10, 20, 300, 200);
    rviz::Config place;
    small->save(place);
    const rviz::Config geometry = ThroughYaml(place).mapGetChild("PlotPlugin").mapGetChild("plotGeometry");
    int value = 0;
    EXPECT_TRUE(geometry.mapGetInt("x", &value) && value == 10);
    EXPECT_TRUE(geometry.mapGetInt("y", &value) && value == 20);
    EXPECT_TRUE(geometry.mapGetInt("width", &value) && value == 300);
    EXPECT_TRUE(geometry.mapGetInt("height", &value) && value == 200);
    auto placed = Standalone(1600, 1000, false);
    placed->load(ThroughYaml(place));
    EXPECT_EQ(QRect(10, 20, 300, 200), placed->geometry());
    // Each panel restores its lines a moment after a layout is applied, and a loaded machine
    // can let the first panel's moment pass long before the second's: compare once both have.
    auto restored = [](Plot& plots) {
        for (PlotWidget* plot : plots.GetPlotWidgets()) {
            for (const AxisLineData& line : plot->GetCanvasData().axisData.axisLineList) {
                if (!line.yField.isEmpty() && line.curveName.isEmpty()) {
                    return false;
                }
            }
        }
        return true;
    };
    ASSERT_TRUE(Spin([&] { return restored(*panel) && restored(*again); }));
    // The layout: the same splitters and orientations.
    std::unique_ptr<PlotTemplateData> first(panel->GetCurrentPlotTemplate());
    std::unique_ptr<PlotTemplateData> second(again->GetCurrentPlotTemplate());
    rviz::Config a;
    rviz::Config b;
    PlotConfig writer(nullptr);
    writer.SaveSplitter(first->splitter.get(), a);
    writer.SaveSplitter(second->splitter.get(), b);
    // (sizes differ with the widgets' layout, the sliders follow the live data, and the gap
    // in a line list's numbers closes; everything else is the same)
    rviz::YamlConfigWriter yamlWriter;
    QString textA = yamlWriter.writeString(a);
    QString textB = yamlWriter.writeString(b);
    textA.replace(QRegExp("size:\\n(\\s+)height: \\d+\\n\\s+width: \\d+"), "size");
    textB.replace(QRegExp("size:\\n(\\s+)height: \\d+\\n\\s+width: \\d+"), "size");
    textA.replace(QRegExp("(x(Min|Max)(Range|Value)): [^\\n]+"), "\\1");
    textB.replace(QRegExp("(x(Min|Max)(Range|Value)): [^\\n]+"), "\\1");
    textA.replace(QRegExp("axisLine_\\d+"), "axisLine");
    textB.replace(QRegExp("axisLine_\\d+"), "axisLine");
    EXPECT_EQ(textA, textB);

    // The loaded plot draws all twelve; removed from the front down to four, it offers "Add
    // Line" again, which gives the fifth line the fifth colour.
    PlotWidget* loaded = Named(*again, "Twelve");
    PlotAxisWidget* axis = loaded->GetAxisWidget();
    ASSERT_NE(nullptr, loaded->GetLine(11));
    EXPECT_EQ(nullptr, loaded->GetLine(12));
    while (axis->GetItems().size() > 4) {
        axis->GetItems().first()->GetRemoveButton()->click();
    }
    EXPECT_NE(nullptr, loaded->GetLine(3));
    EXPECT_EQ(nullptr, loaded->GetLine(4));
    EXPECT_EQ(twelve.mid(8), [&] {
        QStringList left;
        for (const AxisLineData& line : loaded->GetCanvasData().axisData.axisLineList) {
            left.append(line.yField);
        }
        return left;
    }());
    ASSERT_TRUE(axis->GetAddLineButton()->isEnabled());
    axis->GetAddLineButton()->click();
    ASSERT_EQ(5, axis->GetItems().size());
    EXPECT_EQ(QColor(PlotAxisWidget::LineColors().at(4)), axis->GetItems().last()->GetColor());
    EXPECT_NE(nullptr, loaded->GetLine(4));
    EXPECT_FALSE(axis->GetAddLineButton()->isEnabled());
}

// An X range given as a number and then switched back to AUTO in one plot's settings: every
// time-series plot keeps the number, the file holds it, and loading it warns of nothing.
TEST_F(PlotPanel, XRangeSwitchedToAutoKeepsItsNumberInEveryPlotAndTheFile)
{
    auto panel = Standalone(1600, 1000, false);
    SplitVertical(panel->GetPlotWidgets().first());
    ASSERT_EQ(2, panel->GetPlotWidgets().size());
    PlotWidget* a = panel->GetPlotWidgets()[0];
    PlotWidget* b = panel->GetPlotWidgets()[1];
    a->SlotSetupBtnClicked();
    PlotSettingDialog* dialog = a->GetSettingDialog();
    PlotSpinBox* range = dialog->GetXRangeBox();
    ASSERT_TRUE(range->GetAuto());
    range->GetEdit()->setFocus();
    range->GetEdit()->setCursorPosition(range->GetEdit()->text().size());
    QTest::keyClick(range->GetEdit(), Qt::Key_Backspace);
    QTest::keyClicks(range->GetEdit(), "30");
    QTest::mouseClick(dialog->GetSaveButton(), Qt::LeftButton);
    for (PlotWidget* plot : {a, b}) {
        EXPECT_FALSE(plot->GetCanvasData().setting.isXRangeAuto);
        EXPECT_EQ(30.0, plot->GetCanvasData().setting.xRange);
    }
    a->SlotSetupBtnClicked();
    range->GetEdit()->setFocus();
    range->GetEdit()->selectAll();
    QTest::keyClick(range->GetEdit(), Qt::Key_Backspace);
    ASSERT_TRUE(range->GetAuto());
    QTest::mouseClick(dialog->GetSaveButton(), Qt::LeftButton);
    for (PlotWidget* plot : {a, b}) {
        EXPECT_TRUE(plot->GetCanvasData().setting.isXRangeAuto);
        EXPECT_EQ(30.0, plot->GetCanvasData().setting.xRange);
    }

    rviz::Config saved;
    panel->save(saved);
    QString yaml;
    const rviz::Config back = ThroughYaml(saved, &yaml);
    EXPECT_EQ(2, yaml.count("xRange: 30")) << yaml.toStdString();
    EXPECT_FALSE(yaml.contains("xRange: 0")) << yaml.toStdString();
    panel.reset();
    auto again = Standalone(1600, 1000, false);
    LogCapture log;
    again->load(back);
    EXPECT_EQ(0, log.Count("\"xRange\"")) << log.Text();
    ASSERT_EQ(2, again->GetPlotWidgets().size());
    for (PlotWidget* plot : again->GetPlotWidgets()) {
        EXPECT_TRUE(plot->GetCanvasData().setting.isXRangeAuto);
        EXPECT_EQ(30.0, plot->GetCanvasData().setting.xRange);
    }
}

// A saved plot of three live lines, loaded, and a line removed before the restored lines have
// their curves and once they draw: every other line goes on drawing into its own curve.
TEST_F(PlotPanel, LineRemovedAtAnyMomentOfARestoreLeavesTheOthersDrawing)
{
    const QStringList three = {"/TopicVehicleInfo/vehicleSpeed", "/TopicVehicleInfo/brake",
                               "/TopicVehicleInfo/throttle"};
    rviz::Config saved;
    {
        auto first = Standalone(1600, 1000, false);
        auto root = std::make_unique<SplitterData>();
        root->orientation = 1;
        root->firstPlot = Canvas("Three", three);
        std::unique_ptr<PlotTemplateData> layout(Layout(std::move(root)));
        first->SetCurrentPlotTemplate(layout.get());
        first->save(saved);
    }
    const rviz::Config back = ThroughYaml(saved);
    // Every line draws into the curve of its position: updates for each index, none beyond.
    auto drawsAll = [](PlotWidget* plot, const QStringList& fields) {
        QSignalSpy updates(plot->GetAxisWidget(), &PlotAxisWidget::SignalUpdateCurve);
        QSet<int> seen;
        const bool all = Spin([&] {
            for (const auto& update : updates) {
                seen.insert(update.at(0).toInt());
            }
            updates.clear();
            return seen.size() >= fields.size();
        });
        const auto& items = plot->GetAxisWidget()->GetItems();
        EXPECT_EQ(fields.size(), items.size());
        EXPECT_EQ(fields.size(), plot->GetCurves().size());
        for (int i = 0; i < items.size() && i < fields.size(); ++i) {
            EXPECT_EQ(i, items[i]->GetCurveIndex());
            EXPECT_EQ(fields[i], items[i]->GetYField());
        }
        for (int index : seen) {
            EXPECT_LT(index, fields.size()) << "a line draws into a curve that is not its own";
        }
        return all && seen.size() == fields.size();
    };

    // Removed at once: the restored lines have no curves yet.
    auto early = Standalone(1600, 1000, false);
    early->load(back);
    PlotWidget* plot = Named(*early, "Three");
    ASSERT_NE(nullptr, plot);
    ASSERT_EQ(3, plot->GetAxisWidget()->GetItems().size());
    ASSERT_TRUE(plot->GetCurves().isEmpty());
    plot->GetAxisWidget()->GetItems()[0]->GetRemoveButton()->click();
    EXPECT_TRUE(drawsAll(plot, three.mid(1)));
    for (const PlotCurve* curve : plot->GetCurves()) {
        EXPECT_GT(curve->dataSize(), 0U);
    }

    // Removed once all three draw.
    auto late = Standalone(1600, 1000, false);
    late->load(back);
    PlotWidget* other = Named(*late, "Three");
    ASSERT_NE(nullptr, other);
    ASSERT_TRUE(drawsAll(other, three));
    other->GetAxisWidget()->GetItems()[1]->GetRemoveButton()->click();
    EXPECT_TRUE(drawsAll(other, {three[0], three[2]}));

    // Saved again: the lines that are left.
    rviz::Config again;
    early->save(again);
    const rviz::Config lines = ThroughYaml(again)
                                   .mapGetChild("PlotPlugin")
                                   .mapGetChild("currentTemplate")
                                   .mapGetChild("splitter")
                                   .mapGetChild("firstPlot")
                                   .mapGetChild("axisLineList");
    QStringList left;
    for (rviz::Config::MapIterator it = lines.mapIterator(); it.isValid(); it.advance()) {
        QString field;
        it.currentChild().mapGetString("yField", &field);
        left.append(field);
    }
    EXPECT_EQ(three.mid(1), left);
}

TEST_F(PlotPanel, LoadedTemplatesBeyondTheListAreWrittenBack)
{
    rviz::Config config;
    rviz::Config list = config.mapMakeChild("PlotPlugin").mapMakeChild("plotTemplateList");
    PlotConfig writer(nullptr);
    for (int i = 0; i < 10; ++i) {
        rviz::Config entry = list.mapMakeChild(QString("plotTemplate_%1").arg(i));
        entry.mapSetValue("templateName", i == 0 ? QString("default") : QString("T%1").arg(i));
        std::unique_ptr<PlotTemplateData> layout(Layout(Chain(0, 1 + i % 3)));
        writer.SaveTemplate(layout.get(), entry);
    }
    auto panel = Standalone(1600, 1000, false);
    LogCapture log;
    panel->load(ThroughYaml(config));
    EXPECT_EQ((QStringList {"default", "T1", "T2", "T3", "T4", "T5", "T6", "T7"}), TemplateNames(*panel));
    EXPECT_EQ(1, log.Count("The template \"T8\" is not listed"));
    EXPECT_EQ(1, log.Count("The template \"T9\" is not listed"));
    // The loaded "default" replaced the built-in one: one plot, "T0".
    panel->GetTemplateWidget()->GetTemplateItems().first()->SignalTemplateItemClicked();
    EXPECT_EQ(QStringList {"T0"}, Titles(*panel));
    EXPECT_FALSE(panel->GetTemplateWidget()->GetSaveAsItem()->isEnabled());

    rviz::Config saved;
    panel->save(saved);
    const rviz::Config back = ThroughYaml(saved).mapGetChild("PlotPlugin").mapGetChild("plotTemplateList");
    QStringList names;
    for (rviz::Config::MapIterator it = back.mapIterator(); it.isValid(); it.advance()) {
        QString name;
        it.currentChild().mapGetString("templateName", &name);
        names.append(name);
    }
    names.sort();
    EXPECT_EQ((QStringList {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "default"}), names);
}

TEST_F(PlotPanel, HandEditedConfigurationsGiveDefaults)
{
    const QString yaml = R"(
Class: tarnview::Plot
Name: Plot
PlotPlugin:
  plotGeometry: {x: 0, y: 0, width: -5, height: 200}
  currentTemplate:
    splitter:
      orientation: 1
      firstPlot:
        setting: {title: Odd, yMin: .nan, yMax: 1e300, xRange: 10, isYMinAuto: false, isYMaxAuto: false}
        size: {width: -5, height: 100}
      secondPlot:
        setting: {title: Fine, yMin: -1, yMax: 1}
)";
    rviz::Config config;
    rviz::YamlConfigReader reader;
    reader.readString(config, yaml);
    ASSERT_FALSE(reader.error());
    auto panel = Standalone(1600, 1000, false);
    LogCapture log;
    panel->load(config);
    ASSERT_EQ((QStringList {"Odd", "Fine"}), Titles(*panel));
    const PlotSetting& odd = Named(*panel, "Odd")->GetCanvasData().setting;
    EXPECT_EQ(PlotSetting().yMin, odd.yMin);
    EXPECT_EQ(PlotSetting().yMax, odd.yMax);
    EXPECT_EQ(-1.0, Named(*panel, "Fine")->GetCanvasData().setting.yMin);
    EXPECT_EQ(1, log.Count("\"yMin\" is .nan"));
    EXPECT_EQ(1, log.Count("\"yMax\" is 1e300"));
    EXPECT_EQ(2, log.Count("\"width\" is -5"));

    // Ten thousand splitters nested in each other.
    rviz::Config deep;
    rviz::Config node = deep.mapMakeChild("PlotPlugin").mapMakeChild("currentTemplate").mapMakeChild("splitter");
    for (int i = 0; i < 10000; ++i) {
        node.mapSetValue("orientation", 1 + i % 2);
        node.mapMakeChild("firstPlot").mapMakeChild("setting").mapSetValue("title", QString("P%1").arg(i));
        node = node.mapMakeChild("firstSplitter");
    }
    panel->load(deep);
    EXPECT_EQ(8, panel->GetPlotWidgets().size());
    EXPECT_FALSE(panel->IsSplitEnable());
    EXPECT_EQ(1, log.Count("a layout holds more than 64 splitters"));
    // Read down to the 64th splitter; the eight plots read are the deepest ones.
    EXPECT_EQ(63, panel->GetRootSplitter()->findChildren<QSplitter*>().size());
}

// ---------------------------------------------------------------------------------------
// A template saved in rviz's own window is in the file rviz writes; the rviz program loads
// that file, lists the template and applies it, and draws the live fields.

namespace {

QImage Screenshot(const QString& path)
{
    const std::string grab = "ffmpeg -loglevel error -y -f x11grab -video_size 1400x1000 -i \"$DISPLAY\"+0,0 "
                             "-frames:v 1 '" + path.toStdString() + "' >/dev/null 2>&1";
    return std::system(grab.c_str()) == 0 ? QImage(path) : QImage();
}

// Pixels of the curves' colours (the default template's four) on the screen.
int CurvePixels(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) < 12 && std::abs(p.green() - colour.green()) < 12 &&
                std::abs(p.blue() - colour.blue()) < 12) {
                ++count;
            }
        }
    }
    return count;
}

// The centre of the template button at the right end of the plot title bar (the widest run
// of its background colour): 8 px margin, the 14 px close button and 4 px spacing to its right.
QPoint TemplateButton(const QImage& image)
{
    const QColor title("#B8B5B2");
    int top = -1;
    int bottom = -1;
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            const bool same = std::abs(p.red() - title.red()) < 4 && std::abs(p.green() - title.green()) < 4 &&
                              std::abs(p.blue() - title.blue()) < 4;
            run = same ? run + 1 : 0;
            if (run >= 100) {
                top = top < 0 ? y : top;
                bottom = y;
                right = std::max(right, x);
            }
        }
    }
    return top < 0 ? QPoint(-1, -1) : QPoint(right - 8 - 14 - 4 - 7, (top + bottom) / 2);
}

// Screenshots every quarter second or so, Qt and ROS served in between, until one shows what
// `done` looks for: that one, or a null image when none did within `milliseconds`.
QImage ScreenshotWhen(const QString& path, const std::function<bool(const QImage&)>& done, int milliseconds)
{
    QImage shot;
    QElapsedTimer since;
    bool due = true;
    const bool seen = Spin(
        [&] {
            if (!due && since.elapsed() < 250) {
                return false;
            }
            due = false;
            since.restart();
            shot = Screenshot(path);
            return !shot.isNull() && done(shot);
        },
        milliseconds);
    return seen ? shot : QImage();
}

bool Near(const QColor& p, const QColor& colour, int tolerance)
{
    return std::abs(p.red() - colour.red()) < tolerance && std::abs(p.green() - colour.green()) < tolerance &&
           std::abs(p.blue() - colour.blue()) < tolerance;
}

// The template list as the screen shows it: the row of its separator line (148 px of #D8D8D8
// between the two entries on top and the templates) and the rows of its dark frame above and
// below; {-1, ...} when no such line is on the screen.
struct TemplateList {
    int left = -1;
    int line = -1;
    int top = -1;
    int bottom = -1;
};

TemplateList FindTemplateList(const QImage& image)
{
    const QColor separator("#D8D8D8");
    const QColor frame(51, 51, 51);
    TemplateList list;
    for (int y = 0; y < image.height() && list.line < 0; ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = Near(image.pixelColor(x, y), separator, 4) ? run + 1 : 0;
            if (run >= 140 && run <= 156 &&
                (x + 1 == image.width() || !Near(image.pixelColor(x + 1, y), separator, 4))) {
                list.left = x + 1 - run;
                list.line = y;
                break;
            }
        }
    }
    if (list.line < 0) {
        return list;
    }
    // A row of the frame: most of the line's columns dark.
    const auto frameRow = [&](int y) {
        int dark = 0;
        for (int x = list.left; x < list.left + 140; ++x) {
            dark += Near(image.pixelColor(x, y), frame, 12) ? 1 : 0;
        }
        return dark >= 120;
    };
    for (int y = list.line - 1; y >= 0 && list.top < 0; --y) {
        list.top = frameRow(y) ? y : -1;
    }
    for (int y = list.line + 1; y < image.height() && list.bottom < 0; ++y) {
        list.bottom = frameRow(y) ? y : -1;
    }
    return list;
}

}  // namespace

TEST_F(PlotPanel, RvizProgramLoadsTheSavedPanelAndDrawsLiveCurves)
{
    // In rviz's own window: the built-in layout, saved as the template "Live", and the
    // configuration written with rviz's own writer.
    Plot* panel = Docked();
    panel->GetDockWidget()->show();
    PlotTemplateWidget* list = panel->GetTemplateWidget();
    list->GetTemplateItems().first()->SignalTemplateItemClicked();
    list->SlotSaveAsSaveButtonClicked("Live");
    const QString file = tarnview_test::OutputPath("plot_panel_saved.rviz");
    ASSERT_TRUE(Window().Frame()->saveDisplayConfig(file));
    list->SlotDeleteButtonClicked("Live");
    std::unique_ptr<PlotTemplateData> one(Layout(std::make_unique<SplitterData>()));
    one->splitter->firstPlot = Canvas("Plot");
    panel->SetCurrentPlotTemplate(one.get());

    // The saved file, read back: the template is listed and applied again.
    rviz::Config config;
    rviz::YamlConfigReader reader;
    reader.readFile(config, file);
    ASSERT_FALSE(reader.error());
    rviz::Config entry;
    const rviz::Config panels = config.mapGetChild("Panels");
    for (int i = 0; i < panels.listLength(); ++i) {
        QString name;
        if (panels.listChildAt(i).mapGetString("Class", &name) && name == "tarnview::Plot") {
            entry = panels.listChildAt(i);
        }
    }
    ASSERT_TRUE(entry.isValid());
    auto reloaded = Standalone(1600, 1000, false);
    reloaded->load(entry);
    ASSERT_EQ((QStringList {"default", "Live"}), TemplateNames(*reloaded));
    EXPECT_EQ((QStringList {"Speed", "Acceleration", "Brake", "Throttle"}), Titles(*reloaded));
    reloaded->SetCurrentPlotTemplate(one.get());
    EXPECT_EQ(QStringList {"Plot"}, Titles(*reloaded));
    reloaded->GetTemplateWidget()->GetTemplateItems().last()->SignalTemplateItemClicked();
    EXPECT_EQ((QStringList {"Speed", "Acceleration", "Brake", "Throttle"}), Titles(*reloaded));
    reloaded.reset();

    // The rviz program on that file (its window placed on the screen's corner): the panel
    // is created by class name and draws the publishers' fields.
    rviz::Config window = config.mapGetChild("Window Geometry");
    window.mapSetValue("Width", 1400);
    window.mapSetValue("Height", 1000);
    window.mapSetValue("X", 0);
    window.mapSetValue("Y", 0);
    const std::string programFile = tarnview_test::OutputPath("plot_panel_program.rviz").toStdString();
    rviz::YamlConfigWriter writer;
    writer.writeFile(config, QString::fromStdString(programFile));
    ASSERT_FALSE(writer.error());
    Window().Frame()->hide();

    const std::string log = tarnview_test::OutputPath("plot_panel_program.log").toStdString();
    const pid_t child = tarnview_test::StartRviz(programFile, "rviz_plot", log);
    ASSERT_GE(child, 0);
    int status = 0;
    bool exited = false;
    const bool ready = tarnview_test::WaitForRviz(child, "rviz_plot", [] { SpinFor(250); }, status, exited);
    EXPECT_TRUE(ready);
    QImage first;
    QImage second;
    // Every curve of the template drawn.
    const auto allCurves = [](const QImage& image) {
        for (const char* colour : {"#77A0F0", "#009DA5", "#F8CF49", "#596077"}) {
            if (CurvePixels(image, QColor(colour)) <= 20) {
                return false;
            }
        }
        return true;
    };
    if (ready) {
        // The curves hand over their points once a second: drawn, then moved on.
        first = ScreenshotWhen(tarnview_test::OutputPath("plot_panel_rviz_1.png"), allCurves, 60000);
        if (!first.isNull()) {
            second = ScreenshotWhen(
                tarnview_test::OutputPath("plot_panel_rviz_2.png"),
                [&](const QImage& image) { return image != first && allCurves(image); }, 30000);
        }
        // The template button of the panel's title bar, clicked: the template list opens there,
        // listing as many templates ("default" and the saved "Live") as entries above its line
        // ("Save as Template" and "Template Settings"), so the line is in its middle.
        const QPoint button = TemplateButton(second);
        EXPECT_GE(button.x(), 0);
        if (button.x() >= 0) {
            EXPECT_LT(FindTemplateList(second).line, 0) << "the template list is open before the click";
            const std::string click = "xdotool mousemove --sync " + std::to_string(button.x()) + " " +
                                      std::to_string(button.y()) + " click 1 >/dev/null 2>&1";
            EXPECT_EQ(0, std::system(click.c_str()));
            const QImage opened = ScreenshotWhen(
                tarnview_test::OutputPath("plot_panel_rviz_list.png"),
                [](const QImage& image) { return FindTemplateList(image).line >= 0; }, 10000);
            // (No ASSERT here: the rviz program is stopped below.)
            EXPECT_FALSE(opened.isNull()) << "the click opened no template list";
            const TemplateList list = FindTemplateList(opened);
            if (list.line >= 0) {
                EXPECT_LT(std::abs(list.left - button.x()), 60) << list.left << " " << button.x();
                EXPECT_GE(list.top, 0);
                EXPECT_GT(list.bottom, list.line);
                EXPECT_LE(std::abs((list.bottom - list.line) - (list.line - list.top)), 3)
                    << list.top << " " << list.line << " " << list.bottom;
            }
        }
    }
    if (!exited) {
        tarnview_test::StopRviz(child, status);
    }
    Window().Frame()->show();
    const std::string output = tarnview_test::ReadTextFile(log);
    EXPECT_FALSE(exited) << output;
    for (const std::string& line : tarnview_test::PluginErrors(output)) {
        ADD_FAILURE() << line;
    }
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // Every curve of the template is drawn, and the picture moves between the shots.
    for (const char* colour : {"#77A0F0", "#009DA5", "#F8CF49", "#596077"}) {
        EXPECT_GT(CurvePixels(first, QColor(colour)), 20) << colour;
        EXPECT_GT(CurvePixels(second, QColor(colour)), 20) << colour;
    }
    EXPECT_NE(first, second);
}
