/*
 * Runs one SSH shell session on the vehicle computer over libssh2. Connect works on a thread of
 * its own: it opens a TCP socket, does the handshake, checks the server key against the known
 * hosts text and the keys trusted for this run, logs in with the decrypted password, opens a pty
 * shell channel and then switches libssh2 to non-blocking mode. Exec writes a command line to that
 * shell on an exec thread and then loops over ReadChannel. Each output chunk goes to the callback,
 * ending with FinalMessage, which carries the exit code prefix. Every libssh2 handle is used under
 * sshMutex; WaitingLock counts the threads queued on that mutex so that the busy read loop lets
 * them in. Terminate sends ctrl+c and waits for the reader, and the disconnect path frees the
 * channel, then the session, then the socket.
 */
#include "qbx_remote_commands_panel/session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include <libssh2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <ros/ros.h>
#include <safe_mem_lib.h>

#include "common/logger.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"

namespace tarnview {

namespace {

// Set as TCP_SYNCNT, so connecting to a host that does not answer gives up after two SYN
// retransmissions instead of the system default.
constexpr int kSynRetries = 2;
// Timeout of the blocking libssh2 calls made while connecting: handshake, host key and password
// login.
constexpr long kBlockingTimeoutMs = 5000;
// Bound of the blocking calls that take the session down.
constexpr long kShutdownTimeoutMs = 1000;
// Interval given to libssh2_keepalive_config; the keepalives are actually sent from ReadChannel on
// each read.
constexpr int kKeepAliveIntervalSeconds = 100;
constexpr unsigned int kWindowSize = 2 * 1024 * 1024;
constexpr unsigned int kPacketSize = 32768;
// Every select waits at most 100 ms, so the read, write and close loops re-check their stop flags
// and deadlines at least that often.
constexpr int kSocketWaitMs = 100;
constexpr size_t kReadBufferSize = 5120;
// Reads take one byte less than the buffer, so after the wipe the last byte of readBuffer is
// always zero.
constexpr size_t kLargestRead = kReadBufferSize - 1;
// Longest time InternalTerminate waits for the read loop to finish, polling every 20 ms, before
// forcing stopFlag.
constexpr int kTerminateWaitMs = 4000;
// A write that makes no progress for this long (the server reads nothing) fails.
constexpr int kWriteStallMs = 10000;
// How long the end of a command waits for the server's exit status and channel close.
constexpr int kExitStatusWaitMs = 2000;

// A lock of the session mutex that the read loop lets go first.
class WaitingLock {
public:
    // waiters_ is raised only while this thread is blocked acquiring the mutex. ReadChannel polls
    // it to step aside. The unique_lock member releases the mutex when the object is destroyed.
    WaitingLock(std::mutex& mutex, std::atomic<int>& waiters) : waiters_(waiters)
    {
        ++waiters_;
        lock_ = std::unique_lock<std::mutex>(mutex);
        --waiters_;
    }

private:
    std::atomic<int>& waiters_;
    std::unique_lock<std::mutex> lock_;
};

// Wipes the password buffer with the bounds-checked routine; false when it reports an error.
bool WipeBuffer(void* buffer, size_t size, int& result)
{
    result = memset_s(buffer, size, 0, size);
    return result == 0;
}

std::string Base64Encode(const std::string& bytes)
{
    // Four characters per started group of three bytes, plus one byte for the NUL that
    // EVP_EncodeBlock writes. For example, a 32-byte SHA-256 digest needs 4*11+1 = 45 bytes; n is
    // 44 and the NUL is cut off.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool Base64Decode(const std::string& text, std::string& bytes)
{
    // EVP_DecodeBlock works on whole groups of four characters; empty text or a partial group is
    // refused.
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    // EVP_DecodeBlock counts padding as zero bytes in its result, so one byte is dropped per
    // trailing '='. For example, "YQ==" gives n = 3, and the two '=' leave 1 byte.
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) {
        return false;
    }
    size_t size = static_cast<size_t>(n);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --size;
    }
    out.resize(size);
    bytes = out;
    return true;
}

// The key type name at the head of an SSH public key blob ("ssh-ed25519", ...).
std::string KeyTypeOfBlob(const std::string& blob)
{
    if (blob.size() < 4) {
        return std::string();
    }
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
    // An SSH string starts with a big-endian 32-bit length. For example, bytes 00 00 00 0b
    // followed by "ssh-ed25519" give length 11 and that name.
    const uint32_t length = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    // A zero length, or a length running past the blob, yields an empty name, which CheckKnownHost
    // treats as an unusable key.
    if (length == 0 || length > blob.size() - 4) {
        return std::string();
    }
    return blob.substr(4, length);
}

// One host pattern of a known_hosts line against the name: plain or "|1|salt|hash".
bool HostPatternMatches(const std::string& pattern, const std::string& hostName)
{
    // Hashed entry: the base64 salt lies between "|1|" and the next '|', and the base64 hash
    // follows it. The host name is HMAC-SHA1'd with the salt as key and must equal the stored hash
    // byte for byte, 20 bytes for SHA-1.
    if (pattern.rfind("|1|", 0) == 0) {
        const size_t bar = pattern.find('|', 3);
        if (bar == std::string::npos) {
            return false;
        }
        std::string salt;
        std::string hash;
        if (!Base64Decode(pattern.substr(3, bar - 3), salt) || !Base64Decode(pattern.substr(bar + 1), hash)) {
            return false;
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        if (HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()),
                 reinterpret_cast<const unsigned char*>(hostName.data()), hostName.size(), digest,
                 &digestLength) == nullptr) {
            return false;
        }
        return hash.size() == digestLength && std::memcmp(hash.data(), digest, digestLength) == 0;
    }
    // Plain patterns must equal the name exactly; wildcards and negated patterns never match here.
    return pattern == hostName;
}

