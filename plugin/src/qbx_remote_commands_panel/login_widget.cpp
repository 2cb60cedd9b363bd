/*
 * Builds the login form of the remote commands panel, a small status dot and the status view shown
 * while logged in. LoginWidget fills its address list from the ConnectionManager on each
 * ConnectionsChanged. Choosing an address fills in the user names saved for it, and choosing a
 * user loads that saved login through SetConnection, whose signal blockers keep those choices from
 * running again. A saved password stays an encrypted record in savedConnection and counts only
 * while the field is empty and the address and user still match. LoginStatusWidget shows the
 * current login and the version check result from the VersionCompatibilityChecker.
 */
#include "qbx_remote_commands_panel/login_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>

#include "qbx_remote_commands_panel/version_compatibility_checker.h"
#include "ui_kit/ui_kit.h"

namespace tarnview {

namespace {

// The placeholder shows the user whether a saved password record is on offer, because the field
// itself stays empty in both cases.
const char* const kPasswordPlaceholder = "Enter the password";
const char* const kSavedPasswordPlaceholder = "Saved password";
// Upper bound, in UTF-8 bytes, of the local version quoted in the tooltip for an incompatible
// result.
constexpr int kLocalVersionToolTipBytes = 120;

}  // namespace

// ---- LoginWidget ------------------------------------------------------------------------

LoginWidget::LoginWidget(QWidget* parent) : QWidget(parent) {}

// Must run once before any other method, since every child widget pointer is null until here. The
// manager is only pointed to, so it must outlive this widget.
void LoginWidget::Init(ConnectionManager& connections)
{
    connectionManager = &connections;
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(4, 12, 4, 12);
    mainLayout->setSpacing(16);

    ipCaption = new NameLabel("IP Address", this);
    portCaption = new NameLabel("Port", this);
    userNameCaption = new NameLabel("User Name", this);
    passwordCaption = new NameLabel("Password", this);

    ipComboBox = new ComboBox(this);
    ipComboBox->setEditable(true);
    ipComboBox->lineEdit()->setPlaceholderText("Enter an IP address");
    ipComboBox->lineEdit()->setMaxLength(39);
    // The empty first item lets the list show no chosen address. OnConnectionsChanged puts it back
    // each time it rebuilds the list.
    ipComboBox->addItem(QString());

    portEdit = new LineEditWithWarnLabel(this);
    portEdit->setPlaceholderText("Enter a port number");
    portEdit->setMaxLength(5);

    userNameComboBox = new ComboBox(this);
    userNameComboBox->setEditable(true);
    userNameComboBox->lineEdit()->setPlaceholderText("Enter a user name");
    userNameComboBox->lineEdit()->setMaxLength(128);
    userNameComboBox->addItem(QString());

    passwordEdit = new PasswordLineEdit(this);
    passwordEdit->setPlaceholderText(kPasswordPlaceholder);
    passwordEdit->setMaxLength(30);

    errorLabel = new TextWithStatusColorLabel(QString(), this);
    errorLabel->setWordWrap(true);
    // Texts of the session and of the vehicle are shown as they are, never as markup.
    errorLabel->setTextFormat(Qt::PlainText);
    loginButton = new PrimaryButton("Login", this);
    loginButton->setFixedSize(80, 24);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    NameLabel* captions[] = {ipCaption, portCaption, userNameCaption, passwordCaption};
    QWidget* fields[] = {ipComboBox, portEdit, userNameComboBox, passwordEdit};
    // The captions go in column 0 and the fields in column 1 of the same row. Only column 1
    // stretches when the panel widens.
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(captions[row], row, 0);
        grid->addWidget(fields[row], row, 1);
    }
    grid->setColumnStretch(1, 1);
    mainLayout->addLayout(grid);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addWidget(errorLabel, 1);
    // Top alignment keeps the button level with the first line when a long error wraps onto
    // several lines.
    buttonRow->addWidget(loginButton, 0, Qt::AlignTop);
    mainLayout->addLayout(buttonRow);
    mainLayout->addStretch();

