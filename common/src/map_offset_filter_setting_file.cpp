/*
 * Keeps the lists of topics and TF child frame ids that need a map offset, along with the x and y
 * offsets, all behind one mutex. ParseConfigFile turns the stored path into an absolute one and
 * reads the JSON file. It then builds a new NameLists and swaps it in for the shared pointer in
 * one step, so a reader still holding an earlier snapshot from Lists keeps a whole list. Names are
 * stored and looked up with their leading slashes removed, so "/map" and "map" match the same
 * entry. Lookups copy the pointer under the lock and search the snapshot without holding it.
 */
#include "common/map_offset_filter_setting_file.h"

#include <cstring>
#include <mutex>

#include <rapidjson/document.h>

#include "common/config_file_tool.h"
#include "common/file_handler.h"

namespace Tarn {

namespace {

// The strings of a JSON array, each up to its first NUL and without leading slashes;
// other elements are skipped.
std::vector<std::string> ReadNameList(const rapidjson::Value& array, const MapOffsetFilterSettingFile& owner)
{
    // A string cut short at an embedded NUL keeps only its first part: "ab\0c" with length 4 is
    // stored as "ab". A non-string element is dropped without notice.
    std::vector<std::string> names;
    names.reserve(array.Size());
    for (const auto& element : array.GetArray()) {
        if (!element.IsString()) {
            continue;
        }
        std::string name(element.GetString(), strnlen(element.GetString(), element.GetStringLength()));
        // "//odom" is stored as "odom", so the entry matches both spellings of the name at lookup.
        owner.EraseSlash(name);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

void MapOffsetFilterSettingFile::SetFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    filePath_ = path;
}

std::string MapOffsetFilterSettingFile::GetFilePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return filePath_;
}

bool MapOffsetFilterSettingFile::ParseConfigFile()
{
    // The file is read and checked without the lock; only the swap of the lists is
    // done under it, so lookups never wait for disk access.
    std::string path = FileHander::RelativePathToAbsolutePath(GetFilePath());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Storing the resolved path means GetFilePath reports the absolute path after a parse,
        // even if reading then fails.
        filePath_ = path;
    }
    rapidjson::Document document;
    // Any nonzero result counts as failure. The lists stay as they were, and so do the offsets,
    // which this method never touches.
    if (ConfigFileTool::ReadJsonFile(path, document) != 0) {
        return false;
    }
    if (!document.IsObject()) {
        return false;
    }
    auto topics = document.FindMember("topics");
    if (topics == document.MemberEnd() || !topics->value.IsArray()) {
        return false;
    }
    // A valid topic list takes effect even when the frame list is missing or not an array (older and
    // hand-edited files): the frames then keep what they were, and the result tells the caller.
    auto lists = std::make_shared<NameLists>();
    lists->topics = ReadNameList(topics->value, *this);
    auto frames = document.FindMember("tf_child_frame_id");
    const bool framesValid = frames != document.MemberEnd() && frames->value.IsArray();
    if (framesValid) {
        lists->tfChildFrameIds = ReadNameList(frames->value, *this);
    }
    std::shared_ptr<const NameLists> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!framesValid) {
            // Copied under the lock so that a parse running at the same moment cannot swap lists_
            // between the read and the swap below.
            lists->tfChildFrameIds = lists_->tfChildFrameIds;
        }
        // The old lists move into a local, so if this was their last owner they are freed after
        // the lock is released, not while lookups wait.
        old = std::move(lists_);
        lists_ = std::move(lists);
    }
    // False here means the topics did take effect and only the frames were kept.
    return framesValid;
}

void MapOffsetFilterSettingFile::EraseSlash(std::string& name) const
{
    // "///a" gives 3 and erases "///". A name made only of slashes gives npos, so the whole string
    // is erased and it becomes empty.
    std::size_t count = name.find_first_not_of('/');
    name.erase(0, count == std::string::npos ? name.size() : count);
}

std::shared_ptr<const MapOffsetFilterSettingFile::NameLists> MapOffsetFilterSettingFile::Lists() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a shared snapshot. Callers read it without the lock, and a later parse cannot change
    // what they hold.
    return lists_;
}

std::vector<std::string> MapOffsetFilterSettingFile::GetNeedModifiedTopics() const
{
    // Returns a copy of the vector from the snapshot, not a reference into it.
    return Lists()->topics;
}

std::vector<std::string> MapOffsetFilterSettingFile::GetNeedModifiedTfChildFrameIds() const
{
    return Lists()->tfChildFrameIds;
}

double MapOffsetFilterSettingFile::GetXOffset() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return xOffset_;
}

double MapOffsetFilterSettingFile::GetYOffset() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return yOffset_;
}

void MapOffsetFilterSettingFile::SetXOffset(double offset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    xOffset_ = offset;
}

void MapOffsetFilterSettingFile::SetYOffset(double offset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    yOffset_ = offset;
}

MapOffsets MapOffsetFilterSettingFile::GetOffsets() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Both values are read under one lock, so the pair never mixes an old x with a new y from a
    // SetOffsets running at the same moment.
    return MapOffsets {xOffset_, yOffset_};
}

void MapOffsetFilterSettingFile::SetOffsets(double x, double y)
{
    std::lock_guard<std::mutex> lock(mutex_);
    xOffset_ = x;
    yOffset_ = y;
}

// A linear search with exact, case-sensitive comparison. Leading slashes must already be removed
// on both sides.
bool MapOffsetFilterSettingFile::Contains(const std::vector<std::string>& list, const std::string& name)
{
    for (const auto& entry : list) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

bool MapOffsetFilterSettingFile::IsTopicNeedApplyOffset(const std::string& topic) const
{
    // Copied because EraseSlash changes its argument in place and the parameter is const.
    std::string name = topic;
    EraseSlash(name);
    return Contains(Lists()->topics, name);
}

bool MapOffsetFilterSettingFile::IsChildFrameIdNeedApplyOffset(const std::string& childFrameId) const
{
    std::string name = childFrameId;
    EraseSlash(name);
    return Contains(Lists()->tfChildFrameIds, name);
}

}  // namespace Tarn
