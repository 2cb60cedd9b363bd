#ifndef TARN_COMMON_MAP_OFFSET_FILTER_SETTING_FILE_H
#define TARN_COMMON_MAP_OFFSET_FILTER_SETTING_FILE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarn {

// Content of "map_offset_filter_setting.json": the topics and the transform child
// frame ids whose map coordinates are shifted (stored without leading slashes), and,
// in the data server, the current x and y map offsets.
// Thread-safe: converters look up from their worker threads while the main thread
// and the offset processor reload the file or set the offsets. A reload builds new
// lists and swaps them in whole, so a lookup sees the old or the new file, never a
// mixture, and neither side waits for the other longer than a pointer copy.
// The x and y map offsets as one pair: a message is shifted by one pair, never by the x of one
// setting and the y of the next.
struct MapOffsets {
    double x = 0.0;
    double y = 0.0;
};

class MapOffsetFilterSettingFile {
public:
    MapOffsetFilterSettingFile() = default;

    void SetFilePath(const std::string& path);
    std::string GetFilePath() const;
    // Reads the file (a root object with the arrays "topics" and "tf_child_frame_id"). true when
    // both lists were replaced. A file without a valid "topics" array changes nothing; one with
    // it but without a valid "tf_child_frame_id" array replaces the topics only and gives false.
    bool ParseConfigFile();
    // Removes every leading '/'.
    void EraseSlash(std::string& name) const;

    // Copies: the lists may be replaced by another thread at any time.
    std::vector<std::string> GetNeedModifiedTopics() const;
    std::vector<std::string> GetNeedModifiedTfChildFrameIds() const;

    double GetXOffset() const;
    double GetYOffset() const;
    void SetXOffset(double offset);
    void SetYOffset(double offset);
    // Both offsets, read / written under one lock.
    MapOffsets GetOffsets() const;
    void SetOffsets(double x, double y);

    bool IsTopicNeedApplyOffset(const std::string& topic) const;
    bool IsChildFrameIdNeedApplyOffset(const std::string& childFrameId) const;

private:
    struct NameLists {
        std::vector<std::string> topics;
        std::vector<std::string> tfChildFrameIds;
    };

    std::shared_ptr<const NameLists> Lists() const;
    static bool Contains(const std::vector<std::string>& list, const std::string& name);

    mutable std::mutex mutex_;
    std::string filePath_;
    std::shared_ptr<const NameLists> lists_ = std::make_shared<NameLists>();
    double xOffset_ = 0.0;
    double yOffset_ = 0.0;
};

}  // namespace Tarn

#endif
