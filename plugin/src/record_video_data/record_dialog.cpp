/*
 * Builds the recording dialog and the object that owns it. RecordCenterWidget lays out the task
 * name, resolution, format, NVIDIA and skip-evaluation options, the preview grid, the save path
 * with its free space, and the Cancel and Record buttons. Show switches it between the editable
 * preview form and a read-only details view. The Record button is enabled only while the free
 * space is known and non-zero after the shift by 30 bits, some window is checked, the task name
 * has no warning and a path is set. While an evaluation runs, Cancel or closing asks for
 * confirmation, and Yes emits SendCancelSignal. RecordWidget forwards its calls to the dialog when
 * one exists and turns the dialog's signals into RecordStarted, carrying a RecordMsg of the chosen
 * settings, or EvaluateCanceled.
 */
#include "record_video_data/record_dialog.h"

#include <memory>

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "record_video_data/encoders.h"
#include "record_video_data/preview_grid.h"
#include "record_video_data/status_pane.h"
#include "record_video_data/status_sources.h"
#include "ui_kit/check_box.h"
#include "ui_kit/combo_box.h"
#include "ui_kit/dir_browse_button.h"
#include "ui_kit/icon_label.h"
#include "ui_kit/line.h"
#include "ui_kit/line_edit.h"
#include "ui_kit/line_edit_with_warn_label.h"
#include "ui_kit/name_label.h"
#include "ui_kit/primary_button.h"
#include "ui_kit/secondary_button.h"

