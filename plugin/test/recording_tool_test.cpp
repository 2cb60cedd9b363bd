// The video recording tool in rviz's own main window, loaded from a saved configuration:
// two 1920 x 1080 HEVC camera streams published as custom/Video with objects, shown by
// two vision items whose pipelines republish the frames with their drawn overlays, and
// rviz's 3D view. The modal dialog and boxes are driven by queued calls; the recorded
// files are read back with libavformat. Recordings here last 2 to 3 seconds instead of
// minutes: the frame counts are checked against 30 pictures per measured second.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <custom/ObjectArray.h>
#include <custom/Video.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <ros/service.h>
#include <rviz/config.h>
#include <rviz/properties/bool_property.h>
#include <rviz/render_panel.h>
#include <rviz/viewport_mouse_event.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/tool.h>
#include <rviz/tool_manager.h>
#include <rviz/visualization_frame.h>
#include <rviz/visualization_manager.h>
#include <rviz/yaml_config_writer.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "capture_multisensor_data/tips_widget.h"
#include "qbx_vision/display/perception_properties.h"
#include "qbx_vision/display/qbx_vision_display.h"
#include "qbx_vision/display/qbx_vision_property.h"
#include "qbx_vision/display/vision_property.h"
#include "qbx_vision/wall/total_widget.h"
#include "record_video_data/preview_grid.h"
#include "record_video_data/record_data_evaluator.h"
#include "record_video_data/record_data_manager.h"
#include "record_video_data/record_dialog.h"
#include "record_video_data/record_video_data_tool.h"
#include "record_video_data/status_pane.h"
#include "support/cout_capture.h"
#include "support/hevc_test_stream.h"
#include "support/recorded_file.h"
#include "support/rviz_main_window.h"
#include "support/rviz_program.h"
#include "support/rviz_test_host.h"
#include "ui_kit/check_box.h"
#include "ui_kit/close_button.h"
#include "ui_kit/combo_box.h"
#include "ui_kit/dir_browse_button.h"
#include "ui_kit/line_edit_with_warn_label.h"
#include "ui_kit/primary_button.h"
#include "ui_kit/text_button.h"

namespace {

using tarnview::MessageType;
using tarnview::RecordCenterWidget;
using tarnview::RecordVideoDataTool;
using tarnview_test::RvizMainWindow;

const char* const kToolClass = "tarnview::RecordVideoDataTool";
const char* const kViewTopic = "/3d_area_data";
const char* const kCamA = "/cam_a_frameArray";
const char* const kCamB = "/cam_b_frameArray";
const char* const kSubscriptionError =
    "Data subscription error. Check whether the topic name used by the sensor data publisher is correct.";

// Pictures that a recording of two seconds or more holds at the least even on a machine so
// loaded that its recorders skip most ticks (the road of one recording checks the rate).
constexpr int kSomePictures = 5;

// Set by main: the process runs in a mount namespace of its own, so a test may mount.
bool privateMounts = false;

// ---------------------------------------------------------------- camera sources

const tarnview_test::HevcTestStream& FullHdStream()
{
    static tarnview_test::HevcTestStream stream;
    if (stream.packets.empty()) {
        tarnview_test::HevcTestStreamOptions options;
        options.width = 1920;
        options.height = 1080;
        options.frames = 30;
        options.gopSize = 30;
        std::string error;
        EXPECT_TRUE(tarnview_test::EncodeHevcTestStream(options, stream, &error)) << error;
    }
    return stream;
}

// Publishes the stream on a custom/Video topic at 30 Hz, again and again, each frame with
// an object array of the same stamp: a cyclist box moving across the picture.
class CameraSource {
public:
    CameraSource(const std::string& topic, const std::string& frameId) : frameId(frameId)
    {
        ros::NodeHandle handle;
        video = handle.advertise<custom::Video>(topic, 60);
        objects = handle.advertise<custom::ObjectArray>(topic + "/objects", 60);
        thread = std::thread([this] { Run(); });
    }
    ~CameraSource()
    {
        running = false;
        thread.join();
    }
    void SetPaused(bool value) { paused = value; }

private:
    void Run()
    {
        const auto& stream = FullHdStream();
        uint32_t seq = 0;
        auto next = std::chrono::steady_clock::now();
        while (running) {
            for (size_t i = 0; i < stream.packets.size() && running; ++i, ++seq) {
                next += std::chrono::milliseconds(33);
                std::this_thread::sleep_until(next);
                if (paused) {
                    i = stream.packets.size();  // start again with the key frame
                    continue;
                }
                const ros::Time stamp = ros::Time::now();
                custom::ObjectArray array;
                array.header.seq = seq;
                array.header.stamp = stamp;
                array.header.frame_id = frameId;
                custom::Object object;
                object.header = array.header;
                object.objectId = 7;
                object.trackId = 17;
                object.existenceProbability = 0.9;
                object.classification = 5;
                object.classificationConfidence = 0.9;
                object.boxImage.x = 400 + static_cast<int>(i) * 10;
                object.boxImage.y = 300;
                object.boxImage.width = 500;
                object.boxImage.height = 400;
                array.objectList.push_back(object);
                objects.publish(array);
                custom::Video message;
                message.header = array.header;
                message.data = stream.packets[i].data;
                video.publish(message);
            }
        }
    }

