#include "qbx_remote_commands_panel/command.h"

#include <arpa/inet.h>

#include <QMetaType>
#include <QRegularExpression>
#include <QStringList>

#include <ros/ros.h>

#include "common/config_file_tool.h"
#include "common/file_handler.h"
#include "common/logger.h"
#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/connection.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"
#include "qbx_remote_commands_panel/session.h"

namespace tarnview {

const std::map<QString, Command::ButtonFlag> Command::STRING_TO_BUTTON_FLAG = {
    {"HAS_EXECUTE", Command::HAS_EXECUTE},
    {"HAS_VIEW", Command::HAS_VIEW},
    {"HAS_EDIT", Command::HAS_EDIT},
    {"HAS_REMOVE", Command::HAS_REMOVE},
};

const char* const kCameraTarnCommandName = "launch camera_tarn";
const char* const kLidarTarnCommandName = "launch lidar_tarn";
const char* const kRadarTarnCommandName = "launch radar_tarn";
const char* const kModifyJoxAddressCommandName = "setting jox_address.conf";
const char* const ModifyJoxAddressCommand::kDefaultIp = "192.168.1.10";
const char* const ModifyJoxAddressCommand::kDefaultPort = "7000";

namespace {

bool IsIpv4(const QString& text)
{
    in_addr address {};
    return ::inet_pton(AF_INET, text.toStdString().c_str(), &address) == 1;
}

bool IsPort(const QString& text)
{
    static const QRegularExpression digits("^[0-9]{1,5}$");
    if (!digits.match(text).hasMatch()) {
        return false;
    }
    const int value = text.toInt();
    return value >= 1 && value <= 65535;
}

}  // namespace

// ---- Command ---------------------------------------------------------------------------

Command::Command(QObject* parent) : QObject(parent) {}

Command::~Command()
{
    // The session's threads call back into this command: they end before anything goes.
    session.reset();
}

void Command::Init(ConnectionManager& connections, const std::function<void()>& configChanged)
{
    qRegisterMetaType<tarnview::Command::ExecutionStatus>("ExecutionStatus");
    qRegisterMetaType<tarnview::Command::ExecutionStatus>("tarnview::Command::ExecutionStatus");
    qRegisterMetaType<tarnview::Command::ExecutionStatus>("Command::ExecutionStatus");
    connectionManager = &connections;
    configChangedCallback = configChanged;
    if (!session) {
        session.reset(SessionFactory::CreateSession());
    }
}

void Command::SetName(const QString& value)
{
    name = value;
    Q_EMIT CommandNameChanged(name);
    if (configChangedCallback) {
        configChangedCallback();
    }
}

void Command::SetEditableCommand(const QString& value)
{
    editableCommand = value;
    if (configChangedCallback) {
        configChangedCallback();
    }
}

namespace {

// Where a "{}" of a template stands, as the remote shell reads the template. A "{}" inside
// `...`, ${...}, an arithmetic expansion or a here-document is not placed: the template is
// refused.
enum class Quoting {
    NONE,        // a plain word
    SINGLE,      // '...'
    DOUBLE,      // "..."
    ANSI,        // $'...'
    COMMENT      // from a word's leading '#' to the line's end
};

// One level of the template: the whole text, or a $( ... ) inside it.
struct Level {
    Quoting quoting = Quoting::NONE;
    int parentheses = 0;         // open "(" of this level's own
    bool substitution = false;   // a $( ... ) that ends at its ")"
    int openQuote = -1;          // index in the result of the quote that opened the quoted word
    int openQuoteLength = 0;     // 1, or 2 for $'
};

QChar OpenerOf(QChar closer)
{
    return closer == ')' ? QChar('(') : closer == ']' ? QChar('[') : QChar('{');
}

bool StartsWord(const QString& text, int position)
{
    return position == 0 || QString(" \t\n;&|()").contains(text[position - 1]);
}

}  // namespace

QString Command::SingleQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace("'", "'\\''");
    return "'" + quoted + "'";
}

