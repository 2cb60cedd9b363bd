/*
 * Collects the decoded frames of one camera topic while a capture runs, then turns the chosen ones
 * into RGB images and writes them as PNG files on a worker thread. Initialize subscribes RecvMsg,
 * which hands each frame to CacheData. CacheData reserves room in the shared cache budget, then
 * appends under an exclusive lock on cacheMutex. After the capture, GetDataHeaderStamps lists the
 * cached stamps. GetImages picks frames by stamp and converts them through TransformQtImage, which
 * IsFrameConvertible guards. SaveData gives copies of the selection to an AvFrameThread, whose
 * signals are forwarded to the handler's own.
 */
#include "capture_multisensor_data/av_frame_data_handler.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "common/logger.h"

#include "capture_multisensor_data/capture_log.h"
#include "common/ffmpeg_wrapper.h"
#include "common/frame_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace tarnview {

namespace {

// Largest picture side accepted from a message; 8K cameras are 7680 wide.
constexpr int64_t kMaxSide = 16384;

// The number of rows in a plane as a fraction of the picture height.
struct PlaneShape {
    int numerator;
    int denominator;
};

// The planes the video decoders republish for one pixel format, with each plane's share
// of the picture height. A fixed table: nothing to allocate per frame.
struct PlaneLayout {
    size_t planes;
    PlaneShape shapes[3];
};

// Fills in the plane count and row fractions for a format, or returns false for any other format,
// so the caller rejects the frame. For example, YUV420P at height 1080 has 1080 luma rows and 540
// rows in each chroma plane. Shape entries beyond the plane count are filled but never read.
bool PlaneShapes(int format, PlaneLayout& layout)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        layout = {3, {{1, 1}, {1, 2}, {1, 2}}};
        return true;
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_RGB24:
    case AV_PIX_FMT_BGR24:
        layout = {1, {{1, 1}, {1, 1}, {1, 1}}};
        return true;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUV444P:
        layout = {3, {{1, 1}, {1, 1}, {1, 1}}};
        return true;
    case AV_PIX_FMT_NV12:
        layout = {2, {{1, 1}, {1, 2}, {1, 1}}};
        return true;
    default:
        return false;
    }
}

} // namespace

bool AvFrameDataHandler::IsFrameConvertible(const custom::AvFrame& frame)
{
    PlaneLayout layout;
    if (!PlaneShapes(frame.format, layout)) {
        return false;
    }
    // Widened to 64 bits, so lineSize times rows below cannot overflow: an int line size times at
    // most 16384 rows fits.
    const int64_t width = frame.width;
    const int64_t height = frame.height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return false;
    }
    if (frame.linesize.size() < layout.planes || frame.data.size() < layout.planes) {
        return false;
    }
    int rowBytes[4] = {0, 0, 0, 0};
    // Gives the smallest number of bytes a row can take in each plane for this format and width.
    // For example, RGB24 at width 1920 needs 5760; YUV420P needs 1920, 960 and 960.
    if (av_image_fill_linesizes(rowBytes, static_cast<AVPixelFormat>(frame.format), static_cast<int>(width)) < 0) {
        return false;
    }
    for (size_t plane = 0; plane < layout.planes; ++plane) {
        const int64_t lineSize = frame.linesize[plane];
        if (lineSize < rowBytes[plane] || lineSize <= 0) {
            return false;
        }
        // Rounded up: swscale reads the last chroma row of an odd-height picture.
        const PlaneShape& shape = layout.shapes[plane];
        // For example, height 1081 with the 1/2 shape gives (1081 + 1) / 2 = 541 rows.
        const int64_t rows = (height * shape.numerator + shape.denominator - 1) / shape.denominator;
        if (static_cast<uint64_t>(frame.data[plane].data.size()) < static_cast<uint64_t>(lineSize * rows)) {
            return false;
        }
    }
    return true;
}

AvFrameDataHandler::~AvFrameDataHandler()
{
    // The writer is destroyed first. Its destructor asks it to stop and waits, so no file is still
    // being written when the subscription ends.
    saveThread.reset();
    subscriber.shutdown();
}

std::unique_ptr<DataHandlerBase> AvFrameDataHandler::CreateHandler()
{
    return std::make_unique<AvFrameDataHandler>();
}