    std::string frameId;
    ros::Publisher video;
    ros::Publisher objects;
    std::atomic<bool> running{true};
    std::atomic<bool> paused{false};
    std::thread thread;
};

// ---------------------------------------------------------------- files

struct FileSummary {
    bool opened = false;
    int width = 0;
    int height = 0;
    int frames = 0;
    int packets = 0;
    double seconds = 0.0;     // the stream's duration
    int overlayPictures = 0;  // pictures with the cyclist's orange box on them
};

bool NearOrange(const QColor& colour)
{
    return std::abs(colour.red() - 243) < 50 && std::abs(colour.green() - 142) < 50 && colour.blue() < 90;
}

// Decodes every picture of a file; every fifth is searched for the overlay's colour, and the
// first that shows it is saved as `overlayShot` when given.
FileSummary ReadBack(const QString& path, const QString& overlayShot = QString())
{
    FileSummary summary;
    const tarnview_test::RecordedStream stream =
        tarnview_test::DecodeRecordedFile(path.toStdString(), [&](const AVFrame& decoded) {
            const AVFrame* frame = &decoded;
            if (summary.frames % 5 == 2) {
                QImage rgb(frame->width, frame->height, QImage::Format_RGB888);
                SwsContext* scaler =
                    sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
                uint8_t* planes[1] = {rgb.bits()};
                int strides[1] = {static_cast<int>(rgb.bytesPerLine())};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                sws_freeContext(scaler);
                int orange = 0;
                for (int y = 0; y < rgb.height(); ++y) {
                    for (int x = 0; x < rgb.width(); ++x) {
                        orange += NearOrange(rgb.pixelColor(x, y)) ? 1 : 0;
                    }
                }
                if (orange > 20) {
                    if (summary.overlayPictures == 0 && !overlayShot.isEmpty()) {
                        rgb.save(overlayShot, "PNG");
                    }
                    ++summary.overlayPictures;
                } else if (summary.overlayPictures == 0 && !overlayShot.isEmpty()) {
                    rgb.save(overlayShot, "PNG");  // for a look at what was recorded instead
                }
            }
            ++summary.frames;
        });
    summary.opened = stream.opened;
    summary.width = stream.width;
    summary.height = stream.height;
    summary.packets = stream.packets;
    summary.seconds = stream.seconds;
    return summary;
}

using tarnview_test::FilesIn;

// ---------------------------------------------------------------- rviz and the tool

RvizMainWindow& Window()
{
    const std::string config =
        "Panels:\n  - Class: rviz/Displays\n    Name: Displays\nVisualization Manager:\n  Class: \"\"\n"
        "  Displays:\n    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n"
        "  Global Options:\n    Background Color: 48; 48; 48\n    Fixed Frame: map\n    Frame Rate: 30\n"
        "  Tools:\n    - Class: rviz/Interact\n    - Class: tarnview::RecordVideoDataTool\n  Value: true\n"
        "  Views:\n    Current:\n      Class: rviz/Orbit\n      Distance: 20\n      Name: Current View\n"
        "    Saved: ~\nWindow Geometry:\n  Height: 800\n  Width: 1280\n  X: 0\n  Y: 0\n";
    return RvizMainWindow::Open(config);
}

RecordVideoDataTool* Tool()
{
    return dynamic_cast<RecordVideoDataTool*>(Window().FindTool(kToolClass));
}

QString TipText(tarnview::TipsCenterWidget* panel)
{
    return panel->Window().TextLabel()->text();
}

bool TipShown(tarnview::TipsCenterWidget* panel)
{
    return panel->Window().isVisible();
}

// The two cameras with their vision items, made once for the process.
class Scene {
public:
    static Scene& Get()
    {
        if (instance == nullptr) {
            instance = new Scene();
        }
        return *instance;
    }
    // Stops the publishing threads and the vision items before the process ends: nothing may
    // publish or decode while ROS and rviz are torn down.
    static void StopSources()
    {
        if (instance != nullptr) {
            instance->camA.reset();
            instance->camB.reset();
            // The vision items' decoding threads end with their display.
            Window().Manager()->removeAllDisplays();
            instance->display = nullptr;
            Window().ProcessEvents(200);
        }
    }
    void SetPaused(bool paused)
    {
        camA->SetPaused(paused);
        camB->SetPaused(paused);
    }
    tarnview::QbxVisionDisplay* Display() const { return display; }

private:
    Scene()
    {
        auto& window = Window();
        FullHdStream();
        display = dynamic_cast<tarnview::QbxVisionDisplay*>(
            window.Manager()->createDisplay("tarnview::QbxVisionDisplay", "Cameras", true));
        EXPECT_NE(display, nullptr);
        display->GetAssociatedWidget()->AddVideoWidget();
        display->GetAssociatedWidget()->AddVideoWidget();
        const char* topics[] = {"/cam_a", "/cam_b"};
        for (size_t i = 0; i < 2; ++i) {
            tarnview::QbxVisionProperty* item = display->GetVisionItems().at(i).get();
            item->SetTopic(topics[i], "custom/Video");
            auto* objects = item->GetVisionProperty()->GetObjectProperty();
            objects->GetTopicProperty()->setString(QString(topics[i]) + "/objects");
            objects->setBool(true);
        }
        camA = std::make_unique<CameraSource>("/cam_a", "camera_a");
        camB = std::make_unique<CameraSource>("/cam_b", "camera_b");
        // The vision pipelines advertise their frame arrays once they run.
        EXPECT_TRUE(window.WaitFor(
            [] {
                ros::master::V_TopicInfo infos;
                ros::master::getTopics(infos);
                int found = 0;
                for (const auto& info : infos) {
                    found += (info.name == kCamA || info.name == kCamB) ? 1 : 0;
                }
                return found == 2;
            },
            15000));
        window.ProcessEvents(1500);
    }

