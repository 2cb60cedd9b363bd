/*
 * Stores connection entries and the encrypted password of each. A Connection keeps an IP, port,
 * user name and a password record made by one CipherHandler shared by all connections. A record is
 * either tagged or of an older untagged form, marked by legacyRecord and by the passwordVersion
 * key in the configuration. ConnectionManager holds at most ten entries, a current one chosen by
 * exact equality, and an overflow entry used once the list is full. Its Init, which initializes
 * the cipher store, must run before Load so that older records can be re-encrypted.
 */
#include "qbx_remote_commands_panel/connection.h"

#include <openssl/crypto.h>
#include <rviz/config.h>

#include "common/logger.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"

namespace tarnview {

// Shared by every connection; ConnectionManager::Init initializes it.
CipherHandler Connection::cipherHandler;

namespace {

constexpr size_t kMaxConnections = 10;
// Records with an authentication tag; entries without the key hold the older form.
const char* const kPasswordVersion = "2";

}  // namespace

bool Connection::SetPassword(const std::string& plainPassword)
{
    // A fresh record replaces the old one only when the encryption made one (never empty: it
    // holds at least the IV and the tag). Otherwise the old record, of whichever form, stays
    // with its form: saved as a tagged one, an older record could never be read again.
    std::vector<unsigned char> record;
    cipherHandler.Encrypt(plainPassword, record);
    if (record.empty()) {
        if (!cipherHandler.IsInitialized()) {
            LogRemoteCommands(Tarn::Error, "Encryption error: The password store is not initialized.");
        }
        return false;
    }
    password = std::move(record);
    legacyRecord = false;
    return true;
}

// Writes the plaintext into buffer, at most capacity bytes, and its size into length; the
// decryption method is picked by the record's form.
bool Connection::GetDecryptedPassword(unsigned char* buffer, int& length, size_t capacity) const
{
    // A record of the older form that could not be converted yet (the store was not ready
    // when it was loaded) is still the user's password.
    if (legacyRecord) {
        return cipherHandler.DecryptUntagged(password, buffer, capacity, length);
    }
    return cipherHandler.Decrypt(password, buffer, capacity, length);
}

bool Connection::IsEmpty() const
{
    // True only when all four fields are empty, as for a default Connection; GetCurrentConnection
    // uses this to tell whether an overflow entry is set.
    return ip.empty() && port.empty() && userName.empty() && password.empty();
}

bool Connection::operator==(const Connection& other) const
{
    // Compares the stored record bytes, not the decrypted passwords, so re-encrypting a password
    // makes the entry unequal to earlier copies. This is why Load matches a legacy current entry
    // by address.
    return ip == other.ip && port == other.port && userName == other.userName && password == other.password;
}

void Connection::Save(rviz::Config config) const
{
    config.mapSetValue("ip", QString::fromStdString(ip));
    config.mapSetValue("port", QString::fromStdString(port));
    config.mapSetValue("userName", QString::fromStdString(userName));
    // The binary record is written as hex text, which Load turns back with HexToBinary.
    config.mapSetValue("password", QString::fromStdString(CipherHandler::BinaryToHex(password)));
    // A record of the older form keeps its form (no version) until it has been converted:
    // marked as tagged it could never be read again.
    if (!legacyRecord) {
        config.mapSetValue("passwordVersion", QString(kPasswordVersion));
    }
}

bool Connection::Load(const rviz::Config& config)
{
    QString value;
    // Fields are read in order, and the first missing one ends the load, leaving the earlier
    // fields already overwritten.
    if (!config.mapGetString("ip", &value)) {
        return false;
    }
    ip = value.toStdString();
    if (!config.mapGetString("port", &value)) {
        return false;
    }
    port = value.toStdString();
    if (!config.mapGetString("userName", &value)) {
        return false;
    }
    userName = value.toStdString();
    if (!config.mapGetString("password", &value)) {
        return false;
    }
    password = CipherHandler::HexToBinary(value.toStdString());
    QString version;
    // An empty password is never legacy. A non-empty one counts as tagged only when
    // passwordVersion is present and equals kPasswordVersion, so a missing key or any other value
    // marks the older form.
    legacyRecord = !password.empty() && !(config.mapGetString("passwordVersion", &version) && version == kPasswordVersion);
    return true;
}

bool Connection::UpgradeLegacyRecord()
{
    if (!legacyRecord) {
        return true;
    }
    // Decrypts into a zeroed buffer of kPasswordBufferSize, re-encrypts the plaintext and wipes
    // both copies. If either step fails, the older record stays and false is returned.
    std::vector<unsigned char> buffer(kPasswordBufferSize, 0);
    int length = 0;
    const bool read = cipherHandler.DecryptUntagged(password, buffer.data(), buffer.size(), length);
    if (read) {
        std::string plain(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
        std::vector<unsigned char> record;
        cipherHandler.Encrypt(plain, record);
        OPENSSL_cleanse(&plain[0], plain.size());
        if (!record.empty()) {
            password = record;
            legacyRecord = false;
        }
    }
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return !legacyRecord;
}

// ---- ConnectionManager -------------------------------------------------------

ConnectionManager::ConnectionManager(QObject* parent) : QObject(parent) {}

void ConnectionManager::Init(const std::function<void()>& callback)
{
    changedCallback = callback;
    Connection::cipherHandler.Initialize();
}

const Connection& ConnectionManager::GetCurrentConnection() const
{
    // A non-empty overflow entry wins over the list, and with an empty list the overflow entry,
    // possibly empty, is returned. Otherwise the chosen entry is returned, or the first one when
    // none has been chosen.
    if (!overflowConnection.IsEmpty() || connections.empty()) {
        return overflowConnection;
    }
    return hasCurrent ? *current : connections.front();
}

void ConnectionManager::SetCurrentConnection(const Connection& connection)
{
    // Matches by full equality, password bytes included; with no match, the current choice is kept
    // and no signal is emitted.
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (*it == connection) {
            current = it;
            hasCurrent = true;
            Q_EMIT ConnectionsChanged();
            return;
        }
    }
}

void ConnectionManager::NotifyChanged()
{
    Q_EMIT ConnectionsChanged();
    if (changedCallback) {
        changedCallback();
    }
}

void ConnectionManager::Add(const Connection& connection)
{
    // When the list is full, the connection is kept only as the overflow entry: it is not stored,
    // current does not move and no change is reported.
    if (connections.size() >= kMaxConnections) {
        LogRemoteCommands(
            Tarn::Warn,
            "The number of saved connection information has reached the upper limit [10]. Delete unnecessary "
            "connection information from the configuration file.");
        overflowConnection = connection;
        return;
    }
    bool found = false;
    for (Connection& entry : connections) {
        // An entry with the same IP and user is replaced, port and password included, instead of a
        // second entry being added.
        if (entry.GetIp() == connection.GetIp() && entry.GetUserName() == connection.GetUserName()) {
            entry = connection;
            found = true;
            break;
        }
    }
    if (!found) {
        connections.push_back(connection);
    }
    // The entry just stored equals connection, so it becomes current.
    SetCurrentConnection(connection);
    NotifyChanged();
}

void ConnectionManager::Remove(const Connection& connection)
{
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (*it == connection) {
            // The current position must never refer to a removed entry.
            if (hasCurrent && current == it) {
                hasCurrent = false;
            }
            connections.erase(it);
            break;
        }
    }
    // Any Remove clears the overflow entry, even when nothing matched.
    overflowConnection = Connection();
    NotifyChanged();
}

