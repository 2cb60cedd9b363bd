/*
 * Builds the modal dialog that adds, shows or edits one command of a CommandManager, and the view
 * of a command's output. Init must run first: it stores the command's name and the manager and
 * builds the name field, the command field with its hidden prefix and suffix labels, an optional
 * description row and the buttons. Then one of AddCommand, ShowCommandDetail or EditCommandDetail
 * sets the mode, wires Save to its own slot and runs the dialog's event loop. Save checks both
 * fields and the name's uniqueness, writes through the manager or the Command, then starts a
 * validity check.
 */
#include "qbx_remote_commands_panel/command_dialog.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QRegExp>
#include <QTextCursor>
#include <QVBoxLayout>

#include "qbx_remote_commands_panel/command_manager.h"
#include "ui_kit/ui_kit.h"

namespace tarnview {

// ---- CommandDialog -------------------------------------------------------------------

CommandDialog::CommandDialog(QWidget* parent) : QDialog(parent) {}

void CommandDialog::Init(const QString& commandName, CommandManager& manager)
{
    name = commandName;
    commandManager = &manager;
    resize(640, 400);
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor("#F2F1F0"));
    setPalette(palette);
    setAutoFillBackground(true);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(16, 16, 16, 16);
    mainLayout->setSpacing(16);
    InitCommandNameEdit();
    InitCommandEdit();
    InitBuiltinCommandDescription();
    InitButtonGroup();
}

void CommandDialog::InitCommandNameEdit()
{
    auto* row = new QHBoxLayout();
    row->addWidget(new NameLabel("Command Name", this));
    nameEdit = new LineEditWithWarnLabel(this);
    nameEdit->setPlaceholderText("Input command name");
    nameEdit->setMaxLength(CommandManager::GetMaxCommandNameTextLength());
    nameEdit->setText(name);
    // An empty string from the verifier means the name is acceptable; any other text is the
    // warning that HasAnyWarning shows and that stops Save.
    nameEdit->SetContentVerificationFunction([](const QString& text) {
        return CommandManager::VerifyContent(text, CommandManager::GetMaxCommandNameTextLength(), false);
    });
    row->addWidget(nameEdit, 1);
    mainLayout->addLayout(row);
}

void CommandDialog::InitCommandEdit()
{
    // The prefix and suffix labels stay hidden until EditCommandDetail fills them with the
    // template text around "{}"; plain text keeps that shell text from being read as rich text.
    prefixLabel = new NameLabel(this);
    prefixLabel->setWordWrap(true);
    prefixLabel->setTextFormat(Qt::PlainText);
    prefixLabel->hide();
    commandEdit = new PlainTextEdit(this);
    commandEdit->setPlaceholderText("Input command");
    commandEdit->SetMaxTextLength(CommandManager::GetMaxCommandTextLength());
    // The manager and the name are copied at Init, so the form check keeps looking up the command
    // the dialog opened with, even after the name field changes; when GetCommand finds no command
    // by that name, only the length and character check applies.
    CommandManager* manager = commandManager;
    const QString commandName = name;
    commandEdit->SetContentVerificationFunction([manager, commandName](const QString& text) {
        QString warning = CommandManager::VerifyContent(text, CommandManager::GetMaxCommandTextLength(), true);
        // A built-in command's argument must also have its command's form.
        const Command* command = manager->GetCommand(commandName);
        if (warning.isEmpty() && command != nullptr) {
            warning = command->VerifyArgument(text);
        }
        return warning;
    });
    suffixLabel = new NameLabel(this);
    suffixLabel->setWordWrap(true);
    suffixLabel->setTextFormat(Qt::PlainText);
    suffixLabel->hide();
    mainLayout->addWidget(prefixLabel);
    mainLayout->addWidget(commandEdit, 1);
    mainLayout->addWidget(suffixLabel);
}

void CommandDialog::InitBuiltinCommandDescription()
{
    // Only a known command with a non-empty description gets the info row.
    const Command* command = commandManager->GetCommand(name);
    if (command == nullptr || command->GetCommandDescription().isEmpty()) {
        return;
    }
    auto* row = new QHBoxLayout();
    row->setAlignment(Qt::AlignTop);
    row->addWidget(new IconLabel("url(:/ui_kit_1_5/icons/info.png)", this), 0, Qt::AlignTop);
    auto* description = new NameLabel(command->GetCommandDescription(), this);
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    row->addWidget(description, 1);
    mainLayout->addLayout(row);
}