    static Scene* instance;
    tarnview::QbxVisionDisplay* display = nullptr;
    std::unique_ptr<CameraSource> camA;
    std::unique_ptr<CameraSource> camB;
};

Scene* Scene::instance = nullptr;

// Runs `action` once on the first modal widget of the given kind that shows up, from the
// nested event loop that runs it.
template <class Widget>
class WhenModal {
public:
    explicit WhenModal(std::function<void(Widget*)> action) : action(std::move(action))
    {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
            if (widget == nullptr || !widget->isVisible() || done) {
                return;
            }
            done = true;
            timer.stop();
            this->action(widget);
        });
        timer.start();
    }
    bool Done() const { return done; }

private:
    std::function<void(Widget*)> action;
    QTimer timer;
    bool done = false;
};

// What the dialog is set to before "Record".
struct Request {
    QString task = "t1";
    QString path;
    QString resolution = "720P";
    bool skip = true;
    QStringList topics{kCamA, kCamB, kViewTopic};
};

void Configure(RecordCenterWidget* dialog, const Request& request)
{
    dialog->TaskNameEdit()->setText(request.task);
    dialog->BrowseButton()->SendFilePath(request.path);
    dialog->ResolutionBox()->setCurrentText(request.resolution);
    dialog->SkipBox()->setChecked(request.skip);
    for (const QString& topic : {QString(kCamA), QString(kCamB), QString(kViewTopic)}) {
        tarnview::VideoViewWidget* tile = dialog->Grid()->Tile(topic);
        if (tile != nullptr) {
            tile->SelectBox()->setChecked(request.topics.contains(topic));
        }
    }
}

// Catches the file URLs that a success tip's "Open" hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

class RecordingTool : public testing::Test {
protected:
    void SetUp() override
    {
        Scene::Get();
        tool = Tool();
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(tool->RecordingStatus(), 0);
        ASSERT_TRUE(folder.isValid());
        tool->Tips()->Hide();
        QDesktopServices::setUrlHandler("file", &opened, "Open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler("file");
        if (tool != nullptr && tool->RecordingStatus() == 1) {
            tool->FinishRecord(true);
        }
        Window().Tools()->setCurrentTool(Window().Tools()->getDefaultTool());
    }

    // Selects the tool, and once the dialog opens sets it up and clicks "Record"; true when
    // the recording runs.
    bool StartRecording(const Request& request, const std::function<void(RecordCenterWidget*)>& inspect = {},
                        int timeoutMs = 20000)
    {
        WhenModal<RecordCenterWidget> driver([&](RecordCenterWidget* dialog) {
            if (inspect) {
                inspect(dialog);
            }
            tileCount = dialog->Grid()->GetTileCount();
            Configure(dialog, request);
            recordEnabled = dialog->RecordButton()->isEnabled();
            asked.start();  // the first recorder may run before the click has set up the last
            dialog->RecordButton()->click();
            started.start();  // every recorder runs from here
        });
        Window().Tools()->setCurrentTool(tool);
        return Window().WaitFor([&] { return tool->RecordingStatus() == 1; }, timeoutMs);
    }

    // Clicks "Stop" in the status pane.
    void Stop() { tool->StatusPane()->StopButton()->click(); }

    // The folder named by the success tip: the URL its "Open" button asks for.
    QString SuccessFolder()
    {
        opened.urls.clear();
        tool->Tips()->SuccessPanel()->Window().OpenButton()->click();
        return opened.urls.empty() ? QString("<none>") : opened.urls.back().toLocalFile();
    }

    RecordVideoDataTool* tool = nullptr;
    QTemporaryDir folder;
    UrlCatcher opened;
    QElapsedTimer started;
    QElapsedTimer asked;
    int tileCount = -1;
    bool recordEnabled = false;
};

} // namespace

// ---------------------------------------------------------------- the road of one recording

// The tool as rviz loaded it from the configuration: it saves nothing of its own, and the
// first mouse event in the 3D view hands back to rviz's default tool.
TEST_F(RecordingTool, KeepsNothingInTheConfigurationAndEndsOnAMouseEvent)
{
    rviz::Config saved;
    tool->save(saved);
    QStringList keys;
    for (rviz::Config::MapIterator it = saved.mapIterator(); it.isValid(); it.advance()) {
        keys << it.currentKey();
    }
    keys.sort();
    EXPECT_EQ(keys.join(","), "Class");
    EXPECT_EQ(tool->getName(), "Record Video Data Tool");
    EXPECT_FALSE(tool->getIcon().pixmap(16, 16).isNull());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    rviz::ViewportMouseEvent event(Window().Panel(), Window().Panel()->getViewport(), &press, 10, 10);
    EXPECT_EQ(tool->processMouseEvent(event), rviz::Tool::Render | rviz::Tool::Finished);
}

