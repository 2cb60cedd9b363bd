// The recorders on real topics: camera frame arrays published in this process (by the
// vision pipeline's own frame-array publisher and by plain ROS publishers), recorded
// by VisionDataHandler through the registry at 30 pictures a second, and the files
// read back with libavformat.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <custom/AvFrameArray.h>
#include <ros/ros.h>
#include <rviz/visualization_manager.h>

#include "qbx_vision/aliases/rename_data.h"
#include "qbx_vision/pipeline/custom_frame_array_data.h"
#include "record_video_data/encoders.h"
#include "record_video_data/preview_grid.h"
#include "record_video_data/record_data_manager.h"
#include "record_video_data/render_panel_data_handler.h"
#include "record_video_data/vision_data_handler.h"
#include "support/hevc_test_stream.h"
#include "support/recorded_file.h"
#include "support/rviz_test_host.h"
#include "ui_kit/label.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace tarnview;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kCameraKind = "Camera Image";
const char* const kViewKind = "/3d_area_data";

// ---------------------------------------------------------------- pictures

// Planar YUV 4:2:0: left half dark and textured, right half bright.
custom::AvFrame CameraFrame(int width, int height, int index, uint32_t sec = 12, uint32_t nsec = 34)
{
    custom::AvFrame frame;
    frame.header.stamp = ros::Time(sec, nsec);
    frame.width = width;
    frame.height = height;
    frame.format = AV_PIX_FMT_YUV420P;
    frame.linesize = {width, width / 2, width / 2};
    frame.data.resize(3);
    frame.data[0].data.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.data[0].data[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(x < width / 2 ? 50 + ((x + y + index) & 7) : 200);
        }
    }
    frame.data[1].data.assign(static_cast<size_t>(width / 2) * (height / 2), 128);
    frame.data[2].data.assign(static_cast<size_t>(width / 2) * (height / 2), 128);
    return frame;
}

// A transparent BGRA overlay with an opaque red square, as the vision pipeline draws it.
custom::AvFrame RedSquareOverlay(int width, int height, int left, int top, int side)
{
    custom::AvFrame overlay;
    overlay.width = width;
    overlay.height = height;
    overlay.format = AV_PIX_FMT_BGRA;
    overlay.linesize = {width * 4};
    overlay.data.resize(1);
    auto& bytes = overlay.data[0].data;
    bytes.assign(static_cast<size_t>(width) * height * 4, 0);
    for (int y = top; y < top + side; ++y) {
        for (int x = left; x < left + side; ++x) {
            uint8_t* pixel = &bytes[(static_cast<size_t>(y) * width + x) * 4];
            pixel[2] = 255;
            pixel[3] = 255;
        }
    }
    return overlay;
}

custom::AvFrameArray::Ptr Message(custom::AvFrame frame, custom::AvFrame overlay)
{
    auto message = boost::make_shared<custom::AvFrameArray>();
    message->AvFrameArray.push_back(std::move(frame));
    message->AvFrameArray.push_back(std::move(overlay));
    return message;
}

// ---------------------------------------------------------------- sources

