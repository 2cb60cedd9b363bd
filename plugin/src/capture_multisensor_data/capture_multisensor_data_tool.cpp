/*
 * Drives the multi-sensor capture tool on the rviz toolbar. onInitialize builds the setting,
 * preview and tips widgets and the capture manager, registers one handler factory per entry of
 * sensorDataInfo, and puts a menu button in place of the tool's plain toolbar entry. A menu choice
 * calls StartCapture; the manager's status signals update the tips, and its finish signal fills
 * the preview with each topic's synchronised images. The preview's Save signal starts an export,
 * which ends once every exporting topic has reported success or failure, and isExporting blocks
 * new captures until then. load and save persist the export path, chosen types, frame count and
 * button style.
 */
#include "capture_multisensor_data/capture_multisensor_data_tool.h"

#include <new>

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/tool_manager.h>
#include <rviz/window_manager_interface.h>

#include "capture_multisensor_data/av_frame_data_handler.h"
#include "capture_multisensor_data/point_cloud2_data_handler.h"
#include "capture_multisensor_data/preview_widget.h"
#include "capture_multisensor_data/setting_widget.h"
#include "capture_multisensor_data/tips_widget.h"
#include "common/utils.h"

namespace tarnview {

namespace {

const char* const kSubscriptionError =
    "Data subscription error. Check whether the topic name used by the sensor data publisher is correct.";
const char* const kNoCamera = "Get camera from render panel failed, restart Tarn and try again.";
// Shown when every topic stayed silent (CaptureNoData); the near-identical kCaptureTimedOut below
// is shown for CaptureDataError during a running capture.
const char* const kCaptureTimeout =
    "Data capture timeout. Check whether the data publish frequency of the sensor data publisher is normal.";
const char* const kCaptureTimedOut =
    "Data capture timed out. Check whether the data publish frequency of the sensor data publisher is normal.";
const char* const kCapturing = "Data is being captured...";
const char* const kSynchronising = "Data capture success. Start data synchronization...";
const char* const kSyncError = "Data synchronization error. Synchronization cannot be performed based on the "
                               "timestamp in the subscribed sensor data.";
const char* const kExporting = "Exporting data...";
const char* const kExported = "Data exported.";

// Maps an export error to its message; only the directory error uses path, and a value outside the
// enum gives an empty string.
QString FailureText(SaveErrorType error, const QString& path)
{
    switch (error) {
    case CreateDirectoryFailed:
        return QString("Data export error. Check whether %1 is correct.").arg(path);
    case DiskSpaceInsufficient:
        return "Data export error. Check whether the system disk space is sufficient.";
    case ImageWriteFailed:
        return "Image data export error. No image data is available. Try again.";
    case PointCloudCompressionFailed:
        return "Point cloud data export error. No compressed point cloud data is available. Try again.";
    case PointCloudDataTooLarge:
        return "Point cloud data export error. The compressed point cloud data in a single frame exceeds "
               "2863311530 bytes.";
    }
    return QString();
}

} // namespace

// Each type string is at once the key of its settings entry, the key its handler factory is
// registered under, and its boolean key in the saved config.
const std::vector<SensorDataInfo> CaptureMultisensorDataTool::sensorDataInfo = {
    {"Camera Image", "custom/AvFrame", "Video Image", &AvFrameDataHandler::CreateHandler},
    {"Lidar Data", "sensor_msgs/PointCloud2", "Point Cloud", &PointCloud2DataHandler::CreateHandler},
};

CaptureMultisensorDataTool::CaptureMultisensorDataTool()
{
    // rviz's Tool leaves its context unset until initialize().
    context_ = nullptr;
}

CaptureMultisensorDataTool::~CaptureMultisensorDataTool()
{
    // The toolbar's entry owns the button as its widget; take the button back so that it
    // dies here as the member it is, and let the entry go once it no longer holds it.
    if (toolBar != nullptr && buttonAction != nullptr) {
        toolBar->removeAction(buttonAction);
        buttonAction->deleteLater();
    }
}

// Selecting the tool does nothing: all work starts from the button's menu.
void CaptureMultisensorDataTool::activate()
{
}

void CaptureMultisensorDataTool::deactivate()
{
}

void CaptureMultisensorDataTool::onInitialize()
{
    // Replaces the process-wide handler called when operator new fails, so it affects allocations
    // anywhere in rviz, not just this tool.
    std::set_new_handler(Tarn::HandleMemoryException);

    // Each widget gets the tool as its QObject parent, and the manager is connected only after all
    // of them exist, since its slots reach the widgets.
    previewWidget = new PreviewWidget(this);
    previewWidget->Init(context_);
    tipsWidget = new TipsWidget(this);
    tipsWidget->Init(context_);
    settingWidget = new SettingWidget(this);
    settingWidget->Init();
    captureManager = new CaptureDataManager(this, context_);
    captureManager->Init();

    connect(captureManager, &CaptureDataManager::SendCaptureFinished, this,
            &CaptureMultisensorDataTool::OnSendDataSyncFilterAndPreview);
    connect(captureManager, &CaptureDataManager::SendCaptureStatusUpdate, this,
            &CaptureMultisensorDataTool::OnSendCaptureStatusUpdate);
    // Qt::DirectConnection runs these two slots synchronously in whichever thread emits, instead
    // of queueing them to the tool's thread.
    connect(captureManager, &CaptureDataManager::SendSaveDataStatusUpdate, this,
            &CaptureMultisensorDataTool::OnSendSaveDataStatusUpdate, Qt::DirectConnection);
    connect(captureManager, &CaptureDataManager::SendSaveDataFailed, this,
            &CaptureMultisensorDataTool::OnSendSaveDataFailed, Qt::DirectConnection);
    connect(previewWidget, &PreviewWidget::SendSave, this, &CaptureMultisensorDataTool::OnSendSave);

    // For each sensor type, one settings entry and one handler factory keyed by the same type
    // string.
    for (const SensorDataInfo& info : sensorDataInfo) {
        settingWidget->AddSettingType(info.type, info.description);
        captureManager->RegisterDataHandler(info.type.toStdString(), info.createHandler);
    }

    captureMenu = std::make_unique<QMenu>();
    singleFrameAction = captureMenu->addAction("Capture Single-Frame Data");
    singleFrameAction->setShortcut(QKeySequence("Ctrl+I"));
    // Both capture entries share one slot, which tells them apart by the sender's text.
    connect(singleFrameAction, &QAction::triggered, this, &CaptureMultisensorDataTool::OnSendMultiFrameCapture);
    multiFrameAction = captureMenu->addAction("Capture Multi-Frame Data");
    multiFrameAction->setShortcut(QKeySequence("Ctrl+M"));
    connect(multiFrameAction, &QAction::triggered, this, &CaptureMultisensorDataTool::OnSendMultiFrameCapture);
    captureMenu->addSeparator();
    settingAction = captureMenu->addAction("Setting");
    connect(settingAction, &QAction::triggered, this, &CaptureMultisensorDataTool::OnSendSettingAction);

    QIcon icon;
    icon.addFile(":/capture/capture.png", QSize(), QIcon::Normal, QIcon::Off);
    toolButton.setIcon(icon);
    toolButton.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolButton.setText("Capture Multisensor Data ");
    toolButton.setMenu(captureMenu.get());
    toolButton.setPopupMode(QToolButton::InstantPopup);
    toolButton.setToolTip("Capture Multisensor Data");
    // The shortcuts work while the button is on screen, not only while its menu is open.
    toolButton.addAction(singleFrameAction);
    toolButton.addAction(multiFrameAction);

    // rviz adds toolbar entries as tools are added, so the button is placed from the toolAdded
    // signal instead of here.
    toolManager = context_->getToolManager();
    if (toolManager != nullptr) {
        connect(toolManager, &rviz::ToolManager::toolAdded, this, &CaptureMultisensorDataTool::OnToolAdded);
    }
    // Starts the button with the style the main toolbar already uses.
    GetToolButtonStyle();
}

QWidget* CaptureMultisensorDataTool::MainWindow() const
{
    // Null before initialize or without a window manager; callers then do nothing.
    rviz::WindowManagerInterface* windows = context_ != nullptr ? context_->getWindowManager() : nullptr;
    return windows != nullptr ? windows->getParentWindow() : nullptr;
}

void CaptureMultisensorDataTool::OnToolAdded(rviz::Tool*)
{
    QWidget* mainWindow = MainWindow();
    if (mainWindow == nullptr) {
        return;
    }
    // The group is searched only until this tool's entry is found; later calls reuse the stored
    // entry. UniqueConnection keeps repeated searches from connecting a style action twice.
    if (toolbarAction == nullptr) {
        auto* group = mainWindow->findChild<QActionGroup*>();
        if (group == nullptr) {
            return;
        }
        for (QAction* action : group->actions()) {
            if (styleNames.contains(action->text(), Qt::CaseSensitive)) {
                connect(action, &QAction::triggered, this, &CaptureMultisensorDataTool::SetToolButtonStyle,
                        Qt::UniqueConnection);
            }
            if (action->text() == getName()) {
                toolbarAction = action;
                break;
            }
        }
        if (toolbarAction == nullptr) {
            return;
        }
    }
    // The plain entry is hidden on every call so the button alone represents the tool.
    toolbarAction->setVisible(false);
    if (toolBar == nullptr) {
        toolBar = mainWindow->findChild<QToolBar*>();
    }
    // rviz adds one entry per tool: the button goes in once, before this tool's entry.
    if (toolBar != nullptr && buttonAction == nullptr) {
        buttonAction = toolBar->insertWidget(toolbarAction, &toolButton);
    }
}

void CaptureMultisensorDataTool::GetToolButtonStyle()
{
    QWidget* mainWindow = MainWindow();
    auto* bar = mainWindow != nullptr ? mainWindow->findChild<QToolBar*>() : nullptr;
    if (bar != nullptr) {
        toolButton.setToolButtonStyle(bar->toolButtonStyle());
    }
}

void CaptureMultisensorDataTool::SetToolButtonStyle()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (action != nullptr) {
        // The style menu's actions carry the Qt::ToolButtonStyle as an int in their data.
        toolButton.setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(action->data().toInt()));
    }
}

