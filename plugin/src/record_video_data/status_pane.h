/*
 * Declares the widgets of the recording pane. TipsStatusWidget is the status row: it holds a
 * DisplayStatus pointer, returned by Source(), and its RcvStatusInfo slot takes the same
 * key-to-text map that DisplayStatus::SendStatusInfo emits, with one StatusItem per key in items_.
 * TipsRecordingWidget is the frameless window around that row, with a title, a warning label, a
 * close button and details and stop buttons. Its UpdateWarnLabel slot takes the DetectedStatus
 * that DetectorStatus::StatusUpdated emits, and it reports the end of a recording through
 * RecordFinished. RecordEvaluateWidget shows a progress bar driven by its own QTimer between Start
 * and Stop.
 */
#ifndef TARNVIEW_RECORD_VIDEO_DATA_STATUS_PANE_H
#define TARNVIEW_RECORD_VIDEO_DATA_STATUS_PANE_H

// The floating pane shown while a recording runs, its status row, and the progress
// row of the recording performance evaluation. GUI thread only.
#include <map>

#include <QString>
#include <QWidget>

#include "record_video_data/status_sources.h"
#include "ui_kit/frameless_window.h"

class CloseButton;
class IconLabel;
class NameLabel;
class ProgressBar;
class TextButton;
class WarnLabel;
class QDockWidget;
class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace rviz {
class DisplayContext;
}

namespace tarnview {

class TipsStatusWidget : public QWidget {
    Q_OBJECT
public:
    // The widgets of one status key: a name label, a value label and the vertical layout that
    // holds them.
    struct StatusItem {
        NameLabel* name = nullptr;
        QLabel* value = nullptr;
        QVBoxLayout* layout = nullptr;
    };

    explicit TipsStatusWidget(QWidget* parent = nullptr);
    ~TipsStatusWidget() override = default;

    void Initialize();
    void Start(const QString& folderPath);
    void Clear();
    DisplayStatus* Source() const { return status_; }
    QString ValueText(const QString& key) const;

public slots:
    void RcvStatusInfo(const std::map<QString, QString>& statusInfo);

private:
    void InitStatus();
    void SetupUi();

    QHBoxLayout* layout_ = nullptr;
    DisplayStatus* status_ = nullptr;
    std::map<QString, StatusItem> items_;
};

class TipsRecordingWidget : public FramelessWindow {
    Q_OBJECT
public:
    explicit TipsRecordingWidget(QWidget* parent = nullptr);
    ~TipsRecordingWidget() override = default;

    void Initialize(rviz::DisplayContext* context);
    void Start(const QString& folderPath);
    void Show();
    void Hide();
    void Finished();
    // Returns its argument unchanged.
    static QString VerifyTextContent(const QString& text) { return text; }

    QDockWidget* Pane() const { return pane_; }
    TipsStatusWidget* StatusWidget() const { return statusWidget_; }
    WarnLabel* WarningIcon() const { return warnLabel_; }
    CloseButton* CloseBtn() const { return closeButton_; }
    TextButton* DetailsButton() const { return detailsButton_; }
    TextButton* StopButton() const { return stopButton_; }

public slots:
    void UpdateWarnLabel(const DetectedStatus& status);

signals:
    void RecordFinished(bool isRecordSuccess);
    void DetailShowed();

private:
    void SetupUi();
    void SetWidgetSize();
    void InitConnection();
    void CreateTipsPanel(rviz::DisplayContext* context);
    void UpdateGeometry();

    QDockWidget* pane_ = nullptr;
    FramelessWindow* titleBar_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    IconLabel* recordingIcon_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    WarnLabel* warnLabel_ = nullptr;
    CloseButton* closeButton_ = nullptr;
    TipsStatusWidget* statusWidget_ = nullptr;
    TextButton* detailsButton_ = nullptr;
    TextButton* stopButton_ = nullptr;
    // Both sizes are const, so every instance gets 380 by 112.
    const int width_ = 380;
    const int height_ = 112;
    std::map<DetectedStatus, QString> warnTexts_;
};

class RecordEvaluateWidget : public QWidget {
    Q_OBJECT
public:
    explicit RecordEvaluateWidget(QWidget* parent = nullptr);
    ~RecordEvaluateWidget() override = default;

    void Initialize();
    void Start(int durationMs);
    void Stop();
    void UpdateProgress();

    QString ProgressText() const;
    int ProgressValue() const;
    bool IsTimerActive() const;

private:
    void SetupUi();

    QTimer* timer_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    NameLabel* progressText_ = nullptr;
    ProgressBar* progressBar_ = nullptr;
    // Milliseconds, like the argument of Start.
    int durationMs_ = 0;
    int elapsedMs_ = 0;
    const int stepMs_ = 200;
    const int msPerSecond_ = 1000;
};

}  // namespace tarnview

#endif  // TARNVIEW_RECORD_VIDEO_DATA_STATUS_PANE_H
