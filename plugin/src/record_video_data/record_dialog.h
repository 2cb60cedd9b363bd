/*
 * Declares the record dialog, a wrapper object that owns it, the request they produce and the mode
 * they open in. RecordWidget holds a RecordCenterWidget and is the only part the recording tool
 * connects to: the tool feeds it preview images and evaluation state, and on Record it emits
 * RecordStarted carrying a RecordMsg. The dialog exposes its child widgets through const
 * accessors, and its private SetXxxUi and SetConnect helpers build and wire the layout. RecordMsg
 * is registered as a Qt metatype at the end, so it can travel by value through signals.
 */
#ifndef TARNVIEW_RECORD_VIDEO_DATA_RECORD_DIALOG_H
#define TARNVIEW_RECORD_VIDEO_DATA_RECORD_DIALOG_H

// The record dialog: preview tiles, task name, resolution, format, encoder and
// evaluation options and the target directory; turns "Record" into a RecordMsg.
// GUI thread only.
#include <cstdint>

#include <QDialog>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Only pointers to these widget classes are stored, so forward declarations keep their headers out
// of every file that includes this one.
class CheckBox;
class ComboBox;
class DirBrowseButton;
class IconLabel;
class LineEdit;
class LineEditWithWarnLabel;
class NameLabel;
class PrimaryButton;
class SecondaryButton;
class HorizontalLine;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace tarnview {

// Unlike the global forward declarations above, these two are declared inside tarnview and so name
// tarnview types.
class DisplayGridWidget;
class RecordEvaluateWidget;

// The recording request that the dialog hands to the recording tool.
struct RecordMsg {
    // The recording tool looks this text up in its resolution table, for example "1080P" becomes
    // 1920 x 1080, and refuses any text not in that table.
    QString recordResolution;
    QString recordFormat;
    // The tool joins this and taskName as "<recordPath>/<taskName>" to get the recording folder,
    // for example "/data" and "run1" give "/data/run1".
    QString recordPath;
    QString taskName;
    // Passed on both to the evaluator and to the recording start.
    bool nvidiaChecked = false;
    // When true, the tool skips the evaluation and starts recording straight away.
    bool skipChecked = false;
    // Handed to the data manager as its performance vector before any evaluation or recording
    // starts.
    QVector<QString> videoImageTopics;
};

// Preview is used once a preview capture has finished, and Detail when the recording pane asks for
// details.
enum ShowStatus {
    Preview = 0,
    Detail = 1,
};

// The dialog is a QDialog, so reject(), the target of Esc and of closing the window, is overridden
// below to run its own handling.
class RecordCenterWidget : public QDialog {
    Q_OBJECT
public:
    explicit RecordCenterWidget(QWidget* parent = nullptr);
    ~RecordCenterWidget() override = default;

    void Initialize();
    void Show(const ShowStatus& status);
    void Hide();
    void SetConfigWidgetStatus(bool enabled);
    void ClearVideoImage();
    // Takes the data type, topic and preview image for one tile; the tool calls it once for each
    // topic that has a non-null preview.
    void LoadVideoView(const QString& dataType, const QString& topic, const QImage& image);
    void UpdateCmdDate();
    void UpdateCapacityValue();
    // Called with true and the evaluator's average evaluation time when an evaluation starts, and
    // with false and 0 when it ends.
    void UpdateEvaluationStatus(bool evaluating, int durationMs);
    bool IsRecordEvaluating() const;

    QString GetRecordResolution() const;
    QString GetRecordFormat() const;
    QString GetRecordPath() const;
    QString GetTaskName() const;
    bool GetNvidiaCheckedStatus() const;
    bool GetSkipCheckedStatus() const;
    QVector<QString> GetVideoImageTopics() const;

    // Static, so a text can be checked without a dialog instance.
    static QString VerifyCmdContent(const QString& text);
    void SetRecordBtnEnabled(int checkedCount, bool hasWarning, bool pathEmpty);
    void ExecNoticeBox(bool closeWindow);

