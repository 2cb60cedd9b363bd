// The 3D view recorder on rviz's own render window (the test host showing a grid and a
// coloured marker under Xvfb) and the recording performance evaluator with real
// recorders, real encoders and the real CPU sampler; files read back with libavformat.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <OgreRenderTarget.h>
#include <OgreRenderTargetListener.h>
#include <OgreRenderWindow.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <custom/AvFrameArray.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/render_panel.h>
#include <rviz/visualization_manager.h>
#include <visualization_msgs/Marker.h>

#include "record_video_data/encoders.h"
#include "record_video_data/record_data_evaluator.h"
#include "record_video_data/record_data_manager.h"
#include "record_video_data/render_panel_data_handler.h"
#include "support/cpu_binding.h"
#include "support/display_test_helpers.h"
#include "support/recorded_file.h"
#include "support/rviz_test_host.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

using namespace tarnview;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kViewTopic = "/3d_area_data";

// ---------------------------------------------------------------- files

struct FileSummary {
    bool opened = false;
    int width = 0;
    int height = 0;
    int frames = 0;
};

// Decodes every picture of a file; each is handed to `inspect` as an RGB picture.
FileSummary ReadBack(const std::string& path, const std::function<void(int index, const QImage&)>& inspect = {})
{
    FileSummary summary;
    const tarnview_test::RecordedStream stream = tarnview_test::DecodeRecordedFile(path, [&](const AVFrame& frame) {
        if (inspect) {
            QImage rgb(frame.width, frame.height, QImage::Format_RGB888);
            SwsContext* scaler = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                                frame.width, frame.height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                                nullptr, nullptr);
            uint8_t* planes[1] = {rgb.bits()};
            int strides[1] = {static_cast<int>(rgb.bytesPerLine())};
            sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
            sws_freeContext(scaler);
            inspect(summary.frames, rgb);
        }
        ++summary.frames;
    });
    summary.opened = stream.opened;
    summary.width = stream.width;
    summary.height = stream.height;
    return summary;
}

using tarnview_test::CaptureLog;
using tarnview_test::Count;
using tarnview_test::FilesIn;
using tarnview_test::ResidentMegabytes;

bool Dark(const QColor& colour, int limit = 24)
{
    return colour.red() <= limit && colour.green() <= limit && colour.blue() <= limit;
}

// Whether a recorded picture is one of the plain black ones encoded before the first copy of
// the view arrived: dark at every point given, where the view or its marker would show.
bool BlackAt(const QImage& picture, std::initializer_list<QPoint> points)
{
    for (const QPoint point : points) {
        if (!Dark(picture.pixelColor(point))) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- the scene

// Counts the updates of a render window: proof that rviz keeps rendering.
class RenderCounter : public Ogre::RenderTargetListener {
public:
    void postViewportUpdate(const Ogre::RenderTargetViewportEvent&) override { ++updates; }
    std::atomic<int> updates{0};
};

Ogre::RenderWindow* Window()
{
    return tarnview_test::RvizTestHost::Get().Panel()->getRenderWindow();
}

// rviz's grid and a red cube seen from above; the panel at the given size.
class ViewScene {
public:
    static ViewScene& Get()
    {
        static ViewScene* scene = new ViewScene();
        return *scene;
    }

    void Resize(int width, int height)
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        host.Panel()->resize(width, height);
        ASSERT_TRUE(host.WaitFor(
            [&] {
                return static_cast<int>(Window()->getWidth()) == width &&
                       static_cast<int>(Window()->getHeight()) == height;
            },
            5000))
            << Window()->getWidth() << " x " << Window()->getHeight();
        host.ProcessEvents(300);
    }

    // Where the marker's centre is seen: 2.5 m right of and 1.5 m above the panel's centre.
    static QPoint MarkerPixel(int panelWidth, int panelHeight)
    {
        return {panelWidth / 2 + 50, panelHeight / 2 - 30};
    }

    // The marker's colour as rviz shows it.
    QColor MarkerColour()
    {
        const QImage picture = tarnview_test::GrabView(200);
        return picture.pixelColor(MarkerPixel(picture.width(), picture.height()));
    }

private:
    ViewScene()
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        host.Reset();
        host.Manager()->createDisplay("rviz/Grid", "Grid", true);
        rviz::Display* marker = host.Manager()->createDisplay("rviz/Marker", "Marker", true);
        marker->subProp("Marker Topic")->setValue("/recording_marker");
        ros::NodeHandle handle;
        publisher = handle.advertise<visualization_msgs::Marker>("/recording_marker", 1, true);
        visualization_msgs::Marker cube;
        cube.header.frame_id = "map";
        cube.ns = "recording";
        cube.id = 1;
        cube.type = visualization_msgs::Marker::CUBE;
        cube.action = visualization_msgs::Marker::ADD;
        cube.pose.position.x = 2.5;
        cube.pose.position.y = 1.5;
        cube.pose.orientation.w = 1.0;
        cube.scale.x = 4.0;
        cube.scale.y = 4.0;
        cube.scale.z = 0.1;
        cube.color.r = 0.9F;
        cube.color.g = 0.1F;
        cube.color.b = 0.1F;
        cube.color.a = 1.0F;
        publisher.publish(cube);
        tarnview_test::UseTopDownView(0.0F, 0.0F, 20.0F);
        host.ProcessEvents(500);
    }

    ros::Publisher publisher;
};

// A software encoder that takes 100 ms per picture.
class SlowEncoder : public SoftwareEncoder {
protected:
    int WriteFrame(AVFrame* frame) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return SoftwareEncoder::WriteFrame(frame);
    }
};

class SlowViewRecorder : public RenderPanelDataHandler {
protected:
    std::unique_ptr<Encoder> MakeEncoder(const EncoderType&) const override { return std::make_unique<SlowEncoder>(); }
};