    connect(connectionManager, &ConnectionManager::ConnectionsChanged, this, &LoginWidget::OnConnectionsChanged);
    // This is the string-based connect to the QString overload of currentIndexChanged. Code that
    // changes the index inside a QSignalBlocker does not reach the slot.
    connect(ipComboBox, SIGNAL(currentIndexChanged(const QString&)), this, SLOT(OnIpComboBoxIndexChanged(const QString&)));
    connect(userNameComboBox, SIGNAL(currentIndexChanged(const QString&)), this,
            SLOT(OnUserNameComboBoxIndexChanged(const QString&)));
    connect(loginButton, &QPushButton::clicked, this, &LoginWidget::LoginButtonClicked);
    // Return in any of the four fields acts like a click on the button, through OnReturnPressed.
    connect(ipComboBox->lineEdit(), &QLineEdit::returnPressed, this, &LoginWidget::OnReturnPressed);
    connect(portEdit, &QLineEdit::returnPressed, this, &LoginWidget::OnReturnPressed);
    connect(userNameComboBox->lineEdit(), &QLineEdit::returnPressed, this, &LoginWidget::OnReturnPressed);
    connect(passwordEdit, &QLineEdit::returnPressed, this, &LoginWidget::OnReturnPressed);
    // Typing a password replaces the saved one.
    connect(passwordEdit, &QLineEdit::textEdited, this, [this](const QString&) { ForgetSavedPassword(); });
}

// Drops the offered record so the field must be typed again. It runs whenever the address or user
// choice changes or the user types in the field.
void LoginWidget::ForgetSavedPassword()
{
    savedPasswordOffered = false;
    savedConnection = Connection();
    passwordEdit->setPlaceholderText(kPasswordPlaceholder);
}

bool LoginWidget::UsesSavedPassword() const
{
    return savedPasswordOffered && passwordEdit->text().isEmpty() &&
           ipComboBox->currentText().toStdString() == savedConnection.GetIp() &&
           userNameComboBox->currentText().toStdString() == savedConnection.GetUserName();
}

// Shows the error and returns false when any of the four fields is empty. An empty password field
// passes only while a saved record is in use.
bool LoginWidget::CheckLoginData()
{
    const bool passwordGiven = !passwordEdit->text().isEmpty() || UsesSavedPassword();
    if (ipComboBox->currentText().isEmpty() || portEdit->text().isEmpty() || userNameComboBox->currentText().isEmpty() ||
        !passwordGiven) {
        ShowError("Please enter the login information.");
        return false;
    }
    return true;
}

// With a saved record, the record is copied with its encrypted password and then takes the shown
// port. Otherwise the typed text is encrypted into a fresh Connection.
Connection LoginWidget::GetConnectionInfo() const
{
    Connection connection;
    if (UsesSavedPassword()) {
        connection = savedConnection;
    } else {
        // If encryption fails, the password record stays empty. OnLoginButtonClicked checks for
        // this and tries no login.
        connection.SetPassword(passwordEdit->text().toStdString());
    }
    connection.SetIp(ipComboBox->currentText().toStdString());
    connection.SetPort(portEdit->text().toStdString());
    connection.SetUserName(userNameComboBox->currentText().toStdString());
    return connection;
}

void LoginWidget::SetConnection(const Connection& connection)
{
    // findText gives -1 for an address that is not in the list.
    const int index = ipComboBox->findText(QString::fromStdString(connection.GetIp()), Qt::MatchExactly);
    {
        // Selecting the address must not run the address choice again (which empties the form).
        const QSignalBlocker blocker(ipComboBox);
        ipComboBox->setCurrentIndex(index);
    }
    portEdit->setText(QString::fromStdString(connection.GetPort()));
    {
        const QSignalBlocker blocker(userNameComboBox);
        userNameComboBox->setCurrentText(QString::fromStdString(connection.GetUserName()));
    }
    // The password is never written back into the field. A non-empty record is only offered
    // through the placeholder.
    passwordEdit->clear();
    if (!connection.GetPassword().empty()) {
        savedConnection = connection;
        savedPasswordOffered = true;
        passwordEdit->setPlaceholderText(kSavedPasswordPlaceholder);
    } else {
        ForgetSavedPassword();
    }
}

void LoginWidget::ShowError(const std::string& text)
{
    // The text is read as UTF-8. The label uses plain text, so markup in it is shown as written.
    errorLabel->SetText(QString::fromUtf8(text.c_str()), TextWithStatusColorLabel::STATUS_ERROR);
}

void LoginWidget::ClearError()
{
    errorLabel->SetText(QString());
}

void LoginWidget::ClearPassword()
{
    passwordEdit->clear();
}

void LoginWidget::LoginButtonStartLoading()
{
    loginButton->StartLoading();
}

void LoginWidget::LoginButtonStopLoading()
{
    loginButton->StopLoading();
}

void LoginWidget::SetLoginButtonText(const QString& text)
{
    loginButton->setText(text);
}

// The combo boxes are disabled because QComboBox has no read-only mode. The line edits stay
// enabled but refuse editing.
void LoginWidget::SetFieldsReadOnly(bool readOnly)
{
    ipComboBox->setEnabled(!readOnly);
    userNameComboBox->setEnabled(!readOnly);
    portEdit->setReadOnly(readOnly);
    passwordEdit->setReadOnly(readOnly);
}

