/*
 * Declares the evaluation window in two layers: EvaluateWidget draws the status header and takes
 * the decoder trees from an EvaluateSelectWidget, and EvaluateDialog wraps it with the buttons and
 * a confirmation notice. Both classes create all their children in Initialize, so every pointer
 * member stays null until then and the other methods need Initialize first. Sizes, spacings,
 * resource paths and visible texts are member initialisers, so each instance carries its own copy.
 */
#ifndef TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_DIALOG_H
#define TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_DIALOG_H

#include <map>
#include <queue>
#include <utility>

#include <QDialog>
#include <QSize>
#include <QString>
#include <QWidget>

#include "qbx_vision/evaluation/evaluate_types.h"

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tarnview {

class BubbleTipsButton;
class EvaluateSelectWidget;

// The dialog's body: a status header (image, title, detail, progress bar) over a white
// lower area with two column titles and the decoder trees. GUI thread only.
class EvaluateWidget : public QWidget {
    Q_OBJECT
public:
    explicit EvaluateWidget(QWidget* parent = nullptr);
    ~EvaluateWidget() override;

    void Initialize();
    EvaluateSelectWidget* GetSelectWidget() const { return selectWidget; }
    void InitDecodeBoxState(const std::map<int, bool>& devices, const std::map<int, std::map<int, int>>& records);
    void UpdateSelectWidget(int decoderType, int formatType, int channels);
    void UpdateEvaluatingProgress(int percent, int remainingSeconds);
    // Non-const because the queue is handed on to the selection widget, which may change it for
    // the caller.
    void SetEvaluatingInfo(std::queue<std::pair<int, int>>& queue);
    void SetSuccessInfo();
    void SetFailedInfo(const std::map<FormatType, bool>& loaded);
    void SetNotEvaluatedInfo();

private:
    void SetupUi();
    void InitBottomWidget();
    void InitHeaderNotice();
    void SetObjectName();

    // Created in Initialize and kept hidden; only its trees are shown, moved into bottomWidget.
    EvaluateSelectWidget* selectWidget = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QLabel* imageLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* detailLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QVBoxLayout* textLayout = nullptr;
    QLabel* methodTitle = nullptr;
    QLabel* resultTitle = nullptr;
    BubbleTipsButton* methodHelp = nullptr;
    BubbleTipsButton* resultHelp = nullptr;
    QWidget* bottomWidget = nullptr;
    // Used only for its stream-file-name table when building the failure message.
    EvaluateHelper tables;
    // Layout spacings in pixels.
    int titleDetailSpacing = 8;
    int progressBarHeight = 4;
    int imageTextSpacing = 15;
    int headerBottomSpacing = 24;
    QSize helpMarkSize {16, 16};
    QString helpMarkIcon = ":/evaluateqrc/assets/image/ic_illustrate.png";
    QString inProgressImage = ":/evaluateqrc/assets/image/ic_evaluate_inprogress.png";
    QString successImage = ":/evaluateqrc/assets/image/ic_evaluate_success.png";
    QString failureImage = ":/evaluateqrc/assets/image/ic_evaluate_fail.png";
};

// The modal "Evaluate Decoding Performance" window: the body, the exit button ("Close"
// while idle, "Cancel" while an evaluation runs: its text is the dialog's state), the
// "Evaluate" button and the notice that confirms a stop. It starts and stops nothing
// itself: the evaluation manager listens and drives it. GUI thread only.
class EvaluateDialog : public QDialog {
    Q_OBJECT
public:
    explicit EvaluateDialog(QWidget* parent = nullptr);
    ~EvaluateDialog() override;

    void Initialize();
    // records maps decoder type to format type to the stored channel count.
    void InitDecodeBoxState(const std::map<int, bool>& devices, const std::map<int, std::map<int, int>>& records);
    void UpdateEvaluateStatus(int decoderType, int formatType, int channels);
    void UpdateEvaluatingProgress(int percent, int remainingSeconds);
    void SetEvaluatingInfo(std::queue<std::pair<int, int>>& queue);
    void SetFailedInfo(const std::map<FormatType, bool>& loaded);
    // true switches to the evaluating state (Cancel text, dimmed and disabled Evaluate); false
    // returns to idle.
    void SetEvaluateButtonProperty(bool evaluating);
    void SetEvaluateFinished();
    void RejectNoticeDialog();
    void AcceptNoticeDialog();

    // Observation for tests and the manager's look-ups.
    EvaluateWidget* GetBody() const { return body; }
    QDialog* GetNoticeDialog() const { return notice; }

public slots:
    void UpdateEvaluateButtonState(bool isEnabled);
    // Overridden so that Escape and window close ask for confirmation while an evaluation runs.
    void reject() override;

signals:
    // Emitted when the notice's Yes is clicked, after the dialog has stopped its own display.
    void NoticeOkButtonSignal();

private:
    void InitDisplayInterface();
    void InitEvaluateButton();
    void InitNoticeDialog();
    void InitNoticeWidget();
    void InitNoticeInfo();
    void InitConnection();
    void CloseEvaluateClicked();
    void ExecCancelNoticeDialog();
    void ExecCloseNoticeDialog();
    void StopEvaluate();
    void NoticeOkButtonClicked();

    EvaluateWidget* body = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QPushButton* exitButton = nullptr;
    BubbleTipsButton* evaluateButton = nullptr;
    QGraphicsOpacityEffect* opacityEffect = nullptr;
    // These two texts are compared with the exit button's text to tell the states apart, so they
    // must stay distinct.
    QString cancelText = "Cancel";
    QString closeText = "Close";
    QString chooseTip = "Select at least one evaluation method.";
    QString evaluatingTip = "Evaluating. Please wait.";
    QSize dialogSize {480, 540};
    // Opacity applied to the Evaluate button whenever it is disabled.
    double disabledOpacity = 0.5;
    // true while the close notice is the one shown; decides whether a Yes also closes the dialog.
    bool isCloseNotice = false;
    QDialog* notice = nullptr;
    QLabel* noticeLabel = nullptr;
    QPushButton* noticeNoButton = nullptr;
    QPushButton* noticeYesButton = nullptr;
    QSize noticeButtonSize {80, 24};
    int noticeIconSpacing = 4;
    // Fixed notice sizes, one for each notice text.
    QSize cancelNoticeSize {395, 148};
    QSize closeNoticeSize {420, 158};
    QString noticeIcon = ":/evaluateqrc/assets/image/information.png";
    QString yesIcon = ":/evaluateqrc/assets/image/ic_dialog_okButton.png";
    QString noIcon = ":/evaluateqrc/assets/image/ic_dialog_cancelButton.png";
    // Rich text: <br> fixes the line breaks within the fixed notice width.
    QString cancelNoticeText =
        "Decoding performance is being evaluated. Clicking<br><b>Yes</b> will stop the evaluation. <b>Are you sure "
        "you</b><br><b>want to stop the evaluation?</b>";
    QString closeNoticeText =
        "Decoding performance is being evaluated. Clicking <b>Yes</b><br>will stop the evaluation and close the "
        "evaluation window.<br><b>Are you sure you want to close the window?</b>";
};

} // namespace tarnview

#endif
