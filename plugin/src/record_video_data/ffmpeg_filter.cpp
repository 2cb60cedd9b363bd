/*
 * Builds and runs the two-input overlay graph. Initialize makes the sink, two buffer sources with
 * preallocated frames and an overlay linked by parsing a text description, then configures the
 * graph. OverlayMsg converts both messages into the sources' frames, feeds them with the same
 * timestamp and pulls one composed picture from the sink into outputFrame. Any failure while
 * building or composing goes through Clear, which frees the graph, the frames and any in/out lists
 * left over and lowers isInitialized, so the caller must call Initialize again. Timestamps count
 * up by one per feed and are not reset by Clear.
 */
#include "record_video_data/ffmpeg_filter.h"

#include <algorithm>

#include "common/ffmpeg_wrapper.h"
#include "common/frame_converter.h"
#include "record_video_data/recording_log.h"

namespace tarnview {

namespace {

// Upper bound for each source's declared size and its preallocated frame; for example, 3840 x 2160
// becomes 1920 x 1080.
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;

} // namespace

using recording_log::FfmpegFailure;
using recording_log::FilterSetupFailure;

FfmpegFilter::~FfmpegFilter()
{
    Clear();
}

int FfmpegFilter::Initialize(const std::pair<int, int>& size)
{
    const int result = InitializeStructure(size);
    // The flag rises only after a complete build; a partial build has already been cleared.
    isInitialized = (result == 1);
    return result;
}

int FfmpegFilter::InitializeStructure(const std::pair<int, int>& size)
{
    if (InitFilter(filter) != 1) {
        Clear();
        return -2;
    }
    outputFrame = ExternAvFrameAlloc();
    if (outputFrame == nullptr) {
        LogRecording(Tarn::Error, FilterSetupFailure("AVFrame"));
        Clear();
        return -2;
    }
    // Both sources get the same size, so the overlay, placed at 0:0, covers the frame exactly.
    if (CreateInputStream(filter.graph, {{Frame, size}, {Overlay, size}}) != 1) {
        Clear();
        return -2;
    }
    // The frame's entry is the head of the list: CreateInputStream has already chained the
    // overlay's entry behind it.
    AVFilterInOut* outputs = inputStreams[Frame].outputs;
    const std::string description =
        ConstructFilterDescription(inputStreams[Frame].outputs->name, inputStreams[Overlay].outputs->name);
    if (SetFilterGraph(filter, outputs, description) != 1) {
        Clear();
        return -2;
    }
    return 1;
}

int FfmpegFilter::InitFilter(FilterStruct& filterStruct)
{
    // The sink's input list names its pad "out", which matches the [out] label at the end of the
    // description.
    filterStruct.sinkFilter = ExternAvfilterGetByName("buffersink");
    filterStruct.inputs = ExternAvfilterInoutAlloc();
    if (filterStruct.inputs == nullptr) {
        LogRecording(Tarn::Error, FilterSetupFailure("AVFilterInOut"));
        return -2;
    }
    // On an early return here, the earlier allocations stay in filterStruct for the caller's Clear
    // to free.
    filterStruct.graph = ExternAvfilterGraphAlloc();
    if (filterStruct.graph == nullptr) {
        LogRecording(Tarn::Error, FilterSetupFailure("AVFilterGraph"));
        return -2;
    }
    if (ExternAvfilterGraphCreateFilter(&filterStruct.sinkContext, filterStruct.sinkFilter, "out", nullptr, nullptr,
                                        filterStruct.graph) < 0) {
        LogRecording(Tarn::Error, FilterSetupFailure("AVFilterContext(bufferSink)"));
        return -2;
    }
    filterStruct.inputs->name = ExternAvStrdup("out");
    filterStruct.inputs->filter_ctx = filterStruct.sinkContext;
    filterStruct.inputs->pad_idx = 0;
    filterStruct.inputs->next = nullptr;
    // The list ends with AV_PIX_FMT_NONE, as ExternAvOptSetIntList is told by its terminator
    // argument.
    const int formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    if (ExternAvOptSetIntList(filterStruct.sinkContext, "pix_fmts", formats, static_cast<uint64_t>(AV_PIX_FMT_NONE),
                              AV_OPT_SEARCH_CHILDREN) < 0) {
        LogRecording(Tarn::Error, FilterSetupFailure("Set output pixel format"));
        return -2;
    }
    return 1;
}

int FfmpegFilter::CreateInputStream(AVFilterGraph* graph, const std::map<StreamType, std::pair<int, int>>& sizes)
{
    for (const auto& entry : sizes) {
        InputStreamStruct input;
        // Each side is clamped on its own, e.g. 2560 x 1000 becomes 1920 x 1000.
        input.frameType.width = std::min(entry.second.first, kMaxWidth);
        input.frameType.height = std::min(entry.second.second, kMaxHeight);
        // Only the overlay carries alpha, which the overlay filter uses to blend.
        input.frameType.pixelFormat = entry.first == Overlay ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
        input.frameType.timeBase = AVRational{1, 30};
        input.frameType.pixelAspect = AVRational{16, 9};
        input.bufferFilter = ExternAvfilterGetByName("buffer");
        input.outputs = ExternAvfilterInoutAlloc();
        // Stored at once so that Clear frees whatever this record holds on a failure.
        InputStreamStruct& stored = inputStreams[entry.first];
        // A frame left by an earlier build is freed before the record is overwritten.
        ExternAvFrameFree(&stored.frame);
        stored = input;
        if (stored.outputs == nullptr) {
            LogRecording(Tarn::Error, FilterSetupFailure("AVFilterInOut"));
            return -2;
        }
        const std::string arguments = TransformToFilterArgs(stored.frameType);
        // The names are in0 and in1, from the enum values; the description refers to them through
        // outputs->name.
        const std::string name = "in" + std::to_string(static_cast<int>(entry.first));
        if (ExternAvfilterGraphCreateFilter(&stored.sourceContext, stored.bufferFilter, name.c_str(),
                                            arguments.c_str(), nullptr, graph) < 0) {
            LogRecording(Tarn::Error, FilterSetupFailure("AVFilterContext(bufferSrc)"));
            ExternAvfilterInoutFree(&stored.outputs);
            return -2;
        }
        stored.outputs->name = ExternAvStrdup(name.c_str());
        stored.outputs->filter_ctx = stored.sourceContext;
        stored.outputs->pad_idx = 0;
        stored.outputs->next = nullptr;
        // The frame buffer is allocated once here and refilled for every message.
        stored.frame = AllocFrame(stored.frameType);
        if (stored.frame == nullptr) {
            LogRecording(Tarn::Error, FilterSetupFailure("AVFrame"));
            ExternAvfilterInoutFree(&stored.outputs);
            return -2;
        }
    }
    // The std::map visits Frame before Overlay, so this chains the two entries frame-first into
    // the single list the parser receives.
    inputStreams[Frame].outputs->next = inputStreams[Overlay].outputs;
    return 1;
}

std::string FfmpegFilter::TransformToFilterArgs(const FrameType& frameType) const
{
    // For 1280 x 720 this gives "video_size=1280x720:pix_fmt=N:time_base=1/30:pixel_aspect=16/9",
    // where N is the pixel format's integer enum value.
    return "video_size=" + std::to_string(frameType.width) + "x" + std::to_string(frameType.height) +
           ":pix_fmt=" + std::to_string(frameType.pixelFormat) + ":time_base=" +
           std::to_string(frameType.timeBase.num) + "/" + std::to_string(frameType.timeBase.den) +
           ":pixel_aspect=" + std::to_string(frameType.pixelAspect.num) + "/" +
           std::to_string(frameType.pixelAspect.den);
}

std::string FfmpegFilter::ConstructFilterDescription(const std::string& first, const std::string& second)
{
    // With in0 and in1 this yields "[in0][in1]overlay=0:0[out]": the overlay's top-left sits on
    // the frame's top-left.
    return "[" + first + "]" + "[" + second + "]" + "overlay=0:0" + "[out]";
}

int FfmpegFilter::SetFilterGraph(FilterStruct& filterStruct, AVFilterInOut* outputs, const std::string& description)
{
    filterStruct.description = description;
    // The parser links and frees the output entries it uses; the records' pointers to
    // them are dead from here on.
    AVFilterInOut* outputList = outputs;
    for (auto& entry : inputStreams) {
        entry.second.outputs = nullptr;
    }
    const int parsed = ExternAvfilterGraphParsePtr(filterStruct.graph, filterStruct.description.c_str(),
                                                   &filterStruct.inputs, &outputList, nullptr);
    // Whatever the parser left unlinked of the output list is freed here; the remainder of the
    // sink's list stays in filterStruct.inputs for Clear.
    ExternAvfilterInoutFree(&outputList);
    if (parsed < 0) {
        LogRecording(Tarn::Error, FilterSetupFailure("Parse graph"));
        return -2;
    }
    // Configuring checks the links and formats of the whole graph; a failure leaves the graph for
    // the caller's Clear.
    if (ExternAvfilterGraphConfig(filterStruct.graph, nullptr) < 0) {
        LogRecording(Tarn::Error, FilterSetupFailure("Config graph"));
        return -2;
    }
    return 1;
}

AVFrame* FfmpegFilter::AllocFrame(FrameType& frameType)
{
    AVFrame* frame = ExternAvFrameAlloc();
    if (frame == nullptr) {
        return nullptr;
    }
    frame->format = frameType.pixelFormat;
    frame->width = frameType.width;
    frame->height = frameType.height;
    // Alignment 0 lets FFmpeg choose the buffer alignment; on failure the empty frame is freed and
    // null is returned.
    if (ExternAvFrameGetBuffer(frame, 0) < 0) {
        ExternAvFrameFree(&frame);
        return nullptr;
    }
    return frame;
}

bool FfmpegFilter::OverlayMsg(const custom::AvFrame& frame, const custom::AvFrame& overlay)
{
    // A conversion failure clears the graph. Overlapping clears on its own errors, but its result
    // 2 (no picture yet) gives false and keeps the graph.
    if (ConvertMsgToAvFrame(frame, overlay) != 0) {
        Clear();
        return false;
    }
    return Overlapping() == 0;
}

int FfmpegFilter::ConvertMsgToAvFrame(const custom::AvFrame& frame, const custom::AvFrame& overlay)
{
    if (AddFrame(Frame, frame) != 0) {
        return -1;
    }
    // The overlay is converted only after the frame has succeeded.
    return AddFrame(Overlay, overlay);
}

int FfmpegFilter::AddFrame(const StreamType& type, const custom::AvFrame& message)
{
    InputStreamStruct& input = inputStreams[type];
    // The stream's own preallocated frame is the target, so each message overwrites the previous
    // contents.
    if (!FrameConverter(LogRecording).ConvertVideoFrame(message, input.frame)) {
        LogRecording(Tarn::Error, FfmpegFailure("Failed to convert video frame.", 0));
        return -1;
    }
    return 0;
}

int FfmpegFilter::Overlapping()
{
    // The previous composed picture is released before a new one is pulled into the same frame.
    ExternAvFrameUnref(outputFrame);
    for (auto& entry : inputStreams) {
        // Both inputs get the same timestamp, so the overlay filter pairs them into one picture.
        entry.second.frame->pts = nextPts;
        const int added =
            ExternAvBuffersrcAddFrameFlags(entry.second.sourceContext, entry.second.frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (added < 0) {
            LogRecording(Tarn::Error, FfmpegFailure("Failed to feed the filter graph.", added));
            Clear();
            return -1;
        }
    }
    // Advanced once per composition, after both inputs have been fed.
    ++nextPts;
    const int got = ExternAvBuffersinkGetFrame(filter.sinkContext, outputFrame);
    // No picture yet, or end of stream: returns 2 with the graph kept and the output frame empty.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
        ExternAvFrameUnref(outputFrame);
        return 2;
    }
    if (got < 0) {
        LogRecording(Tarn::Error, FfmpegFailure("Failed to get frame from buffer sink.", got));
        Clear();
        return -1;
    }
    return 0;
}

void FfmpegFilter::Clear()
{
    // A cleared graph cannot compose: the owner sees the flag and builds it again.
    isInitialized = false;
    // Freeing the graph also frees its filter contexts, so the context pointers below are only
    // nulled.
    ExternAvfilterInoutFree(&filter.inputs);
    ExternAvfilterGraphFree(&filter.graph);
    filter.sinkContext = nullptr;
    if (outputFrame != nullptr) {
        ExternAvFrameUnref(outputFrame);
        ExternAvFrameFree(&outputFrame);
    }
    for (auto& entry : inputStreams) {
        ExternAvFrameFree(&entry.second.frame);
        ExternAvfilterInoutFree(&entry.second.outputs);
        entry.second.sourceContext = nullptr;
    }
}

} // namespace tarnview
