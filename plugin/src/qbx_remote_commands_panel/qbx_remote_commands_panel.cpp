/*
 * Implements the rviz panel that runs a login to the vehicle computer and then switches to the
 * status and command list views. A login click encrypts the form's data into attemptConnection and
 * tests it with a Session. An unknown host key may trigger a confirm-and-retry before LoggedIn or
 * LoginFailed arrives. On success the login is saved and made current and the version check and
 * builtin commands start. Logout terminates every command, and the last CommandTerminated restores
 * the form. The panel's rviz configuration holds the saved logins and commands under "Connections"
 * and "Commands".
 */
#include "qbx_remote_commands_panel/qbx_remote_commands_panel.h"

#include <new>

#include <QMessageBox>
#include <QPalette>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <pluginlib/class_list_macros.hpp>
#include <rviz/display_context.h>
#include <rviz/load_resource.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/visualization_manager.h>
#include <rviz/window_manager_interface.h>

#include "common/logger.h"
#include "common/utils.h"
#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/command_list_widget.h"
#include "qbx_remote_commands_panel/login_widget.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"
#include "qbx_remote_commands_panel/session.h"
#include "ui_kit/ui_kit.h"

namespace tarnview {

namespace {

// Message box with one OK button. Plain text keeps error and session texts from being read as
// markup. The button is parented to the box, so it goes with it.
void ShowOkBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.addButton(new MessageBoxButton("OK", MessageBoxButton::NONE_ICON, &box), QMessageBox::AcceptRole);
    box.exec();
}

// Returns true only when Yes was clicked. Closing the box in any other way returns false.
bool AskYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    auto* yes = new MessageBoxButton("Yes", MessageBoxButton::YES_ICON, &box);
    box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(new MessageBoxButton("No", MessageBoxButton::NO_ICON, &box), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == yes;
}

}  // namespace

// Each manager and the checker get the panel as parent.
QbxRemoteCommandsPanel::QbxRemoteCommandsPanel()
    : rviz::Panel(nullptr), versionChecker(this), connectionManager(this), commandManager(this)
{
}

// When commands are still running, a modal progress dialog waits until each of them reports
// termination. Only after that is the login session released.
QbxRemoteCommandsPanel::~QbxRemoteCommandsPanel()
{
    if (parentWidget() != nullptr) {
        parentWidget()->close();
    }
    const int count = static_cast<int>(commandManager.GetCommands().size());
    if (count > 0) {
        progressDialog = new QProgressDialog("Terminating QBX Remote Commands, please wait.", QString(), 0, count, this);
        progressDialog->setWindowModality(Qt::WindowModal);
        progressDialog->setCancelButton(nullptr);
        progressDialog->setWindowFlags(progressDialog->windowFlags() | Qt::FramelessWindowHint);
        progressDialog->setMinimumDuration(0);
        progressDialog->setValue(0);
        // During teardown the terminations only advance the dialog, so OnCommandTerminated cannot
        // rebuild the login layout. The queued connection delivers them inside the dialog's event
        // loop.
        disconnect(&commandManager, &CommandManager::CommandTerminated, this,
                   &QbxRemoteCommandsPanel::OnCommandTerminated);
        connect(&commandManager, &CommandManager::CommandTerminated, this,
                &QbxRemoteCommandsPanel::OnDestructionProgressChanged, Qt::QueuedConnection);
        commandManager.TerminateAll();
        // The dialog's event loop runs only if fewer terminations than commands have been counted.
        // By default, QProgressDialog closes itself when its value reaches the maximum.
        if (progressDialog->value() < count) {
            progressDialog->exec();
        }
        delete progressDialog;
        progressDialog = nullptr;
    }
    loginSession.reset();
}

