#ifndef TARNVIEW_DECODER_SWITCH_DECODER_SWITCH_DIALOGS_H
#define TARNVIEW_DECODER_SWITCH_DECODER_SWITCH_DIALOGS_H

#include <cstdint>
#include <map>
#include <string>

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class QVBoxLayout;

namespace tarnview {

// The modal dialogs of the decoder switch. Each is made once by the tool, without a
// parent widget, and reused for every switch. GUI thread only.

// Chooses the decoding mode (0 software, 1 Intel, 2 NVIDIA, as in custom::DecoderInfo).
// The selection is the mode last applied; it survives between runs.
class DecoderTypeSelectDlg : public QDialog {
public:
    DecoderTypeSelectDlg();

    // 1 after Apply, 0 otherwise.
    int ExecSelectDlg();
    void SetSelectType(unsigned type);
    unsigned GetSelectType() const { return selectType; }
    // Checks the radio button of the mode; a mode without one changes nothing.
    void SetDecoderSelection(unsigned type);
    void OnApplyClick();
    void OnCancelClick();

    // Closing the window is a cancel: the radio button of the selection in force is
    // checked again, so that the next opening does not show a mode that was never applied.
    void reject() override;

    QRadioButton* GetRadioButton(unsigned type) const;
    QPushButton* GetApplyButton() const { return applyButton; }
    QPushButton* GetCancelButton() const { return cancelButton; }

private:
    void InitDialog();

    uint32_t selectType = 0;
    QRadioButton* softwareButton = nullptr;
    QRadioButton* intelButton = nullptr;
    QRadioButton* nvidiaButton = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* cancelButton = nullptr;
    std::map<unsigned, QRadioButton*> radioButtons;
};

// Picture, text and two buttons under the title "Switching Decoder".
class DecoderMessageBoxBase : public QDialog {
public:
    explicit DecoderMessageBoxBase(QWidget* parent);
    ~DecoderMessageBoxBase() override = default;

    virtual bool ExecDecoderMessageBox() = 0;
    // "Ok" (whatever its text) accepts the box.
    void OnOkButtonClicked();

    int32_t GetMessageLevel() const { return messageLevel; }
    QLabel* GetTextLabel() const { return textLabel; }
    QLabel* GetPictureLabel() const { return pictureLabel; }
    QPushButton* GetOkButton() const { return okButton; }
    QPushButton* GetCancelButton() const { return cancelButton; }

protected:
    void InitGui();
    void SetPicture(const QString& path);

    // 0: every reported decoder switched; 2: at least one failed (result dialog only).
    int32_t messageLevel = 0;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* textLabel = nullptr;
    QLabel* pictureLabel = nullptr;
    QVBoxLayout* mainLayout = nullptr;
};

// The warning before a switch to software decoding on a busy CPU, or when the CPU
// usage cannot be read. Only "Switch anyway" proceeds.
class DecoderMessageBoxAlarm : public DecoderMessageBoxBase {
public:
    explicit DecoderMessageBoxAlarm(QWidget* parent);

    void SetPromptingMessage(const QString& message) { prompt = message; }
    bool ExecDecoderMessageBox() override;
    bool ShowPromptingMessage(const QString& message);
    void OnRejectButtonClicked();

private:
    void InitAlarmGui();

    QString prompt;
};

// The outcome of a switch: how many decoders switched and failed, and on demand one
// line per decoder.
class DecoderMessageBoxDetail : public DecoderMessageBoxBase {
public:
    explicit DecoderMessageBoxDetail(QWidget* parent);

    // results: decoder topic -> result code of creating its decoder.
    void SetDecoderMessage(unsigned type, const std::map<std::string, int>& results);
    bool ExecDecoderMessageBox() override;
    void OnDetailButtonClicked();

    QTextBrowser* GetDetailBrowser() const { return detailBrowser; }
    bool IsDetailShown() const { return detailShown; }
    uint32_t GetTotal() const { return total; }
    uint32_t GetFailed() const { return failed; }

private:
    void InitDetailBox();
    bool InformationProcessing(const std::map<std::string, int>& results);
    void AppendDetailMsg(const QString& topic, int code, const QString& description);
    QString GetInfoDetailString(const QString& topic) const;
    QString GetErrorDetailString(const QString& topic, int code, const QString& description) const;
    QString GetDecoderTypeString() const;

    QTextBrowser* detailBrowser = nullptr;
    bool detailShown = false;
    uint32_t total = 0;
    uint32_t failed = 0;
    uint32_t mode = 0;
};

}  // namespace tarnview

#endif