void ConnectionManager::Save(rviz::Config config) const
{
    GetCurrentConnection().Save(config.mapMakeChild("Current Connection"));
    rviz::Config list = config.mapMakeChild("Connections");
    for (const Connection& entry : connections) {
        entry.Save(list.listAppendNew());
    }
}

void ConnectionManager::Load(const rviz::Config& config)
{
    const rviz::Config list = config.mapGetChild("Connections");
    if (!list.isValid()) {
        return;
    }
    bool upgraded = false;
    // Every loaded entry goes through Add, so the cap and the IP-and-user replacement apply, and
    // each Add moves current and calls changedCallback.
    for (int i = 0; i < list.listLength(); ++i) {
        const rviz::Config child = list.listChildAt(i);
        if (!child.isValid()) {
            continue;
        }
        Connection connection;
        if (!connection.Load(child)) {
            LogRemoteCommands(Tarn::Error,
                              "Unable to load invalid connection information.");
            continue;
        }
        if (connection.IsLegacyRecord()) {
            if (connection.UpgradeLegacyRecord()) {
                upgraded = true;
            } else {
                LogRemoteCommands(
                    Tarn::Warn,
                    "The saved password of " + connection.GetUserName() + "@" + connection.GetIp() +
                        " cannot be converted now; it is kept in its older form until the password store is ready.");
            }
        }
        Add(connection);
    }
    Connection saved;
    // The result is not checked. If the saved entry matches none in the list, current stays at the
    // last entry Added above.
    saved.Load(config.mapGetChild("Current Connection"));
    if (saved.IsLegacyRecord()) {
        // The current entry was re-encrypted above: match it by address and user instead.
        for (const Connection& entry : connections) {
            if (entry.GetIp() == saved.GetIp() && entry.GetUserName() == saved.GetUserName() &&
                entry.GetPort() == saved.GetPort()) {
                saved = entry;
                break;
            }
        }
    }
    SetCurrentConnection(saved);
    if (upgraded && changedCallback) {
        // The configuration now holds records of the older form: have it written again.
        changedCallback();
    }
}

// Returns a copy of the first entry with this IP and user, or an empty Connection when there is
// none.
Connection ConnectionManager::GetConnection(const QString& ip, const QString& userName) const
{
    const std::string ipText = ip.toStdString();
    const std::string userText = userName.toStdString();
    for (const Connection& entry : connections) {
        if (entry.GetIp() == ipText && entry.GetUserName() == userText) {
            return entry;
        }
    }
    return Connection();
}

Connection ConnectionManager::GetConnection(const QString& ip) const
{
    const std::string ipText = ip.toStdString();
    for (const Connection& entry : connections) {
        if (entry.GetIp() == ipText) {
            return entry;
        }
    }
    return Connection();
}

}  // namespace tarnview