// A plain ROS publisher of one frame-array topic on a thread of its own at a given
// rate; the message of each send comes from `make` (null: nothing this time).
class FrameArraySource {
public:
    FrameArraySource(const std::string& topic, double hertz,
                     std::function<custom::AvFrameArray::Ptr(int index)> make)
        : make_(std::move(make))
    {
        ros::NodeHandle handle;
        publisher_ = handle.advertise<custom::AvFrameArray>(topic, 30);
        thread_ = std::thread([this, hertz] {
            auto next = Clock::now();
            const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hertz));
            for (int index = 0; !stop_; ++index) {
                if (custom::AvFrameArray::Ptr message = make_(index)) {
                    publisher_.publish(message);
                    ++sent_;
                }
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~FrameArraySource()
    {
        stop_ = true;
        thread_.join();
    }
    int Sent() const { return sent_; }

private:
    std::function<custom::AvFrameArray::Ptr(int)> make_;
    ros::Publisher publisher_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

// ---------------------------------------------------------------- files

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> v;  // the red-difference plane
    uint8_t Luma(int x, int y) const { return luma[static_cast<size_t>(y) * width + x]; }
    uint8_t V(int x, int y) const { return v[static_cast<size_t>(y / 2) * (width / 2) + x / 2]; }
};

struct FileInfo {
    bool opened = false;
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    std::vector<DecodedPicture> pictures;
    std::vector<double> seconds;  // each picture's presentation time
};

FileInfo ReadBack(const std::string& path)
{
    FileInfo info;
    const tarnview_test::RecordedStream stream = tarnview_test::DecodeRecordedFile(path, [&](const AVFrame& frame) {
        DecodedPicture picture;
        picture.width = frame.width;
        picture.height = frame.height;
        for (int y = 0; y < frame.height; ++y) {
            picture.luma.insert(picture.luma.end(), frame.data[0] + y * frame.linesize[0],
                                frame.data[0] + y * frame.linesize[0] + frame.width);
        }
        for (int y = 0; y < frame.height / 2; ++y) {
            picture.v.insert(picture.v.end(), frame.data[2] + y * frame.linesize[2],
                             frame.data[2] + y * frame.linesize[2] + frame.width / 2);
        }
        info.pictures.push_back(std::move(picture));
        info.seconds.push_back(static_cast<double>(frame.best_effort_timestamp));
    });
    for (double& time : info.seconds) {
        time *= av_q2d(stream.timeBase);
    }
    info.opened = stream.opened;
    info.width = stream.width;
    info.height = stream.height;
    info.frameRate = stream.frameRate;
    return info;
}

using tarnview_test::CaptureLog;
using tarnview_test::Count;
using tarnview_test::FilesIn;

// The pictures one recording of `milliseconds` should hold: one per 33 ms tick, never
// more. The last few ticks may still be queued when the recorder stops, and on a busy
// machine the tick timer itself fires late, so up to a quarter of the wall-clock ticks
// may be missing; a recorder paced by its source (10 or 60 a second) is still caught.
void ExpectOnePicturePerTick(size_t pictures, double milliseconds)
{
    const double ticks = milliseconds / 33.0;
    EXPECT_LE(static_cast<double>(pictures), ticks + 2.0);
    EXPECT_GE(static_cast<double>(pictures), 0.75 * ticks - 8.0);
}

// A recorder without a source, whose size, overlay flag and encoding times the rule
// tests set themselves.
class ViewRecorderStandIn : public DataRecorderBase {
public:
    std::pair<int, int> GetDataResolution() override { return resolution; }
    bool GetIsInitFilter() const override { return overlay; }
    void Recording() override {}
    void OnTimeout() override {}
    void AddDuration(double milliseconds) { AddEncodingDuration(milliseconds); }
    const Encoder* CurrentEncoder() const { return encoder.get(); }

    std::pair<int, int> resolution{0, 0};
    bool overlay = true;

protected:
    bool InitSubscriber(rviz::DisplayContext*) override { return true; }
    bool Start() override
    {
        encoder->Initialize(recordFolder + "/stand_in" + extension, width, height);
        return encoder->GetIsInitialized();
    }
};

class Recorders : public testing::Test {
protected:
    static void SetUpTestSuite() { tarnview_test::RvizTestHost::Get(); }
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        manager.Initialize(tarnview_test::RvizTestHost::Get().Manager());
        manager.RegisterDataRecorder(kCameraKind, &VisionDataHandler::CreateDataHandler);
        manager.RegisterDataRecorder(kViewKind, &RenderPanelDataHandler::CreateDataHandler);
    }
    void TearDown() override { manager.CloseRecord(); }

    // A preview pass over the camera topics; true when it finished.
    bool Preview(bool withView = false)
    {
        QSignalSpy finished(&manager, &RecordDataManager::PreviewDataFinished);
        std::map<std::string, std::string> kinds{{kCameraKind, "custom/AvFrameArray"}};
        if (withView) {
            kinds[kViewKind] = kViewKind;
        }
        manager.StartPreview(kinds);
        return tarnview_test::WaitForCondition([&] { return finished.count() == 1; }, 8000);
    }

    // Records the chosen topics for a while and closes; the recording's length in ms.
    double Record(const QVector<QString>& topics, std::pair<int, int> target, int milliseconds,
                  bool enableNvidia = false)
    {
        manager.SetTopicPerformanceVec(topics);
        manager.SetTopicResolutionMap(target);
        const auto start = Clock::now();
        manager.StartRecord("MP4", folder.path(), enableNvidia, true, {});
        tarnview_test::ProcessEventsFor(milliseconds);
        const double length = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        manager.CloseRecord();
        return length;
    }

    bool WaitForTopic(const std::string& topic)
    {
        return tarnview_test::WaitForCondition(
            [&] {
                const auto topics = manager.GetTopics("custom/AvFrameArray");
                return std::find(topics.begin(), topics.end(), topic) != topics.end();
            },
            5000);
    }

    QTemporaryDir folder;
    RecordDataManager manager;
};

std::vector<std::shared_ptr<YuvTextureData>> DecodedHevcFrames(int width, int height, int count)
{
    std::vector<std::shared_ptr<YuvTextureData>> decoded;
    std::string error;
    const bool encoded = tarnview_test::DecodeHevcTestStream(width, height, count, [&](AVCodecContext* context) {
        auto payload = std::make_shared<YuvTextureData>();
        if (avcodec_receive_frame(context, payload->GetAvFrame()) != 0) {
            return false;
        }
        std_msgs::Header header;
        header.stamp = ros::Time(1700000000 + static_cast<uint32_t>(decoded.size()), 500);
        payload->SetFrameHeader(header);
        decoded.push_back(payload);
        return true;
    }, &error);
    EXPECT_TRUE(encoded) << error;
    return decoded;
}

std::shared_ptr<RgbaTextureData> SensorOverlay(int width, int height, int left, int top, int side)
{
    auto image = boost::make_shared<sensor_msgs::Image>();
    image->width = width;
    image->height = height;
    image->step = width * 4;
    image->encoding = "bgra8";
    image->data = RedSquareOverlay(width, height, left, top, side).data[0].data;
    return std::make_shared<RgbaTextureData>(image);
}

} // namespace

// ---------------------------------------------------------------- the road of a recording