bool Command::FillTemplate(const QString& commandTemplate, const QString& argument, QString& result)
{
    QStringList words;
    for (const QString& word : argument.split(' ', Qt::SkipEmptyParts)) {
        words << SingleQuote(word);
    }
    const QString wordText = words.join(' ');
    const QString wholeText = SingleQuote(argument);
    // Shell text never ends a comment before the line's end.
    QString commentText = wordText;
    commentText.replace('\n', ' ').replace('\r', ' ');

    result.clear();
    std::vector<Level> levels(1);
    // Inside `...`, ${...} or an arithmetic expansion: the character that ends it, and how many
    // are open.
    QChar closer;
    int unsupportedDepth = 0;
    bool hereDocumentFollows = false;
    bool hereDocument = false;
    const int size = commandTemplate.size();
    int i = 0;
    while (i < size) {
        Level& level = levels.back();
        const QChar c = commandTemplate[i];
        const QChar next = i + 1 < size ? commandTemplate[i + 1] : QChar();
        const bool placeholder = c == '{' && next == '}';

        if (unsupportedDepth > 0 || hereDocument) {
            if (placeholder) {
                return false;
            }
            if (c == '\\' && i + 1 < size) {
                result += commandTemplate.mid(i, 2);
                i += 2;
                continue;
            }
            if (unsupportedDepth > 0 && c == closer) {
                --unsupportedDepth;
            } else if (unsupportedDepth > 0 && closer != '`' && c == OpenerOf(closer)) {
                ++unsupportedDepth;
            }
            result += c;
            ++i;
            continue;
        }

        if (placeholder) {
            switch (level.quoting) {
            case Quoting::NONE:
                // A bare placeholder: the argument's blank-separated words, each quoted.
                result += wordText;
                i += 2;
                break;
            case Quoting::COMMENT:
                result += commentText;
                i += 2;
                break;
            case Quoting::SINGLE:
            case Quoting::DOUBLE:
            case Quoting::ANSI: {
                // Inside a quoted word: end the quoting, add the argument single-quoted (never
                // expanded), and quote the rest of the word again. A quote that opens right
                // before the placeholder, or closes right after it, is left out, so that "{}"
                // and '{}' become just the quoted argument.
                const QString quote = level.quoting == Quoting::DOUBLE ? "\"" : "'";
                const QString reopen = level.quoting == Quoting::ANSI ? "$'" : quote;
                if (level.openQuote >= 0 && level.openQuote + level.openQuoteLength == result.size()) {
                    result.chop(level.openQuoteLength);
                } else {
                    result += quote;
                }
                result += wholeText;
                i += 2;
                if (i < size && commandTemplate[i] == quote[0]) {
                    level.quoting = Quoting::NONE;
                    level.openQuote = -1;
                    ++i;
                } else {
                    level.openQuote = result.size();
                    level.openQuoteLength = reopen.size();
                    result += reopen;
                }
                break;
            }
            }
            continue;
        }

        // Escapes: a backslash keeps the next character as it is (a "\{}" is no placeholder).
        if (c == '\\' && i + 1 < size &&
            (level.quoting == Quoting::NONE || level.quoting == Quoting::DOUBLE || level.quoting == Quoting::ANSI)) {
            result += commandTemplate.mid(i, 2);
            i += 2;
            continue;
        }

        auto open = [&](Quoting quoting, int length) {
            level.quoting = quoting;
            level.openQuote = result.size();
            level.openQuoteLength = length;
            result += commandTemplate.mid(i, length);
            i += length;
        };
        auto enterUnsupported = [&](QChar end, int length, int depth) {
            closer = end;
            unsupportedDepth = depth;
            result += commandTemplate.mid(i, length);
            i += length;
        };
        // Expansions in which quotes do not keep text literal, or which this filler does not
        // follow: arithmetic ($((...)), $[...], ((...))), ${...} and `...`.
        auto enterExpansion = [&]() {
            if (c == '$' && next == '(' && i + 2 < size && commandTemplate[i + 2] == '(') {
                enterUnsupported(')', 3, 2);
            } else if (c == '$' && next == '[') {
                enterUnsupported(']', 2, 1);
            } else if (c == '$' && next == '{') {
                enterUnsupported('}', 2, 1);
            } else if (c == '`') {
                enterUnsupported('`', 1, 1);
            } else if (level.quoting == Quoting::NONE && c == '(' && next == '(' && StartsWord(commandTemplate, i)) {
                enterUnsupported(')', 2, 2);
            } else if (c == '$' && next == '(') {
                result += "$(";
                i += 2;
                Level inner;
                inner.substitution = true;
                levels.push_back(inner);
            } else {
                return false;
            }
            return true;
        };

        switch (level.quoting) {
        case Quoting::NONE:
            if (c == '\'') {
                open(Quoting::SINGLE, 1);
            } else if (c == '"') {
                open(Quoting::DOUBLE, 1);
            } else if (c == '$' && next == '\'') {
                open(Quoting::ANSI, 2);
            } else if (enterExpansion()) {
                break;
            } else if (c == '#' && StartsWord(commandTemplate, i)) {
                level.quoting = Quoting::COMMENT;
                result += c;
                ++i;
            } else if (c == '<' && next == '<' && i + 2 < size && commandTemplate[i + 2] == '<') {
                result += "<<<";
                i += 3;
            } else if (c == '<' && next == '<') {
                // A here-document: its lines begin after this line.
                hereDocumentFollows = true;
                result += "<<";
                i += 2;
            } else {
                if (c == '\n' && hereDocumentFollows) {
                    hereDocument = true;
                } else if (level.substitution && c == '(') {
                    ++level.parentheses;
                } else if (level.substitution && c == ')') {
                    if (level.parentheses == 0) {
                        levels.pop_back();
                    } else {
                        --level.parentheses;
                    }
                }
                result += c;
                ++i;
            }
            break;
        case Quoting::SINGLE:
        case Quoting::ANSI:
            if (c == '\'') {
                level.quoting = Quoting::NONE;
                level.openQuote = -1;
            }
            result += c;
            ++i;
            break;
        case Quoting::DOUBLE:
            if (c == '"') {
                level.quoting = Quoting::NONE;
                level.openQuote = -1;
                result += c;
                ++i;
            } else if (!enterExpansion()) {
                result += c;
                ++i;
            }
            break;
        case Quoting::COMMENT:
            if (c == '\n') {
                level.quoting = Quoting::NONE;
                hereDocument = hereDocumentFollows;
            }
            result += c;
            ++i;
            break;
        }
    }
    return true;
}

