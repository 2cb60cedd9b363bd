// The recording core on real FFmpeg: pictures converted between sizes and formats,
// MP4 files written by the software encoder and read back with libavformat, the
// hardware encoders failing at their device on a machine without one, and the
// overlay graph composing camera frames with drawn overlays.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <QImage>

#include "common/ffmpeg_wrapper.h"
#include "record_video_data/encoders.h"
#include "record_video_data/ffmpeg_filter.h"
#include "record_video_data/recording_log.h"
#include "common/frame_converter.h"

extern "C" {
#include <libavutil/imgutils.h>
}

// ---- guarded allocations ----
// While a GuardedAllocation is alive, the next allocation of the program is placed so
// that it ends where an inaccessible page begins: a read past its end faults at once,
// even inside FFmpeg, which no sanitizer instruments here.
namespace {

// One slot for a guarded mapping. base is null while the slot is free. length covers the data
// pages plus the trailing guard page, so GuardedDelete can unmap the whole mapping.
struct GuardedRegion {
    std::atomic<char*> base{nullptr};
    size_t length = 0;
};
// Four slots bound how many guarded blocks may be alive at once. A GuardedNew that finds all four
// taken stops the program.
GuardedRegion guardedRegions[4];
// GuardedAllocation arms this flag, and the first operator new that claims it disarms it, so each
// arming guards a single allocation.
std::atomic<bool> guardNext{false};
// The page size is taken as 4096. The guard sits exactly past the data only when mmap and mprotect
// work in pages of this size.
const size_t kPage = 4096;

void* GuardedNew(size_t size)
{
    // Rounds up to whole pages: a size of 224 gives one data page, and a size of 4097 gives two.
    const size_t dataPages = (size + kPage - 1) / kPage;
    // One extra page follows the data as the guard, so a 224-byte request maps 8192 bytes.
    const size_t length = (dataPages + 1) * kPage;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    char* base = static_cast<char*>(mapped);
    // Makes the page just past the data inaccessible, so any access beyond the last data page
    // faults at once.
    mprotect(base + dataPages * kPage, kPage, PROT_NONE);
    // Takes the first free slot. compare_exchange keeps two callers from claiming the same slot.
    for (GuardedRegion& region : guardedRegions) {
        char* expected = nullptr;
        region.length = length;
        // The block is placed so that its size, rounded up to 16, ends at the guard page. For 224
        // bytes the pointer is base + 4096 - 224, and byte 224 of the block is the first byte of
        // the guard page.
        if (region.base.compare_exchange_strong(expected, base)) {
            // operator new must give 16-byte alignment: sizes used here are multiples of 16.
            return base + dataPages * kPage - ((size + 15) / 16) * 16;
        }
    }
    // With all four slots taken, the program stops here.
    std::abort();
}

// Returns true only when the pointer lies inside a live guarded mapping, which it then unmaps
// before freeing the slot. Any other pointer is left to free().
bool GuardedDelete(void* pointer)
{
    char* p = static_cast<char*>(pointer);
    for (GuardedRegion& region : guardedRegions) {
        char* base = region.base.load();
        // Tests the range against the whole mapping, because the pointer handed out sits near the
        // end of it, not at base.
        if (base != nullptr && p >= base && p < base + region.length) {
            munmap(base, region.length);
            region.base.store(nullptr);
            return true;
        }
    }
    return false;
}

// Scoped arming. The constructor arms the next allocation, and the destructor disarms the flag in
// case nothing was allocated inside the scope.
class GuardedAllocation {
public:
    GuardedAllocation() { guardNext = true; }
    ~GuardedAllocation() { guardNext = false; }
};

} // namespace

// Replaces the global operator new for the whole test program, so every new passes through here,
// including the allocations of standard containers.
void* operator new(size_t size)
{
    bool expected = true;
    // The relaxed load keeps the common, unarmed path cheap. The exchange lets only one caller
    // take the armed flag.
    if (guardNext.load(std::memory_order_relaxed) && guardNext.compare_exchange_strong(expected, false)) {
        return GuardedNew(size);
    }
    // malloc of zero bytes may return null, so a zero-byte request asks for one byte to keep new's
    // result non-null.
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

void operator delete(void* pointer) noexcept
{
    // Guarded blocks go back through munmap; everything else came from malloc and goes to free.
    if (pointer != nullptr && !GuardedDelete(pointer)) {
        std::free(pointer);
    }
}

// The sized delete forwards to the unsized one, so both routes reach GuardedDelete.
void operator delete(void* pointer, size_t) noexcept
{
    operator delete(pointer);
}

using namespace tarnview;

namespace {

// Deleter that lets FramePtr release frames with av_frame_free, which also drops their buffers.
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Allocates a frame that owns its buffers. Alignment 0 lets FFmpeg choose, so a linesize may
// exceed the visible row width. A failed buffer allocation is recorded as a test failure, and the
// frame is still returned.
FramePtr MakeFrame(int width, int height, AVPixelFormat format)
{
    FramePtr frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = format;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// A YUV 4:2:0 picture: one luma value left of the middle and another right of it,
// with a texture that moves with the index so the encoder has real work.
FramePtr CameraPicture(int width, int height, int index, AVPixelFormat format = AV_PIX_FMT_YUV420P)
{
    FramePtr frame = MakeFrame(width, height, format);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            // The left half cycles through 60 to 75 by x + y + index, and the right half is a flat
            // 180. The tests check these two ranges after scaling and composing.
            row[x] = static_cast<uint8_t>(x < width / 2 ? 60 + ((x + y + index) & 15) : 180);
        }
    }
    // Both chroma planes hold neutral 128, so the picture is grey. Chroma rows are width / 2 bytes
    // and there are height / 2 of them.
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < height / 2; ++y) {
            memset(frame->data[plane] + y * frame->linesize[plane], 128, width / 2);
        }
    }
    return frame;
}

