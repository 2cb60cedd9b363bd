/*
 * Runs the recording tool's recorders on the GUI thread. StartPreview discards any earlier
 * recorders, asks the ROS master for the topics of each requested message type and builds one
 * recorder per topic through the creator registered for its kind, then polls every 300 ms until
 * every recorder has a preview picture or 15 checks have passed. The topics chosen in the dialog
 * are then ordered by encoding cost (SetTopicPerformanceVec) and given a size fitted to the target
 * (SetTopicResolutionMap), in that order, before StartRecord configures and starts them.
 * CloseRecord stops the preview and destroys every recorder.
 */
#include "record_video_data/record_data_manager.h"

#include <algorithm>

#include <ros/master.h>

#include "common/logger.h"
#include "record_video_data/recording_log.h"

namespace tarnview {

namespace {

// Largest multiple of step not above a non-negative value: 1083 with step 4 gives 1080, 721 with
// step 2 gives 720; step must not be zero.
int RoundDownTo(int value, int step)
{
    return value - value % step;
}

} // namespace

RecordDataManager::RecordDataManager(QObject* parent) : QObject(parent) {}

RecordDataManager::~RecordDataManager()
{
    // Active recorders are closed and shut down before the map destroys them.
    CloseRecord();
}

void RecordDataManager::Initialize(rviz::DisplayContext* displayContext)
{
    context = displayContext;
    // Initialize must run before StartPreview: timer ticks reach CheckPreviewData only through
    // this connection, and every recorder is initialised with context.
    connect(&previewTimer, &QTimer::timeout, this, &RecordDataManager::CheckPreviewData);
}

void RecordDataManager::RegisterDataRecorder(const std::string& dataType, RecorderCreator creator)
{
    // A later registration for the same kind replaces the earlier creator.
    recorderCreators[dataType] = std::move(creator);
}

void RecordDataManager::StartPreview(const std::map<std::string, std::string>& kinds)
{
    // Any earlier recorders are closed and destroyed first, so each preview starts from an empty
    // set.
    CloseRecord();
    topicTypeMap.clear();
    // kinds maps a kind name to a ROS message type; all topics are gathered before any recorder is
    // created.
    std::map<std::string, std::vector<std::string>> topicsByKind;
    for (const auto& kind : kinds) {
        topicsByKind[kind.first] = GetTopics(kind.second);
    }
    for (const auto& kind : topicsByKind) {
        // The 3D view kind gets a single recorder named after the kind itself, whatever topics its
        // type listed.
        if (kind.first == renderPanelTopic) {
            CreateRecorder(renderPanelTopic, renderPanelTopic);
            continue;
        }
        for (const std::string& topic : kind.second) {
            CreateRecorder(topic, kind.first);
        }
    }
    // CreateRecorder records every topic here even when no recorder could be made, so this returns
    // only when no topic was found at all; then the timer stays off and no preview signal follows.
    if (topicTypeMap.empty()) {
        return;
    }
    for (auto& recorder : recorders) {
        recorder.second->StartPreviewData();
    }
    // Reset so the 15-check limit applies to this preview alone.
    previewCheckCount = 0;
    previewTimer.start(previewInterval);
}

std::vector<std::string> RecordDataManager::GetTopics(const std::string& rosType) const
{
    std::vector<std::string> topics;
    // An empty type, or a failed query to the master, yields an empty list.
    if (rosType.empty()) {
        return topics;
    }
    ros::master::V_TopicInfo infos;
    if (!ros::master::getTopics(infos)) {
        return topics;
    }
    for (const ros::master::TopicInfo& info : infos) {
        if (info.datatype == rosType) {
            topics.push_back(info.name);
        }
    }
    // Sorted by name, so the result does not depend on the order the master reports.
    std::sort(topics.begin(), topics.end());
    return topics;
}

void RecordDataManager::CreateRecorder(const std::string& topic, const std::string& dataType)
{
    // Stored before the creator lookup, so a topic whose kind has no creator still appears in
    // GetTopicTypeMap but has no recorder.
    topicTypeMap[topic] = dataType;
    const auto creator = recorderCreators.find(dataType);
    if (creator == recorderCreators.end() || !creator->second) {
        LogRecording(Tarn::Error,
                     "No recorder is registered for the data kind " + dataType + ".");
        return;
    }
    std::unique_ptr<DataRecorderBase> recorder = creator->second();
    // A creator that returns null is skipped silently.
    if (recorder == nullptr) {
        return;
    }
    (void)recorder->Initialize(context, topic);
    // Kept whatever Initialize returned; replaces any earlier recorder of the same topic.
    recorders[topic] = std::move(recorder);
}

void RecordDataManager::CheckPreviewData()
{
    ++previewCheckCount;
    int ready = 0;
    for (const auto& recorder : recorders) {
        if (recorder.second->GetIsPreviewImageReady()) {
            ++ready;
        }
    }
    const int total = static_cast<int>(recorders.size());
    // Keeps polling while under the limit and some recorder lacks a picture: 3 of 4 ready at check
    // 5 emits (3, 4) and waits another 300 ms. With no recorders, total equals ready and the
    // preview finishes on the first tick.
    if (previewCheckCount < previewCheckLimit && total > ready) {
        emit PreviewDataCapturing(ready, total);
        return;
    }
    // Reached when every picture is ready or after 15 checks (about 4.5 s); the recorders stop
    // capturing either way.
    previewTimer.stop();
    for (auto& recorder : recorders) {
        recorder.second->CloseRecordData();
    }
    // (-1, total) reports that no recorder produced a picture in time; a partial result still ends
    // in PreviewDataFinished.
    if (previewCheckCount >= previewCheckLimit && ready == 0) {
        emit PreviewDataCapturing(-1, total);
    } else {
        emit PreviewDataFinished();
    }
}

QImage RecordDataManager::GetPreviewImage(const std::string& topic) const
{
    const auto found = recorders.find(topic);
    // An unknown topic yields an empty QImage.
    return found == recorders.end() ? QImage() : found->second->GetPreviewImage();
}

DataRecorderBase* RecordDataManager::GetRecorder(const std::string& topic) const
{
    const auto found = recorders.find(topic);
    return found == recorders.end() ? nullptr : found->second.get();
}

void RecordDataManager::SetTopicPerformanceVec(const QVector<QString>& topics)
{
    // Without a preview there are no recorders, and the previous order is kept.
    if (topicTypeMap.empty()) {
        return;
    }
    topicPerformanceVec.clear();
    struct Entry {
        std::string topic;
        int32_t pixels;
        bool overlay;
    };
    std::vector<Entry> entries;
    for (const QString& text : topics) {
        const std::string topic = text.toStdString();
        const auto found = recorders.find(topic);
        if (found == recorders.end()) {
            continue;
        }
        const std::pair<int, int> size = found->second->GetDataResolution();
        // A recorder reporting zero width or height is left out, so it gets no size and is never
        // started by StartRecordingSkipEvaluation.
        if (size.first == 0 || size.second == 0) {
            continue;
        }
        entries.push_back({topic, size.first * size.second, found->second->GetIsInitFilter()});
    }
    // Overlaid streams first, then by pixel count: the costliest streams are offered
    // the hardware encoder first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& left, const Entry& right) {
        if (left.overlay != right.overlay) {
            return left.overlay;
        }
        // pixels is width times height (1920x1080 gives 2073600); equal entries keep the dialog's
        // order because the sort is stable.
        return left.pixels > right.pixels;
    });
    for (const Entry& entry : entries) {
        topicPerformanceVec.push_back(entry.topic);
    }
}

