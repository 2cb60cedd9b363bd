// The recording's status sources, status pane, evaluation progress, preview grid and
// record dialog, on Xvfb inside rviz's own main window. Volumes with little space are
// tmpfs mounts in a mount namespace private to this program (root only; the cases that
// need them skip otherwise), so the host's mounts stay untouched.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QScreen>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ros/ros.h>
#include <rviz/render_panel.h>
#include <rviz/visualization_manager.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "record_video_data/preview_grid.h"
#include "record_video_data/record_dialog.h"
#include "record_video_data/status_pane.h"
#include "record_video_data/status_sources.h"
#include "support/hevc_test_stream.h"
#include "support/rviz_main_window.h"
#include "support/rviz_test_host.h"
#include "support/ui_kit.h"
#include "ui_kit/check_box.h"
#include "ui_kit/close_button.h"
#include "ui_kit/combo_box.h"
#include "ui_kit/dir_browse_button.h"
#include "ui_kit/label.h"
#include "ui_kit/line_edit.h"
#include "ui_kit/line_edit_with_warn_label.h"
#include "ui_kit/name_label.h"
#include "ui_kit/primary_button.h"
#include "ui_kit/secondary_button.h"
#include "ui_kit/text_button.h"
#include "ui_kit/warn_label.h"

using tarnview::DetectorStatus;
using tarnview::DisplayStatus;
using tarnview::DisplayGridWidget;
using tarnview::RecordCenterWidget;
using tarnview::RecordEvaluateWidget;
using tarnview::RecordMsg;
using tarnview::RecordWidget;
using tarnview::TipsRecordingWidget;
namespace InquireStatus = tarnview::InquireStatus;

namespace {

// Set only by main, once the private mount namespace is in place; Tmpfs and REQUIRE_PRIVATE_MOUNTS
// both read it, so every volume-dependent case skips rather than mounting on the host.
bool g_privateMounts = false;
// Text shown in the skip message; it stays "not root" unless main ran as root and recorded the
// strerror of a failed unshare or remount.
std::string g_mountError = "not root";

constexpr unsigned long long kGiB = 1073741824ULL;

// A tmpfs of the given size on a fresh directory, unmounted again at the end of the case.
class Tmpfs {
public:
    // Leaves mounted_ false, and so Ok() false, when the namespace is missing or the temporary
    // directory could not be made; callers must check Ok() before using Path(). A size such as
    // "2g" becomes the option "size=2g".
    explicit Tmpfs(const std::string& size)
    {
        if (!g_privateMounts || !dir_.isValid()) {
            return;
        }
        const std::string options = "size=" + size;
        mounted_ = ::mount("tmpfs", dir_.path().toLocal8Bit().constData(), "tmpfs", 0, options.c_str()) == 0;
    }
    // The destructor body runs before dir_ is destroyed, so the tmpfs is detached first and
    // QTemporaryDir then removes an ordinary empty directory; MNT_DETACH lets the unmount go
    // through even if something still holds the mount.
    ~Tmpfs()
    {
        if (mounted_) {
            ::umount2(dir_.path().toLocal8Bit().constData(), MNT_DETACH);
        }
    }
    bool Ok() const { return mounted_; }
    QString Path() const { return dir_.path(); }

private:
    // Declared before mounted_ and built before the constructor body runs, so the mount point
    // already exists when mount is called.
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// GTEST_SKIP returns from the enclosing function, so this only works directly in a test body;
// checks placed before it still run without root.
#define REQUIRE_PRIVATE_MOUNTS()                                                                         \
    if (!g_privateMounts) {                                                                              \
        GTEST_SKIP() << "needs a private mount namespace (" << g_mountError << "); run as root under tools/tarn.sh test"; \
    }

// Each call goes through RvizMainWindow::Open with an empty MainWindowConfig and hands back a
// reference to the window it returns.
tarnview_test::RvizMainWindow& Window()
{
    return tarnview_test::RvizMainWindow::Open(tarnview_test::MainWindowConfig({}));
}

// Writes the file in 64 KiB blocks of 'x', the last one partial: 5000000 bytes are 76 full blocks
// (4980736) plus 19264. The ASSERTs here return only from this helper, not from the calling test;
// zero bytes leaves an empty file.
void WriteFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray block(64 * 1024, 'x');
    qint64 left = bytes;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size());
        ASSERT_EQ(file.write(block.constData(), n), n);
        left -= n;
    }
}

// The first picture of a real HEVC stream, decoded with libavcodec and converted to RGB.
QImage DecodedPreview(int width, int height)
{
    // Two frames are encoded so the stream holds more than a single picture; only the first
    // decoded one is turned into an image.
    tarnview_test::HevcTestStreamOptions options;
    options.width = width;
    options.height = height;
    options.frames = 2;
    tarnview_test::HevcTestStream stream;
    std::string error;
    if (!tarnview_test::EncodeHevcTestStream(options, stream, &error)) {
        ADD_FAILURE() << error;
        return QImage();
    }
    // On any failure from here on the result is a null QImage, which the caller rejects with
    // ASSERT_FALSE(isNull()).
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    QImage image;
    if (context != nullptr && avcodec_open2(context, codec, nullptr) == 0) {
        bool got = false;
        // Packets are sent one at a time and decoding stops at the first picture the decoder hands
        // back.
        for (const auto& source : stream.packets) {
            // Each source packet is copied into a freshly allocated AVPacket buffer, because the
            // decoder reads from an AVPacket and not from the stream's own storage.
            if (av_new_packet(packet, static_cast<int>(source.data.size())) != 0) {
                break;
            }
            std::memcpy(packet->data, source.data.data(), source.data.size());
            avcodec_send_packet(context, packet);
            // The packet is unreferenced after each send, so the next av_new_packet starts from an
            // empty packet.
            av_packet_unref(packet);
            if (avcodec_receive_frame(context, frame) == 0) {
                got = true;
                break;
            }
        }
        // If no packet yielded a frame, a null packet puts the decoder into draining mode so it
        // gives up the frames it still holds.
        if (!got) {
            avcodec_send_packet(context, nullptr);
            got = avcodec_receive_frame(context, frame) == 0;
        }
        if (got) {
            // Format_RGB888 matches AV_PIX_FMT_RGB24 at three bytes per pixel; the QImage stride
            // is passed to sws_scale because QImage rows may be padded, for example 320 pixels
            // give 960 bytes per line.
            image = QImage(frame->width, frame->height, QImage::Format_RGB888);
            SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                             frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                             nullptr, nullptr);
            uint8_t* dst[1] = {image.bits()};
            int dstLines[1] = {static_cast<int>(image.bytesPerLine())};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstLines);
            sws_freeContext(sws);
        }
    }
    // Frame, packet and context are released on every path, including an encode failure after
    // allocation or an open failure.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return image;
}