bool LineNamesHost(const std::string& hosts, const std::string& hostName)
{
    std::stringstream list(hosts);
    std::string pattern;
    while (std::getline(list, pattern, ',')) {
        if (HostPatternMatches(pattern, hostName)) {
            return true;
        }
    }
    return false;
}

// A port of digits only, 1 to 65535; 0 otherwise.
int ParsePort(const std::string& text)
{
    // At most five digits are parsed, so value cannot exceed 99999 and cannot overflow. For
    // example, "022" gives 22, while "70000" and "+22" give 0.
    if (text.empty() || text.size() > 5) {
        return 0;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535 ? value : 0;
}

// A file that does not exist (ENOENT) is a success with empty text, so the first connection simply
// finds no stored keys. Any other stat failure, a non-regular file or a read error is a failure.
bool ReadWholeFile(const std::string& path, std::string& text, bool& missing)
{
    missing = false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        missing = errno == ENOENT;
        return missing;
    }
    if (!S_ISREG(info.st_mode)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    text = content.str();
    return true;
}

// Writes the file through a new file of mode 0600 in the same directory and a rename, so
// that a reader sees the old or the new list, never a part. On failure `error` is the errno
// of the step that failed.
bool WriteFileAtomically(const std::string& path, const std::string& text, int& error)
{
    error = 0;
    // mkstemp replaces the six X's with a unique suffix and creates the file next to the target,
    // so the rename stays in one directory.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        error = errno;
        return false;
    }
    // Only the first failing step sets error. EIO stands in when that step left errno at zero, for
    // example a write returning 0.
    auto step = [&error](bool done) {
        if (!done && error == 0) {
            error = errno != 0 ? errno : EIO;
        }
        return done;
    };
    bool ok = step(::fchmod(fd, 0600) == 0);
    size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        ok = step(n > 0);
        if (ok) {
            written += static_cast<size_t>(n);
        }
    }
    ok = ok && step(::fsync(fd) == 0);
    // close is evaluated before ok, so the descriptor is always closed even after an earlier
    // failure.
    ok = step(::close(fd) == 0) && ok;
    ok = ok && step(::rename(temporary.c_str(), path.c_str()) == 0);
    // Any failure leaves the old file untouched and removes the temporary file.
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

// Host keys that the user trusted while the known hosts file could not be written, as lines of
// that file: they hold for every session of this process until it ends.
struct RunTrustedHostKeys {
    std::mutex mutex;
    std::string lines;
};

RunTrustedHostKeys& RunTrusted()
{
    // A function-local static is built once, with thread-safe initialisation, and is shared by
    // every Session of the process.
    static RunTrustedHostKeys trusted;
    return trusted;
}

// The known hosts file's text followed by the keys trusted for this run only.
std::string WithRunTrustedHostKeys(const std::string& fileText)
{
    RunTrustedHostKeys& trusted = RunTrusted();
    std::lock_guard<std::mutex> lock(trusted.mutex);
    // The separating newline keeps a file without a final newline from merging its last line with
    // the first run-trusted line.
    return fileText + "\n" + trusted.lines;
}

}  // namespace

// ---- known hosts ---------------------------------------------------------------

std::string KnownHostName(const std::string& ip, int port)
{
    if (port == 22) {
        return ip;
    }
    return "[" + ip + "]:" + std::to_string(port);
}

// The fingerprint is the SHA-256 of the key blob, base64 encoded with its padding removed. The 44
// characters lose one '=', leaving "SHA256:" plus 43 characters.
std::string HostKeyFingerprint(const std::string& keyBlob)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(keyBlob.data()), keyBlob.size(), digest);
    std::string text = Base64Encode(std::string(reinterpret_cast<const char*>(digest), sizeof(digest)));
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    return "SHA256:" + text;
}

// Each line is split on whitespace into hosts, key type and base64 key. Comment lines ('#'),
// marker lines ('@') and lines with fewer than three fields are skipped. The type field is not
// compared; only the decoded blob must equal the presented one. A match on any line wins at once,
// even after other lines gave this host another key; otherwise such lines make the result CHANGED,
// and no line for the host makes it UNKNOWN.
KnownHostResult CheckKnownHost(const std::string& knownHostsText, const std::string& hostName,
                               const std::string& keyBlob)
{
    bool named = false;
    std::stringstream lines(knownHostsText);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::string hosts;
        std::string type;
        std::string key;
        if (!(fields >> hosts) || hosts[0] == '#' || hosts[0] == '@' || !(fields >> type >> key)) {
            continue;
        }
        if (!LineNamesHost(hosts, hostName)) {
            continue;
        }
        std::string blob;
        if (!Base64Decode(key, blob) || KeyTypeOfBlob(blob).empty()) {
            continue;
        }
        if (blob == keyBlob) {
            return KnownHostResult::MATCH;
        }
        // Another key, of the same type or of another one, stored for this host.
        named = true;
    }
    return named ? KnownHostResult::CHANGED : KnownHostResult::UNKNOWN;
}

