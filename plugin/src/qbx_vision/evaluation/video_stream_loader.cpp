/*
 * Loads the sample stream of each requested test format. Load walks the requested formats, and for
 * one not yet in memory reads the named file under rootDirectory into fileData. It then scans that
 * data for start codes to find packet offsets and copies the bytes between consecutive offsets
 * into one packet each. Packets are kept per format in videoStreams, and dataLoadChecker records
 * each format's outcome for the latest Load only. Initialize with a non-empty root must come
 * first.
 */
#include "qbx_vision/evaluation/video_stream_loader.h"

#include <cstring>
#include <fstream>
#include <limits>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {
namespace {
} // namespace

void VideoStreamLoader::Initialize(const std::string& root)
{
    // An empty root leaves the loader uninitialised, so every later Load returns false.
    if (root.empty()) {
        initialized = false;
        return;
    }
    rootDirectory = root + relativeDirectory;
    initialized = true;
}

bool VideoStreamLoader::Load(std::queue<std::pair<int, int>> requests)
{
    if (!initialized) {
        return false;
    }
    // Cleared so the checker describes only this call's requests.
    dataLoadChecker.clear();
    bool result = true;
    // The queue is a copy, so popping it does not touch the caller's; only each pair's second
    // member, the format, is used.
    for (; !requests.empty(); requests.pop()) {
        const FormatType format = static_cast<FormatType>(requests.front().second);
        // An empty list left by GetVideoStream of a format never loaded is no stream:
        // a channel would index into it.
        const auto loaded = videoStreams.find(format);
        if (loaded != videoStreams.end() && !loaded->second.empty()) {
            dataLoadChecker[format] = true;
            continue;
        }
        const auto name = evaluateHelper.streamFileNames.find(format);
        // A format with no known file name, or a file that cannot be read, counts as failed.
        if (name == evaluateHelper.streamFileNames.end() || !GetVideoData(name->second)) {
            dataLoadChecker[format] = false;
            result = false;
            continue;
        }
        PacketList packets;
        if (!SplitVideoData(packets)) {
            dataLoadChecker[format] = false;
            result = false;
            continue;
        }
        // Only a fully split stream is stored, so a failed format is retried on the next Load.
        videoStreams[format] = std::move(packets);
        dataLoadChecker[format] = true;
    }
    return result;
}

bool VideoStreamLoader::GetVideoData(const std::string& fileName)
{
    const std::string path = rootDirectory + fileName;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        LogVision(Tarn::Error, "Failed to open " + path);
        return false;
    }
    // Any earlier file's bytes are dropped before reading; on a size failure fileData stays empty.
    fileData.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // Offsets are 32-bit: a larger file (or one whose size cannot be told) is no sample.
    if (size < 0 || static_cast<uint64_t>(size) >= std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    fileData.resize(static_cast<size_t>(size));
    file.read(reinterpret_cast<char*>(fileData.data()), size);
    // A short read empties the data, so no partial file is ever split.
    if (file.gcount() != size) {
        fileData.clear();
        return false;
    }
    return true;
}

bool VideoStreamLoader::ParseDataPackage(std::vector<uint32_t>& offsets) const
{
    // At least a 4-byte start code plus one header byte is needed.
    if (fileData.size() < 5) {
        return false;
    }
    bool foundKeyFrame = false;
    // p points at the byte after a candidate start code: a start code at bytes 0 to 3 gives p = 4
    // and the offset 0.
    for (size_t p = 4; p < fileData.size(); ++p) {
        if (std::memcmp(&fileData[p - 4], startCode.data(), startCode.size()) != 0) {
            continue;
        }
        const uint8_t header = fileData[p];
        if (header == keyFrameNalHeader) {
            foundKeyFrame = true;
        }
        if (header == keyFrameNalHeader || header == frameNalHeader) {
            // Each offset is the start code's own position, so every packet begins with its start
            // code. Units with other header bytes are not packet starts and stay inside the packet
            // before them.
            offsets.push_back(static_cast<uint32_t>(p - 4));
        }
    }
    // Exactly expectedFrameCount (30) starts are required, the key frame included; 29 or 31
    // rejects the file.
    return foundKeyFrame && offsets.size() == expectedFrameCount;
}

bool VideoStreamLoader::SplitVideoData(PacketList& packets) const
{
    std::vector<uint32_t> offsets;
    if (!ParseDataPackage(offsets)) {
        return false;
    }
    // The file size is appended as an end marker: 30 offsets become 31, giving 30 packets, the
    // last running to the end of the file.
    offsets.push_back(static_cast<uint32_t>(fileData.size()));
    packets.clear();
    packets.reserve(offsets.size() - 1);
    for (size_t i = 0; i + 1 < offsets.size(); ++i) {
        packets.emplace_back(fileData.begin() + offsets[i], fileData.begin() + offsets[i + 1]);
    }
    return true;
}

} // namespace tarnview