// The message form of a frame, plane by plane as the vision pipeline publishes it.
custom::AvFrame ToMessage(const AVFrame* frame)
{
    custom::AvFrame message;
    message.width = frame->width;
    message.height = frame->height;
    message.format = frame->format;
    // Gets each plane's byte size from the height and the strides: for a 64 x 48 4:2:0 frame, the
    // luma plane is 48 luma strides and each chroma plane is 24 of its own strides.
    size_t sizes[4] = {0, 0, 0, 0};
    ptrdiff_t lineSizes[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
    av_image_fill_plane_sizes(sizes, static_cast<AVPixelFormat>(frame->format), frame->height, lineSizes);
    // Copies planes until the first null data pointer, so a BGRA frame gives one plane and a YUV
    // 4:2:0 frame gives three.
    for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
        message.linesize.push_back(frame->linesize[plane]);
        std_msgs::UInt8MultiArray bytes;
        // Copies exactly the bytes the strides cover, padding included, so the copied linesizes
        // still describe the copied bytes.
        bytes.data.assign(frame->data[plane], frame->data[plane] + sizes[plane]);
        message.data.push_back(bytes);
    }
    return message;
}

// A transparent BGRA overlay with an opaque red square.
custom::AvFrame OverlayMessage(int width, int height, int left, int top, int side)
{
    FramePtr frame = MakeFrame(width, height, AV_PIX_FMT_BGRA);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= left && x < left + side && y >= top && y < top + side;
            uint8_t* pixel = row + x * 4;
            pixel[0] = 0;
            pixel[1] = 0;
            // In BGRA order, byte 2 is red and byte 3 is alpha. Outside the square, alpha 0 leaves
            // the camera picture visible when the two are composed.
            pixel[2] = inside ? 255 : 0;
            pixel[3] = inside ? 255 : 0;
        }
    }
    return ToMessage(frame.get());
}

template <typename Function>
std::string CaptureLog(Function function)
{
    // Returns whatever the function printed to stdout. The tests search this text for the
    // recording log's lines.
    testing::internal::CaptureStdout();
    function();
    return testing::internal::GetCapturedStdout();
}

// The pid makes names unique per process. Files go under TEST_TMPDIR when it is set, else under
// /tmp.
std::string TempPath(const std::string& name)
{
    const char* directory = getenv("TEST_TMPDIR");
    std::string base = directory != nullptr ? directory : "/tmp";
    return base + "/tarn_recording_" + std::to_string(getpid()) + "_" + name;
}

// What libavformat reads back from a written file.
struct FileInfo {
    // False when libavformat could not open the path; every other field then keeps its default.
    bool opened = false;
    std::string formatName;
    std::string codecName;
    int width = 0;
    int height = 0;
    int frames = 0;
    // Presentation time of each decoded picture in seconds, in the order the decoder returns them.
    std::vector<double> ptsSeconds;
    // Stays 0 when the stream reports no duration.
    double durationSeconds = 0.0;
};

FileInfo ReadBack(const std::string& path)
{
    FileInfo info;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        return info;
    }
    info.opened = true;
    // Fills in codec parameters that the container header alone may lack, before the video stream
    // is chosen.
    avformat_find_stream_info(context, nullptr);
    info.formatName = context->iformat->name;
    // Negative when the file holds no video stream; then only the format name is filled in.
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        AVStream* stream = context->streams[index];
        info.codecName = avcodec_get_name(stream->codecpar->codec_id);
        info.width = stream->codecpar->width;
        info.height = stream->codecpar->height;
        if (stream->duration != AV_NOPTS_VALUE) {
            // Converts the duration from stream ticks to seconds: 90 ticks at a time base of 1/30
            // give 3 s.
            info.durationSeconds = stream->duration * av_q2d(stream->time_base);
        }
        // Decode every packet so the count is of pictures, not of packets.
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        AVCodecContext* decoderContext = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(decoderContext, stream->codecpar);
        avcodec_open2(decoderContext, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Collects every picture the decoder has ready. receive stops returning 0 once the decoder
        // needs more input or is fully drained.
        auto drain = [&] {
            while (avcodec_receive_frame(decoderContext, frame) == 0) {
                ++info.frames;
                info.ptsSeconds.push_back(frame->best_effort_timestamp * av_q2d(stream->time_base));
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == index) {
                // Send results are not checked, so a packet the decoder refuses only lowers the
                // picture count.
                avcodec_send_packet(decoderContext, packet);
                drain();
            }
            av_packet_unref(packet);
        }
        // A null packet signals end of stream, so the decoder hands over the pictures it still
        // holds.
        avcodec_send_packet(decoderContext, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoderContext);
    }
    avformat_close_input(&context);
    return info;
}

