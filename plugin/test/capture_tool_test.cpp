// The capture tool: its tips, settings and preview dialogs, and the tool itself in rviz's
// own main window loaded from a saved configuration, capturing decoded camera frames and a
// lidar cloud from real publishers on a real roscore, previewing and exporting them.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <custom/AvFrame.h>
#include <opencv2/imgcodecs.hpp>
#include <pcl/io/pcd_io.h>
#include <ros/master.h>
#include <ros/ros.h>
#include <rviz/config.h>
#include <rviz/tool.h>
#include <rviz/tool_manager.h>
#include <rviz/visualization_frame.h>
#include <rviz/visualization_manager.h>
#include <sensor_msgs/PointCloud2.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "capture_multisensor_data/capture_multisensor_data_tool.h"
#include "capture_multisensor_data/preview_widget.h"
#include "capture_multisensor_data/setting_widget.h"
#include "capture_multisensor_data/tips_widget.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"
#include "ui_kit/label.h"

namespace {

using tarnview::CaptureMultisensorDataTool;
using tarnview::MessageType;
using tarnview::PreviewCenterWidget;
using tarnview::PreviewWidget;
using tarnview::SettingWidget;
using tarnview::TipsWidget;
using tarnview_test::RvizMainWindow;

const char* const kToolClass = "tarnview::CaptureMultisensorDataTool";

RvizMainWindow& Window()
{
    const std::string config =
        "Panels:\n  - Class: rviz/Displays\n    Name: Displays\nVisualization Manager:\n  Class: \"\"\n"
        "  Displays:\n    - Class: rviz/Grid\n      Enabled: true\n      Name: Grid\n"
        "    - Class: rviz/PointCloud2\n      Enabled: true\n      Name: Lidar\n      Topic: /e2e/lidar\n"
        "      Style: Points\n      Size (Pixels): 3\n      Color Transformer: Intensity\n"
        "  Global Options:\n    Background Color: 48; 48; 48\n    Fixed Frame: map\n    Frame Rate: 30\n"
        "  Tools:\n    - Class: rviz/Interact\n    - Class: tarnview::CaptureMultisensorDataTool\n"
        "      CaptureNumber: 2\n  Value: true\n"
        "  Views:\n    Current:\n      Class: rviz/Orbit\n      Distance: 30\n      Name: Current View\n"
        "    Saved: ~\nWindow Geometry:\n  Height: 720\n  Width: 1100\n  X: 0\n  Y: 0\n";
    return RvizMainWindow::Open(config);
}

CaptureMultisensorDataTool* Tool()
{
    return dynamic_cast<CaptureMultisensorDataTool*>(Window().FindTool(kToolClass));
}

QLabel* Text(tarnview::TipsCenterWidget* panel)
{
    return panel->Window().TextLabel();
}

// ---- tips -------------------------------------------------------------------------------

TEST(CaptureTips, CountersAreOrangeAndOnlyProgressTipsCarryThem)
{
    auto& window = Window();
    TipsWidget tips;
    tips.Init(window.Manager());
    EXPECT_EQ(Text(tips.ProgressPanel())->text(), "Progress.");
    tips.Show(MessageType::Progress, "Exporting data...", 5, 0, "");
    EXPECT_EQ(Text(tips.ProgressPanel())->text(),
              "Exporting data...<font color = #EF7748>&nbsp;&nbsp;(5%)</font>");
    tips.Show(MessageType::Progress, "Exporting data...", 2, 10, "");
    EXPECT_EQ(Text(tips.ProgressPanel())->text(),
              "Exporting data...<font color = #EF7748>&nbsp;&nbsp;(2/10)</font>");
    EXPECT_TRUE(tips.ProgressPanel()->Window().isVisible());
    // The tip hangs centred from rviz's main window.
    const QRect frame = window.Frame()->geometry();
    EXPECT_NEAR(tips.ProgressPanel()->Window().geometry().center().x(), frame.left() + frame.width() / 2, 2);
    tips.ExceptionPanel()->SetCurrentValue(3, 4);
    EXPECT_EQ(Text(tips.ExceptionPanel())->text(), "Exception.");
    tips.Hide();
    EXPECT_FALSE(tips.ProgressPanel()->Window().isVisible());
}

TEST(CaptureTips, ExceptionTipClosesThreeSecondsAfterItsLastShow)
{
    auto& window = Window();
    TipsWidget tips;
    tips.Init(window.Manager());
    auto& exception = tips.ExceptionPanel()->Window();
    tips.Show(MessageType::Exception, "first", 0, 0, "");
    ASSERT_TRUE(exception.isVisible());
    window.ProcessEvents(2000);
    ASSERT_TRUE(exception.isVisible());
    QElapsedTimer clock;
    clock.start();
    tips.Show(MessageType::Exception, "second", 0, 0, "");
    EXPECT_EQ(Text(tips.ExceptionPanel())->text(), "second");
    ASSERT_TRUE(window.WaitFor([&] { return !exception.isVisible(); }, 6000));
    EXPECT_GE(clock.elapsed(), 2950);
    EXPECT_LE(clock.elapsed(), 4500);
}

TEST(CaptureTips, KindsReplaceEachOtherAndLongTextsFixTheWidth)
{
    auto& window = Window();
    TipsWidget tips;
    tips.Init(window.Manager());
    auto& success = tips.SuccessPanel()->Window();
    auto& exception = tips.ExceptionPanel()->Window();
    tips.Show(MessageType::Exception, "Data capture timed out.", 0, 0, "");
    ASSERT_TRUE(exception.isVisible());
    // Kind 4 changes nothing on screen.
    tips.Show(static_cast<MessageType>(4), "nothing", 0, 0, "");
    EXPECT_TRUE(exception.isVisible());
    EXPECT_EQ(Text(tips.ExceptionPanel())->text(), "Data capture timed out.");
    tips.Show(MessageType::Success, "Data exported.", 0, 0, "/tmp");
    EXPECT_TRUE(success.isVisible());
    EXPECT_FALSE(exception.isVisible());

    const QString longText = QString("Point cloud data export error. ").repeated(4);
    tips.Show(MessageType::Exception, longText, 0, 0, "");
    EXPECT_EQ(exception.width(), 350);
    EXPECT_TRUE(Text(tips.ExceptionPanel())->wordWrap());
    tips.Show(MessageType::Success, longText + longText, 0, 0, "/tmp");
    EXPECT_EQ(success.width(), 543);
    tips.Show(MessageType::Exception, "short", 0, 0, "");
    EXPECT_EQ(exception.width(), 350);
    tips.Hide();
}

// Catches the file URLs the desktop services would hand to the file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

TEST(CaptureTips, OpenHandsTheFolderOverRestartsRvizAndCloses)
{
    auto& window = Window();
    TipsWidget tips;
    tips.Init(window.Manager());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    for (const QString& path : {QString("/tmp/export"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        catcher.urls.clear();
        tips.Show(MessageType::Success, "Data exported.", 0, 0, path);
        auto& success = tips.SuccessPanel()->Window();
        ASSERT_TRUE(success.isVisible());
        ASSERT_NE(success.OpenButton(), nullptr);
        EXPECT_EQ(success.OpenButton()->text(), "Open");
        window.Manager()->stopUpdate();
        const uint64_t frames = window.Manager()->getFrameCount();
        success.OpenButton()->click();
        EXPECT_FALSE(success.isVisible());
        if (!path.isEmpty()) {
            ASSERT_EQ(catcher.urls.size(), 1);
            EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(path));
        }
        // rviz renders again.
        EXPECT_TRUE(window.WaitFor([&] { return window.Manager()->getFrameCount() > frames + 2; }, 3000));
    }
    QDesktopServices::unsetUrlHandler("file");
}

// ---- settings ---------------------------------------------------------------------------

TEST(CaptureSettings, SaveCancelCloseAndCounts)
{
    Window();
    SettingWidget settings;
    settings.Init();
    auto& dialog = settings.Dialog();
    auto* form = dialog.Form();
    EXPECT_EQ(dialog.windowTitle(), "Setting");
    EXPECT_FALSE(form->saveButton->isEnabled());
    EXPECT_EQ(form->saveButton->toolTip(), "Select at least one data type");
    ASSERT_EQ(form->typeComboBox->count(), 9);
    EXPECT_EQ(form->typeComboBox->itemText(0), "2");
    EXPECT_EQ(form->typeComboBox->itemText(8), "10");

    settings.AddSettingType("Lidar Data", "Point Cloud");
    settings.AddSettingType("Camera Image", "Video Image");
    settings.AddSettingType("Camera Image", "Other");
    EXPECT_EQ(dialog.GetTypeDescriptionMap().value("Camera Image"), "Video Image");
    EXPECT_EQ(dialog.Row("Camera Image")->Label()->text(), "Video Image");
    EXPECT_EQ(settings.GetAllTypes(), (QList<QString> {"Camera Image", "Lidar Data"}));
    EXPECT_EQ(settings.GetSelectedTypes(), (QList<QString> {"Camera Image", "Lidar Data"}));
    EXPECT_TRUE(form->saveButton->isEnabled());

    // Unticking every row disables Save; one tick enables it again.
    dialog.Row("Camera Image")->CheckBox()->setChecked(false);
    dialog.Row("Lidar Data")->CheckBox()->setChecked(false);
    EXPECT_FALSE(form->saveButton->isEnabled());
    EXPECT_FALSE(settings.GetIsCheckedByType("Lidar Data"));
    EXPECT_EQ(settings.GetSelectedTypes().size(), 2);
    dialog.Row("Lidar Data")->CheckBox()->setChecked(true);
    EXPECT_TRUE(form->saveButton->isEnabled());

    // Cancel and the window's close restore the saved state.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "cancel" : "close");
        dialog.show();
        form->typeComboBox->setCurrentIndex(5);
        dialog.Row("Camera Image")->CheckBox()->setChecked(false);
        if (way == 0) {
            form->cancelButton->click();
        } else {
            dialog.close();
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(form->typeComboBox->currentText(), "2");
        EXPECT_TRUE(settings.GetIsCheckedByType("Camera Image"));
        EXPECT_EQ(settings.GetCaptureNumber(), 2);
        EXPECT_EQ(settings.GetSelectedTypes().size(), 2);
    }

    // Save takes the controls.
    dialog.show();
    form->typeComboBox->setCurrentText("5");
    dialog.Row("Camera Image")->CheckBox()->setChecked(false);
    form->saveButton->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(settings.GetCaptureNumber(), 5);
    EXPECT_EQ(settings.GetSelectedTypes(), (QList<QString> {"Lidar Data"}));

    // Counts: above 10 and below 1 are refused; 1 is kept without a selected entry.
    struct Case {
        int count;
        int stored;
        int index;
    } cases[] = {{11, 5, 3}, {0, 5, 3}, {-3, 5, 3}, {7, 7, 5}, {1, 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        settings.SetCurrentCount(c.count);
        EXPECT_EQ(settings.GetCaptureNumber(), c.stored);
        EXPECT_EQ(form->typeComboBox->currentIndex(), c.index);
    }
    settings.SetChecked("No Such Type", true);
    EXPECT_FALSE(settings.GetIsCheckedByType("No Such Type"));
    settings.DeleteSettingType("Lidar Data");
    EXPECT_EQ(settings.GetAllTypes(), (QList<QString> {"Camera Image"}));
}

// ---- preview ----------------------------------------------------------------------------

QImage Filled(const QColor& colour)
{
    QImage image(320, 180, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

TEST(CapturePreview, TilesFiltersSelectionAndKeys)
{
    auto& window = Window();
    PreviewWidget preview;
    preview.Init(window.Manager());
    PreviewCenterWidget& dialog = preview.Dialog();
    EXPECT_EQ(dialog.FilePathEdit()->text(), QDir::homePath() + "/Downloads");
    EXPECT_FALSE(dialog.ExportButton()->isEnabled());
    EXPECT_EQ(dialog.size(), QSize(624, 578));
    const QVector<QImage> three {Filled(Qt::red), Filled(Qt::green), Filled(Qt::blue)};
    preview.LoadImageView("Camera Image", "/cam/front_avFrame", three);
    preview.LoadImageView("Camera Image", "/cam/rear_avFrame", {Filled(Qt::gray)});
    preview.LoadImageView("Lidar Data", "/lidar/top", {Filled(Qt::darkGray)});
    preview.LoadImageView("Lidar Data", "/lidar/Top2", {Filled(Qt::darkGray)});
    preview.LoadImageView("Camera Image",
                          "/cam/a_very_long_camera_topic_name_that_does_not_fit_into_the_tile_at_all_avFrame",
                          {Filled(Qt::yellow)});
    dialog.ShowImageView();
    dialog.show();
    auto* grid = dialog.Grid();
    const auto& tiles = grid->Tiles();
    ASSERT_EQ(tiles.size(), 5u);

    // Five tiles in rows of 2, 2, 1, in topic order.
    std::vector<std::pair<int, int>> cells;
    for (const auto& entry : tiles) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->Grid()->getItemPosition(grid->Grid()->indexOf(entry.second), &row, &column, &rows, &columns);
        cells.emplace_back(row, column);
    }
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>> {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}));

    // Names, play buttons and playback.
    auto* front = tiles.at("/cam/front_avFrame");
    auto* rear = tiles.at("/cam/rear_avFrame");
    EXPECT_EQ(front->TopicLabel()->text(), "/cam/front");
    EXPECT_EQ(front->PlayButton()->text(), "Camera Image 3");
    EXPECT_TRUE(front->PlayButton()->isEnabled());
    EXPECT_EQ(rear->PlayButton()->text(), "Camera Image");
    EXPECT_FALSE(rear->PlayButton()->isEnabled());
    auto* longTile = tiles.begin()->second;
    EXPECT_TRUE(longTile->TopicLabel()->text().contains(QChar(0x2026)));
    EXPECT_LE(longTile->TopicLabel()->fontMetrics().horizontalAdvance(longTile->TopicLabel()->text()), 330);
    EXPECT_EQ(longTile->TopicToolTip(),
              "/cam/a_very_long_camera_topic_name_that_does_not_fit_into_the_tile_at_all");
    front->PlayButton()->click();
    EXPECT_TRUE(front->IsPlaying());
    QElapsedTimer clock;
    clock.start();
    std::vector<QRgb> shown;
    while (clock.elapsed() < 1300) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QRgb colour = front->PlayLabel()->pixmap(Qt::ReturnByValue).toImage().pixel(5, 5);
        if (shown.empty() || shown.back() != colour) {
            shown.push_back(colour);
        }
    }
    // Red, green, blue, red, ... at 200 ms per picture.
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[0], QColor(Qt::red).rgb());
    for (size_t index = 1; index < shown.size(); ++index) {
        EXPECT_NE(shown[index], shown[index - 1]);
    }
    EXPECT_LE(shown.size(), 8u);
    front->PlayButton()->click();
    EXPECT_FALSE(front->IsPlaying());