std::pair<int, int> RecordDataManager::FitResolution(const std::pair<int, int>& source,
                                                     const std::pair<int, int>& target)
{
    const float w = static_cast<float>(source.first);
    const float h = static_cast<float>(source.second);
    const float W = static_cast<float>(target.first);
    const float H = static_cast<float>(target.second);
    // A source that already fits is only rounded: 1366x768 into 1920x1080 gives 1364x768.
    if (W >= w && H >= h) {
        return {RoundDownTo(source.first, 4), RoundDownTo(source.second, 2)};
    }
    const float aspect = w / h;
    // Target relatively wider than the source, so height is the limit: 1920x1200 (aspect 1.6) into
    // 1280x720 gives 1.6 * 720 = 1152, hence 1152x720. The max keeps the width at least 4.
    if (W / H >= aspect) {
        return {RoundDownTo(std::max(static_cast<int>(aspect * H), 4), 4), RoundDownTo(static_cast<int>(H), 2)};
    }
    // Target relatively narrower, so width is the limit: 2560x1080 into 1280x720 gives 1280 /
    // 2.370 = 540, hence 1280x540. The max keeps the height at least 2.
    return {RoundDownTo(static_cast<int>(W), 4), RoundDownTo(std::max(static_cast<int>(W / aspect), 2), 2)};
}