// The path comes from the ROS parameter tarnPath and only when ROS is initialised. For example,
// "/opt/t" gives "/opt/t/config/known_hosts". An empty result makes CheckHostKey refuse the
// connection.
std::string Session::KnownHostsPath()
{
    std::string root;
    if (ros::isInitialized()) {
        ros::param::get("tarnPath", root);
    }
    if (root.empty()) {
        return std::string();
    }
    if (root.back() != '/') {
        root += '/';
    }
    return root + "config/known_hosts";
}

// ---- Session ---------------------------------------------------------------------

Session* SessionFactory::CreateSession()
{
    // If Init fails, the session is still returned, with SSH_ERROR recorded; the error only
    // appears through GetErrorDescription.
    auto* session = new Session();
    session->Init();
    return session;
}

const char* const Session::kPasswordFailedDescription =
    "Failed to decrypted password. For error information, see the log.";

Session::Session() : readBuffer(kReadBufferSize, 0)
{
    // CONNECT_FAILED's text is later replaced under infoMutex by ConnectSock with the errno
    // message. NONE has no entry here.
    errorDescriptions = {
        {CREATE_SOCKET_FAILED, "Failed to create the socket, Check the network and try again."},
        {SSH_ERROR, "An error occurred when establishing the SSH connection. For error information, see the log."},
        {INCORRECT_PORT, "Incorrect port."},
        {INCORRECT_IP, "Incorrect IP."},
        {CONNECT_FAILED, "Failed to connect to the SSH server. For error information, see the log."},
        {DECRYPT_PASSWORD_FAILED, kPasswordFailedDescription},
        {AUTHORIZATION_FAILED, "Authorization failed. Invalid username or password."},
        {HOST_KEY_UNKNOWN, "The host key of the SSH server is not known. Check its fingerprint and confirm it."},
        {HOST_KEY_CHANGED, "The host key of the SSH server has changed. The connection was refused."},
        {KNOWN_HOSTS_UNREADABLE, "The list of known SSH host keys cannot be read. Check the file permission."},
    };
}

bool Session::Init()
{
    const int result = libssh2_init(0);
    if (result != 0) {
        SetError(SSH_ERROR);
        LogRemoteCommands(Tarn::Error, "SSH library init failed. Error code: " + std::to_string(result));
        return false;
    }
    // libraryReady makes the destructor call libssh2_exit only when libssh2_init succeeded.
    libraryReady = true;
    return true;
}

// The connect thread is joined first so that no connection is being built. InternalTerminate then
// interrupts a running command and joins the exec thread. The handles are freed, stopFlag ends any
// read loop that is left, and the helper threads are joined. libssh2_exit comes last, after every
// handle is gone.
Session::~Session()
{
    if (connectThread.joinable()) {
        connectThread.join();
    }
    InternalTerminate();
    LockedDisconnect();
    stopFlag = true;
    JoinExecThread();
    for (std::thread* worker : {&terminateThread, &disconnectThread}) {
        if (worker->joinable()) {
            worker->join();
        }
    }
    if (libraryReady) {
        libssh2_exit();
    }
}

void Session::SetError(ErrorCode code)
{
    lastErrorCode = code;
}

std::string Session::FinalMessage(const std::string& reason) const
{
    // Readers detect the end of a command by exitCodePrefix. For example, reason "0" gives "\n" +
    // prefix + "0\n\n".
    return "\n" + exitCodePrefix + reason + "\n\n";
}

void Session::Connect(const Connection& newConnection, std::function<void(const Session::Status&)> callback)
{
    // The previous attempt must be joined first: assigning to a joinable std::thread calls
    // std::terminate, and only one connect runs at a time.
    if (connectThread.joinable()) {
        connectThread.join();
    }
    connectThread = std::thread([this, newConnection, callback]() {
        // The connect thread is the only writer of the login data (the previous one was joined).
        if (connected.load() == 1 && newConnection == connection) {
            if (callback) {
                callback(SUCCESS);
            }
            return;
        }
        if (connected.load() == 1) {
            // Another host or login: never run a command on the previous one.
            LockedDisconnect();
        }
        connection = newConnection;
        InternalConnect(callback);
    });
}

void Session::InternalConnect(const std::function<void(const Session::Status&)>& callback)
{
    // Resetting the presented key here means a key shown for an earlier attempt can never be
    // trusted for this one.
    SetError(NONE);
    {
        std::lock_guard<std::mutex> infoLock(infoMutex);
        presentedKey.clear();
        presentedHost.clear();
        presentedKeyTrustable = false;
    }
    bool ok = false;
    {
        // The whole set-up runs in blocking mode with the 5 s timeout, under sshMutex, so no other
        // thread touches the half-built handles.
        WaitingLock lock(sshMutex, lockWaiters);
        ok = ConnectSock() && InitSshSession() && InitChannel();
        if (ok) {
            // From here every call returns at once; the waits happen outside the lock.
            libssh2_session_set_blocking(session, 0);
            connected = 1;
        } else {
            // A failed step leaves partly built handles; they are freed here, still under the
            // lock.
            InternalDisconnect();
        }
    }
    if (!ok) {
        LogRemoteCommands(Tarn::Error, "Failed to connect to the SSH server.");
    }
    // The callback runs on the connect thread, not on the thread that called Connect.
    if (callback) {
        callback(ok ? SUCCESS : FAILURE);
    }
}