void CaptureMultisensorDataTool::OnSendSettingAction()
{
    settingWidget->Show();
}

void CaptureMultisensorDataTool::SetCaptureEnabled(bool enabled)
{
    toolButton.setEnabled(enabled);
    // The actions exist only after onInitialize; both are created together, so one check covers
    // both.
    if (singleFrameAction != nullptr) {
        singleFrameAction->setEnabled(enabled);
        multiFrameAction->setEnabled(enabled);
    }
}

void CaptureMultisensorDataTool::OnSendMultiFrameCapture()
{
    // A new capture would destroy the handlers whose writers are still exporting.
    if (isExporting) {
        return;
    }
    toolButton.setEnabled(false);
    // processEvents lets pending events run, including ones that may destroy the tool, so the
    // guard is checked before touching any member.
    const QPointer<CaptureMultisensorDataTool> self(this);
    QCoreApplication::processEvents();
    if (!self) {
        return;
    }
    // Read later by OnSendDataSyncFilterAndPreview to know how many images each topic must yield.
    isSingleFrame = true;
    int count = 1;
    auto* action = qobject_cast<QAction*>(sender());
    // Only the multi-frame entry's text holds "Multi"; a call with no action sender, or from the
    // single-frame entry, captures one frame.
    if (action != nullptr && action->text().contains("Multi", Qt::CaseSensitive)) {
        count = settingWidget->GetCaptureNumber();
        isSingleFrame = false;
    }
    previewWidget->Hide();
    QMap<QString, QString> types;
    for (const QString& type : settingWidget->GetSelectedTypes()) {
        for (const SensorDataInfo& info : sensorDataInfo) {
            if (info.type == type) {
                types[type] = info.dataType;
            }
        }
    }
    // Each immediate error re-enables the button; on success it stays disabled until the status
    // slot sees the capture end or fail.
    switch (captureManager->StartCapture(types, count)) {
    case CaptureDataError:
        tipsWidget->Show(MessageType::Exception, kSubscriptionError, 0, 0, "");
        toolButton.setEnabled(true);
        break;
    case CaptureNoCamera:
        tipsWidget->Show(MessageType::Exception, kNoCamera, 0, 0, "");
        toolButton.setEnabled(true);
        break;
    case CaptureNoTopic:
        // No topic of a chosen type: the topic names are what to check.
        tipsWidget->Show(MessageType::Exception, kSubscriptionError, 0, 0, "");
        toolButton.setEnabled(true);
        break;
    default:
        tipsWidget->Show(MessageType::Progress, kCapturing, 0, 0, "");
        break;
    }
}