// HEVC frames decoded and republished by the vision pipeline's frame-array publisher
// with a drawn overlay, recorded for three seconds into the fitted size: the file is
// named from the camera and the held frame's stamp and has one picture per tick with
// the overlay in it.
TEST_F(Recorders, RecordsARepublishedCameraWithItsOverlay)
{
    const auto frames = DecodedHevcFrames(1280, 720, 10);
    ASSERT_EQ(frames.size(), 10u);
    const auto overlay = SensorOverlay(1280, 720, 320, 180, 160);
    CustomFrameArrayData publisher;
    publisher.Initialize();
    publisher.RegisterPublishNode("cam/front", 3);
    ASSERT_TRUE(WaitForTopic("/cam/front_frameArray_3"));
    std::atomic<bool> stop{false};
    std::atomic<int> held{-1};
    std::thread feeding([&] {
        auto next = Clock::now();
        for (int index = 0; !stop; ++index) {
            // The stamp of the frame in the message: the file is named from it.
            held = index % 10;
            publisher.PublishMsgByFrameArray(frames[index % 10], overlay);
            next += std::chrono::milliseconds(33);
            std::this_thread::sleep_until(next);
        }
    });
    ASSERT_TRUE(Preview());
    DataRecorderBase* recorder = manager.GetRecorder("/cam/front_frameArray_3");
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->GetIsPreviewImageReady());
    EXPECT_EQ(recorder->GetDataResolution(), std::make_pair(1280, 720));
    const QImage preview = manager.GetPreviewImage("/cam/front_frameArray_3");
    ASSERT_EQ(preview.size(), QSize(1280, 720));
    EXPECT_GE(qRed(preview.pixel(400, 260)), 240) << "the preview is composed with its overlay";
    EXPECT_LT(qRed(preview.pixel(900, 600)), 200);

    // 1280 x 720 fitted into a 427 x 240 target: the aspect is kept, the width made a
    // multiple of 4.
    const double length = Record({"/cam/front_frameArray_3"}, {427, 240}, 3000);
    stop = true;
    feeding.join();
    EXPECT_EQ(manager.GetTopicResolutionMap().at("/cam/front_frameArray_3"), std::make_pair(424, 240));

    const QStringList files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_TRUE(files[0].startsWith("cam-front_3-17000000")) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith("-500.mp4")) << files[0].toStdString();
    const FileInfo info = ReadBack(QDir(folder.path()).filePath(files[0]).toStdString());
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.width, 424);
    EXPECT_EQ(info.height, 240);
    EXPECT_NEAR(info.frameRate, 30.0, 0.5);
    ExpectOnePicturePerTick(info.pictures.size(), length);
    ASSERT_FALSE(info.pictures.empty());
    const DecodedPicture& last = info.pictures.back();
    // The square (320..480, 180..340 of 1280 x 720) lands at about (106..159, 60..113).
    EXPECT_GT(last.V(132, 86), 200) << "red overlay in the recorded picture";
    EXPECT_NEAR(last.V(300, 200), 128, 12) << "the camera's own picture elsewhere";
}

// Pictures are paced by the recorder's ticks, not by the source: a slow source is
// repeated, a fast one thinned, and a silent one replaced by the empty picture.
TEST_F(Recorders, ThirtyPicturesASecondWhateverTheSourceDoes)
{
    struct Case {
        const char* topic;
        double hertz;
        int silentAfter;  // messages sent before the source falls silent; -1: never
    };
    const Case cases[] = {{"/slow_frameArray", 10, -1}, {"/fast_frameArray", 60, -1}, {"/gone_frameArray", 30, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        FrameArraySource source(c.topic, c.hertz, [&](int index) -> custom::AvFrameArray::Ptr {
            if (c.silentAfter >= 0 && index >= c.silentAfter) {
                return nullptr;
            }
            return Message(CameraFrame(320, 240, index), RedSquareOverlay(320, 240, 40, 40, 40));
        });
        ASSERT_TRUE(WaitForTopic(c.topic));
        ASSERT_TRUE(Preview());
        const double length = Record({c.topic}, {1920, 1080}, c.silentAfter >= 0 ? 3000 : 2000);
        const QStringList files = FilesIn(folder.path());
        ASSERT_EQ(files.size(), 1);
        const FileInfo info = ReadBack(QDir(folder.path()).filePath(files[0]).toStdString());
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.height, 240);
        ExpectOnePicturePerTick(info.pictures.size(), length);
        if (c.silentAfter >= 0 && info.pictures.size() > 80) {
            // Fed for about one second, then more than 30 silent ticks: the empty picture.
            EXPECT_GT(info.pictures[10].V(60, 60), 200) << "the camera with its overlay first";
            const DecodedPicture& late = info.pictures.back();
            EXPECT_NEAR(late.V(60, 60), 128, 10) << "no overlay on the empty picture";
            EXPECT_NE(late.Luma(300, 200), info.pictures[10].Luma(300, 200));
        }
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
    }
}

