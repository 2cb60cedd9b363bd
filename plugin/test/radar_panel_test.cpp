// The radar displays' floating "Detail Panel" in rviz's own main window (which gives them a
// window manager and so a dock): the table's rows and texts, the cell delegates' marks, and
// the dock's life with the "Detail Panel" switch and the display's enabling; messages come
// from roscpp publishers through a static transform "map" -> "radar_front".
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>
#include <ros/ros.h>
#include <rviz/frame_manager.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/properties/vector_property.h>
#include <rviz/visualization_frame.h>
#include <rviz/visualization_manager.h>

#include "radar_common/radar_info_widget.h"
#include "radar_common/radar_item_delegate.h"
#include "radar_detect/radar_detect_display.h"
#include "radar_detect/radar_detect_visual.h"
#include "radar_track/radar_track_display.h"
#include "support/display_test_helpers.h"
#include "support/publish_until.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"

namespace {

using tarnview::RadarDetectDisplay;
using tarnview::RadarTrackDisplay;
using tarnview_test::RvizMainWindow;

RvizMainWindow& Window()
{
    return RvizMainWindow::Open(tarnview_test::MainWindowConfig(
        {}, "map", "rviz/Orbit",
        {"Distance: 60", "Focal Point:", "  X: 20", "  Y: 0", "  Z: 0", "Pitch: 0.9", "Yaw: 3.6",
         "Near Clip Distance: 0.01", "Target Frame: <Fixed Frame>"}));
}

// Whether the delegate paints the cell (header `name`, text `text`) in the warning style.
template <class Delegate>
bool Marked(const QString& name, const QString& text)
{
    // Marked paints one cell through a real delegate onto a white image and reads the pixel at (1,
    // 1), which lies inside the 80x24 cell rect. Because the image starts white, a delegate that
    // draws no background leaves that pixel white. Only a fill of exactly #FFF2F1 counts as the
    // warning style.
    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderLabels({name});
    model.setItem(0, 0, new QStandardItem(text));
    Delegate delegate;
    QImage image(80, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 80, 24);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    return QColor(image.pixel(1, 1)) == QColor("#FFF2F1");
}

TEST(RadarCellDelegateTest, MarksValuesOutsideTheirRange)
{
    Window();
    struct Case {
        const char* name;
        const char* text;
        bool marked;
    };
    // Each pair of rows probes one bound. "50000" is clear and "50000.5" is marked, so the x limit
    // is inclusive. ax accepts -25.6 but marks 25.56, so its range is not symmetric. Empty and
    // non-numeric texts are never marked. "nan" is marked for x but not for orientation. A header
    // the delegate does not know is never marked.
    const Case track[] = {
        {"x", "50000", false},    {"x", "50000.5", true},  {"ax", "-25.6", false}, {"ax", "-25.61", true},
        {"ax", "25.56", true},    {"length", "0", false},  {"length", "-0.1", true}, {"height", "51.2", true},
        {"rcs", "1e+09", false},  {"x", "", false},        {"x", "abc", false},    {"x", "nan", true},
        {"vy", "inf", true},      {"orientation", "nan", false}, {"unknown", "1e9", false},
    };
    for (const Case& c : track) {
        EXPECT_EQ(Marked<tarnview::RadarTrackItemDelegate>(c.name, c.text), c.marked) << c.name << " " << c.text;
    }
    // The detect delegate has its own limits. vy passes at 64 but not at 64.5, and ax at 100 is
    // not marked, unlike the track delegate.
    const Case detect[] = {
        {"vy", "64", false}, {"vy", "64.5", true}, {"ax", "100", false}, {"x", "-50000.5", true}, {"rcs", "1e9", false},
    };
    for (const Case& c : detect) {
        EXPECT_EQ(Marked<tarnview::RadarDetectItemDelegate>(c.name, c.text), c.marked) << c.name << " " << c.text;
    }
    // These calls check the numeric rule directly, without painting. The ax upper bound lies
    // between 25.55 and 25.56. A NaN x is invalid, and z has no limit at all.
    tarnview::RadarTrackItemDelegate delegate;
    EXPECT_FALSE(delegate.IsDataInvalid("ax", -25.6f));
    EXPECT_FALSE(delegate.IsDataInvalid("ax", 25.55f));
    EXPECT_TRUE(delegate.IsDataInvalid("ax", 25.56f));
    EXPECT_TRUE(delegate.IsDataInvalid("x", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(delegate.IsDataInvalid("z", 1e9f));
}

// Detections builds a message in the radar_front frame with count detections. Row i gets x = x +
// i, so Detections(20) puts 20 in row 19. It gets y cycling from -3 to 3 and id = i % 256 to fit
// the uint8_t field.
custom::RadarDetectArray::Ptr Detections(size_t count, float x = 1.0f)
{
    custom::RadarDetectArray::Ptr msg(new custom::RadarDetectArray);
    msg->header.frame_id = "radar_front";
    for (size_t i = 0; i < count; ++i) {
        custom::RadarDetect d;
        d.id = static_cast<uint8_t>(i % 256);
        d.x = x + static_cast<float>(i);
        d.y = static_cast<float>(i % 7) - 3.0f;
        d.vx = 1.0f;
        d.existProbability = 100;
        msg->detectList.push_back(d);
    }
    return msg;
}

TEST(RadarInfoWidgetTest, RowsAreFixedAndOnlyTextsChange)
{
    Window();
    tarnview::RadarInfoWidget widget;
    widget.InitializeForDetect();
    QStandardItemModel* model = widget.GetModel();
    // The detect table has 250 rows and 12 columns from the start. Rows exist before any message,
    // so unfilled cells hold empty text rather than null items.
    ASSERT_EQ(model->rowCount(), 250);
    ASSERT_EQ(model->columnCount(), 12);
    EXPECT_EQ(model->horizontalHeaderItem(11)->text(), "ambiguity");
    EXPECT_EQ(model->item(249, 11)->text(), "");
    EXPECT_EQ(model->item(3, 3)->textAlignment(), Qt::AlignCenter);
    EXPECT_EQ(widget.GetTableView()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(widget.GetTableView()->selectionMode(), QAbstractItemView::NoSelection);

    // Texts use six significant digits: 12.345678 shows as "12.3457". Column 0 is id, column 1 is
    // x, and column 7 shows existProbability.
    auto msg = Detections(20);
    msg->detectList[0].x = 12.345678f;
    msg->detectList[0].id = 7;
    widget.ShowMsg(boost::shared_ptr<const custom::RadarDetectArray>(msg));
    EXPECT_EQ(model->item(0, 1)->text(), "12.3457");
    EXPECT_EQ(model->item(0, 0)->text(), "7");
    EXPECT_EQ(model->item(0, 7)->text(), "100");
    EXPECT_EQ(model->item(19, 1)->text(), "20");
    // A shorter message blanks every cell of the rows it no longer fills, here rows 10 to 19,
    // instead of leaving old values.
    widget.ShowMsg(boost::shared_ptr<const custom::RadarDetectArray>(Detections(10)));
    for (int row = 10; row < 20; ++row) {
        for (int column = 0; column < 12; ++column) {
            EXPECT_EQ(model->item(row, column)->text(), "") << row << "," << column;
        }
    }
    EXPECT_EQ(model->item(9, 1)->text(), "10");
    // Extra detections are dropped rather than adding rows. Row 249 holds the 250th detection,
    // whose x is 1 + 249 = 250.
    widget.ShowMsg(boost::shared_ptr<const custom::RadarDetectArray>(Detections(300)));
    EXPECT_EQ(model->rowCount(), 250);
    EXPECT_EQ(model->item(249, 1)->text(), "250");
    auto big = Detections(1);
    big->detectList[0].x = 1234567.0f;
    // At six significant digits, 1234567 switches to exponent form, "1.23457e+06".
    widget.ShowMsg(boost::shared_ptr<const custom::RadarDetectArray>(big));
    EXPECT_EQ(model->item(0, 1)->text(), "1.23457e+06");

    // The track table has 100 rows and 20 columns. Given 101 default tracks, it fills only rows 0
    // to 99. Row 99 therefore shows the default id 0.
    tarnview::RadarInfoWidget tracks;
    tracks.InitializeForTrack();
    EXPECT_EQ(tracks.GetModel()->rowCount(), 100);
    ASSERT_EQ(tracks.GetModel()->columnCount(), 20);
    EXPECT_EQ(tracks.GetModel()->horizontalHeaderItem(19)->text(), "trackType");
    custom::RadarTrackArray::Ptr trackMsg(new custom::RadarTrackArray);
    trackMsg->trackList.resize(101);
    trackMsg->trackList[0].ax = 25.56f;
    trackMsg->trackList[0].underpassProbability = 0.5f;
    trackMsg->trackList[0].trackType = 3;
    // Column 6 is ax, column 14 is underpassProbability and column 19 is trackType. An
    // out-of-range ax is still written as text; only the delegate marks it.
    tracks.ShowMsg(boost::shared_ptr<const custom::RadarTrackArray>(trackMsg));
    EXPECT_EQ(tracks.GetModel()->item(0, 6)->text(), "25.56");
    EXPECT_EQ(tracks.GetModel()->item(0, 14)->text(), "0.5");
    EXPECT_EQ(tracks.GetModel()->item(0, 19)->text(), "3");
    EXPECT_EQ(tracks.GetModel()->item(99, 0)->text(), "0");
}

class RadarPanelTest : public ::testing::Test {
protected:
    // The static transform is published once for the whole suite. Whether radar_front resolves
    // within the wait is stored in resolved. Each test then asserts that flag first, so a missing
    // transform fails every test plainly instead of timing out later.
    static void SetUpTestSuite()
    {
        Window();
        tarnview_test::PublishStaticTransform("map", "radar_front", 1.0, 0.0, 0.0);
        rviz::VisualizationManager* manager = Window().Manager();
        resolved = Window().WaitFor([manager]() { return tarnview_test::FrameResolves(manager, "radar_front"); }, 10000);
    }

    static bool resolved;
};
bool RadarPanelTest::resolved = false;

TEST_F(RadarPanelTest, DockFollowsTheSwitchTheDisplayAndItsCloseButton)
{
    ASSERT_TRUE(resolved);
    rviz::VisualizationManager* manager = Window().Manager();
    auto* display =
        dynamic_cast<RadarDetectDisplay*>(manager->createDisplay("tarnview::RadarDetectDisplay", "detect", true));
    ASSERT_NE(display, nullptr);
    // The dock exists as soon as the display is created, even with the panel switch off. It is
    // floating, hidden and sized 1650x250.
    rviz::PanelDockWidget* dock = display->GetInfoPanelDock();
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->size(), QSize(1650, 250));
    // The dock's title follows the Topic property, so it changes as soon as the topic is set.
    display->subProp("Topic")->setValue("/radar_panel/detect");
    EXPECT_EQ(dock->windowTitle(), "RadarDetectArray(/radar_panel/detect)");

    ros::NodeHandle nh;
    ros::Publisher publisher = nh.advertise<custom::RadarDetectArray>("/radar_panel/detect", 10);
    // The test publishes only once the display has subscribed. roscpp does not deliver messages
    // published before a subscriber connects.
    Window().WaitFor([&] { return publisher.getNumSubscribers() > 0; }, 5000);
    auto msg = Detections(3);
    msg->detectList[1].x = 50000.5f;  // rejected by the visual, marked in the table
    msg->header.stamp = ros::Time(0);

    // Off: the table is not updated.
    publisher.publish(msg);
    // The display's visual keeps 2 of the 3 detections, because x = 50000.5 is out of range. With
    // the switch off, row 0 of the table stays empty even though the message arrived.
    Window().WaitFor([&] { return display->GetVisual()->GetValidCount() == 2; }, 3000);
    EXPECT_EQ(display->GetInfoWidget()->GetModel()->item(0, 1)->text(), "");

    // Turning the switch on shows the dock at once. The same message is then published again so
    // the table fills.
    display->subProp("Detail Panel")->setValue(true);
    EXPECT_TRUE(dock->isVisible());
    publisher.publish(msg);
    ASSERT_TRUE(Window().WaitFor([&] { return display->GetInfoWidget()->GetModel()->item(1, 1)->text() == "50000.5"; },
                                 3000));
    // Disabling the display hides the dock. Re-enabling it shows the dock again, because the
    // Detail Panel switch is still on. The calls to ProcessEvents let the queued changes take
    // effect before each check.
    display->setEnabled(false);
    Window().ProcessEvents(20);
    EXPECT_FALSE(dock->isVisible());
    display->setEnabled(true);
    Window().ProcessEvents(20);
    EXPECT_TRUE(dock->isVisible());

    // The dock's close button switches the panel off.
    Q_EMIT dock->closed();
    Window().ProcessEvents(20);
    EXPECT_FALSE(display->subProp("Detail Panel")->getValue().toBool());
    EXPECT_FALSE(dock->isVisible());
    // The display is deleted and events are processed before the next test creates its own
    // displays.
    delete display;
    Window().ProcessEvents(20);
}

TEST_F(RadarPanelTest, BothDisplaysWithThePanelAndAMarkedCell)
{
    ASSERT_TRUE(resolved);
    rviz::VisualizationManager* manager = Window().Manager();
    auto* detect =
        dynamic_cast<RadarDetectDisplay*>(manager->createDisplay("tarnview::RadarDetectDisplay", "detect", true));
    auto* track =
        dynamic_cast<RadarTrackDisplay*>(manager->createDisplay("tarnview::RadarTrackDisplay", "track", true));
    ASSERT_NE(detect, nullptr);
    ASSERT_NE(track, nullptr);
    detect->subProp("Topic")->setValue("/radar_shot/detect");
    track->subProp("Topic")->setValue("/radar_shot/track");
    detect->subProp("Velocity")->setValue(true);
    detect->subProp("Info")->setValue(true);
    track->subProp("Velocity")->setValue(true);
    track->subProp("Info")->setValue(true);
    track->subProp("Detail Panel")->setValue(true);
    // The track dock is placed along the bottom-left edge of the main window at 980x250, so both
    // the window and the panel can be grabbed to images.
    track->GetInfoPanelDock()->setGeometry(Window().Frame()->geometry().left() + 20,
                                           Window().Frame()->geometry().bottom() - 260, 980, 250);

    ros::NodeHandle nh;
    ros::Publisher detectPublisher = nh.advertise<custom::RadarDetectArray>("/radar_shot/detect", 10);
    ros::Publisher trackPublisher = nh.advertise<custom::RadarTrackArray>("/radar_shot/track", 10);
    Window().WaitFor(
        [&] { return detectPublisher.getNumSubscribers() > 0 && trackPublisher.getNumSubscribers() > 0; }, 5000);
    // Detections(12, 8.0f) gives x from 8 to 19, all in range, so the detect visual should count
    // all 12 as valid.
    auto detections = Detections(12, 8.0f);
    custom::RadarTrackArray::Ptr tracks(new custom::RadarTrackArray);
    tracks->header.frame_id = "radar_front";
    // The four tracks sit at x = 10, 18, 26 and 34 and alternate between y = 4 and y = -4.
    for (int i = 0; i < 4; ++i) {
        custom::RadarTrack t;
        t.id = static_cast<uint8_t>(i + 1);
        t.x = 10.0f + 8.0f * static_cast<float>(i);
        t.y = (i % 2 == 0) ? 4.0f : -4.0f;
        t.vx = 3.0f;
        t.vy = 1.0f;
        t.length = 4.5f;
        t.width = 2.0f;
        t.height = 1.6f;
        t.orientation = 0.3f;
        tracks->trackList.push_back(t);
    }
    tracks->trackList[2].ax = 25.56f;  // out of range: not drawn, marked in the table
    // The first function publishes both messages and returns true. The second ends the sends once
    // track row 2 shows ax 25.56 and all 12 detections are valid.
    tarnview_test::SendUntil(
        [&] {
            detectPublisher.publish(detections);
            trackPublisher.publish(tracks);
            return true;
        },
        [&] {
            return track->GetInfoWidget()->GetModel()->item(2, 6)->text() == "25.56" &&
                   detect->GetVisual()->GetValidCount() == 12;
        },
        20, 250);
    // SendUntil's result is not checked, so this expectation is what fails the test if the track
    // table never filled.
    EXPECT_EQ(track->GetInfoWidget()->GetModel()->item(2, 6)->text(), "25.56");
    // Events are processed for 600 before grabbing, so both displays and the panel are drawn in
    // the saved images.
    Window().ProcessEvents(600);
    tarnview_test::GrabWidgetToPng(Window().Frame(), tarnview_test::OutputPath("radar_displays_main.png"));
    tarnview_test::GrabWidgetToPng(track->GetInfoPanelDock(), tarnview_test::OutputPath("radar_track_panel.png"));
}

}  // namespace