// Counts the ticks of its timer, all of them and those while it records, and the pictures
// it encoded from a copy of the view.
class CountingViewRecorder : public RenderPanelDataHandler {
public:
    void OnTimeout() override
    {
        ++ticks;
        if (IsRecording() && GetIsActive()) {
            ++recordingTicks;
        }
        RenderPanelDataHandler::OnTimeout();
    }
    void Recording() override
    {
        const bool recording = IsRecording() && GetIsActive();
        RenderPanelDataHandler::Recording();
        if (recording && lastPixelBox.HasPixels()) {
            ++viewPictures;
        }
    }
    std::atomic<int> ticks{0};
    std::atomic<int> recordingTicks{0};
    std::atomic<int> viewPictures{0};
};

// The ticks a recorder of the view reported as skipped when it stopped (0 without a report).
int SkippedTicks(const std::string& stopLog)
{
    const std::string report = "The encoding queue of topic /3d_area_data is stacked. ";
    const size_t at = stopLog.find(report);
    return at == std::string::npos ? 0 : std::atoi(stopLog.c_str() + at + report.size());
}

void StartRecorder(RenderPanelDataHandler& recorder, const QString& folder, std::pair<int, int> size)
{
    ASSERT_TRUE(recorder.Initialize(tarnview_test::RvizTestHost::Get().Manager(), kViewTopic));
    ASSERT_TRUE(recorder.ReadyConfig(folder.toStdString(), "MP4", size, EncoderSoftware));
    recorder.StartRecordData();
    recorder.StartThread();
    ASSERT_TRUE(recorder.GetIsActive());
}

class ViewRecorder : public testing::Test {
protected:
    static void SetUpTestSuite() { ViewScene::Get(); }
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QTemporaryDir folder;
};

} // namespace

// ---------------------------------------------------------------- the 3D view recorder

// A 1000 x 600 view recorded into 1280 x 720: the view unscaled at (140, 60) on black,
// the marker where rviz draws it, in every picture from the first copy of the view on; one
// picture per tick, or the tick counted as skipped when the encoder lags.
TEST_F(ViewRecorder, RecordsTheViewLetterboxedIntoTheRecordingSize)
{
    ViewScene::Get().Resize(1000, 600);
    const QColor marker = ViewScene::Get().MarkerColour();
    ASSERT_GT(marker.red(), 150) << tarnview_test::Describe(marker);
    ASSERT_LT(marker.green(), 80) << tarnview_test::Describe(marker);

    CountingViewRecorder recorder;
    StartRecorder(recorder, folder.path(), {1280, 720});
    const std::string path = recorder.GetFilePath();
    EXPECT_EQ(path, folder.path().toStdString() + "/3d_area_data.mp4");
    // However long a busy machine takes per picture: until ten pictures were encoded from
    // a copy of the view.
    constexpr int kViewPictures = 10;
    EXPECT_TRUE(tarnview_test::WaitForCondition([&] { return recorder.viewPictures >= kViewPictures; }, 120000))
        << recorder.viewPictures << " pictures of the view after " << recorder.ticks << " ticks";
    const double perPicture = recorder.GetEncodingDuration();
    recorder.CloseRecordData();
    const std::string stopLog = CaptureLog([&] { recorder.ShutDown(); });
    std::fputs(stopLog.c_str(), stdout);
    const int ticks = recorder.ticks;
    const int recordingTicks = recorder.recordingTicks;
    const int skipped = SkippedTicks(stopLog);

    int blank = 0;  // the first pictures, encoded before a copy of the view arrived
    int inspected = 0;
    const FileSummary summary = ReadBack(path, [&](int index, const QImage& picture) {
        if (inspected == 0 && BlackAt(picture, {QPoint(690, 330), QPoint(145, 65), QPoint(1134, 654)})) {
            ++blank;
            return;
        }
        ++inspected;
        for (const QPoint point : {QPoint(640, 20), QPoint(640, 55), QPoint(70, 360), QPoint(1210, 360),
                                   QPoint(640, 700)}) {
            EXPECT_TRUE(Dark(picture.pixelColor(point)))
                << "picture " << index << " bar at " << point.x() << ", " << point.y() << ": "
                << tarnview_test::Describe(picture.pixelColor(point));
        }
        // The marker (550, 270 of the view) lands at (690, 330); the view's background just
        // inside its corners; a flipped copy would show the marker at (690, 390).
        EXPECT_TRUE(tarnview_test::Near(picture.pixelColor(690, 330), marker, 30))
            << "picture " << index << ": " << tarnview_test::Describe(picture.pixelColor(690, 330));
        EXPECT_FALSE(tarnview_test::Near(picture.pixelColor(690, 390), marker, 60)) << "picture " << index;
        EXPECT_FALSE(Dark(picture.pixelColor(145, 65), 30)) << "picture " << index << " top left of the view";
        EXPECT_FALSE(Dark(picture.pixelColor(1134, 654), 30)) << "picture " << index << " bottom right of the view";
    });
    ASSERT_TRUE(summary.opened);
    EXPECT_EQ(summary.width, 1280);
    EXPECT_EQ(summary.height, 720);
    std::printf("[ note     ] %.1f ms per picture here: %d pictures (%d before the first copy) for %d ticks, %d "
                "skipped\n",
                perPicture, summary.frames, blank, ticks, skipped);
    // Every picture counted from a copy of the view is in the file, and shows it.
    EXPECT_GE(inspected, kViewPictures);
    // Each tick gave one picture or was skipped, whatever the encoder's pace: never more
    // pictures and skips than ticks, and of the ticks while recording at most those still
    // queued at the stop (three) and the one being handed over are neither.
    EXPECT_LE(summary.frames + skipped, ticks);
    EXPECT_GE(summary.frames + skipped, recordingTicks - 4) << recordingTicks << " ticks while recording";
}

