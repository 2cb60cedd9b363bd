/*
 * Implements an rviz tool that records camera and 3D-view data into a folder named after the task.
 * Activating it while idle starts a preview capture whose progress and end arrive as manager
 * signals; the end fills the record dialog with preview tiles. On Record, the request is checked,
 * its folder made, and either an evaluator runs first, with its verdict arriving in
 * ExecEvaluatedResult, or recording starts at once. While recording, a one-second timer checks
 * free space, the folder and the exported files, and EndRecording closes the recording.
 * recordingStatus (0 idle, 1 recording), evaluationPending, madeRecordFolder and recordFolder
 * carry state between these steps, and onInitialize must run before any of them.
 */
#include "record_video_data/record_video_data_tool.h"

#include <new>

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <pluginlib/class_list_macros.hpp>

#include "capture_multisensor_data/tips_widget.h"
#include "common/utils.h"
#include "record_video_data/record_data_evaluator.h"
#include "record_video_data/record_data_manager.h"
#include "record_video_data/recording_log.h"
#include "record_video_data/render_panel_data_handler.h"
#include "record_video_data/status_pane.h"
#include "record_video_data/vision_data_handler.h"

namespace tarnview {

namespace {

// Status texts shown through tipsWidget; the ones for success can be replaced by the caller of
// EndRecording.
const char* const kCapturing = "Data is being captured...";
const char* const kSubscriptionError =
    "Data subscription error. Check whether the topic name used by the sensor data publisher is correct.";
const char* const kCompleted = "Recording completed and exported.";
const char* const kStoppedEarly =
    "Recording stopped early: less than 1 GB of free space left. Files exported.";
const char* const kFailed = "Failed to record and export.";
const char* const kUnknownResolution = "The recording resolution %1 is not supported.";

// Used to put QString values into log lines.
std::string ToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

// Each entry gives a data type, a ROS type, a third text this file never reads, and the recorder
// factory registered for that data type in onInitialize.
RecordVideoDataTool::RecordVideoDataTool()
    : recordDataInfos{
          {"Camera Image", "custom/AvFrameArray", "Video Image", &VisionDataHandler::CreateDataHandler},
          {"/3d_area_data", "", "3D Image", &RenderPanelDataHandler::CreateDataHandler},
      },
      resolutions{{"1080P", {1920, 1080}}, {"720P", {1280, 720}}, {"480P", {854, 480}}}
{
    // rviz's keyboard shortcut for selecting this tool.
    shortcut_key_ = 'v';
}

RecordVideoDataTool::~RecordVideoDataTool()
{
    // Stopped first, so no status poll runs against a recording that is being closed.
    if (statusTimer != nullptr) {
        statusTimer->stop();
    }
    // A recording that still runs is finished here, while the render window and the
    // ROS subscriptions its recorders use still exist: every file gets its trailer.
    if (recordDataManager != nullptr) {
        recordDataManager->CloseRecord();
    }
    recordingStatus = 0;
    if (tipsRecordingWidget != nullptr) {
        // rviz's dock keeps the pane's title bar: without the tool it would stay on screen
        // as an empty pane, so it goes with the pane.
        QPointer<QDockWidget> pane = tipsRecordingWidget->Pane();
        if (pane != nullptr) {
            pane->hide();
        }
        // The pane is held in a QPointer: if deleting the widget also deletes the pane, the
        // pointer becomes null and deleteLater is skipped.
        delete tipsRecordingWidget.data();
        tipsRecordingWidget = nullptr;
        if (pane != nullptr) {
            pane->deleteLater();
        }
    }
    // This box was made without a parent, so nothing else deletes it.
    if (evaluateTipsBox != nullptr) {
        evaluateTipsBox->deleteLater();
        evaluateTipsBox = nullptr;
    }
    // The timer is a child of this object; deleting it here ends it before the rest of the
    // teardown.
    delete statusTimer;
    statusTimer = nullptr;
}

void RecordVideoDataTool::onInitialize()
{
    // Any failed operator new from now on calls this handler.
    std::set_new_handler(Tarn::HandleMemoryException);
    statusTimer = new QTimer(this);
    // Drives UpdateRecordingStatus once a second, but only while StartRecording has it running.
    statusTimer->setInterval(1000);
    recordWidget = new RecordWidget(this);
    recordWidget->Initialize();
    // Created without a parent, so the destructor deletes it and its pane explicitly.
    tipsRecordingWidget = new TipsRecordingWidget(nullptr);
    tipsRecordingWidget->Initialize(context_);
    tipsWidget = new TipsWidget(this);
    tipsWidget->Init(context_);
    recordDataManager = new RecordDataManager(this);
    recordDataManager->Initialize(context_);
    recordDataEvaluator = new RecordDataEvaluator(this);
    recordDataEvaluator->Initialize(context_);
    // Each data type gets its own recorder factory before any preview or recording can start.
    for (const RecordDataInfo& info : recordDataInfos) {
        recordDataManager->RegisterDataRecorder(info.dataType, info.creator);
    }
    // Must come last: both calls connect to objects created above.
    InitEvaluateTipsBox();
    InitConnection();
}

void RecordVideoDataTool::InitEvaluateTipsBox()
{
    evaluateTipsBox = new QMessageBox(QMessageBox::Question, "Notice", "", QMessageBox::Yes | QMessageBox::No,
                                      nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Clicking Yes starts the recording through this connection before exec() returns, which
    // ExecEvaluatedResult relies on.
    connect(evaluateTipsBox->button(QMessageBox::Yes), &QPushButton::clicked, this,
            &RecordVideoDataTool::StartRecordDirect);
}

void RecordVideoDataTool::InitConnection()
{
    connect(statusTimer, &QTimer::timeout, this, &RecordVideoDataTool::UpdateRecordingStatus);
    connect(&detectorStatus, &DetectorStatus::StatusUpdated, tipsRecordingWidget.data(),
            &TipsRecordingWidget::UpdateWarnLabel);
    connect(recordWidget, &RecordWidget::RecordStarted, this, &RecordVideoDataTool::StartRecord);
    connect(recordWidget, &RecordWidget::EvaluateCanceled, this, &RecordVideoDataTool::CancelEvaluate);
    connect(tipsRecordingWidget.data(), &TipsRecordingWidget::RecordFinished, this,
            &RecordVideoDataTool::FinishRecord);
    connect(tipsRecordingWidget.data(), &TipsRecordingWidget::DetailShowed, this, &RecordVideoDataTool::ShowDetail);
    connect(recordDataManager, &RecordDataManager::PreviewDataCapturing, this,
            &RecordVideoDataTool::ConvertCapturingStatus);
    connect(recordDataManager, &RecordDataManager::PreviewDataFinished, this,
            &RecordVideoDataTool::ShowPreviewWindow);
    connect(recordDataEvaluator, &RecordDataEvaluator::EvaluateFinished, this,
            &RecordVideoDataTool::ExecEvaluatedResult);
}

void RecordVideoDataTool::activate()
{
    try {
        // Idle: refresh the dialog and ask for a preview of every data type, for example {"Camera
        // Image" -> "custom/AvFrameArray", "/3d_area_data" -> ""}; results come back through
        // PreviewDataCapturing and PreviewDataFinished.
        if (recordingStatus == 0) {
            recordWidget->UpdateCenterWidget();
            std::map<std::string, std::string> kinds;
            for (const RecordDataInfo& info : recordDataInfos) {
                kinds[info.dataType] = info.rosType;
            }
            recordDataManager->StartPreview(kinds);
        } else if (recordingStatus == 1 && tipsRecordingWidget != nullptr) {
            QDockWidget* pane = tipsRecordingWidget->Pane();
            if (pane == nullptr || !pane->isVisible()) {
                tipsRecordingWidget->Show();
            }
        }
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
}

void RecordVideoDataTool::deactivate() {}

int RecordVideoDataTool::processMouseEvent(rviz::ViewportMouseEvent&)
{
    // Every mouse event asks for a redraw and reports the tool as finished, so rviz switches back
    // to its default tool.
    return Render | Finished;
}

void RecordVideoDataTool::ConvertCapturingStatus(int32_t captureCount, int32_t totalCount)
{
    // A count of -1 marks a subscription error; any other pair is shown as progress, for example 2
    // of 5.
    if (captureCount == -1) {
        tipsWidget->Show(MessageType::Exception, kSubscriptionError, 0, 0, "");
        return;
    }
    tipsWidget->Show(MessageType::Progress, kCapturing, captureCount, totalCount, "");
}

void RecordVideoDataTool::ShowPreviewWindow()
{
    try {
        tipsWidget->Hide();
        recordWidget->Clear();
        // The map is keyed by topic with the type as value, which is why the arguments below come
        // in swapped order.
        const std::map<std::string, std::string> topics = recordDataManager->GetTopicTypeMap();
        for (const auto& entry : topics) {
            const QImage image = recordDataManager->GetPreviewImage(entry.first);
            // Topics without a preview image get no tile.
            if (image.isNull()) {
                continue;
            }
            recordWidget->LoadVideoView(QString::fromUtf8(entry.second.c_str()),
                                        QString::fromUtf8(entry.first.c_str()), image);
        }
        recordWidget->Show(Preview);
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
}

void RecordVideoDataTool::StartRecord(RecordMsg recordMsg)
{
    try {
        // A text outside the table must not become a 0 x 0 recording size.
        const auto resolution = resolutions.find(recordMsg.recordResolution);
        if (resolution == resolutions.end()) {
            LogRecording(Tarn::Error,
                         "The recording resolution " + ToUtf8(recordMsg.recordResolution) + " is not supported.");
            ShowMsgBox("Warning", QString(kUnknownResolution).arg(recordMsg.recordResolution), QMessageBox::NoButton);
            return;
        }
        recordFolder = QString("%1/%2").arg(recordMsg.recordPath, recordMsg.taskName);
        // Read before the folder is made, so madeRecordFolder is true only for a folder this
        // request creates; only such a folder is ever removed.
        const bool existed = QFileInfo::exists(recordFolder);
        // QDir::mkdir makes just the last path part, so the record path itself must already exist.
        if (!MakeRecordFilePath(recordFolder)) {
            return;
        }
        madeRecordFolder = !existed;
        currentRecordMsg = recordMsg;
        // Both settings go into the manager first, because the evaluator's Start reads them back
        // from it.
        recordDataManager->SetTopicPerformanceVec(recordMsg.videoImageTopics);
        recordDataManager->SetTopicResolutionMap(resolution->second);
        if (!recordMsg.skipChecked) {
            // Set before Start because a verdict given inside Start runs ExecEvaluatedResult,
            // which clears it again.
            evaluationPending = true;
            recordDataEvaluator->Start(recordMsg.nvidiaChecked, recordFolder, recordMsg.recordFormat,
                                       recordDataManager->GetTopicPerformanceVec(),
                                       recordDataManager->GetTopicResolutionMap());
            // The evaluator may have decided at once (nothing it could evaluate): its verdict
            // has then started the recording or asked the user already, and the dialog must
            // not be locked for an evaluation that is over.
            if (evaluationPending) {
                UpdateRecordVideoStatus(StartEvaluation);
            }
            return;
        }
        StartRecordDirect();
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
}

void RecordVideoDataTool::StartRecordDirect()
{
    // The folder is made again in case it went away during an evaluation.
    (void)MakeRecordFilePath(recordFolder);
    // The direct path passes true and an empty encoder map, whereas an evaluated start passes
    // false and the evaluator's map.
    recordDataManager->StartRecord(currentRecordMsg.recordFormat, recordFolder, currentRecordMsg.nvidiaChecked, true,
                                   {});
    UpdateRecordVideoStatus(StartRecording);
}

void RecordVideoDataTool::ExecEvaluatedResult(bool isEvaluateSuccess)
{
    // Cleared first so that the check in StartRecord after Start sees the evaluation as over.
    evaluationPending = false;
    try {
        if (isEvaluateSuccess) {
            (void)MakeRecordFilePath(recordFolder);
            recordDataManager->StartRecord(currentRecordMsg.recordFormat, recordFolder,
                                           currentRecordMsg.nvidiaChecked, false,
                                           recordDataEvaluator->GetTopicEncoderMap());
            UpdateRecordVideoStatus(StartRecording);
            return;
        }
        UpdateRecordVideoStatus(EvaluationFailed);
        const int recommended = recordDataEvaluator->GetRetEvaNums();
        // A recommendation of 0 gives the general advice; for example 3 gives "3 channels are
        // recommended."
        QString text = recommended != 0
                           ? QString("Based on the results of the recording evaluation, %1 channels are recommended.")
                                 .arg(recommended)
                           : QString("Based on the results of the recording evaluation, it is recommended to reduce "
                                     "environmental stress or record resolution.");
        text += " Click <b>Yes</b> to record the current number of selected channels, <b>which may cause excessive "
                "system pressure.</b>";
        evaluateTipsBox->setText(text);
        // Yes starts the recording through the button's connection; anything else leaves the
        // dialog configurable, and a folder made for this request holds nothing.
        if (evaluateTipsBox->exec() != QMessageBox::Yes && recordingStatus == 0) {
            RemoveUnusedFolder();
        }
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
}

void RecordVideoDataTool::CancelEvaluate()
{
    // Cleared so a later verdict check does not treat this evaluation as still running.
    evaluationPending = false;
    recordDataEvaluator->CancelEvaluation();
    RemoveUnusedFolder();
}

void RecordVideoDataTool::ShowDetail()
{
    recordWidget->Show(Detail);
}

void RecordVideoDataTool::UpdateRecordVideoStatus(const RecordVideoStatus& status)
{
    switch (status) {
    case StartEvaluation:
        // Locks the configuration while the evaluation runs, passing the evaluator's average
        // evaluation time to the dialog.
        recordWidget->UpdateEvaluationStatus(true, recordDataEvaluator->GetAvgEvaluationTimes());
        recordWidget->SetConfigWidgetStatus(false);
        break;
    case EvaluationFailed:
        recordWidget->UpdateEvaluationStatus(false, 0);
        recordWidget->SetConfigWidgetStatus(true);
        break;
    case StartRecording:
        // Snapshots the files present in the folder right now; each poll checks that these still
        // exist, and an empty list makes the next poll end the recording as failed.
        SetExportedFileName(recordFolder);
        recordWidget->UpdateEvaluationStatus(false, 0);
        recordWidget->SetConfigWidgetStatus(true);
        recordWidget->Hide();
        if (tipsRecordingWidget != nullptr) {
            tipsRecordingWidget->Start(recordFolder);
        }
        statusTimer->start();
        detectorStatus.Start();
        // Set last, after the pane, the timer and the detector have started.
        recordingStatus = 1;
        break;
    }
}

bool RecordVideoDataTool::MakeRecordFilePath(const QString& path)
{
    // An existing folder is accepted without trying to make it.
    if (QDir(path).exists()) {
        return true;
    }
    if (QDir().mkdir(path)) {
        return true;
    }
    // The warning is modal; the caller stops the request when false comes back.
    ShowMsgBox("Warning", QString("Failed to make the directory %1").arg(path), QMessageBox::NoButton);
    return false;
}

void RecordVideoDataTool::SetExportedFileName(const QString& folder)
{
    exportedFiles.clear();
    const QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    // Only regular files, unsorted, stored as full paths.
    for (const QString& name : dir.entryList(QDir::Files, QDir::NoSort)) {
        exportedFiles.push_back(folder + "/" + name);
    }
}

bool RecordVideoDataTool::IsFileExist(const QString& path) const
{
    return QFileInfo::exists(path);
}

void RecordVideoDataTool::ShowMsgBox(const QString& title, const QString& text,
                                     const QMessageBox::StandardButton& buttons)
{
    // Modal and blocking; the box is deleted as soon as it closes.
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, buttons, nullptr,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->exec();
    delete box;
}

void RecordVideoDataTool::UpdateRecordingStatus()
{
    // The timer can still fire after recording ends, so polls outside recording are ignored.
    if (recordingStatus != 1) {
        return;
    }
    try {
        const QString path = currentRecordMsg.recordPath;
        // A volume whose free space cannot be read (unmounted, gone) is no place to go on
        // writing: it ends like a vanished folder, not like a full disk.
        const bool capacityKnown = InquireStatus::IsCapacityKnown(path);
        // Low space ends the recording as a success with the early-stop text, so the folder and
        // its files are kept.
        if (capacityKnown && InquireStatus::GetCapacityInBit(path) < kReservedRecordingBytes) {
            LogRecording(Tarn::Warn, "File capacity is less the 1GB. Video recording stops in advance.");
            EndRecording(true, kStoppedEarly);
            return;
        }
        // An unknown capacity, a vanished folder or an empty file list each end the recording as a
        // failure.
        if (!capacityKnown || !QDir(recordFolder).exists() || exportedFiles.empty()) {
            LogRecording(Tarn::Error, "Recording Failed. Error in folder " + ToUtf8(recordFolder) + ".");
            FinishRecord(false);
            return;
        }
        int lost = 0;
        // Missing files are erased while iterating, so each one is logged and counted once, on the
        // first poll that finds it gone.
        for (auto file = exportedFiles.begin(); file != exportedFiles.end();) {
            if (IsFileExist(*file)) {
                ++file;
                continue;
            }
            LogRecording(Tarn::Warn, "Failed to export the file " + ToUtf8(*file));
            file = exportedFiles.erase(file);
            ++lost;
        }
        if (lost != 0) {
            tipsWidget->Show(MessageType::Exception,
                             QString("Recording Exception. %1 channels of files fail to be exported.").arg(lost), 0, 0,
                             "");
        }
        // The duration feeds detectorStatus, whose StatusUpdated signal updates the recording
        // pane's warning label.
        detectorStatus.Update(recordDataManager->GetRecordingDuration());
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
}

void RecordVideoDataTool::FinishRecord(bool isRecordSuccess)
{
    // Reached through the recording pane's RecordFinished signal and from failed polls.
    EndRecording(isRecordSuccess, kCompleted);
}

void RecordVideoDataTool::EndRecording(bool success, const QString& successText)
{
    try {
        // The order is: pane finished, recording closed, timer stopped, state set to idle, result
        // shown.
        if (tipsRecordingWidget != nullptr) {
            tipsRecordingWidget->Finished();
        }
        recordDataManager->CloseRecord();
        statusTimer->stop();
        recordingStatus = 0;
        if (success) {
            tipsWidget->Show(MessageType::Success, successText, 0, 0, recordFolder);
        } else {
            // Removes the folder only if this request made it and it is still empty.
            RemoveUnusedFolder();
            tipsWidget->Show(MessageType::Exception, kFailed, 0, 0, "");
        }
    } catch (const std::exception& exception) {
        LogRecording.Exception(&exception);
    } catch (...) {
        LogRecording.Exception(nullptr);
    }
}

void RecordVideoDataTool::RemoveUnusedFolder()
{
    if (!madeRecordFolder || recordFolder.isEmpty()) {
        return;
    }
    const QDir folder(recordFolder);
    // Hidden and system entries count as content, so a folder holding any of them is kept.
    if (folder.exists() && folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        (void)QDir().rmdir(recordFolder);
    }
    // Cleared either way, so a later failure cannot remove a folder from an earlier request.
    madeRecordFolder = false;
}

} // namespace tarnview

// Registers the class with pluginlib as an rviz::Tool so rviz can load it.
PLUGINLIB_EXPORT_CLASS(tarnview::RecordVideoDataTool, rviz::Tool)