bool FileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Opens the encoder's protected state for the checks of what it holds.
template <typename Kind>
class Inspected : public Kind {
public:
    // Reads the encoder's protected codec context, so a test can check the settings Initialize
    // chose.
    const AVCodecContext* Context() const { return this->codecContext; }
    // True while any of the four FFmpeg objects is still held. The tests expect false after
    // Finished and after a failed Initialize.
    bool HoldsAnything() const
    {
        return this->codecContext != nullptr || this->frame != nullptr || this->packet != nullptr ||
               this->formatContext != nullptr;
    }
};

} // namespace

// ---------------------------------------------------------------- frame converter

TEST(FrameConverter, ReadsFullRangeYuvAsPlainYuvWhileScaling)
{
    // Scales a full-range 1080p 4:2:0 source to a 720p YUV420P target. The message path is checked
    // first, then the frame path is compared against it.
    FramePtr source = CameraPicture(1920, 1080, 0, AV_PIX_FMT_YUVJ420P);
    FramePtr target = MakeFrame(1280, 720, AV_PIX_FMT_YUV420P);
    const custom::AvFrame message = ToMessage(source.get());
    ASSERT_TRUE(FrameConverter(LogRecording).ConvertVideoFrame(message, target.get()));
    // Nearest neighbour keeps the two halves' values exactly.
    EXPECT_EQ(target->data[0][10 * target->linesize[0] + 1000], 180);
    // Target column 100 maps to source column 150, in the textured half whose values span 60 to
    // 75.
    EXPECT_GE(target->data[0][10 * target->linesize[0] + 100], 60);
    EXPECT_LT(target->data[0][10 * target->linesize[0] + 100], 76);
    // Neutral chroma stays 128 through the scaling.
    EXPECT_EQ(target->data[1][5 * target->linesize[1] + 5], 128);
    // The frame overload does the same.
    FramePtr again = MakeFrame(1280, 720, AV_PIX_FMT_YUV420P);
    ASSERT_TRUE(FrameConverter(LogRecording).ConvertVideoFrame(source.get(), again.get()));
    // Compares the luma planes byte for byte over 720 strides, so both overloads must scale
    // identically.
    EXPECT_EQ(0, memcmp(again->data[0], target->data[0], target->linesize[0] * 720));
}

TEST(FrameConverter, TargetsThatCannotTakeAPicture)
{
    FramePtr source = CameraPicture(64, 48, 0);
    const custom::AvFrame message = ToMessage(source.get());
    AVFrame* empty = av_frame_alloc();
    empty->format = AV_PIX_FMT_YUV420P;  // 0 x 0: no scaler can be made, and nothing is said
    bool result = true;
    // The empty target fails silently: the captured log must be empty.
    EXPECT_EQ(CaptureLog([&] { result = FrameConverter(LogRecording).ConvertVideoFrame(message, empty); }), "");
    EXPECT_FALSE(result);
    av_frame_free(&empty);

    // A null target is reported in the log, with its level and tool tag.
    std::string log = CaptureLog([&] { result = FrameConverter(LogRecording).ConvertVideoFrame(message, nullptr); });
    EXPECT_FALSE(result);
    EXPECT_NE(log.find("[Error][RecordVideoDataTool] Output frame is null."), std::string::npos) << log;
    log = CaptureLog([&] { result = FrameConverter(LogRecording).ConvertVideoFrame(source.get(), nullptr); });
    EXPECT_FALSE(result);
    EXPECT_NE(log.find("Output frame is null."), std::string::npos);
    // A null source frame fails as well; its log is not checked.
    EXPECT_FALSE(FrameConverter(LogRecording).ConvertVideoFrame(static_cast<const AVFrame*>(nullptr), source.get()));
}