QString Command::FillTemplateQuoted(const QString& commandTemplate, const QString& argument)
{
    QString result;
    return FillTemplate(commandTemplate, argument, result) ? result : QString();
}

QString Command::VerifyTemplate(const QString& commandTemplate)
{
    QString result;
    if (FillTemplate(commandTemplate, "x", result)) {
        return QString();
    }
    return "The command template places the argument inside backquotes, a ${...} or arithmetic expansion or a "
           "here-document, where it cannot be kept literal.";
}

QString Command::GetFullCommand() const
{
    const QString filledTemplate = GetTemplate();
    if (!filledTemplate.contains("{}")) {
        return filledTemplate;
    }
    if (!IsBuiltinCommand()) {
        QString text = filledTemplate;
        return text.replace("{}", editableCommand);
    }
    return FillTemplateQuoted(filledTemplate, editableCommand);
}

Command::ArgumentForm Command::ArgumentFormOfName(const QString& commandName)
{
    if (commandName == kCameraTarnCommandName) {
        return ArgumentForm::NUMBERS;
    }
    if (commandName == kModifyJoxAddressCommandName) {
        return ArgumentForm::ADDRESS;
    }
    return ArgumentForm::TEXT;
}

QString Command::VerifyArgument(const QString& text) const
{
    if (!IsBuiltinCommand()) {
        return QString();
    }
    return VerifyArgument(text, argumentForm);
}

QString Command::VerifyArgument(const QString& text, ArgumentForm form)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return "The argument may hold printable ASCII characters only.";
        }
    }
    if (form == ArgumentForm::NUMBERS) {
        static const QRegularExpression numbers("^ *([0-9]{1,9} *)*$");
        if (!numbers.match(text).hasMatch()) {
            return "The argument must be decimal numbers separated by blanks.";
        }
    } else if (form == ArgumentForm::ADDRESS) {
        const QStringList parts = text.split(' ');
        if (parts.size() != 2 || !IsIpv4(parts[0]) || !IsPort(parts[1])) {
            return "The argument must be an IPv4 address, a blank and a port from 1 to 65535.";
        }
    }
    return QString();
}

QString Command::GetCommandExecutable(const QString& command, const QString& separator) const
{
    const int found = command.indexOf(separator);
    return found < 0 ? command : command.left(found);
}

QString Command::GetLastCommand(const QString& command, const QString& separator) const
{
    const int found = command.indexOf(separator);
    return found < 0 ? command : command.mid(found + separator.size());
}