    // Filters: an empty search does nothing; "top" under "Lidar Data"; no match.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(grid->GetCount(), 5);
    dialog.SearchEdit()->setText("top");
    EXPECT_TRUE(dialog.ClearButton()->isVisibleTo(&dialog));
    dialog.ShowImageByType("Lidar Data");
    EXPECT_EQ(grid->GetImageViewTopics().size(), 0);
    EXPECT_TRUE(tiles.at("/lidar/top")->IsShown());
    EXPECT_FALSE(tiles.at("/lidar/Top2")->IsShown());
    EXPECT_EQ(grid->GetCount(), 1);
    dialog.SearchEdit()->setText("nothing");
    QTest::keyClick(&dialog, Qt::Key_Return);
    ASSERT_NE(grid->Empty(), nullptr);
    EXPECT_TRUE(grid->Empty()->isVisible());
    auto* firstText = grid->Empty()->findChild<QLabel*>("EmptyDeviceWgt_labelFirst");
    ASSERT_NE(firstText, nullptr);
    EXPECT_EQ(firstText->text(), "No data found");
    // Escape leaves the dialog open.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.ClearButton()->click();
    EXPECT_EQ(dialog.SearchEdit()->text(), "");
    EXPECT_EQ(dialog.TypeButton()->text(), "Lidar Data");
    EXPECT_EQ(grid->GetCount(), 2);
    dialog.ShowImageByType("All");
    EXPECT_EQ(grid->GetCount(), 5);