// Any node may publish the topic: a message whose planes do not hold what its format,
// size and strides promise is refused before the scaler reads it.
TEST(FrameConverter, RefusesMessagesThatDoNotHoldTheirPicture)
{
    FramePtr source = CameraPicture(64, 48, 0);
    const custom::AvFrame good = ToMessage(source.get());
    FramePtr target = MakeFrame(32, 24, AV_PIX_FMT_YUV420P);
    // The untouched message converts, so each failure below comes from the one field its case
    // spoils.
    ASSERT_TRUE(FrameConverter(LogRecording).ConvertVideoFrame(good, target.get()));

    struct Case {
        const char* name;
        std::function<void(custom::AvFrame&)> spoil;
    };
    const std::vector<Case> cases = {
        {"luma 10 bytes short", [](custom::AvFrame& m) { m.data[0].data.resize(m.data[0].data.size() - 10); }},
        {"chroma 10 bytes short", [](custom::AvFrame& m) { m.data[2].data.resize(m.data[2].data.size() - 10); }},
        {"format -1", [](custom::AvFrame& m) { m.format = -1; }},
        {"format 9999", [](custom::AvFrame& m) { m.format = 9999; }},
        {"height 0", [](custom::AvFrame& m) { m.height = 0; }},
        {"negative width", [](custom::AvFrame& m) { m.width = -64; }},
        {"taller than its planes", [](custom::AvFrame& m) { m.height = 4800; }},
        {"stride narrower than a row", [](custom::AvFrame& m) { m.linesize[0] = 8; }},
        {"negative stride", [](custom::AvFrame& m) { m.linesize[1] = -m.linesize[1]; }},
        {"plane missing", [](custom::AvFrame& m) { m.data.pop_back(); }},
        {"strides missing", [](custom::AvFrame& m) { m.linesize.clear(); }},
        {"4:4:4 claimed for 4:2:0 planes", [](custom::AvFrame& m) { m.format = AV_PIX_FMT_YUV444P; }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy of the good message, so the cases never stack.
        custom::AvFrame spoiled = good;
        c.spoil(spoiled);
        EXPECT_FALSE(FrameConverter(LogRecording).ConvertVideoFrame(spoiled, target.get())) << c.name;
        // A 4 x 4 image made beforehand shows whether a refused message leaves it as it was.
        QImage image(4, 4, QImage::Format_RGBA8888);
        EXPECT_FALSE(FrameConverter(LogRecording).ConvertDataToQtImage(spoiled, image)) << c.name;
        EXPECT_EQ(image.width(), 4) << c.name << ": the image keeps its content on failure";
    }

    // A grey picture 26 x 9 whose one plane ends 10 bytes early, right where an
    // inaccessible page begins: a scaler that read it whole would fault.
    custom::AvFrame grey;
    grey.width = 26;
    grey.height = 9;
    grey.format = AV_PIX_FMT_GRAY8;
    grey.linesize = {26};
    grey.data.resize(1);
    // 224 bytes, ten short of the 26 x 9 = 234 that a full plane needs.
    const std::vector<uint8_t> bytes(26 * 9 - 10, 90);
    {
        // The temporary vector's buffer is the next allocation, so it is guarded. Moving the
        // vector into the message keeps that buffer, and 224 being a multiple of 16 makes it end
        // right at the guard page.
        GuardedAllocation guard;
        grey.data[0].data = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    EXPECT_FALSE(FrameConverter(LogRecording).ConvertVideoFrame(grey, target.get()));
    grey.height = 8;  // what the plane does hold converts
    // Eight rows need 26 * 8 = 208 bytes, within the 224 held, so nothing at the guard page is
    // read.
    EXPECT_TRUE(FrameConverter(LogRecording).ConvertVideoFrame(grey, target.get()));

    // Entries past the eighth plane are ignored.
    custom::AvFrame crowded = good;
    // Grows the message to ten planes and ten strides by repeating the luma plane and its stride.
    while (crowded.data.size() < 10) {
        crowded.data.push_back(good.data[0]);
        crowded.linesize.push_back(good.linesize[0]);
    }
    EXPECT_TRUE(FrameConverter(LogRecording).ConvertVideoFrame(crowded, target.get()));
}

// 854 x 4 bytes is not a multiple of the buffer's row alignment, so the BGRA rows are
// padded; the image's rows must come out straight and in true colours.
TEST(FrameConverter, QtImagesOfPaddedRowsStayStraightAndOwnTheirPixels)
{
    // AllocAvFrame gives a BGRA frame, and the assert below confirms that its rows carry padding
    // past 854 * 4 bytes.
    FramePtr bgra(FrameConverter::AllocAvFrame(854, 480));
    ASSERT_TRUE(bgra);
    ASSERT_EQ(bgra->format, AV_PIX_FMT_BGRA);
    ASSERT_GT(bgra->linesize[0], 854 * 4);
    // The diagonal x == y is blue and the rest is mostly red. A row shifted by its padding would
    // move the diagonal off x == y.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 854; ++x) {
            uint8_t* pixel = bgra->data[0] + y * bgra->linesize[0] + x * 4;
            const bool diagonal = x == y;
            pixel[0] = diagonal ? 255 : 10;  // blue
            pixel[1] = 20;
            pixel[2] = diagonal ? 0 : 200;  // red
            pixel[3] = 255;
        }
    }
    QImage image;
    {
        // The message lives only inside this scope, and the frame is freed right after it, so the
        // image must hold its own copy of the pixels.
        const custom::AvFrame message = ToMessage(bgra.get());
        ASSERT_TRUE(FrameConverter(LogRecording).ConvertDataToQtImage(message, image));
    }
    bgra.reset();
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888);
    ASSERT_EQ(image.size(), QSize(854, 480));
    for (int y = 0; y < 480; y += 37) {
        // qRgb takes red, green, blue in that order, so the diagonal's BGRA bytes 255, 20, 0 read
        // back as red 0, green 20, blue 255.
        EXPECT_EQ(image.pixel(y, y), qRgb(0, 20, 255)) << "row " << y;
        // A pixel 100 columns past the diagonal, wrapped at 854, must show the off-diagonal
        // colour.
        EXPECT_EQ(image.pixel((y + 100) % 854, y), qRgb(200, 20, 10)) << "row " << y;
    }

    FramePtr yuv = CameraPicture(854, 480, 0);
    QImage fromFrame;
    // The frame overload converts a 4:2:0 picture into an image of the same size.
    ASSERT_TRUE(FrameConverter(LogRecording).ConvertDataToQtImage(yuv.get(), fromFrame));
    EXPECT_EQ(fromFrame.size(), QSize(854, 480));
    EXPECT_EQ(qRed(fromFrame.pixel(800, 300)), qGreen(fromFrame.pixel(800, 300)));  // grey stays grey

    QImage kept(2, 2, QImage::Format_RGBA8888);
    // A null frame leaves the earlier 2 x 2 image untouched and logs why it failed.
    std::string log =
        CaptureLog([&] { EXPECT_FALSE(FrameConverter(LogRecording).ConvertDataToQtImage(static_cast<AVFrame*>(nullptr), kept)); });
    EXPECT_NE(log.find("Failed to convert video frame: Input frame is null."), std::string::npos);
    EXPECT_EQ(kept.size(), QSize(2, 2));
}