void CaptureMultisensorDataTool::OnSendCaptureStatusUpdate(CaptrueStatus status, int32_t percentage)
{
    switch (status) {
    case CaptureNoData:
        // Every topic stayed silent: the publishing rate is what to check.
        tipsWidget->Show(MessageType::Exception, kCaptureTimeout, 0, 0, "");
        toolButton.setEnabled(true);
        break;
    case CaptureDataError:
        tipsWidget->Show(MessageType::Exception, kCaptureTimedOut, 0, 0, "");
        toolButton.setEnabled(true);
        break;
    case CaptureRunning:
        tipsWidget->Show(MessageType::Progress, kCapturing, percentage, 0, "");
        // progressMax is 100: the button comes back once the reported percentage reaches full.
        if (percentage >= progressMax) {
            toolButton.setEnabled(true);
        }
        break;
    default:
        tipsWidget->Show(MessageType::Progress, kSynchronising, 0, 0, "");
        if (percentage >= progressMax) {
            toolButton.setEnabled(true);
        }
        break;
    }
}

void CaptureMultisensorDataTool::OnSendDataSyncFilterAndPreview()
{
    previewWidget->Clear();
    const auto stamps = captureManager->GetSyncCaptureDataHeaderStamps();
    // Example: multi-frame with 5 frames and 2 topics gives total 10; loaded starts at 5, so the
    // tips show 50 after the first topic and 100 after the second.
    const int frames = isSingleFrame ? 1 : settingWidget->GetCaptureNumber();
    const int total = frames * static_cast<int>(stamps.size());
    int loaded = frames;
    const auto& topicTypes = captureManager->TopicTypes();
    for (const auto& entry : stamps) {
        const QVector<QImage> images = captureManager->GetImages(entry.first, entry.second);
        // A topic whose image count differs from the frame count aborts the preview with the sync
        // error, leaving it cleared and hidden.
        if (images.size() != frames) {
            tipsWidget->Show(MessageType::Exception, kSyncError, 0, 0, "");
            return;
        }
        const auto type = topicTypes.find(entry.first);
        previewWidget->LoadImageView(type != topicTypes.end() ? QString::fromStdString(type->second) : QString(),
                                     QString::fromStdString(entry.first), images);
        tipsWidget->Show(MessageType::Progress, kSynchronising, total > 0 ? loaded * 100 / total : 0, 0, "");
        loaded += frames;
    }
    tipsWidget->Hide();
    previewWidget->Show();
}