// Returns an empty string when there is no warn icon or it is hidden, and "?" when the icon shows
// but its tooltip has no label, so a visible warning without text never compares equal to "no
// warning".
QString CurrentWarning(LineEditWithWarnLabel* edit)
{
    WarnLabel* icon = ChildOfType<WarnLabel>(edit);
    if (icon == nullptr || icon->isHidden()) {
        return QString();
    }
    ToolTip* tip = KitToolTipOf(icon);
    QLabel* text = tip == nullptr ? nullptr : tip->findChild<QLabel*>();
    return text == nullptr ? QString("?") : text->text();
}

// Unlike CurrentWarning, this does not look at visibility and gives an empty string when the
// tooltip or its label is missing.
QString WarnIconText(WarnLabel* icon)
{
    ToolTip* tip = KitToolTipOf(icon);
    QLabel* text = tip == nullptr ? nullptr : tip->findChild<QLabel*>();
    return text == nullptr ? QString() : text->text();
}

// A fake "/proc/stat" whose total and idle counters are given.
void WriteStat(const std::string& path, unsigned long long busy, unsigned long long idle)
{
    // Writes one "cpu" line with busy in the first counter, idle in the fourth and zeros
    // elsewhere; truncating each time means the sampler always sees only the latest pair.
    std::ofstream out(path, std::ios::trunc);
    out << "cpu  " << busy << " 0 0 " << idle << " 0 0 0 0 0 0\n";
}

// ---------------------------------------------------------------- status sources

TEST(StatusSources, TimeTextsAndRecordableTime)
{
    // Values below ten are padded to two digits, and larger values keep all their digits.
    EXPECT_EQ(InquireStatus::ConstructTimeStr(5), "05");
    EXPECT_EQ(InquireStatus::ConstructTimeStr(123), "123");
    // A rate of zero yields "00:00:00" rather than dividing by zero.
    EXPECT_EQ(InquireStatus::GetRecordableTime(QDir::tempPath(), 0), "00:00:00");

    // Everything after this line needs real small volumes and is skipped without root.
    REQUIRE_PRIVATE_MOUNTS();
    struct Case {
        std::string size;
        unsigned long long bytesPerSecond;
        QString expected;
    };
    // The expected texts fit free space less 1 GiB divided by the rate: 2 GiB at 1 MiB/s leaves
    // 1024 s, i.e. 00:17:04; 1 GiB leaves nothing; 500 GiB at 1 KiB/s overflows the display and is
    // capped at 99:99:99.
    const std::vector<Case> cases = {
        {"2g", 1048576ULL, "00:17:04"},
        {"1g", 1048576ULL, "00:00:00"},
        {"500g", 1024ULL, "99:99:99"},
    };
    for (const Case& c : cases) {
        // Each volume is unmounted when the iteration ends, so the cases never share a mount.
        Tmpfs volume(c.size);
        ASSERT_TRUE(volume.Ok()) << c.size;
        EXPECT_EQ(InquireStatus::GetRecordableTime(volume.Path(), c.bytesPerSecond), c.expected) << c.size;
    }
}

TEST(StatusSources, UnknownVolumeAndFolderSize)
{
    // A path on no volume must report capacity unknown, zero capacity, zero recordable time and
    // zero folder size.
    const QString missing = "/no/such/volume/path";
    EXPECT_FALSE(InquireStatus::IsCapacityKnown(missing));
    // -1 of the volume query must not pass for an enormous free space.
    EXPECT_EQ(InquireStatus::GetCapacityInBit(missing), 0ULL);
    EXPECT_EQ(InquireStatus::GetRecordableTime(missing, 1024), "00:00:00");
    EXPECT_EQ(InquireStatus::GetFolderSpace(missing), 0ULL);

    QTemporaryDir dir;
    // Only the visible files at the top level are counted: the 1000-byte a.mp4 counts, while
    // .hidden (5000) and sub/b.mp4 (7000) do not.
    WriteFile(dir.filePath("a.mp4"), 1000);
    WriteFile(dir.filePath(".hidden"), 5000);
    QDir(dir.path()).mkdir("sub");
    WriteFile(dir.filePath("sub/b.mp4"), 7000);
    EXPECT_EQ(InquireStatus::GetFolderSpace(dir.path()), 1000ULL);
}

TEST(StatusSources, SizeAndSpeedTexts)
{
    // Sizes use 1024-based units, and GB is chosen only above 1024 MiB: 2000000000 bytes are 1.86
    // GiB, 5000000 bytes are 4.77 MiB shown as "4.8MB", exactly 1024 MiB stays "1024.0MB", and
    // 1025 MiB becomes "1.00GB".
    DisplayStatus status;
    const std::vector<std::pair<unsigned long long, QString>> sizes = {
        {2000000000ULL, "1.86GB"}, {5000000ULL, "4.8MB"}, {0ULL, "0.0MB"},
        {1024ULL * 1024 * 1024, "1024.0MB"}, {1024ULL * 1024 * 1025, "1.00GB"},
    };
    for (const auto& s : sizes) {
        EXPECT_EQ(status.CalcCapacity(s.first), s.second) << s.first;
    }
    // CalcWriteSpeed is stateful and uses the difference from the previous call's folder size, so
    // the order matters: 0 to 500000 is 488 KB/s, +3000000 is 2.86 MB/s, and no change is 0.
    EXPECT_EQ(status.CalcWriteSpeed(500000ULL), "488 KB/s");
    EXPECT_EQ(status.CalcWriteSpeed(3500000ULL), "2.86 MB/s");
    EXPECT_EQ(status.CalcWriteSpeed(3500000ULL), "0 KB/s");
    // The folder shrank: nothing was written, not an absurd unsigned difference.
    EXPECT_EQ(status.CalcWriteSpeed(100ULL), "0 KB/s");
    // After the shrink to 100 the baseline is 100, so 500100 again gives a difference of 500000,
    // i.e. 488 KB/s.
    EXPECT_EQ(status.CalcWriteSpeed(100ULL + 500000ULL), "488 KB/s");
}

