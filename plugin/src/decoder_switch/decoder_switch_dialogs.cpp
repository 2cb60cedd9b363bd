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
const char* const selectTitle = "Select Decoder";
const char* const softwareText = "Software Decoder";
const char* const intelText = "Intel Hardware Decoder";
const char* const nvidiaText = "NVIDIA Hardware Decoder";
const char* const applyText = "Apply";
const char* const cancelText = "Cancel";
const char* const promptText =
    "Select the decoder type to be switched.\nNote: This function will switch the decoder type of all existing "
    "video plug-ins and set the decoder type of newly added video plug-ins to the selected decoder type. ";
constexpr int selectWidth = 400;
constexpr int selectHeight = 250;

// Every message box.
const char* const boxTitle = "Switching Decoder";
constexpr int boxWidth = 400;
constexpr int boxHeight = 120;
const char* const informationPicture = ":/qss/resource/images/information.png";
const char* const warningPicture = ":/qss/resource/images/warning.png";
const char* const errorPicture = ":/qss/resource/images/error.png";

// The warning.
const char* const switchAnywayText = "Switch anyway";
const char* const dontSwitchText = "Don't switch";
constexpr int alarmHeight = 140;

// The outcome.
const char* const okText = "Ok";
const char* const showDetailText = "Show Detail";
const char* const hideDetailText = "Hide Detail";
const char* const pictureTag = "<img src=%1 />";
const char* const switchedLineIcon = ":/qss/resource/icons/success.png";
const char* const failedLineIcon = ":/qss/resource/icons/error.png";
const char* const summaryText = "%1 QBX Vision decoders have been successfully switched to %2 decoders.";
const char* const summaryWithFailuresText =
    "%1 QBX Vision decoders have been successfully switched to %2 decoders. %3 QBX Vision decoders failed to be "
    "switched. ";
const char* const switchedLineText = "The decoder of QBX Vision <b>\"%1\"</b> has been switched to %2";
const char* const failedLineText =
    "The decoder of QBX Vision <b>\"%1\"</b>  failed to be switched to a %2 decoder.(error code:%3 %4)";