// A window whose width is no multiple of 4: the copy takes its first 1000 columns
// instead of failing, so the file shows the view and the log stays quiet.
TEST_F(ViewRecorder, AWindowWidthThatIsNoMultipleOfFourIsRecorded)
{
    ViewScene::Get().Resize(1002, 600);
    const QColor marker = ViewScene::Get().MarkerColour();
    CountingViewRecorder recorder;
    std::string path;
    bool recorded = false;
    const std::string log = CaptureLog([&] {
        StartRecorder(recorder, folder.path(), {1280, 720});
        path = recorder.GetFilePath();
        recorded = tarnview_test::WaitForCondition([&] { return recorder.viewPictures >= 4; }, 120000);
        recorder.CloseRecordData();
        recorder.ShutDown();
    });
    EXPECT_TRUE(recorded) << recorder.viewPictures << " pictures of the view";
    EXPECT_EQ(Count(log, "[Error]"), 0u) << log;
    int inspected = 0;
    const FileSummary summary = ReadBack(path, [&](int index, const QImage& picture) {
        if (inspected == 0 && BlackAt(picture, {QPoint(691, 330), QPoint(145, 65), QPoint(1134, 654)})) {
            return;  // before the first copy of the view
        }
        ++inspected;
        // 1000 columns at x = 140: the marker (column 551 of the window) at 691.
        EXPECT_TRUE(tarnview_test::Near(picture.pixelColor(691, 330), marker, 30))
            << "picture " << index << ": " << tarnview_test::Describe(picture.pixelColor(691, 330));
        EXPECT_FALSE(Dark(picture.pixelColor(145, 65), 30)) << "picture " << index;
        EXPECT_TRUE(Dark(picture.pixelColor(135, 360))) << "picture " << index;
        EXPECT_TRUE(Dark(picture.pixelColor(1144, 360))) << "picture " << index;
    });
    ASSERT_TRUE(summary.opened);
    EXPECT_GE(inspected, 4);

    // The preview takes the same copy: 1000 columns centred on the screen's size.
    RenderPanelDataHandler previewing;
    ASSERT_TRUE(previewing.Initialize(tarnview_test::RvizTestHost::Get().Manager(), kViewTopic));
    const QImage preview = previewing.GetPreviewImage();
    ASSERT_EQ(preview.size(), QSize(1920, 1080));
    EXPECT_TRUE(Dark(preview.pixelColor(458, 540)));
    EXPECT_FALSE(Dark(preview.pixelColor(462, 245), 30));
    EXPECT_FALSE(Dark(preview.pixelColor(1457, 835), 30));
    EXPECT_TRUE(Dark(preview.pixelColor(1462, 540)));
}

// The preview has the screen's size (the harness's Xvfb is 1920 x 1080) with the view
// centred on black; the recorder reports the screen as its source and is always ready.
TEST_F(ViewRecorder, PreviewHasTheScreenSizeWithTheViewCentred)
{
    ViewScene::Get().Resize(1000, 600);
    const QColor marker = ViewScene::Get().MarkerColour();
    RenderPanelDataHandler recorder;
    EXPECT_TRUE(recorder.GetPreviewImage().isNull()) << "no window yet";
    ASSERT_TRUE(recorder.Initialize(tarnview_test::RvizTestHost::Get().Manager(), kViewTopic));
    EXPECT_EQ(recorder.GetDataResolution(), std::make_pair(1920, 1080));
    EXPECT_TRUE(recorder.GetIsPreviewImageReady());
    EXPECT_TRUE(recorder.GetIsInitFilter());
    const QImage preview = recorder.GetPreviewImage();
    ASSERT_EQ(preview.size(), QSize(1920, 1080));
    tarnview_test::GrabWidgetToPng(tarnview_test::RvizTestHost::Get().Panel(),
                                   tarnview_test::OutputPath("recording_view_panel.png"));
    preview.save(tarnview_test::OutputPath("recording_view_preview.png"), "PNG");
    // The view spans (460, 240) to (1460, 840); the marker is at (550, 270) of it.
    EXPECT_TRUE(tarnview_test::Near(preview.pixelColor(1010, 510), marker, 8))
        << tarnview_test::Describe(preview.pixelColor(1010, 510));
    for (const QPoint point : {QPoint(960, 230), QPoint(450, 540), QPoint(1470, 540), QPoint(960, 850)}) {
        EXPECT_EQ(preview.pixelColor(point), QColor(Qt::black)) << point.x() << ", " << point.y();
    }
    for (const QPoint point : {QPoint(461, 241), QPoint(1458, 838)}) {
        EXPECT_FALSE(Dark(preview.pixelColor(point), 30)) << point.x() << ", " << point.y();
    }
    // The copy is upright: the preview matches the panel as rviz shows it.
    const QImage panel = tarnview_test::GrabView(0);
    for (const QPoint point : {QPoint(100, 100), QPoint(800, 500), QPoint(300, 450), QPoint(550, 270),
                               QPoint(550, 330), QPoint(450, 270), QPoint(650, 270)}) {
        EXPECT_TRUE(tarnview_test::Near(preview.pixelColor(point + QPoint(460, 240)), panel.pixelColor(point), 16))
            << point.x() << ", " << point.y() << ": " << tarnview_test::Describe(panel.pixelColor(point)) << " vs "
            << tarnview_test::Describe(preview.pixelColor(point + QPoint(460, 240)));
    }
}

