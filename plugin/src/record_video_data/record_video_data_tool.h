#ifndef TARNVIEW_RECORD_VIDEO_DATA_RECORD_VIDEO_DATA_TOOL_H
#define TARNVIEW_RECORD_VIDEO_DATA_RECORD_VIDEO_DATA_TOOL_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <rviz/tool.h>

#include "record_video_data/data_recorder_base.h"
#include "record_video_data/record_dialog.h"
#include "record_video_data/status_sources.h"

class QTimer;

namespace tarnview {

class RecordDataEvaluator;
class RecordDataManager;
class TipsRecordingWidget;
class TipsWidget;

// One recordable kind of data: the registry's key, the ROS type of its topics (empty for
// the 3D view) and the factory of its recorders.
struct RecordDataInfo {
    std::string dataType;
    std::string rosType;
    std::string displayName;
    std::function<std::unique_ptr<DataRecorderBase>()> creator;
};

enum RecordVideoStatus {
    StartEvaluation = 0,
    StartRecording = 1,
    EvaluationFailed = 2,
};

// The rviz tool that records the camera streams of the vision displays (with their drawn
// overlays) and the 3D view into MP4 files. Selecting it runs a preview pass and opens the
// record dialog; "Record" makes the recording's folder and evaluates or starts the
// recorders; a once-a-second check watches the folder, its files and the free space until
// "Stop" or a failed check ends the recording. Stores nothing in the rviz configuration.
//
// Threads: everything here runs on the GUI thread (rviz's calls, every slot, the status
// timer, the modal dialog and boxes); the recorders' own threads are reached only through
// the registry.
class RecordVideoDataTool : public rviz::Tool {
    Q_OBJECT
public:
    RecordVideoDataTool();
    ~RecordVideoDataTool() override;

    void onInitialize() override;
    void activate() override;
    void deactivate() override;
    int processMouseEvent(rviz::ViewportMouseEvent& event) override;

    // The parts, for the tests and screenshots.
    RecordWidget* Dialog() const { return recordWidget; }
    TipsRecordingWidget* StatusPane() const { return tipsRecordingWidget.data(); }
    const DetectorStatus& Detector() const { return detectorStatus; }
    TipsWidget* Tips() const { return tipsWidget; }
    RecordDataManager* Manager() const { return recordDataManager; }
    RecordDataEvaluator* Evaluator() const { return recordDataEvaluator; }
    QMessageBox* EvaluateTipsBox() const { return evaluateTipsBox; }
    int32_t RecordingStatus() const { return recordingStatus; }
    const QString& RecordFolder() const { return recordFolder; }
    const std::vector<QString>& ExportedFiles() const { return exportedFiles; }

public slots:
    void StartRecord(RecordMsg recordMsg);
    void ConvertCapturingStatus(int32_t captureCount, int32_t totalCount);
    void ShowPreviewWindow();
    void ExecEvaluatedResult(bool isEvaluateSuccess);
    void CancelEvaluate();
    void ShowDetail();
    void UpdateRecordingStatus();
    void FinishRecord(bool isRecordSuccess);

private:
    void InitEvaluateTipsBox();
    void InitConnection();
    void StartRecordDirect();
    void UpdateRecordVideoStatus(const RecordVideoStatus& status);
    bool MakeRecordFilePath(const QString& path);
    void SetExportedFileName(const QString& folder);
    bool IsFileExist(const QString& path) const;
    void ShowMsgBox(const QString& title, const QString& text, const QMessageBox::StandardButton& buttons);
    // Closes every recorder and reports the outcome with the given success text, or the
    // failure text when `success` is false.
    void EndRecording(bool success, const QString& successText);
    // Removes the recording's folder when this tool made it and nothing was written in it.
    void RemoveUnusedFolder();

    RecordWidget* recordWidget = nullptr;
    // No Qt parent: deleted by the destructor. Guarded, since rviz's dock that shows it
    // becomes its parent and takes it along should the dock go first.
    QPointer<TipsRecordingWidget> tipsRecordingWidget;
    TipsWidget* tipsWidget = nullptr;
    QTimer* statusTimer = nullptr;
    DetectorStatus detectorStatus;
    RecordMsg currentRecordMsg;
    RecordDataManager* recordDataManager = nullptr;
    RecordDataEvaluator* recordDataEvaluator = nullptr;
    QMessageBox* evaluateTipsBox = nullptr;  // no Qt parent: released with deleteLater
    int32_t recordingStatus = 0;
    QString recordFolder;
    std::vector<QString> exportedFiles;
    std::vector<RecordDataInfo> recordDataInfos;
    std::map<QString, std::pair<int, int>> resolutions;
    // The folder of the current request was made by this tool (not there before), so it may
    // be removed again while it is empty.
    bool madeRecordFolder = false;
    // An evaluation was started and has not given its verdict yet.
    bool evaluationPending = false;
};

} // namespace tarnview

#endif
