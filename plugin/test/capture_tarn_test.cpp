// The capture tool end to end through the real data server: a test client sends two HEVC
// camera streams and a lidar cloud to `tarn` with the same stamps, rviz's own main window
// (loaded from a saved configuration) decodes the cameras in a vision display and shows the
// cloud, and the tool's multi-frame capture synchronises, previews and exports them.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <pcl/io/pcd_io.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/tool_manager.h>
#include <rviz/visualization_manager.h>

#include "capture_multisensor_data/capture_multisensor_data_tool.h"
#include "capture_multisensor_data/preview_widget.h"
#include "capture_multisensor_data/setting_widget.h"
#include "capture_multisensor_data/tips_widget.h"
#include "qbx_vision/display/qbx_vision_display.h"
#include "qbx_vision/display/qbx_vision_property.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/wall/total_widget.h"
#include "support/body_builder.h"
#include "support/perception_bodies.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"
#include "support/tarn_video_feed.h"

namespace {

using tarnview::CaptureMultisensorDataTool;
using tarnview::PreviewCenterWidget;
using tarnview_test::RvizMainWindow;

constexpr uint32_t kImageType = 2;
constexpr uint32_t kPointCloud2Type = 5;
const char* const kToolClass = "tarnview::CaptureMultisensorDataTool";
const char* const kFrontCamera = "/tarn_e2e/front";
const char* const kRearCamera = "/tarn_e2e/rear";
const char* const kLidar = "/tarn_e2e/lidar";

RvizMainWindow& Window()
{
    const std::string config =
        "Panels:\n  - Class: rviz/Displays\n    Name: Displays\nVisualization Manager:\n  Class: \"\"\n"
        "  Displays:\n    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n"
        "    - Class: rviz/PointCloud2\n      Enabled: true\n      Name: Lidar\n      Topic: " +
        std::string(kLidar) +
        "\n      Style: Points\n      Size (Pixels): 3\n      Color Transformer: Intensity\n"
        "  Global Options:\n    Background Color: 48; 48; 48\n    Fixed Frame: map\n    Frame Rate: 30\n"
        "  Tools:\n    - Class: rviz/Interact\n    - Class: tarnview::CaptureMultisensorDataTool\n"
        "      CaptureNumber: 3\n  Value: true\n"
        "  Views:\n    Current:\n      Class: rviz/Orbit\n      Distance: 30\n      Name: Current View\n"
        "    Saved: ~\nWindow Geometry:\n  Height: 720\n  Width: 1100\n  X: 0\n  Y: 0\n";
    return RvizMainWindow::Open(config);
}

CaptureMultisensorDataTool* Tool()
{
    return dynamic_cast<CaptureMultisensorDataTool*>(Window().FindTool(kToolClass));
}

// A lidar sweep in the record layout the client sends: header, height, width, endianness,
// point step, row step, density, field count, data size, the fields, the points.
std::vector<uint8_t> SweepBody(uint32_t seq, uint32_t sec, uint32_t nsec)
{
    const uint32_t points = 32 * 300;
    std::vector<uint8_t> data(static_cast<size_t>(points) * 16);
    for (uint32_t index = 0; index < points; ++index) {
        const float ring = static_cast<float>(index % 32);
        const float angle = static_cast<float>(index / 32) * 6.2831853f / 300.0f;
        const float values[4] = {8.0f * std::cos(angle), 8.0f * std::sin(angle), (ring - 16.0f) * 0.15f, ring};
        std::memcpy(data.data() + static_cast<size_t>(index) * 16, values, 16);
    }
    TarnTest::BodyBuilder body;
    body.Header(seq, sec, nsec, "map").U32(1).U32(points).U8(0).U32(16).U32(16 * points).U8(1).U32(4);
    body.U32(static_cast<uint32_t>(data.size()));
    const char* names[] = {"x", "y", "z", "intensity"};
    for (uint32_t field = 0; field < 4; ++field) {
        body.U32(4 * field).U8(7).U32(1).Text(names[field], 64);
    }
    body.Raw(data.data(), data.size());
    return body.Bytes();
}

// The rich texts a label takes, as it takes them, also between two paints: a label makes a
// new text document (a child object) for every rich text it is given, after it has taken
// the text.
class LabelTexts : public QObject {
public:
    explicit LabelTexts(QLabel* label) : label_(label) { label_->installEventFilter(this); }
    ~LabelTexts() override { label_->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && event->type() == QEvent::ChildAdded) {
            texts.append(label_->text());
        }
        return false;
    }

private:
    QLabel* label_;
};