void QbxRemoteCommandsPanel::onInitialize()
{
    // Failures of operator new anywhere in the process then go to Tarn::HandleMemoryException.
    std::set_new_handler(Tarn::HandleMemoryException);
    setMinimumWidth(352);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    QPalette white = palette();
    white.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // Initialised first because the command manager, the version checker and the login widget all
    // use it. Both callbacks emit configChanged, so rviz treats the configuration as modified.
    connectionManager.Init([this]() { ConfigChanged(); });
    commandManager.Init(connectionManager, [this]() { ConfigChanged(); });
    versionChecker.Init(connectionManager);
    InitLoginWidget();
    InitLoginStatusWidget();
    commandListWidget = new CommandListWidget(this);
    commandListWidget->Init(commandManager,
                            [this](const QString& name, QWidget* widget) { return CreatePopupPanel(name, widget); });
    // At start only the login form is in the layout. The status view and the command list are
    // added on login.
    commandListWidget->hide();
    layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(8, 4, 0, 4);
    layout->addWidget(loginWidget);
    connect(this, &QbxRemoteCommandsPanel::LoggedIn, this, &QbxRemoteCommandsPanel::OnLoggedIn);
    connect(this, &QbxRemoteCommandsPanel::LoginFailed, this, &QbxRemoteCommandsPanel::OnLoginFailed);
    connect(&commandManager, &CommandManager::CommandTerminated, this, &QbxRemoteCommandsPanel::OnCommandTerminated);
    connect(&commandManager, &CommandManager::AboutToAddBuiltinCommand, this,
            &QbxRemoteCommandsPanel::OnAboutToAddBuiltinCommand);
    connect(&commandManager, &CommandManager::BuiltinCommandAdded, this, &QbxRemoteCommandsPanel::OnBuiltinCommandAdded);
    connect(&commandManager, &CommandManager::ReadBuiltinCommandsConfigFailed, this,
            &QbxRemoteCommandsPanel::OnReadBuiltinCommandsConfigFailed);
}

void QbxRemoteCommandsPanel::InitLoginWidget()
{
    loginWidget = new LoginWidget(this);
    loginWidget->Init(connectionManager);
    connect(loginWidget, &LoginWidget::LoginButtonClicked, this, &QbxRemoteCommandsPanel::OnLoginButtonClicked);
}

void QbxRemoteCommandsPanel::InitLoginStatusWidget()
{
    loginStatusWidget = new LoginStatusWidget(this);
    loginStatusWidget->Init(versionChecker);
    loginStatusWidget->hide();
    connect(loginStatusWidget, &LoginStatusWidget::LogoutClicked, this, &QbxRemoteCommandsPanel::OnLogoutButtonClicked);
}

void QbxRemoteCommandsPanel::ConfigChanged()
{
    Q_EMIT configChanged();
}

void QbxRemoteCommandsPanel::OnLoginButtonClicked()
{
    if (!loginWidget->CheckLoginData()) {
        return;
    }
    attemptConnection = loginWidget->GetConnectionInfo();
    // An empty record here can only come from a typed password that failed to encrypt.
    if (attemptConnection.GetPassword().empty()) {
        // The typed password could not be encrypted (the log says why; a saved record is never
        // offered empty): no login could use it, so none is tried.
        loginWidget->ShowError(Session::kPasswordFailedDescription);
        return;
    }
    // The button shows loading with no text and the fields lock until EndLoginLoading.
    loginWidget->LoginButtonStartLoading();
    loginWidget->SetLoginButtonText(QString());
    loginWidget->ClearError();
    loginWidget->SetFieldsReadOnly(true);
    StartLogin();
}

// One session is kept and reused across attempts, so a host key trusted after a failure serves the
// retry. The callback holds a raw pointer to it, owned by loginSession.
void QbxRemoteCommandsPanel::StartLogin()
{
    if (!loginSession) {
        loginSession.reset(SessionFactory::CreateSession());
    }
    Session* session = loginSession.get();
    session->Connect(attemptConnection, [this, session](const Session::Status& status) {
        if (status == Session::SUCCESS) {
            // The handlers are reached through signals with the default connection, so they run in
            // the panel's thread even if the callback comes from another thread.
            Q_EMIT LoggedIn();
            // The login only proves the data: every command opens a session of its own.
            session->Disconnect();
        } else {
            Q_EMIT LoginFailed();
        }
    });
}