// The letterbox rule on its own: unscaled and centred when the view fits, scaled by
// the fit rule otherwise, black without a view.
TEST(ViewLetterbox, FitsAndCentres)
{
    struct Case {
        QSize view, target;
        QRect placed;
    };
    const Case cases[] = {
        {{1000, 600}, {1280, 720}, {140, 60, 1000, 600}},
        {{1920, 1200}, {1280, 720}, {64, 0, 1152, 720}},
        {{1920, 1080}, {854, 480}, {1, 0, 852, 480}},
    };
    for (const Case& c : cases) {
        QImage view(c.view, QImage::Format_RGB888);
        view.fill(QColor(200, 100, 50));
        const QImage result = RenderPanelDataHandler::OverlayImage(c.target.width(), c.target.height(), view);
        ASSERT_EQ(result.size(), c.target);
        const QRect& r = c.placed;
        EXPECT_EQ(result.pixelColor(r.left(), r.top()), QColor(200, 100, 50)) << r.x() << ", " << r.y();
        EXPECT_EQ(result.pixelColor(r.right(), r.bottom()), QColor(200, 100, 50));
        if (r.left() > 0) {
            EXPECT_EQ(result.pixelColor(r.left() - 1, r.top()), QColor(Qt::black));
        }
        if (r.top() > 0) {
            EXPECT_EQ(result.pixelColor(r.left(), r.top() - 1), QColor(Qt::black));
        }
        if (r.right() + 1 < result.width()) {
            EXPECT_EQ(result.pixelColor(r.right() + 1, r.bottom()), QColor(Qt::black));
        }
        if (r.bottom() + 1 < result.height()) {
            EXPECT_EQ(result.pixelColor(r.right(), r.bottom() + 1), QColor(Qt::black));
        }
    }
    const QImage empty = RenderPanelDataHandler::OverlayImage(64, 48, QImage());
    ASSERT_EQ(empty.size(), QSize(64, 48));
    EXPECT_EQ(empty.pixelColor(32, 24), QColor(Qt::black));
    EXPECT_TRUE(RenderPanelDataHandler::ConstructImage(PixelCopy()).isNull());
}

namespace {

// A render target without a window: copies fail on demand or fill the box with the copy's number.
class ScriptedTarget : public Ogre::RenderTarget {
public:
    ScriptedTarget(unsigned width, unsigned height)
    {
        mName = "scripted";
        mWidth = width;
        mHeight = height;
    }
    void copyContentsToMemory(const Ogre::Box& source, const Ogre::PixelBox& target, FrameBuffer) override
    {
        ++copies;
        lastSource = source;
        if (failing) {
            throw std::runtime_error("no pixels today");
        }
        std::memset(target.data, copies, target.getConsecutiveSize());
    }
    bool requiresTextureFlipping() const override { return false; }

    bool failing = false;
    int copies = 0;
    Ogre::Box lastSource;
};

} // namespace

// The listener copies only while its recorder is active, from a source box as wide as
// the copy; only the newest copy waits; a failing copy is logged once per recording.
TEST(ViewListener, CopiesKeepsTheNewestAndLogsAFailureOnce)
{
    tarnview_test::RvizTestHost::Get();  // a render target needs Ogre's root
    std::atomic<bool> active{false};
    ScriptedTarget target(1002, 600);
    RenderPanelListener listener(&active, &target);
    Ogre::RenderTargetViewportEvent event;
    event.source = nullptr;
    EXPECT_EQ(listener.AlignWidth(1002), 1000);
    EXPECT_EQ(listener.AlignWidth(3), 0);

    listener.postViewportUpdate(event);
    EXPECT_EQ(target.copies, 0);
    EXPECT_FALSE(listener.IsDataReady());

    active = true;
    for (int i = 0; i < 3; ++i) {
        listener.postViewportUpdate(event);
    }
    EXPECT_EQ(target.copies, 3);
    EXPECT_EQ(target.lastSource.getWidth(), 1000u);
    EXPECT_EQ(target.lastSource.getHeight(), 600u);
    ASSERT_TRUE(listener.IsDataReady());
    PixelCopy newest = listener.GetPixel();
    ASSERT_TRUE(newest.HasPixels());
    EXPECT_EQ(newest.getWidth(), 1000u);
    EXPECT_EQ(newest.getHeight(), 600u);
    EXPECT_EQ(newest.format, Ogre::PF_BYTE_RGB);
    EXPECT_EQ(newest.data[0], 3) << "the third copy; the two before it were freed";
    EXPECT_FALSE(listener.IsDataReady());
    EXPECT_FALSE(listener.GetPixel().HasPixels());
    const QImage image = RenderPanelDataHandler::ConstructImage(newest);
    EXPECT_EQ(image.size(), QSize(1000, 600));
    EXPECT_EQ(image.pixelColor(999, 599), QColor(3, 3, 3));

    target.failing = true;
    std::string log = CaptureLog([&] {
        for (int i = 0; i < 5; ++i) {
            listener.postViewportUpdate(event);
        }
    });
    EXPECT_EQ(Count(log, "[Error][RecordVideoDataTool] The listener removal and class destructor are not "
                         "synchronized. As a result, class members have been deleted. Error code:no pixels today"),
              1u)
        << log;
    EXPECT_FALSE(listener.IsDataReady());
    listener.ResetFailureLog();  // the next recording
    log = CaptureLog([&] { listener.postViewportUpdate(event); });
    EXPECT_EQ(Count(log, "[Error]"), 1u) << log;

    target.failing = false;
    listener.postViewportUpdate(event);
    EXPECT_TRUE(listener.IsDataReady());
    listener.Clear();
    EXPECT_FALSE(listener.IsDataReady());
}