// ---------------------------------------------------------------- encoders

TEST(Encoder, BitRateStepsByPixelCount)
{
    struct Case {
        int width, height;
        int64_t rate;
    };
    // 854 x 480 is 409920 pixels and 1280 x 720 is 921600. One pixel more than either count moves
    // to the next rate, so each step begins just past those counts.
    for (const Case& c : {Case{1920, 1080, 2070000}, Case{1280, 720, 920000}, Case{854, 480, 410000},
                          Case{409921, 1, 920000}, Case{921601, 1, 2070000}, Case{1, 1, 410000}}) {
        EXPECT_EQ(Encoder::BitRateFor(c.width, c.height), c.rate) << c.width << " x " << c.height;
    }
}

// Three seconds at 1080p read back as 90 pictures at 1/30 s each: the pictures the
// encoder's look-ahead still held when the recording stopped reach the file too.
TEST(Encoder, SoftwareEncoderWritesEveryPictureOfAThreeSecondMp4)
{
    const std::string path = TempPath("software.mp4");
    {
        Inspected<SoftwareEncoder> encoder;
        ASSERT_EQ(encoder.Initialize(path, 1920, 1080), 1);
        ASSERT_TRUE(encoder.GetIsInitialized());
        // Settings read through Inspected: the 1080p rate, a keyframe every 10 pictures and no
        // B-frames.
        EXPECT_EQ(encoder.Context()->bit_rate, 2070000);
        EXPECT_EQ(encoder.Context()->gop_size, 10);
        EXPECT_EQ(encoder.Context()->max_b_frames, 0);
        ASSERT_EQ(encoder.InitWriteHeader(), 1);
        for (int index = 0; index < 90; ++index) {
            FramePtr picture = CameraPicture(1920, 1080, index);
            // Even pictures go through the message overload and odd ones through the frame
            // overload, so both overloads feed the same stream.
            if (index % 2 == 0) {
                ASSERT_TRUE(encoder.Encode(ToMessage(picture.get()))) << index;
            } else {
                ASSERT_TRUE(encoder.Encode(picture.get())) << index;
            }
        }
        encoder.Finished();
        EXPECT_FALSE(encoder.GetIsInitialized());
        EXPECT_FALSE(encoder.HoldsAnything());
        encoder.Finished();  // twice: nothing more happens
    }
    const FileInfo info = ReadBack(path);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.codecName, "h264");
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.frames, 90);
    ASSERT_EQ(info.ptsSeconds.size(), 90u);
    for (size_t index = 0; index < info.ptsSeconds.size(); ++index) {
        // Picture i must sit at i / 30 s, which shows that no picture was dropped or shifted.
        EXPECT_NEAR(info.ptsSeconds[index], index / 30.0, 1e-3) << index;
    }
    // The duration may differ from 3 s by at most one picture's span.
    EXPECT_NEAR(info.durationSeconds, 3.0, 1.0 / 30 + 1e-3);
    std::remove(path.c_str());
}