// The name of a decoding mode in the outcome's texts; none for an unknown mode.
QString ModeName(uint32_t mode)
{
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
    setWindowTitle(selectTitle);
    auto* prompt = new QLabel(promptText, this);
    prompt->setWordWrap(true);

    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    softwareButton = new QRadioButton(softwareText, group);
    intelButton = new QRadioButton(intelText, group);
    nvidiaButton = new QRadioButton(nvidiaText, group);
    groupLayout->addWidget(softwareButton);
    groupLayout->addWidget(intelButton);
    groupLayout->addWidget(nvidiaButton);
    radioButtons = {{custom::DecoderInfo::SOFTWARE_DECODING_MODE, softwareButton},
                    {custom::DecoderInfo::INTEL_HARDWARE_DECODING_MODE, intelButton},
                    {custom::DecoderInfo::NVIDIA_HARDWARE_DECODING_MODE, nvidiaButton}};

    applyButton = new QPushButton(applyText, this);
    cancelButton = new QPushButton(cancelText, this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonRow->addWidget(applyButton);
    buttonRow->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(group);
    layout->addLayout(buttonRow);
    setFixedSize(selectWidth, selectHeight);

    connect(applyButton, &QPushButton::clicked, this, &DecoderTypeSelectDlg::OnApplyClick);
    connect(cancelButton, &QPushButton::clicked, this, &DecoderTypeSelectDlg::OnCancelClick);
}

int DecoderTypeSelectDlg::ExecSelectDlg()
{
    return exec() == QDialog::Accepted ? 1 : 0;
}

void DecoderTypeSelectDlg::SetSelectType(unsigned type)
{
    selectType = type;
    SetDecoderSelection(type);
}

void DecoderTypeSelectDlg::SetDecoderSelection(unsigned type)
{
    const auto entry = radioButtons.find(type);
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
    SetDecoderSelection(selectType);
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// Message boxes

DecoderMessageBoxBase::DecoderMessageBoxBase(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(boxTitle);
    InitGui();
}

void DecoderMessageBoxBase::InitGui()
{
    pictureLabel = new QLabel(this);
    SetPicture(informationPicture);
    textLabel = new QLabel(this);
    textLabel->setWordWrap(true);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(pictureLabel);
    messageRow->addWidget(textLabel);
    messageRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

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
    setWindowTitle(boxTitle);
    resize(boxWidth, boxHeight);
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
    okButton->setText(switchAnywayText);
    cancelButton->setText(dontSwitchText);
    SetPicture(warningPicture);
    resize(boxWidth, alarmHeight);
    connect(cancelButton, &QPushButton::clicked, this, &DecoderMessageBoxAlarm::OnRejectButtonClicked);
}

bool DecoderMessageBoxAlarm::ExecDecoderMessageBox()
{
    return ShowPromptingMessage(prompt);
}

bool DecoderMessageBoxAlarm::ShowPromptingMessage(const QString& message)
{
    textLabel->setText(message);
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
    okButton->setText(okText);
    cancelButton->setText(showDetailText);
    connect(cancelButton, &QPushButton::clicked, this, &DecoderMessageBoxDetail::OnDetailButtonClicked);
}

void DecoderMessageBoxDetail::SetDecoderMessage(unsigned type, const std::map<std::string, int>& results)
{
    mode = type;
    messageLevel = InformationProcessing(results) ? 2 : 0;
}

bool DecoderMessageBoxDetail::InformationProcessing(const std::map<std::string, int>& results)
{
    detailBrowser->clear();
    total = static_cast<uint32_t>(results.size());
    failed = 0;
    bool failure = false;
    for (const auto& entry : results) {
        const QString topic = QString::fromStdString(entry.first);
        if (entry.second < 0) {
            ++failed;
            failure = true;
        }
        // The vision display's decoder status texts, as its items show them.
        const auto& descriptions = qbx_vision::DecoderResultTexts();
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
    detailBrowser->append(QString(pictureTag).arg(QString(isFailure ? failedLineIcon : switchedLineIcon)) + line);
}

// Each pattern is filled in one pass, so that a "%" in a topic is never taken for a marker.
QString DecoderMessageBoxDetail::GetInfoDetailString(const QString& topic) const
{
    return QString(switchedLineText).arg(topic, GetDecoderTypeString());
}

QString DecoderMessageBoxDetail::GetErrorDetailString(const QString& topic, int code, const QString& description) const
{
    return QString(failedLineText).arg(topic, GetDecoderTypeString(), QString::number(code), description);
}

QString DecoderMessageBoxDetail::GetDecoderTypeString() const
{
    return ModeName(mode);
}

bool DecoderMessageBoxDetail::ExecDecoderMessageBox()
{
    QString text;
    if (messageLevel == 0) {
        text = QString(summaryText).arg(QString::number(total), GetDecoderTypeString());
        SetPicture(informationPicture);
    } else {
        text = QString(summaryWithFailuresText)
                   .arg(QString::number(total - failed), GetDecoderTypeString(), QString::number(failed));
        SetPicture(errorPicture);
    }
    textLabel->setText(text);
    detailBrowser->hide();
    // A run that was closed with the detail open must not leave the browser in the layout.
    mainLayout->removeWidget(detailBrowser);
    detailShown = false;
    setFixedSize(boxWidth, boxHeight);
    cancelButton->setText(showDetailText);
    exec();
    return true;
}

void DecoderMessageBoxDetail::OnDetailButtonClicked()
{
    if (!detailShown) {
        detailBrowser->show();
        cancelButton->setText(hideDetailText);
        mainLayout->addWidget(detailBrowser);
        setFixedSize(boxWidth, boxHeight + 100);
    } else {
        detailBrowser->hide();
        cancelButton->setText(showDetailText);
        setFixedSize(boxWidth, boxHeight);
        mainLayout->removeWidget(detailBrowser);
    }
    detailShown = !detailShown;
}

}  // namespace tarnview
