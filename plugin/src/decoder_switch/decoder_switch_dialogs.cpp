/*
 * Builds the decoder switch dialogs. A selection dialog keeps a committed mode in selectType and
 * has one radio button per decoding mode: Apply copies the checked button into selectType, while
 * Cancel, Esc or close put the buttons back to it. A base message box lays out a picture, a text
 * and two buttons. The alarm variant turns them into a "Switch anyway"/"Don't switch" choice. The
 * detail variant shows a summary and a per-decoder list that can be expanded. SetDecoderMessage
 * has to run before ExecDecoderMessageBox, because it fills the list and the counts the summary is
 * built from.
 */
#include "decoder_switch/decoder_switch_dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <custom/DecoderInfo.h>

#include "qbx_vision/decode/decoder_result_texts.h"

namespace tarnview {

namespace {

// The selection dialog.
const char* const kSelectTitle = "Select Decoder";
const char* const kSoftwareText = "Software Decoder";
const char* const kIntelText = "Intel Hardware Decoder";
const char* const kNvidiaText = "NVIDIA Hardware Decoder";
const char* const kApplyText = "Apply";
const char* const kCancelText = "Cancel";
const char* const kPromptText =
    "Select the decoder type to be switched.\nNote: This function will switch the decoder type of all existing "
    "video plug-ins and set the decoder type of newly added video plug-ins to the selected decoder type. ";
constexpr int kSelectWidth = 400;
constexpr int kSelectHeight = 250;

// Every message box.
const char* const kBoxTitle = "Switching Decoder";
constexpr int kBoxWidth = 400;
constexpr int kBoxHeight = 120;
const char* const kInformationPicture = ":/qss/resource/images/information.png";
const char* const kWarningPicture = ":/qss/resource/images/warning.png";
const char* const kErrorPicture = ":/qss/resource/images/error.png";

// The warning.
const char* const kSwitchAnywayText = "Switch anyway";
const char* const kDontSwitchText = "Don't switch";
constexpr int kAlarmHeight = 140;

// The outcome.
const char* const kOkText = "Ok";
const char* const kShowDetailText = "Show Detail";
const char* const kHideDetailText = "Hide Detail";
// %1 is filled with one of the line icon resource paths below.
const char* const kPictureTag = "<img src=%1 />";
const char* const kSwitchedLineIcon = ":/qss/resource/icons/success.png";
const char* const kFailedLineIcon = ":/qss/resource/icons/error.png";
// %1 is the decoder total and %2 the mode name from ModeName. The failure variant adds the failure
// count as %3.
const char* const kSummaryText = "%1 QBX Vision decoders have been successfully switched to %2 decoders.";
const char* const kSummaryWithFailuresText =
    "%1 QBX Vision decoders have been successfully switched to %2 decoders. %3 QBX Vision decoders failed to be "
    "switched. ";
const char* const kSwitchedLineText = "The decoder of QBX Vision <b>\"%1\"</b> has been switched to %2";
const char* const kFailedLineText =
    "The decoder of QBX Vision <b>\"%1\"</b>  failed to be switched to a %2 decoder.(error code:%3 %4)";

// The name of a decoding mode in the outcome's texts; none for an unknown mode.
QString ModeName(uint32_t mode)
{
    // An unknown mode gives an empty string, which leaves the mode slot blank in the outcome
    // texts.
    switch (mode) {
    case custom::DecoderInfo::SOFTWARE_DECODING_MODE:
        return "Software";
    case custom::DecoderInfo::INTEL_HARDWARE_DECODING_MODE:
        return "Intel";
    case custom::DecoderInfo::NVIDIA_HARDWARE_DECODING_MODE:
        return "NVIDIA";
    default:
        return QString();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Selection dialog

DecoderTypeSelectDlg::DecoderTypeSelectDlg()
{
    InitDialog();
}

void DecoderTypeSelectDlg::InitDialog()
{
    setWindowTitle(kSelectTitle);
    auto* prompt = new QLabel(kPromptText, this);
    prompt->setWordWrap(true);

    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    softwareButton = new QRadioButton(kSoftwareText, group);
    intelButton = new QRadioButton(kIntelText, group);
    nvidiaButton = new QRadioButton(kNvidiaText, group);
    groupLayout->addWidget(softwareButton);
    groupLayout->addWidget(intelButton);
    groupLayout->addWidget(nvidiaButton);
    // The map is ordered by mode value, and OnApplyClick walks it in that order. The three buttons
    // share one group box, so Qt keeps at most one of them checked.
    radioButtons = {{custom::DecoderInfo::SOFTWARE_DECODING_MODE, softwareButton},
                    {custom::DecoderInfo::INTEL_HARDWARE_DECODING_MODE, intelButton},
                    {custom::DecoderInfo::NVIDIA_HARDWARE_DECODING_MODE, nvidiaButton}};

    applyButton = new QPushButton(kApplyText, this);
    cancelButton = new QPushButton(kCancelText, this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonRow->addWidget(applyButton);
    buttonRow->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(group);
    layout->addLayout(buttonRow);
    setFixedSize(kSelectWidth, kSelectHeight);

    connect(applyButton, &QPushButton::clicked, this, &DecoderTypeSelectDlg::OnApplyClick);
    connect(cancelButton, &QPushButton::clicked, this, &DecoderTypeSelectDlg::OnCancelClick);
}

int DecoderTypeSelectDlg::ExecSelectDlg()
{
    // Maps the Qt result to the 1/0 that DecoderSwitch compares against 1.
    return exec() == QDialog::Accepted ? 1 : 0;
}

void DecoderTypeSelectDlg::SetSelectType(unsigned type)
{
    // Sets both the committed value and the visible check, so a later Cancel restores this type.
    selectType = type;
    SetDecoderSelection(type);
}

void DecoderTypeSelectDlg::SetDecoderSelection(unsigned type)
{
    const auto entry = radioButtons.find(type);
    // An unknown type, such as 7, is still stored in selectType but leaves the current check as it
    // was.
    if (entry != radioButtons.end()) {
        entry->second->setChecked(true);
    }
}

QRadioButton* DecoderTypeSelectDlg::GetRadioButton(unsigned type) const
{
    const auto entry = radioButtons.find(type);
    return entry == radioButtons.end() ? nullptr : entry->second;
}

void DecoderTypeSelectDlg::OnApplyClick()
{
    // If no button is checked, selectType keeps its previous value and the dialog is still
    // accepted.
    for (const auto& entry : radioButtons) {
        if (entry.second->isChecked()) {
            selectType = entry.first;
            break;
        }
    }
    accept();
}

void DecoderTypeSelectDlg::OnCancelClick()
{
    reject();
}

void DecoderTypeSelectDlg::reject()
{
    // QDialog sends Esc and the window's close through reject, so every way out except Apply drops
    // unapplied clicks.
    SetDecoderSelection(selectType);
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// Message boxes

DecoderMessageBoxBase::DecoderMessageBoxBase(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(kBoxTitle);
    InitGui();
}

void DecoderMessageBoxBase::InitGui()
{
    pictureLabel = new QLabel(this);
    SetPicture(kInformationPicture);
    textLabel = new QLabel(this);
    textLabel->setWordWrap(true);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(pictureLabel);
    messageRow->addWidget(textLabel);
    messageRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // The base connects only Ok; each subclass relabels both buttons and decides what Cancel does.
    okButton = new QPushButton("Ok", this);
    cancelButton = new QPushButton("Cancel", this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonRow->addWidget(okButton);
    buttonRow->addWidget(cancelButton);
    buttonRow->setAlignment(Qt::AlignBottom);

    mainLayout = new QVBoxLayout(this);
    mainLayout->addLayout(messageRow);
    mainLayout->addLayout(buttonRow);
    setWindowTitle(kBoxTitle);
    resize(kBoxWidth, kBoxHeight);
    connect(okButton, &QPushButton::clicked, this, &DecoderMessageBoxBase::OnOkButtonClicked);
}

void DecoderMessageBoxBase::SetPicture(const QString& path)
{
    pictureLabel->setPixmap(QPixmap(path));
}

void DecoderMessageBoxBase::OnOkButtonClicked()
{
    accept();
}

DecoderMessageBoxAlarm::DecoderMessageBoxAlarm(QWidget* parent)
    : DecoderMessageBoxBase(parent)
{
    InitAlarmGui();
}

void DecoderMessageBoxAlarm::InitAlarmGui()
{
    okButton->setText(kSwitchAnywayText);
    cancelButton->setText(kDontSwitchText);
    SetPicture(kWarningPicture);
    resize(kBoxWidth, kAlarmHeight);
    connect(cancelButton, &QPushButton::clicked, this, &DecoderMessageBoxAlarm::OnRejectButtonClicked);
}

bool DecoderMessageBoxAlarm::ExecDecoderMessageBox()
{
    return ShowPromptingMessage(prompt);
}

bool DecoderMessageBoxAlarm::ShowPromptingMessage(const QString& message)
{
    textLabel->setText(message);
    // Only "Switch anyway" calls accept, so "Don't switch", Esc and close all give false.
    return exec() == QDialog::Accepted;
}

void DecoderMessageBoxAlarm::OnRejectButtonClicked()
{
    reject();
}

DecoderMessageBoxDetail::DecoderMessageBoxDetail(QWidget* parent)
    : DecoderMessageBoxBase(parent)
{
    InitDetailBox();
}

void DecoderMessageBoxDetail::InitDetailBox()
{
    // Outside the layout until "Show Detail" adds it.
    detailBrowser = new QTextBrowser(this);
    detailBrowser->hide();
    okButton->setText(kOkText);
    cancelButton->setText(kShowDetailText);
    connect(cancelButton, &QPushButton::clicked, this, &DecoderMessageBoxDetail::OnDetailButtonClicked);
}

void DecoderMessageBoxDetail::SetDecoderMessage(unsigned type, const std::map<std::string, int>& results)
{
    mode = type;
    // 2 marks a run with at least one failure. ExecDecoderMessageBox only checks whether the level
    // is 0.
    messageLevel = InformationProcessing(results) ? 2 : 0;
}

bool DecoderMessageBoxDetail::InformationProcessing(const std::map<std::string, int>& results)
{
    // Clears the previous run's lines and failure count, so the box can be reused for each
    // activation.
    detailBrowser->clear();
    total = static_cast<uint32_t>(results.size());
    failed = 0;
    bool failure = false;
    for (const auto& entry : results) {
        const QString topic = QString::fromStdString(entry.first);
        // Only negative codes are failures; zero and positive codes count as switched. For
        // example, codes {0, -3, 1} give total 3 and failed 1.
        if (entry.second < 0) {
            ++failed;
            failure = true;
        }
        // The vision display's decoder status texts, as its items show them.
        const auto& descriptions = qbx_vision::DecoderResultTexts();
        // A code missing from the table gets "Unknown error"; only failure lines print the
        // description.
        const auto description = descriptions.find(entry.second);
        AppendDetailMsg(topic, entry.second,
                        description == descriptions.end() ? QString("Unknown error") : description->second);
    }
    return failure;
}

void DecoderMessageBoxDetail::AppendDetailMsg(const QString& topic, int code, const QString& description)
{
    // The topic comes from whoever published the report: as plain text, never as markup.
    const QString safeTopic = topic.toHtmlEscaped();
    const bool isFailure = code < 0;
    const QString line = isFailure ? GetErrorDetailString(safeTopic, code, description) : GetInfoDetailString(safeTopic);
    // Each line starts with an image tag for the success or error icon, followed by its text.
    detailBrowser->append(QString(kPictureTag).arg(QString(isFailure ? kFailedLineIcon : kSwitchedLineIcon)) + line);
}

// Each pattern is filled in one pass, so that a "%" in a topic is never taken for a marker.
QString DecoderMessageBoxDetail::GetInfoDetailString(const QString& topic) const
{
    return QString(kSwitchedLineText).arg(topic, GetDecoderTypeString());
}

QString DecoderMessageBoxDetail::GetErrorDetailString(const QString& topic, int code, const QString& description) const
{
    // All four values go into one arg call, so a marker-like text inside the escaped topic is
    // never filled.
    return QString(kFailedLineText).arg(topic, GetDecoderTypeString(), QString::number(code), description);
}

QString DecoderMessageBoxDetail::GetDecoderTypeString() const
{
    return ModeName(mode);
}

bool DecoderMessageBoxDetail::ExecDecoderMessageBox()
{
    QString text;
    if (messageLevel == 0) {
        text = QString(kSummaryText).arg(QString::number(total), GetDecoderTypeString());
        SetPicture(kInformationPicture);
    } else {
        // With total 3 and failed 1, the summary reads 2 switched and 1 failed, shown under the
        // error picture.
        text = QString(kSummaryWithFailuresText)
                   .arg(QString::number(total - failed), GetDecoderTypeString(), QString::number(failed));
        SetPicture(kErrorPicture);
    }
    textLabel->setText(text);
    detailBrowser->hide();
    // A run that was closed with the detail open must not leave the browser in the layout.
    mainLayout->removeWidget(detailBrowser);
    detailShown = false;
    // The box starts collapsed at 400x120; showing the details grows it to 400x220.
    setFixedSize(kBoxWidth, kBoxHeight);
    cancelButton->setText(kShowDetailText);
    exec();
    // Returns true however the box was closed.
    return true;
}

void DecoderMessageBoxDetail::OnDetailButtonClicked()
{
    if (!detailShown) {
        detailBrowser->show();
        cancelButton->setText(kHideDetailText);
        // The browser is added at the end of the main layout, below the button row.
        mainLayout->addWidget(detailBrowser);
        setFixedSize(kBoxWidth, kBoxHeight + 100);
    } else {
        detailBrowser->hide();
        cancelButton->setText(kShowDetailText);
        setFixedSize(kBoxWidth, kBoxHeight);
        mainLayout->removeWidget(detailBrowser);
    }
    // detailShown tracks whether the browser is currently in the layout, so every click swaps
    // between the two branches above.
    detailShown = !detailShown;
}

}  // namespace tarnview