// Ticks a recorder skipped are gaps in the file's timeline: every picture keeps its own
// tick, and the timeline lasts to the end of the last picture, which readers leave out of
// a file whose timeline ends where that picture begins.
TEST(Encoder, SkippedTicksAreGapsAndEveryPictureStaysInTheFile)
{
    struct Case {
        const char* name;
        std::vector<int> skippedBefore;  // ticks skipped before each picture
    };
    // Traced for "several": skips 0, 2, 0, 3, 1, 0, 5, 0 put the pictures at ticks 0, 3, 4, 8, 10,
    // 11, 17, 18, and the timeline ends at tick 19.
    for (const Case& c : {Case{"none", {0, 0, 0, 0, 0, 0}}, Case{"after the first", {0, 4, 0, 0, 0, 0}},
                          Case{"in the middle", {0, 0, 0, 1, 0, 0, 0}}, Case{"before the last", {0, 0, 0, 0, 2}},
                          Case{"several", {0, 2, 0, 3, 1, 0, 5, 0}}}) {
        // Every case reuses the same path, and the file is removed at the end of each case.
        const std::string path = TempPath("gaps.mp4");
        std::vector<double> ticks;
        int tick = 0;
        {
            SoftwareEncoder encoder;
            ASSERT_EQ(encoder.Initialize(path, 320, 192), 1);
            ASSERT_EQ(encoder.InitWriteHeader(), 1);
            for (size_t index = 0; index < c.skippedBefore.size(); ++index) {
                // SkipPictures is called even for zero skips, and the test's own tick counter
                // moves by the same amount.
                encoder.SkipPictures(c.skippedBefore[index]);
                tick += c.skippedBefore[index];
                FramePtr picture = CameraPicture(320, 192, static_cast<int>(index));
                ASSERT_TRUE(encoder.Encode(picture.get())) << c.name << " " << index;
                ticks.push_back(tick);
                // The picture itself takes one tick, so the next picture starts after it.
                ++tick;
            }
            encoder.Finished();
        }
        const FileInfo info = ReadBack(path);
        ASSERT_EQ(info.ptsSeconds.size(), ticks.size()) << c.name;
        for (size_t index = 0; index < ticks.size(); ++index) {
            EXPECT_NEAR(info.ptsSeconds[index], ticks[index] / 30.0, 1e-3) << c.name << " " << index;
        }
        // tick already points one past the last picture, which is where the timeline must end.
        EXPECT_NEAR(info.durationSeconds, tick / 30.0, 1e-3) << c.name;
        std::remove(path.c_str());
    }
}

TEST(Encoder, ScalesPicturesToItsOwnSizeAndFallsBackToMpeg)
{
    const std::string path = TempPath("scaled.mp4");
    {
        SoftwareEncoder encoder;
        ASSERT_EQ(encoder.Initialize(path, 1280, 720), 1);
        ASSERT_EQ(encoder.InitWriteHeader(), 1);
        // 1080p pictures handed to a 720p encoder are written at the encoder's own size.
        for (int index = 0; index < 30; ++index) {
            ASSERT_TRUE(encoder.Encode(CameraPicture(1920, 1080, index).get()));
        }
        encoder.Finished();
    }
    FileInfo info = ReadBack(path);
    EXPECT_EQ(info.frames, 30);
    EXPECT_EQ(info.width, 1280);
    EXPECT_EQ(info.height, 720);
    std::remove(path.c_str());

    // An extension libavformat cannot map makes the encoder fall back to an MPEG container and log
    // a warning.
    const std::string unknown = TempPath("x.unknownext");
    {
        SoftwareEncoder encoder;
        int initialized = 0;
        const std::string log = CaptureLog([&] { initialized = encoder.Initialize(unknown, 320, 240); });
        ASSERT_EQ(initialized, 1);
        EXPECT_NE(log.find("[Warn][RecordVideoDataTool] Failed to deduce output format from file extension: "
                           "using MPEG."),
                  std::string::npos)
            << log;
        ASSERT_EQ(encoder.InitWriteHeader(), 1);
        for (int index = 0; index < 10; ++index) {
            ASSERT_TRUE(encoder.Encode(CameraPicture(320, 240, index).get()));
        }
        encoder.Finished();
    }
    info = ReadBack(unknown);
    ASSERT_TRUE(info.opened);
    // formatName is the name of the demuxer that recognised the written file.
    EXPECT_EQ(info.formatName, "mpeg");
    EXPECT_EQ(info.frames, 10);
    std::remove(unknown.c_str());
}

TEST(Encoder, StepsOutOfOrderFailWithoutTouchingFfmpeg)
{
    const std::string path = TempPath("order.mp4");
    {
        Inspected<SoftwareEncoder> encoder;
        // Never initialised: nothing to write, nothing to release.
        encoder.Finished();
        EXPECT_FALSE(FileExists(path));
        // A header requested from an encoder that was never initialised returns -2.
        EXPECT_EQ(encoder.InitWriteHeader(), -2);

        ASSERT_EQ(encoder.Initialize(path, 320, 240), 1);
        bool encoded = true;
        // A picture given before the header is written is refused, with the conversion line in the
        // log.
        const std::string log = CaptureLog([&] { encoded = encoder.Encode(CameraPicture(320, 240, 0).get()); });
        EXPECT_FALSE(encoded);
        EXPECT_NE(log.find("Failed to convert video frame. Memory may be insufficient. Release memory and restart "
                           "Tarn."),
                  std::string::npos)
            << log;
        EXPECT_TRUE(encoder.GetIsInitialized()) << "a refused picture changes nothing";
        encoder.Finished();  // structure only: no trailer on a file that has no header
        EXPECT_FALSE(encoder.HoldsAnything());
    }
    {
        // QsvEncoder fails Initialize on this machine, so the header that follows must fail
        // without logging anything and leave nothing held.
        Inspected<QsvEncoder> encoder;
        std::string log = CaptureLog([&] { EXPECT_EQ(encoder.Initialize(path, 320, 240), -2); });
        int header = 0;
        log = CaptureLog([&] { header = encoder.InitWriteHeader(); });
        EXPECT_EQ(header, -2);
        EXPECT_EQ(log, "") << "a failed structure is not opened";
        EXPECT_FALSE(encoder.HoldsAnything());
    }
    // None of the steps above created the file.
    EXPECT_FALSE(FileExists(path));
}