// Rebuilds the address list and then restores the current login.
void LoginWidget::OnConnectionsChanged()
{
    {
        const QSignalBlocker blocker(ipComboBox);
        ipComboBox->clear();
        ipComboBox->addItem(QString());
        for (const Connection& connection : connectionManager->GetConnections()) {
            const QString ip = QString::fromStdString(connection.GetIp());
            // Several saved logins can share an address, so each address is added only once. The
            // match is case-sensitive, so "Host" and "host" would both appear.
            if (ipComboBox->findText(ip, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
                ipComboBox->addItem(ip);
            }
        }
    }
    // Taken as a copy, so the calls below work on a value of their own rather than on an element
    // held by the manager.
    const Connection current = connectionManager->GetCurrentConnection();
    // Called directly because the blocker above held back the index signal. This fills the user
    // list for the current address. SetConnection then restores its port, user and password offer.
    // An empty current login stops after the clearing.
    OnIpComboBoxIndexChanged(QString::fromStdString(current.GetIp()));
    SetConnection(current);
}

// Clears the user, port and password fields and any offered record. It then lists the user names
// saved for the chosen address and loads the saved login the manager returns for that address, if
// there is one.
void LoginWidget::OnIpComboBoxIndexChanged(const QString& text)
{
    {
        const QSignalBlocker blocker(userNameComboBox);
        userNameComboBox->clear();
        userNameComboBox->addItem(QString());
    }
    portEdit->clear();
    passwordEdit->clear();
    ForgetSavedPassword();
    for (const Connection& connection : connectionManager->GetConnections()) {
        const QString userName = QString::fromStdString(connection.GetUserName());
        if (QString::fromStdString(connection.GetIp()) == text &&
            userNameComboBox->findText(userName, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            const QSignalBlocker blocker(userNameComboBox);
            userNameComboBox->addItem(userName);
        }
    }
    if (text.isEmpty()) {
        return;
    }
    // The overload that takes only an address. Its result fills the port and user fields and may
    // offer that login's password record.
    const Connection saved = connectionManager->GetConnection(text);
    if (!saved.IsEmpty()) {
        SetConnection(saved);
    }
}

// Choosing another user always drops the typed or offered password. A user saved under the shown
// address is then loaded in full.
void LoginWidget::OnUserNameComboBoxIndexChanged(const QString& text)
{
    passwordEdit->clear();
    ForgetSavedPassword();
    if (text.isEmpty()) {
        return;
    }
    const Connection saved = connectionManager->GetConnection(ipComboBox->currentText(), text);
    if (!saved.IsEmpty()) {
        SetConnection(saved);
    }
}

void LoginWidget::OnReturnPressed()
{
    // Emitting clicked runs the same path as a real click. A disabled button, for example during
    // loading, ignores Return.
    if (loginButton->isEnabled()) {
        Q_EMIT loginButton->clicked();
    }
}

// ---- DotLabel ----------------------------------------------------------------------------

DotLabel::DotLabel(QWidget* parent) : TextWithStatusColorLabel(QString(), parent)
{
    setFixedSize(12, 12);
}

DotLabel::~DotLabel() = default;

void DotLabel::SetStatus(TextWithStatusColorLabel::Status status)
{
    // Only STATUS_OK gives green. Any other status gives red.
    color = QColor(status == STATUS_OK ? "#4CBF69" : "#D93030");
    update();
}

// The colour starts transparent, so nothing shows until the first SetStatus call.
void DotLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(color);
    // A 6 x 6 circle with a 3 pixel margin on each side sits centred in the 12 x 12 label.
    painter.drawEllipse(QRect(3, 3, 6, 6));
}

// ---- LoginStatusWidget -----------------------------------------------------------------

LoginStatusWidget::LoginStatusWidget(QWidget* parent) : QWidget(parent) {}

// Must run once before the other methods. Every later CheckFinished from the checker updates the
// version row through OnVersionCheckFinished.
void LoginStatusWidget::Init(VersionCompatibilityChecker& checker)
{
    versionChecker = &checker;
    connect(versionChecker, &VersionCompatibilityChecker::CheckFinished, this,
            &LoginStatusWidget::OnVersionCheckFinished);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 8, 0);
    mainLayout->setSpacing(4);

    auto* versionRow = new QHBoxLayout();
    versionCaption = new NameLabel("Tarn API Version: ", this);
    versionLabel = new NameLabel(this);
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->EnableElidedText(true);
    versionLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    versionLabel->setMinimumWidth(20);
    dotLabel = new DotLabel(this);
    resultLabel = new TextWithStatusColorLabel(QString(), this);
    resultLabel->setTextFormat(Qt::PlainText);
    versionRow->addWidget(versionCaption);
    versionRow->addWidget(versionLabel, 1);
    versionRow->addWidget(dotLabel);
    versionRow->addWidget(resultLabel);
    mainLayout->addLayout(versionRow);

    auto* background = new BackgroundRectangle(this);
    auto* infoRow = new QHBoxLayout(background);
    // Builds one column with the value above its caption, both centred. It also stores the new
    // value label in the member passed by reference.
    auto pair = [background](ValueLabel*& value, const QString& caption) {
        auto* column = new QVBoxLayout();
        value = new ValueLabel(QString(), background);
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignCenter);
        auto* name = new NameLabel(caption, background);
        name->setAlignment(Qt::AlignCenter);
        column->addWidget(value, 0, Qt::AlignHCenter);
        column->addWidget(name, 0, Qt::AlignHCenter);
        return column;
    };
    infoRow->addStretch();
    infoRow->addLayout(pair(ipValue, "IP Address"));
    infoRow->addStretch();
    infoRow->addWidget(new VerticalLine(background));
    infoRow->addStretch();
    infoRow->addLayout(pair(portValue, "Port"));
    infoRow->addStretch();
    infoRow->addWidget(new VerticalLine(background));
    infoRow->addStretch();
    infoRow->addLayout(pair(userNameValue, "User Name"));
    infoRow->addStretch();
    logoutButton = new IconButton(background);
    const QString icons = ":/qbx_remote_commands/icons/";
    // These are the logout icon images in the order default, disabled, hover, pressed.
    logoutButton->SetIcons(QStringList({"url(" + icons + "logout_default.png)", "url(" + icons + "logout_disabled.png)",
                                        "url(" + icons + "logout_hover.png)", "url(" + icons + "logout_pressed.png)"}));
    logoutButton->SetToolTip("Logout");
    infoRow->addWidget(logoutButton);
    mainLayout->addWidget(background);
    connect(logoutButton, &QPushButton::clicked, this, &LoginStatusWidget::LogoutClicked);
}