    // Ticking every tile one by one ticks "Select all"; one untick leaves the others.
    int ticked = 0;
    for (const auto& entry : tiles) {
        EXPECT_FALSE(dialog.SelectAll()->isChecked());
        entry.second->SelectCheck()->setChecked(true);
        ++ticked;
    }
    EXPECT_TRUE(dialog.SelectAll()->isChecked());
    EXPECT_TRUE(dialog.ExportButton()->isEnabled());
    rear->SelectCheck()->setChecked(false);
    EXPECT_FALSE(dialog.SelectAll()->isChecked());
    EXPECT_EQ(grid->GetImageViewTopics().size(), 4);
    EXPECT_EQ(dialog.SelectCountLabel()->text(), "Selected : 4");
    // The type filter keeps hidden ticks, but only shown ticked tiles go out.
    dialog.ShowImageByType("Lidar Data");
    EXPECT_EQ(grid->GetImageViewTopics(), (QStringList {"/lidar/Top2", "/lidar/top"}));
    dialog.SelectAll()->setChecked(false);
    EXPECT_FALSE(dialog.ExportButton()->isEnabled());
    dialog.ShowImageByType("All");
    EXPECT_EQ(grid->GetImageViewTopics().size(), 2);

    QVector<QString> sentTopics;
    QString sentPath;
    QObject::connect(&preview, &PreviewWidget::SendSave, [&](QVector<QString> topics, const QString& path) {
        sentTopics = topics;
        sentPath = path;
    });
    preview.SetExportPath("/tmp/chosen");
    preview.SetExportPath("");
    EXPECT_EQ(dialog.FilePathEdit()->text(), "/tmp/chosen");
    dialog.ExportButton()->click();
    EXPECT_EQ(sentPath, "/tmp/chosen");
    EXPECT_EQ(sentTopics.size(), 2);
    dialog.hide();
}

