/*
 * Keeps the panel's ordered command list and loads its built-in part from the vehicle. Init
 * creates a ReadJsonFileCommand for the built-in list, and AddBuiltinCommands starts a read. The
 * result arrives either in OnReadJsonFileFinished, which checks it as JSON, then against the
 * embedded schema, then parses it into Command objects, or in OnReadJsonFileFailed, which falls
 * back to four compiled-in command types. On both the parsed and the fallback path,
 * InternalAddBuiltinCommands swaps the built-in block: edited arguments are cached by command
 * name, the old built-ins are removed, the new ones are inserted ahead of user commands, and
 * cached arguments are put back if they still verify. Save and Load move names, arguments and the
 * built-in flag through an rviz::Config list, and Load checks each entry before adding it.
 */
#include "qbx_remote_commands_panel/command_manager.h"

#include <rapidjson/error/en.h>
#include <rviz/config.h>

#include "common/config_file_tool.h"
#include "common/logger.h"
#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/connection.h"
#include "qbx_remote_commands_panel/read_json_file_command.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"

namespace tarnview {

// Path given to the reader in Init; each AddBuiltinCommands call reads this file again.
const char* const CommandManager::kBuiltinCommandsPath =
    "/opt/platform/qbx_platform/manual_service/jox/jox_builtin_commands.json";

namespace {

// A default_arg equal to this text is not used as it stands: ParseJoxBuiltinCommandsJson replaces
// it with the listen IP and port and gives the command the ADDRESS argument form.
const char* const kServerAddressPlaceholder = "$GET_TARN_SERVER_IP_PORT";

// Every item must carry all six string fields, and type must be exactly app or shell because both
// alternatives are anchored; other keys are allowed since additionalProperties is not set.
// ParseJoxBuiltinCommandsJson reads these fields without further checks, so it relies on this
// schema having passed.
const char* const kBuiltinSchema = R"json({
    "type": "object",
    "required": ["jox_builtin_commands"],
    "properties": {
        "jox_builtin_commands": {
            "type": "array",
            "items": {
                "type": "object",
                "required": ["name", "type", "command_template", "default_arg", "actions_flag", "description"],
                "properties": {
                    "name": {"type": "string"},
                    "type": {"type": "string", "pattern": "(^app$)|(^shell$)"},
                    "command_template": {"type": "string"},
                    "default_arg": {"type": "string"},
                    "actions_flag": {"type": "string"},
                    "description": {"type": "string"}
                }
            }
        }
    }
})json";

}  // namespace

// The schema text is copied into the schema member and parsed again on each successful read in
// OnReadJsonFileFinished.
CommandManager::CommandManager(QObject* parent) : QObject(parent), schema(kBuiltinSchema) {}

CommandManager::~CommandManager()
{
    // Commands and the reader end their sessions (and the sessions' threads) first.
    commands.clear();
    // Deleting the child here, after the commands, also removes it from this object's children, so
    // ~QObject does not delete it a second time.
    delete reader;
    reader = nullptr;
}

const char* CommandManager::BuiltinCommandsSchema()
{
    return kBuiltinSchema;
}

// Must run before AddBuiltinCommands. Without it reader is null, Read is skipped and loading stays
// true, and AddBuiltinCommand needs connectionManager to be set.
void CommandManager::Init(ConnectionManager& connections, const std::function<void()>& configChanged)
{
    connectionManager = &connections;
    configChangedCallback = configChanged;
    reader = new ReadJsonFileCommand(this);
    reader->Init(connections, kBuiltinCommandsPath);
    connect(reader, &ReadJsonFileCommand::ReadJsonFileFailed, this, &CommandManager::OnReadJsonFileFailed);
    connect(reader, &ReadJsonFileCommand::ReadJsonFileFinished, this, &CommandManager::OnReadJsonFileFinished);
}