// No Quick Sync or NVIDIA device here: both hardware encoders find their codec in
// Debian's FFmpeg and fail at the device with the step's line, holding nothing.
TEST(Encoder, HardwareEncodersFailAtTheDeviceAndTheProbeSaysNo)
{
    const std::string path = TempPath("hardware.mp4");
    struct Case {
        const char* name;
        std::function<Encoder*()> make;
        const char* codecName;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"QSV", [] { return new Inspected<QsvEncoder>(); }, "hevc_qsv",
         "[Error][RecordVideoDataTool] Failed to initialize the encoder: HwDeviceCtx for QSV. FFmpeg error type: "},
        {"NVIDIA", [] { return new Inspected<NvEncoder>(); }, "hevc_nvenc",
         "[Error][RecordVideoDataTool] Failed to initialize the encoder: HwDeviceCtx for CUDA. FFmpeg error type: "},
    };
    for (const Case& c : cases) {
        // The unique_ptr takes ownership of the encoder that make returns.
        std::unique_ptr<Encoder> encoder(c.make());
        int result = 0;
        const std::string log = CaptureLog([&] { result = encoder->Initialize(path, 1920, 1080); });
        EXPECT_EQ(result, -2) << c.name;
        EXPECT_FALSE(encoder->GetIsInitialized()) << c.name;
        // When the build has no such codec, the failure comes earlier, at the codec lookup, with a
        // line of its own.
        if (avcodec_find_encoder_by_name(c.codecName) != nullptr) {
            const size_t at = log.find(c.line);
            ASSERT_NE(at, std::string::npos) << c.name << ": " << log;
            // The device line ends with the FFmpeg code and nothing after it.
            const std::string rest = log.substr(at + strlen(c.line));
            // stoi reads the negative FFmpeg code that follows the expected text.
            EXPECT_LT(std::stoi(rest), 0) << rest;
            EXPECT_EQ(rest.find('.'), std::string::npos) << rest.substr(0, rest.find('\n'));
        } else {
            EXPECT_NE(log.find("AVCodec for"), std::string::npos) << c.name << ": " << log;
        }
        // Calling Finished twice and then Release after a failed Initialize must all do no harm.
        encoder->Finished();
        encoder->Finished();
        encoder->Release();
    }
    EXPECT_FALSE(FileExists(path));

    // The probe runs in a fresh directory, so the check for its test file sees only what the probe
    // wrote.
    char directory[] = "/tmp/tarn_probe_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    NvEncoder probe;
    bool supported = true;
    const std::string log = CaptureLog([&] { supported = probe.IsEncoderSupported(); });
    EXPECT_FALSE(supported);
    const size_t error = log.find("[Error][RecordVideoDataTool] Failed to initialize the encoder:");
    const size_t info =
        log.find("[Info][RecordVideoDataTool] The current running environment does not support the NVIDIA encoder.");
    ASSERT_NE(error, std::string::npos) << log;
    ASSERT_NE(info, std::string::npos) << log;
    // The error line must come before the summary line.
    EXPECT_LT(error, info);
    EXPECT_FALSE(FileExists("nv_encoder_test.mp4"));
    EXPECT_FALSE(probe.GetIsInitialized());
    // Restores the working directory before removing the probe's directory.
    ASSERT_EQ(chdir(previous), 0);
    rmdir(directory);
}

// ---------------------------------------------------------------- overlay graph