bool Session::ConnectSock()
{
    const int port = ParsePort(connection.GetPort());
    if (port == 0) {
        SetError(INCORRECT_PORT);
        LogRemoteCommands(Tarn::Error, GetErrorDescription());
        return false;
    }
    in_addr address {};
    if (::inet_pton(AF_INET, connection.GetIp().c_str(), &address) != 1 || address.s_addr == INADDR_BROADCAST) {
        SetError(INCORRECT_IP);
        LogRemoteCommands(Tarn::Error, GetErrorDescription());
        return false;
    }
    LogRemoteCommands(Tarn::Debug, "Creating socket...");
    // SOCK_CLOEXEC keeps the socket from being inherited by programs that this process starts.
    sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        sock = -1;
        SetError(CREATE_SOCKET_FAILED);
        LogRemoteCommands(Tarn::Error, GetErrorDescription());
        return false;
    }
    LogRemoteCommands(Tarn::Debug, "Created socket [" + std::to_string(sock) + "].");
    const int synRetries = kSynRetries;
    (void)::setsockopt(sock, IPPROTO_TCP, TCP_SYNCNT, &synRetries, sizeof(synRetries));
    LogRemoteCommands(Tarn::Debug, "Connecting to socket [" + std::to_string(sock) + "].");
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr = address;
    int result = ::connect(sock, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    while (result != 0 && errno == EINTR) {
        result = ::connect(sock, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    }
    if (result != 0) {
        const int error = errno;
        SetError(CONNECT_FAILED);
        const std::string text = "Failed to connect to the SSH server. Error code: " + std::to_string(error) + " " +
                                 std::strerror(error) + ".";
        {
            std::lock_guard<std::mutex> infoLock(infoMutex);
            // Storing the errno text lets GetErrorDescription return the exact cause, for example
            // a connection refused.
            errorDescriptions[CONNECT_FAILED] = text;
        }
        LogRemoteCommands(Tarn::Error, text);
        return false;
    }
    LogRemoteCommands(Tarn::Debug, "Connected to socket [" + std::to_string(sock) + "].");
    return true;
}

bool Session::InitSshSession()
{
    session = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    if (session == nullptr) {
        SetError(SSH_ERROR);
        LogRemoteCommands(Tarn::Error, "Init SSH session failed, restart Tarn and try again.");
        return false;
    }
    libssh2_session_set_blocking(session, 1);
    libssh2_session_set_timeout(session, kBlockingTimeoutMs);
    const int handshake = libssh2_session_handshake(session, sock);
    if (handshake < 0) {
        SetError(SSH_ERROR);
        LogRemoteCommands(Tarn::Error, "SSH handshake failed. Error code: " + std::to_string(handshake));
        return false;
    }
    // Nobody but the known server gets the password.
    if (!CheckHostKey()) {
        return false;
    }

    // The buffer is one byte longer than the largest password asked for, so its zero last byte
    // always ends the text for strnlen. The length filled in by GetDecryptedPassword is not used.
    std::vector<unsigned char> password(kPasswordBufferSize, 0);
    int length = 0;
    if (!connection.GetDecryptedPassword(password.data(), length, password.size() - 1)) {
        int wipe = 0;
        WipeBuffer(password.data(), password.size(), wipe);
        SetError(DECRYPT_PASSWORD_FAILED);
        LogRemoteCommands(Tarn::Error, GetErrorDescription());
        return false;
    }
    const std::string& user = connection.GetUserName();
    const char* text = reinterpret_cast<const char*>(password.data());
    const int auth = libssh2_userauth_password_ex(session, user.c_str(), static_cast<unsigned int>(user.size()), text,
                                                  static_cast<unsigned int>(::strnlen(text, password.size())), nullptr);
    int wipe = 0;
    // The buffer is wiped before the login result is checked, so the password is cleared on every
    // path. A failed wipe fails the connection even if the login succeeded.
    if (!WipeBuffer(password.data(), password.size(), wipe)) {
        SetError(DECRYPT_PASSWORD_FAILED);
        LogRemoteCommands(Tarn::Error, "memset_s password buffer failed. error code: " + std::to_string(wipe));
        return false;
    }
    if (auth == LIBSSH2_ERROR_AUTHENTICATION_FAILED) {
        SetError(AUTHORIZATION_FAILED);
        LogRemoteCommands(Tarn::Error, GetErrorDescription());
        return false;
    }
    if (auth < 0) {
        SetError(SSH_ERROR);
        LogRemoteCommands(Tarn::Error, "SSH authorization failed. Error code: " + std::to_string(auth));
        return false;
    }
    libssh2_keepalive_config(session, 0, kKeepAliveIntervalSeconds);
    return true;
}

bool Session::CheckHostKey()
{
    size_t keyLength = 0;
    int keyType = 0;
    const char* key = libssh2_session_hostkey(session, &keyLength, &keyType);
    if (key == nullptr || keyLength == 0) {
        SetError(SSH_ERROR);
        LogRemoteCommands(Tarn::Error, "The host key of the SSH server cannot be read.");
        return false;
    }
    const std::string blob(key, keyLength);
    // The name is built from the same IP and port as the connection, so it matches the lines that
    // TrustPresentedHostKey appends.
    const std::string hostName = KnownHostName(connection.GetIp(), ParsePort(connection.GetPort()));
    const std::string path = KnownHostsPath();
    std::string text;
    bool missing = false;
    // A missing file is accepted (no stored keys); an unknown path or an unreadable file refuses
    // the connection before any password is sent.
    if (path.empty() || !ReadWholeFile(path, text, missing)) {
        SetError(KNOWN_HOSTS_UNREADABLE);
        LogRemoteCommands(Tarn::Error, path.empty() ? std::string("Failed to get tarn path.")
                                      : "The known hosts file " + path + " cannot be read.");
        return false;
    }
    const KnownHostResult result = CheckKnownHost(WithRunTrustedHostKeys(text), hostName, blob);
    if (result == KnownHostResult::MATCH) {
        return true;
    }
    {
        std::lock_guard<std::mutex> infoLock(infoMutex);
        presentedKey = blob;
        presentedHost = hostName;
        // Only an UNKNOWN key can be trusted later; a CHANGED key is recorded just for its
        // fingerprint and TrustPresentedHostKey refuses it.
        presentedKeyTrustable = result == KnownHostResult::UNKNOWN;
    }
    if (result == KnownHostResult::UNKNOWN) {
        SetError(HOST_KEY_UNKNOWN);
        LogRemoteCommands(Tarn::Error, "The host key of the SSH server " + hostName + " is not known. Fingerprint: " +
                             HostKeyFingerprint(blob) + ".");
    } else {
        SetError(HOST_KEY_CHANGED);
        LogRemoteCommands(Tarn::Error, "The host key of the SSH server " + hostName + " has changed. Fingerprint: " +
                             HostKeyFingerprint(blob) + ". The connection was refused.");
    }
    return false;
}

std::string Session::GetPresentedHostKeyFingerprint() const
{
    std::lock_guard<std::mutex> infoLock(infoMutex);
    // Empty when the last attempt presented no untrusted key.
    return presentedKey.empty() ? std::string() : HostKeyFingerprint(presentedKey);
}

// The file is read and checked again, because it may have changed since the connection was
// refused. CHANGED refuses. MATCH writes nothing and returns true. UNKNOWN appends "name type
// base64\n" and returns true even when only the run-only list could take it; notSavedReason then
// holds the strerror text. Clearing presentedKeyTrustable at the end keeps the same key from being
// appended twice.
bool Session::TrustPresentedHostKey(std::string* notSavedReason)
{
    if (notSavedReason != nullptr) {
        notSavedReason->clear();
    }
    std::string blob;
    std::string hostName;
    {
        std::lock_guard<std::mutex> infoLock(infoMutex);
        if (!presentedKeyTrustable || presentedKey.empty()) {
            return false;
        }
        blob = presentedKey;
        hostName = presentedHost;
    }
    const std::string path = KnownHostsPath();
    if (path.empty()) {
        LogRemoteCommands(Tarn::Error, "Failed to get tarn path.");
        return false;
    }
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, text, missing)) {
        LogRemoteCommands(Tarn::Error, "The known hosts file " + path + " cannot be read.");
        return false;
    }
    const KnownHostResult stored = CheckKnownHost(WithRunTrustedHostKeys(text), hostName, blob);
    if (stored == KnownHostResult::CHANGED) {
        return false;
    }
    if (stored == KnownHostResult::UNKNOWN) {
        const std::string line = hostName + " " + KeyTypeOfBlob(blob) + " " + Base64Encode(blob) + "\n";
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        text += line;
        // KnownHostsPath always builds a path with '/'. For example, "/opt/t/config/known_hosts"
        // gives "/opt/t/config", which mkdir creates with mode 0700 if it is missing; parent
        // directories are not created.
        const std::string directory = path.substr(0, path.rfind('/'));
        int error = 0;
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            error = errno;
        } else {
            WriteFileAtomically(path, text, error);
        }
        if (error != 0) {
            // A read-only installation or another user's file: the user has confirmed the
            // fingerprint, so the key holds for this run, and the owner tells the user why it
            // will be asked again next time.
            const std::string reason = std::strerror(error);
            LogRemoteCommands(Tarn::Warn, "The known hosts file " + path + " cannot be written (" + reason + "); the host key of " +
                                hostName + " is trusted until the program ends.");
            {
                RunTrustedHostKeys& trusted = RunTrusted();
                std::lock_guard<std::mutex> lock(trusted.mutex);
                trusted.lines += line;
            }
            if (notSavedReason != nullptr) {
                *notSavedReason = reason;
            }
        }
    }
    std::lock_guard<std::mutex> infoLock(infoMutex);
    presentedKeyTrustable = false;
    return true;
}