// "_frameArray_2" and "_frameArray_12" of one camera publish frames with the same
// stamps: each gets a file of its own, and an existing file is never overwritten.
TEST_F(Recorders, TwoVisionItemsOfOneCameraNeverShareAFile)
{
    FrameArraySource two("/cam/front_frameArray_2", 30,
                         [](int index) { return Message(CameraFrame(160, 120, index), custom::AvFrame()); });
    FrameArraySource twelve("/cam/front_frameArray_12", 30,
                            [](int index) { return Message(CameraFrame(160, 120, index), custom::AvFrame()); });
    ASSERT_TRUE(WaitForTopic("/cam/front_frameArray_2"));
    ASSERT_TRUE(WaitForTopic("/cam/front_frameArray_12"));
    // Someone's earlier file under the first name stays as it was.
    const QString earlier = QDir(folder.path()).filePath("cam-front_2-12-34.mp4");
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ASSERT_TRUE(Preview());
    Record({"/cam/front_frameArray_12", "/cam/front_frameArray_2"}, {1920, 1080}, 1000);
    const QStringList files = FilesIn(folder.path());
    EXPECT_EQ(files, QStringList({"cam-front_12-12-34.mp4", "cam-front_2-12-34.mp4", "cam-front_2-12-34_1.mp4"}));
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    for (const QString name : {"cam-front_12-12-34.mp4", "cam-front_2-12-34_1.mp4"}) {
        const FileInfo info = ReadBack(QDir(folder.path()).filePath(name).toStdString());
        EXPECT_TRUE(info.opened) << name.toStdString();
        EXPECT_GT(info.pictures.size(), 10u) << name.toStdString();
    }
}

// Twelve vision items of one camera (node numbers 1 to 12): every tile of the preview
// grid carries the name its file is written under, so no two tiles look alike and
// each file is found by its tile.
TEST_F(Recorders, TilesAreLabelledAsTheirFilesAreNamed)
{
    std::vector<std::unique_ptr<FrameArraySource>> sources;
    QVector<QString> topics;
    for (int node = 1; node <= 12; ++node) {
        const std::string topic = "/cam/side_frameArray_" + std::to_string(node);
        sources.push_back(std::make_unique<FrameArraySource>(
            topic, 10, [](int index) { return Message(CameraFrame(64, 48, index), custom::AvFrame()); }));
        topics.push_back(QString::fromStdString(topic));
    }
    for (const QString& topic : topics) {
        ASSERT_TRUE(WaitForTopic(topic.toStdString()));
    }
    ASSERT_TRUE(Preview());
    DisplayGridWidget grid;
    grid.Initialize();
    for (const QString& topic : topics) {
        grid.LoadVideoView("custom/AvFrameArray", topic, manager.GetPreviewImage(topic.toStdString()));
    }
    Record(topics, {320, 240}, 1000);

    const QStringList files = FilesIn(folder.path());
    EXPECT_EQ(files.size(), 12) << files.join(", ").toStdString();
    QStringList labels;
    for (const QString& topic : topics) {
        VideoViewWidget* tile = grid.Tile(topic);
        ASSERT_NE(tile, nullptr);
        const QString label = tile->GetDisplayTopicName();
        EXPECT_EQ(tile->NameLabelWidget()->text(), label);
        labels.push_back(label);
        // The file's base name is the label as a file name, then the held frame's stamp.
        const QString file = RenameData::GetCameraFileName(label) + "-12-34.mp4";
        EXPECT_TRUE(files.contains(file)) << topic.toStdString() << ": " << file.toStdString() << " not in "
                                          << files.join(", ").toStdString();
    }
    EXPECT_EQ(grid.Tile("/cam/side_frameArray_12")->GetDisplayTopicName(), "/cam/side_12");
    EXPECT_EQ(grid.Tile("/cam/side_frameArray_2")->GetDisplayTopicName(), "/cam/side_2");
    labels.removeDuplicates();
    EXPECT_EQ(labels.size(), 12) << "every tile tells its topic apart";
}

// A message with one frame is no message; an overlay of width 0 records the frame
// alone; a failed overlay is logged once and the overlay is back at the next tick.
TEST_F(Recorders, IncompleteMessagesAndAFailedOverlay)
{
    std::atomic<int> phase{0};
    FrameArraySource source("/odd_frameArray", 30, [&](int index) -> custom::AvFrameArray::Ptr {
        switch (phase.load()) {
        case 0:  // for the preview
            return Message(CameraFrame(320, 240, index), RedSquareOverlay(320, 240, 40, 40, 40));
        case 1: {  // one frame only
            auto message = boost::make_shared<custom::AvFrameArray>();
            message->AvFrameArray.push_back(CameraFrame(320, 240, index));
            return message;
        }
        case 2: {  // nothing drawn
            custom::AvFrame empty;
            return Message(CameraFrame(320, 240, index), empty);
        }
        case 3: {  // overlays whose plane is cut short
            custom::AvFrame broken = RedSquareOverlay(320, 240, 40, 40, 40);
            broken.data[0].data.resize(100);
            return Message(CameraFrame(320, 240, index), broken);
        }
        default:
            return Message(CameraFrame(320, 240, index), RedSquareOverlay(320, 240, 40, 40, 40));
        }
    });
    ASSERT_TRUE(WaitForTopic("/odd_frameArray"));
    ASSERT_TRUE(Preview());
    manager.SetTopicPerformanceVec({"/odd_frameArray"});
    manager.SetTopicResolutionMap({1920, 1080});
    phase = 1;
    tarnview_test::ProcessEventsFor(300);
    std::string log;
    log = CaptureLog([&] {
        manager.StartRecord("MP4", folder.path(), false, true, {});
        tarnview_test::ProcessEventsFor(600);  // one-frame messages: nothing recorded
        phase = 2;
        tarnview_test::ProcessEventsFor(700);
        phase = 3;
        tarnview_test::ProcessEventsFor(500);
        phase = 4;
        tarnview_test::ProcessEventsFor(700);
        manager.CloseRecord();
    });
    EXPECT_EQ(Count(log, "Failed to Convert image: Message overlay failed."), 1u) << log;
    const QStringList files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 1);
    const FileInfo info = ReadBack(QDir(folder.path()).filePath(files[0]).toStdString());
    ASSERT_GT(info.pictures.size(), 20u);
    // The picture count covers the phases that recorded (not the one-frame phase).
    EXPECT_LT(info.pictures.size(), 62u);
    // The recording opens with the previewed message (the subscription reopens at the
    // start), then the one-frame messages record nothing, then frames without overlay.
    size_t plain = 0;
    for (const DecodedPicture& picture : info.pictures) {
        plain += std::abs(picture.V(60, 60) - 128) <= 10 ? 1 : 0;
    }
    EXPECT_GE(plain, 12u) << "without an overlay, the frame alone";
    EXPECT_GT(info.pictures.back().V(60, 60), 200) << "the overlay is back";
}