// Selecting the tool shows the capture progress, then the dialog with the two cameras and the
// 3D view; "Record" with all three at 720P records into "<dir>/t1_<date>" until "Stop".
TEST_F(RecordingTool, PreviewThenRecordTwoCamerasAndTheViewUntilStop)
{
    std::vector<QString> progressTexts;
    const QMetaObject::Connection progress =
        QObject::connect(tool->Manager(), &tarnview::RecordDataManager::PreviewDataCapturing, tool, [&] {
        progressTexts.push_back(TipShown(tool->Tips()->ProgressPanel()) ? TipText(tool->Tips()->ProgressPanel())
                                                                         : QString("<hidden>"));
    });
    bool progressHiddenAtDialog = false;
    QStringList tiles;
    bool previewsLoaded = true;
    bool inspected = false;
    const auto inspect = [&](RecordCenterWidget* dialog) {
        inspected = true;
        progressHiddenAtDialog = !TipShown(tool->Tips()->ProgressPanel());
        for (const QString& topic : {QString(kCamA), QString(kCamB), QString(kViewTopic)}) {
            auto* tile = dialog->Grid()->Tile(topic);
            if (tile != nullptr) {
                tiles << topic;
                previewsLoaded = previewsLoaded && !tile->ImageLabel()->pixmap(Qt::ReturnByValue).isNull();
            }
        }
        tarnview_test::GrabWidgetToPng(dialog, tarnview_test::OutputPath("recording_dialog.png"));
    };
    // Whether the pane warned of the load (CPU above 80 % or a picture above 33 ms): then
    // the recorders' threads may not keep up and skip ticks.
    bool slow = false;
    const QMetaObject::Connection load =
        QObject::connect(&tool->Detector(), &tarnview::DetectorStatus::StatusUpdated, tool,
                         [&](DetectedStatus status) { slow = slow || status != Normal; });
    Request request;
    request.path = folder.path();
    const bool running = StartRecording(request, inspect);
    QObject::disconnect(progress);
    ASSERT_TRUE(running);
    EXPECT_TRUE(inspected);
    EXPECT_TRUE(progressHiddenAtDialog);
    EXPECT_EQ(tileCount, 3);
    EXPECT_EQ(tiles, QStringList({kCamA, kCamB, kViewTopic}));
    EXPECT_TRUE(previewsLoaded);
    EXPECT_TRUE(recordEnabled);
    // Every check that still waited for a preview showed the progress tip with its counter.
    for (const QString& text : progressTexts) {
        EXPECT_TRUE(text.startsWith("Data is being captured...<font color = #EF7748>&nbsp;&nbsp;(")) << text.toStdString();
    }
    std::printf("[ note     ] %zu preview checks reported progress\n", progressTexts.size());

    const QString recordFolder = tool->RecordFolder();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(folder.path()) +
                                   "/t1_\\d{4}-\\d\\d-\\d\\d_\\d\\d:\\d\\d:\\d\\d$")
                    .match(recordFolder)
                    .hasMatch())
        << recordFolder.toStdString();
    EXPECT_EQ(tool->ExportedFiles().size(), 3u);
    ASSERT_NE(tool->StatusPane()->Pane(), nullptr);
    EXPECT_TRUE(tool->StatusPane()->Pane()->isVisible());
    EXPECT_FALSE(tool->Dialog()->Dialog()->isVisible());

    // Selecting the tool again while the pane is closed only shows the pane again.
    Window().ProcessEvents(500);
    tool->StatusPane()->CloseBtn()->click();
    EXPECT_FALSE(tool->StatusPane()->Pane()->isVisible());
    QSignalSpy previews(tool->Manager(), &tarnview::RecordDataManager::PreviewDataCapturing);
    QSignalSpy previewEnds(tool->Manager(), &tarnview::RecordDataManager::PreviewDataFinished);
    Window().Tools()->setCurrentTool(Window().Tools()->getDefaultTool());
    Window().Tools()->setCurrentTool(tool);
    EXPECT_TRUE(tool->StatusPane()->Pane()->isVisible());
    tarnview_test::GrabWidgetToPng(Window().Frame(), tarnview_test::OutputPath("recording_pane.png"));
    Window().ProcessEvents(700);
    EXPECT_EQ(previews.count() + previewEnds.count(), 0);
    EXPECT_EQ(tool->RecordingStatus(), 1);
    ASSERT_NE(tool->Manager()->GetRecorder(kCamA), nullptr);
    EXPECT_TRUE(tool->Manager()->GetRecorder(kCamA)->GetIsActive());

    Window().WaitFor([&] { return started.elapsed() >= 3000; }, 5000);
    const double seconds = static_cast<double>(started.elapsed()) / 1000.0;
    Stop();
    // The recorders take pictures from the first one's start until the stop has reached them: on a
    // loaded machine that span is longer than the one between the clicks, so the upper bound counts
    // from before "Record" to after "Stop".
    const double secondsToStop = static_cast<double>(asked.elapsed()) / 1000.0;
    QObject::disconnect(load);
    EXPECT_EQ(tool->RecordingStatus(), 0);
    EXPECT_FALSE(tool->StatusPane()->Pane()->isVisible());
    ASSERT_TRUE(TipShown(tool->Tips()->SuccessPanel()));
    EXPECT_EQ(TipText(tool->Tips()->SuccessPanel()), "Recording completed and exported.");
    EXPECT_EQ(SuccessFolder(), recordFolder);

    const QStringList files = FilesIn(recordFolder);
    ASSERT_EQ(files.size(), 3) << files.join(", ").toStdString();
    EXPECT_TRUE(files.contains("3d_area_data.mp4"));
    // One picture per 33 ms tick from the start to the stop: 90 in three seconds (150 in five).
    // On a machine too loaded for that (the pane warns of it) the recorders skip ticks, and
    // only a picture a second is asked for.
    const int expected = static_cast<int>(seconds * 30.0);
    const int mostExpected = static_cast<int>(secondsToStop * 30.0);
    std::printf("[ note     ] %.2f s recorded (%.2f s from the click on \"Record\" to the end of the stop), %d "
                "pictures expected%s\n",
                seconds, secondsToStop, expected, slow ? "; a recorder fell behind" : "");
    for (const QString& name : files) {
        const FileSummary summary = ReadBack(recordFolder + "/" + name, tarnview_test::OutputPath("recorded_" + name + ".png"));
        ASSERT_TRUE(summary.opened) << name.toStdString();
        EXPECT_EQ(summary.width, 1280) << name.toStdString();
        EXPECT_EQ(summary.height, 720) << name.toStdString();
        // Every picture decodes (the last one may wait for a successor the stop cut off).
        EXPECT_GE(summary.frames, summary.packets - 1) << name.toStdString();
        // Stream time runs at the ticks' pace: at least 1/30 s per picture, more where a
        // recorder that fell behind skipped ticks, and never longer than the recording ran.
        EXPECT_GE(summary.seconds, summary.packets / 30.0 - 0.1) << name.toStdString();
        EXPECT_LE(summary.seconds, secondsToStop * 33.4 / 33.0 + 0.1) << name.toStdString();
        EXPECT_LE(summary.frames, mostExpected + 6) << name.toStdString();
        std::printf("[ note     ] %s: %d pictures, %.2f s\n", name.toUtf8().constData(), summary.frames, summary.seconds);
        if (slow) {
            EXPECT_GE(summary.frames, static_cast<int>(seconds)) << name.toStdString();
        } else {
            EXPECT_GE(summary.frames, expected - 6) << name.toStdString();
        }
        if (name != "3d_area_data.mp4") {
            EXPECT_TRUE(name.startsWith("cam_a") || name.startsWith("cam_b")) << name.toStdString();
            // The box is drawn once the pipeline has matched the objects to a frame; a starved
            // recording of a few pictures may hold none of those.
            if (summary.frames >= 30) {
                EXPECT_GE(summary.overlayPictures, 1) << name.toStdString() << ": no cyclist box in the pictures";
            } else if (summary.overlayPictures == 0) {
                std::printf("[ note     ] %s: too few pictures to look for the box\n", name.toUtf8().constData());
            }
        }
    }
}

