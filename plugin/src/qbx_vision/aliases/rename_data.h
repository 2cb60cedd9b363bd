#ifndef TARNVIEW_QBX_VISION_ALIASES_RENAME_DATA_H
#define TARNVIEW_QBX_VISION_ALIASES_RENAME_DATA_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QFont>
#include <QObject>
#include <QString>
#include <rapidjson/document.h>

namespace tarnview {

// The aliases of camera topics, kept in "camera_topic_alias.json" under the
// installation's "config" directory. Every user owns an instance; the file is the only
// state instances share. Not locked: an instance is used by one thread at a time.
// Alias keys are camera topics without their leading "/".
class RenameData : public QObject {
    Q_OBJECT
public:
    using WarningMap = std::map<int32_t, QString>;
    using DuplicateSets = std::map<int32_t, std::set<int32_t>>;

    RenameData();

    void InitRenameData();
    // Empties the map and adds every custom/Video topic the master publishes. The
    // master is asked without waiting for it: while it does not answer, nothing is added.
    void ObtainRosMasterTopic();
    void ReadAliasFromFile();
    void ObtainTopicAlias(const rapidjson::Document& document);
    void ObtainDefaultAlias(const rapidjson::Document& document);
    void VerifyContentFromFile();
    std::string VerifyLengthValidity(const std::string& name) const;
    void HandleWordsLengthFromFile();
    void HandleDuplicateNameFromFile();
    void RecordCurrentItemDuplicateName(int32_t row, const std::string& name, WarningMap& warnings,
                                        DuplicateSets& duplicates) const;
    void RemoveCorrespondItemDuplicateName(int32_t row, WarningMap& warnings, DuplicateSets& duplicates) const;
    void RefreshDuplicateNameRecord(WarningMap& warnings, DuplicateSets& duplicates) const;
    void SetTableData();
    // False when the file could not be written (the reason is logged).
    bool WriteRenameData();
    void WriteTopicAlias(rapidjson::Document& document) const;
    void WriteDefaultAlias(rapidjson::Document& document) const;
    std::string GetCurrentPath() const;
    std::string AliasFilePath() const;

    static std::string GetRealTopic(const std::string& text);
    QString GetCameraTopicWidthAlias(QString& topic, const QString& suffix);
    static QString GetCameraFileName(const QString& text);
    static QString GetDisplayCameraName(const QString& name, const QFont& font, int width);

    const std::vector<std::string> headerTitles {"Topics", "Custom Name"};
    const std::string aliasFileName = "camera_topic_alias.json";
    const std::string lengthWarning = "A custom name cannot exceed 30 characters.";
    const std::string duplicateWarning = "Duplicate name.";
    const std::vector<std::string> builtInDefaultAlias;
    std::map<std::string, std::string> topicAlias;
    std::vector<std::vector<std::string>> tableData;
    std::vector<std::string> defaultAlias;
    // The file's text of every alias that the last read cleared (too long or shared),
    // by topic key. The rename dialog shows these texts marked instead of dropping them;
    // every other user treats them as no alias.
    std::map<std::string, std::string> clearedFileAlias;

signals:
    void UpdateDisplayModel();
};

} // namespace tarnview

#endif