TEST(FfmpegFilter, ComposesEveryMessageWithItsOverlay)
{
    FfmpegFilter filter;
    // The description shows two inputs, with the overlay placed at the top left corner.
    ASSERT_EQ(filter.Initialize({1280, 720}), 1);
    EXPECT_TRUE(filter.GetIsInitialized());
    EXPECT_EQ(filter.GetDescription(), "[in0][in1]overlay=0:0[out]");

    const custom::AvFrame overlay = OverlayMessage(1280, 720, 100, 100, 64);
    int pictures = 0;
    for (int index = 0; index < 100; ++index) {
        FramePtr camera = CameraPicture(1280, 720, index);
        // A picture that was not composed is not counted; the final check requires all 100.
        if (!filter.OverlayMsg(ToMessage(camera.get()), overlay)) {
            continue;
        }
        ++pictures;
        const AVFrame* out = filter.GetOutputFrame();
        ASSERT_EQ(out->format, AV_PIX_FMT_YUV420P);
        ASSERT_EQ(out->width, 1280);
        ASSERT_EQ(out->height, 720);
        // Inside the square: red (Y about 81, V well above 128). Outside: the frame.
        const uint8_t luma = out->data[0][130 * out->linesize[0] + 130];
        // The chroma planes are half size, so (65, 65) lies under the square, which covers luma
        // columns and rows 100 to 163.
        const uint8_t v = out->data[2][65 * out->linesize[2] + 65];
        EXPECT_NEAR(luma, 81, 6);
        EXPECT_GT(v, 220);
        // Luma (1000, 300) is right of the middle and outside the square, so the camera's 180
        // passes through unchanged.
        EXPECT_EQ(out->data[0][300 * out->linesize[0] + 1000], 180);
        // Chroma (500, 150) maps to luma (1000, 300), outside the square, so V stays neutral.
        EXPECT_EQ(out->data[2][150 * out->linesize[2] + 500], 128);
    }
    EXPECT_EQ(pictures, 100);
}

TEST(FfmpegFilter, SizesAreCappedAt1080p)
{
    struct Case {
        int width, height, outWidth, outHeight;
    };
    // A 2160p source is reduced to 1080p, while 480p passes at its own size.
    for (const Case& c : {Case{3840, 2160, 1920, 1080}, Case{854, 480, 854, 480}}) {
        FfmpegFilter filter;
        ASSERT_EQ(filter.Initialize({c.width, c.height}), 1);
        FramePtr camera = CameraPicture(c.width, c.height, 0);
        ASSERT_TRUE(filter.OverlayMsg(ToMessage(camera.get()), OverlayMessage(c.width, c.height, 0, 0, 8)));
        EXPECT_EQ(filter.GetOutputFrame()->width, c.outWidth);
        EXPECT_EQ(filter.GetOutputFrame()->height, c.outHeight);
    }
}

// A composing error clears the graph and says so through the flag, so the recorder
// builds it again instead of failing every later message.
TEST(FfmpegFilter, AFailedMessageClearsTheGraphAndItCanBeBuiltAgain)
{
    FfmpegFilter filter;
    filter.Clear();  // never built: harmless
    ASSERT_EQ(filter.Initialize({640, 360}), 1);
    FramePtr camera = CameraPicture(640, 360, 0);
    custom::AvFrame empty = OverlayMessage(640, 360, 0, 0, 8);
    // A zero-width overlay makes the composing step fail.
    empty.width = 0;
    bool composed = true;
    const std::string log = CaptureLog([&] { composed = filter.OverlayMsg(ToMessage(camera.get()), empty); });
    EXPECT_FALSE(composed);
    EXPECT_NE(log.find("[Error][RecordVideoDataTool] Failed to convert video frame. FFmpeg error type: 0. See the "
                       "Tarn User Guide for details."),
              std::string::npos)
        << log;
    // The failure has cleared the graph, and the flag reports it.
    EXPECT_FALSE(filter.GetIsInitialized());
    // Clearing an already cleared graph, even twice, must do no harm.
    filter.Clear();
    filter.Clear();

    // The rebuilt graph composes again.
    ASSERT_EQ(filter.Initialize({640, 360}), 1);
    EXPECT_TRUE(filter.OverlayMsg(ToMessage(camera.get()), OverlayMessage(640, 360, 0, 0, 8)));
}

// The road of a camera recording: frame and overlay composed, then encoded; three
// seconds of 1080p read back as 90 pictures of the right size and duration.
TEST(RecordingCore, ThreeSecondsOf1080pWithOverlaysReadBackWhole)
{
    const std::string path = TempPath("composed.mp4");
    FfmpegFilter filter;
    ASSERT_EQ(filter.Initialize({1920, 1080}), 1);
    SoftwareEncoder encoder;
    ASSERT_EQ(encoder.Initialize(path, 1920, 1080), 1);
    ASSERT_EQ(encoder.InitWriteHeader(), 1);
    for (int index = 0; index < 90; ++index) {
        FramePtr camera = CameraPicture(1920, 1080, index);
        // The square moves 10 columns per picture, from column 0 up to 890.
        ASSERT_TRUE(filter.OverlayMsg(ToMessage(camera.get()), OverlayMessage(1920, 1080, index * 10, 200, 120)));
        // The filter's output frame goes straight to the encoder at the same 1080p size.
        ASSERT_TRUE(encoder.Encode(filter.GetOutputFrame()));
    }
    encoder.Finished();
    const FileInfo info = ReadBack(path);
    EXPECT_EQ(info.frames, 90);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    // The duration may differ from 3 s by at most one picture's span.
    EXPECT_NEAR(info.durationSeconds, 3.0, 1.0 / 30 + 1e-3);
    std::remove(path.c_str());
}