void CommandDialog::InitButtonGroup()
{
    buttonLayout = new QHBoxLayout();
    buttonLayout->addStretch();
    cancelButton = new SecondaryButton("Cancel", this);
    saveButton = new PrimaryButton("Save", this);
    QFont font = cancelButton->font();
    font.setPixelSize(12);
    cancelButton->setFont(font);
    saveButton->setFont(font);
    buttonLayout->addWidget(cancelButton);
    buttonLayout->addWidget(saveButton);
    mainLayout->addLayout(buttonLayout);
    // Save is left unwired here: AddCommand and EditCommandDetail each connect it to their own
    // slot, and ShowCommandDetail hides it.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void CommandDialog::AddCommand()
{
    setWindowTitle("New Command");
    connect(saveButton, &QPushButton::clicked, this, &CommandDialog::OnSaveButtonClickedInAddModel);
    exec();
}

void CommandDialog::ShowCommandDetail()
{
    setWindowTitle("View " + name);
    nameEdit->setReadOnly(true);
    commandEdit->setReadOnly(true);
    saveButton->hide();
    cancelButton->hide();
    // When the command no longer exists, the dialog returns without exec, so nothing is shown.
    const Command* command = commandManager->GetCommand(name);
    if (command == nullptr) {
        return;
    }
    // The view shows the filled template, not just the editable argument.
    commandEdit->setPlainText(command->GetFullCommand());
    exec();
}

void CommandDialog::EditCommandDetail()
{
    setWindowTitle("Edit " + name);
    Command* command = commandManager->GetCommand(name);
    if (command == nullptr) {
        return;
    }
    // A built-in command keeps its name; only its argument can be edited.
    if (command->IsBuiltinCommand()) {
        nameEdit->setReadOnly(true);
    }
    // The template's text around "{}" frames the argument: "ros2 run {} --x" splits into "ros2 run
    // " and " --x", shown above and below the field; the plain template "{}" splits into two empty
    // parts and shows neither. With more than one "{}", only the prefix is shown.
    const QStringList parts = command->GetTemplate().split("{}");
    commandEdit->setPlainText(command->GetEditableCommand());
    if (!parts.isEmpty() && !parts[0].isEmpty()) {
        prefixLabel->setText(parts[0]);
        prefixLabel->show();
    }
    if (parts.size() == 2 && !parts[1].isEmpty()) {
        suffixLabel->setText(parts[1]);
        suffixLabel->show();
    }
    connect(saveButton, &QPushButton::clicked, this, &CommandDialog::OnSaveButtonClickedInEditModel);
    exec();
}

bool CommandDialog::HasAnyWarning() const
{
    // Both fields are checked without stopping at the first, so both warnings appear at once.
    bool warning = false;
    if (nameEdit->HasWarning()) {
        nameEdit->ShowWarning();
        warning = true;
    }
    if (commandEdit->HasWarning()) {
        commandEdit->ShowWarning();
        warning = true;
    }
    return warning;
}

void CommandDialog::ShowNameExistsWarning() const
{
    QMessageBox box(QMessageBox::Warning, "New Command", "Command name already exists.", QMessageBox::NoButton,
                    window());
    box.setTextFormat(Qt::PlainText);
    box.addButton(new MessageBoxButton("OK", MessageBoxButton::NONE_ICON, &box), QMessageBox::AcceptRole);
    box.exec();
}

void CommandDialog::OnSaveButtonClickedInAddModel()
{
    if (HasAnyWarning()) {
        return;
    }
    // The name is stored before AddCommand so that GetCommand below finds the new command.
    name = nameEdit->text();
    // A false result is treated as a name clash, and the dialog stays open.
    if (!commandManager->AddCommand(name, commandEdit->toPlainText(), false)) {
        ShowNameExistsWarning();
        return;
    }
    Command* command = commandManager->GetCommand(name);
    if (command != nullptr) {
        // A new command starts a validity check right away; its row follows it through the
        // command's signals.
        command->CheckCommandValidity();
    }
    accept();
}

void CommandDialog::OnSaveButtonClickedInEditModel()
{
    if (HasAnyWarning()) {
        return;
    }
    const QString newName = nameEdit->text();
    // An unchanged name is not checked, so saving without renaming never clashes with the command
    // itself.
    if (newName != name && commandManager->IsCommandNameExist(newName)) {
        ShowNameExistsWarning();
        return;
    }
    // The command is found by the old name before name is replaced.
    Command* command = commandManager->GetCommand(name);
    if (command == nullptr) {
        return;
    }
    name = newName;
    command->SetName(newName);
    command->SetEditableCommand(commandEdit->toPlainText());
    command->CheckCommandValidity();
    accept();
}

// ---- OutputWidget -------------------------------------------------------------------------

OutputWidget::OutputWidget(QWidget* parent) : QWidget(parent) {}

OutputWidget::~OutputWidget() = default;

void OutputWidget::Init(const QString& text)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 0, 3, 3);
    // The text view is drawn without its own background or border.
    setStyleSheet("QPlainTextEdit{    background-color: transparent;    border: none;}");
    textView = new QPlainTextEdit(this);
    textView->setReadOnly(true);
    textView->setMaximumBlockCount(100);
    scrollBar = new ScrollBar(this);
    textView->setVerticalScrollBar(scrollBar);
    layout->addWidget(textView);
    textView->setPlainText(TrimAnsiEscapeCode(text));
    // The cursor is moved to the end so the view opens at the newest output.
    textView->moveCursor(QTextCursor::End);
}

QString OutputWidget::TrimAnsiEscapeCode(const QString& text)
{
    // Matches an escape, "[", parameter characters and one final character; "\x1b[31mred\x1b[0m"
    // becomes "red".
    static const QRegExp expression(QString(QChar(27)) + "\\[[0-9\\:;\\<\\=\\>\\?]*[@A-Z\\[\\\\\\]\\^_a-z\\{\\|\\}~]",
                                    Qt::CaseSensitive, QRegExp::RegExp2);
    QString result = text;
    return result.remove(expression);
}

void OutputWidget::OnReceivedOutput(const QString& piece)
{
    if (textView == nullptr) {
        return;
    }
    // Moving to the end first makes the piece append after the existing text even if the user
    // clicked elsewhere; moving again scrolls to it.
    textView->moveCursor(QTextCursor::End);
    const QString stripped = QString::fromLocal8Bit(TrimAnsiEscapeCode(piece).toLocal8Bit().constData());
    textView->insertPlainText(stripped);
    textView->moveCursor(QTextCursor::End);
}

}  // namespace tarnview