int32_t AvFrameDataHandler::Initialize(rviz::DisplayContext* context)
{
    // The base initialization runs before subscribing. The subscription keeps a queue of up to 30
    // messages.
    DataHandlerBase::Initialize(context);
    try {
        subscriber = nodeHandle.subscribe(topic, 30, &AvFrameDataHandler::RecvMsg, this);
    } catch (const ros::Exception& error) {
        LogCapture(Tarn::Error, std::string("AvFrameDataHandler::Initialize(...) Failed to subscribe ") + topic + ": " +
                 error.what());
        return CaptureDataError;
    }
    // Set only after a successful subscription. The manager's periodic check counts only handlers
    // that report this flag.
    isTopicDisplayEnable = true;
    return HandlerReady;
}

void AvFrameDataHandler::ShutDown()
{
    // Unsubscribing comes before the base shutdown, so no callback adds frames once shutdown
    // begins.
    subscriber.shutdown();
    DataHandlerBase::ShutDown();
}

void AvFrameDataHandler::RecvMsg(const custom::AvFrameConstPtr& frame)
{
    if (frame && IsStartCapture()) {
        CacheData(frame);
    }
}

void AvFrameDataHandler::CacheData(const custom::AvFrameConstPtr& frame)
{
    // An estimate of the frame's size: the message struct plus every plane's payload. If the
    // shared budget refuses it, the frame is dropped. An accepted message is kept by its shared
    // pointer, not copied.
    uint64_t bytes = sizeof(custom::AvFrame);
    for (const auto& plane : frame->data) {
        bytes += plane.data.size();
    }
    if (!ReserveCacheBytes(bytes)) {
        return;
    }
    std::unique_lock<std::shared_mutex> lock(cacheMutex);
    cacheFrames.push_back(frame);
}

int32_t AvFrameDataHandler::CaptureDataCount()
{
    std::shared_lock<std::shared_mutex> lock(cacheMutex);
    return static_cast<int32_t>(cacheFrames.size());
}

std::vector<ros::Time> AvFrameDataHandler::GetDataHeaderStamps()
{
    std::vector<ros::Time> stamps;
    // Returns nothing while capturing or while the capture status is 1. Otherwise the stamps come
    // back in cache order.
    if (IsStartCapture() || captureStatus == 1) {
        return stamps;
    }
    std::shared_lock<std::shared_mutex> lock(cacheMutex);
    stamps.reserve(cacheFrames.size());
    for (const auto& frame : cacheFrames) {
        stamps.push_back(frame->header.stamp);
    }
    return stamps;
}

QList<QImage> AvFrameDataHandler::GetImages(const std::vector<ros::Time>& stamps)
{
    // Each call replaces the previous selection. A stamp with no matching frame adds nothing, and
    // for each match the first cached frame wins. A frame that fails conversion still adds a null
    // image at the same index, so selectedFrames and images stay aligned for the writer.
    images.clear();
    selectedFrames.clear();
    std::shared_lock<std::shared_mutex> lock(cacheMutex);
    for (const auto& stamp : stamps) {
        for (const auto& frame : cacheFrames) {
            if (SameStamp(frame->header.stamp, stamp)) {
                selectedFrames.push_back(frame);
                images.append(QImage());
                TransformQtImage(frame, images.last());
                break;
            }
        }
    }
    return images;
}

int32_t AvFrameDataHandler::TransformQtImage(const custom::AvFrameConstPtr& frame, QImage& out)
{
    // The capture accepts only the decoders' own layouts and bounded sizes; the scaling
    // itself is the FrameConverter it shares with the recorders, which checks the planes once more.
    if (!frame || !IsFrameConvertible(*frame)) {
        LogCapture(Tarn::Error, "AvFrameDataHandler::TransformImage(...) The frame's size, format or planes do not match.");
        return -1;
    }
    // Allocated before conversion; on any failure, out is left untouched.
    QImage rgb(frame->width, frame->height, QImage::Format_RGB888);
    if (rgb.isNull()) {
        LogCapture(Tarn::Error, "AvFrameDataHandler::TransformImage(...) Failed to allocate memory for image conversion. Memory "
                 "may be insufficient. Release memory and restart Tarn.");
        return -1;
    }
    // The scaler writes straight into the image's pixels: packed RGB24 is QImage's RGB888,
    // so no colour swap and no second copy are needed. The frame only borrows the buffer.
    AVFrame* target = ExternAvFrameAlloc();
    if (target == nullptr) {
        LogCapture(Tarn::Error, "AvFrameDataHandler::TransformImage(...) Failed to allocate memory for image conversion. Memory "
                 "may be insufficient. Release memory and restart Tarn.");
        return -1;
    }
    target->format = AV_PIX_FMT_RGB24;
    target->width = frame->width;
    target->height = frame->height;
    target->data[0] = rgb.bits();
    target->linesize[0] = static_cast<int>(rgb.bytesPerLine());
    // Converts the message into the target frame's RGB24 format and size, reporting details
    // through the capture log callback.
    const bool converted = FrameConverter(LogCaptureFrameConversion).ConvertVideoFrame(*frame, target);
    ExternAvFrameFree(&target);
    if (!converted) {
        // The message passed the checks above, so the scaler itself could not be made.
        LogCapture(Tarn::Error, "AvFrameDataHandler::TransformImage(...) Failed to allocate memory for SwsContext. Memory may be "
                 "insufficient. Release memory and restart Tarn.");
        return -1;
    }
    // Out is replaced only after a successful conversion, by moving the pixels rather than copying
    // them.
    out = std::move(rgb);
    return 0;
}

