/*
 * Declares CommandManager, which owns every Command in one ordered list, keeps the user's edits to
 * built-in arguments across reloads, and reports list changes and built-in loading through
 * signals. Init must come before AddBuiltinCommands. The built-in reload then runs through the two
 * public slots, which ReadJsonFileCommand's signals reach.
 */
#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_COMMAND_MANAGER_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_COMMAND_MANAGER_H

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <rapidjson/document.h>

#include "qbx_remote_commands_panel/command.h"

namespace rviz {
class Config;
}

namespace tarnview {

class ConnectionManager;
class ReadJsonFileCommand;

// The panel's list of commands: built-in commands first (from the vehicle's list or the
// compiled-in defaults), then the user's. GUI thread only.
class CommandManager : public QObject {
    Q_OBJECT
public:
    // A command name with the argument text the user last gave that built-in command; kept in
    // builtinArgumentCache between reloads.
    struct CommandConfigInfo {
        QString name;
        QString editableCommand;
    };

    static const char* const kBuiltinCommandsPath;

    explicit CommandManager(QObject* parent = nullptr);
    ~CommandManager() override;

    // Limits used by Load, through VerifyContent, for name and command text lengths, and by
    // IsAbleAdd for the total number of commands.
    static int GetMaxCommandNameTextLength() { return 25; }
    static int GetMaxCommandTextLength() { return 4000; }
    static int GetMaxCommandSize() { return 20; }

    void Init(ConnectionManager& connections, const std::function<void()>& configChanged);
    void AddBuiltinCommands();
    // Built-in commands come first, in file order, then user commands in the order they were
    // added.
    const std::list<std::unique_ptr<Command>>& GetCommands() const { return commands; }
    Command* GetCommand(const QString& name) const;
    bool IsCommandNameExist(const QString& name) const;
    bool AddCommand(const QString& name, const QString& command, bool isBuiltin);
    bool RemoveCommand(const QString& name);
    bool IsAbleAdd(const QString& name) const;
    bool AddBuiltinCommand(std::unique_ptr<Command> command);
    void InternalAddBuiltinCommands(std::list<std::unique_ptr<Command>>& newCommands);
    void InternalRemoveBuiltinCommands();
    void CacheUserConfigOfBuiltinCommands();
    void RecoverUserConfigOfBuiltinCommands();
    void ParseJoxBuiltinCommandsJson(rapidjson::Document& document,
                                     std::list<std::unique_ptr<Command>>& newCommands) const;
    bool IsLoading() const;
    void TerminateAll();
    ReadJsonFileCommand* GetReader() const { return reader; }

    static QString VerifyContent(const QString& text, int maxLength, bool checkCharacters);
    static void InvalidCharacterWarningString(const std::vector<QChar>& characters, QString& warning);
    static const char* BuiltinCommandsSchema();

    void Save(rviz::Config config) const;
    void Load(const rviz::Config& config);

public Q_SLOTS:
    void OnReadJsonFileFailed(const QString& errorMsg);
    void OnReadJsonFileFinished(const QString& data);

Q_SIGNALS:
    void CommandsChanged();
    void CommandTerminated();
    void AboutToAddBuiltinCommand();
    void BuiltinCommandAdded();
    void ReadBuiltinCommandsConfigFailed(const QString& errorMsg);

private:
    // Owns each Command; erasing an entry destroys it.
    std::list<std::unique_ptr<Command>> commands;
    std::vector<CommandConfigInfo> builtinArgumentCache;
    std::function<void()> configChangedCallback;
    ConnectionManager* connectionManager = nullptr;
    ReadJsonFileCommand* reader = nullptr;
    // True from AddBuiltinCommands until the built-in swap, or its failure path, ends.
    bool loading = false;
    // Copy of the built-in schema text, parsed on each successful read.
    std::string schema;
};

}  // namespace tarnview

#endif
