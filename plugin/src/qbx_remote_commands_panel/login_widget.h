/*
 * Declares the login form, the status dot and the logged-in status view of the remote commands
 * panel. Each widget builds its children in Init, so the accessors return null before Init.
 */
#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_LOGIN_WIDGET_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_LOGIN_WIDGET_H

#include <string>

#include <QWidget>

#include "qbx_remote_commands_panel/connection.h"
#include "ui_kit/text_with_status_color_label.h"

class ComboBox;
class IconButton;
class LineEditWithWarnLabel;
class NameLabel;
class PasswordLineEdit;
class PrimaryButton;
class QVBoxLayout;
class ValueLabel;

namespace tarnview {

class VersionCompatibilityChecker;

// The login form. A saved password is never put into the password field: the field stays
// empty with the placeholder "Saved password", and while it stays untouched the login uses
// the saved record for the same address and user.
class LoginWidget : public QWidget {
    Q_OBJECT
public:
    explicit LoginWidget(QWidget* parent = nullptr);
    // Must be called once before any other method. The manager must outlive the widget.
    void Init(ConnectionManager& connections);

    bool CheckLoginData();
    Connection GetConnectionInfo() const;
    void SetConnection(const Connection& connection);
    void ShowError(const std::string& text);
    void ClearError();
    void ClearPassword();
    void LoginButtonStartLoading();
    void LoginButtonStopLoading();
    void SetLoginButtonText(const QString& text);
    // Fields are read-only while a login runs.
    void SetFieldsReadOnly(bool readOnly);
    // True only while the field is empty and the shown address and user match the offered saved
    // record.
    bool UsesSavedPassword() const;

    // These accessors give direct access to the child widgets. They return null before Init.
    ComboBox* IpComboBox() const { return ipComboBox; }
    LineEditWithWarnLabel* PortEdit() const { return portEdit; }
    ComboBox* UserNameComboBox() const { return userNameComboBox; }
    PasswordLineEdit* PasswordEdit() const { return passwordEdit; }
    TextWithStatusColorLabel* ErrorLabel() const { return errorLabel; }
    PrimaryButton* LoginButton() const { return loginButton; }

Q_SIGNALS:
    void LoginButtonClicked();

public Q_SLOTS:
    void OnConnectionsChanged();
    void OnIpComboBoxIndexChanged(const QString& text);
    void OnUserNameComboBoxIndexChanged(const QString& text);
    void OnReturnPressed();

private:
    // Clears the offered record and restores the normal placeholder.
    void ForgetSavedPassword();

    QVBoxLayout* mainLayout = nullptr;
    NameLabel* ipCaption = nullptr;
    NameLabel* portCaption = nullptr;
    NameLabel* userNameCaption = nullptr;
    NameLabel* passwordCaption = nullptr;
    ComboBox* ipComboBox = nullptr;
    LineEditWithWarnLabel* portEdit = nullptr;
    ComboBox* userNameComboBox = nullptr;
    PasswordLineEdit* passwordEdit = nullptr;
    TextWithStatusColorLabel* errorLabel = nullptr;
    PrimaryButton* loginButton = nullptr;
    // Points to the ConnectionManager given to Init, which the widget does not own.
    ConnectionManager* connectionManager = nullptr;
    // The saved login whose password record the form offers (while the field is untouched).
    Connection savedConnection;
    // Set by SetConnection for a login with a non-empty record. It is cleared on any edit of the
    // field and on any change of address or user.
    bool savedPasswordOffered = false;
};

// A 12 x 12 status dot.
class DotLabel : public TextWithStatusColorLabel {
    Q_OBJECT
public:
    explicit DotLabel(QWidget* parent = nullptr);
    ~DotLabel() override;
    void SetStatus(TextWithStatusColorLabel::Status status);
    QColor GetColor() const { return color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Transparent until SetStatus, so a fresh dot paints nothing visible.
    QColor color = Qt::transparent;
};

// Shows the API version and its compatibility as a dot and text, the address, port and user of the
// current login, and the logout button, which emits LogoutClicked.
class LoginStatusWidget : public QWidget {
    Q_OBJECT
public:
    explicit LoginStatusWidget(QWidget* parent = nullptr);
    void Init(VersionCompatibilityChecker& checker);
    void SetData(const Connection& connection);
    void SetVersion(const QString& version);
    // An empty result means logged out and clears the text and tooltip.
    void SetCheckVersion(const QString& result, const QString& localVersion);
    void LogoutButtonStartLoading();
    void LogoutButtonStopLoading();

    NameLabel* VersionLabel() const { return versionLabel; }
    DotLabel* Dot() const { return dotLabel; }
    TextWithStatusColorLabel* ResultLabel() const { return resultLabel; }
    ValueLabel* IpLabel() const { return ipValue; }
    ValueLabel* PortLabel() const { return portValue; }
    ValueLabel* UserNameLabel() const { return userNameValue; }
    IconButton* LogoutButton() const { return logoutButton; }

Q_SIGNALS:
    void LogoutClicked();

public Q_SLOTS:
    void OnVersionCheckFinished(const QString& result, const QString& remoteVersion, const QString& localVersion);

private:
    QVBoxLayout* mainLayout = nullptr;
    NameLabel* versionCaption = nullptr;
    NameLabel* versionLabel = nullptr;
    DotLabel* dotLabel = nullptr;
    TextWithStatusColorLabel* resultLabel = nullptr;
    ValueLabel* ipValue = nullptr;
    ValueLabel* portValue = nullptr;
    ValueLabel* userNameValue = nullptr;
    IconButton* logoutButton = nullptr;
    VersionCompatibilityChecker* versionChecker = nullptr;
};

}  // namespace tarnview

#endif