void AvFrameDataHandler::SaveData(const QString& path)
{
    // Resetting destroys any earlier writer, which stops after its current file and waits, before
    // the new one is made.
    saveThread.reset();
    // The writer gets copies of the frame list and the images, so later selections do not change
    // what it writes.
    saveThread = std::make_unique<AvFrameThread>(selectedFrames, images, path, QString::fromStdString(topic));
    connect(saveThread.get(), &AvFrameThread::SaveFinished, this, &DataHandlerBase::DataSaveFinished);
    connect(saveThread.get(), &AvFrameThread::SaveFailed, this, &DataHandlerBase::DataSaveFailed);
    connect(saveThread.get(), &AvFrameThread::SaveConflicting, this, &DataHandlerBase::OnSaveConflicting);
    saveThread->Dispose();
}

AvFrameThread::AvFrameThread(std::vector<custom::AvFrameConstPtr> frames, QList<QImage> images,
                             const QString& exportPath, const QString& topic)
    : QThread(nullptr), images(std::move(images)), frames(std::move(frames)), topic(topic), exportPath(exportPath)
{
    // Registered so that SaveFailed, emitted on the worker thread, can carry SaveErrorType through
    // a queued connection.
    qRegisterMetaType<SaveErrorType>("SaveErrorType");
}

AvFrameThread::~AvFrameThread()
{
    stopRequested = true;
    // Blocks until run returns. Run checks the flag before each file, so the wait lasts at most
    // one file.
    wait();
}

void AvFrameThread::Dispose()
{
    start(QThread::InheritPriority);
}

void AvFrameThread::run()
{
    QString cameraTopic = topic;
    RenameData aliasStore;
    const QString fileName =
        RenameData::GetCameraFileName(aliasStore.GetCameraTopicWidthAlias(cameraTopic, "_avFrame"));
    const QString directory = QString("%1/%2").arg(exportPath, fileName);
    if (!QDir().mkpath(directory)) {
        emit SaveFailed(CreateDirectoryFailed, exportPath);
        return;
    }
    // The writer stops at the shorter of the two lists. GetImages keeps them the same length.
    const int count = std::min(static_cast<int>(frames.size()), images.size());
    for (int index = 0; index < count; ++index) {
        if (stopRequested) {
            return;
        }
        const auto& stamp = frames[index]->header.stamp;
        // For example, prefix "cam", sec 12 and nsec 5 give "cam-12-5.png". The nanoseconds are
        // not zero-padded.
        const QString filePath = QString("%1/%2").arg(
            directory, QString("%1-%2-%3.png").arg(fileName).arg(stamp.sec).arg(stamp.nsec));
        // Reported at most once per run, and the existing file is then overwritten.
        if (QFile::exists(filePath) && !isConflictReported) {
            emit SaveConflicting();
            isConflictReported = true;
        }
        const QImage& image = images[index];
        // Free space of the export folder's own volume, not of the root file system; when it
        // cannot be read, the write below reports a real lack of room.
        const int64_t available = AvailableBytesFor(directory);
        // The image's in-memory size is used as a bound; the PNG is usually smaller.
        if (available != kFreeSpaceUnknown && static_cast<int64_t>(image.sizeInBytes()) >= available) {
            emit SaveFailed(DiskSpaceInsufficient, "");
            return;
        }
        // Written under a temporary name and renamed when complete: a failed or cut write
        // leaves no truncated PNG.
        QSaveFile file(filePath);
        // A null image, from a failed conversion, also ends the run with ImageWriteFailed, and
        // later files are not written.
        if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
            file.cancelWriting();
            emit SaveFailed(ImageWriteFailed, "");
            return;
        }
    }
    emit SaveFinished();
    isConflictReported = false;
}

} // namespace tarnview