void CommandManager::AddBuiltinCommands()
{
    // Set before the signal so that listeners already see IsLoading as true. It is cleared at the
    // end of InternalAddBuiltinCommands or on the schema-failure path of OnReadJsonFileFinished.
    loading = true;
    Q_EMIT AboutToAddBuiltinCommand();
    if (reader != nullptr) {
        reader->Read();
    }
}

Command* CommandManager::GetCommand(const QString& name) const
{
    // Linear search that returns the first match; IsAbleAdd keeps names unique, so the first match
    // is the only one.
    for (const auto& command : commands) {
        if (command->GetName() == name) {
            return command.get();
        }
    }
    return nullptr;
}

bool CommandManager::IsCommandNameExist(const QString& name) const
{
    return GetCommand(name) != nullptr;
}

bool CommandManager::IsAbleAdd(const QString& name) const
{
    // The cap counts built-in and user commands together: with 20 commands of any kind in the
    // list, every further add is refused, including built-ins during a reload.
    if (static_cast<int>(commands.size()) >= GetMaxCommandSize()) {
        LogRemoteCommands(Tarn::Error, "The number reaches the maximum 20. No more can be added.");
        return false;
    }
    if (IsCommandNameExist(name)) {
        LogRemoteCommands(Tarn::Warn, "The command name already exists. Please change the command name.");
        return false;
    }
    return true;
}

bool CommandManager::AddBuiltinCommand(std::unique_ptr<Command> command)
{
    if (!command) {
        LogRemoteCommands(Tarn::Error, "The command is nullptr.");
        return false;
    }
    if (!IsAbleAdd(command->GetName())) {
        return false;
    }
    command->Init(*connectionManager, configChangedCallback);
    auto position = commands.begin();
    // Skips the leading built-in block, so the new command lands after the last built-in and
    // before the first user command. For [B1, U1], adding B2 gives [B1, B2, U1], which keeps file
    // order among built-ins.
    while (position != commands.end() && (*position)->IsBuiltinCommand()) {
        ++position;
    }
    commands.insert(position, std::move(command));
    Q_EMIT CommandsChanged();
    return true;
}

bool CommandManager::AddCommand(const QString& name, const QString& command, bool isBuiltin)
{
    if (!IsAbleAdd(name)) {
        return false;
    }
    // User commands, and built-in entries restored by Load, are appended at the end rather than
    // placed in the built-in block.
    auto created = std::make_unique<Command>();
    // Load can call this before Init, while connectionManager is still null; the command is then
    // created without Init.
    if (connectionManager != nullptr) {
        created->Init(*connectionManager, configChangedCallback);
    }
    created->SetName(name);
    created->SetEditableCommand(command);
    created->SetIsBuiltinCommand(isBuiltin);
    if (isBuiltin) {
        created->SetArgumentForm(Command::ArgumentFormOfName(name));
    }
    commands.push_back(std::move(created));
    Q_EMIT CommandsChanged();
    return true;
}

bool CommandManager::RemoveCommand(const QString& name)
{
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        if ((*it)->GetName() == name) {
            // erase destroys the Command through its unique_ptr, so any QPointer to it turns null.
            // The function returns at once because the iterator is now invalid.
            commands.erase(it);
            Q_EMIT CommandsChanged();
            return true;
        }
    }
    LogRemoteCommands(Tarn::Warn, "The command name not exists. Please change the command name.");
    return false;
}

void CommandManager::CacheUserConfigOfBuiltinCommands()
{
    for (const auto& command : commands) {
        if (!command->IsBuiltinCommand()) {
            continue;
        }
        bool found = false;
        // Existing entries are updated by name and new ones appended. Entries are never dropped,
        // so an argument edited once survives a reload whose list lacks that command and comes
        // back when the command returns.
        for (CommandConfigInfo& entry : builtinArgumentCache) {
            if (entry.name == command->GetName()) {
                entry.editableCommand = command->GetEditableCommand();
                found = true;
                break;
            }
        }
        if (!found) {
            builtinArgumentCache.push_back({command->GetName(), command->GetEditableCommand()});
        }
    }
}

