#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_CAPTURE_MULTISENSOR_DATA_TOOL_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_CAPTURE_MULTISENSOR_DATA_TOOL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QVector>
#include <rviz/tool.h>

#include "capture_multisensor_data/capture_data_manager.h"

class QAction;
class QMenu;
class QToolBar;

namespace rviz {
class ToolManager;
}

namespace tarnview {

class PreviewWidget;
class SettingWidget;
class TipsWidget;

// One sensor type of the capture: its topics' message type, its text in the settings and
// the factory of its handlers.
struct SensorDataInfo {
    QString type;
    QString dataType;
    QString description;
    std::function<std::unique_ptr<DataHandlerBase>()> createHandler;
};

// rviz tool that captures camera frames and lidar clouds: instead of a plain toolbar entry
// it shows a button whose menu starts a single- or multi-frame capture or opens the
// settings. Everything runs on the GUI thread.
class CaptureMultisensorDataTool : public rviz::Tool {
    Q_OBJECT
public:
    CaptureMultisensorDataTool();
    ~CaptureMultisensorDataTool() override;

    void activate() override;
    void deactivate() override;
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;
    void onInitialize() override;

    void GetToolButtonStyle();
    void ShowErrorByType(std::string type, SaveErrorType error, const QString& path);

    static const std::vector<SensorDataInfo> sensorDataInfo;

    QToolButton& ToolButton() { return toolButton; }
    QAction* SingleFrameAction() const { return singleFrameAction; }
    QAction* MultiFrameAction() const { return multiFrameAction; }
    QAction* SettingAction() const { return settingAction; }
    SettingWidget* Settings() const { return settingWidget; }
    PreviewWidget* Preview() const { return previewWidget; }
    TipsWidget* Tips() const { return tipsWidget; }
    CaptureDataManager* Manager() const { return captureManager; }
    bool IsExporting() const { return isExporting; }

public slots:
    void OnToolAdded(rviz::Tool* tool);
    void OnSendMultiFrameCapture();
    void OnSendSettingAction();
    void OnSendCaptureStatusUpdate(CaptrueStatus status, int32_t percentage);
    void OnSendSaveDataStatusUpdate(int32_t saveNumber, int32_t needNumber);
    void OnSendSaveDataFailed(const std::string& topic, SaveErrorType error, const QString& path);
    void OnSendDataSyncFilterAndPreview();
    void OnSendSave(QVector<QString> topics, const QString& dirPath);
    void SetToolButtonStyle();

private:
    QWidget* MainWindow() const;
    // The button and both capture entries: off from a capture request or an Export click
    // until the capture or the export has ended.
    void SetCaptureEnabled(bool enabled);
    void EndExport();
    void ShowFailure();

    rviz::ToolManager* toolManager = nullptr;
    const QStringList styleNames {"Icon only", "Text only", "Text beside icon", "Text under icon"};
    SettingWidget* settingWidget = nullptr;
    CaptureDataManager* captureManager = nullptr;
    PreviewWidget* previewWidget = nullptr;
    TipsWidget* tipsWidget = nullptr;
    QToolButton toolButton;
    QAction* toolbarAction = nullptr;
    bool isSingleFrame = false;
    QString exportPath;
    const int32_t progressMax = 100;

    std::unique_ptr<QMenu> captureMenu;
    QAction* singleFrameAction = nullptr;
    QAction* multiFrameAction = nullptr;
    QAction* settingAction = nullptr;
    QPointer<QToolBar> toolBar;
    QPointer<QAction> buttonAction;  // the toolbar's entry holding the button

    // The export in progress: topics that still have to report, and the last failure.
    bool isExporting = false;
    int exportTopics = 0;
    int exportReported = 0;
    int exportFailures = 0;
    std::string failedType;
    SaveErrorType failedError = CreateDirectoryFailed;
    QString failedPath;
};

} // namespace tarnview

#endif