void QbxRemoteCommandsPanel::EndLoginLoading()
{
    loginWidget->LoginButtonStopLoading();
    loginWidget->SetLoginButtonText("Login");
    loginWidget->SetFieldsReadOnly(false);
}

void QbxRemoteCommandsPanel::OnLoginFailed()
{
    // Only an unknown host key gives a second chance. Every other error, a No, or a failed
    // TrustPresentedHostKey falls through to the error text.
    if (loginSession->GetLastErrorCode() == Session::HOST_KEY_UNKNOWN) {
        // First contact with this host: the user checks the fingerprint before any password goes out.
        const QString host =
            QString::fromStdString(attemptConnection.GetIp()) + ":" + QString::fromStdString(attemptConnection.GetPort());
        const QString question = QString("The host key of %1 is not known. SHA256 fingerprint: %2. Trust this host?")
                                     .arg(host, QString::fromStdString(loginSession->GetPresentedHostKeyFingerprint()));
        std::string notSavedReason;
        if (AskYesNo(this, QMessageBox::Question, "Unknown Host Key", question) &&
            loginSession->TrustPresentedHostKey(&notSavedReason)) {
            if (!notSavedReason.empty()) {
                // The login goes on; the user learns why the question will come again.
                ShowOkBox(this, QMessageBox::Warning, "Host Key Not Saved",
                          QString("The host key cannot be saved in %1: %2. It is trusted until rviz is closed.")
                              .arg(QString::fromStdString(Session::KnownHostsPath()),
                                   QString::fromStdString(notSavedReason)));
            }
            // The retry uses the same attemptConnection and keeps the loading state, because it
            // ends in LoggedIn or LoginFailed again.
            StartLogin();
            return;
        }
    }
    loginWidget->ShowError(loginSession->GetErrorDescription());
    EndLoginLoading();
}

void QbxRemoteCommandsPanel::OnLoggedIn()
{
    EndLoginLoading();
    // What was tried and accepted is saved, whatever the fields hold now.
    connectionManager.Add(attemptConnection);
    connectionManager.SetCurrentConnection(attemptConnection);
    layout->removeWidget(loginWidget);
    loginWidget->ClearPassword();
    loginWidget->hide();
    // "Reading..." stays until the version check reports.
    loginStatusWidget->SetVersion("Reading...");
    loginStatusWidget->show();
    commandListWidget->show();
    commandListWidget->setEnabled(true);
    layout->addWidget(loginStatusWidget);
    layout->addWidget(commandListWidget);
    loginStatusWidget->SetData(connectionManager.GetCurrentConnection());
    // Set before the commands start, so the OnCommandTerminated after a logout can restore the
    // form.
    loggedIn = true;
    versionChecker.Check();
    commandManager.AddBuiltinCommands();
}

void QbxRemoteCommandsPanel::OnAboutToAddBuiltinCommand()
{
    commandListWidget->StartLoading();
}

void QbxRemoteCommandsPanel::OnBuiltinCommandAdded()
{
    commandListWidget->StopLoading();
}

void QbxRemoteCommandsPanel::OnReadBuiltinCommandsConfigFailed(const QString& errorMsg)
{
    commandListWidget->StopLoading();
    ShowOkBox(window(), QMessageBox::Warning, "Loading Builtin Command Failed", errorMsg);
}

void QbxRemoteCommandsPanel::OnLogoutButtonClicked()
{
    // Logout is refused while builtin commands load or the version check runs. Nothing changes in
    // that case.
    if (commandManager.IsLoading() || versionChecker.IsChecking()) {
        ShowOkBox(this, QMessageBox::Warning, "Logout", "Some tasks are loading. Try again later.");
        return;
    }
    if (!AskYesNo(this, QMessageBox::Information, "Logout", "Are you sure you want to log out?")) {
        return;
    }
    loginStatusWidget->LogoutButtonStartLoading();
    commandListWidget->setEnabled(false);
    // With no commands no termination signal would come, so the restore step is called directly.
    if (commandManager.GetCommands().empty()) {
        OnCommandTerminated();
    } else {
        commandManager.TerminateAll();
    }
}

