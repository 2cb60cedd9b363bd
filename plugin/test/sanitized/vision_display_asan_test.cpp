// The camera vision display built with AddressSanitizer (the vision sources compiled into
// this program): a display whose four items play a real HEVC stream from two roscpp
// publishers (two items sharing each camera's decoder) loses one item while playing and
// is then destroyed while the streams go on; nothing of it is touched after it is gone,
// and no block of it is left behind (the leak check at exit).
#include <atomic>
#include <limits>
#include <chrono>
#include <string>
#include <thread>

#include <QApplication>
#include <custom/Video.h>
#include <gtest/gtest.h>
#include <ros/ros.h>
#include <rviz/display_group.h>
#include <rviz/visualization_manager.h>

#include "qbx_vision/display/qbx_vision_display.h"
#include "qbx_vision/display/qbx_vision_property.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/wall/total_widget.h"
#include "qbx_vision/wall/video_control_widget.h"
#include "qbx_vision/wall/videos_widget.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_test_host.h"
#include "support/video_publisher.h"

using namespace tarnview;

namespace {

using tarnview_test::VideoPublisher;

} // namespace

TEST(VisionDisplayAsan, FourPlayingItemsAreTornDownClean)
{
    Q_INIT_RESOURCE(video_wall);
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    tarnview_test::HevcTestStream stream;
    tarnview_test::HevcTestStreamOptions options;
    options.width = 320;
    options.height = 180;
    options.frames = 30;
    options.gopSize = 15;
    std::string error;
    ASSERT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;
    VideoPublisher front("/asan_test/front", stream);
    VideoPublisher rear("/asan_test/rear", stream);

    // Made and added the way rviz adds a display of a plug-in class (the class loader
    // would load the ordinary, uninstrumented library).
    auto* display = new QbxVisionDisplay();
    display->setClassId("tarnview::QbxVisionDisplay");
    host.Manager()->addDisplay(display, true);
    display->setName("Vision");
    for (int i = 0; i < 4; ++i) {
        display->GetAssociatedWidget()->AddVideoWidget();
    }
    ASSERT_EQ(display->GetVisionItems().size(), 4u);
    const char* topics[] = {"/asan_test/front", "/asan_test/front", "/asan_test/rear", "/asan_test/rear"};
    for (size_t i = 0; i < 4; ++i) {
        display->GetVisionItems()[i]->SetTopic(topics[i], "custom/Video");
    }
    auto allShown = [&]() {
        for (const auto& item : display->GetVisionItems()) {
            if (!item->GetImageRender()->IsNewFrameShown()) {
                return false;
            }
        }
        return true;
    };
    // Pictures reach every cell (the render loop of the host calls the display's update).
    ASSERT_TRUE(host.WaitFor(allShown, 30000)) << "not every item showed a decoded picture";
    host.ProcessEvents(500);

    // One item of the shared front decoder goes while the streams play; the others go on.
    display->GetAssociatedWidget()->GetTotalWidget()->GetVideosWidget()->Cells().at(0)->SubItem();
    host.ProcessEvents(100);
    ASSERT_EQ(display->GetVisionItems().size(), 3u);
    for (const auto& item : display->GetVisionItems()) {
        item->ClearImageDisplay();
    }
    ASSERT_TRUE(host.WaitFor(allShown, 30000)) << "the remaining items stopped after one was removed";

    // The whole display goes while frames and status reports are still under way; queued
    // deliveries and the decoders' threads must find nothing of it afterwards.
    host.Manager()->getRootDisplayGroup()->takeDisplay(display);
    delete display;
    host.ProcessEvents(1500);
}

// The video grid given pages outside the contract (0, and values beyond int): the first
// index of the page shown never goes below 0, so no cell is read outside the list.
TEST(VisionDisplayAsan, VideoGridPagesOutsideTheRangeReadNoCell)
{
    Q_INIT_RESOURCE(video_wall);
    tarnview_test::RvizTestHost::Get();
    VideosWidget wall;
    wall.Init();
    wall.SetCreatePopupPanelCallback([](const QString&, QWidget*) -> rviz::PanelDockWidget* { return nullptr; });
    for (int i = 0; i < 6; ++i) {
        wall.Add();
    }
    const unsigned int largeInt = static_cast<unsigned int>(std::numeric_limits<int>::max());
    const struct {
        unsigned int page;
        int shown;
    } cases[] = {{0U, 1}, {largeInt, 2}, {largeInt + 1U, 2}, {std::numeric_limits<unsigned int>::max(), 2}, {0U, 1}};
    for (const auto& c : cases) {
        wall.SetPage(c.page);
        EXPECT_EQ(wall.GetCurrentPage(), c.shown) << c.page;
        EXPECT_EQ(wall.IndexOfFirstWidgetInLayout(), (c.shown - 1) * 4) << c.page;
    }
    wall.SetState(VideosWidget::FULL_SCREEN);
    wall.SetPage(0);
    EXPECT_EQ(wall.GetCurrentPage(), 1);
}