// ---- the tool in rviz -------------------------------------------------------------------

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// Decoded pictures of the project's HEVC test stream, laid out as the decoders republish them.
std::vector<custom::AvFramePtr>& CameraFrames()
{
    static std::vector<custom::AvFramePtr> messages = [] {
        std::vector<custom::AvFramePtr> result;
        std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
        tarnview_test::DecodeHevcTestStream(640, 360, 3, [&](AVCodecContext* context) {
            if (avcodec_receive_frame(context, frame.get()) != 0) {
                return false;
            }
            auto message = boost::make_shared<custom::AvFrame>();
            message->width = frame->width;
            message->height = frame->height;
            message->format = frame->format;
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
                message->linesize.push_back(frame->linesize[plane]);
                std_msgs::UInt8MultiArray array;
                array.data.assign(frame->data[plane],
                                  frame->data[plane] + static_cast<size_t>(rows) * frame->linesize[plane]);
                message->data.push_back(array);
            }
            result.push_back(message);
            av_frame_unref(frame.get());
            return true;
        });
        return result;
    }();
    return messages;
}

sensor_msgs::PointCloud2Ptr Sweep(ros::Time stamp)
{
    const uint32_t points = 32 * 600;
    auto cloud = boost::make_shared<sensor_msgs::PointCloud2>();
    cloud->header.stamp = stamp;
    cloud->header.frame_id = "map";
    cloud->height = 1;
    cloud->width = points;
    const char* names[] = {"x", "y", "z", "intensity"};
    for (uint32_t index = 0; index < 4; ++index) {
        sensor_msgs::PointField field;
        field.name = names[index];
        field.offset = index * 4;
        field.datatype = sensor_msgs::PointField::FLOAT32;
        field.count = 1;
        cloud->fields.push_back(field);
    }
    cloud->point_step = 16;
    cloud->row_step = 16 * points;
    cloud->data.resize(cloud->row_step);
    for (uint32_t index = 0; index < points; ++index) {
        const float ring = static_cast<float>(index % 32);
        const float angle = static_cast<float>(index / 32) * 6.2831853f / 600.0f;
        const float values[4] = {8.0f * std::cos(angle), 8.0f * std::sin(angle), (ring - 16.0f) * 0.15f, ring};
        std::memcpy(cloud->data.data() + static_cast<size_t>(index) * 16, values, 16);
    }
    return cloud;
}