// ---------------------------------------------------------------- the recorder's threads

namespace {

// A software encoder that needs 100 ms per picture, three ticks' worth.
class SlowEncoder : public SoftwareEncoder {
protected:
    int WriteFrame(AVFrame* frame) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return SoftwareEncoder::WriteFrame(frame);
    }
};

class SlowVisionDataHandler : public VisionDataHandler {
protected:
    std::unique_ptr<Encoder> MakeEncoder(const EncoderType&) const override { return std::make_unique<SlowEncoder>(); }
};

// A software encoder whose tenth picture cannot be written.
class FailingEncoder : public SoftwareEncoder {
protected:
    int WriteFrame(AVFrame* frame) override
    {
        if (++written == 10) {
            return -1;
        }
        return SoftwareEncoder::WriteFrame(frame);
    }
    int written = 0;
};

class FailingVisionDataHandler : public VisionDataHandler {
protected:
    std::unique_ptr<Encoder> MakeEncoder(const EncoderType&) const override
    {
        return std::make_unique<FailingEncoder>();
    }
};

std::string StartDirectly(VisionDataHandler& recorder, const std::string& topic, const QString& folder,
                          std::pair<int, int> size)
{
    EXPECT_TRUE(recorder.Initialize(tarnview_test::RvizTestHost::Get().Manager(), topic));
    EXPECT_TRUE(recorder.ReadyConfig(folder.toStdString(), "MP4", size, EncoderSoftware));
    recorder.StartRecordData();
    recorder.StartThread();
    return recorder.GetFilePath();
}

} // namespace

// An encoder three times slower than the ticks for a whole 20 s recording through the
// registry: the ticks it cannot take are skipped instead of queued, so memory stays
// flat and the stop does not wait for a backlog; the skipped ticks are reported in one
// line and are gaps in the file's timeline, which keeps the tick period (the video
// lasts as long as the recording, it is not sped up).
TEST_F(Recorders, ASlowEncoderSkipsTicksAndKeepsTheTimeline)
{
    const std::string topic = "/slow_encoder_frameArray";
    FrameArraySource source(topic, 30,
                            [](int index) { return Message(CameraFrame(640, 360, index), custom::AvFrame()); });
    ASSERT_TRUE(WaitForTopic(topic));
    manager.RegisterDataRecorder(kCameraKind, [] { return std::make_unique<SlowVisionDataHandler>(); });
    ASSERT_TRUE(Preview());
    manager.SetTopicPerformanceVec({QString::fromStdString(topic)});
    manager.SetTopicResolutionMap({640, 360});

    double settled = 0.0;
    double highest = 0.0;
    double stopMilliseconds = 0.0;
    double recordedMilliseconds = 0.0;
    const std::string log = CaptureLog([&] {
        const auto start = Clock::now();
        manager.StartRecord("MP4", folder.path(), false, true, {});
        // The encoder's own buffers fill during its first pictures.
        tarnview_test::ProcessEventsFor(4000);
        settled = tarnview_test::ResidentMegabytes();
        highest = settled;
        while (Clock::now() - start < std::chrono::seconds(20)) {
            tarnview_test::ProcessEventsFor(250);
            highest = std::max(highest, tarnview_test::ResidentMegabytes());
        }
        const auto clicked = Clock::now();
        recordedMilliseconds = std::chrono::duration<double, std::milli>(clicked - start).count();
        manager.CloseRecord();  // what "Stop" does
        stopMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
    });
    std::printf("[ figure   ] resident memory %.1f MB after 4 s, at most %.1f MB until the stop at %.0f ms; the "
                "stop took %.0f ms\n",
                settled, highest, recordedMilliseconds, stopMilliseconds);
    // Queued ticks would pile up by 20 a second; one picture of this size is 0.35 MB.
    EXPECT_LT(highest - settled, 16.0) << "resident memory grew during the recording";
    EXPECT_LT(stopMilliseconds, 1000.0) << "the stop waits for one picture, not for a backlog";

    const std::string line = "[Warn][RecordVideoDataTool] The encoding queue of topic " + topic + " is stacked. ";
    ASSERT_EQ(Count(log, "is stacked."), 1u) << log;
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    int skipped = 0;
    char unit[16] = {};
    ASSERT_EQ(std::sscanf(log.c_str() + at + line.size(), "%d %15s", &skipped, unit), 2) << log;
    EXPECT_STREQ(unit, "ticks");
    EXPECT_NE(log.find(std::to_string(skipped) + " ticks were skipped."), std::string::npos) << log;

    const QStringList files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 1);
    const FileInfo info = ReadBack(QDir(folder.path()).filePath(files[0]).toStdString());
    ASSERT_TRUE(info.opened);
    ASSERT_GT(info.pictures.size(), 50u) << "about ten pictures a second";
    ASSERT_EQ(info.seconds.size(), info.pictures.size());
    // Every picture sits on the 1/30 s grid of the ticks; a skipped tick leaves its slot
    // empty, so the slots between the first and the last picture are the pictures and
    // the gaps.
    int gaps = 0;
    for (size_t i = 1; i < info.seconds.size(); ++i) {
        const double periods = (info.seconds[i] - info.seconds[i - 1]) * 30.0;
        const long whole = std::lround(periods);
        ASSERT_NEAR(periods, static_cast<double>(whole), 0.01) << "picture " << i << " is off the tick grid";
        ASSERT_GE(whole, 1) << "picture " << i;
        gaps += static_cast<int>(whole - 1);
    }
    std::printf("[ figure   ] %zu pictures, %d skipped ticks reported, %d empty slots between the pictures\n",
                info.pictures.size(), skipped, gaps);
    EXPECT_GE(gaps, static_cast<int>(info.pictures.size()) / 2) << "the encoder cannot take every tick";
    // Ticks skipped after the last picture was handed over leave no gap in the file.
    EXPECT_GE(skipped, gaps);
    EXPECT_LE(skipped, gaps + 20);
    // The file spans the recording: each slot is 1/30 s against a 33 ms tick, and a busy
    // machine fires the timer late, never early.
    const double span = info.seconds.back() - info.seconds.front();
    EXPECT_LE(span, recordedMilliseconds / 1000.0 * 1.02);
    EXPECT_GE(span, recordedMilliseconds / 1000.0 * 0.7);
}

