#ifndef TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_HISTORY_H
#define TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_HISTORY_H

#include <map>
#include <string>

#include <rapidjson/document.h>

#include "qbx_vision/evaluation/evaluate_types.h"

namespace tarnview {

// The evaluation results kept across restarts in "config/decode_evaluate_record.json"
// of the installation root. The file belongs to the installation: it is read and its
// existing entries are updated, but it is never created and nothing else in it changes.
// GUI thread only.
class EvaluateHistory {
public:
    using Records = std::map<int, std::map<int, int>>;

    EvaluateHistory() = default;

    // `root` ends with a separator; empty leaves the history unusable.
    void Initialize(const std::string& root);
    bool ParseConfigFile();
    bool LoadDataToRecords(int decoderType, const rapidjson::Value& array);
    bool WriteConfigFile();
    void SaveRecordsToFile(rapidjson::Document& document);
    Records& GetEvaluateRecords() { return records; }
    void SetEvaluateRecords(const Records& newRecords) { records = newRecords; }
    bool GetIsEvaluated() const { return isEvaluated; }
    const std::string& GetFilePath() const { return filePath; }

private:
    std::string filePath;
    bool isInitialized = false;
    // Becomes true with a stored count of 0 or more or a successful write; never false again.
    bool isEvaluated = false;
    Records records;
    EvaluateHelper tables;
    std::string fileName = "decode_evaluate_record.json";
    std::string formatKey = "video_format";
    std::string channelsKey = "number_of_decode_channels";
};

} // namespace tarnview

#endif