// Drops every key trusted for this run only; later sessions of this process ask for them again.
void Session::ForgetRunTrustedHostKeys()
{
    RunTrustedHostKeys& trusted = RunTrusted();
    std::lock_guard<std::mutex> lock(trusted.mutex);
    trusted.lines.clear();
}

bool Session::InitChannel()
{
    // A "session" channel with a 2 MiB window and 32 KiB packets; the window bounds how much
    // output the server may send ahead of the reads.
    channel = libssh2_channel_open_ex(session, "session", sizeof("session") - 1, kWindowSize, kPacketSize, nullptr, 0);
    if (channel == nullptr) {
        SetError(SSH_ERROR);
        LogRemoteCommands(Tarn::Error, "SSH open channel failed. " + std::to_string(libssh2_session_last_errno(session)));
        return false;
    }
    // A pty makes the shell behave as in a terminal: the 0x03 byte written by InternalTerminate
    // reaches the foreground command as an interrupt, and its stderr arrives on the same stream as
    // stdout.
    int result = libssh2_channel_request_pty_ex(channel, "vanilla", sizeof("vanilla") - 1, nullptr, 0, 80, 24, 0, 0);
    if (result < 0) {
        SetError(SSH_ERROR);
        LogRemoteCommands(Tarn::Error, "SSH requesting pty failed. Error code: " + std::to_string(result));
        return false;
    }
    // Commands are written as lines to this one interactive shell. The output ends only when the
    // shell itself exits, and IsChannelEof then closes the session.
    result = libssh2_channel_process_startup(channel, "shell", sizeof("shell") - 1, nullptr, 0);
    if (result < 0) {
        SetError(SSH_ERROR);
        LogRemoteCommands(Tarn::Error, "SSH open shell on channel failed. Error code: " + std::to_string(result));
        return false;
    }
    return true;
}