TEST_F(Recorders, AnEncoderFailureShutsTheRecorderDownFromItsOwnThread)
{
    FrameArraySource source("/failing_frameArray", 30,
                            [](int index) { return Message(CameraFrame(160, 120, index), custom::AvFrame()); });
    ASSERT_TRUE(WaitForTopic("/failing_frameArray"));
    FailingVisionDataHandler recorder;
    std::string path;
    const std::string log = CaptureLog([&] {
        path = StartDirectly(recorder, "/failing_frameArray", folder.path(), {160, 120});
        EXPECT_TRUE(recorder.GetIsActive());
        EXPECT_TRUE(tarnview_test::WaitForCondition([&] { return !recorder.GetIsActive(); }, 5000));
        tarnview_test::ProcessEventsFor(200);
    });
    EXPECT_NE(log.find("The frame of /failing_frameArray encode failed."), std::string::npos) << log;
    const FileInfo info = ReadBack(path);
    ASSERT_TRUE(info.opened) << "the trailer was written";
    EXPECT_EQ(info.pictures.size(), 9u);
}

TEST_F(Recorders, ASourceThatNeverDeliversReportsNoEncodingTime)
{
    ros::NodeHandle handle;
    ros::Publisher silent = handle.advertise<custom::AvFrameArray>("/silent_frameArray", 1);
    VisionDataHandler recorder;
    const std::string path = StartDirectly(recorder, "/silent_frameArray", folder.path(), {320, 240});
    for (int second = 0; second < 2; ++second) {
        tarnview_test::ProcessEventsFor(450);
        EXPECT_DOUBLE_EQ(recorder.GetEncodingDuration(), 34.0) << "second " << second;
    }
    recorder.CloseRecordData();
    recorder.ShutDown();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path)).size() > 0) << "header and trailer, no picture";

    // A recorder made and destroyed without ever starting stops at once.
    const auto start = Clock::now();
    {
        VisionDataHandler unstarted;
        EXPECT_TRUE(unstarted.Initialize(tarnview_test::RvizTestHost::Get().Manager(), "/silent_frameArray"));
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
}

// ---------------------------------------------------------------- the registry

TEST_F(Recorders, APreviewPassMakesOneRecorderPerTopicAndTheView)
{
    FrameArraySource a("/a_frameArray", 30,
                       [](int index) { return Message(CameraFrame(160, 120, index), custom::AvFrame()); });
    FrameArraySource b("/b_frameArray", 30,
                       [](int index) { return Message(CameraFrame(160, 120, index), custom::AvFrame()); });
    ASSERT_TRUE(WaitForTopic("/a_frameArray"));
    ASSERT_TRUE(WaitForTopic("/b_frameArray"));
    ASSERT_TRUE(Preview(true));
    const std::map<std::string, std::string> expected{
        {"/3d_area_data", "/3d_area_data"}, {"/a_frameArray", kCameraKind}, {"/b_frameArray", kCameraKind}};
    for (const auto& entry : expected) {
        EXPECT_EQ(manager.GetTopicTypeMap().at(entry.first), entry.second);
        EXPECT_NE(manager.GetRecorder(entry.first), nullptr) << entry.first;
    }
    EXPECT_EQ(manager.GetTopicTypeMap().size(), expected.size());
}

