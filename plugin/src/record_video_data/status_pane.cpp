/*
 * Builds the floating "Recording" pane that rviz docks on the right. Its title bar holds an icon,
 * the title, a warning label and a close button. Below it, a row of three value/name pairs is
 * refreshed from DisplayStatus's signal, with Details and Stop buttons that emit DetailShowed and
 * RecordFinished(true). Each widget needs its constructor and then Initialize before Start or Show
 * is used. Start places the pane at the bottom right of the primary screen and shows it; Finished
 * hides it and clears the status. RecordEvaluateWidget advances a 0–100 progress bar on its own
 * timer between Start and Stop.
 */
#include "record_video_data/status_pane.h"

#include <QGuiApplication>
#include <QScreen>
#include <QDockWidget>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <rviz/display_context.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/window_manager_interface.h>

#include "ui_kit/close_button.h"
#include "ui_kit/icon_label.h"
#include "ui_kit/line.h"
#include "ui_kit/name_label.h"
#include "ui_kit/progress_bar.h"
#include "ui_kit/text_button.h"
#include "ui_kit/warn_label.h"

namespace tarnview {

// ---------------------------------------------------------------- status row

TipsStatusWidget::TipsStatusWidget(QWidget* parent) : QWidget(parent)
{
    // These keys must match the keys DisplayStatus sends, because RcvStatusInfo ignores any other
    // key. InitStatus builds widgets for exactly these entries.
    items_["Capacity"] = StatusItem();
    items_["Recorded/Recordable"] = StatusItem();
    items_["Write Speed"] = StatusItem();
}

void TipsStatusWidget::Initialize()
{
    // The status source is a child of this row and is destroyed with it.
    status_ = new DisplayStatus(this);
    status_->Initialize();
    layout_ = new QHBoxLayout(this);
    InitStatus();
    SetupUi();
    connect(status_, &DisplayStatus::SendStatusInfo, this, &TipsStatusWidget::RcvStatusInfo);
}

void TipsStatusWidget::InitStatus()
{
    // The map iterates in key order; the on-screen order is set explicitly in SetupUi, not by this
    // loop.
    for (auto& entry : items_) {
        StatusItem& item = entry.second;
        item.name = new NameLabel(entry.first, this);
        item.name->setFont(QFont("Ubuntu", 9));
        item.name->setAlignment(Qt::AlignCenter);
        item.value = new QLabel(this);
        item.value->setFont(QFont("Ubuntu", 11));
        item.value->setAlignment(Qt::AlignCenter);
        // The column layout has no parent until SetupUi adds it to the row.
        item.layout = new QVBoxLayout();
        item.layout->addWidget(item.value);
        item.layout->addWidget(item.name);
    }
}

void TipsStatusWidget::SetupUi()
{
    // operator[] would insert a new empty item for an unknown key; these keys always exist from
    // the constructor.
    layout_->addLayout(items_["Capacity"].layout);
    layout_->addSpacing(12);
    layout_->addWidget(new VerticalLine(this));
    layout_->addSpacing(12);
    layout_->addLayout(items_["Recorded/Recordable"].layout);
    layout_->addSpacing(12);
    layout_->addWidget(new VerticalLine(this));
    layout_->addSpacing(12);
    layout_->addLayout(items_["Write Speed"].layout);
}

void TipsStatusWidget::Start(const QString& folderPath)
{
    // Before Initialize, status_ is null and the call does nothing.
    if (status_ != nullptr) {
        status_->Start(folderPath);
    }
}

void TipsStatusWidget::Clear()
{
    if (status_ != nullptr) {
        status_->Clear();
    }
}

QString TipsStatusWidget::ValueText(const QString& key) const
{
    const auto it = items_.find(key);
    // Empty for an unknown key, or before Initialize has made the label.
    return it == items_.end() || it->second.value == nullptr ? QString() : it->second.value->text();
}

void TipsStatusWidget::RcvStatusInfo(const std::map<QString, QString>& statusInfo)
{
    // A partial map updates only the keys it carries; other values keep their previous text.
    for (const auto& entry : statusInfo) {
        const auto it = items_.find(entry.first);
        if (it != items_.end() && it->second.value != nullptr) {
            it->second.value->setText(entry.second);
        }
    }
}

// ---------------------------------------------------------------- pane

TipsRecordingWidget::TipsRecordingWidget(QWidget* parent) : FramelessWindow(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    resize(width_, height_);
    warnTexts_[CpuUsageExceeded] = "The CPU usage exceeds 80%.";
    warnTexts_[FrameTimeExceeded] = "The time taken to record a frame of data exceeds 33ms.";
    warnTexts_[BothExceeded] =
        "The CPU usage exceeds 80% and the time taken to record a frame of data exceeds 33ms.";
    // Normal maps to empty text, which clears the warning. A status not in this map leaves the
    // label as it is.
    warnTexts_[Normal] = "";
}

void TipsRecordingWidget::Initialize(rviz::DisplayContext* context)
{
    bodyLayout_ = new QVBoxLayout(this);
    recordingIcon_ = new IconLabel("url(:/record_tips_widget/icons/recording_label.png)", this);
    titleLabel_ = new QLabel("Recording", this);
    warnLabel_ = new WarnLabel(this);
    warnLabel_->SetContentVerificationFunction(&TipsRecordingWidget::VerifyTextContent);
    closeButton_ = new CloseButton(this);
    statusWidget_ = new TipsStatusWidget(this);
    statusWidget_->Initialize();
    detailsButton_ = new TextButton("Details", "bright", this);
    stopButton_ = new TextButton("Stop", "bright", this);
    detailsButton_->setFont(QFont("Ubuntu", 11));
    stopButton_->setFont(QFont("Ubuntu", 11));
    SetupUi();
    SetWidgetSize();
    InitConnection();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // This comes last because it moves the icon, title, warning label and close button into the
    // title bar built here.
    CreateTipsPanel(context);
}

void TipsRecordingWidget::SetupUi()
{
    bodyLayout_->addWidget(statusWidget_);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(detailsButton_);
    buttonRow->addSpacing(13);
    buttonRow->addWidget(stopButton_);
    bodyLayout_->addLayout(buttonRow);
}

void TipsRecordingWidget::SetWidgetSize()
{
    setMinimumSize(width_, height_);
    recordingIcon_->setFixedSize(16, 16);
    closeButton_->setFixedSize(16, 16);
}

void TipsRecordingWidget::InitConnection()
{
    // Only Stop ends the recording. The close button just hides the pane while recording goes on.
    connect(stopButton_, &QPushButton::clicked, this, [this]() { emit RecordFinished(true); });
    connect(closeButton_, &QPushButton::clicked, this, [this]() { Hide(); });
    connect(detailsButton_, &QPushButton::clicked, this, [this]() { emit DetailShowed(); });
}

void TipsRecordingWidget::CreateTipsPanel(rviz::DisplayContext* context)
{
    titleBar_ = new FramelessWindow(this);
    auto* titleRow = new QHBoxLayout(titleBar_);
    titleRow->addWidget(recordingIcon_);
    titleRow->addWidget(titleLabel_);
    titleRow->addWidget(warnLabel_);
    titleRow->addStretch();
    titleRow->addWidget(closeButton_);

    rviz::WindowManagerInterface* manager = context == nullptr ? nullptr : context->getWindowManager();
    if (manager == nullptr) {
        // No rviz window (a bare render panel): the pane cannot be docked anywhere.
        return;
    }
    // The dock that rviz creates becomes the widget's parent. It starts hidden until Start shows
    // it.
    pane_ = manager->addPane("TipsRecordingPanel", this, Qt::RightDockWidgetArea, true);
    if (pane_ == nullptr) {
        return;
    }
    pane_->setStyleSheet("QDockWidget#TipsRecordingPanel { background-color: #FFFFFF; }");
    pane_->setAttribute(Qt::WA_StyledBackground);
    // The custom bar replaces the dock's own title bar.
    pane_->setTitleBarWidget(titleBar_);
    Hide();
}

void TipsRecordingWidget::UpdateGeometry()
{
    if (pane_ == nullptr) {
        return;
    }
    // The default screen (what QDesktopWidget::screenGeometry(-1) gave, without its deprecation).
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return;
    }
    const QRect screen = primary->geometry();
    // The pane's right edge sits 8 pixels from the screen's right side and its bottom 20 pixels
    // above the screen's bottom. The coordinates are screen-absolute because the dock is made
    // floating.
    const int x = screen.width() - width_ - 8;
    const int y = screen.height() - height_ - 20;
    pane_->setFloating(true);
    pane_->setGeometry(x, y, width_, height_);
}

