/*
 * Declares the version types read from version.json files and a Qt object that compares the
 * vehicle's interface versions with the installation's. Init hands it the connection manager, and
 * Check starts a read whose text or failure message reaches the two slots. The comparison finds
 * the remote interface whose name matches a local one, then asks MatchInterface about its version.
 * The outcome leaves through CheckFinished as three texts.
 */
#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_VERSION_COMPATIBILITY_CHECKER_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_VERSION_COMPATIBILITY_CHECKER_H

#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <rapidjson/document.h>

namespace tarnview {

class ConnectionManager;
class ReadJsonFileCommand;

// A major.minor pair; a default-constructed one is 0.0.
struct Version {
    int32_t major = 0;
    int32_t minor = 0;
};

struct InternalInterface {
    std::string name;
    // All versions the interface lists; FindSameNameInterface takes a single remote version but
    // the whole local list.
    std::vector<Version> versions;
    std::string versionText;
};

class FileBase {
public:
    virtual ~FileBase() = default;

protected:
    // The parsed JSON, held by the base so subclasses read from it.
    rapidjson::Document document;
};

// One parsed version.json: "InterfaceList" of {"InterfaceName", "InterfaceVersions"}.
class VersionFile : public FileBase {
public:
    explicit VersionFile(rapidjson::Document& parsed);
    std::vector<InternalInterface> GetInternalInterfaces() const;
    static bool IsVersionFormat(const std::string& text);
    static Version ConvertStringToVersion(const std::string& text);
};

// Compares the interface versions of the vehicle ("/etc/version.json", read over SSH) with
// the installation's ("<tarnPath>/version.json"). GUI thread.
class VersionCompatibilityChecker : public QObject {
    Q_OBJECT
public:
    explicit VersionCompatibilityChecker(QObject* parent = nullptr);

    void Init(ConnectionManager& connections);
    void Check();
    bool IsChecking() const { return checking; }
    void GetTarnPath();
    const std::string& TarnPath() const { return tarnPath; }

    std::vector<InternalInterface> ParseRemoteInternalInterfaces(const std::string& text) const;
    std::vector<InternalInterface> ParseLocalInternalInterfaces() const;
    // Out-parameters: the version of the remote interface whose name matches a local one, and that
    // local interface's versions.
    void FindSameNameInterface(const std::vector<InternalInterface>& remote, const std::vector<InternalInterface>& local,
                               Version& remoteVersion, std::vector<Version>& localVersions);
    // Static, so it uses no checker state; both answers come back through the two bool references.
    static void MatchInterface(const Version& remote, const std::vector<Version>& local, bool& sameMajor,
                               bool& compatible);

Q_SIGNALS:
    void CheckFinished(const QString& result, const QString& remoteVersion, const QString& localVersion);

public Q_SLOTS:
    void OnReadJsonFileFinished(const QString& data);
    void OnReadJsonFileFailed(const QString& message);

private:
    // Read through IsChecking.
    bool checking = false;
    std::string tarnPath;
    ReadJsonFileCommand* reader = nullptr;
    // These three texts start as "Unknown" until a check sets them.
    QString result = "Unknown";
    QString remoteVersionText = "Unknown";
    QString localVersionText = "Unknown";
    // Whether the matched remote interface had a valid version to compare.
    bool remoteVersionValid = false;
};

}  // namespace tarnview

#endif