void Command::Execute()
{
    if (status.load() != STANDBY) {
        LogRemoteCommands(Tarn::Debug, name.toStdString() + " is not standby, No need to call Execute.");
        return;
    }
    QString warning = VerifyArgument(editableCommand);
    if (warning.isEmpty() && IsBuiltinCommand()) {
        warning = VerifyTemplate(GetTemplate());
    }
    SetStatus(LAUNCHING);
    Q_EMIT AboutToChangeExecutionStatus();
    if (!warning.isEmpty() || !session || connectionManager == nullptr) {
        LogRemoteCommands(Tarn::Warn, "The argument of " + name.toStdString() + " is refused. " + warning.toStdString());
        SetStatus(STANDBY);
        Q_EMIT ExecutionStatusChanged(STANDBY);
        Q_EMIT LaunchCommandFailed("The argument of the command is refused. " + warning);
        return;
    }
    // In braces and on a line of its own, so that a trailing "&" or comment does not swallow
    // the exit that ends the shell with the command.
    const std::string text = ("{ " + GetFullCommand() + "\n}; exit").toUtf8().toStdString();
    const Connection connection = connectionManager->GetCurrentConnection();
    session->Connect(connection, [this, text](const Session::Status& result) {
        if (result != Session::SUCCESS) {
            SetStatus(STANDBY);
            Q_EMIT ExecutionStatusChanged(STANDBY);
            Q_EMIT LaunchCommandFailed(QString::fromStdString(session->GetErrorDescription()));
            return;
        }
        session->Exec(text, [this](const std::string& piece) { OnOutput(piece); });
    });
}

void Command::OnOutput(const std::string& piece)
{
    ExecutionStatus expected = LAUNCHING;
    if (status.compare_exchange_strong(expected, RUNNING)) {
        Q_EMIT ExecutionStatusChanged(RUNNING);
    }
    if (piece.find(session->GetCmdExitCodePrefix()) != std::string::npos) {
        expected = RUNNING;
        if (status.compare_exchange_strong(expected, STANDBY)) {
            Q_EMIT ExecutionStatusChanged(STANDBY);
        }
    }
    // Remote output may hold secrets: only its size is logged.
    LogRemoteCommands(Tarn::Debug, name.toStdString() + " received " + std::to_string(piece.size()) + " bytes of output.");
    Q_EMIT ReceivedOutput(QString::fromUtf8(piece.data(), static_cast<int>(piece.size())));
}

void Command::CheckCommandValidity()
{
    if (!ShouldVerifyValidity()) {
        return;
    }
    if (status.load() != STANDBY) {
        LogRemoteCommands(Tarn::Debug, name.toStdString() + " is not standby, can not check command validity.");
        return;
    }
    if (!session || connectionManager == nullptr) {
        return;
    }
    SetStatus(CHECKING_VALIDITY);
    Q_EMIT AboutToCheckCommandValidity();
    QString executable = GetFullCommand();
    for (const QString separator : {" ", "&&", "||", ";"}) {
        executable = GetCommandExecutable(executable, separator);
    }
    const std::string text = ("which " + SingleQuote(executable) + ";exit").toUtf8().toStdString();
    const Connection connection = connectionManager->GetCurrentConnection();
    session->Connect(connection, [this, text](const Session::Status& result) {
        if (result != Session::SUCCESS) {
            SetStatus(STANDBY);
            Q_EMIT CommandValidityChecked(false);
            Q_EMIT CheckCommandValidityFailed(QString::fromStdString(session->GetErrorDescription()));
            return;
        }
        session->Exec(text, [this](const std::string& piece) { OnCheckOutput(piece); });
    });
}

void Command::OnCheckOutput(const std::string& piece)
{
    LogRemoteCommands(Tarn::Debug, name.toStdString() + " validity check received " + std::to_string(piece.size()) + " bytes.");
    if (piece.find(session->GetCmdExitCodePrefix()) == std::string::npos) {
        return;
    }
    session->Terminate([this]() {
        session->Disconnect([this]() {
            SetStatus(STANDBY);
            Q_EMIT CommandValidityChecked(session->GetLastExitCode() == 0);
        });
    });
}

void Command::Terminate(std::function<void()> done)
{
    if (status.load() != RUNNING || !session) {
        LogRemoteCommands(Tarn::Debug, name.toStdString() + " is not running, No need to call terminate.");
        if (done) {
            done();
        }
        return;
    }
    SetStatus(TERMINATING);
    Q_EMIT AboutToChangeExecutionStatus();
    session->Terminate([this, done]() {
        session->Disconnect([this, done]() {
            ExecutionStatus expected = TERMINATING;
            if (status.compare_exchange_strong(expected, STANDBY)) {
                Q_EMIT ExecutionStatusChanged(STANDBY);
            }
            if (done) {
                done();
            }
        });
    });
}

// ---- compiled-in built-in commands -------------------------------------------------

BuiltinCommand::BuiltinCommand(QObject* parent) : Command(parent)
{
    SetIsBuiltinCommand(true);
    SetShouldVerifyValidity(true);
}