// An empty Connection clears all three values, which the panel does on logout.
void LoginStatusWidget::SetData(const Connection& connection)
{
    ipValue->setText(QString::fromStdString(connection.GetIp()));
    portValue->setText(QString::fromStdString(connection.GetPort()));
    userNameValue->setText(QString::fromStdString(connection.GetUserName()));
}

void LoginStatusWidget::SetVersion(const QString& version)
{
    versionLabel->SetText(version);
    versionLabel->SetToolTip(version);
}

// Only the exact text "Compatible" gives a green status. An empty result clears the status. Any
// other text is shown in red, with the supported local version as tooltip.
void LoginStatusWidget::SetCheckVersion(const QString& result, const QString& localVersion)
{
    if (result == "Compatible") {
        dotLabel->SetStatus(TextWithStatusColorLabel::STATUS_OK);
        resultLabel->SetText(result, TextWithStatusColorLabel::STATUS_OK);
        resultLabel->SetToolTip(result);
        return;
    }
    // The version is cut to kLocalVersionToolTipBytes. A 150-byte local version, for example,
    // shows only its first 120 bytes in the tooltip.
    QByteArray local = localVersion.toUtf8();
    if (local.size() > kLocalVersionToolTipBytes) {
        local.truncate(kLocalVersionToolTipBytes);
    }
    if (result.isEmpty()) {
        // Logged out: no result to show.
        dotLabel->SetStatus(TextWithStatusColorLabel::STATUS_ERROR);
        resultLabel->SetText(QString(), TextWithStatusColorLabel::STATUS_ERROR);
        resultLabel->SetToolTip(QString());
        return;
    }
    dotLabel->SetStatus(TextWithStatusColorLabel::STATUS_ERROR);
    resultLabel->SetText(result, TextWithStatusColorLabel::STATUS_ERROR);
    resultLabel->SetToolTip(QString("API Version Supported by Tarn: %1").arg(QString::fromUtf8(local)));
}

// The remote version is shown first, then the result it was checked with.
void LoginStatusWidget::OnVersionCheckFinished(const QString& result, const QString& remoteVersion,
                                               const QString& localVersion)
{
    SetVersion(remoteVersion);
    SetCheckVersion(result, localVersion);
}

void LoginStatusWidget::LogoutButtonStartLoading()
{
    logoutButton->StartLoading();
}

void LoginStatusWidget::LogoutButtonStopLoading()
{
    logoutButton->StopLoading();
}

}  // namespace tarnview