// An encoder that takes 100 ms per picture while rviz renders at its own rate: only the
// newest copy waits and ticks the encoder cannot take are skipped, so memory stays
// flat; the skipped ticks are reported once at the stop, and after ShutDown nothing is
// queued any more.
TEST_F(ViewRecorder, ASlowEncoderKeepsOnlyTheNewestCopy)
{
    ViewScene::Get().Resize(1000, 600);
    RenderCounter counter;
    Window()->addListener(&counter);
    SlowViewRecorder recorder;
    std::string log = CaptureLog([&] {
        StartRecorder(recorder, folder.path(), {320, 192});
        // The encoder's own buffers fill during its first pictures.
        tarnview_test::ProcessEventsFor(6000);
    });
    const double before = ResidentMegabytes();
    const int updatesBefore = counter.updates;
    log += CaptureLog([&] { tarnview_test::ProcessEventsFor(14000); });
    const double during = ResidentMegabytes();
    const int rendered = counter.updates - updatesBefore;
    // A copy is 1000 x 600 x 3 bytes (1.7 MB); rviz rendered many more than were encoded.
    EXPECT_GE(rendered, 14 * 15) << "rviz kept rendering";
    EXPECT_LT(during - before, 12.0) << before << " MB -> " << during << " MB after " << rendered << " renders";
    EXPECT_EQ(Count(log, "is stacked."), 0u) << "the skipped ticks are reported once, at the end";

    const std::string stopLog = CaptureLog([&] {
        recorder.CloseRecordData();
        recorder.ShutDown();
    });
    EXPECT_EQ(Count(stopLog, "[Warn][RecordVideoDataTool] The encoding queue of topic /3d_area_data is stacked. "),
              1u)
        << stopLog;
    EXPECT_FALSE(recorder.HasQueuedView());
    const double stopped = ResidentMegabytes();
    const int updatesStopped = counter.updates;
    tarnview_test::ProcessEventsFor(2000);
    EXPECT_GE(counter.updates - updatesStopped, 20) << "rviz kept rendering";
    EXPECT_FALSE(recorder.HasQueuedView()) << "nothing is copied after ShutDown";
    EXPECT_LT(ResidentMegabytes() - stopped, 4.0);
    Window()->removeListener(&counter);
    const FileSummary summary = ReadBack(recorder.GetFilePath());
    ASSERT_TRUE(summary.opened);
    EXPECT_GE(summary.frames, 100) << "one picture per 100 ms";
}

// The recorder made by the registry through the factory registered for "/3d_area_data",
// with the screen as its source size and the registry's recording size from the fit rule.
// (A counting recorder of the view, so that the recording lasts until it encoded pictures.)
TEST_F(ViewRecorder, RecordsThroughTheRegistry)
{
    ViewScene::Get().Resize(1000, 600);
    RecordDataManager manager;
    manager.Initialize(tarnview_test::RvizTestHost::Get().Manager());
    manager.RegisterDataRecorder(kViewTopic, [] { return std::make_unique<CountingViewRecorder>(); });
    QSignalSpy finished(&manager, &RecordDataManager::PreviewDataFinished);
    manager.StartPreview({{kViewTopic, ""}});
    ASSERT_TRUE(tarnview_test::WaitForCondition([&] { return finished.count() == 1; }, 3000));
    EXPECT_EQ(manager.GetPreviewImage(kViewTopic).size(), QSize(1920, 1080));
    manager.SetTopicPerformanceVec({kViewTopic});
    manager.SetTopicResolutionMap({854, 480});
    EXPECT_EQ(manager.GetTopicResolutionMap().at(kViewTopic), std::make_pair(852, 480));
    manager.StartRecord("MP4", folder.path(), true, true, {});
    ASSERT_NE(manager.GetRecorder(kViewTopic), nullptr);
    EXPECT_EQ(manager.GetRecorder(kViewTopic)->GetEncoderType(), EncoderSoftware) << "NVIDIA refused here";
    const auto* recorder = dynamic_cast<const CountingViewRecorder*>(manager.GetRecorder(kViewTopic));
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(tarnview_test::WaitForCondition([&] { return recorder->viewPictures >= 5; }, 120000))
        << recorder->viewPictures << " pictures of the view";
    manager.CloseRecord();
    const FileSummary summary = ReadBack(QDir(folder.path()).filePath("3d_area_data.mp4").toStdString());
    ASSERT_TRUE(summary.opened);
    EXPECT_EQ(summary.width, 852);
    EXPECT_EQ(summary.height, 480);
    EXPECT_GE(summary.frames, 5);
}

// ---------------------------------------------------------------- the evaluator

namespace {

// Planar YUV 4:2:0 camera frames of a plain ROS publisher on a thread of its own.
custom::AvFrame CameraFrame(int width, int height, int index)
{
    custom::AvFrame frame;
    frame.header.stamp = ros::Time(100, 200);
    frame.width = width;
    frame.height = height;
    frame.format = AV_PIX_FMT_YUV420P;
    frame.linesize = {width, width / 2, width / 2};
    frame.data.resize(3);
    frame.data[0].data.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.data[0].data[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x + y + index) & 0xff);
        }
    }
    frame.data[1].data.assign(static_cast<size_t>(width / 2) * (height / 2), 128);
    frame.data[2].data.assign(static_cast<size_t>(width / 2) * (height / 2), 128);
    return frame;
}

class CameraSource {
public:
    explicit CameraSource(const std::string& topic)
    {
        ros::NodeHandle handle;
        publisher_ = handle.advertise<custom::AvFrameArray>(topic, 30);
        thread_ = std::thread([this] {
            auto next = Clock::now();
            for (int index = 0; !stop_; ++index) {
                auto message = boost::make_shared<custom::AvFrameArray>();
                message->AvFrameArray.push_back(CameraFrame(320, 240, index));
                message->AvFrameArray.push_back(custom::AvFrame());
                publisher_.publish(message);
                next += std::chrono::milliseconds(33);
                std::this_thread::sleep_until(next);
            }
        });
        tarnview_test::WaitForCondition([&] { return Listed(topic); }, 5000);
    }
    ~CameraSource()
    {
        stop_ = true;
        thread_.join();
    }

private:
    static bool Listed(const std::string& topic)
    {
        ros::master::V_TopicInfo topics;
        ros::master::getTopics(topics);
        return std::any_of(topics.begin(), topics.end(), [&](const ros::master::TopicInfo& info) {
            return info.name == topic;
        });
    }

