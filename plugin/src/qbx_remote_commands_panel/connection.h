#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_CONNECTION_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_CONNECTION_H

#include <functional>
#include <list>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "qbx_remote_commands_panel/cipher_handler.h"

namespace rviz {
class Config;
}

namespace tarnview {

// One login to the vehicle computer. The password is kept only as a record of the password
// store (IV | ciphertext | tag); it is never kept, logged or saved in the clear.
class Connection {
public:
    const std::string& GetIp() const { return ip; }
    const std::string& GetPort() const { return port; }
    const std::string& GetUserName() const { return userName; }
    void SetIp(const std::string& value) { ip = value; }
    void SetPort(const std::string& value) { port = value; }
    void SetUserName(const std::string& value) { userName = value; }

    // Replaces the record by a fresh encryption and returns true. False, with the record and
    // its form unchanged and the reason logged, when the store cannot encrypt (not ready, a
    // password longer than 1024 bytes, no key).
    bool SetPassword(const std::string& plainPassword);
    std::vector<unsigned char> GetPassword() const { return password; }
    // Decrypts into the caller's buffer of `capacity` bytes (which the caller wipes after use).
    bool GetDecryptedPassword(unsigned char* buffer, int& length, size_t capacity = kPasswordBufferSize) const;

    bool IsEmpty() const;
    bool operator==(const Connection& other) const;
    bool operator!=(const Connection& other) const { return !(*this == other); }

    void Save(rviz::Config config) const;
    // False at the first of "ip", "port", "userName", "password" that is missing.
    bool Load(const rviz::Config& config);
    // True when the loaded record is of the older form without an authentication tag.
    bool IsLegacyRecord() const { return legacyRecord; }
    // Re-encrypts a record of the older form in the current one; false when it cannot be read.
    bool UpgradeLegacyRecord();

    // The password store of the process.
    static CipherHandler cipherHandler;

private:
    std::string ip;
    std::string port;
    std::string userName;
    std::vector<unsigned char> password;
    bool legacyRecord = false;
};

// The saved logins of the remote commands panel (at most 10, in the order first added) and
// the current one, kept in the panel's part of the rviz configuration. GUI thread only.
class ConnectionManager : public QObject {
    Q_OBJECT
public:
    explicit ConnectionManager(QObject* parent = nullptr);

    // Keeps the callback (told after every change of the list) and initialises the store.
    void Init(const std::function<void()>& changedCallback);
    const std::list<Connection>& GetConnections() const { return connections; }
    const Connection& GetCurrentConnection() const;
    void SetCurrentConnection(const Connection& connection);
    void Add(const Connection& connection);
    void Remove(const Connection& connection);
    void Save(rviz::Config config) const;
    void Load(const rviz::Config& config);
    Connection GetConnection(const QString& ip, const QString& userName) const;
    Connection GetConnection(const QString& ip) const;

Q_SIGNALS:
    void ConnectionsChanged();

private:
    void NotifyChanged();

    std::list<Connection> connections;
    std::list<Connection>::iterator current;
    bool hasCurrent = false;
    Connection overflowConnection;
    std::function<void()> changedCallback;
};

}  // namespace tarnview

#endif
