#ifndef TARNVIEW_RECORD_VIDEO_DATA_RECORD_DATA_MANAGER_H
#define TARNVIEW_RECORD_VIDEO_DATA_RECORD_DATA_MANAGER_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include "record_video_data/data_recorder_base.h"

namespace rviz {
class DisplayContext;
}

namespace tarnview {

// The recorders of the recording tool and their life cycle: one recorder per topic of
// every registered kind (and one for the 3D view), a preview pass, the encoding-cost
// order and recording sizes of the chosen topics, the start with the NVIDIA-to-software
// fallback, the encoding times while they run, and the close. GUI thread only.
class RecordDataManager : public QObject {
    Q_OBJECT
public:
    using RecorderCreator = std::function<std::unique_ptr<DataRecorderBase>()>;

    explicit RecordDataManager(QObject* parent = nullptr);
    ~RecordDataManager() override;

    void Initialize(rviz::DisplayContext* displayContext);
    void RegisterDataRecorder(const std::string& dataType, RecorderCreator creator);
    void StartPreview(const std::map<std::string, std::string>& kinds);
    std::vector<std::string> GetTopics(const std::string& rosType) const;
    void CreateRecorder(const std::string& topic, const std::string& dataType);
    const std::map<std::string, std::string>& GetTopicTypeMap() const { return topicTypeMap; }
    QImage GetPreviewImage(const std::string& topic) const;
    void SetTopicPerformanceVec(const QVector<QString>& topics);
    const std::vector<std::string>& GetTopicPerformanceVec() const { return topicPerformanceVec; }
    void SetTopicResolutionMap(const std::pair<int, int>& target);
    const std::map<std::string, std::pair<int, int>>& GetTopicResolutionMap() const { return topicResolutionMap; }
    void StartRecord(const QString& format, const QString& folder, bool enableNvidia, bool skipEvaluation,
                     std::map<std::string, EncoderType> topicEncoderMap);
    void StartRecordingSkipEvaluation(bool enableNvidia);
    void StartRecordingOnEvaluation(std::map<std::string, EncoderType> topicEncoderMap);
    bool SwitchEncoder(EncoderType& type);
    void CloseRecord();
    std::map<std::string, double> GetRecordingDuration();

    // The recorder of a topic, or null (for the tool's status checks and the tests).
    DataRecorderBase* GetRecorder(const std::string& topic) const;
    // A source of (w, h) fitted into the target (W, H): never enlarged, aspect kept,
    // width a multiple of 4 and height even.
    static std::pair<int, int> FitResolution(const std::pair<int, int>& source, const std::pair<int, int>& target);

public slots:
    void CheckPreviewData();

signals:
    void PreviewDataCapturing(int32_t currCount, int32_t totalCount);
    void PreviewDataFinished();

private:
    rviz::DisplayContext* context = nullptr;
    std::string recordFolder;
    std::string recordFormat;
    std::vector<std::string> topicPerformanceVec;
    std::map<std::string, std::pair<int, int>> topicResolutionMap;
    const std::string renderPanelTopic = "/3d_area_data";
    QTimer previewTimer;
    int previewInterval = 300;
    int previewCheckCount = 0;
    int previewCheckLimit = 15;
    std::map<std::string, RecorderCreator> recorderCreators;
    std::map<std::string, std::unique_ptr<DataRecorderBase>> recorders;
    std::map<std::string, std::string> topicTypeMap;
};

} // namespace tarnview

#endif