void CaptureMultisensorDataTool::OnSendSave(QVector<QString> topics, const QString& dirPath)
{
    exportPath = dirPath;
    // From the Export click to the export's last report no capture may start: it would
    // destroy the handlers whose writers are still running.
    isExporting = true;
    // Only topics that have a handler are counted; the save slots compare each report against this
    // count.
    exportTopics = 0;
    for (const QString& topic : topics) {
        if (captureManager->Handler(topic.toStdString()) != nullptr) {
            ++exportTopics;
        }
    }
    exportReported = 0;
    exportFailures = 0;
    // Disables the button and both capture entries, not just the button as a capture does.
    SetCaptureEnabled(false);
    // The manager's message boxes run event loops in which the tool may be removed.
    const QPointer<CaptureMultisensorDataTool> self(this);
    const bool started = captureManager->SaveData(topics, dirPath);
    if (!self) {
        return;
    }
    if (started) {
        previewWidget->Hide();
    } else {
        // A save that did not start sends no reports, so the export is closed here.
        EndExport();
    }
}

void CaptureMultisensorDataTool::EndExport()
{
    isExporting = false;
    SetCaptureEnabled(true);
}

void CaptureMultisensorDataTool::OnSendSaveDataStatusUpdate(int32_t saveNumber, int32_t needNumber)
{
    // Every finished topic reports once with a grown count; the first report opens the export.
    if (saveNumber > 0) {
        ++exportReported;
    }
    const bool allReported = exportReported >= exportTopics;
    if (saveNumber == needNumber || (isExporting && allReported)) {
        // A failure already reported by another topic turns the final notice into that failure
        // instead of success.
        if (exportFailures == 0) {
            tipsWidget->Show(MessageType::Success, kExported, 0, 0, exportPath);
            previewWidget->Hide();
        } else {
            ShowFailure();
        }
        if (isExporting) {
            EndExport();
        }
        return;
    }
    tipsWidget->Show(MessageType::Progress, kExporting, saveNumber, needNumber, "");
}