TEST(StatusSources, RecordableTextStaysWhenNothingWasWritten)
{
    // A 2 GiB volume leaves 1 GiB recordable, which at the first measured rate of 1 MiB/s ("1024
    // KB/s") is 1024 s, shown as 00:17:04.
    REQUIRE_PRIVATE_MOUNTS();
    Tmpfs volume("2g");
    ASSERT_TRUE(volume.Ok());
    DisplayStatus status;
    status.Initialize();
    status.Start(volume.Path());
    EXPECT_EQ(status.CalcWriteSpeed(1048576ULL), "1024 KB/s");
    EXPECT_EQ(status.CalcRecordTime(), "00:00:00 / 00:17:04");
    // With nothing written the rate is zero, yet the recordable time keeps its last value instead
    // of dropping to 00:00:00, which a zero rate would give in GetRecordableTime.
    EXPECT_EQ(status.CalcWriteSpeed(1048576ULL), "0 KB/s");
    EXPECT_EQ(status.CalcRecordTime(), "00:00:00 / 00:17:04");
}

TEST(StatusSources, TicksReportTheFolderAndRealElapsedTime)
{
    // The status ticks come from a Qt timer, so an event loop must exist before Start.
    tarnview_test::EnsureRosAndQt();
    QTemporaryDir dir;
    // 5000000 bytes show as "4.8MB" of capacity and, on the first tick after Start, as a write
    // speed of 4.77 MB/s with one second recorded.
    WriteFile(dir.filePath("front.mp4"), 5000000);
    DisplayStatus status;
    status.Initialize();
    std::vector<std::map<QString, QString>> received;
    QObject::connect(&status, &DisplayStatus::SendStatusInfo,
                     [&received](std::map<QString, QString> info) { received.push_back(info); });
    status.Start(dir.path());
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return received.size() >= 1; }, 5000));
    EXPECT_EQ(received[0]["Capacity"], "4.8MB");
    EXPECT_EQ(received[0]["Write Speed"], "4.77 MB/s");
    EXPECT_TRUE(received[0]["Recorded/Recordable"].startsWith("00:00:01 / ")) << received[0]["Recorded/Recordable"].toStdString();

    // A busy GUI thread merges timer ticks; the recorded time still follows the clock.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return received.size() >= 2; }, 5000));
    // The recorded time follows the clock rather than a count of ticks, so after about four
    // seconds it reads 4 or 5 seconds.
    const QString second = received[1]["Recorded/Recordable"].left(8);
    EXPECT_TRUE(second == "00:00:04" || second == "00:00:05") << second.toStdString();
    EXPECT_EQ(received[1]["Write Speed"], "0 KB/s");

    // After Clear no further tick arrives within 1300 ms, longer than a tick period, and the info
    // is reset to zero values.
    status.Clear();
    const size_t count = received.size();
    tarnview_test::ProcessEventsFor(1300);
    EXPECT_EQ(received.size(), count) << "Clear stops the ticks";
    EXPECT_EQ(status.GetStatusInfo().at("Capacity"), "0.00GB");
    EXPECT_EQ(status.GetStatusInfo().at("Recorded/Recordable"), "00:00:00 / 00:00:00");
}

TEST(StatusSources, LoadClassification)
{
    // Classify treats usage above 0.8 and any frame time above 33 ms as exceeded; 0.8 and 33.0 are
    // still Normal.
    struct Case {
        double usage;
        std::map<std::string, double> frames;
        DetectedStatus expected;
    };
    // Any topic over the limit counts: /b at 40 ms trips FrameTimeExceeded even though /a is at
    // 10; an empty map never does.
    const std::vector<Case> cases = {
        {0.5, {}, Normal},
        {0.8, {{"/a", 33.0}}, Normal},
        {0.81, {{"/a", 33.5}}, BothExceeded},
        {0.81, {{"/a", 10.0}}, CpuUsageExceeded},
        {0.2, {{"/a", 10.0}, {"/b", 40.0}}, FrameTimeExceeded},
        {1.0, {}, CpuUsageExceeded},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectorStatus::Classify(c.usage, c.frames), c.expected) << c.usage;
    }

    // Through the real sampler: half busy, then an unreadable file (usage falls back to 1.0).
    QTemporaryDir dir;
    const std::string stat = dir.filePath("stat").toStdString();
    DetectorStatus detector;
    // The stat path must be set before Start, which takes the baseline counters from that file.
    detector.SetStatFilePathForTest(stat);
    std::vector<DetectedStatus> emitted;
    QObject::connect(&detector, &DetectorStatus::StatusUpdated,
                     [&emitted](DetectedStatus s) { emitted.push_back(s); });
    // Start reads 100/100 as the baseline and emits nothing; only the three Update calls emit.
    WriteStat(stat, 100, 100);
    detector.Start();
    // From 100/100 to 150/150 half the new time is busy, a usage of 0.5, so the first emission is
    // Normal.
    WriteStat(stat, 150, 150);
    detector.Update({});
    detector.Update({});  // no counter change: the fallback 1.0
    // With the file gone the usage falls back to 1.0, and the 40 ms frame time makes it
    // BothExceeded.
    QFile::remove(QString::fromStdString(stat));
    detector.Update({{"/a", 40.0}});
    ASSERT_EQ(emitted.size(), 3u);
    EXPECT_EQ(emitted[0], Normal);
    EXPECT_EQ(emitted[1], CpuUsageExceeded);
    EXPECT_EQ(emitted[2], BothExceeded);
}

// ---------------------------------------------------------------- pane and progress

