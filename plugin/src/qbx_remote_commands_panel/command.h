#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_COMMAND_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_COMMAND_H

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

namespace tarnview {

class ConnectionManager;
class Session;

// One named shell command of the remote commands panel, run on the vehicle computer over
// an SSH session of its own, logged in with the manager's current connection.
//
// A user command's text is the user's own shell text. A built-in command fills its
// template with an argument that comes from outside (typed, a shared .rviz file, the
// vehicle): the argument is checked (printable ASCII; the defaults check its form too) and
// goes into the template single-quoted wherever the template puts it, so it never becomes
// shell code.
class Command : public QObject {
    Q_OBJECT
public:
    enum ButtonFlag : int { HAS_EXECUTE = 1, HAS_VIEW = 2, HAS_EDIT = 4, HAS_REMOVE = 8 };
    enum ExecutionStatus : int { STANDBY = 0, RUNNING = 1, CHECKING_VALIDITY = 2, LAUNCHING = 3, TERMINATING = 4 };
    // The form a built-in command's argument must have.
    enum class ArgumentForm { TEXT, NUMBERS, ADDRESS };
    static const std::map<QString, ButtonFlag> STRING_TO_BUTTON_FLAG;

    explicit Command(QObject* parent = nullptr);
    ~Command() override;

    void Init(ConnectionManager& connections, const std::function<void()>& configChanged);

    const QString& GetName() const { return name; }
    void SetName(const QString& value);
    const QString& GetEditableCommand() const { return editableCommand; }
    void SetEditableCommand(const QString& value);

    virtual int GetButtonFlag() const { return buttonFlag; }
    virtual void SetButtonFlag(int value) { buttonFlag = value; }
    virtual bool IsBuiltinCommand() const { return builtin; }
    virtual void SetIsBuiltinCommand(bool value) { builtin = value; }
    virtual bool ShouldVerifyValidity() const { return verifyValidity; }
    virtual void SetShouldVerifyValidity(bool value) { verifyValidity = value; }
    virtual QString GetTemplate() const { return commandTemplate; }
    virtual void SetTemplate(const QString& value) { commandTemplate = value; }
    virtual QString GetCommandDescription() const { return description; }
    virtual void SetCommandDescription(const QString& value) { description = value; }

    ArgumentForm GetArgumentForm() const { return argumentForm; }
    void SetArgumentForm(ArgumentForm form) { argumentForm = form; }
    // Empty when the text may be this command's editable command; otherwise why not. User
    // commands accept any text (the dialog checks lengths and characters).
    QString VerifyArgument(const QString& text) const;
    static QString VerifyArgument(const QString& text, ArgumentForm form);
    // The argument form of a default built-in command's name (TEXT for other names).
    static ArgumentForm ArgumentFormOfName(const QString& name);

    // The command text: the template filled (built-in: quoted argument; user: the text).
    QString GetFullCommand() const;
    ExecutionStatus GetExecutionStatus() const { return status.load(); }

    QString GetCommandExecutable(const QString& command, const QString& separator) const;
    QString GetLastCommand(const QString& command, const QString& separator) const;

    void Execute();
    void CheckCommandValidity();
    void Terminate(std::function<void()> done);

    // Fills the template so that the remote shell takes the argument literally: a bare "{}"
    // becomes the argument's blank-separated words, each in single quotes; a "{}" inside a
    // quoted word ('...', "...", $'...') becomes the whole argument in single quotes, with the
    // word's quoting ended before it and begun again after it ("{}" and '{}' so become just
    // the quoted argument). Null when a "{}" stands where quotes do not keep it literal: inside
    // `...`, ${...}, an arithmetic expansion, an array subscript, [[ ... ]], $"..." or a
    // here-document; among the words of a builtin that evaluates them as arithmetic, code or
    // variable names (let, eval, read, unset, declare, ..., a "-v" of printf or test, the name
    // of an export); or after text whose end the filler cannot tell (a case or [[ inside
    // $( ... ), quotes inside ${...}).
    static QString FillTemplateQuoted(const QString& commandTemplate, const QString& argument);
    // Empty when every "{}" of the template can be filled; otherwise why not.
    static QString VerifyTemplate(const QString& commandTemplate);
    static QString SingleQuote(const QString& text);

Q_SIGNALS:
    void AboutToChangeExecutionStatus();
    void ExecutionStatusChanged(tarnview::Command::ExecutionStatus status);
    void LaunchCommandFailed(const QString& message);
    void ReceivedOutput(const QString& output);
    void AboutToCheckCommandValidity();
    void CommandValidityChecked(bool isValid);
    void CheckCommandValidityFailed(const QString& message);
    void CommandNameChanged(const QString& name);

private:
    static bool FillTemplate(const QString& commandTemplate, const QString& argument, QString& result);
    void OnOutput(const std::string& piece);
    void OnCheckOutput(const std::string& piece);
    void SetStatus(ExecutionStatus value) { status = value; }

    QString name;
    QString editableCommand;
    int buttonFlag = HAS_EXECUTE | HAS_VIEW | HAS_EDIT | HAS_REMOVE;
    bool builtin = false;
    bool verifyValidity = false;
    QString commandTemplate = "{}";
    QString description;
    ArgumentForm argumentForm = ArgumentForm::TEXT;
    // Written on session threads, read on the GUI thread.
    std::atomic<ExecutionStatus> status{STANDBY};
    ConnectionManager* connectionManager = nullptr;
    std::unique_ptr<Session> session;
    std::function<void()> configChangedCallback;
};

// The compiled-in built-in commands, used when the vehicle's list cannot be read.
class BuiltinCommand : public Command {
    Q_OBJECT
public:
    explicit BuiltinCommand(QObject* parent = nullptr);
};

class CameraTarnCommand : public BuiltinCommand {
    Q_OBJECT
public:
    explicit CameraTarnCommand(QObject* parent = nullptr);
};

class LidarTarnCommand : public BuiltinCommand {
    Q_OBJECT
public:
    explicit LidarTarnCommand(QObject* parent = nullptr);
};

class RadarTarnCommand : public BuiltinCommand {
    Q_OBJECT
public:
    explicit RadarTarnCommand(QObject* parent = nullptr);
};

class ModifyJoxAddressCommand : public BuiltinCommand {
    Q_OBJECT
public:
    explicit ModifyJoxAddressCommand(QObject* parent = nullptr);
    // The data server's address from "<tarnPath>/config/settings.json" ("ip", "port");
    // the given defaults stay when the file gives none, or gives values of the wrong form.
    static void GetTarnListenIpAndPort(std::string& ip, std::string& port);
    // The default address of the data server when the settings give none.
    static const char* const kDefaultIp;
    static const char* const kDefaultPort;
};

extern const char* const kCameraTarnCommandName;
extern const char* const kLidarTarnCommandName;
extern const char* const kRadarTarnCommandName;
extern const char* const kModifyJoxAddressCommandName;

}  // namespace tarnview

Q_DECLARE_METATYPE(tarnview::Command::ExecutionStatus)

#endif
