#ifndef TARNVIEW_QBX_VISION_EVALUATION_VIDEO_STREAM_LOADER_H
#define TARNVIEW_QBX_VISION_EVALUATION_VIDEO_STREAM_LOADER_H

#include <array>
#include <cstdint>
#include <map>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "qbx_vision/evaluation/evaluate_types.h"

namespace tarnview {

// Reads the sample stream of each test format once and cuts it into the packets an
// evaluation channel feeds to its decoder, one access unit per packet. A sample is
// accepted only with one key frame and exactly 30 packet starts (one second at 30 fps).
// GUI thread only.
class VideoStreamLoader {
public:
    using Packet = std::vector<uint8_t>;
    using PacketList = std::vector<Packet>;

    VideoStreamLoader() = default;

    // `root` is the installation root with its trailing separator; empty leaves the
    // loader unusable.
    void Initialize(const std::string& root);
    // Loads every requested format (a format loaded before answers from memory); true
    // when all are available. Every request is processed, so the checker names every
    // format that failed.
    bool Load(std::queue<std::pair<int, int>> requests);
    std::map<FormatType, bool>& GetDataLoadChecker() { return dataLoadChecker; }
    // A format never loaded yields an empty list (kept from then on).
    PacketList& GetVideoStream(const FormatType& format) { return videoStreams[format]; }

    bool GetVideoData(const std::string& fileName);
    bool ParseDataPackage(std::vector<uint32_t>& offsets) const;
    bool SplitVideoData(PacketList& packets) const;

private:
    bool initialized = false;
    std::string rootDirectory;
    std::vector<uint8_t> fileData;
    std::map<FormatType, PacketList> videoStreams;
    std::map<FormatType, bool> dataLoadChecker;
    EvaluateHelper evaluateHelper;
    std::array<uint8_t, 4> startCode {{0x00, 0x00, 0x00, 0x01}};
    uint8_t keyFrameNalHeader = 0x40;  // video parameter set: a key frame's packet starts here
    uint8_t frameNalHeader = 0x02;     // trailing picture (TRAIL_R)
    uint32_t expectedFrameCount = 30;
    std::string relativeDirectory = "tarnview/share/tarnview/media/video_data/";
};

} // namespace tarnview

#endif