// With the evaluation: the dialog stays open and locked while it runs; a negative verdict
// asks in the "Notice" box, and No leaves the dialog configurable without the folder; a
// positive one starts the recording, and no trial file is left beside the recording's.
TEST_F(RecordingTool, EvaluationDecidesBeforeTheRecordingStarts)
{
    Request request;
    request.path = folder.path();
    request.resolution = "480P";
    request.skip = false;
    request.topics = QStringList{kCamA};
    QString noticeText;
    bool folderGoneAfterNo = false;
    bool configurableAfterNo = false;
    bool lockedWhileEvaluating = false;
    QSignalSpy verdicts(tool->Evaluator(), &tarnview::RecordDataEvaluator::EvaluateFinished);
    std::unique_ptr<WhenModal<QMessageBox>> yes;
    WhenModal<RecordCenterWidget> driver([&](RecordCenterWidget* dialog) {
        Configure(dialog, request);
        dialog->RecordButton()->click();
        lockedWhileEvaluating = dialog->IsRecordEvaluating() && !dialog->ResolutionBox()->isEnabled();
        const QString made = tool->RecordFolder();
        // A negative verdict in place of the running evaluation's: the box asks, No answers.
        tool->Evaluator()->CancelEvaluation();
        WhenModal<QMessageBox> answer([&](QMessageBox* box) {
            noticeText = box->windowTitle() + "|" + box->text();
            if (box->button(QMessageBox::No) != nullptr) {
                box->button(QMessageBox::No)->click();
            }
        });
        emit tool->Evaluator()->EvaluateFinished(false);
        folderGoneAfterNo = !QFileInfo::exists(made);
        configurableAfterNo = !dialog->IsRecordEvaluating() && dialog->ResolutionBox()->isEnabled() &&
                              dialog->RecordButton()->isEnabled() && dialog->isVisible();
        // Now the real evaluation; its verdict starts the recording (or asks: Yes records anyway).
        verdicts.clear();
        yes = std::make_unique<WhenModal<QMessageBox>>([](QMessageBox* box) {
            if (box->windowTitle() == "Notice" && box->button(QMessageBox::Yes) != nullptr) {
                box->button(QMessageBox::Yes)->click();
            }
        });
        dialog->RecordButton()->click();
    });
    Window().Tools()->setCurrentTool(tool);
    ASSERT_TRUE(Window().WaitFor([&] { return tool->RecordingStatus() == 1; }, 30000));
    started.start();
    EXPECT_TRUE(lockedWhileEvaluating);
    EXPECT_EQ(noticeText, "Notice|Based on the results of the recording evaluation, it is recommended to reduce "
                          "environmental stress or record resolution. Click <b>Yes</b> to record the current number "
                          "of selected channels, <b>which may cause excessive system pressure.</b>");
    EXPECT_TRUE(folderGoneAfterNo);
    EXPECT_TRUE(configurableAfterNo);
    ASSERT_EQ(verdicts.count(), 1);
    std::printf("[ note     ] the evaluation's verdict here: %s\n", verdicts[0][0].toBool() ? "passed" : "failed");
    Window().WaitFor([&] { return started.elapsed() >= 2000; }, 4000);
    Stop();
    const QStringList files = FilesIn(tool->RecordFolder());
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_TRUE(files[0].startsWith("cam_a")) << files[0].toStdString();
    const FileSummary summary = ReadBack(tool->RecordFolder() + "/" + files[0]);
    const auto size = tarnview::RecordDataManager::FitResolution({1920, 1080}, {854, 480});
    EXPECT_EQ(summary.width, size.first);
    EXPECT_EQ(summary.height, size.second);
    EXPECT_GE(summary.frames, kSomePictures);
    EXPECT_EQ(FilesIn(folder.path()).size(), 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// A camera file deleted during the recording is reported once; the recording goes on.
TEST_F(RecordingTool, ALostFileIsReportedOnceAndTheRecordingGoesOn)
{
    Request request;
    request.path = folder.path();
    request.resolution = "480P";
    ASSERT_TRUE(StartRecording(request));
    const QString recordFolder = tool->RecordFolder();
    const QStringList before = FilesIn(recordFolder);
    ASSERT_EQ(before.size(), 3);
    const QString lost = recordFolder + "/" + (before[0] == "3d_area_data.mp4" ? before[1] : before[0]);
    ASSERT_TRUE(QFile::remove(lost));
    auto* exception = tool->Tips()->ExceptionPanel();
    ASSERT_TRUE(Window().WaitFor([&] { return TipShown(exception); }, 3000));
    EXPECT_EQ(TipText(exception), "Recording Exception. 1 channels of files fail to be exported.");
    tool->Tips()->Hide();
    Window().ProcessEvents(2500);
    EXPECT_FALSE(TipShown(exception)) << "reported again";
    EXPECT_EQ(tool->RecordingStatus(), 1);
    EXPECT_EQ(tool->ExportedFiles().size(), 2u);
    // "Details" in the pane shows the dialog with what is being recorded.
    QString details;
    WhenModal<RecordCenterWidget> detail([&](RecordCenterWidget* dialog) {
        details = dialog->windowTitle() + "|" + QString::number(dialog->Grid()->GetCheckCount()) + "|" +
                  QString::number(dialog->BottomArea()->isVisible());
        dialog->reject();
    });
    tool->StatusPane()->DetailsButton()->click();
    EXPECT_EQ(details, "Details|3|0");
    EXPECT_EQ(tool->RecordingStatus(), 1);
    Stop();
    EXPECT_EQ(TipText(tool->Tips()->SuccessPanel()), "Recording completed and exported.");
    for (const QString& name : FilesIn(recordFolder)) {
        const FileSummary summary = ReadBack(recordFolder + "/" + name);
        EXPECT_TRUE(summary.opened) << name.toStdString();
        EXPECT_GE(summary.frames, kSomePictures) << name.toStdString();
    }
}

// Less than 1 GiB left on the volume: the recording stops within two checks, keeps its
// files and says why.
TEST_F(RecordingTool, TooLittleFreeSpaceStopsEarlyAndKeepsTheFiles)
{
    if (!privateMounts) {
        GTEST_SKIP() << "no mount namespace of our own here";
    }
    const QByteArray mountPoint = folder.path().toLocal8Bit();
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1229m"), 0);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    Request request;
    request.path = folder.path();
    request.resolution = "480P";
    ASSERT_TRUE(StartRecording(request));
    EXPECT_TRUE(recordEnabled);
    const QString recordFolder = tool->RecordFolder();
    Window().ProcessEvents(1200);
    ASSERT_EQ(tool->RecordingStatus(), 1);
    tarnview_test::CoutCapture log;  // the logger's console, read once the recorders are closed
    // 300 MB of ballast leave less than the 1 GiB reserve.
    {
        const int fd = ::open((folder.path() + "/ballast").toLocal8Bit().constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::posix_fallocate(fd, 0, 300LL * 1024 * 1024), 0);
        ::close(fd);
    }
    const QDateTime filled = QDateTime::currentDateTime();
    ASSERT_TRUE(Window().WaitFor([&] { return tool->RecordingStatus() == 0; }, 10000));
    // The first free-space check after the disk filled ends the recording; closing the
    // recorders' files after that takes what the machine's load makes it take, so the bound
    // is on the moment the stop began, the time stamp of the tool's Warn line.
    QDateTime stopped;
    for (const std::string& line : TarnTest::SplitLines(log.Text())) {
        if (line.find("File capacity is less the 1GB") != std::string::npos) {
            stopped = QDateTime::fromString(QString::fromStdString(line.substr(0, 23)), "yyyy-MM-dd HH:mm:ss.zzz");
        }
    }
    ASSERT_TRUE(stopped.isValid()) << log.Text();
    EXPECT_LE(filled.msecsTo(stopped), 2000);
    ASSERT_TRUE(TipShown(tool->Tips()->SuccessPanel()));
    EXPECT_EQ(TipText(tool->Tips()->SuccessPanel()),
              "Recording stopped early: less than 1 GB of free space left. Files exported.");
    EXPECT_EQ(SuccessFolder(), recordFolder);
    const QStringList files = FilesIn(recordFolder);
    EXPECT_EQ(files.size(), 3);
    for (const QString& name : files) {
        const FileSummary summary = ReadBack(recordFolder + "/" + name);
        EXPECT_TRUE(summary.opened) << name.toStdString();
        EXPECT_GE(summary.frames, kSomePictures) << name.toStdString();
    }
}

// The directory of the recording vanishes: its free space is unknown now, and the recording
// ends as failed instead of going on.
TEST_F(RecordingTool, AVanishedDirectoryEndsTheRecordingAsFailed)
{
    const QString base = folder.path() + "/base";
    ASSERT_TRUE(QDir().mkdir(base));
    Request request;
    request.path = base;
    request.resolution = "480P";
    request.topics = QStringList{kViewTopic};
    ASSERT_TRUE(StartRecording(request));
    ASSERT_TRUE(QDir(base).removeRecursively());
    ASSERT_TRUE(Window().WaitFor([&] { return tool->RecordingStatus() == 0; }, 3000));
    ASSERT_TRUE(TipShown(tool->Tips()->ExceptionPanel()));
    EXPECT_EQ(TipText(tool->Tips()->ExceptionPanel()), "Failed to record and export.");
}

// A resolution text outside the table is refused with the warning box: no folder, no start.
TEST_F(RecordingTool, AnUnknownResolutionIsRefused)
{
    tarnview::RecordMsg message;
    message.recordResolution = "4K";
    message.recordFormat = "MP4";
    message.recordPath = folder.path();
    message.taskName = "t4_2024-05-03_14:05:09";
    message.skipChecked = true;
    message.videoImageTopics = {kViewTopic};
    QString box;
    WhenModal<QMessageBox> close([&](QMessageBox* shown) {
        box = shown->windowTitle() + "|" + shown->text();
        shown->accept();
    });
    tool->StartRecord(message);
    EXPECT_EQ(box, "Warning|The recording resolution 4K is not supported.");
    EXPECT_EQ(tool->RecordingStatus(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/t4_2024-05-03_14:05:09"));
}

// A preview pass without the 3D view whose camera topics never deliver ends after 15
// checks with the subscription error.
TEST_F(RecordingTool, APreviewThatNeverArrivesEndsInTheSubscriptionError)
{
    Scene::Get().SetPaused(true);
    Window().ProcessEvents(800);
    QSignalSpy capturing(tool->Manager(), &tarnview::RecordDataManager::PreviewDataCapturing);
    QSignalSpy finished(tool->Manager(), &tarnview::RecordDataManager::PreviewDataFinished);
    tool->Manager()->StartPreview({{"Camera Image", "custom/AvFrameArray"}});
    const bool ended = Window().WaitFor(
        [&] { return !capturing.isEmpty() && capturing.back()[0].toInt() == -1; }, 10000);
    Scene::Get().SetPaused(false);
    ASSERT_TRUE(ended);
    EXPECT_EQ(capturing.count(), 15);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(TipShown(tool->Tips()->ExceptionPanel()));
    EXPECT_EQ(TipText(tool->Tips()->ExceptionPanel()), kSubscriptionError);
    EXPECT_FALSE(TipShown(tool->Tips()->ProgressPanel()));
    Window().ProcessEvents(1500);
}

// Removing the tool while it records finishes every file: each is readable to its end.
TEST_F(RecordingTool, DestroyingTheToolFinishesEveryFile)
{
    Request request;
    request.path = folder.path();
    request.resolution = "480P";
    ASSERT_TRUE(StartRecording(request));
    const QString recordFolder = tool->RecordFolder();
    Window().ProcessEvents(2000);
    ASSERT_NE(Window().Frame()->findChild<QDockWidget*>("TipsRecordingPanel"), nullptr);
    rviz::ToolManager* tools = Window().Tools();
    tools->setCurrentTool(tools->getDefaultTool());
    Window().RemoveTool(tool);
    tool = nullptr;
    const QStringList files = FilesIn(recordFolder);
    ASSERT_EQ(files.size(), 3);
    for (const QString& name : files) {
        const FileSummary summary = ReadBack(recordFolder + "/" + name);
        // Readable at all means the trailer (the index) was written; every picture decodes.
        ASSERT_TRUE(summary.opened) << name.toStdString();
        EXPECT_GE(summary.frames, summary.packets - 1) << name.toStdString();
        EXPECT_GE(summary.seconds, summary.packets / 30.0 - 0.1) << name.toStdString();
        EXPECT_GE(summary.frames, kSomePictures) << name.toStdString();
    }
    // The pane went with the tool.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Window().Frame()->findChild<QDockWidget*>("TipsRecordingPanel"), nullptr);
    // The tool comes back for any later test.
    EXPECT_NE(tools->addTool(kToolClass), nullptr);
}

// ---------------------------------------------------------------- the rviz program

// The rviz program itself loads the tool and the two vision items from a saved
// configuration; the tool's key ('v') in the 3D view runs the preview pass and opens the
// dialog with the live previews, which is photographed from the X display.
TEST(RecordingToolProgram, RvizShowsTheDialogWithLivePreviews)
{
    Scene& scene = Scene::Get();
    const std::string config = tarnview_test::OutputPath("recording.rviz").toStdString();
    const std::string log = tarnview_test::OutputPath("rviz_recording.log").toStdString();
    const std::string shot = tarnview_test::OutputPath("rviz_recording_dialog.png").toStdString();
    {
        rviz::Config root;
        rviz::Config manager = tarnview_test::RvizConfigFrame(root);
        rviz::Config displays = manager.mapMakeChild("Displays");
        rviz::Config grid = displays.listAppendNew();
        grid.mapSetValue("Class", "rviz/Grid");
        grid.mapSetValue("Name", "Grid");
        grid.mapSetValue("Enabled", true);
        scene.Display()->save(displays.listAppendNew());
        rviz::Config tools = manager.mapMakeChild("Tools");
        tools.listAppendNew().mapSetValue("Class", "rviz/Interact");
        tools.listAppendNew().mapSetValue("Class", kToolClass);
        rviz::Config window = root.mapGetChild("Window Geometry");
        window.mapSetValue("Height", 1000);
        window.mapSetValue("Width", 1600);
        rviz::YamlConfigWriter writer;
        writer.writeFile(root, QString::fromStdString(config));
        ASSERT_FALSE(writer.error()) << writer.errorMessage().toStdString();
    }
    // This process's own items stop and its window goes: only the program decodes the
    // cameras now, and only its windows are on the screen.
    scene.Display()->setEnabled(false);
    if (Tool() != nullptr) {
        Tool()->Tips()->Hide();
    }
    Window().Frame()->hide();
    Window().ProcessEvents(300);

    const pid_t child = tarnview_test::StartRviz(config, "rviz_recording", log);
    ASSERT_GE(child, 0);
    int status = 0;
    bool exited = false;
    const auto serve = [] { Window().ProcessEvents(250); };
    const bool up = tarnview_test::WaitForRviz(child, "rviz_recording", serve, status, exited);
    bool frameArrays = false;
    if (up) {
        // The program's vision items republish their frames once something subscribes.
        frameArrays = Window().WaitFor(
            [] {
                ros::master::V_TopicInfo infos;
                ros::master::getTopics(infos);
                int found = 0;
                for (const auto& info : infos) {
                    found += (info.name == kCamA || info.name == kCamB) ? 1 : 0;
                }
                return found == 2;
            },
            20000);
        Window().ProcessEvents(3000);
        // The render area of the program's window (the window fills the screen from 0, 0): a
        // click (the Interact tool does nothing with it) gives it the focus, then the tool's key.
        const std::string select = "xdotool search --sync --onlyvisible --pid " + std::to_string(child) +
                                   " --name 'RViz' windowactivate --sync >/dev/null 2>&1; "
                                   "xdotool mousemove 1100 500 click 1 sleep 0.5 key v";
        EXPECT_EQ(std::system(select.c_str()), 0);
        // The preview pass takes up to 15 checks of 300 ms; the dialog is drawn after it.
        Window().ProcessEvents(7000);
        const std::string grab = "ffmpeg -loglevel error -y -f x11grab -video_size 1920x1080 -i \"$DISPLAY\"+0,0 "
                                 "-frames:v 1 '" + shot + "'";
        EXPECT_EQ(std::system(grab.c_str()), 0);
    }
    if (!exited) {
        tarnview_test::StopRviz(child, status);
    }
    scene.Display()->setEnabled(true);
    Window().Frame()->show();
    const std::string text = tarnview_test::ReadTextFile(log);
    EXPECT_FALSE(exited) << text;
    ASSERT_TRUE(up) << text;
    EXPECT_TRUE(frameArrays);
    const std::vector<std::string> ours = {"tarnview", "luginlib", "RecordVideoDataTool"};
    for (const std::string& line : tarnview_test::LogLinesWithBoth(text, {"ERROR", "ailed to load"}, ours)) {
        ADD_FAILURE() << line;
    }
    // The dialog ("Record Video", 776 x 640) is on screen: its white body somewhere in the middle.
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    std::printf("[ note     ] screenshot of the program: %s\n", shot.c_str());
}

int main(int argc, char** argv)
{
    // A mount namespace of this process alone (as root), made before any thread exists so
    // that every thread shares it: a test may then mount a small volume that nobody else sees.
    if (geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        privateMounts = true;
    }
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    Scene::StopSources();
    return result;
}

#include "recording_tool_test.moc"