// Two camera topics and one lidar topic at 10 Hz with one stamp per tick.
class Sensors {
public:
    Sensors()
    {
        ros::NodeHandle nh;
        cameras.push_back(nh.advertise<custom::AvFrame>("/e2e/front_avFrame", 10));
        cameras.push_back(nh.advertise<custom::AvFrame>("/e2e/rear_avFrame", 10));
        lidar = nh.advertise<sensor_msgs::PointCloud2>("/e2e/lidar", 10);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start(100);
        Window().WaitFor(
            [] {
                ros::master::V_TopicInfo topics;
                ros::master::getTopics(topics);
                int found = 0;
                for (const auto& topic : topics) {
                    found += topic.name.rfind("/e2e/", 0) == 0 ? 1 : 0;
                }
                return found == 3;
            },
            5000);
    }
    void StopCameras() { camerasStopped = true; }

private:
    void Tick()
    {
        const ros::Time stamp = ros::Time::now();
        if (!camerasStopped) {
            for (auto& camera : cameras) {
                auto message = boost::make_shared<custom::AvFrame>(*CameraFrames()[tick % CameraFrames().size()]);
                message->header.stamp = stamp;
                camera.publish(message);
            }
        }
        lidar.publish(Sweep(stamp));
        ++tick;
    }

    std::vector<ros::Publisher> cameras;
    ros::Publisher lidar;
    QTimer timer;
    size_t tick = 0;
    bool camerasStopped = false;
};

// Runs `action` once on the preview dialog as soon as it is on screen (it runs modally
// inside the tool's slot).
class PreviewWatcher {
public:
    explicit PreviewWatcher(std::function<void(PreviewCenterWidget&)> action) : action_(std::move(action))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            PreviewCenterWidget& dialog = Tool()->Preview()->Dialog();
            if (!done_ && dialog.isVisible()) {
                done_ = true;
                timer_.stop();
                action_(dialog);
            }
        });
        timer_.start(50);
    }
    bool Done() const { return done_; }

private:
    std::function<void(PreviewCenterWidget&)> action_;
    QTimer timer_;
    bool done_ = false;
};

class CaptureToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = &Window();
        tool = Tool();
        ASSERT_NE(tool, nullptr);
        ASSERT_FALSE(CameraFrames().empty());
        tool->Settings()->SetChecked("Camera Image", true);
        tool->Settings()->SetChecked("Lidar Data", true);
        tool->Settings()->SetCurrentCount(2);
    }
    void TearDown() override
    {
        tool->Tips()->Hide();
        window->WaitFor([&] { return !tool->IsExporting(); }, 20000);
    }

    QLabel* TipText(tarnview::TipsCenterWidget* panel) { return Text(panel); }
    bool Visible(tarnview::TipsCenterWidget* panel) { return panel->Window().isVisible(); }

    RvizMainWindow* window = nullptr;
    CaptureMultisensorDataTool* tool = nullptr;
};