TEST(StatusPane, FloatingPaneButtonsWarningAndValues)
{
    auto& window = Window();
    // The pane stays hidden until Start.
    auto* pane = new TipsRecordingWidget();
    pane->Initialize(window.Manager());
    ASSERT_NE(pane->Pane(), nullptr);
    EXPECT_EQ(pane->Pane()->objectName(), "TipsRecordingPanel");
    EXPECT_FALSE(pane->Pane()->isVisible());

    QTemporaryDir dir;
    // A 3 MiB file reads "3.0MB" of capacity and 3.00 MB/s on the first tick.
    WriteFile(dir.filePath("front.mp4"), 3 * 1024 * 1024);
    pane->Start(dir.path());
    window.ProcessEvents(100);
    ASSERT_TRUE(pane->Pane()->isVisible());
    EXPECT_TRUE(pane->Pane()->isFloating());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The exact spot depends on the screen size, so it is checked only for a 1920 x 1080 screen.
    if (screen.size() == QSize(1920, 1080)) {
        EXPECT_EQ(pane->Pane()->geometry().topLeft(), QPoint(1532, 948));
    }
    // The dock adds its title bar to the content's minimum of 380 x 112.
    EXPECT_GE(pane->Pane()->geometry().width(), 380);
    EXPECT_GE(pane->Pane()->geometry().height(), 112);

    // Values appear only after the first tick, hence the wait of up to five seconds.
    ASSERT_TRUE(window.WaitFor([&]() { return !pane->StatusWidget()->ValueText("Capacity").isEmpty(); }, 5000));
    EXPECT_EQ(pane->StatusWidget()->ValueText("Capacity"), "3.0MB");
    EXPECT_EQ(pane->StatusWidget()->ValueText("Write Speed"), "3.00 MB/s");

    // Only the keys it has change; unknown keys are ignored.
    pane->StatusWidget()->RcvStatusInfo({{"Capacity", "9.9MB"}, {"Other", "x"}});
    EXPECT_EQ(pane->StatusWidget()->ValueText("Capacity"), "9.9MB");
    EXPECT_EQ(pane->StatusWidget()->ValueText("Write Speed"), "3.00 MB/s");
    // The values changed by hand are replaced with real ones before the screenshot.
    pane->StatusWidget()->Source()->Update();  // real values again for the picture

    // Each status picks the warning text; Normal hides the icon.
    pane->UpdateWarnLabel(BothExceeded);
    EXPECT_FALSE(pane->WarningIcon()->isHidden());
    EXPECT_EQ(WarnIconText(pane->WarningIcon()),
              "The CPU usage exceeds 80% and the time taken to record a frame of data exceeds 33ms.");
    window.ProcessEvents(200);
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(pane->Pane(), tarnview_test::OutputPath("recording_pane.png")));
    pane->UpdateWarnLabel(Normal);
    EXPECT_TRUE(pane->WarningIcon()->isHidden());
    pane->UpdateWarnLabel(CpuUsageExceeded);
    EXPECT_EQ(WarnIconText(pane->WarningIcon()), "The CPU usage exceeds 80%.");

    // Stop emits RecordFinished(true) on every click and does not disable itself.
    QSignalSpy finished(pane, &TipsRecordingWidget::RecordFinished);
    QSignalSpy details(pane, &TipsRecordingWidget::DetailShowed);
    QTest::mouseClick(pane->StopButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    QTest::mouseClick(pane->StopButton(), Qt::LeftButton);
    EXPECT_EQ(finished.count(), 2);
    QTest::mouseClick(pane->DetailsButton(), Qt::LeftButton);
    EXPECT_EQ(details.count(), 1);

    // Closing hides the pane without emitting RecordFinished; Show brings it back and Finished
    // hides it again.
    QTest::mouseClick(pane->CloseBtn(), Qt::LeftButton);
    EXPECT_FALSE(pane->Pane()->isVisible());
    EXPECT_EQ(finished.count(), 2);
    pane->Show();
    EXPECT_TRUE(pane->Pane()->isVisible());
    pane->Finished();
    EXPECT_FALSE(pane->Pane()->isVisible());
}

TEST(StatusPane, EvaluationProgress)
{
    tarnview_test::EnsureRosAndQt();
    RecordEvaluateWidget widget;
    widget.Initialize();
    // Before Start the text already announces the default ten seconds.
    EXPECT_EQ(widget.ProgressText(), "0% evaluated. The evaluation will be completed in 10s");
    // Start takes its first step at once: with 10000 ms, each 200 ms step is 2%, so Stop right
    // after leaves 2% and 9 s (9800 ms rounded down).
    widget.Start(10000);
    widget.Stop();
    EXPECT_EQ(widget.ProgressText(), "2% evaluated. The evaluation will be completed in 9s.");
    EXPECT_EQ(widget.ProgressValue(), 2);
    widget.UpdateProgress();
    EXPECT_EQ(widget.ProgressText(), "4% evaluated. The evaluation will be completed in 9s.");
    // The loop makes 47 further steps, from 4% to 4 + 47 x 2 = 98%.
    for (int elapsed = 600; elapsed <= 9800; elapsed += 200) {
        widget.UpdateProgress();
    }
    EXPECT_EQ(widget.ProgressText(), "98% evaluated. The evaluation will be completed in 0s.");
    // Progress stops one step short of 100: further updates keep 98% and 0 s.
    widget.UpdateProgress();
    widget.UpdateProgress();
    EXPECT_EQ(widget.ProgressText(), "98% evaluated. The evaluation will be completed in 0s.");
    EXPECT_EQ(widget.ProgressValue(), 98);

    // With 1000 ms each step is 20%, so Start shows 20% at once with 800 ms left, displayed as 0
    // s; the timer then climbs to 80% and stays there.
    widget.Start(1000);
    EXPECT_EQ(widget.ProgressText(), "20% evaluated. The evaluation will be completed in 0s.");
    EXPECT_TRUE(widget.IsTimerActive());
    ASSERT_TRUE(tarnview_test::WaitForCondition([&]() { return widget.ProgressValue() == 80; }, 3000));
    tarnview_test::ProcessEventsFor(500);
    EXPECT_EQ(widget.ProgressValue(), 80);
    widget.Stop();
    EXPECT_FALSE(widget.IsTimerActive());
}

