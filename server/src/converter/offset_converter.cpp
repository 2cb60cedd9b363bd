#include "converter/offset_converter.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <geometry_msgs/PointStamped.h>

#include "common/file_handler.h"
#include "common/logger.h"
#include "common/map_offset_filter_setting_file.h"
#include "converter/data_validation.h"

namespace Tarn {

namespace {

const char* const MAP_OFFSET_MODULE = "MapOffset";
const char* const OFFSET_X_PARAM = "offsetX";
const char* const OFFSET_Y_PARAM = "offsetY";
const char* const REFRESH_TOPIC = "TopicRefreshMap";
const char* const FILTER_FILE_DIRECTORY = "/../config/";
const char* const FILTER_FILE_NAME = "map_offset_filter_setting.json";
const char* const PARSE_FAILED_TEXT = "Failed to parse the JSON file.";
constexpr uint32_t REFRESH_QUEUE_SIZE = 1;

void LogMapOffset(LogLevel level, const std::string& text)
{
    Logger::GetInstance().WriteLog(MAP_OFFSET_MODULE, level, text);
}

// Serialises every change of the offsets together with the parameters that mirror them,
// across all offset converters of the process (they share the server's one filter).
std::mutex& OffsetStateMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Sets the parameters from the offsets the filter holds now. Caller holds OffsetStateMutex.
void PublishOffsetParameters(ros::NodeHandle& nodeHandle, const MapOffsetFilterSettingFile& filter)
{
    const MapOffsets offsets = filter.GetOffsets();
    nodeHandle.setParam(OFFSET_X_PARAM, offsets.x);
    nodeHandle.setParam(OFFSET_Y_PARAM, offsets.y);
}

std::string FormatOffset(double value)
{
    // "%f" of the largest double needs over 300 characters.
    std::vector<char> text(400);
    std::snprintf(text.data(), text.size(), "%f", value);
    return text.data();
}

}  // namespace

OffsetConverter::OffsetConverter(const ConverterSetup& setup) : PubConverter(setup)
{
    Init();
}

OffsetConverter::~OffsetConverter()
{
    // Waits for a reload callback that is running; none starts afterwards.
    refreshSubscriber_.shutdown();
}

std::string OffsetConverter::FilterFilePath()
{
    return FileHander::GetExecutablePath() + FILTER_FILE_DIRECTORY + FILTER_FILE_NAME;
}

void OffsetConverter::Init()
{
    if (mapOffsetFilter_ == nullptr) {
        return;
    }
    MapOffsetFilterSettingFile* filter = mapOffsetFilter_;
    // The path is set before the subscription exists, so a reload never reads an unset path.
    filter->SetFilePath(FilterFilePath());
    {
        // Another client may have set offsets already; they stay in force, so the
        // parameters show them rather than 0.
        std::lock_guard<std::mutex> lock(OffsetStateMutex());
        PublishOffsetParameters(nodeHandle_, *filter);
    }
    // The callback holds the filter, which outlives every converter, and not the converter.
    refreshSubscriber_ = nodeHandle_.subscribe<geometry_msgs::PointStamped>(REFRESH_TOPIC, REFRESH_QUEUE_SIZE,
        [filter](const geometry_msgs::PointStamped::ConstPtr&) {
            if (!filter->ParseConfigFile()) {
                LogMapOffset(Error, PARSE_FAILED_TEXT);
            }
        });
}

int OffsetConverter::Convert(const uint8_t*& buffer, uint32_t length)
{
    if (buffer == nullptr) {
        LogMapOffset(Error, "The input parameter \"const uint8_t *buffer\" in OffsetConverter is null. Check whether "
                            "jox-lib has sent data.\xC2\xA0");
        return -1;
    }
    if (length != BODY_LENGTH) {
        LogMapOffset(Error, "An incomplete InternalCoordsOffset buffer is obtained. The expected length is " +
                                std::to_string(BODY_LENGTH) + ", and the actual length is " + std::to_string(length) +
                                ". Check whether jox-lib and Tarn versions are matched.");
        return -1;
    }
    if (mapOffsetFilter_ == nullptr) {
        LogMapOffset(Error, "The map offset filter of OffsetConverter is not set. Release memory and restart Tarn.");
        return -1;
    }
    double x = 0.0;
    double y = 0.0;
    std::memcpy(&x, buffer, sizeof(x));
    std::memcpy(&y, buffer + sizeof(x), sizeof(y));
    if (rangeCheck_ && !CheckOffsetRange(x, y)) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(OffsetStateMutex());
        mapOffsetFilter_->SetOffsets(x, y);
        PublishOffsetParameters(nodeHandle_, *mapOffsetFilter_);
    }
    if (!mapOffsetFilter_->ParseConfigFile()) {
        LogMapOffset(Error, PARSE_FAILED_TEXT);
        return -1;
    }
    LogOffsets();
    return 0;
}

void OffsetConverter::LogOffsets() const
{
    const MapOffsets offsets = mapOffsetFilter_->GetOffsets();
    std::string text = "\nOffset received:\n";
    text += "    xOffset = " + FormatOffset(offsets.x) + "\n";
    text += "    yOffset = " + FormatOffset(offsets.y) + "\n";
    text += "Topic(s) whose coordinate values are modified based on the preceding offsets :\n";
    for (const auto& topic : mapOffsetFilter_->GetNeedModifiedTopics()) {
        text += "    " + topic + "\n";
    }
    text += "ChildFrameId(s) whose coordinate values are modified based on the preceding offsets :\n";
    for (const auto& id : mapOffsetFilter_->GetNeedModifiedTfChildFrameIds()) {
        text += "    " + id + "\n";
    }
    LogMapOffset(Info, text);
}

}  // namespace Tarn
