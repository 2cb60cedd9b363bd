#include "qbx_remote_commands_panel/read_json_file_command.h"

#include "common/logger.h"
#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/command.h"
#include "qbx_remote_commands_panel/connection.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"
#include "qbx_remote_commands_panel/session.h"

namespace tarnview {

namespace {

}  // namespace

ReadJsonFileCommand::ReadJsonFileCommand(QObject* parent) : QObject(parent) {}

ReadJsonFileCommand::~ReadJsonFileCommand()
{
    // The session's threads call back into this reader: they end first.
    session.reset();
}

void ReadJsonFileCommand::Init(ConnectionManager& connections, const std::string& path)
{
    connectionManager = &connections;
    // The path is quoted: it is a file name, never shell code.
    commandText = "cat " + Command::SingleQuote(QString::fromStdString(path)).toStdString() + ";exit";
    connect(this, &ReadJsonFileCommand::Connected, this, &ReadJsonFileCommand::OnConnected, Qt::UniqueConnection);
}

void ReadJsonFileCommand::Read()
{
    if (connectionManager == nullptr) {
        return;
    }
    if (!session) {
        session.reset(SessionFactory::CreateSession());
    }
    const Connection connection = connectionManager->GetCurrentConnection();
    session->Connect(connection, [this](const Session::Status& status) {
        if (status != Session::SUCCESS) {
            const std::string description = session->GetErrorDescription();
            Q_EMIT ReadJsonFileFailed(QString::fromStdString(description));
            LogRemoteCommands(Tarn::Error, description);
            return;
        }
        Q_EMIT Connected();
    });
}

void ReadJsonFileCommand::OnConnected()
{
    buffer.clear();
    ended = false;
    session->Exec(commandText, [this](const std::string& piece) { OnOutput(piece); });
}

void ReadJsonFileCommand::OnOutput(const std::string& piece)
{
    if (ended) {
        return;
    }
    if (buffer.size() + piece.size() > kMaxOutputSize) {
        ended = true;
        const char* const message =
            "An abnormal length data is received (over 1MB). Check whether the content in the file is correct.";
        LogRemoteCommands(Tarn::Error, message);
        Q_EMIT ReadJsonFileFailed(message);
        // The read loop ends after this piece; the session is taken down on a thread of its
        // own, never under the loop's feet.
        session->StopReading();
        session->Disconnect(std::function<void()>());
        return;
    }
    buffer += piece;
    if (buffer.find(session->GetCmdExitCodePrefix()) != std::string::npos) {
        ended = true;
        session->Disconnect();
        Q_EMIT ReadJsonFileFinished(GetJsonString());
    }
}

QString ReadJsonFileCommand::GetJsonString() const
{
    const size_t first = buffer.find('{');
    const size_t last = buffer.rfind('}');
    if (first == std::string::npos || last == std::string::npos || last < first) {
        // The output may hold anything of the vehicle: only its size is logged.
        LogRemoteCommands(Tarn::Error, "Failed to parse JSON object from string: " + std::to_string(buffer.size()) +
                 " bytes of output hold no JSON object.");
        return QString();
    }
    return QString::fromUtf8(buffer.data() + first, static_cast<int>(last - first + 1));
}

}  // namespace tarnview