// Shows only the directory and disk-space errors; the type argument is not used.
void CaptureMultisensorDataTool::ShowErrorByType(std::string type, SaveErrorType error, const QString& path)
{
    (void)type;
    if (error == CreateDirectoryFailed || error == DiskSpaceInsufficient) {
        tipsWidget->Show(MessageType::Exception, FailureText(error, path), 0, 0, "");
    }
}

// Shows the last stored failure; between the two branches each error value leads to exactly one
// message.
void CaptureMultisensorDataTool::ShowFailure()
{
    ShowErrorByType(failedType, failedError, failedPath);
    if (failedError != CreateDirectoryFailed && failedError != DiskSpaceInsufficient) {
        tipsWidget->Show(MessageType::Exception, FailureText(failedError, failedPath), 0, 0, "");
    }
}

void CaptureMultisensorDataTool::OnSendSaveDataFailed(const std::string& topic, SaveErrorType error,
                                                      const QString& path)
{
    const auto& topicTypes = captureManager->TopicTypes();
    const auto type = topicTypes.find(topic);
    failedType = type != topicTypes.end() ? type->second : std::string();
    failedError = error;
    failedPath = path;
    ++exportFailures;
    // A failure counts as that topic's report, so the export still ends once every topic has
    // either finished or failed.
    ++exportReported;
    ShowFailure();
    // The last topic to report ends the export with this failure on screen.
    if (isExporting && exportReported >= exportTopics) {
        EndExport();
    }
}

void CaptureMultisensorDataTool::load(const rviz::Config& config)
{
    rviz::Tool::load(config);
    QString path;
    // The null checks let load run before onInitialize; only the export path member and the style
    // are then kept.
    if (config.mapGetString("Exportpath", &path)) {
        exportPath = path;
        if (previewWidget != nullptr) {
            previewWidget->SetExportPath(exportPath);
        }
    }
    if (settingWidget != nullptr) {
        for (const SensorDataInfo& info : sensorDataInfo) {
            bool checked = false;
            if (config.mapGetBool(info.type, &checked)) {
                settingWidget->SetChecked(info.type, checked);
            }
        }
        int count = 0;
        if (config.mapGetInt("CaptureNumber", &count)) {
            settingWidget->SetCurrentCount(count);
        }
    }
    int style = 0;
    // Values outside Qt's range from ToolButtonIconOnly to ToolButtonFollowStyle are ignored,
    // leaving the current style.
    if (config.mapGetInt("ToolButtonStyle", &style) && style >= Qt::ToolButtonIconOnly &&
        style <= Qt::ToolButtonFollowStyle) {
        toolButton.setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(style));
    }
}

void CaptureMultisensorDataTool::save(rviz::Config config) const
{
    rviz::Tool::save(config);
    config.mapSetValue("Class", getClassId());
    // The preview's path is preferred to the member once the widget exists.
    config.mapSetValue("Exportpath", previewWidget != nullptr ? previewWidget->GetExportPath() : exportPath);
    if (settingWidget != nullptr) {
        for (const SensorDataInfo& info : sensorDataInfo) {
            config.mapSetValue(info.type, settingWidget->GetIsCheckedByType(info.type));
        }
        config.mapSetValue("CaptureNumber", settingWidget->GetCaptureNumber());
    }
    config.mapSetValue("ToolButtonStyle", static_cast<int>(toolButton.toolButtonStyle()));
}

} // namespace tarnview

// Registers the class with pluginlib as an rviz::Tool so rviz can create it by name.
PLUGINLIB_EXPORT_CLASS(tarnview::CaptureMultisensorDataTool, rviz::Tool)
