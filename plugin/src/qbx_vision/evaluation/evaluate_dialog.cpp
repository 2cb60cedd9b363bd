/*
 * Builds the decoder-evaluation window in two layers. EvaluateWidget shows a status header (image,
 * title, detail text, progress bar) above column titles and the decoder trees, which it takes from
 * a hidden EvaluateSelectWidget. EvaluateDialog wraps that body with the exit and "Evaluate"
 * buttons and one notice dialog that is reused to confirm either a cancel or a close. The exit
 * button's text is the dialog's state: SetEvaluateButtonProperty switches it between closeText and
 * cancelText, and reject, CloseEvaluateClicked and StopEvaluate all branch on it. isCloseNotice
 * records which notice is open, so that Yes closes the whole dialog only for the close notice.
 */
#include "qbx_vision/evaluation/evaluate_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qbx_vision/evaluation/bubble_tips_button.h"
#include "qbx_vision/evaluation/evaluate_select_widget.h"
#include "ui_kit/tool_tip.h"

namespace tarnview {

// ---------------------------------------------------------------------------------------
// Body

EvaluateWidget::EvaluateWidget(QWidget* parent) : QWidget(parent)
{
}

EvaluateWidget::~EvaluateWidget() = default;

void EvaluateWidget::Initialize()
{
    // The selection widget must exist and be initialised before SetupUi, because InitBottomWidget
    // reads its tree map to fill the lower area.
    selectWidget = new EvaluateSelectWidget(this);
    selectWidget->Initialize();
    // The trees go into the lower area; the selection widget itself shows nothing.
    selectWidget->hide();
    // SetupUi creates the labels and the progress bar, so it has to run before SetNotEvaluatedInfo
    // writes into them and before SetObjectName names them.
    SetupUi();
    SetNotEvaluatedInfo();
    SetObjectName();
}

void EvaluateWidget::SetupUi()
{
    mainLayout = new QVBoxLayout(this);
    textLayout = new QVBoxLayout();
    headerLayout = new QHBoxLayout();
    bottomWidget = new QWidget(this);
    imageLabel = new QLabel(this);
    titleLabel = new QLabel(this);
    detailLabel = new QLabel(this);
    progressBar = new QProgressBar(this);
    // The stretch factors 1 and 32 below give the detail label nearly all of the spare height in
    // the text column, so long wrapped text grows downward and the title stays one line.
    titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    detailLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    textLayout->addWidget(titleLabel, 1);
    textLayout->addSpacing(titleDetailSpacing);
    textLayout->addWidget(detailLabel, 32);
    textLayout->addWidget(progressBar, 0);
    progressBar->setFixedHeight(progressBarHeight);
    // The bar stays hidden until SetEvaluatingInfo shows it, and every end state hides it again.
    progressBar->hide();
    progressBar->setTextVisible(false);
    textLayout->setSpacing(0);
    headerLayout->addWidget(imageLabel);
    headerLayout->addSpacing(imageTextSpacing);
    headerLayout->addLayout(textLayout);
    // InitBottomWidget has to run before bottomWidget is added so that the help marks and trees
    // are already in place when the main layout is built.
    InitBottomWidget();
    mainLayout->addLayout(headerLayout);
    mainLayout->addSpacing(headerBottomSpacing);
    mainLayout->addWidget(bottomWidget);
}

void EvaluateWidget::InitBottomWidget()
{
    methodTitle = new QLabel("Evaluation Method", bottomWidget);
    resultTitle = new QLabel("Evaluation Result", bottomWidget);
    // The help buttons must exist before the title row is built; otherwise methodHelp and
    // resultHelp would still be null when they are added.
    InitHeaderNotice();
    auto* bottomLayout = new QVBoxLayout(bottomWidget);
    auto* titleBlock = new QVBoxLayout();
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(methodTitle);
    titleRow->addSpacing(6);
    titleRow->addWidget(methodHelp);
    titleRow->addStretch();
    titleRow->addWidget(resultTitle);
    titleRow->addSpacing(6);
    titleRow->addWidget(resultHelp);
    // A 1-pixel-high bordered button serves as the horizontal rule under the titles.
    auto* separator = new QPushButton(bottomWidget);
    separator->setFixedHeight(1);
    separator->setStyleSheet("border: 1px solid #E6E6E6");
    titleBlock->addLayout(titleRow);
    titleBlock->addWidget(separator);
    auto* treeColumn = new QVBoxLayout();
    // Adding each tree to a layout that ends up on bottomWidget moves it out of the hidden
    // selection widget, so the trees appear stacked in the map's iteration order.
    for (const auto& tree : selectWidget->GetDecoderWidgetMap()) {
        treeColumn->addWidget(tree.second);
    }
    bottomLayout->addLayout(titleBlock);
    bottomLayout->addSpacing(20);
    bottomLayout->addLayout(treeColumn);
}

void EvaluateWidget::InitHeaderNotice()
{
    // Each entry pairs the member to fill with its bubble text. The second literal is split right
    // after the hex escape so that the following "1" is not read as part of the escape.
    const std::pair<BubbleTipsButton**, const char*> marks[] = {
        {&methodHelp, "Decoder type and video format"},
        {&resultHelp, "Maximum video channels displayed in a single decode mode (error: \xC2\xB1" "1 channel)"},
    };
    for (const auto& mark : marks) {
        auto* button = new BubbleTipsButton(this);
        button->Initialize();
        // The marks stay disabled, so clicking does nothing, but BubbleTipsButton still shows its
        // bubble while disabled.
        button->setEnabled(false);
        button->setFixedSize(helpMarkSize);
        button->setStyleSheet("border: 0px");
        button->setIcon(QIcon(helpMarkIcon));
        // The bubble exists only after Initialize above; calling it before Initialize would
        // dereference null.
        button->GetBubbleWidget()->SetText(QString::fromUtf8(mark.second));
        *mark.first = button;
    }
}

void EvaluateWidget::SetObjectName()
{
    // These names let the style sheet that the dialog loads onto itself select each widget;
    // renaming one drops its styling.
    imageLabel->setObjectName("upNoticeImage");
    titleLabel->setObjectName("upNoticeLabel");
    detailLabel->setObjectName("upNoticeDetail");
    progressBar->setObjectName("upNoticeBar");
    bottomWidget->setObjectName("bottomWidget");
    methodTitle->setObjectName("firstTitleLabel");
    resultTitle->setObjectName("secondTitleLabel");
}

void EvaluateWidget::InitDecodeBoxState(const std::map<int, bool>& devices,
                                        const std::map<int, std::map<int, int>>& records)
{
    selectWidget->InitDecodeBoxState(devices, records);
}

void EvaluateWidget::UpdateSelectWidget(int decoderType, int formatType, int channels)
{
    selectWidget->UpdateDecodePerformanceState(decoderType, formatType, channels);
}

// The idle state, used at start-up and again after a confirmed stop; it re-enables the method
// boxes.
void EvaluateWidget::SetNotEvaluatedInfo()
{
    imageLabel->setPixmap(QPixmap(inProgressImage));
    titleLabel->setText("Evaluate Decoding Performance");
    detailLabel->setText("The maximum number of video channels supported by a single decoder is recommended based "
                         "on the current operating environment. You can select an evaluation method based on "
                         "service requirements.");
    detailLabel->setWordWrap(true);
    progressBar->hide();
    selectWidget->UpdateDecodeBoxEnableState(true);
}

// The queue is passed by non-const reference straight to the selection widget; the manager then
// loads and evaluates whatever the queue holds after this call.
void EvaluateWidget::SetEvaluatingInfo(std::queue<std::pair<int, int>>& queue)
{
    imageLabel->setPixmap(QPixmap(inProgressImage));
    titleLabel->setText("Evaluating. Please wait.");
    progressBar->show();
    // The boxes stay enabled here and are disabled only by the first progress update below.
    selectWidget->UpdateDecodeBoxEnableState(true);
    selectWidget->UpdateEvaluateQueue(queue);
}

void EvaluateWidget::UpdateEvaluatingProgress(int percent, int remainingSeconds)
{
    // For example, percent 40 and remainingSeconds 12 give "40% evaluated. The evaluation will be
    // completed in 12s."
    detailLabel->setText(QString("%1% evaluated.").arg(percent) +
                         QString(" The evaluation will be completed in %1s.").arg(remainingSeconds));
    progressBar->setValue(percent);
    selectWidget->UpdateDecodeBoxEnableState(false);
}

void EvaluateWidget::SetSuccessInfo()
{
    imageLabel->setPixmap(QPixmap(successImage));
    titleLabel->setText("Decoding performance evaluation completed.");
    detailLabel->setText("The maximum number of video channels supported when the CPU usage is less than 80% is "
                         "recommended based on your decoder configuration.");
    detailLabel->setWordWrap(true);
    progressBar->hide();
    selectWidget->UpdateDecodeBoxEnableState(true);
}

// Lists the stream file of every format whose load flag is false, in the map's key order; formats
// without a file name in the table are skipped. Two failed formats give "a and b", and with no
// failed format the %1 slot becomes empty.
void EvaluateWidget::SetFailedInfo(const std::map<FormatType, bool>& loaded)
{
    QStringList files;
    for (const auto& format : loaded) {
        if (!format.second) {
            const auto name = tables.streamFileNames.find(format.first);
            if (name != tables.streamFileNames.end()) {
                files << QString::fromStdString(name->second);
            }
        }
    }
    imageLabel->setPixmap(QPixmap(failureImage));
    titleLabel->setText("Failed to evaluate the decoder performance.");
    detailLabel->setText(
        QString("Failed to read video data. Ensure that %1 files exist in ./tarnview/../video_data. ")
            .arg(files.join(" and ")));
    progressBar->hide();
    selectWidget->UpdateDecodeBoxEnableState(true);
}

// ---------------------------------------------------------------------------------------
// Dialog

EvaluateDialog::EvaluateDialog(QWidget* parent) : QDialog(parent)
{
}

EvaluateDialog::~EvaluateDialog() = default;

// The display must exist before InitConnection, which reads exitButton and the body's selection
// widget; the notice is built in between so its Yes button is wired before anything can open it.
void EvaluateDialog::Initialize()
{
    InitDisplayInterface();
    InitNoticeDialog();
    InitConnection();
}

void EvaluateDialog::InitDisplayInterface()
{
    body = new EvaluateWidget(this);
    body->Initialize();
    mainLayout = new QVBoxLayout(this);
    buttonLayout = new QHBoxLayout();
    // Starting with closeText marks the dialog as idle for reject and CloseEvaluateClicked.
    exitButton = new QPushButton(closeText, this);
    exitButton->setObjectName("exitButton");
    InitEvaluateButton();
    buttonLayout->addStretch();
    buttonLayout->addWidget(exitButton);
    buttonLayout->addWidget(evaluateButton);
    buttonLayout->addSpacing(20);
    mainLayout->addWidget(body);
    mainLayout->addLayout(buttonLayout);
    setWindowTitle("Evaluate Decoding Performance");
    setFixedSize(dialogSize);
    setObjectName("displayDialog");
    // The sheet is set on the dialog, so it also styles the body and the notice, which are its
    // descendants.
    LoadEvaluateStyleSheet(this);
}

void EvaluateDialog::InitEvaluateButton()
{
    evaluateButton = new BubbleTipsButton(this);
    evaluateButton->Initialize();
    // The manager finds this button among the dialog's children by this exact object name and
    // connects its click to start an evaluation.
    evaluateButton->setObjectName("evaluateButton");
    evaluateButton->setText("Evaluate");
    // The effect is parented to the button and dims it to disabledOpacity while it is disabled;
    // UpdateEvaluateButtonState and SetEvaluateButtonProperty keep opacity and enabled state in
    // step.
    opacityEffect = new QGraphicsOpacityEffect(evaluateButton);
    opacityEffect->setOpacity(disabledOpacity);
    evaluateButton->setGraphicsEffect(opacityEffect);
    // Stays disabled until the selection widget reports a chosen method through
    // DecodeBoxStateChanged.
    evaluateButton->setEnabled(false);
    evaluateButton->GetBubbleWidget()->SetText(chooseTip);
}

void EvaluateDialog::InitNoticeDialog()
{
    // A single child dialog that serves both confirmations; ExecCancelNoticeDialog and
    // ExecCloseNoticeDialog resize it and swap its text before each exec.
    notice = new QDialog(this);
    InitNoticeWidget();
    InitNoticeInfo();
}

void EvaluateDialog::InitNoticeWidget()
{
    noticeLabel = new QLabel(notice);
    noticeLabel->setObjectName("noticeLabel");
    // Rich text is needed because the notice texts carry <br> and <b> tags.
    noticeLabel->setTextFormat(Qt::RichText);
    noticeNoButton = new QPushButton("  No", notice);
    noticeNoButton->setFixedSize(noticeButtonSize);
    noticeNoButton->setIcon(QIcon(noIcon));
    // "cancelButton" is the name the manager searches for to connect No to ContinueEvaluate; this
    // class gives No no connection of its own.
    noticeNoButton->setObjectName("cancelButton");
    noticeYesButton = new QPushButton("  Yes", notice);
    noticeYesButton->setFixedSize(noticeButtonSize);
    noticeYesButton->setIcon(QIcon(yesIcon));
    noticeYesButton->setObjectName("okButton");
    // Only Yes is connected here; it stops the evaluation and then informs the manager through
    // NoticeOkButtonSignal.
    connect(noticeYesButton, &QPushButton::clicked, this, &EvaluateDialog::NoticeOkButtonClicked);
}

void EvaluateDialog::InitNoticeInfo()
{
    auto* iconLabel = new QLabel(notice);
    iconLabel->setPixmap(QPixmap(noticeIcon));
    auto* layout = new QVBoxLayout(notice);
    auto* textRow = new QHBoxLayout();
    textRow->addWidget(iconLabel);
    textRow->addSpacing(noticeIconSpacing);
    textRow->addWidget(noticeLabel);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(noticeNoButton);
    buttonRow->addWidget(noticeYesButton);
    layout->addLayout(textRow);
    layout->addLayout(buttonRow);
    notice->setWindowTitle("Notice");
    notice->setObjectName("noticeDialog");
}

void EvaluateDialog::InitConnection()
{
    connect(exitButton, &QPushButton::clicked, this, &EvaluateDialog::CloseEvaluateClicked);
    // String-based connection, so a wrong signal or slot name shows up only as a runtime warning
    // and the Evaluate button would never enable.
    connect(body->GetSelectWidget(), SIGNAL(DecodeBoxStateChanged(bool)), this,
            SLOT(UpdateEvaluateButtonState(bool)));
}

void EvaluateDialog::InitDecodeBoxState(const std::map<int, bool>& devices,
                                        const std::map<int, std::map<int, int>>& records)
{
    body->InitDecodeBoxState(devices, records);
}

void EvaluateDialog::UpdateEvaluateStatus(int decoderType, int formatType, int channels)
{
    body->UpdateSelectWidget(decoderType, formatType, channels);
}

void EvaluateDialog::UpdateEvaluatingProgress(int percent, int remainingSeconds)
{
    body->UpdateEvaluatingProgress(percent, remainingSeconds);
}

void EvaluateDialog::SetEvaluatingInfo(std::queue<std::pair<int, int>>& queue)
{
    body->SetEvaluatingInfo(queue);
}

void EvaluateDialog::SetFailedInfo(const std::map<FormatType, bool>& loaded)
{
    body->SetFailedInfo(loaded);
}

// Switches the dialog between evaluating and idle. true dims and disables Evaluate, sets the
// waiting tip and turns the exit button into Cancel; false restores full opacity, the enabled
// button, the choose tip and Close.
void EvaluateDialog::SetEvaluateButtonProperty(bool evaluating)
{
    if (evaluating) {
        opacityEffect->setOpacity(disabledOpacity);
        evaluateButton->setEnabled(false);
        evaluateButton->GetBubbleWidget()->SetText(evaluatingTip);
        exitButton->setText(cancelText);
    } else {
        opacityEffect->setOpacity(1.0);
        evaluateButton->setEnabled(true);
        evaluateButton->GetBubbleWidget()->SetText(chooseTip);
        exitButton->setText(closeText);
    }
}

// Must restore the idle buttons first, so that a later Escape or a click on the exit button closes
// without a notice.
void EvaluateDialog::SetEvaluateFinished()
{
    SetEvaluateButtonProperty(false);
    body->SetSuccessInfo();
}

void EvaluateDialog::RejectNoticeDialog()
{
    notice->reject();
}

void EvaluateDialog::AcceptNoticeDialog()
{
    notice->accept();
}

// Driven by the selection widget; it changes only opacity and the enabled state, never the exit
// text or the tip.
void EvaluateDialog::UpdateEvaluateButtonState(bool isEnabled)
{
    opacityEffect->setOpacity(isEnabled ? 1.0 : disabledOpacity);
    evaluateButton->setEnabled(isEnabled);
}

// Escape and closing the window both end up here. While idle the dialog closes as accepted; while
// evaluating the close notice asks first, and the dialog stays open unless Yes is chosen.
void EvaluateDialog::reject()
{
    if (exitButton->text() == closeText) {
        accept();
        return;
    }
    ExecCloseNoticeDialog();
}

void EvaluateDialog::CloseEvaluateClicked()
{
    // Cancel asks through the notice before stopping; Close simply accepts the dialog.
    if (exitButton->text() == cancelText) {
        ExecCancelNoticeDialog();
    } else {
        accept();
    }
}

void EvaluateDialog::ExecCancelNoticeDialog()
{
    // The flag must be set before exec, because StopEvaluate reads it from inside the notice's
    // modal loop when Yes is clicked.
    isCloseNotice = false;
    notice->setFixedSize(cancelNoticeSize);
    noticeLabel->setText(cancelNoticeText);
    // exec runs a nested modal loop and returns when Yes or No ends the notice.
    notice->exec();
}

void EvaluateDialog::ExecCloseNoticeDialog()
{
    isCloseNotice = true;
    notice->setFixedSize(closeNoticeSize);
    noticeLabel->setText(closeNoticeText);
    notice->exec();
}

void EvaluateDialog::StopEvaluate()
{
    // The notice is closed first in every case. If the evaluation already finished while it was
    // open, the exit text is Close again and nothing more happens.
    AcceptNoticeDialog();
    if (exitButton->text() != closeText) {
        SetEvaluateButtonProperty(false);
        body->SetNotEvaluatedInfo();
        // Only the close notice also ends the main dialog; the cancel notice leaves it open in the
        // idle state.
        if (isCloseNotice) {
            accept();
        }
    }
}

void EvaluateDialog::NoticeOkButtonClicked()
{
    StopEvaluate();
    // Emitted after the dialog has already returned to idle, so the manager's StopEvaluate runs
    // while the widgets show the not-evaluated state.
    emit NoticeOkButtonSignal();
}

} // namespace tarnview