TEST_F(CaptureToolTest, TheButtonTakesTheToolsToolbarEntryOnce)
{
    QToolBar* toolBar = window->Frame()->findChild<QToolBar*>();
    ASSERT_NE(toolBar, nullptr);
    const auto buttons = [&] {
        int count = 0;
        for (QToolButton* button : toolBar->findChildren<QToolButton*>()) {
            count += button->text() == "Capture Multisensor Data " && button->isVisibleTo(toolBar) ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(buttons(), 1);
    EXPECT_EQ(tool->ToolButton().parentWidget(), toolBar);
    EXPECT_EQ(tool->ToolButton().toolTip(), "Capture Multisensor Data");
    EXPECT_EQ(tool->ToolButton().popupMode(), QToolButton::InstantPopup);
    const QList<QAction*> entries = tool->ToolButton().menu()->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), "Capture Single-Frame Data");
    EXPECT_EQ(entries[0]->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_EQ(entries[1]->text(), "Capture Multi-Frame Data");
    EXPECT_EQ(entries[1]->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_TRUE(entries[2]->isSeparator());
    EXPECT_EQ(entries[3]->text(), "Setting");
    // rviz's own entry of the tool is hidden.
    for (QAction* action : toolBar->actions()) {
        if (action->text() == tool->getName()) {
            EXPECT_FALSE(action->isVisible());
        }
    }
    rviz::Tool* measure = window->Tools()->addTool("rviz/Measure");
    ASSERT_NE(measure, nullptr);
    window->ProcessEvents(100);
    EXPECT_EQ(buttons(), 1);
    window->Tools()->removeTool(window->Tools()->numTools() - 1);
    window->ProcessEvents(100);
    EXPECT_EQ(buttons(), 1);
}

TEST_F(CaptureToolTest, SingleFrameCaptureExportsFilesThatReadBack)
{
    Sensors sensors;
    // rviz shows the cloud before the capture starts, as it does for its user.
    window->ProcessEvents(1000);
    QTemporaryDir folder;
    QString previewShot = tarnview_test::OutputPath("capture_preview.png");
    int tiles = 0;
    PreviewWatcher watcher([&](PreviewCenterWidget& dialog) {
        tiles = static_cast<int>(dialog.Grid()->Tiles().size());
        dialog.SelectAll()->setChecked(true);
        dialog.SetExportPath(folder.path());
        QApplication::processEvents();
        tarnview_test::GrabWidgetToPng(&dialog, previewShot);
        dialog.ExportButton()->click();
    });
    tool->SingleFrameAction()->trigger();
    EXPECT_FALSE(tool->ToolButton().isEnabled());
    ASSERT_TRUE(window->WaitFor([&] { return watcher.Done(); }, 20000));
    EXPECT_EQ(tiles, 3);
    ASSERT_TRUE(window->WaitFor([&] { return !tool->IsExporting(); }, 20000));
    EXPECT_TRUE(Visible(tool->Tips()->SuccessPanel()));
    EXPECT_EQ(TipText(tool->Tips()->SuccessPanel())->text(), "Data exported.");
    EXPECT_FALSE(Visible(tool->Tips()->ProgressPanel()));
    EXPECT_FALSE(tool->Preview()->Dialog().isVisible());
    EXPECT_TRUE(tool->ToolButton().isEnabled());
    window->ProcessEvents(200);
    tarnview_test::GrabWidgetToPng(&tool->Tips()->SuccessPanel()->Window(),
                                   tarnview_test::OutputPath("capture_success_tip.png"));
    tarnview_test::GrabWidgetToPng(window->Frame(), tarnview_test::OutputPath("capture_main_window.png"));

    // One folder named by the capture time, a PNG per camera and a PCD for the lidar.
    const QStringList exports = QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(exports.size(), 1);
    EXPECT_TRUE(exports[0].endsWith("-1"));
    const QString root = folder.path() + "/" + exports[0];
    for (const char* camera : {"e2e-front", "e2e-rear"}) {
        const QStringList files = QDir(root + "/" + camera).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1) << camera;
        const cv::Mat image = cv::imread((root + "/" + camera + "/" + files[0]).toStdString());
        EXPECT_EQ(image.cols, 640);
        EXPECT_EQ(image.rows, 360);
    }
    const QStringList clouds = QDir(root + "/e2elidar").entryList(QDir::Files);
    ASSERT_EQ(clouds.size(), 1);
    pcl::PCLPointCloud2 cloud;
    ASSERT_EQ(pcl::io::loadPCDFile((root + "/e2elidar/" + clouds[0]).toStdString(), cloud), 0);
    EXPECT_EQ(cloud.width * cloud.height, 32u * 600u);
}

TEST_F(CaptureToolTest, MultiFrameCaptureTakesTheSettingsCountAndRefusesCapturesDuringTheExport)
{
    Sensors sensors;
    tool->Settings()->SetCurrentCount(3);
    QTemporaryDir folder;
    QString progressBeforePreview;
    bool refusedWhileExporting = false;
    PreviewWatcher watcher([&](PreviewCenterWidget& dialog) {
        progressBeforePreview = TipText(tool->Tips()->ProgressPanel())->text();
        dialog.SelectAll()->setChecked(true);
        dialog.SetExportPath(folder.path());
        dialog.ExportButton()->click();
        // From the Export click on, no capture may start.
        refusedWhileExporting = tool->IsExporting() && !tool->ToolButton().isEnabled() &&
                                !tool->SingleFrameAction()->isEnabled() && !tool->MultiFrameAction()->isEnabled();
        tool->SingleFrameAction()->trigger();
        QTest::keyClick(window->Frame(), Qt::Key_I, Qt::ControlModifier);
    });
    tool->MultiFrameAction()->trigger();
    ASSERT_TRUE(window->WaitFor([&] { return watcher.Done(); }, 30000));
    // Three topics synchronised: the last progress before the preview is 100 %.
    EXPECT_TRUE(progressBeforePreview.endsWith("(100%)</font>")) << progressBeforePreview.toStdString();
    EXPECT_TRUE(refusedWhileExporting);
    ASSERT_TRUE(window->WaitFor([&] { return !tool->IsExporting(); }, 30000));
    EXPECT_EQ(TipText(tool->Tips()->SuccessPanel())->text(), "Data exported.");
    const QStringList exports = QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(exports.size(), 1);
    EXPECT_TRUE(exports[0].endsWith("-3"));
    const QString root = folder.path() + "/" + exports[0];
    for (const char* topic : {"e2e-front", "e2e-rear", "e2elidar"}) {
        const QStringList files = QDir(root + "/" + topic).entryList(QDir::Files);
        EXPECT_EQ(files.size(), 3) << topic;
        for (const QString& file : files) {
            const std::string path = (root + "/" + topic + "/" + file).toStdString();
            if (file.endsWith(".png")) {
                EXPECT_FALSE(cv::imread(path).empty()) << path;
            } else {
                pcl::PCLPointCloud2 cloud;
                EXPECT_EQ(pcl::io::loadPCDFile(path, cloud), 0) << path;
            }
        }
    }
    // No second capture ran: no preview came up again.
    EXPECT_FALSE(tool->Preview()->Dialog().isVisible());
}

TEST_F(CaptureToolTest, StartAndCaptureFailuresNameTheirCause)
{
    // Both types unticked in the configuration: no topic of a chosen type.
    rviz::Config config;
    config.mapSetValue("Camera Image", false);
    config.mapSetValue("Lidar Data", false);
    tool->load(config);
    EXPECT_TRUE(tool->Settings()->GetSelectedTypes().isEmpty());
    tool->SingleFrameAction()->trigger();
    EXPECT_TRUE(Visible(tool->Tips()->ExceptionPanel()));
    EXPECT_EQ(TipText(tool->Tips()->ExceptionPanel())->text(),
              "Data subscription error. Check whether the topic name used by the sensor data publisher is correct.");
    EXPECT_TRUE(tool->ToolButton().isEnabled());

    // A camera that stops after delivering.
    tool->Tips()->Hide();
    tool->Settings()->SetChecked("Camera Image", true);
    tool->Settings()->SetChecked("Lidar Data", true);
    tool->Settings()->SetCurrentCount(10);
    Sensors sensors;
    tool->MultiFrameAction()->trigger();
    window->ProcessEvents(500);
    sensors.StopCameras();
    ASSERT_TRUE(window->WaitFor([&] { return Visible(tool->Tips()->ExceptionPanel()); }, 10000));
    EXPECT_EQ(TipText(tool->Tips()->ExceptionPanel())->text(),
              "Data capture timed out. Check whether the data publish frequency of the sensor data publisher is "
              "normal.");
    EXPECT_TRUE(tool->ToolButton().isEnabled());
    EXPECT_FALSE(tool->Preview()->Dialog().isVisible());
}

TEST_F(CaptureToolTest, AFailedTopicEndsTheExportWithItsFailure)
{
    Sensors sensors;
    QTemporaryDir folder;
    QString blocked;
    PreviewWatcher watcher([&](PreviewCenterWidget& dialog) {
        // The export folder follows from the matched stamps: a file where the lidar's
        // folder goes makes that topic fail.
        const QString exportFolder =
            folder.path() + "/" +
            tarnview::CaptureDataManager::ExportFolderName(tool->Manager()->CaptureTime(), 1);
        QDir().mkpath(exportFolder);
        blocked = exportFolder;
        QFile file(exportFolder + "/e2elidar");
        file.open(QIODevice::WriteOnly);
        file.write("not a folder");
        file.close();
        dialog.SelectAll()->setChecked(true);
        dialog.SetExportPath(folder.path());
        dialog.ExportButton()->click();
    });
    tool->SingleFrameAction()->trigger();
    ASSERT_TRUE(window->WaitFor([&] { return watcher.Done(); }, 20000));
    ASSERT_TRUE(window->WaitFor([&] { return !tool->IsExporting(); }, 20000));
    EXPECT_TRUE(Visible(tool->Tips()->ExceptionPanel()));
    EXPECT_EQ(TipText(tool->Tips()->ExceptionPanel())->text(),
              QString("Data export error. Check whether %1 is correct.").arg(blocked));
    EXPECT_FALSE(Visible(tool->Tips()->ProgressPanel()));
    EXPECT_FALSE(Visible(tool->Tips()->SuccessPanel()));
    EXPECT_TRUE(tool->ToolButton().isEnabled());
    // The cameras' files were still written.
    EXPECT_EQ(QDir(blocked + "/e2e-front").entryList(QDir::Files).size(), 1);
}

TEST_F(CaptureToolTest, ConfigurationRoundTripAndRefusedCounts)
{
    for (int count : {0, 11, -3}) {
        SCOPED_TRACE(count);
        rviz::Config config;
        config.mapSetValue("CaptureNumber", count);
        tool->load(config);
        EXPECT_EQ(tool->Settings()->GetCaptureNumber(), 2);
    }
    // A configuration without the style keeps the current one.
    const Qt::ToolButtonStyle style = tool->ToolButton().toolButtonStyle();
    tool->load(rviz::Config());
    EXPECT_EQ(tool->ToolButton().toolButtonStyle(), style);

    rviz::Config saved;
    {
        rviz::Config config;
        config.mapSetValue("Exportpath", "/tmp/capture-export");
        config.mapSetValue("Camera Image", false);
        config.mapSetValue("Lidar Data", true);
        config.mapSetValue("CaptureNumber", 6);
        config.mapSetValue("ToolButtonStyle", static_cast<int>(Qt::ToolButtonIconOnly));
        tool->load(config);
        tool->save(saved);
    }
    QString text;
    EXPECT_TRUE(saved.mapGetString("Class", &text));
    EXPECT_EQ(text, kToolClass);
    // Change everything, then load what was saved.
    tool->Preview()->SetExportPath("/tmp/elsewhere");
    tool->Settings()->SetChecked("Camera Image", true);
    tool->Settings()->SetCurrentCount(3);
    tool->ToolButton().setToolButtonStyle(Qt::ToolButtonTextOnly);
    tool->load(saved);
    EXPECT_EQ(tool->Preview()->GetExportPath(), "/tmp/capture-export");
    EXPECT_FALSE(tool->Settings()->GetIsCheckedByType("Camera Image"));
    EXPECT_TRUE(tool->Settings()->GetIsCheckedByType("Lidar Data"));
    EXPECT_EQ(tool->Settings()->GetCaptureNumber(), 6);
    EXPECT_EQ(tool->ToolButton().toolButtonStyle(), Qt::ToolButtonIconOnly);
    tool->ToolButton().setToolButtonStyle(style);
}

// Last: the tool is removed from rviz and its button leaves the toolbar.
TEST_F(CaptureToolTest, ZRemovingTheToolRemovesItsButton)
{
    QToolBar* toolBar = window->Frame()->findChild<QToolBar*>();
    window->RemoveTool(tool);
    window->ProcessEvents(200);
    EXPECT_EQ(Tool(), nullptr);
    for (QToolButton* button : toolBar->findChildren<QToolButton*>()) {
        EXPECT_NE(button->text(), "Capture Multisensor Data ");
    }
    tool = Tool();
    ASSERT_NE(window->Tools()->addTool(kToolClass), nullptr);
    tool = Tool();
    window->ProcessEvents(100);
    int count = 0;
    for (QToolButton* button : toolBar->findChildren<QToolButton*>()) {
        count += button->text() == "Capture Multisensor Data " ? 1 : 0;
    }
    EXPECT_EQ(count, 1);
}

}  // namespace

#include "capture_tool_test.moc"