void TipsRecordingWidget::Start(const QString& folderPath)
{
    statusWidget_->Start(folderPath);
    Show();
}

void TipsRecordingWidget::Show()
{
    // The geometry is recomputed on every show, so a pane that was docked or moved returns to the
    // corner.
    UpdateGeometry();
    if (pane_ != nullptr) {
        pane_->show();
    }
}

void TipsRecordingWidget::Hide()
{
    if (pane_ != nullptr) {
        pane_->hide();
    }
}

void TipsRecordingWidget::Finished()
{
    // Hiding comes first, then the status is stopped and cleared through DisplayStatus.
    Hide();
    statusWidget_->Clear();
}

void TipsRecordingWidget::UpdateWarnLabel(const DetectedStatus& status)
{
    const auto it = warnTexts_.find(status);
    if (it != warnTexts_.end()) {
        warnLabel_->OnTextChanged(it->second);
    }
}

// ---------------------------------------------------------------- evaluation progress

RecordEvaluateWidget::RecordEvaluateWidget(QWidget* parent) : QWidget(parent) {}

void RecordEvaluateWidget::Initialize()
{
    titleLabel_ = new QLabel("Evaluating the recording performance", this);
    progressText_ = new NameLabel("0% evaluated. The evaluation will be completed in 10s", this);
    progressBar_ = new ProgressBar(this);
    progressBar_->setFixedWidth(320);
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 100);
    SetupUi();
    timer_ = new QTimer(this);
    timer_->setInterval(stepMs_);
    connect(timer_, &QTimer::timeout, this, &RecordEvaluateWidget::UpdateProgress);
}