void CommandManager::InternalRemoveBuiltinCommands()
{
    for (auto it = commands.begin(); it != commands.end();) {
        if ((*it)->IsBuiltinCommand()) {
            // erase returns the next position; CommandsChanged is emitted once for each removed
            // command.
            it = commands.erase(it);
            Q_EMIT CommandsChanged();
        } else {
            ++it;
        }
    }
}

void CommandManager::RecoverUserConfigOfBuiltinCommands()
{
    for (const CommandConfigInfo& entry : builtinArgumentCache) {
        Command* command = GetCommand(entry.name);
        // A cached name missing from the new list is skipped silently. A saved argument that fails
        // that command's VerifyArgument is logged, and the default from the new list stays.
        if (command == nullptr || !command->IsBuiltinCommand()) {
            continue;
        }
        const QString warning = command->VerifyArgument(entry.editableCommand);
        if (!warning.isEmpty()) {
            LogRemoteCommands(Tarn::Warn, "The saved argument of " + entry.name.toStdString() + " is not used. " +
                                warning.toStdString());
            continue;
        }
        command->SetEditableCommand(entry.editableCommand);
    }
}

void CommandManager::InternalAddBuiltinCommands(std::list<std::unique_ptr<Command>>& newCommands)
{
    // Order matters: caching must come before removal, or the user's edits to the old built-ins
    // are lost, and recovery must come after insertion because it looks up the new commands by
    // name. After Load, saved built-in entries sit in the list as plainly added commands; this is
    // where their arguments are cached and moved onto the freshly read ones.
    CacheUserConfigOfBuiltinCommands();
    InternalRemoveBuiltinCommands();
    for (auto& command : newCommands) {
        AddBuiltinCommand(std::move(command));
    }
    // After the loop the list holds only moved-from null pointers. A command refused by
    // AddBuiltinCommand (cap or duplicate name) has already been destroyed along with its
    // parameter.
    newCommands.clear();
    RecoverUserConfigOfBuiltinCommands();
    Q_EMIT BuiltinCommandAdded();
    // Cleared before the validity checks start, so from here on IsLoading depends only on each
    // command's status.
    loading = false;
    for (const auto& command : commands) {
        command->CheckCommandValidity();
    }
}

void CommandManager::ParseJoxBuiltinCommandsJson(rapidjson::Document& document,
                                                 std::list<std::unique_ptr<Command>>& newCommands) const
{
    // operator[], GetArray and GetString assume the members and their types exist, so this must
    // only receive a document that passed kBuiltinSchema.
    const rapidjson::Value& list = document["jox_builtin_commands"];
    for (const rapidjson::Value& item : list.GetArray()) {
        auto text = [&item](const char* key) { return QString::fromUtf8(item[key].GetString()); };
        auto command = std::make_unique<Command>();
        command->SetName(text("name"));
        // Only app entries verify their validity; shell entries skip that check.
        command->SetShouldVerifyValidity(text("type") == "app");
        command->SetTemplate(text("command_template"));
        const QString defaultArgument = text("default_arg");
        if (defaultArgument == kServerAddressPlaceholder) {
            std::string ip = ModifyJoxAddressCommand::kDefaultIp;
            std::string port = ModifyJoxAddressCommand::kDefaultPort;
            // The defaults are passed in and the lookup may overwrite them; the result is the IP
            // and port joined by one space.
            ModifyJoxAddressCommand::GetTarnListenIpAndPort(ip, port);
            command->SetEditableCommand(QString("%1 %2").arg(QString::fromStdString(ip), QString::fromStdString(port)));
            command->SetArgumentForm(Command::ArgumentForm::ADDRESS);
        } else {
            command->SetEditableCommand(defaultArgument);
            command->SetArgumentForm(Command::ArgumentFormOfName(command->GetName()));
        }
        int flags = 0;
        // Splits on the exact separator space-pipe-space and ignores words missing from
        // STRING_TO_BUTTON_FLAG. For "X | Y" with only X known, flags gets X's bit, while "X|Y" is
        // looked up as a single word.
        for (const QString& word : text("actions_flag").split(" | ")) {
            const auto found = Command::STRING_TO_BUTTON_FLAG.find(word);
            if (found != Command::STRING_TO_BUTTON_FLAG.end()) {
                flags |= found->second;
            }
        }
        command->SetButtonFlag(flags);
        command->SetCommandDescription(text("description"));
        command->SetIsBuiltinCommand(true);
        newCommands.push_back(std::move(command));
    }
}