namespace tarnview {

namespace {
// Format of the date label, which GetTaskName appends to the task name after an underscore.
const QString kDateFormat = "yyyy-MM-dd_hh:mm:ss";
const QString kLowCapacityTip =
    "The memory capacity is less than 1 GB. Please clear the space and restart recording.";
const QString kUnknownCapacityTip =
    "The free space of the selected directory cannot be determined. The directory cannot be used for recording.";
// Applied as the name field's maximum length.
constexpr int kTaskNameMaxLength = 50;
}  // namespace

RecordCenterWidget::RecordCenterWidget(QWidget* parent) : QDialog(parent)
{
    // Items appear in this order, so 1080P is the initial choice.
    resolutionItems_ << "1080P" << "720P" << "480P";
    formatItems_ << "MP4";
    stopEvaluationText_ =
        "Recording performance is being evaluated. Clicking<br><b>Yes</b> will stop the evaluation. "
        "<b>Are you sure you</b><br><b>want to stop the evaluation?</b>";
    closeWindowText_ =
        "Recording performance is being evaluated. Clicking <b>Yes</b><br>will stop the evaluation and "
        "close the evaluation window.<br><b>Are you sure you want to close the window?</b>";
}

void RecordCenterWidget::Initialize()
{
    // Must run once after construction: every widget is created here before SetupUi places them
    // and SetConnect wires them.
    mainLayout_ = new QVBoxLayout(this);
    bottomArea_ = new QWidget(this);
    taskLabel_ = new NameLabel("Task Name", this);
    taskNameEdit_ = new LineEditWithWarnLabel(this);
    dateLabel_ = new NameLabel(this);
    fullNameEdit_ = new LineEdit(this);
    resolutionLabel_ = new NameLabel("Resolution", this);
    resolutionBox_ = new ComboBox(this);
    resolutionBox_->addItems(resolutionItems_);
    formatLabel_ = new NameLabel("Format", this);
    formatBox_ = new ComboBox(this);
    formatBox_->addItems(formatItems_);
    // Builds the NVIDIA and skip rows that SetMenuUi later adds to its layout.
    InitCheckModule();
    countLabel_ = new QLabel("Recording window selected(0/0)", this);
    upperLine_ = new HorizontalLine(this);
    grid_ = new DisplayGridWidget(this);
    grid_->Initialize();
    // The path row, evaluation status and buttons are children of bottomArea_, so hiding
    // bottomArea_ in the details view hides them all.
    lowerLine_ = new HorizontalLine(bottomArea_);
    pathLabel_ = new NameLabel("Save To", bottomArea_);
    pathEdit_ = new LineEdit(bottomArea_);
    pathEdit_->setReadOnly(true);
    // The home directory's Downloads folder is the initial save path.
    pathEdit_->setText(QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Downloads");
    detailPathLabel_ = new NameLabel("Save To", this);
    detailPathEdit_ = new LineEdit(this);
    browseButton_ = new DirBrowseButton(bottomArea_);
    capacityLabel_ = new NameLabel(bottomArea_);
    evaluateWidget_ = new RecordEvaluateWidget(bottomArea_);
    evaluateWidget_->Initialize();
    evaluateWidget_->hide();
    cancelButton_ = new SecondaryButton("Cancel", bottomArea_);
    recordButton_ = new PrimaryButton("Record", bottomArea_);
    // Stays disabled until ApplyRecordRule finds every condition met.
    recordButton_->setEnabled(false);

    InitConfirmBox();
    SetupUi();
    SetConnect();
    SetWidgetSize();
    setWindowTitle("Record Video");
    setStyleSheet("font-size: 12px");
    // Measures the default path's free space and sets the Record button's tool tip accordingly.
    UpdateCapacityValue();
}

void RecordCenterWidget::InitCheckModule()
{
    nvidiaBox_ = new CheckBox(this);
    nvidiaLabel_ = new QLabel("Enable nvidia encoder", this);
    nvidiaIcon_ = new IconLabel("url(:/ui_kit_1_5/icons/illustrate.svg)", this);
    nvidiaIcon_->SetToolTip(
        "Enabling the Nvidia encoder improves recording performance, but results in large file sizes.");
    nvidiaRow_ = new QHBoxLayout();
    nvidiaRow_->addWidget(nvidiaBox_);
    nvidiaRow_->addWidget(nvidiaLabel_);
    nvidiaRow_->addWidget(nvidiaIcon_);

    skipBox_ = new CheckBox(this);
    skipLabel_ = new QLabel("Skip evaluation", this);
    skipIcon_ = new IconLabel("url(:/ui_kit_1_5/icons/illustrate.svg)", this);
    skipIcon_->SetToolTip("Skip the video recording evaluation process.");
    skipRow_ = new QHBoxLayout();
    skipRow_->addWidget(skipBox_);
    skipRow_->addWidget(skipLabel_);
    skipRow_->addWidget(skipIcon_);
    CheckNvEncoderSupported();
}

void RecordCenterWidget::CheckNvEncoderSupported()
{
    // A temporary encoder is created only to ask whether hardware encoding is available; the
    // answer is cached in nvidiaSupported_, which SetConfigWidgetStatus also reads.
    auto probe = std::make_unique<NvEncoder>();
    nvidiaSupported_ = probe->IsEncoderSupported();
    probe.reset();
    if (nvidiaSupported_) {
        return;
    }
    // The box is disabled and its label greyed so the option cannot be chosen.
    nvidiaBox_->setEnabled(false);
    QPalette palette = nvidiaLabel_->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, QColor("#CCCCCC"));
    nvidiaLabel_->setPalette(palette);
}

void RecordCenterWidget::InitConfirmBox()
{
    // One message box is reused; ExecNoticeBox sets its text on each use.
    noticeBox_ = new QMessageBox(QMessageBox::Question, "Notice", "", QMessageBox::Yes | QMessageBox::No, this,
                                 Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

void RecordCenterWidget::SetupUi()
{
    // Widgets are added in their visual order, top to bottom.
    mainLayout_->setContentsMargins(16, 16, 16, 16);
    SetTaskUi();
    SetMenuUi();
    mainLayout_->addWidget(countLabel_);
    mainLayout_->addWidget(upperLine_);
    mainLayout_->addWidget(grid_);
    mainLayout_->addStretch();
    SetFileUi();
    SetBtnUi();
    mainLayout_->addWidget(bottomArea_);
}

void RecordCenterWidget::SetTaskUi()
{
    auto* row = new QHBoxLayout();
    row->addWidget(taskLabel_);
    row->addWidget(taskNameEdit_);
    // fullNameEdit_ shares the row but is hidden here; the details view shows it in place of the
    // name field and date.
    row->addWidget(fullNameEdit_);
    row->addStretch();
    row->addWidget(dateLabel_);
    taskNameEdit_->setPlaceholderText("Please enter a task name");
    taskNameEdit_->setMaxLength(kTaskNameMaxLength);
    fullNameEdit_->hide();
    mainLayout_->addLayout(row);
}

void RecordCenterWidget::SetMenuUi()
{
    auto* row = new QHBoxLayout();
    row->addWidget(resolutionLabel_);
    row->addWidget(resolutionBox_);
    row->addWidget(formatLabel_);
    row->addWidget(formatBox_);
    row->addLayout(nvidiaRow_);
    row->addLayout(skipRow_);
    row->addWidget(detailPathLabel_);
    row->addWidget(detailPathEdit_);
    row->addStretch();
    detailPathLabel_->hide();
    detailPathEdit_->hide();
    mainLayout_->addLayout(row);
}

void RecordCenterWidget::SetFileUi()
{
    // Constructing the layout with bottomArea_ installs it as that widget's layout, which SetBtnUi
    // reads back, so SetFileUi must run first.
    auto* area = new QVBoxLayout(bottomArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(lowerLine_);
    auto* fileRow = new QHBoxLayout();
    fileRow->addWidget(pathLabel_);
    fileRow->addWidget(pathEdit_);
    fileRow->addWidget(browseButton_);
    fileRow->addWidget(capacityLabel_);
    fileRow->addStretch();
    area->addLayout(fileRow);
}

void RecordCenterWidget::SetBtnUi()
{
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addWidget(evaluateWidget_);
    buttonRow->addStretch();
    buttonRow->addWidget(cancelButton_);
    buttonRow->addWidget(recordButton_);
    static_cast<QVBoxLayout*>(bottomArea_->layout())->addLayout(buttonRow);
}

void RecordCenterWidget::SetConnect()
{
    // The field's own warning slot was connected first, so HasWarning is current here.
    connect(taskNameEdit_, &QLineEdit::textChanged, this, [this](const QString&) { ApplyRecordRule(); });
    // VerifyCmdContent is given to the name field as its content check.
    taskNameEdit_->SetContentVerificationFunction(&RecordCenterWidget::VerifyCmdContent);
    connect(browseButton_, &DirBrowseButton::SendFilePath, this, &RecordCenterWidget::OnFilePath);
    connect(grid_, &DisplayGridWidget::SendVideoCheckedStatus, this, &RecordCenterWidget::RecvExportStatus);
    connect(recordButton_, &QPushButton::clicked, this, [this]() { emit SendRecordBtnSignal(); });
    // When no evaluation runs, Cancel closes the dialog; during one it only asks whether to stop
    // the evaluation and keeps the window.
    connect(cancelButton_, &QPushButton::clicked, this, [this]() { ExecNoticeBox(false); });
}

void RecordCenterWidget::SetWidgetSize()
{
    // Fixed pixel sizes; the dialog cannot be resized.
    setFixedSize(776, 640);
    taskNameEdit_->setFixedSize(538, 24);
    fullNameEdit_->setFixedSize(657, 24);
    resolutionBox_->setFixedSize(120, 24);
    formatBox_->setFixedSize(120, 24);
    detailPathEdit_->setFixedSize(270, 24);
    pathEdit_->setFixedSize(540, 24);
    browseButton_->setFixedSize(24, 24);
    cancelButton_->setFixedSize(80, 24);
    recordButton_->setFixedSize(80, 24);
}

QString RecordCenterWidget::VerifyCmdContent(const QString& text)
{
    // An empty QString means the text is accepted; any other return value is the warning text.
    if (text.isEmpty()) {
        return "No content.";
    }
    for (const QChar c : text) {
        // isLetterOrNumber also accepts non-Latin letters and digits: "run_01" passes, while "run
        // 01" fails on the space.
        if (!c.isLetterOrNumber() && c != QChar('_') && c != QChar('-')) {
            return "The command name can contain only letters, digits, _, -";
        }
    }
    return QString();
}

void RecordCenterWidget::OnFilePath(const QString& path)
{
    pathEdit_->setText(path);
    // The free space belongs to the chosen directory, so it is measured again for it.
    UpdateCapacityValue();
    // The new free space may change whether Record is allowed.
    ApplyRecordRule();
}

void RecordCenterWidget::SetRecordToolTip(const QString& text)
{
    // Kept in recordToolTip_ as well as set on the button.
    recordToolTip_ = text;
    recordButton_->SetToolTip(text);
}

void RecordCenterWidget::UpdateCapacityValue()
{
    const QString path = pathEdit_->text();
    // An empty or unmeasurable path counts as zero capacity, which disables Record.
    if (path.isEmpty() || !InquireStatus::IsCapacityKnown(path)) {
        capacityGb_ = 0;
        capacityLabel_->setText("Capacity: unknown");
        SetRecordToolTip(kUnknownCapacityTip);
        return;
    }
    // The shift divides by 2^30 and drops the remainder: 3.5 * 2^30 gives 3, and anything below
    // 2^30 gives 0, which shows the low-capacity tip and disables Record.
    capacityGb_ = InquireStatus::GetCapacityInBit(path) >> 30;
    capacityLabel_->setText(QString("Capacity: %1GB").arg(capacityGb_));
    SetRecordToolTip(capacityGb_ == 0 ? kLowCapacityTip : QString());
}

void RecordCenterWidget::UpdateCmdDate()
{
    // The date becomes part of the task name, so it is refreshed each time the dialog is prepared.
    dateLabel_->setText(QDateTime::currentDateTime().toString(kDateFormat));
}

void RecordCenterWidget::SetRecordBtnEnabled(int checkedCount, bool hasWarning, bool pathEmpty)
{
    // All four conditions must hold.
    recordButton_->setEnabled(capacityGb_ != 0 && checkedCount != 0 && !hasWarning && !pathEmpty);
}

void RecordCenterWidget::ApplyRecordRule()
{
    // Uses the last checked count the grid reported.
    SetRecordBtnEnabled(checkedCount_, taskNameEdit_->HasWarning(), pathEdit_->text().isEmpty());
}

void RecordCenterWidget::RecvExportStatus(int count)
{
    checkedCount_ = count;
    // Shows the checked windows out of all tiles in the grid.
    countLabel_->setText(QString("Recording window selected(%1/%2)").arg(count).arg(grid_->GetTileCount()));
    ApplyRecordRule();
}

void RecordCenterWidget::Show(const ShowStatus& status)
{
    const bool preview = status == Preview;
    if (preview) {
        setWindowTitle("Record Video");
    } else {
        countLabel_->setText("Recording window");
        setWindowTitle("Details");
    }
    if (preview) {
        grid_->UpdateAllVideoImage();
    } else {
        grid_->UpdateCheckedVideoImage();
    }
    // The details name joins the task name and date without the underscore that GetTaskName puts
    // between them.
    fullNameEdit_->setText(taskNameEdit_->text() + dateLabel_->text());
    detailPathEdit_->setText(pathEdit_->text());

    taskNameEdit_->setVisible(preview);
    dateLabel_->setVisible(preview);
    bottomArea_->setVisible(preview);
    // The encoder and skip options are hidden in the details view.
    for (QWidget* widget : {static_cast<QWidget*>(nvidiaBox_), static_cast<QWidget*>(nvidiaLabel_),
                            static_cast<QWidget*>(nvidiaIcon_), static_cast<QWidget*>(skipBox_),
                            static_cast<QWidget*>(skipLabel_), static_cast<QWidget*>(skipIcon_)}) {
        widget->setVisible(preview);
    }
    fullNameEdit_->setVisible(!preview);
    detailPathLabel_->setVisible(!preview);
    detailPathEdit_->setVisible(!preview);
    // The details fields are shown read-only.
    fullNameEdit_->setEnabled(false);
    detailPathLabel_->setEnabled(false);
    detailPathEdit_->setEnabled(false);
    // Resolution and format stay visible but can be changed only in the preview form.
    resolutionBox_->setEnabled(preview);
    formatBox_->setEnabled(preview);
}

void RecordCenterWidget::Hide()
{
    // The confirmation box is hidden too; if it was waiting in exec, that ends its loop with no
    // button result.
    noticeBox_->hide();
    hide();
}

void RecordCenterWidget::SetConfigWidgetStatus(bool enabled)
{
    grid_->setEnabled(enabled);
    taskNameEdit_->setEnabled(enabled);
    resolutionBox_->setEnabled(enabled);
    formatBox_->setEnabled(enabled);
    // The NVIDIA box is re-enabled only on machines whose encoder probe succeeded.
    nvidiaBox_->setEnabled(enabled && nvidiaSupported_);
    skipBox_->setEnabled(enabled);
    browseButton_->setEnabled(enabled);
    recordButton_->setEnabled(enabled);
}

void RecordCenterWidget::ClearVideoImage()
{
    grid_->ClearVideoImage();
}

void RecordCenterWidget::LoadVideoView(const QString& dataType, const QString& topic, const QImage& image)
{
    grid_->LoadVideoView(dataType, topic, image);
}

void RecordCenterWidget::UpdateEvaluationStatus(bool evaluating, int durationMs)
{
    if (evaluating) {
        evaluateWidget_->Start(durationMs);
        evaluateWidget_->show();
        return;
    }
    evaluateWidget_->Stop();
    evaluateWidget_->hide();
    // Also hides a pending confirmation box, so its exec returns without Yes and nothing is
    // stopped twice.
    noticeBox_->hide();
}

bool RecordCenterWidget::IsRecordEvaluating() const
{
    // Whether an evaluation is running is judged only by the status widget's visibility, which
    // UpdateEvaluationStatus alone switches.
    return !evaluateWidget_->isHidden();
}

QString RecordCenterWidget::GetRecordResolution() const
{
    return resolutionBox_->currentText();
}

QString RecordCenterWidget::GetRecordFormat() const
{
    return formatBox_->currentText();
}

QString RecordCenterWidget::GetRecordPath() const
{
    return pathEdit_->text();
}

QString RecordCenterWidget::GetTaskName() const
{
    // The task name and date are joined with an underscore.
    return taskNameEdit_->text() + "_" + dateLabel_->text();
}

bool RecordCenterWidget::GetNvidiaCheckedStatus() const
{
    return nvidiaBox_->isChecked();
}

bool RecordCenterWidget::GetSkipCheckedStatus() const
{
    return skipBox_->isChecked();
}

QVector<QString> RecordCenterWidget::GetVideoImageTopics() const
{
    return grid_->GetVideoImageTopics();
}

void RecordCenterWidget::reject()
{
    // Escape and the window's close button go through the confirmation path, asking to close the
    // window.
    ExecNoticeBox(true);
}

void RecordCenterWidget::ExecNoticeBox(bool closeWindow)
{
    // Without a running evaluation the dialog closes right away.
    if (!IsRecordEvaluating()) {
        QDialog::reject();
        return;
    }
    // Remembered so that StopEvaluation knows whether to hide the window after Yes.
    closeAfterConfirmation_ = closeWindow;
    noticeBox_->setText(closeWindow ? closeWindowText_ : stopEvaluationText_);
    // Hidden by the end of the evaluation, no button was clicked (the result stays 0): nothing to stop.
    if (noticeBox_->exec() == QMessageBox::Yes) {
        StopEvaluation();
    }
}

void RecordCenterWidget::StopEvaluation()
{
    // The status is reset and the controls re-enabled before the signal, so receivers find the
    // dialog already idle.
    UpdateEvaluationStatus(false, 0);
    SetConfigWidgetStatus(true);
    noticeBox_->hide();
    if (closeAfterConfirmation_) {
        hide();
    }
    emit SendCancelSignal();
}

RecordWidget::RecordWidget(QObject* parent) : QObject(parent) {}

RecordWidget::~RecordWidget()
{
    // The dialog has no parent, so it is deleted here.
    delete dialog_;
}

void RecordWidget::Initialize()
{
    // A second Initialize replaces the existing dialog.
    delete dialog_;
    dialog_ = new RecordCenterWidget(nullptr);
    dialog_->setWindowFlags(Qt::Dialog);
    dialog_->Initialize();
    connect(dialog_, &RecordCenterWidget::SendRecordBtnSignal, this,
            [this]() { emit RecordStarted(ConstructRecordMsg()); });
    connect(dialog_, &RecordCenterWidget::SendCancelSignal, this, [this]() { emit EvaluateCanceled(); });
}

void RecordWidget::Show(ShowStatus status)
{
    if (dialog_ == nullptr) {
        return;
    }
    dialog_->Show(status);
    // exec blocks until the dialog closes.
    dialog_->exec();
}

void RecordWidget::Hide()
{
    if (dialog_ != nullptr) {
        dialog_->Hide();
    }
}

void RecordWidget::SetConfigWidgetStatus(bool enabled)
{
    if (dialog_ != nullptr) {
        dialog_->SetConfigWidgetStatus(enabled);
    }
}

void RecordWidget::Clear()
{
    if (dialog_ != nullptr) {
        dialog_->ClearVideoImage();
    }
}

void RecordWidget::UpdateEvaluationStatus(bool evaluating, int durationMs)
{
    if (dialog_ != nullptr) {
        dialog_->UpdateEvaluationStatus(evaluating, durationMs);
    }
}

void RecordWidget::LoadVideoView(const QString& dataType, const QString& topic, const QImage& image)
{
    if (dialog_ != nullptr) {
        dialog_->LoadVideoView(dataType, topic, image);
    }
}

void RecordWidget::UpdateCenterWidget()
{
    if (dialog_ != nullptr) {
        dialog_->UpdateCmdDate();
        dialog_->UpdateCapacityValue();
    }
}

RecordMsg RecordWidget::ConstructRecordMsg() const
{
    RecordMsg msg;
    if (dialog_ == nullptr) {
        // Without a dialog, a default-constructed message is returned.
        return msg;
    }
    msg.recordResolution = dialog_->GetRecordResolution();
    msg.recordFormat = dialog_->GetRecordFormat();
    msg.recordPath = dialog_->GetRecordPath();
    msg.taskName = dialog_->GetTaskName();
    msg.nvidiaChecked = dialog_->GetNvidiaCheckedStatus();
    msg.skipChecked = dialog_->GetSkipCheckedStatus();
    msg.videoImageTopics = dialog_->GetVideoImageTopics();
    return msg;
}

}  // namespace tarnview
