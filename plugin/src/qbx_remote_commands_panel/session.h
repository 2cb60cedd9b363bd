#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_SESSION_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_SESSION_H

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qbx_remote_commands_panel/connection.h"

struct _LIBSSH2_SESSION;
struct _LIBSSH2_CHANNEL;

namespace tarnview {

// One SSH connection to the vehicle computer that runs one shell command line at a time on
// an interactive shell (pty "vanilla", 80 x 24). Connect, execute, terminate and disconnect
// each run on a worker thread of their own and report through the caller's callback on that
// thread. After every end of a command's output the session is disconnected.
//
// The server's host key is checked against "<tarnPath>config/known_hosts" (OpenSSH format)
// after the key exchange and before the password is sent: an unknown key ends the attempt
// with HOST_KEY_UNKNOWN (the owner may ask the user and call TrustPresentedHostKey), a key
// that differs from the stored one with HOST_KEY_CHANGED. Keys trusted while the file could
// not be written count as stored ones until the process ends.
class Session {
public:
    enum Status : int { FAILURE = 0, SUCCESS = 1 };
    enum ErrorCode : int {
        NONE = 0,
        CREATE_SOCKET_FAILED = 1,
        SSH_ERROR = 2,
        INCORRECT_PORT = 3,
        INCORRECT_IP = 4,
        CONNECT_FAILED = 5,
        DECRYPT_PASSWORD_FAILED = 6,
        AUTHORIZATION_FAILED = 7,
        HOST_KEY_UNKNOWN = 8,
        HOST_KEY_CHANGED = 9,
        KNOWN_HOSTS_UNREADABLE = 10,
    };

    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Connect(const Connection& connection, std::function<void(const Session::Status&)> callback);
    void Exec(const std::string& command, std::function<void(const std::string&)> callback);
    void Terminate(std::function<void()> callback);
    void Disconnect(std::function<void()> callback);
    void Disconnect();
    // Ends the read loop of the running execution after the piece being delivered; the
    // session stays connected until its owner disconnects it.
    void StopReading() { stopFlag = true; }

    std::string GetErrorDescription() const;
    // The description of DECRYPT_PASSWORD_FAILED, which the login form also shows when a typed
    // password cannot be encrypted.
    static const char* const kPasswordFailedDescription;
    ErrorCode GetLastErrorCode() const { return lastErrorCode.load(); }
    int GetLastExitCode() const { return lastExitCode.load(); }
    const std::string& GetCmdExitCodePrefix() const { return exitCodePrefix; }
    bool IsConnected() const { return connected.load() == 1; }

    // "SHA256:" and the unpadded base64 of the SHA-256 of the host key that the last attempt
    // was refused for (HOST_KEY_UNKNOWN or HOST_KEY_CHANGED); empty otherwise.
    std::string GetPresentedHostKeyFingerprint() const;
    // Stores the host key of the last HOST_KEY_UNKNOWN attempt for that address and port in
    // the known hosts file (written atomically, mode 0600). False when there is none, or the
    // file cannot be read. When the file cannot be written the key is trusted by every session
    // of this process until it ends, the result is still true and `notSavedReason` receives
    // why the file could not be written (empty when it was saved).
    bool TrustPresentedHostKey(std::string* notSavedReason = nullptr);
    // Drops the keys trusted until the end of the process (tests start from the file alone).
    static void ForgetRunTrustedHostKeys();
    // "<tarnPath>config/known_hosts"; empty without "tarnPath".
    static std::string KnownHostsPath();

    // The steps, each on the thread of its operation.
    bool Init();

private:
    void InternalConnect(const std::function<void(const Session::Status&)>& callback);
    bool ConnectSock();
    bool InitSshSession();
    bool CheckHostKey();
    bool InitChannel();
    void InternalExec(const std::string& command, const std::function<void(const std::string&)>& callback);
    bool WriteChannel(const std::string& text);
    bool InternalLibSshWrite(const std::string& text);
    bool ReadChannel(std::string& chunk);
    bool IsChannelEof(std::string& chunk);
    int WaitSocket(int socketFd, _LIBSSH2_SESSION* sshSession);
    void InternalTerminate();
    void InternalDisconnect();
    void LockedDisconnect();
    void CloseSocket();
    void JoinExecThread();
    void SetError(ErrorCode code);
    std::string FinalMessage(const std::string& reason) const;
    // Waits (outside the lock) until the socket is ready in the session's direction.
    int WaitForSession();

    // Guards every libssh2 call and every change of the handles and the descriptor:
    // libssh2 allows one thread at a time in a session.
    mutable std::mutex sshMutex;
    // Threads waiting for sshMutex other than the read loop.
    std::atomic<int> lockWaiters{0};
    int sock = -1;
    _LIBSSH2_SESSION* session = nullptr;
    _LIBSSH2_CHANNEL* channel = nullptr;
    // Login data of the last Connect; written only by the connect thread (joined first).
    Connection connection;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> readingFlag{false};
    std::atomic<int> lastExitCode{-1};
    std::thread connectThread;
    std::thread disconnectThread;
    std::thread execThread;
    std::thread terminateThread;
    // Serialises joins of the exec thread (Exec, the terminate step, the destructor).
    std::mutex execJoinMutex;
    // The exec thread's read buffer (5120 bytes); touched only by the exec thread.
    std::vector<char> readBuffer;
    // The last read gave data (more may be buffered in libssh2); exec thread only.
    bool dataPending = false;
    const std::string exitCodePrefix = "The command execution is finished: ";
    std::atomic<int> connected{0};
    std::atomic<ErrorCode> lastErrorCode{NONE};
    // Guards the description table and the presented host key.
    mutable std::mutex infoMutex;
    std::map<ErrorCode, std::string> errorDescriptions;
    std::string presentedKey;  // host key blob of the last refused attempt
    std::string presentedHost;  // its known-hosts name ("[ip]:port")
    bool presentedKeyTrustable = false;
    bool libraryReady = false;
};

class SessionFactory {
public:
    static Session* CreateSession();
};

// Host key look-up in an OpenSSH known_hosts text (plain and hashed host names).
enum class KnownHostResult { MATCH, UNKNOWN, CHANGED };
KnownHostResult CheckKnownHost(const std::string& knownHostsText, const std::string& hostName,
                               const std::string& keyBlob);
// "[ip]:port", or the bare ip for port 22, as OpenSSH names hosts.
std::string KnownHostName(const std::string& ip, int port);
// "SHA256:" and the unpadded base64 of the blob's SHA-256, as ssh-keygen -l -E sha256 prints.
std::string HostKeyFingerprint(const std::string& keyBlob);

}  // namespace tarnview

#endif
