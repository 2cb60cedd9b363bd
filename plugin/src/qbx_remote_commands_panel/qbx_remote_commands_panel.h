/*
 * Declares the rviz panel for remote commands. rviz drives it through onInitialize, load and save.
 * Its slots react to login, logout, command and built-in command events, and it emits LoggedIn or
 * LoginFailed for a login attempt. The panel holds the version checker, connection manager and
 * command manager by value and hands them out by reference. It keeps the login, status and command
 * list widgets, the layout and the progress dialog as raw pointers, and owns the login session
 * through a unique_ptr.
 */
#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_QBX_REMOTE_COMMANDS_PANEL_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_QBX_REMOTE_COMMANDS_PANEL_H

#include <memory>

#include <rviz/panel.h>

#include "qbx_remote_commands_panel/command_manager.h"
#include "qbx_remote_commands_panel/connection.h"
#include "qbx_remote_commands_panel/version_compatibility_checker.h"

class QProgressDialog;
class QVBoxLayout;

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

class CommandListWidget;
class LoginStatusWidget;
class LoginWidget;
class Session;

// The remote commands panel: SSH login to the vehicle computer, the built-in and user
// commands run there with their output panes, log-out, and the saved logins and commands.
class QbxRemoteCommandsPanel : public rviz::Panel {
    Q_OBJECT
public:
    QbxRemoteCommandsPanel();
    // Defined out of line because Session is only forward-declared here, and the unique_ptr member
    // needs the complete type wherever it is destroyed.
    ~QbxRemoteCommandsPanel() override;

    void onInitialize() override;
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

    rviz::PanelDockWidget* CreatePopupPanel(const QString& name, QWidget* widget);
    void ConfigChanged();

    LoginWidget* GetLoginWidget() const { return loginWidget; }
    LoginStatusWidget* GetLoginStatusWidget() const { return loginStatusWidget; }
    CommandListWidget* GetCommandListWidget() const { return commandListWidget; }
    // These references stay valid only as long as the panel lives, since the managers are plain
    // members.
    CommandManager& GetCommandManager() { return commandManager; }
    ConnectionManager& GetConnectionManager() { return connectionManager; }
    VersionCompatibilityChecker& GetVersionChecker() { return versionChecker; }

Q_SIGNALS:
    void LoggedIn();
    void LoginFailed();

public Q_SLOTS:
    void OnLoginButtonClicked();
    void OnLogoutButtonClicked();
    void OnLoggedIn();
    void OnLoginFailed();
    void OnCommandTerminated();
    void OnDestructionProgressChanged();
    void OnAboutToAddBuiltinCommand();
    void OnBuiltinCommandAdded();
    void OnReadBuiltinCommandsConfigFailed(const QString& errorMsg);

private:
    void InitLoginWidget();
    void InitLoginStatusWidget();
    void StartLogin();
    void EndLoginLoading();

    LoginWidget* loginWidget = nullptr;
    LoginStatusWidget* loginStatusWidget = nullptr;
    CommandListWidget* commandListWidget = nullptr;
    QVBoxLayout* layout = nullptr;
    // Members are constructed in declaration order (versionChecker, then connectionManager, then
    // commandManager) and destroyed in reverse, so commandManager is torn down first.
    VersionCompatibilityChecker versionChecker;
    ConnectionManager connectionManager;
    CommandManager commandManager;
    std::unique_ptr<Session> loginSession;
    QProgressDialog* progressDialog = nullptr;
    // The login data of the running attempt: what is saved once the server accepted it.
    Connection attemptConnection;
    bool loggedIn = false;
};

}  // namespace tarnview

#endif
