/*
 * Works out whether the vehicle's interface versions suit the local package. Init must run before
 * Check: it resolves the package path and wires a reader for the vehicle's "/etc/version.json".
 * Check marks a check as running and starts the read; the reader's finished or failed signal ends
 * it. On success both files' "InterfaceList" are parsed, the first interface named in both is
 * chosen, and its first remote version is compared with the local versions; CheckFinished then
 * reports the rating and both raw version texts.
 */
#include "qbx_remote_commands_panel/version_compatibility_checker.h"

#include <regex>

#include <rapidjson/error/en.h>
#include <ros/ros.h>

#include "common/config_file_tool.h"
#include "common/logger.h"
#include "common/utils.h"
#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/read_json_file_command.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"

namespace tarnview {

namespace {

// Returns 0 when the text has no leading decimal number (stoll throws) or the value is outside
// int32. Characters after the number are ignored, because `used` is never checked.
int32_t ToInt32(const std::string& text)
{
    try {
        size_t used = 0;
        const long long value = std::stoll(text, &used, 10);
        if (value < INT32_MIN || value > INT32_MAX) {
            return 0;
        }
        return static_cast<int32_t>(value);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// Swap exchanges the contents, so the caller's document is left holding whatever this one held
// before.
VersionFile::VersionFile(rapidjson::Document& parsed)
{
    document.Swap(parsed);
}

bool VersionFile::IsVersionFormat(const std::string& text)
{
    // The whole text must be two dot-separated digit groups, so "3.12" passes while "3", "3.1.2"
    // and " 3.1" fail.
    static const std::regex pattern("^\\d+(?:\\.\\d+){1}$");
    return std::regex_match(text, pattern);
}

// Once IsVersionFormat has passed, the first and last dot are the same dot, so "3.12" becomes
// major 3 and minor 12. With no dot at all, major takes the whole text and minor is 0.
Version VersionFile::ConvertStringToVersion(const std::string& text)
{
    Version version;
    const size_t first = text.find('.');
    const size_t last = text.rfind('.');
    version.major = ToInt32(text.substr(0, first));
    version.minor = last == std::string::npos ? 0 : ToInt32(text.substr(last + 1));
    return version;
}

std::vector<InternalInterface> VersionFile::GetInternalInterfaces() const
{
    std::vector<InternalInterface> interfaces;
    if (!document.IsObject()) {
        LogRemoteCommands(Tarn::Error, "The JSON document is not an object.");
        return interfaces;
    }
    if (!document.HasMember("InterfaceList")) {
        LogRemoteCommands(Tarn::Error, "The 'InterfaceList' field does not exist in the JSON file.");
        return interfaces;
    }
    const rapidjson::Value& list = document["InterfaceList"];
    if (!list.IsArray()) {
        LogRemoteCommands(Tarn::Error, "The 'InterfaceList' field is not array.");
        return interfaces;
    }
    // Entries without string "InterfaceName" and "InterfaceVersions" are skipped without a log. An
    // entry is kept even when none of its versions is valid.
    for (const rapidjson::Value& item : list.GetArray()) {
        if (!item.IsObject() || !item.HasMember("InterfaceName") || !item.HasMember("InterfaceVersions") ||
            !item["InterfaceName"].IsString() || !item["InterfaceVersions"].IsString()) {
            continue;
        }
        InternalInterface entry;
        entry.name.assign(item["InterfaceName"].GetString(), item["InterfaceName"].GetStringLength());
        entry.versionText.assign(item["InterfaceVersions"].GetString(), item["InterfaceVersions"].GetStringLength());
        size_t start = 0;
        // The versions text is split on ';' and pieces that fail the format are dropped, so
        // "1.2;x;2.0" gives 1.2 and 2.0. An empty text or a trailing ';' gives an empty piece,
        // which is rejected.
        while (true) {
            const size_t end = entry.versionText.find(';', start);
            const std::string piece =
                entry.versionText.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (IsVersionFormat(piece)) {
                entry.versions.push_back(ConvertStringToVersion(piece));
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        interfaces.push_back(entry);
    }
    return interfaces;
}

VersionCompatibilityChecker::VersionCompatibilityChecker(QObject* parent) : QObject(parent) {}

void VersionCompatibilityChecker::Init(ConnectionManager& connections)
{
    // The package path is resolved once here, so ParseLocalInternalInterfaces uses the path found
    // at Init.
    GetTarnPath();
    reader = new ReadJsonFileCommand(this);
    reader->Init(connections, "/etc/version.json");
    connect(reader, &ReadJsonFileCommand::ReadJsonFileFailed, this, &VersionCompatibilityChecker::OnReadJsonFileFailed);
    connect(reader, &ReadJsonFileCommand::ReadJsonFileFinished, this,
            &VersionCompatibilityChecker::OnReadJsonFileFinished);
}

void VersionCompatibilityChecker::GetTarnPath()
{
    std::string root;
    if (ros::isInitialized()) {
        // When ROS is not initialised or the parameter is missing, root stays empty before it is
        // resolved.
        ros::NodeHandle().getParam("tarnPath", root);
    }
    tarnPath = Tarn::GetRealPath(root);
}

void VersionCompatibilityChecker::Check()
{
    // Stays true until OnReadJsonFileFinished or OnReadJsonFileFailed clears it.
    checking = true;
    if (reader != nullptr) {
        reader->Read();
    }
}

std::vector<InternalInterface> VersionCompatibilityChecker::ParseRemoteInternalInterfaces(const std::string& text) const
{
    // Parsed without logging the vehicle's text.
    rapidjson::Document document;
    // Iterative parsing keeps the call stack flat however deeply the vehicle's text is nested.
    // Empty text also counts as a failure.
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (text.empty() || document.HasParseError()) {
        LogRemoteCommands(Tarn::Error, "Failed to parse the version.json.");
        return {};
    }
    return VersionFile(document).GetInternalInterfaces();
}

std::vector<InternalInterface> VersionCompatibilityChecker::ParseLocalInternalInterfaces() const
{
    if (tarnPath.empty()) {
        LogRemoteCommands(Tarn::Error, "The location of version.json cannot be located.");
        return {};
    }
    const std::string path = tarnPath + "/version.json";
    rapidjson::Document document;
    if (Tarn::ConfigFileTool::ReadJsonFile(path, document) != 0) {
        LogRemoteCommands(Tarn::Error, "Failed to read the " + path + ".");
        return {};
    }
    return VersionFile(document).GetInternalInterfaces();
}

void VersionCompatibilityChecker::FindSameNameInterface(const std::vector<InternalInterface>& remote,
                                                        const std::vector<InternalInterface>& local,
                                                        Version& remoteVersion, std::vector<Version>& localVersions)
{
    // The outer loop runs over the remote list, so the first remote interface with a local
    // namesake wins. When no names match, the members keep the values reset by
    // OnReadJsonFileFinished.
    for (const InternalInterface& remoteEntry : remote) {
        for (const InternalInterface& localEntry : local) {
            if (localEntry.name != remoteEntry.name) {
                continue;
            }
            // A remote interface without a valid version cannot be compared.
            remoteVersionValid = !remoteEntry.versions.empty();
            if (remoteVersionValid) {
                remoteVersion = remoteEntry.versions.front();
            }
            localVersions = localEntry.versions;
            remoteVersionText = QString::fromStdString(remoteEntry.versionText);
            localVersionText = QString::fromStdString(localEntry.versionText);
            return;
        }
    }
}

// Example: remote 2.3 with local {1.9, 2.1, 2.5} is compatible, because 2.5 shares the major and
// its minor is at least 3. With local {2.1} it is only partially compatible, and with local {1.9}
// it is incompatible.
void VersionCompatibilityChecker::MatchInterface(const Version& remote, const std::vector<Version>& local,
                                                 bool& sameMajor, bool& compatible)
{
    sameMajor = false;
    compatible = false;
    for (const Version& version : local) {
        if (version.major != remote.major) {
            continue;
        }
        sameMajor = true;
        if (version.minor >= remote.minor) {
            compatible = true;
            break;
        }
    }
}

void VersionCompatibilityChecker::OnReadJsonFileFinished(const QString& data)
{
    // These are reset on every check, so a failed parse or a missing name match reports "Unknown".
    result = "Unknown";
    remoteVersionText = "Unknown";
    localVersionText = "Unknown";
    remoteVersionValid = false;
    const std::vector<InternalInterface> remote = ParseRemoteInternalInterfaces(data.toUtf8().toStdString());
    if (remote.empty()) {
        LogRemoteCommands(Tarn::Error, "Failed to read the API info from the SSH server.");
    }
    const std::vector<InternalInterface> local = ParseLocalInternalInterfaces();
    if (local.empty()) {
        LogRemoteCommands(Tarn::Error, "Failed to read the API info from the local TARN package.");
    }
    Version remoteVersion;
    std::vector<Version> localVersions;
    FindSameNameInterface(remote, local, remoteVersion, localVersions);
    bool sameMajor = false;
    bool compatible = false;
    MatchInterface(remoteVersion, localVersions, sameMajor, compatible);
    // A rating is given only when a same-named pair was found and its remote version parsed.
    // Otherwise the sameMajor and compatible flags are ignored.
    if (remoteVersionText != "Unknown" && localVersionText != "Unknown" && remoteVersionValid) {
        result = !sameMajor ? "Incompatible" : (compatible ? "Compatible" : "Partially compatible");
    }
    Q_EMIT CheckFinished(result, remoteVersionText, localVersionText);
    checking = false;
}

// A failed read emits no CheckFinished; it only ends the running check.
void VersionCompatibilityChecker::OnReadJsonFileFailed(const QString& /*message*/)
{
    checking = false;
}

}  // namespace tarnview