    // Widgets, for the recording tool's tests and screenshots.
    LineEditWithWarnLabel* TaskNameEdit() const { return taskNameEdit_; }
    NameLabel* DateLabel() const { return dateLabel_; }
    LineEdit* FullNameEdit() const { return fullNameEdit_; }
    ComboBox* ResolutionBox() const { return resolutionBox_; }
    ComboBox* FormatBox() const { return formatBox_; }
    CheckBox* NvidiaBox() const { return nvidiaBox_; }
    QLabel* NvidiaLabel() const { return nvidiaLabel_; }
    CheckBox* SkipBox() const { return skipBox_; }
    QLabel* CountLabel() const { return countLabel_; }
    DisplayGridWidget* Grid() const { return grid_; }
    LineEdit* PathEdit() const { return pathEdit_; }
    LineEdit* DetailPathEdit() const { return detailPathEdit_; }
    DirBrowseButton* BrowseButton() const { return browseButton_; }
    NameLabel* CapacityLabel() const { return capacityLabel_; }
    RecordEvaluateWidget* EvaluateWidget() const { return evaluateWidget_; }
    SecondaryButton* CancelButton() const { return cancelButton_; }
    PrimaryButton* RecordButton() const { return recordButton_; }
    QMessageBox* NoticeBox() const { return noticeBox_; }
    QWidget* BottomArea() const { return bottomArea_; }
    QString RecordButtonToolTip() const { return recordToolTip_; }

public slots:
    void RecvExportStatus(int count);
    void reject() override;

signals:
    void SendRecordBtnSignal();
    void SendCancelSignal();

private:
    void InitCheckModule();
    void CheckNvEncoderSupported();
    void InitConfirmBox();
    void SetupUi();
    void SetTaskUi();
    void SetMenuUi();
    void SetFileUi();
    void SetBtnUi();
    void SetConnect();
    void SetWidgetSize();
    void ApplyRecordRule();
    void SetRecordToolTip(const QString& text);
    void OnFilePath(const QString& path);
    void StopEvaluation();

    QVBoxLayout* mainLayout_ = nullptr;
    QWidget* bottomArea_ = nullptr;
    NameLabel* taskLabel_ = nullptr;
    LineEditWithWarnLabel* taskNameEdit_ = nullptr;
    NameLabel* dateLabel_ = nullptr;
    LineEdit* fullNameEdit_ = nullptr;
    NameLabel* resolutionLabel_ = nullptr;
    ComboBox* resolutionBox_ = nullptr;
    QStringList resolutionItems_;
    NameLabel* formatLabel_ = nullptr;
    ComboBox* formatBox_ = nullptr;
    QStringList formatItems_;
    CheckBox* nvidiaBox_ = nullptr;
    QLabel* nvidiaLabel_ = nullptr;
    IconLabel* nvidiaIcon_ = nullptr;
    QHBoxLayout* nvidiaRow_ = nullptr;
    CheckBox* skipBox_ = nullptr;
    QLabel* skipLabel_ = nullptr;
    IconLabel* skipIcon_ = nullptr;
    QHBoxLayout* skipRow_ = nullptr;
    QLabel* countLabel_ = nullptr;
    HorizontalLine* upperLine_ = nullptr;
    DisplayGridWidget* grid_ = nullptr;
    HorizontalLine* lowerLine_ = nullptr;
    NameLabel* pathLabel_ = nullptr;
    LineEdit* pathEdit_ = nullptr;
    NameLabel* detailPathLabel_ = nullptr;
    LineEdit* detailPathEdit_ = nullptr;
    DirBrowseButton* browseButton_ = nullptr;
    NameLabel* capacityLabel_ = nullptr;
    // Kept as an unsigned 64-bit count, so no sign or 32-bit limit applies to the stored value.
    unsigned long long capacityGb_ = 0;
    RecordEvaluateWidget* evaluateWidget_ = nullptr;
    SecondaryButton* cancelButton_ = nullptr;
    PrimaryButton* recordButton_ = nullptr;
    QMessageBox* noticeBox_ = nullptr;
    QString stopEvaluationText_;
    QString closeWindowText_;
    int checkedCount_ = 0;
    bool closeAfterConfirmation_ = false;
    // Not in the rule's inputs: whether the NVIDIA encoder could be created here.
    bool nvidiaSupported_ = false;
    QString recordToolTip_;
};

// A plain QObject rather than a widget: it owns the dialog and stands between it and the recording
// tool.
class RecordWidget : public QObject {
    Q_OBJECT
public:
    explicit RecordWidget(QObject* parent = nullptr);
    ~RecordWidget() override;

    void Initialize();
    void Show(ShowStatus status);
    void Hide();
    void SetConfigWidgetStatus(bool enabled);
    void Clear();
    void UpdateEvaluationStatus(bool evaluating, int durationMs);
    void LoadVideoView(const QString& dataType, const QString& topic, const QImage& image);
    void UpdateCenterWidget();
    // Builds the request by value from the dialog's current getters.
    RecordMsg ConstructRecordMsg() const;
    RecordCenterWidget* Dialog() const { return dialog_; }

signals:
    // The tool connects this to its StartRecord slot, and EvaluateCanceled to CancelEvaluate.
    void RecordStarted(RecordMsg recordMsg);
    void EvaluateCanceled();

private:
    RecordCenterWidget* dialog_ = nullptr;
};

}  // namespace tarnview

// Must stay at global scope, outside the namespace; it lets RecordMsg be stored in a QVariant and
// copied through signal arguments.
Q_DECLARE_METATYPE(tarnview::RecordMsg)

#endif  // TARNVIEW_RECORD_VIDEO_DATA_RECORD_DIALOG_H