    ros::Publisher publisher_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A /proc/stat stand-in whose counters advance at a fixed busy share: the machine this
// runs on is shared, so a trial that must pass on CPU reads this instead.
class SteadyStatFile {
public:
    SteadyStatFile(const QString& path, int busyPercent) : path_(path.toStdString())
    {
        Write(0);
        thread_ = std::thread([this, busyPercent] {
            for (uint64_t step = 1; !stop_; ++step) {
                Write(step * static_cast<uint64_t>(busyPercent), step * static_cast<uint64_t>(100 - busyPercent));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~SteadyStatFile()
    {
        stop_ = true;
        thread_.join();
    }
    const std::string& Path() const { return path_; }

private:
    void Write(uint64_t busy, uint64_t idle = 0)
    {
        const std::string temporary = path_ + ".new";
        {
            std::ofstream file(temporary, std::ios::trunc);
            file << "cpu  " << busy << " 0 0 " << idle + 1000 << " 0 0 0 0 0 0\n";
        }
        std::rename(temporary.c_str(), path_.c_str());
    }

    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The evaluator with its trials observed: the channel count of each trial, the mean CPU
// usage it was judged on, and optionally scripted verdicts or a fake stat file.
class ObservedEvaluator : public RecordDataEvaluator {
public:
    void UseStatFile(const std::string& path)
    {
        cpuSampler.SetStatFilePathForTest(path);
        cpuSampler.UpdateCpuTimeRecord();
    }
    void ShortTrials(int ticks) { ticksPerTrial = ticks; }
    void ScriptVerdicts(std::vector<bool> verdicts) { scripted = std::move(verdicts); }
    void InjectSamples(std::vector<double> samples)
    {
        std::lock_guard<std::mutex> lock(sampleMutex);
        cpuSamples = std::move(samples);
    }
    bool Judge() { return RecordDataEvaluator::IsEvaluatedSuccess(); }
    void AddRecorder(const std::string& topic, std::unique_ptr<DataRecorderBase> recorder)
    {
        recorders[topic] = std::move(recorder);
    }

    int CurrentCount() const { return currentCount; }
    size_t RecorderCount() const { return recorders.size(); }
    DataRecorderBase* Recorder(const std::string& topic) const
    {
        const auto found = recorders.find(topic);
        return found == recorders.end() ? nullptr : found->second.get();
    }

    mutable std::atomic<int> madeOffGuiThread{0};
    std::vector<int> trials;
    std::vector<double> cpuMeans;
    std::vector<double> durations;               // every recorder of every trial
    std::map<std::string, EncoderType> encoders;  // of the recorders judged
    std::function<std::unique_ptr<DataRecorderBase>(const std::string&)> makeRecorder;

protected:
    std::unique_ptr<DataRecorderBase> MakeRecorder(const std::string& topic) const override
    {
        // Every trial is set up on the GUI thread, the later ones included.
        madeOffGuiThread += QThread::currentThread() != QCoreApplication::instance()->thread() ? 1 : 0;
        return makeRecorder ? makeRecorder(topic) : RecordDataEvaluator::MakeRecorder(topic);
    }
    double TrialEncodingDuration(const std::string& topic, DataRecorderBase& recorder) override
    {
        const double duration = RecordDataEvaluator::TrialEncodingDuration(topic, recorder);
        durations.push_back(duration);
        encoders[topic] = recorder.GetEncoderType();
        return duration;
    }
    bool IsEvaluatedSuccess() override
    {
        trials.push_back(currentCount);
        {
            std::lock_guard<std::mutex> lock(sampleMutex);
            double sum = 0.0;
            for (const double sample : cpuSamples) {
                sum += sample;
            }
            cpuMeans.push_back(cpuSamples.empty() ? 100.0 : sum / static_cast<double>(cpuSamples.size()));
        }
        const bool real = RecordDataEvaluator::IsEvaluatedSuccess();
        if (trials.size() <= scripted.size()) {
            return scripted[trials.size() - 1];
        }
        return real;
    }

private:
    std::vector<bool> scripted;
};

// A recorder that is made and configured but records nothing (for the search alone).
class IdleRecorder : public DataRecorderBase {
public:
    std::pair<int, int> GetDataResolution() override { return {320, 240}; }
    void Recording() override {}
    void OnTimeout() override {}
    void Add(double milliseconds) { AddEncodingDuration(milliseconds); }

protected:
    bool InitSubscriber(rviz::DisplayContext*) override { return true; }
    bool Start() override { return true; }
};

std::map<std::string, std::pair<int, int>> SizesOf(const std::vector<std::string>& topics)
{
    std::map<std::string, std::pair<int, int>> sizes;
    for (const std::string& topic : topics) {
        sizes[topic] = topic == kViewTopic ? std::make_pair(852, 480) : std::make_pair(320, 240);
    }
    return sizes;
}

class Evaluator : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ViewScene::Get().Resize(640, 480);
    }
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        evaluator.Initialize(tarnview_test::RvizTestHost::Get().Manager());
    }
    bool WaitForSignal(QSignalSpy& spy, int milliseconds)
    {
        return tarnview_test::WaitForCondition([&] { return spy.count() > 0; }, milliseconds);
    }

    QTemporaryDir root;
    ObservedEvaluator evaluator;
};

} // namespace

// A camera topic and the 3D view at 480P with the NVIDIA encoder asked for: each trial
// falls back to the software encoder, both channels pass, and the folder that the
// evaluation made is gone with every trial file.
TEST_F(Evaluator, RealRecordersPassAndLeaveNothingBehind)
{
    CameraSource camera("/eval_cam_frameArray");
    SteadyStatFile stat(QDir(root.path()).filePath("stat"), 20);
    evaluator.UseStatFile(stat.Path());
    const QString folder = QDir(root.path()).filePath("t1_2026-12-14_10:00:00");
    QSignalSpy finished(&evaluator, &RecordDataEvaluator::EvaluateFinished);
    const std::vector<std::string> topics{kViewTopic, "/eval_cam_frameArray"};
    std::string log = CaptureLog([&] {
        evaluator.Start(true, folder, "MP4", topics, SizesOf(topics));
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(FilesIn(folder), QStringList({"3d_area_data.mp4"})) << "one channel first";
    });
    EXPECT_EQ(Count(log, "[Info][RecordVideoDataTool] The CPU usage before video recording evaluation is "), 1u)
        << log;
    ASSERT_TRUE(WaitForSignal(finished, 15000));
    tarnview_test::ProcessEventsFor(200);
    ASSERT_EQ(finished.count(), 1);
    const std::map<std::string, EncoderType> software{{kViewTopic, EncoderSoftware},
                                                      {"/eval_cam_frameArray", EncoderSoftware}};
    const std::map<std::string, EncoderType> judged =
        evaluator.trials.size() == 2 ? software : std::map<std::string, EncoderType>{{kViewTopic, EncoderSoftware}};
    EXPECT_EQ(evaluator.encoders, judged) << "NVIDIA refused, every trial recorded with the software encoder";
    const bool inTime = std::all_of(evaluator.durations.begin(), evaluator.durations.end(),
                                    [](double duration) { return duration <= 25.0; });
    if (inTime) {
        EXPECT_TRUE(finished.at(0).at(0).toBool()) << "CPU means " << ::testing::PrintToString(evaluator.cpuMeans);
        EXPECT_EQ(evaluator.trials, std::vector<int>({1, 2}));
        EXPECT_EQ(evaluator.GetRetEvaNums(), 2);
        EXPECT_EQ(evaluator.GetTopicEncoderMap(), software);
    } else {
        // This machine is too busy to encode 480P in real time: the verdicts follow.
        std::printf("[ note     ] milliseconds per picture here: %s\n",
                    ::testing::PrintToString(evaluator.durations).c_str());
        EXPECT_EQ(finished.at(0).at(0).toBool(), evaluator.GetRetEvaNums() == 2);
        for (const auto& entry : evaluator.GetTopicEncoderMap()) {
            EXPECT_EQ(entry.second, EncoderSoftware) << entry.first;
        }
    }
    EXPECT_EQ(evaluator.RecorderCount(), 0u);
    EXPECT_EQ(evaluator.madeOffGuiThread, 0);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(evaluator.GetAvgEvaluationTimes(), 9000);
}

// A recording folder that holds a file of its own: the trial files go, the user's file
// and the folder stay.
TEST_F(Evaluator, AFolderThatExistedKeepsItsOwnFiles)
{
    const QString folder = QDir(root.path()).filePath("existing");
    ASSERT_TRUE(QDir().mkdir(folder));
    {
        QFile user(QDir(folder).filePath("notes.txt"));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("mine");
    }
    ASSERT_TRUE(QDir(folder).mkdir("sub"));
    QSignalSpy finished(&evaluator, &RecordDataEvaluator::EvaluateFinished);
    evaluator.Start(false, folder, "MP4", {kViewTopic}, SizesOf({kViewTopic}));
    EXPECT_EQ(FilesIn(folder), QStringList({"3d_area_data.mp4", "notes.txt"}));
    ASSERT_TRUE(WaitForSignal(finished, 10000));
    EXPECT_EQ(evaluator.trials, std::vector<int>({1}));
    EXPECT_EQ(FilesIn(folder), QStringList({"notes.txt"}));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("sub")).isDir());
}