// Does nothing until every command is back in STANDBY. The loggedIn flag ensures the form is
// restored only once, however many terminations follow.
void QbxRemoteCommandsPanel::OnCommandTerminated()
{
    for (const auto& command : commandManager.GetCommands()) {
        if (command->GetExecutionStatus() != Command::STANDBY) {
            return;
        }
    }
    if (!loggedIn) {
        return;
    }
    loggedIn = false;
    layout->removeWidget(loginStatusWidget);
    layout->removeWidget(commandListWidget);
    // The current login's password record is offered again as a saved password.
    loginWidget->SetConnection(connectionManager.GetCurrentConnection());
    loginWidget->show();
    commandListWidget->hide();
    loginStatusWidget->hide();
    layout->addWidget(loginWidget);
    loginStatusWidget->SetCheckVersion(QString(), QString());
    loginStatusWidget->SetVersion(QString());
    loginStatusWidget->SetData(Connection());
    loginStatusWidget->LogoutButtonStopLoading();
    loginWidget->SetLoginButtonText("Login");
    loginWidget->LoginButtonStopLoading();
}

void QbxRemoteCommandsPanel::OnDestructionProgressChanged()
{
    // A queued termination that arrives after the destructor deleted the dialog finds null and is
    // ignored.
    if (progressDialog != nullptr) {
        progressDialog->setValue(progressDialog->value() + 1);
    }
}

// Returns null, with an error logged, when rviz gives no visualization or window manager.
// Otherwise the pane is added in the bottom dock area, not floating.
rviz::PanelDockWidget* QbxRemoteCommandsPanel::CreatePopupPanel(const QString& name, QWidget* widget)
{
    if (vis_manager_ == nullptr) {
        LogRemoteCommands(Tarn::Error, "VisualizationManager is nullptr, cannot create pop-up panel.");
        return nullptr;
    }
    rviz::WindowManagerInterface* windowManager = vis_manager_->getWindowManager();
    if (windowManager == nullptr) {
        LogRemoteCommands(Tarn::Error, "WindowManager is nullptr, cannot create pop-up panel.");
        return nullptr;
    }
    rviz::PanelDockWidget* pane = windowManager->addPane(name, widget, Qt::BottomDockWidgetArea, false);
    if (pane != nullptr) {
        QPixmap icon = rviz::loadPixmap("package://tarnview/icons/classes/" + getName() + ".png");
        if (icon.isNull()) {
            icon = rviz::loadPixmap("package://rviz/icons/default_class_icon.png");
        }
        pane->setIcon(QIcon(icon));
    }
    return pane;
}

// Both children are optional. A configuration without one leaves that manager's state as it was.
void QbxRemoteCommandsPanel::load(const rviz::Config& config)
{
    rviz::Panel::load(config);
    const rviz::Config connections = config.mapGetChild("Connections");
    if (connections.isValid()) {
        connectionManager.Load(connections);
    }
    const rviz::Config commands = config.mapGetChild("Commands");
    if (commands.isValid()) {
        commandManager.Load(commands);
    }
}

// Both children are always written, even when empty.
void QbxRemoteCommandsPanel::save(rviz::Config config) const
{
    rviz::Panel::save(config);
    connectionManager.Save(config.mapMakeChild("Connections"));
    commandManager.Save(config.mapMakeChild("Commands"));
}

}  // namespace tarnview

// Registers the panel with pluginlib as an rviz::Panel, so rviz can load it by class name.
PLUGINLIB_EXPORT_CLASS(tarnview::QbxRemoteCommandsPanel, rviz::Panel)