// A running exec thread is told to stop and is joined under execJoinMutex before the next command
// starts. Assigning to a joinable std::thread would call std::terminate.
void Session::Exec(const std::string& command, std::function<void(const std::string&)> callback)
{
    std::lock_guard<std::mutex> joinLock(execJoinMutex);
    if (execThread.joinable()) {
        stopFlag = true;
        execThread.join();
    }
    stopFlag = false;
    execThread = std::thread([this, command, callback]() { InternalExec(command, callback); });
}

void Session::JoinExecThread()
{
    std::lock_guard<std::mutex> joinLock(execJoinMutex);
    // The join is skipped when called on the exec thread itself, since a thread joining itself
    // makes std::thread::join throw.
    if (execThread.joinable() && execThread.get_id() != std::this_thread::get_id()) {
        execThread.join();
    }
}

void Session::InternalExec(const std::string& command, const std::function<void(const std::string&)>& callback)
{
    // readingFlag stays true for the whole execution and the guard clears it on every return.
    // InternalTerminate polls it to learn when the reader has finished.
    readingFlag = true;
    dataPending = false;
    struct ClearReading {
        std::atomic<bool>& flag;
        ~ClearReading() { flag = false; }
    } clearReading{readingFlag};
    auto deliver = [&callback](const std::string& chunk) {
        if (callback) {
            callback(chunk);
        }
    };
    // The caller still gets a final message with the exit code prefix, so a reader waiting for it
    // always ends.
    if (connected.load() != 1) {
        deliver(FinalMessage("Not connected."));
        return;
    }
    if (!WriteChannel(command)) {
        // The command text may carry a secret: it is never logged.
        LogRemoteCommands(Tarn::Error, "Failed to execute the command.");
        deliver(FinalMessage("Refer to the error information in the log."));
        return;
    }
    std::string chunk;
    // When ReadChannel reports the end, the loop stops after delivering its last chunk, which then
    // holds the final message.
    while (!stopFlag.load()) {
        chunk.clear();
        if (!ReadChannel(chunk)) {
            stopFlag = true;
        }
        if (!chunk.empty()) {
            deliver(chunk);
        }
    }
}

bool Session::WriteChannel(const std::string& text)
{
    if (text.empty()) {
        LogRemoteCommands(Tarn::Error, "Failed to execute the command. The command is empty.");
        return false;
    }
    // The newline makes the shell run the line.
    return InternalLibSshWrite(text + "\n");
}