TEST_F(Recorders, PreviewPassSignals)
{
    // Every recorder ready at the first check: no progress signal, one finish.
    {
        QSignalSpy capturing(&manager, &RecordDataManager::PreviewDataCapturing);
        QSignalSpy finished(&manager, &RecordDataManager::PreviewDataFinished);
        manager.StartPreview({{kViewKind, kViewKind}});
        ASSERT_TRUE(tarnview_test::WaitForCondition([&] { return finished.count() == 1; }, 3000));
        EXPECT_EQ(capturing.count(), 0);
    }
    // A camera topic that never delivers: progress at checks 1 to 14, the finish at 15.
    ros::NodeHandle handle;
    ros::Publisher silent = handle.advertise<custom::AvFrameArray>("/mute_frameArray", 1);
    ASSERT_TRUE(WaitForTopic("/mute_frameArray"));
    {
        QSignalSpy capturing(&manager, &RecordDataManager::PreviewDataCapturing);
        QSignalSpy finished(&manager, &RecordDataManager::PreviewDataFinished);
        manager.StartPreview({{kViewKind, kViewKind}, {kCameraKind, "custom/AvFrameArray"}});
        ASSERT_TRUE(tarnview_test::WaitForCondition([&] { return finished.count() == 1; }, 8000));
        ASSERT_EQ(capturing.count(), 14);
        EXPECT_EQ(capturing.at(0).at(0).toInt(), 1);
        EXPECT_EQ(capturing.at(0).at(1).toInt(), 2);
    }
    // Without the view recorder nobody is ready: the pass ends with -1.
    {
        QSignalSpy capturing(&manager, &RecordDataManager::PreviewDataCapturing);
        manager.StartPreview({{kCameraKind, "custom/AvFrameArray"}});
        ASSERT_TRUE(tarnview_test::WaitForCondition([&] { return capturing.count() == 15; }, 8000));
        EXPECT_EQ(capturing.at(14).at(0).toInt(), -1);
    }
}

// Three overlaid camera topics asked to start on the NVIDIA encoder: there is no
// device here, so the first refusal switches every topic to the software encoder.
TEST_F(Recorders, NvidiaRefusedFallsBackToSoftwareForEveryTopic)
{
    std::vector<std::unique_ptr<FrameArraySource>> sources;
    for (const std::string topic : {"/n1_frameArray", "/n2_frameArray", "/n3_frameArray"}) {
        sources.push_back(std::make_unique<FrameArraySource>(topic, 30, [](int index) {
            return Message(CameraFrame(160, 120, index), RedSquareOverlay(160, 120, 10, 10, 20));
        }));
        ASSERT_TRUE(WaitForTopic(topic));
    }
    ASSERT_TRUE(Preview());
    manager.SetTopicPerformanceVec({"/n1_frameArray", "/n2_frameArray", "/n3_frameArray"});
    manager.SetTopicResolutionMap({1920, 1080});
    manager.StartRecord("MP4", folder.path(), true, true, {});
    for (const std::string topic : {"/n1_frameArray", "/n2_frameArray", "/n3_frameArray"}) {
        DataRecorderBase* recorder = manager.GetRecorder(topic);
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(recorder->GetEncoderType(), EncoderSoftware) << topic;
        EXPECT_TRUE(recorder->GetIsActive()) << topic;
    }
    tarnview_test::ProcessEventsFor(500);
    EXPECT_EQ(manager.GetRecordingDuration().size(), 3u);
    manager.CloseRecord();
    const QStringList files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 3);
    for (const QString& file : files) {
        EXPECT_TRUE(ReadBack(QDir(folder.path()).filePath(file).toStdString()).opened) << file.toStdString();
    }
}

// With evaluation results the chosen encoders are used as given: no fallback, one
// line per topic that could not start.
TEST_F(Recorders, StartingOnEvaluationResults)
{
    for (const std::string topic : {"/e1_frameArray", "/e2_frameArray"}) {
        (void)topic;
    }
    FrameArraySource e1("/e1_frameArray", 30,
                        [](int index) { return Message(CameraFrame(160, 120, index), custom::AvFrame()); });
    FrameArraySource e2("/e2_frameArray", 30,
                        [](int index) { return Message(CameraFrame(160, 120, index), custom::AvFrame()); });
    ASSERT_TRUE(WaitForTopic("/e1_frameArray"));
    ASSERT_TRUE(WaitForTopic("/e2_frameArray"));
    ASSERT_TRUE(Preview());
    manager.SetTopicPerformanceVec({"/e1_frameArray", "/e2_frameArray"});
    manager.SetTopicResolutionMap({1920, 1080});
    const std::string log = CaptureLog([&] {
        manager.StartRecord("MP4", folder.path(), false, false,
                            {{"/e1_frameArray", EncoderQsv}, {"/e2_frameArray", EncoderSoftware}});
    });
    EXPECT_NE(log.find("[Error][RecordVideoDataTool] Failed to start a recorder for topic /e1_frameArray."),
              std::string::npos)
        << log;
    EXPECT_FALSE(manager.GetRecorder("/e1_frameArray")->GetIsActive());
    EXPECT_TRUE(manager.GetRecorder("/e2_frameArray")->GetIsActive());
    tarnview_test::ProcessEventsFor(300);
    manager.CloseRecord();
    EXPECT_EQ(FilesIn(folder.path()).size(), 1);
}