void CommandManager::OnReadJsonFileFinished(const QString& data)
{
    // An empty result is handled like a failed read, so the compiled-in defaults are shown.
    if (data.isEmpty()) {
        OnReadJsonFileFailed("No valid builtin command info is read from the SSH server. The default builtin commands "
                             "will be displayed. For details, see the log.");
        return;
    }
    // The vehicle's text is parsed here without logging it (it may hold anything).
    const QByteArray bytes = data.toUtf8();
    rapidjson::Document document;
    // The iterative parser avoids recursion, so deeply nested input cannot exhaust the stack, and
    // the explicit length keeps parsing within the byte array.
    document.Parse<rapidjson::kParseIterativeFlag>(bytes.constData(), static_cast<size_t>(bytes.size()));
    bool valid = !document.HasParseError();
    if (!valid) {
        // Only the size and the error offset are logged, never the text itself.
        LogRemoteCommands(Tarn::Error, "The built-in commands text of " + std::to_string(bytes.size()) +
                             " bytes is not valid JSON. Error(offset " + std::to_string(document.GetErrorOffset()) +
                             "): " + rapidjson::GetParseError_En(document.GetParseError()));
    }
    rapidjson::Document schemaDocument;
    // Short-circuits: the schema is parsed only when the data parsed, and ReadJsonString returning
    // 0 counts as success.
    valid = valid && Tarn::ConfigFileTool::ReadJsonString(schema, schemaDocument) == 0 &&
            Tarn::ConfigFileTool::IsJsonConsistentWithSchema(document, schemaDocument);
    if (valid) {
        std::list<std::unique_ptr<Command>> newCommands;
        ParseJoxBuiltinCommandsJson(document, newCommands);
        InternalAddBuiltinCommands(newCommands);
        return;
    }
    // Unlike a failed read, a malformed file leaves no built-ins at all. The old ones are cached
    // and removed, no defaults are added, BuiltinCommandAdded is not emitted and no validity check
    // runs, so loading has to be cleared here.
    CacheUserConfigOfBuiltinCommands();
    InternalRemoveBuiltinCommands();
    Q_EMIT ReadBuiltinCommandsConfigFailed(
        "The jox_builtin_commands.json file format is incorrect. The built-in commands cannot be displayed.");
    loading = false;
}

void CommandManager::OnReadJsonFileFailed(const QString& errorMsg)
{
    // The error is emitted first; then the four compiled-in types go through the same swap as a
    // parsed list, which keeps the user's cached arguments.
    Q_EMIT ReadBuiltinCommandsConfigFailed(errorMsg);
    std::list<std::unique_ptr<Command>> defaults;
    defaults.push_back(std::make_unique<CameraTarnCommand>());
    defaults.push_back(std::make_unique<LidarTarnCommand>());
    defaults.push_back(std::make_unique<RadarTarnCommand>());
    defaults.push_back(std::make_unique<ModifyJoxAddressCommand>());
    InternalAddBuiltinCommands(defaults);
}

bool CommandManager::IsLoading() const
{
    // True while the built-in list is being loaded, or while any command is checking validity,
    // launching or terminating.
    if (loading) {
        return true;
    }
    for (const auto& command : commands) {
        const Command::ExecutionStatus status = command->GetExecutionStatus();
        if (status == Command::CHECKING_VALIDITY || status == Command::LAUNCHING || status == Command::TERMINATING) {
            return true;
        }
    }
    return false;
}