CameraTarnCommand::CameraTarnCommand(QObject* parent) : BuiltinCommand(parent)
{
    SetName(kCameraTarnCommandName);
    SetTemplate("/opt/platform/qbx_platform/script/camera_tarn_start.sh {}");
    SetEditableCommand("71 72 73 74 75 76 77 78 79 80 81 82 83 84");
    SetButtonFlag(HAS_EXECUTE | HAS_VIEW | HAS_EDIT);
    SetArgumentForm(ArgumentForm::NUMBERS);
    SetCommandDescription("This command is used to start the camera_tarn forwarding application to forward H.265 "
                          "data streams to the Tarn.");
}

LidarTarnCommand::LidarTarnCommand(QObject* parent) : BuiltinCommand(parent)
{
    SetName(kLidarTarnCommandName);
    SetTemplate("/opt/platform/qbx_platform/script/lidar_tarn_start.sh");
    SetButtonFlag(HAS_EXECUTE | HAS_VIEW);
    SetCommandDescription("This command is used to start the lidar_tarn forwarding application to forward point "
                          "cloud data to the Tarn.");
}

RadarTarnCommand::RadarTarnCommand(QObject* parent) : BuiltinCommand(parent)
{
    SetName(kRadarTarnCommandName);
    SetTemplate("/opt/platform/qbx_platform/script/radar_tarn_start.sh");
    SetButtonFlag(HAS_EXECUTE | HAS_VIEW);
    SetCommandDescription("This command is used to start the radar_tarn forwarding application to forward the "
                          "radar tracking data and detection data to the Tarn.");
}

ModifyJoxAddressCommand::ModifyJoxAddressCommand(QObject* parent) : BuiltinCommand(parent)
{
    SetName(kModifyJoxAddressCommandName);
    // The address is one exact line of the file (grep -x -F), not a pattern or a substring.
    SetTemplate("export tarn_listen_address=\"{}\"; if [ -s /opt/cfg/conf_run/jox/jox_address.conf ] ; then "
                "grep -qxF -- \"$tarn_listen_address\" /opt/cfg/conf_run/jox/jox_address.conf || sed -i "
                "'$a'\"$tarn_listen_address\"'' /opt/cfg/conf_run/jox/jox_address.conf ; else echo "
                "\"$tarn_listen_address\" > /opt/cfg/conf_run/jox/jox_address.conf ; fi ; cat "
                "/opt/cfg/conf_run/jox/jox_address.conf");
    std::string ip = kDefaultIp;
    std::string port = kDefaultPort;
    GetTarnListenIpAndPort(ip, port);
    SetEditableCommand(QString("%1 %2").arg(QString::fromStdString(ip), QString::fromStdString(port)));
    SetButtonFlag(HAS_EXECUTE | HAS_VIEW | HAS_EDIT);
    SetShouldVerifyValidity(false);
    SetArgumentForm(ArgumentForm::ADDRESS);
    SetCommandDescription("This command is used to add the IP address and port listened by the Tarn to the "
                          "jox_address.conf file. If an IP and port already exists in the jox_address.conf file, "
                          "it will not be added to the file. The forwarding applications obtain this IP address to "
                          "connect to the Tarn server.");
}

void ModifyJoxAddressCommand::GetTarnListenIpAndPort(std::string& ip, std::string& port)
{
    std::string root;
    if (ros::isInitialized()) {
        ros::NodeHandle().getParam("tarnPath", root);
    }
    if (root.empty()) {
        return;
    }
    const std::string path = Tarn::FileHander::RelativePathToAbsolutePath(root + "/config/settings.json");
    rapidjson::Document document;
    if (Tarn::ConfigFileTool::ReadJsonFile(path, document) != 0 || !document.IsObject()) {
        return;
    }
    // The values go into a shell command on the vehicle: only an address and a port pass.
    if (document.HasMember("ip") && document["ip"].IsString()) {
        const QString value = QString::fromUtf8(document["ip"].GetString());
        if (IsIpv4(value) && VerifyArgument(value, ArgumentForm::TEXT).isEmpty()) {
            ip = value.toStdString();
        } else {
            LogRemoteCommands(Tarn::Warn, "The \"ip\" of " + path + " is not an IPv4 address; " + ip + " is used.");
        }
    }
    if (document.HasMember("port") && document["port"].IsString()) {
        const QString value = QString::fromUtf8(document["port"].GetString());
        if (IsPort(value)) {
            port = value.toStdString();
        } else {
            LogRemoteCommands(Tarn::Warn, "The \"port\" of " + path + " is not a port from 1 to 65535; " + port + " is used.");
        }
    }
}

}  // namespace tarnview
