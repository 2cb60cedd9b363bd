#ifndef TARNVIEW_RECORD_VIDEO_DATA_FFMPEG_FILTER_H
#define TARNVIEW_RECORD_VIDEO_DATA_FFMPEG_FILTER_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <custom/AvFrame.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

namespace tarnview {

// Lays a camera picture's drawn overlay over the picture: a libavfilter graph of two
// buffer sources "in0" (the frame) and "in1" (the overlay, with alpha), the overlay
// filter at 0:0 and a buffer sink "out" giving planar YUV 4:2:0. No lock: one thread
// at a time, and the output frame is read before the next OverlayMsg.
class FfmpegFilter {
public:
    enum StreamType : int { Frame = 0, Overlay = 1 };

    struct FrameType {
        int width = 0;
        int height = 0;
        int pixelFormat = AV_PIX_FMT_NONE;
        AVRational timeBase{1, 30};
        AVRational pixelAspect{16, 9};
    };

    struct InputStreamStruct {
        AVFilterContext* sourceContext = nullptr;  // owned by the graph
        const AVFilter* bufferFilter = nullptr;
        AVFilterInOut* outputs = nullptr;  // consumed by the graph parser
        FrameType frameType;
        AVFrame* frame = nullptr;  // owned; refilled for every message
    };

    struct FilterStruct {
        AVFilterGraph* graph = nullptr;          // owned
        AVFilterContext* sinkContext = nullptr;  // owned by the graph
        const AVFilter* sinkFilter = nullptr;
        AVFilterInOut* inputs = nullptr;  // owned; what the parser leaves of the sink's list
        std::string description;
    };

    FfmpegFilter() = default;
    ~FfmpegFilter();
    FfmpegFilter(const FfmpegFilter&) = delete;
    FfmpegFilter& operator=(const FfmpegFilter&) = delete;

    // Builds the graph for pictures of (width, height), capped at 1920 x 1080; 1 or -2.
    int Initialize(const std::pair<int, int>& size);
    bool GetIsInitialized() const { return isInitialized; }
    // Composes one picture; true when GetOutputFrame() holds it. A failure clears the
    // graph and the flag, so the owner initialises again.
    bool OverlayMsg(const custom::AvFrame& frame, const custom::AvFrame& overlay);
    AVFrame* GetOutputFrame() const { return outputFrame; }
    void Clear();

    const std::string& GetDescription() const { return filter.description; }

private:
    int InitializeStructure(const std::pair<int, int>& size);
    int InitFilter(FilterStruct& filterStruct);
    int CreateInputStream(AVFilterGraph* graph, const std::map<StreamType, std::pair<int, int>>& sizes);
    std::string TransformToFilterArgs(const FrameType& frameType) const;
    std::string ConstructFilterDescription(const std::string& first, const std::string& second);
    int SetFilterGraph(FilterStruct& filterStruct, AVFilterInOut* outputs, const std::string& description);
    AVFrame* AllocFrame(FrameType& frameType);
    int ConvertMsgToAvFrame(const custom::AvFrame& frame, const custom::AvFrame& overlay);
    int AddFrame(const StreamType& type, const custom::AvFrame& message);
    int Overlapping();

    bool isInitialized = false;
    FilterStruct filter;
    AVFrame* outputFrame = nullptr;  // owned; the last composed picture
    int64_t nextPts = 0;
    std::map<StreamType, InputStreamStruct> inputStreams;
};

} // namespace tarnview

#endif