TEST(CaptureThroughTarn, MultiFrameCaptureOfDecodedCamerasAndACloudSynchronisesAndExports)
{
    RvizMainWindow& window = Window();
    CaptureMultisensorDataTool* tool = Tool();
    ASSERT_NE(tool, nullptr);
    tool->Settings()->SetChecked("Camera Image", true);
    tool->Settings()->SetChecked("Lidar Data", true);
    ASSERT_EQ(tool->Settings()->GetCaptureNumber(), 3);

    tarnview_test::TarnVideoFeed feed;
    ASSERT_TRUE(feed.Start(640, 360, 20, 10));
    const tarnview_test::HevcTestStream& stream = feed.stream;
    tarn_test::TestClient& client = feed.client;

    // The vision display decodes both camera streams and republishes them as "_avFrame".
    auto* vision = dynamic_cast<tarnview::QbxVisionDisplay*>(
        window.Manager()->createDisplay("tarnview::QbxVisionDisplay", "Camera Vision", true));
    ASSERT_NE(vision, nullptr);
    vision->GetAssociatedWidget()->AddVideoWidget();
    vision->GetAssociatedWidget()->AddVideoWidget();
    vision->GetVisionItems().at(0)->SetTopic(kFrontCamera, "custom/Video");
    vision->GetVisionItems().at(1)->SetTopic(kRearCamera, "custom/Video");

    // The vehicle side: both cameras and the lidar at 10 Hz, one stamp per tick.
    std::atomic<bool> sending {true};
    std::thread sender([&] {
        const uint32_t base = static_cast<uint32_t>(ros::WallTime::now().sec);
        auto next = std::chrono::steady_clock::now();
        for (uint32_t seq = 0; sending; ++seq) {
            const auto& packet = stream.packets[seq % stream.packets.size()];
            const uint32_t sec = base + seq / 10;
            const uint32_t nsec = (seq % 10) * 100000000U;
            client.SendPacket(kImageType, kFrontCamera, PerceptionTest::VideoBody("front", packet.data, seq, sec, nsec));
            client.SendPacket(kImageType, kRearCamera, PerceptionTest::VideoBody("rear", packet.data, seq, sec, nsec));
            client.SendPacket(kPointCloud2Type, kLidar, SweepBody(seq, sec, nsec));
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
        }
    });
    const auto allShown = [&] {
        for (const auto& item : vision->GetVisionItems()) {
            if (!item->GetImageRender()->IsNewFrameShown()) {
                return false;
            }
        }
        return tool->Manager()->GetTopicList("custom/AvFrame").size() == 2 &&
               tool->Manager()->GetTopicList("sensor_msgs/PointCloud2").contains(kLidar);
    };
    const bool flowing = window.WaitFor(allShown, 20000);

    QTemporaryDir folder;
    LabelTexts texts(tool->Tips()->ProgressPanel()->Window().TextLabel());
    QStringList synchronisation;
    bool previewed = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        PreviewCenterWidget& dialog = tool->Preview()->Dialog();
        if (!previewed && dialog.isVisible()) {
            previewed = true;
            synchronisation = texts.texts;
            dialog.SelectAll()->setChecked(true);
            dialog.SetExportPath(folder.path());
            QApplication::processEvents();
            tarnview_test::GrabWidgetToPng(&dialog, tarnview_test::OutputPath("capture_tarn_preview.png"));
            dialog.ExportButton()->click();
        }
    });
    if (flowing) {
        watcher.start(50);
        tool->MultiFrameAction()->trigger();
        EXPECT_TRUE(window.WaitFor([&] { return previewed; }, 30000));
        EXPECT_TRUE(window.WaitFor([&] { return previewed && !tool->IsExporting(); }, 30000));
    }
    sending = false;
    sender.join();
    ASSERT_TRUE(flowing) << "no decoded camera frames or cloud from tarn\n" << feed.tarn.Output();
    ASSERT_TRUE(previewed);

    // The synchronisation of three topics, three frames each: 33, 66, 100.
    QStringList percentages;
    const QRegularExpression synchronising("^Data capture success\\. Start data synchronization\\.\\.\\..*\\((\\d+)%\\)");
    for (const QString& text : synchronisation) {
        const QRegularExpressionMatch match = synchronising.match(text);
        if (match.hasMatch() && (percentages.isEmpty() || percentages.last() != match.captured(1))) {
            percentages.append(match.captured(1));
        }
    }
    // The capture's own end (its last percentage, above 100) comes first with the same text.
    ASSERT_GE(percentages.size(), 3) << synchronisation.join("\n").toStdString();
    EXPECT_EQ(percentages.mid(percentages.size() - 3), (QStringList {"33", "66", "100"}))
        << synchronisation.join("\n").toStdString();

    EXPECT_EQ(tool->Tips()->SuccessPanel()->Window().TextLabel()->text(), "Data exported.");
    const QStringList exports = QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(exports.size(), 1);
    EXPECT_TRUE(exports[0].endsWith("-3"));
    const QString root = folder.path() + "/" + exports[0];
    // The stamps the client sent name the files; every topic has the same three.
    QStringList stamps[3];
    const char* folders[] = {"tarn_e2e-front", "tarn_e2e-rear", "tarn_e2elidar"};
    for (int topic = 0; topic < 3; ++topic) {
        const QString directory = root + "/" + folders[topic];
        const QStringList files = QDir(directory).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(files.size(), 3) << folders[topic];
        for (const QString& file : files) {
            const std::string path = (directory + "/" + file).toStdString();
            stamps[topic].append(file.section('-', -2).section('.', 0, 0));
            if (file.endsWith(".png")) {
                const cv::Mat image = cv::imread(path);
                EXPECT_EQ(image.cols, 640) << path;
                EXPECT_EQ(image.rows, 360) << path;
            } else {
                pcl::PCLPointCloud2 cloud;
                ASSERT_EQ(pcl::io::loadPCDFile(path, cloud), 0) << path;
                EXPECT_EQ(cloud.width * cloud.height, 32u * 300u);
            }
        }
    }
    // Both cameras are decoded alike: the same stamps. The lidar is not delayed by a decoder,
    // so its nearest remaining stamps may lie a few ticks later, but they are three ticks
    // in a row, one per camera frame.
    EXPECT_EQ(stamps[0], stamps[1]);
    const auto nanoseconds = [](const QString& stamp) {
        return stamp.section('-', 0, 0).toLongLong() * 1000000000LL + stamp.section('-', 1, 1).toLongLong();
    };
    for (int position = 1; position < stamps[2].size(); ++position) {
        EXPECT_EQ(nanoseconds(stamps[2][position]) - nanoseconds(stamps[2][position - 1]), 100000000LL)
            << stamps[2].join(" ").toStdString();
        EXPECT_EQ(nanoseconds(stamps[0][position]) - nanoseconds(stamps[0][position - 1]), 100000000LL)
            << stamps[0].join(" ").toStdString();
    }
    tool->Tips()->Hide();
}

}  // namespace