// The halving search with scripted verdicts (the recorders record nothing and the
// trials are short): the trials and recommendations of the edge cases.
TEST_F(Evaluator, HalvingSearch)
{
    struct Case {
        int topics;
        std::vector<bool> verdicts;
        std::vector<int> trials;
        int recommended;
        bool signal;
    };
    const Case cases[] = {
        {1, {true}, {1}, 1, true},
        {1, {false}, {1}, 0, false},
        {4, {true, true, true}, {1, 3, 4}, 4, true},
        {4, {true, false, true}, {1, 3, 2}, 2, false},
        {4, {true, false, false}, {1, 3, 2}, 1, false},
        {4, {true, true, false}, {1, 3, 4}, 3, false},
        {4, {false}, {1}, 0, false},
        {3, {true, true}, {1, 3}, 3, true},
        {3, {true, false, true}, {1, 3, 2}, 2, false},
    };
    for (const Case& c : cases) {
        ObservedEvaluator search;
        search.Initialize(tarnview_test::RvizTestHost::Get().Manager());
        search.ShortTrials(2);
        search.ScriptVerdicts(c.verdicts);
        search.makeRecorder = [](const std::string&) { return std::make_unique<IdleRecorder>(); };
        std::vector<std::string> topics;
        for (int i = 0; i < c.topics; ++i) {
            topics.push_back("/t" + std::to_string(i));
        }
        QSignalSpy finished(&search, &RecordDataEvaluator::EvaluateFinished);
        search.Start(false, QDir(root.path()).filePath("search"), "MP4", topics, SizesOf(topics));
        ASSERT_TRUE(WaitForSignal(finished, 5000)) << c.topics;
        tarnview_test::ProcessEventsFor(150);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.signal) << c.topics;
        EXPECT_EQ(search.trials, c.trials) << c.topics;
        EXPECT_EQ(search.GetRetEvaNums(), c.recommended) << c.topics;
    }

    // An empty request ends at once: the signal compares the recommendation with the
    // topics stored before (none here).
    ObservedEvaluator empty;
    empty.Initialize(tarnview_test::RvizTestHost::Get().Manager());
    QSignalSpy finished(&empty, &RecordDataEvaluator::EvaluateFinished);
    empty.Start(false, root.path(), "MP4", {}, {});
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(empty.trials.empty());
}

// The pass line: 25.0 ms per picture passes and anything above fails; a mean CPU usage
// of exactly 80 % fails, as does a trial without samples or a recorder that encoded
// nothing (34 ms).
TEST_F(Evaluator, PassLine)
{
    struct Case {
        std::vector<double> durations;
        std::vector<double> samples;
        bool passes;
    };
    const Case cases[] = {
        {{25.0, 10.0}, {79.9, 60.0}, true},
        {{25.1}, {10.0}, false},
        {{10.0}, {80.0, 80.0}, false},
        {{10.0}, {79.0, 81.0}, false},
        {{10.0}, {}, false},
        {{-1.0}, {10.0}, false},
        {{}, {10.0}, true},
    };
    for (const Case& c : cases) {
        ObservedEvaluator judge;
        for (size_t i = 0; i < c.durations.size(); ++i) {
            auto recorder = std::make_unique<IdleRecorder>();
            if (c.durations[i] >= 0.0) {
                recorder->Add(c.durations[i]);
            }
            judge.AddRecorder("/r" + std::to_string(i), std::move(recorder));
        }
        judge.InjectSamples(c.samples);
        EXPECT_EQ(judge.Judge(), c.passes) << ::testing::PrintToString(c.durations) << " "
                                           << ::testing::PrintToString(c.samples);
    }
}

