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

void Log(Tarn::LogLevel level, const std::string& text)
{
    Tarn::Logger::GetInstance().WriteLog(kRemoteCommandsModule, level, text);
}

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

QString Command::SingleQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace("'", "'\\''");
    return "'" + quoted + "'";
}

QString Command::FillTemplateQuoted(const QString& commandTemplate, const QString& argument)
{
    QStringList words;
    for (const QString& word : argument.split(' ', Qt::SkipEmptyParts)) {
        words << SingleQuote(word);
    }
    const QString wordText = words.join(' ');
    QString result;
    int position = 0;
    int found = 0;
    while ((found = commandTemplate.indexOf("{}", position)) >= 0) {
        const bool quoted = found - 1 >= position && found + 2 < commandTemplate.size() &&
                            (commandTemplate[found - 1] == '\'' || commandTemplate[found - 1] == '"') &&
                            commandTemplate[found + 2] == commandTemplate[found - 1];
        if (quoted) {
            result += commandTemplate.mid(position, found - 1 - position) + SingleQuote(argument);
            position = found + 3;
        } else {
            result += commandTemplate.mid(position, found - position) + wordText;
            position = found + 2;
        }
    }
    result += commandTemplate.mid(position);
    return result;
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
        Log(Tarn::Debug, name.toStdString() + " is not standby, No need to call Execute.");
        return;
    }
    const QString warning = VerifyArgument(editableCommand);
    SetStatus(LAUNCHING);
    Q_EMIT AboutToChangeExecutionStatus();
    if (!warning.isEmpty() || !session || connectionManager == nullptr) {
        Log(Tarn::Warn, "The argument of " + name.toStdString() + " is refused. " + warning.toStdString());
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
    Log(Tarn::Debug, name.toStdString() + " received " + std::to_string(piece.size()) + " bytes of output.");
    Q_EMIT ReceivedOutput(QString::fromUtf8(piece.data(), static_cast<int>(piece.size())));
}

void Command::CheckCommandValidity()
{
    if (!ShouldVerifyValidity()) {
        return;
    }
    if (status.load() != STANDBY) {
        Log(Tarn::Debug, name.toStdString() + " is not standby, can not check command validity.");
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
    Log(Tarn::Debug, name.toStdString() + " validity check received " + std::to_string(piece.size()) + " bytes.");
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
        Log(Tarn::Debug, name.toStdString() + " is not running, No need to call terminate.");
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
            Log(Tarn::Warn, "The \"ip\" of " + path + " is not an IPv4 address; " + ip + " is used.");
        }
    }
    if (document.HasMember("port") && document["port"].IsString()) {
        const QString value = QString::fromUtf8(document["port"].GetString());
        if (IsPort(value)) {
            port = value.toStdString();
        } else {
            Log(Tarn::Warn, "The \"port\" of " + path + " is not a port from 1 to 65535; " + port + " is used.");
        }
    }
}

}  // namespace tarnview