bool Session::InternalLibSshWrite(const std::string& text)
{
    size_t offset = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    // The lock is taken again for each attempt and released during the waits. The stall clock
    // restarts on every byte sent, so a slow but moving server never trips the 10 s limit.
    while (offset < text.size()) {
        ssize_t result = 0;
        {
            WaitingLock lock(sshMutex, lockWaiters);
            if (channel == nullptr) {
                LogRemoteCommands(Tarn::Error, "SSH write channel failed. The session is not connected.");
                return false;
            }
            result = libssh2_channel_write_ex(channel, 0, text.data() + offset, text.size() - offset);
        }
        if (result > 0) {
            // Partial writes are normal in non-blocking mode: go on until every byte is out.
            offset += static_cast<size_t>(result);
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (result == LIBSSH2_ERROR_EAGAIN) {
            const int wait = WaitSocket(-1, nullptr);
            if (wait < 0 && errno != EINTR) {
                LogRemoteCommands(Tarn::Error, "WaitSocket failed. Error code: " +
                                     std::to_string(errno) + ".");
                return false;
            }
            if (std::chrono::steady_clock::now() - lastProgress > std::chrono::milliseconds(kWriteStallMs)) {
                LogRemoteCommands(Tarn::Error, "SSH write channel failed. The server takes no more data.");
                return false;
            }
            continue;
        }
        // Any other error takes the whole session down; the lock of the loop body has already been
        // released here.
        LockedDisconnect();
        LogRemoteCommands(Tarn::Error, "SSH write channel failed. Error code: " + std::to_string(result));
        return false;
    }
    return true;
}

// The arguments are ignored. The socket and the directions libssh2 is waiting on are read under
// the lock, and select then runs without it, so other threads can use the session during the wait.
int Session::WaitSocket(int /*socketFd*/, _LIBSSH2_SESSION* /*sshSession*/)
{
    int fd = -1;
    int directions = 0;
    {
        WaitingLock lock(sshMutex, lockWaiters);
        fd = sock;
        if (session != nullptr) {
            directions = libssh2_session_block_directions(session);
        }
    }
    timeval timeout {};
    timeout.tv_sec = 0;
    timeout.tv_usec = kSocketWaitMs * 1000;
    fd_set readSet;
    fd_set writeSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    // select cannot watch a descriptor at or above FD_SETSIZE, nor a closed one; the call only
    // sleeps the 100 ms.
    if (fd < 0 || fd >= FD_SETSIZE) {
        // Nothing to wait on: the session was taken down; let the caller find out.
        ::select(0, nullptr, nullptr, nullptr, &timeout);
        return 0;
    }
    // Reading is what the session waits for unless libssh2 waits to send.
    if ((directions & LIBSSH2_SESSION_BLOCK_INBOUND) != 0 || directions == 0) {
        FD_SET(fd, &readSet);
    }
    if ((directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0) {
        FD_SET(fd, &writeSet);
    }
    return ::select(fd + 1, &readSet, &writeSet, nullptr, &timeout);
}

bool Session::ReadChannel(std::string& chunk)
{
    // After a read that gave data, libssh2 may hold more already: read again before waiting.
    const int wait = dataPending ? 1 : WaitSocket(-1, nullptr);
    dataPending = false;
    if (wait < 0 && errno != EINTR) {
        const int error = errno;
        LockedDisconnect();
        chunk = FinalMessage("socket error code " + std::to_string(wait));
        LogRemoteCommands(Tarn::Error, "WaitSocket failed. Error code: " + std::to_string(error) + ".");
        return false;
    }
    // A timed-out wait is not an error: the non-blocking read below then gives EAGAIN, and the
    // end-of-output check runs.
    if (wait == 0) {
        LogRemoteCommands(Tarn::Debug, "No data can be read or write in the socket.");
    }
    int wipe = 0;
    // The buffer is cleared before every read, so nothing from an earlier read stays in it.
    if (!WipeBuffer(readBuffer.data(), readBuffer.size(), wipe)) {
        LockedDisconnect();
        chunk = FinalMessage("memset_s read buffer error code " + std::to_string(wipe));
        LogRemoteCommands(Tarn::Error, "memset_s read buffer failed. error code: " + std::to_string(wipe));
        return false;
    }
    ssize_t result = 0;
    {
        // The read loop runs without pause while output floods in: it lets a waiting
        // writer (ctrl+c) or the disconnect step go first.
        for (int spin = 0; spin < 50 && lockWaiters.load() > 0; ++spin) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::lock_guard<std::mutex> lock(sshMutex);
        if (channel == nullptr) {
            // Taken down by the owner (Disconnect) while reading: nothing more comes.
            return false;
        }
        result = libssh2_channel_read_ex(channel, 0, readBuffer.data(), kLargestRead);
        int nextKeepAlive = 0;
        // Sends a keepalive only when the configured interval has passed.
        libssh2_keepalive_send(session, &nextKeepAlive);
    }
    if (result > 0) {
        chunk.assign(readBuffer.data(), static_cast<size_t>(result));
        dataPending = true;
        return true;
    }
    // IsChannelEof returns true once the output has ended, with the final message placed in chunk,
    // which makes this return false and ends the read loop.
    if (result == 0 || result == LIBSSH2_ERROR_EAGAIN) {
        // Nothing queued: has the output ended?
        return !IsChannelEof(chunk);
    }
    // A timeout is not fatal: the loop simply reads again.
    if (result == LIBSSH2_ERROR_TIMEOUT) {
        LogRemoteCommands(Tarn::Debug, "SSH read channel time out.");
        return true;
    }
    LockedDisconnect();
    chunk = FinalMessage("ssh read channel error code " + std::to_string(result));
    LogRemoteCommands(Tarn::Error, "SSH read channel failed. error code: " + std::to_string(result));
    return false;
}

bool Session::IsChannelEof(std::string& chunk)
{
    int eof = 0;
    {
        WaitingLock lock(sshMutex, lockWaiters);
        if (channel == nullptr) {
            return true;
        }
        eof = libssh2_channel_eof(channel);
    }
    if (eof == 0) {
        return false;
    }
    // Polls until the channel is closed, it reports an error, or 2 s pass. The exit status is read
    // on each round, so the last value read is the one reported. For example, a shell ending with
    // "exit 3" gives "3" in the final message.
    if (eof == 1) {
        // The exit status may come after the end of the output: wait for the channel's close
        // (which follows it) for a bounded time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitStatusWaitMs);
        int exitStatus = 0;
        while (true) {
            int closed = 0;
            {
                WaitingLock lock(sshMutex, lockWaiters);
                if (channel == nullptr) {
                    break;
                }
                closed = libssh2_channel_wait_closed(channel);
                exitStatus = libssh2_channel_get_exit_status(channel);
            }
            if (closed != LIBSSH2_ERROR_EAGAIN || std::chrono::steady_clock::now() > deadline) {
                break;
            }
            WaitSocket(-1, nullptr);
        }
        lastExitCode = exitStatus;
        LockedDisconnect();
        chunk = FinalMessage(std::to_string(exitStatus));
        LogRemoteCommands(Tarn::Debug, "EOF is read from the channel.");
        return true;
    }
    // A negative EOF status ends the output with an error final message, and still returns true so
    // the read loop stops.
    LockedDisconnect();
    chunk = FinalMessage(eof == LIBSSH2_ERROR_SOCKET_RECV ? std::string("Remote side unexpectedly closed network connection error code.")
                                                          : "ssh get channel eof error code " + std::to_string(eof));
    LogRemoteCommands(Tarn::Error, "Failed check if the remote host has sent an EOF status for the selected stream. error code: " +
                         std::to_string(eof));
    return true;
}

void Session::Terminate(std::function<void()> callback)
{
    if (terminateThread.joinable()) {
        terminateThread.join();
    }
    // Runs the interruption on a thread of its own; a previous one is joined first, so only one
    // runs at a time.
    terminateThread = std::thread([this, callback]() {
        InternalTerminate();
        if (callback) {
            callback();
        }
    });
}

void Session::InternalTerminate()
{
    if (connected.load() != 1) {
        return;
    }
    // eof starts at 1, so a channel that is already gone skips the ctrl+c and only waits for the
    // reader.
    int eof = 1;
    {
        WaitingLock lock(sshMutex, lockWaiters);
        if (channel != nullptr) {
            eof = libssh2_channel_eof(channel);
        }
    }
    if (eof == 0) {
        // Ctrl+c is sent only while output is still open. If the write fails, the function returns
        // at once, without waiting for the reader or joining it.
        if (!WriteChannel("\x03")) {
            LogRemoteCommands(Tarn::Error, "Failed to write the command 'ctrl+c'.");
            return;
        }
    } else if (eof < 0) {
        LockedDisconnect();
        LogRemoteCommands(Tarn::Error, "Failed check if the remote host has sent an EOF status for the selected stream. error code: " +
                             std::to_string(eof));
        LogRemoteCommands(Tarn::Warn, "Force stopping reading channels");
        stopFlag = true;
    }
    // Up to 4 s for the exec thread to see the end of the output itself, then stopFlag forces the
    // loop out and the thread is joined.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTerminateWaitMs);
    while (readingFlag.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (readingFlag.load()) {
        LogRemoteCommands(Tarn::Warn, "Waiting termination timeout. Force stopping reading channels");
        stopFlag = true;
    }
    JoinExecThread();
}

void Session::Disconnect(std::function<void()> callback)
{
    if (disconnectThread.joinable()) {
        disconnectThread.join();
    }
    // The close runs on its own thread, so the caller, even an output callback on the exec thread,
    // does not block on it; a previous close is joined first.
    disconnectThread = std::thread([this, callback]() {
        LockedDisconnect();
        if (callback) {
            callback();
        }
    });
}

void Session::Disconnect()
{
    LockedDisconnect();
}

void Session::LockedDisconnect()
{
    WaitingLock lock(sshMutex, lockWaiters);
    InternalDisconnect();
}

// The caller must hold sshMutex. The channel is closed before the session is disconnected, and the
// socket is closed last. Each handle is set to null, so a second call does nothing, and connected
// is cleared on every call.
void Session::InternalDisconnect()
{
    if (session != nullptr) {
        // Bounded blocking calls: the close must not wait on a silent server for long.
        libssh2_session_set_blocking(session, 1);
        libssh2_session_set_timeout(session, kShutdownTimeoutMs);
    }
    if (channel != nullptr) {
        int result = libssh2_channel_close(channel);
        if (result == LIBSSH2_ERROR_SOCKET_SEND) {
            LogRemoteCommands(Tarn::Error, "SSH closing channel. Socket already disconnected.");
        } else if (result < 0) {
            LogRemoteCommands(Tarn::Error, "SSH close channel failed. Error code: " + std::to_string(result));
        }
        result = libssh2_channel_free(channel);
        if (result < 0) {
            LogRemoteCommands(Tarn::Error, "SSH free channel failed. Error code: " + std::to_string(result));
        }
        channel = nullptr;
    }
    if (session != nullptr) {
        int result = libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, "Normal Shutdown", "");
        if (result < 0) {
            LogRemoteCommands(Tarn::Error, "SSH disconnect session failed. Error code: " + std::to_string(result));
        }
        result = libssh2_session_free(session);
        if (result < 0) {
            LogRemoteCommands(Tarn::Error, "SSH free session failed. Error code: " + std::to_string(result));
        }
        session = nullptr;
    }
    CloseSocket();
    connected = 0;
}

void Session::CloseSocket()
{
    if (sock != -1) {
        if (::close(sock) != 0) {
            LogRemoteCommands(Tarn::Error, "An error occurred when closing the socket [" + std::to_string(sock) + "], errno [" +
                                 std::to_string(errno) + "].");
        }
        sock = -1;
    }
}

std::string Session::GetErrorDescription() const
{
    // NONE has no entry in the map: it yields an empty string and an error line in the log.
    const ErrorCode code = lastErrorCode.load();
    std::lock_guard<std::mutex> infoLock(infoMutex);
    const auto found = errorDescriptions.find(code);
    if (found == errorDescriptions.end()) {
        LogRemoteCommands(Tarn::Error, "An exception occurred when searching for the description corresponding to error status [" +
                             std::to_string(static_cast<int>(code)) + "]. Exception: map::at");
        return std::string();
    }
    return found->second;
}

}  // namespace tarnview