void RecordEvaluateWidget::SetupUi()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel_);
    layout->addSpacing(12);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(progressText_);
    column->addWidget(progressBar_);
    layout->addLayout(column);
}

void RecordEvaluateWidget::Start(int durationMs)
{
    durationMs_ = durationMs;
    elapsedMs_ = 0;
    // The first update runs at once, so the bar already shows one step. For example, a step of 100
    // and a duration of 10000 show 1% and 9 s.
    UpdateProgress();
    if (timer_ != nullptr) {
        timer_->start();
    }
}

void RecordEvaluateWidget::Stop()
{
    if (timer_ != nullptr) {
        timer_->stop();
    }
}

void RecordEvaluateWidget::UpdateProgress()
{
    elapsedMs_ += stepMs_;
    // At or past the duration, the bar keeps its last value while the timer runs on until Stop. A
    // duration of zero or less returns here, so the division below never sees zero.
    if (elapsedMs_ >= durationMs_ || progressBar_ == nullptr) {
        return;
    }
    // The 64-bit product keeps elapsed x 100 from overflowing for long durations.
    const int percent = static_cast<int>(static_cast<long long>(elapsedMs_) * 100 / durationMs_);
    // Integer division truncates, so 9900 ms left shows as 9 s.
    const int remaining = (durationMs_ - elapsedMs_) / msPerSecond_;
    progressBar_->setValue(percent);
    progressText_->setText(
        QString("%1% evaluated. The evaluation will be completed in %2s.").arg(percent).arg(remaining));
}

QString RecordEvaluateWidget::ProgressText() const
{
    return progressText_ == nullptr ? QString() : progressText_->text();
}

int RecordEvaluateWidget::ProgressValue() const
{
    return progressBar_ == nullptr ? 0 : progressBar_->value();
}

bool RecordEvaluateWidget::IsTimerActive() const
{
    return timer_ != nullptr && timer_->isActive();
}

}  // namespace tarnview