// ---------------------------------------------------------------- preview grid

QImage Solid(QColor color)
{
    // A plain 320 x 180 picture is enough to fill a tile without decoding video.
    QImage image(320, 180, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

TEST(PreviewGrid, RowsOfFourScrollingAndReplacement)
{
    tarnview_test::EnsureRosAndQt();
    DisplayGridWidget grid;
    grid.Initialize();
    // The grid is given the dialog's width less 32 pixels, so the tile sizes match what the dialog
    // shows.
    grid.resize(776 - 32, 380);
    for (int i = 0; i < 5; ++i) {
        // Loading only stores each topic and picture; tiles are placed by the Update calls.
        grid.LoadVideoView("custom/AvFrameArray", QString("/cam%1_frameArray_%1").arg(i), Solid(Qt::darkCyan));
    }
    EXPECT_EQ(grid.GetCount(), 0) << "loading does not place tiles";
    QSignalSpy counted(&grid, &DisplayGridWidget::SendVideoCheckedStatus);
    // UpdateAllVideoImage places every loaded tile and emits the number of checked tiles once,
    // here zero.
    grid.UpdateAllVideoImage();
    ASSERT_EQ(counted.count(), 1);
    EXPECT_EQ(counted.at(0).at(0).toInt(), 0);
    EXPECT_EQ(grid.GetCount(), 5);
    // Finds the tile widget's row and column in the grid layout.
    auto cell = [&grid](const QString& topic) {
        int index = grid.GridLayout()->indexOf(grid.Tile(topic));
        int row = -1, column = -1, rs = 0, cs = 0;
        grid.GridLayout()->getItemPosition(index, &row, &column, &rs, &cs);
        return std::make_pair(row, column);
    };
    // Four tiles per row: index 3 ends the first row at column 3, and index 4 starts the second
    // row.
    EXPECT_EQ(cell("/cam3_frameArray_3"), std::make_pair(0, 3));
    EXPECT_EQ(cell("/cam4_frameArray_4"), std::make_pair(1, 0));
    EXPECT_EQ(grid.Tile("/cam0_frameArray_0")->size(), QSize(180, 121));
    EXPECT_EQ(grid.height(), 380);

    // Checking in any order; the topics come back sorted.
    grid.Tile("/cam4_frameArray_4")->SelectBox()->setChecked(true);
    grid.Tile("/cam1_frameArray_1")->SelectBox()->setChecked(true);
    EXPECT_EQ(grid.GetCheckCount(), 2);
    EXPECT_EQ(grid.GetVideoImageTopics(), (QVector<QString>{"/cam1_frameArray_1", "/cam4_frameArray_4"}));

    // The same topic again: one tile, the new one unchecked.
    grid.LoadVideoView("custom/AvFrameArray", "/cam1_frameArray_1", Solid(Qt::darkRed));
    EXPECT_EQ(grid.GetTileCount(), 5);
    EXPECT_FALSE(grid.Tile("/cam1_frameArray_1")->GetIsChecked());
    grid.UpdateAllVideoImage();
    EXPECT_EQ(grid.GetCheckCount(), 1);
    EXPECT_EQ(grid.GetVideoImageTopics(), (QVector<QString>{"/cam4_frameArray_4"}));

    // Only the checked tiles, without their boxes.
    grid.UpdateCheckedVideoImage();
    EXPECT_EQ(grid.GetCount(), 1);
    EXPECT_TRUE(grid.Tile("/cam4_frameArray_4")->SelectBox()->isHidden());
    EXPECT_EQ(cell("/cam4_frameArray_4"), std::make_pair(0, 0));
    grid.Tile("/cam4_frameArray_4")->SelectBox()->setChecked(false);
    grid.UpdateCheckedVideoImage();
    EXPECT_EQ(grid.GetCount(), 0);

    // Thirteen tiles need four rows: the area scrolls vertically.
    grid.ClearVideoImage();
    EXPECT_EQ(grid.GetTileCount(), 0);
    // Thirteen tiles need four rows at four per row, which do not fit in 380 pixels; showing the
    // grid makes the layout run, so the scroll bar gets a range.
    for (int i = 10; i < 23; ++i) {
        grid.LoadVideoView("custom/AvFrameArray", QString("/c%1_frameArray").arg(i), Solid(Qt::darkGreen));
    }
    grid.UpdateAllVideoImage();
    grid.show();
    tarnview_test::ProcessEventsFor(100);
    EXPECT_EQ(grid.GetCount(), 13);
    EXPECT_GT(grid.verticalScrollBar()->maximum(), 0);
}

TEST(PreviewGrid, DisplayNamesWithAliasSuffixAndEliding)
{
    tarnview_test::EnsureRosAndQt();
    QTemporaryDir root;
    // The aliases are read from config/camera_topic_alias.json under the tarnPath parameter, which
    // must end in a slash.
    QDir(root.path()).mkpath("config");
    {
        std::ofstream alias((root.path() + "/config/camera_topic_alias.json").toStdString());
        alias << R"({"topic_alias": {"front_cam": "Front"}})";
    }
    ros::NodeHandle().setParam("tarnPath", (root.path() + "/").toStdString());

    DisplayGridWidget grid;
    grid.Initialize();
    const QString longTopic = "/a_really_long_camera_topic_name_that_cannot_fit_into_the_tile_header";
    grid.LoadVideoView("custom/AvFrameArray", "/front_cam_frameArray_2", Solid(Qt::gray));
    grid.LoadVideoView("custom/AvFrameArray", "/front_cam_frameArray_12", Solid(Qt::gray));
    grid.LoadVideoView("custom/AvFrameArray", "/rear_cam_frameArray", Solid(Qt::gray));
    grid.LoadVideoView("3d", "/3d_area_data", Solid(Qt::gray));
    grid.LoadVideoView("custom/AvFrameArray", longTopic, Solid(Qt::gray));
    // With an alias the name is the alias, a slash, the topic without its leading slash and the
    // frameArray part, then the node number: "/front_cam_frameArray_12" gives
    // "Front/front_cam_12".
    EXPECT_EQ(grid.Tile("/front_cam_frameArray_2")->GetDisplayTopicName(), "Front/front_cam_2");
    EXPECT_EQ(grid.Tile("/front_cam_frameArray_12")->GetDisplayTopicName(), "Front/front_cam_12")
        << "the whole node number, as the file is named";
    // Without an alias only the frameArray suffix is dropped and the leading slash stays; a topic
    // that is not a camera array is shown unchanged.
    EXPECT_EQ(grid.Tile("/rear_cam_frameArray")->GetDisplayTopicName(), "/rear_cam");
    EXPECT_EQ(grid.Tile("/3d_area_data")->GetDisplayTopicName(), "/3d_area_data");

    // A name too long for the header is elided in the middle with an ellipsis, keeping its start
    // and end, and the full topic goes into the tooltip.
    Label* name = grid.Tile(longTopic)->NameLabelWidget();
    EXPECT_TRUE(name->text().contains(QChar(0x2026))) << name->text().toStdString();
    EXPECT_TRUE(name->text().startsWith("/a_really")) << name->text().toStdString();
    EXPECT_TRUE(name->text().endsWith("header")) << name->text().toStdString();
    ToolTip* tip = KitToolTipOf(name);
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(tip->findChild<QLabel*>()->text(), longTopic);
    // The parameter is removed so later cases do not pick up this alias root.
    ros::NodeHandle().deleteParam("tarnPath");
}

// ---------------------------------------------------------------- record dialog

struct DialogFixture {
    RecordWidget facade;
    RecordCenterWidget* dialog = nullptr;
    DialogFixture()
    {
        // The facade must be initialized before Dialog() is read.
        facade.Initialize();
        dialog = facade.Dialog();
    }
    // Emits the browse button's own signal, as if a directory had been picked, without opening a
    // file dialog.
    void Browse(const QString& path) { emit dialog->BrowseButton()->SendFilePath(path); }
    // Clears first, so each call leaves exactly count tiles named /camera1_frameArray_1 onward.
    void LoadTiles(int count, const QImage& image)
    {
        dialog->ClearVideoImage();
        for (int i = 0; i < count; ++i) {
            dialog->LoadVideoView("custom/AvFrameArray", QString("/camera%1_frameArray_%1").arg(i + 1), image);
        }
    }
    // The modal notice box, answered by a click once it shows.
    void AnswerNotice(QMessageBox::StandardButton answer)
    {
        // Must be called before the action that opens the notice: that action blocks in the box's
        // modal loop, where this zero-delay timer then runs.
        QTimer::singleShot(0, dialog, [this, answer]() { AnswerWhenOpen(answer); });
    }
    // Polls every 20 ms until the box is shown, then keeps its text in noticeText and clicks the
    // chosen button, which ends the modal loop.
    void AnswerWhenOpen(QMessageBox::StandardButton answer)
    {
        QMessageBox* box = dialog->NoticeBox();
        if (!box->isVisible()) {
            QTimer::singleShot(20, dialog, [this, answer]() { AnswerWhenOpen(answer); });
            return;
        }
        noticeText = box->text();
        box->button(answer)->click();
    }
    QString noticeText;
};

TEST(RecordDialog, TaskNameCheckAndRequest)
{
    tarnview_test::EnsureRosAndQt();
    DialogFixture f;
    RecordCenterWidget* d = f.dialog;
    EXPECT_EQ(d->windowTitle(), "Record Video");
    EXPECT_EQ(d->size(), QSize(776, 640));
    EXPECT_EQ(d->ResolutionBox()->currentText(), "1080P");
    EXPECT_EQ(d->ResolutionBox()->count(), 3);
    EXPECT_EQ(d->FormatBox()->currentText(), "MP4");
    EXPECT_EQ(d->CountLabel()->text(), "Recording window selected(0/0)");
    // Recording starts disabled: no name, no tiles and nothing checked.
    EXPECT_FALSE(d->RecordButton()->isEnabled());
    EXPECT_EQ(d->PathEdit()->text(), QDir::homePath() + "/Downloads");

    // No NVIDIA device here: the option is off and greyed for good.
    EXPECT_FALSE(d->NvidiaBox()->isEnabled());
    EXPECT_EQ(d->NvidiaLabel()->palette().color(QPalette::Active, QPalette::WindowText), QColor("#CCCCCC"));
    d->SetConfigWidgetStatus(true);
    EXPECT_FALSE(d->NvidiaBox()->isEnabled());

    LineEditWithWarnLabel* name = d->TaskNameEdit();
    // An empty name warns at once.
    EXPECT_EQ(CurrentWarning(name), "No content.");
    struct Case {
        QString typed;
        QString kept;
        QString warning;
    };
    const QString fiftyOne = QString(51, QChar('a'));
    const std::vector<Case> cases = {
        {fiftyOne, QString(50, QChar('a')), ""},
        {"a b", "a b", "The command name can contain only letters, digits, _, -"},
        {"a.b", "a.b", "The command name can contain only letters, digits, _, -"},
        {"a/b", "a/b", "The command name can contain only letters, digits, _, -"},
        {QString::fromUtf8("drive-1_\xc3\xbc"), QString::fromUtf8("drive-1_\xc3\xbc"), ""},
        {QString::fromUtf8("\xe8\xbd\xa6\xe8\xbe\x86"), QString::fromUtf8("\xe8\xbd\xa6\xe8\xbe\x86"), ""},
    };
    for (const Case& c : cases) {
        name->clear();
        // Only pure ASCII input is typed key by key; anything else is inserted directly.
        bool ascii = true;
        for (const QChar ch : c.typed) {
            ascii = ascii && ch.unicode() < 128;
        }
        if (ascii) {
            QTest::keyClicks(name, c.typed);
        } else {
            name->insert(c.typed);  // QTest cannot type non-ASCII keys
        }
        EXPECT_EQ(name->text(), c.kept);
        EXPECT_EQ(CurrentWarning(name), c.warning) << c.typed.toStdString();
    }
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(CurrentWarning(name), "No content.");

    // The date is the moment the dialog was prepared.
    f.facade.UpdateCenterWidget();
    const QString date = d->DateLabel()->text();
    EXPECT_TRUE(QDateTime::fromString(date, "yyyy-MM-dd_hh:mm:ss").isValid()) << date.toStdString();
    QTest::keyClicks(name, "drive1");
    f.LoadTiles(3, Solid(Qt::darkBlue));
    // Show(Preview) places the tiles, so the label counts 2 of 3.
    d->Show(tarnview::Preview);
    d->Grid()->Tile("/camera3_frameArray_3")->SelectBox()->setChecked(true);
    d->Grid()->Tile("/camera1_frameArray_1")->SelectBox()->setChecked(true);
    EXPECT_EQ(d->CountLabel()->text(), "Recording window selected(2/3)");
    // Index 1 of the resolution box is sent as "720P".
    d->ResolutionBox()->setCurrentIndex(1);
    d->SkipBox()->setChecked(true);

    QSignalSpy started(&f.facade, &RecordWidget::RecordStarted);
    // The record button's signal is emitted directly; RecordStarted carries the RecordMsg, which
    // the spy can store because main registers the type.
    emit d->SendRecordBtnSignal();
    ASSERT_EQ(started.count(), 1);
    const RecordMsg msg = started.at(0).at(0).value<RecordMsg>();
    EXPECT_EQ(msg.recordResolution, "720P");
    EXPECT_EQ(msg.recordFormat, "MP4");
    EXPECT_EQ(msg.recordPath, d->PathEdit()->text());
    // The task name is the typed name, an underscore and the date label text.
    EXPECT_EQ(msg.taskName, "drive1_" + date);
    EXPECT_FALSE(msg.nvidiaChecked);
    EXPECT_TRUE(msg.skipChecked);
    EXPECT_EQ(msg.videoImageTopics, (QVector<QString>{"/camera1_frameArray_1", "/camera3_frameArray_3"}));
}

TEST(RecordDialog, RecordRuleFollowsTheChosenDirectory)
{
    REQUIRE_PRIVATE_MOUNTS();
    // 600 MiB is under the 1 GiB minimum and 3 GiB is above it, so switching between them flips
    // the record rule.
    Tmpfs small("600m");
    Tmpfs roomy("3g");
    ASSERT_TRUE(small.Ok() && roomy.Ok());
    DialogFixture f;
    RecordCenterWidget* d = f.dialog;
    f.Browse(small.Path());
    QTest::keyClicks(d->TaskNameEdit(), "drive1");
    f.LoadTiles(2, Solid(Qt::darkBlue));
    d->Show(tarnview::Preview);
    d->show();  // the name field's warning counts while it is on screen
    d->Grid()->Tile("/camera1_frameArray_1")->SelectBox()->setChecked(true);

    const QString lowTip = "The memory capacity is less than 1 GB. Please clear the space and restart recording.";
    // Capacity is shown in whole GB, so 600 MiB reads 0GB.
    EXPECT_EQ(d->CapacityLabel()->text(), "Capacity: 0GB");
    EXPECT_FALSE(d->RecordButton()->isEnabled());
    EXPECT_EQ(d->RecordButtonToolTip(), lowTip);

    f.Browse(roomy.Path());
    EXPECT_EQ(d->PathEdit()->text(), roomy.Path());
    EXPECT_EQ(d->CapacityLabel()->text(), "Capacity: 3GB");
    EXPECT_TRUE(d->RecordButton()->isEnabled());
    EXPECT_TRUE(d->RecordButtonToolTip().isEmpty());

    // The rule is evaluated again on every browse, so going back to the small volume disables
    // recording once more.
    f.Browse(small.Path());
    EXPECT_EQ(d->CapacityLabel()->text(), "Capacity: 0GB");
    EXPECT_FALSE(d->RecordButton()->isEnabled());
    EXPECT_EQ(d->RecordButtonToolTip(), lowTip);

    // A path on no valid volume: unknown, never enabled.
    f.Browse(roomy.Path());
    ASSERT_TRUE(d->RecordButton()->isEnabled());
    // A path on no volume reads "unknown" and keeps the button disabled with its own tooltip.
    f.Browse("/no/such/directory/anywhere");
    EXPECT_EQ(d->CapacityLabel()->text(), "Capacity: unknown");
    EXPECT_FALSE(d->RecordButton()->isEnabled());
    EXPECT_TRUE(d->RecordButtonToolTip().contains("cannot be used")) << d->RecordButtonToolTip().toStdString();

    // An invalid name or no checked window also disables it.
    f.Browse(roomy.Path());
    // Enabling needs all three: a valid name, at least one checked window and a usable volume with
    // room.
    QTest::keyClicks(d->TaskNameEdit(), " ");
    EXPECT_FALSE(d->RecordButton()->isEnabled());
    QTest::keyClick(d->TaskNameEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(d->RecordButton()->isEnabled());
    d->Grid()->Tile("/camera1_frameArray_1")->SelectBox()->setChecked(false);
    EXPECT_FALSE(d->RecordButton()->isEnabled());
}

TEST(RecordDialog, CancelAndCloseDuringEvaluation)
{
    tarnview_test::EnsureRosAndQt();
    DialogFixture f;
    RecordCenterWidget* d = f.dialog;
    QSignalSpy canceled(&f.facade, &RecordWidget::EvaluateCanceled);

    // Not evaluating: Cancel closes at once, without a question.
    d->show();
    QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(canceled.count(), 0);

    d->show();
    // Marks an evaluation of 10000 ms as running and locks the config widgets, which disables the
    // record button.
    f.facade.UpdateEvaluationStatus(true, 10000);
    f.facade.SetConfigWidgetStatus(false);
    EXPECT_TRUE(d->IsRecordEvaluating());
    EXPECT_FALSE(d->RecordButton()->isEnabled());

    // Cancel answered No: the evaluation goes on.
    f.AnswerNotice(QMessageBox::No);
    QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    // The notice text is kept by the fixture before it clicks, so the question can be checked
    // after the modal loop ends.
    EXPECT_TRUE(f.noticeText.startsWith("Recording performance is being evaluated. Clicking<br><b>Yes</b>"));
    EXPECT_TRUE(d->IsRecordEvaluating());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(canceled.count(), 0);

    // Closing answered No: still running.
    f.AnswerNotice(QMessageBox::No);
    // reject() goes through the same question as Cancel, with a close-specific last sentence.
    d->reject();
    EXPECT_TRUE(f.noticeText.endsWith("<b>Are you sure you want to close the window?</b>"));
    EXPECT_TRUE(d->IsRecordEvaluating());
    EXPECT_TRUE(d->isVisible());

    // Cancel answered Yes: the evaluation stops, the dialog stays.
    f.AnswerNotice(QMessageBox::Yes);
    // Yes on Cancel stops the evaluation, unlocks the widgets and emits EvaluateCanceled once, but
    // the dialog stays open.
    QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(d->IsRecordEvaluating());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->BrowseButton()->isEnabled());
    EXPECT_EQ(canceled.count(), 1);

    // Closing answered Yes: stops and hides, one signal.
    f.facade.UpdateEvaluationStatus(true, 10000);
    f.AnswerNotice(QMessageBox::Yes);
    // Escape ends in the same close question; Yes both stops and hides, bringing the count to two.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->IsRecordEvaluating());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(canceled.count(), 2);

    // The evaluation ends while the notice is open: the notice closes, nothing is canceled.
    d->show();
    f.facade.UpdateEvaluationStatus(true, 10000);
    // This runs inside the notice's modal loop: once the box shows, the evaluation is ended from
    // outside, which must close the notice on its own.
    QTimer::singleShot(0, d, [&]() {
        tarnview_test::WaitForCondition([&]() { return d->NoticeBox()->isVisible(); }, 3000);
        f.facade.UpdateEvaluationStatus(false, 0);
    });
    QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(d->NoticeBox()->isVisible());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(canceled.count(), 2);
    d->hide();
}

TEST(RecordDialog, PreviewAndDetailScreens)
{
    auto& window = Window();
    window.ProcessEvents(500);
    // A real decoded picture and a grab of the rviz render panel stand in for a camera tile and
    // the 3D view.
    const QImage camera = DecodedPreview(320, 180);
    ASSERT_FALSE(camera.isNull());
    const QImage view3d = tarnview_test::GrabWidget(window.Panel());
    ASSERT_FALSE(view3d.isNull());

    DialogFixture f;
    RecordCenterWidget* d = f.dialog;
    f.facade.UpdateCenterWidget();
    QTest::keyClicks(d->TaskNameEdit(), "drive1");
    for (int i = 1; i <= 5; ++i) {
        // Five camera topics plus one 3D view give six tiles.
        d->LoadVideoView("custom/AvFrameArray", QString("/camera%1/image_frameArray_%1").arg(i), camera);
    }
    d->LoadVideoView("3d", "/3d_area_data", view3d);

    // The dialog runs modally: look at it from inside its event loop.
    bool previewChecked = false;
    // Show blocks in the dialog's modal loop until Hide, so the checks run from this timer and the
    // flag proves they ran.
    QTimer::singleShot(0, d, [&]() {
        tarnview_test::WaitForCondition([&]() { return d->isVisible(); }, 3000);
        d->Grid()->Tile("/camera2/image_frameArray_2")->SelectBox()->setChecked(true);
        d->Grid()->Tile("/3d_area_data")->SelectBox()->setChecked(true);
        tarnview_test::ProcessEventsFor(300);
        EXPECT_EQ(d->CountLabel()->text(), "Recording window selected(2/6)");
        EXPECT_TRUE(d->BottomArea()->isVisible());
        EXPECT_FALSE(d->FullNameEdit()->isVisible());
        EXPECT_TRUE(tarnview_test::GrabWidgetToPng(d, tarnview_test::OutputPath("record_dialog_preview.png")));
        previewChecked = true;
        f.facade.Hide();
    });
    f.facade.Show(tarnview::Preview);
    EXPECT_TRUE(previewChecked);

    bool detailChecked = false;
    // The detail screen shows only the checked tiles, without boxes, and read-only fields instead
    // of the editable ones.
    QTimer::singleShot(0, d, [&]() {
        tarnview_test::WaitForCondition([&]() { return d->isVisible(); }, 3000);
        tarnview_test::ProcessEventsFor(300);
        EXPECT_EQ(d->windowTitle(), "Details");
        EXPECT_EQ(d->CountLabel()->text(), "Recording window");
        EXPECT_EQ(d->Grid()->GetCount(), 2);
        EXPECT_TRUE(d->Grid()->Tile("/3d_area_data")->SelectBox()->isHidden());
        EXPECT_FALSE(d->Grid()->Tile("/camera1/image_frameArray_1")->isVisible());
        EXPECT_TRUE(d->FullNameEdit()->isVisible());
        EXPECT_FALSE(d->FullNameEdit()->isEnabled());
        // The full name is the typed name followed directly by the date label's text.
        EXPECT_EQ(d->FullNameEdit()->text(), "drive1" + d->DateLabel()->text());
        EXPECT_EQ(d->DetailPathEdit()->text(), d->PathEdit()->text());
        EXPECT_FALSE(d->BottomArea()->isVisible());
        EXPECT_FALSE(d->TaskNameEdit()->isVisible());
        EXPECT_FALSE(d->ResolutionBox()->isEnabled());
        EXPECT_TRUE(tarnview_test::GrabWidgetToPng(d, tarnview_test::OutputPath("record_dialog_detail.png")));
        detailChecked = true;
        f.facade.Hide();
    });
    f.facade.Show(tarnview::Detail);
    EXPECT_TRUE(detailChecked);
}

}  // namespace

int main(int argc, char** argv)
{
    // A mount namespace of this program's own, entered before any thread exists, so the
    // small tmpfs volumes of the capacity cases never show on the host.
    if (geteuid() == 0) {
        // Making "/" private, recursively, stops later tmpfs mounts from propagating back through
        // shared mounts to the host.
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            g_privateMounts = true;
        } else {
            // errno still holds the failure of whichever of the two calls failed, and the message
            // ends up in every skip.
            g_mountError = std::string("unshare/mount failed: ") + std::strerror(errno);
        }
    }
    // Registered before any test so that QSignalSpy can keep a RecordMsg argument in its QVariant
    // list.
    qRegisterMetaType<tarnview::RecordMsg>("RecordMsg");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