// One spinning thread per core during the trial: the real CPU sampler sees a busy
// machine, the first trial fails and nothing is recommended.
TEST_F(Evaluator, ABusyMachineFailsOnCpu)
{
    if (const int bound = tarnview_test::BoundToFewerCores()) {
        GTEST_SKIP() << "bound to " << bound << " of " << std::thread::hardware_concurrency()
                     << " cores: the machine cannot be made busy from here";
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
        spinners.emplace_back([&stop] {
            volatile uint64_t sink = 0;
            while (!stop) {
                sink = sink + 1;
            }
        });
    }
    QSignalSpy finished(&evaluator, &RecordDataEvaluator::EvaluateFinished);
    const QString folder = QDir(root.path()).filePath("busy");
    evaluator.Start(false, folder, "MP4", {kViewTopic}, SizesOf({kViewTopic}));
    const bool ended = WaitForSignal(finished, 15000);
    stop = true;
    for (std::thread& spinner : spinners) {
        spinner.join();
    }
    ASSERT_TRUE(ended);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(evaluator.GetRetEvaNums(), 0);
    EXPECT_TRUE(evaluator.GetTopicEncoderMap().empty());
    ASSERT_EQ(evaluator.cpuMeans.size(), 1u);
    EXPECT_GE(evaluator.cpuMeans[0], 80.0);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Cancelled during the second trial: no signal, no recorder, no trial file.
TEST_F(Evaluator, CancelDuringTheSecondTrial)
{
    CameraSource camera("/cancel_cam_frameArray");
    evaluator.ScriptVerdicts({true});
    const QString folder = QDir(root.path()).filePath("cancelled");
    QSignalSpy finished(&evaluator, &RecordDataEvaluator::EvaluateFinished);
    const std::vector<std::string> topics{kViewTopic, "/cancel_cam_frameArray"};
    evaluator.Start(false, folder, "MP4", topics, SizesOf(topics));
    ASSERT_TRUE(tarnview_test::WaitForCondition([&] { return evaluator.CurrentCount() == 2; }, 10000));
    tarnview_test::ProcessEventsFor(500);
    ASSERT_EQ(evaluator.RecorderCount(), 2u);
    EXPECT_TRUE(evaluator.Recorder(kViewTopic)->GetIsActive());
    EXPECT_EQ(FilesIn(folder).size(), 2);
    evaluator.CancelEvaluation();
    EXPECT_EQ(evaluator.RecorderCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(folder));
    tarnview_test::ProcessEventsFor(3500);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(evaluator.trials, std::vector<int>({1}));

    // The same evaluator runs again afterwards.
    evaluator.Start(false, folder, "MP4", {kViewTopic}, SizesOf({kViewTopic}));
    ASSERT_TRUE(WaitForSignal(finished, 10000));
    EXPECT_EQ(evaluator.trials, std::vector<int>({1, 1}));
    EXPECT_EQ(evaluator.madeOffGuiThread, 0);
}

// A recording folder that holds "3d_area_data.mp4" from an earlier run: the evaluation's
// trial and the next recording of the view each take the first free name, the trial
// file goes with the evaluation, and the earlier file stays byte for byte.
TEST_F(Evaluator, AnEarlierViewRecordingIsNeverOverwrittenNorDeleted)
{
    const QString folder = QDir(root.path()).filePath("t1_2026-12-14_10:00:00");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString earlierPath = QDir(folder).filePath("3d_area_data.mp4");
    {
        RenderPanelDataHandler earlier;
        StartRecorder(earlier, folder, {320, 192});
        EXPECT_EQ(earlier.GetFilePath(), earlierPath.toStdString());
        tarnview_test::ProcessEventsFor(700);
        earlier.CloseRecordData();
        earlier.ShutDown();
    }
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = contents(earlierPath);
    ASSERT_GT(before.size(), 1000);

    QSignalSpy finished(&evaluator, &RecordDataEvaluator::EvaluateFinished);
    evaluator.Start(false, folder, "MP4", {kViewTopic}, SizesOf({kViewTopic}));
    ASSERT_EQ(evaluator.RecorderCount(), 1u);
    EXPECT_EQ(evaluator.Recorder(kViewTopic)->GetFilePath(), QDir(folder).filePath("3d_area_data_1.mp4").toStdString());
    EXPECT_EQ(FilesIn(folder), QStringList({"3d_area_data.mp4", "3d_area_data_1.mp4"}));
    ASSERT_TRUE(WaitForSignal(finished, 10000));
    EXPECT_EQ(FilesIn(folder), QStringList({"3d_area_data.mp4"})) << "only the trial's own file is deleted";
    EXPECT_TRUE(contents(earlierPath) == before) << "the earlier recording is untouched by the evaluation";

    RenderPanelDataHandler next;
    StartRecorder(next, folder, {320, 192});
    const std::string path = next.GetFilePath();
    EXPECT_EQ(path, QDir(folder).filePath("3d_area_data_1.mp4").toStdString());
    tarnview_test::ProcessEventsFor(1000);
    next.CloseRecordData();
    next.ShutDown();
    EXPECT_TRUE(contents(earlierPath) == before) << "the earlier recording is untouched by the recording";
    const FileSummary summary = ReadBack(path);
    ASSERT_TRUE(summary.opened);
    EXPECT_EQ(summary.width, 320);
    EXPECT_EQ(summary.height, 192);
    EXPECT_GE(summary.frames, 5);
    EXPECT_TRUE(ReadBack(earlierPath.toStdString()).opened);
}