// ---------------------------------------------------------------- rules without topics

TEST(RecorderRules, FitRule)
{
    struct Case {
        std::pair<int, int> source, target, fitted;
    };
    const Case cases[] = {
        {{1920, 1080}, {1280, 720}, {1280, 720}},
        {{1920, 1080}, {854, 480}, {852, 480}},
        {{1280, 720}, {1920, 1080}, {1280, 720}},
        {{1920, 1200}, {1920, 1080}, {1728, 1080}},
        {{1000, 1001}, {1920, 1080}, {1000, 1000}},
        {{4000, 100}, {1920, 1080}, {1920, 48}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordDataManager::FitResolution(c.source, c.target), c.fitted)
            << c.source.first << " x " << c.source.second << " into " << c.target.first << " x " << c.target.second;
    }
}

TEST(RecorderRules, EncoderChoiceDurationsAndSwitching)
{
    tarnview_test::RvizTestHost::Get();
    QTemporaryDir folder;
    struct Case {
        EncoderType type;
        bool opens;
    };
    for (const Case& c : {Case{EncoderNvidia, false}, Case{EncoderQsv, false}, Case{EncoderSoftware, true},
                          Case{static_cast<EncoderType>(7), true}}) {
        ViewRecorderStandIn recorder;
        std::string log = CaptureLog([&] {
            EXPECT_EQ(recorder.ReadyConfig(folder.path().toStdString(), "MP4", {320, 240}, c.type), c.opens);
        });
        EXPECT_EQ(recorder.GetIsStartSuccess(), c.opens) << c.type;
        const bool software = dynamic_cast<const SoftwareEncoder*>(recorder.CurrentEncoder()) != nullptr;
        EXPECT_EQ(software, c.type != EncoderNvidia && c.type != EncoderQsv) << c.type;
        if (c.type == EncoderNvidia) {
            EXPECT_NE(dynamic_cast<const NvEncoder*>(recorder.CurrentEncoder()), nullptr);
        }
        // Not started: StartThread changes nothing.
        if (!c.opens) {
            recorder.StartThread();
            EXPECT_FALSE(recorder.GetIsActive());
        }
    }

    ViewRecorderStandIn timed;
    for (int i = 0; i < 30; ++i) {
        timed.AddDuration(10.0);
    }
    EXPECT_DOUBLE_EQ(timed.GetEncodingDuration(), 10.0);
    EXPECT_DOUBLE_EQ(timed.GetEncodingDuration(), 34.0);

    RecordDataManager manager;
    EncoderType type = EncoderNvidia;
    EXPECT_TRUE(manager.SwitchEncoder(type));
    EXPECT_EQ(type, EncoderSoftware);
    for (EncoderType unchanged : {EncoderQsv, EncoderSoftware}) {
        type = unchanged;
        EXPECT_FALSE(manager.SwitchEncoder(type));
        EXPECT_EQ(type, unchanged);
    }
}

// The costliest streams come first: overlaid before plain, then by pixel count; a
// topic whose size is unknown is left out.
TEST(RecorderRules, EncodingCostOrder)
{
    tarnview_test::RvizTestHost::Get();
    RecordDataManager manager;
    manager.Initialize(tarnview_test::RvizTestHost::Get().Manager());
    manager.SetTopicPerformanceVec({"/x"});
    EXPECT_TRUE(manager.GetTopicPerformanceVec().empty()) << "before any pass nothing changes";

    struct Entry {
        const char* topic;
        std::pair<int, int> size;
        bool overlay;
    };
    const Entry entries[] = {{"/plain_big", {1920, 1080}, false},
                             {"/overlay_small", {640, 480}, true},
                             {"/overlay_big", {1920, 1080}, true},
                             {"/unknown", {0, 0}, true},
                             {"/plain_small", {320, 240}, false}};
    for (const Entry& entry : entries) {
        manager.RegisterDataRecorder(entry.topic, [entry] {
            auto recorder = std::make_unique<ViewRecorderStandIn>();
            recorder->resolution = entry.size;
            recorder->overlay = entry.overlay;
            return recorder;
        });
        manager.CreateRecorder(entry.topic, entry.topic);
    }
    manager.SetTopicPerformanceVec({"/overlay_big", "/overlay_small", "/plain_big", "/plain_small", "/unknown"});
    EXPECT_EQ(manager.GetTopicPerformanceVec(),
              std::vector<std::string>({"/overlay_big", "/overlay_small", "/plain_big", "/plain_small"}));
    manager.SetTopicResolutionMap({854, 480});
    EXPECT_EQ(manager.GetTopicResolutionMap().at("/overlay_big"), std::make_pair(852, 480));
    EXPECT_EQ(manager.GetTopicResolutionMap().at("/plain_small"), std::make_pair(320, 240));

    manager.CloseRecord();
    manager.SetTopicPerformanceVec({"/overlay_big"});
    EXPECT_TRUE(manager.GetTopicPerformanceVec().empty()) << "recorders gone: nothing to order";
}