void CommandManager::TerminateAll()
{
    for (const auto& command : commands) {
        // The callback captures this, so the manager must outlive any pending callback;
        // CommandTerminated is emitted each time a command invokes it.
        command->Terminate([this]() { Q_EMIT CommandTerminated(); });
    }
}

// Appends one line, after a newline if warning already has text. The line lists at most five
// characters, separated by commas and ended with a full stop, and adds two more dots when six or
// more were given: a to f gives "Invalid character: a, b, c, d, e...".
void CommandManager::InvalidCharacterWarningString(const std::vector<QChar>& characters, QString& warning)
{
    if (!warning.isEmpty()) {
        warning += "\n";
    }
    warning += "Invalid character: ";
    const size_t shown = std::min<size_t>(characters.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        warning += characters[i];
        warning += (i + 1 < shown) ? ", " : ".";
    }
    if (characters.size() >= 6) {
        warning += "..";
    }
}

// Returns an empty string when the text is acceptable; otherwise it returns the first problem
// found: the text is empty, is longer than maxLength in UTF-16 units, or holds code units above
// 127.
QString CommandManager::VerifyContent(const QString& text, int maxLength, bool checkCharacters)
{
    if (text.isEmpty()) {
        return "No content.";
    }
    if (text.size() > maxLength) {
        return QString("The current number of characters is %1, which exceeds %2.").arg(text.size()).arg(maxLength);
    }
    if (checkCharacters) {
        std::vector<QChar> invalid;
        for (const QChar c : text) {
            if (c.unicode() > 127) {
                invalid.push_back(c);
                // Six are enough: five are shown, and the sixth only triggers the trailing dots.
                if (invalid.size() >= 6) {
                    break;
                }
            }
        }
        if (!invalid.empty()) {
            QString warning;
            InvalidCharacterWarningString(invalid, warning);
            return warning;
        }
    }
    return QString();
}

void CommandManager::Save(rviz::Config config) const
{
    config.setType(rviz::Config::List);
    for (const auto& command : commands) {
        // A built-in with an empty argument is not saved. Every other built-in is saved, so that
        // Load can restore its argument onto the freshly read command.
        if (command->IsBuiltinCommand() && command->GetEditableCommand().isEmpty()) {
            continue;
        }
        rviz::Config entry = config.listAppendNew();
        entry.mapSetValue("name", command->GetName());
        entry.mapSetValue("command", command->GetEditableCommand());
        entry.mapSetValue("isBuiltinCommand", command->IsBuiltinCommand());
    }
}

void CommandManager::Load(const rviz::Config& config)
{
    // Each entry needs all three fields; an entry lacking one is skipped without a log.
    const int count = config.listLength();
    for (int i = 0; i < count; ++i) {
        const rviz::Config entry = config.listChildAt(i);
        QString name;
        QString command;
        bool isBuiltin = false;
        if (!entry.isValid() || !entry.mapGetString("name", &name) || !entry.mapGetString("command", &command) ||
            !entry.mapGetBool("isBuiltinCommand", &isBuiltin)) {
            continue;
        }
        // The name is checked only for emptiness and length; the command must also be ASCII.
        QString warning = VerifyContent(name, GetMaxCommandNameTextLength(), false);
        if (warning.isEmpty()) {
            warning = VerifyContent(command, GetMaxCommandTextLength(), true);
        }
        // A built-in argument from a file (perhaps someone else's) goes into a shell command.
        if (warning.isEmpty() && isBuiltin) {
            warning = Command::VerifyArgument(command, Command::ArgumentFormOfName(name));
        }
        if (!warning.isEmpty()) {
            LogRemoteCommands(Tarn::Warn, warning.toStdString());
            continue;
        }
        // AddCommand still applies the command cap and the duplicate-name rule, and logs when it
        // refuses.
        AddCommand(name, command, isBuiltin);
    }
}

}  // namespace tarnview
