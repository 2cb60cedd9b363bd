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

#include "qbx_vision/decoder_result_texts.h"

namespace tarnview {

// ---------------------------------------------------------------------------------------------
// Selection dialog

DecoderTypeSelectDlg::DecoderTypeSelectDlg()
    : titleText("Select Decoder"),
      softwareText("Software Decoder"),
      intelText("Intel Hardware Decoder"),
      nvidiaText("NVIDIA Hardware Decoder"),
      applyText("Apply"),
      cancelText("Cancel"),
      promptText("Select the decoder type to be switched.\nNote: This function will switch the decoder type of all "
                 "existing video plug-ins and set the decoder type of newly added video plug-ins to the selected "
                 "decoder type. "),
      dialogWidth(400),
      dialogHeight(250)
{
    InitDialog();
}

void DecoderTypeSelectDlg::InitDialog()
{
    setWindowTitle(titleText);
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
    setFixedSize(dialogWidth, dialogHeight);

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
    : QDialog(parent),
      titleText("Switching Decoder"),
      boxWidth(400),
      boxHeight(120),
      informationPicture(":/qss/resource/images/information.png"),
      warningPicture(":/qss/resource/images/warning.png"),
      errorPicture(":/qss/resource/images/error.png"),
      switchedLineIcon(":/qss/resource/icons/success.png"),
      failedLineIcon(":/qss/resource/icons/error.png")
{
    setWindowTitle(titleText);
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
    setWindowTitle(titleText);
    resize(boxWidth, boxHeight);
}

void DecoderMessageBoxBase::SetPicture(const QString& path)
{
    pictureLabel->setPixmap(QPixmap(path));
}

DecoderMessageBoxAlarm::DecoderMessageBoxAlarm(QWidget* parent)
    : DecoderMessageBoxBase(parent), okText("Switch anyway"), cancelText("Don't switch"), alarmHeight(140)
{
    InitAlarmGui();
}

void DecoderMessageBoxAlarm::InitAlarmGui()
{
    okButton->setText(okText);
    cancelButton->setText(cancelText);
    SetPicture(warningPicture);
    resize(boxWidth, alarmHeight);
    connect(okButton, &QPushButton::clicked, this, &DecoderMessageBoxAlarm::OnOkButtonClicked);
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

void DecoderMessageBoxAlarm::OnOkButtonClicked()
{
    accept();
}

void DecoderMessageBoxAlarm::OnRejectButtonClicked()
{
    reject();
}

DecoderMessageBoxDetail::DecoderMessageBoxDetail(QWidget* parent)
    : DecoderMessageBoxBase(parent),
      okText("Ok"),
      showDetailText("Show Detail"),
      hideDetailText("Hide Detail"),
      pictureTag("<img src=%1 />"),
      summaryText("%1 QBX Vision decoders have been successfully switched to %2 decoders."),
      summaryWithFailuresText("%1 QBX Vision decoders have been successfully switched to %2 decoders. %3 QBX Vision "
                              "decoders failed to be switched. "),
      switchedLineText("The decoder of QBX Vision <b>\"%1\"</b> has been switched to %2"),
      failedLineText("The decoder of QBX Vision <b>\"%1\"</b>  failed to be switched to a %2 decoder.(error code:%3 %4)"),
      modeNames {{custom::DecoderInfo::SOFTWARE_DECODING_MODE, "Software"},
                 {custom::DecoderInfo::INTEL_HARDWARE_DECODING_MODE, "Intel"},
                 {custom::DecoderInfo::NVIDIA_HARDWARE_DECODING_MODE, "NVIDIA"}}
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
    connect(okButton, &QPushButton::clicked, this, &DecoderMessageBoxDetail::OnOkButtonClicked);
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
    detailBrowser->append(pictureTag.arg(isFailure ? failedLineIcon : switchedLineIcon) + line);
}

// Each pattern is filled in one pass, so that a "%" in a topic is never taken for a marker.
QString DecoderMessageBoxDetail::GetInfoDetailString(const QString& topic) const
{
    return switchedLineText.arg(topic, GetDecoderTypeString());
}

QString DecoderMessageBoxDetail::GetErrorDetailString(const QString& topic, int code, const QString& description) const
{
    return failedLineText.arg(topic, GetDecoderTypeString(), QString::number(code), description);
}

QString DecoderMessageBoxDetail::GetDecoderTypeString() const
{
    const auto name = modeNames.find(mode);
    return name == modeNames.end() ? QString() : name->second;
}

bool DecoderMessageBoxDetail::ExecDecoderMessageBox()
{
    QString text;
    if (messageLevel == 0) {
        text = summaryText.arg(QString::number(total), GetDecoderTypeString());
        SetPicture(informationPicture);
    } else {
        text = summaryWithFailuresText.arg(QString::number(total - failed), GetDecoderTypeString(),
                                           QString::number(failed));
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

void DecoderMessageBoxDetail::OnOkButtonClicked()
{
    accept();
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