void RecordDataManager::SetTopicResolutionMap(const std::pair<int, int>& target)
{
    // Needs SetTopicPerformanceVec first; only ordered topics get a size, and the old map is kept
    // when none are.
    if (topicPerformanceVec.empty()) {
        return;
    }
    topicResolutionMap.clear();
    for (const std::string& topic : topicPerformanceVec) {
        const auto found = recorders.find(topic);
        if (found != recorders.end()) {
            topicResolutionMap[topic] = FitResolution(found->second->GetDataResolution(), target);
        }
    }
}

void RecordDataManager::StartRecord(const QString& format, const QString& folder, bool enableNvidia,
                                    bool skipEvaluation, std::map<std::string, EncoderType> topicEncoderMap)
{
    recordFormat = format.toUtf8().toStdString();
    recordFolder = folder.toUtf8().toStdString();
    if (skipEvaluation) {
        StartRecordingSkipEvaluation(enableNvidia);
    } else {
        StartRecordingOnEvaluation(std::move(topicEncoderMap));
    }
}

bool RecordDataManager::SwitchEncoder(EncoderType& type)
{
    // The only fallback is NVIDIA to software; a software failure has nothing left to try.
    if (type == EncoderNvidia) {
        type = EncoderSoftware;
        return true;
    }
    return false;
}

void RecordDataManager::StartRecordingSkipEvaluation(bool enableNvidia)
{
    EncoderType type = enableNvidia ? EncoderNvidia : EncoderSoftware;
    // index advances only on success or a skip. After a failure the same topic is retried with
    // software, and software stays in use for every later topic: with A, B and C under NVIDIA, a
    // failure on B retries B with software and C also gets software.
    for (size_t index = 0; index < topicPerformanceVec.size();) {
        const std::string& topic = topicPerformanceVec[index];
        const auto recorder = recorders.find(topic);
        const auto size = topicResolutionMap.find(topic);
        if (recorder == recorders.end() || size == topicResolutionMap.end()) {
            ++index;
            continue;
        }
        if (recorder->second->ReadyConfig(recordFolder, recordFormat, size->second, type)) {
            ++index;
            continue;
        }
        if (!SwitchEncoder(type)) {
            break;  // the software encoder failed too: the rest is not configured
        }
    }
    // Only recorders whose configuration succeeded are started, in cost order, and every
    // StartRecordData call happens before any StartThread.
    std::vector<DataRecorderBase*> started;
    for (const std::string& topic : topicPerformanceVec) {
        const auto recorder = recorders.find(topic);
        if (recorder != recorders.end() && recorder->second->GetIsStartSuccess()) {
            recorder->second->StartRecordData();
            started.push_back(recorder->second.get());
        }
    }
    for (DataRecorderBase* recorder : started) {
        recorder->StartThread();
    }
}

void RecordDataManager::StartRecordingOnEvaluation(std::map<std::string, EncoderType> topicEncoderMap)
{
    // Each topic uses the encoder type the evaluator chose, with no fallback; a failed
    // configuration shuts that recorder down.
    for (const auto& entry : topicEncoderMap) {
        const auto recorder = recorders.find(entry.first);
        const auto size = topicResolutionMap.find(entry.first);
        if (recorder == recorders.end() || size == topicResolutionMap.end()) {
            continue;
        }
        if (!recorder->second->ReadyConfig(recordFolder, recordFormat, size->second, entry.second)) {
            LogRecording(Tarn::Error,
                         "Failed to start a recorder for topic " + entry.first + ".");
            recorder->second->ShutDown();
        }
    }
    std::vector<DataRecorderBase*> chosen;
    // Every listed topic that has a recorder is started, in the map's name order rather than the
    // cost order.
    for (const auto& entry : topicEncoderMap) {
        const auto recorder = recorders.find(entry.first);
        if (recorder != recorders.end()) {
            recorder->second->StartRecordData();
            chosen.push_back(recorder->second.get());
        }
    }
    for (DataRecorderBase* recorder : chosen) {
        recorder->StartThread();
    }
}

std::map<std::string, double> RecordDataManager::GetRecordingDuration()
{
    std::map<std::string, double> durations;
    for (auto& recorder : recorders) {
        // Only active recorders are reported.
        if (recorder.second->GetIsActive()) {
            durations[recorder.first] = recorder.second->GetEncodingDuration();
        }
    }
    return durations;
}

void RecordDataManager::CloseRecord()
{
    // Stopped first, so no later tick polls the emptied recorder map.
    previewTimer.stop();
    for (auto& recorder : recorders) {
        if (recorder.second->GetIsActive()) {
            recorder.second->CloseRecordData();
            recorder.second->ShutDown();
        }
    }
    // Every recorder is destroyed, active or not; topicTypeMap and the ordered topics remain.
    recorders.clear();
}

} // namespace tarnview
