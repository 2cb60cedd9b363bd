#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_READ_JSON_FILE_COMMAND_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_READ_JSON_FILE_COMMAND_H

#include <memory>
#include <string>

#include <QObject>
#include <QString>

namespace tarnview {

class ConnectionManager;
class Session;

// Reads one JSON file of the vehicle computer over SSH ("cat" in a shell session of its own)
// and hands back the object text of the output (first "{" to last "}"). One read at a time.
class ReadJsonFileCommand : public QObject {
    Q_OBJECT
public:
    // Largest output accepted, echo and final message included.
    static constexpr size_t kMaxOutputSize = 1024 * 1024;

    explicit ReadJsonFileCommand(QObject* parent = nullptr);
    ~ReadJsonFileCommand() override;

    void Init(ConnectionManager& connections, const std::string& path);
    void Read();
    QString GetJsonString() const;
    const std::string& GetCommandText() const { return commandText; }

Q_SIGNALS:
    void Connected();
    void ReadJsonFileFailed(const QString& errorMsg);
    void ReadJsonFileFinished(const QString& data);

public Q_SLOTS:
    void OnConnected();

private:
    void OnOutput(const std::string& piece);

    ConnectionManager* connectionManager = nullptr;
    std::string commandText;
    std::unique_ptr<Session> session;
    // Emptied on the GUI thread before an execution starts, then touched only by the
    // session's exec thread until the read ends.
    std::string buffer;
    // Set by the exec thread once the read has ended (finished or failed); later pieces
    // of the same execution are dropped.
    bool ended = false;
};

}  // namespace tarnview

#endif
