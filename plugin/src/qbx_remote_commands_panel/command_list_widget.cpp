/*
 * Shows the panel's list of commands: one row per Command of the CommandManager, each with a name
 * button and launch, output, edit and remove buttons. A CommandWidget keeps its Command's pointer,
 * listens to its signals to switch icons, tooltips and the loading spinner, caches its output and
 * opens an output pane on demand through the PaneCreator it was given. CommandListWidget brings
 * its rows in line whenever the manager emits CommandsChanged, keeping rows whose Command still
 * exists so their output and panes survive. The view, edit and add dialogs run modally from the
 * row and list buttons.
 */
#include "qbx_remote_commands_panel/command_list_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QVBoxLayout>

#include <rviz/panel_dock_widget.h>

#include "common/logger.h"
#include "qbx_remote_commands_panel/cipher_handler.h"
#include "qbx_remote_commands_panel/command_dialog.h"
#include "qbx_remote_commands_panel/command_manager.h"
#include "qbx_remote_commands_panel/remote_commands_log.h"
#include "ui_kit/ui_kit.h"

namespace tarnview {

namespace {

// Gives the four icon states in the order default, disabled, hover, pressed; the set "edit" gives
// "url(:/qbx_remote_commands/icons/edit_default.png)" first and the matching "_pressed.png" URL
// last.
QStringList Images(const QString& set)
{
    const QString base = ":/qbx_remote_commands/icons/" + set;
    return {"url(" + base + "_default.png)", "url(" + base + "_disabled.png)", "url(" + base + "_hover.png)",
            "url(" + base + "_pressed.png)"};
}

constexpr int kNameButtonWidth = 180;
// The number of output characters a row keeps; past it, older text is dropped from the front.
constexpr int kMaxOutputCache = 1024 * 1024;

}  // namespace

// ---- CommandWidget ----------------------------------------------------------------------

CommandWidget::CommandWidget(QWidget* parent) : QWidget(parent) {}

CommandWidget::~CommandWidget()
{
    // The row deletes its output pane along with itself; when no pane was made, data() is null and
    // the delete does nothing.
    delete outputPane.data();
}

rviz::PanelDockWidget* CommandWidget::OutputPane() const
{
    return static_cast<rviz::PanelDockWidget*>(outputPane.data());
}

void CommandWidget::Init(const QString& commandName, CommandManager& manager, const PaneCreator& creator)
{
    name = commandName;
    commandManager = &manager;
    paneCreator = creator;
    setMaximumHeight(32);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new BackgroundRectangle(this);
    outer->addWidget(background);
    rowLayout = new QHBoxLayout(background);
    rowLayout->setContentsMargins(12, 4, 4, 4);
    InitButtons();
    // The pointer is kept so OnCommandsChanged can match rows to commands by identity, not by
    // name; when it is null, no signals are connected and the flag and status steps return early.
    command = commandManager->GetCommand(name);
    if (command) {
        connect(command, &Command::CheckCommandValidityFailed, this, &CommandWidget::OnCheckCommandValidityFailed);
        connect(command, &Command::LaunchCommandFailed, this, &CommandWidget::OnLaunchCommandFailed);
        connect(command, &Command::ReceivedOutput, this, &CommandWidget::OnReceivedOutput);
        connect(command, &Command::AboutToCheckCommandValidity, this, &CommandWidget::OnAboutToCheckCommandValidity);
        connect(command, &Command::CommandValidityChecked, this, &CommandWidget::OnCommandValidityChecked);
        connect(command, &Command::AboutToChangeExecutionStatus, this, &CommandWidget::OnAboutToChangeExecutionStatus);
        connect(command, &Command::ExecutionStatusChanged, this, &CommandWidget::OnExecutionStatusChanged);
        connect(command, &Command::CommandNameChanged, this, &CommandWidget::OnCommandNameChanged);
    }
    ApplyButtonFlag();
    ApplyCurrentStatus();
}

void CommandWidget::InitButtons()
{
    nameButton = new TextButton(QString(), "default", this);
    nameButton->SetToolTip("View Details");
    // The width is fixed before the text is set, because SetCommandNameButtonText elides against
    // it.
    nameButton->setFixedWidth(kNameButtonWidth);
    connect(nameButton, &QPushButton::clicked, this, &CommandWidget::OnCommandNameClicked);
    SetCommandNameButtonText(name);
    rowLayout->addWidget(nameButton);
    rowLayout->addStretch();
    launchButton = new IconButton(this);
    launchButton->SetToolTip("Launch");
    SetLaunchImages("launch");
    connect(launchButton, &QPushButton::clicked, this, &CommandWidget::OnExecuteButtonClicked);
    outputButton = new IconButton(this);
    outputButton->SetToolTip("View the command output");
    SetOutputImages("echo");
    connect(outputButton, &QPushButton::clicked, this, &CommandWidget::OnShowOutputPanelButtonClicked);
    editButton = new IconButton(this);
    editButton->SetToolTip("Edit");
    editButton->SetIcons(Images("edit"));
    connect(editButton, &QPushButton::clicked, this, &CommandWidget::OnEditButtonClicked);
    removeButton = new IconButton(this);
    removeButton->SetToolTip("Remove");
    removeButton->SetIcons(Images("remove"));
    connect(removeButton, &QPushButton::clicked, this, &CommandWidget::OnRemoveButtonClicked);
    for (IconButton* button : {launchButton, outputButton, editButton, removeButton}) {
        rowLayout->addWidget(button);
    }
}

void CommandWidget::SetLaunchImages(const QString& set)
{
    launchImageSet = set;
    launchButton->SetIcons(Images(set));
}

void CommandWidget::SetOutputImages(const QString& set)
{
    outputImageSet = set;
    outputButton->SetIcons(Images(set));
}

void CommandWidget::ChangeButtonToPlaceHolder(QHBoxLayout* layout, QPushButton* button)
{
    // A button that is not in the layout, such as one already replaced, is left alone, so a second
    // call changes nothing.
    const int index = layout->indexOf(button);
    if (index < 0) {
        return;
    }
    button->hide();
    layout->removeWidget(button);
    // A disabled, flat, borderless 24 by 24 button takes the removed button's index, so the
    // remaining buttons keep their places.
    auto* placeholder = new QPushButton(this);
    placeholder->setEnabled(false);
    placeholder->setFlat(true);
    placeholder->setStyleSheet("border: none; width: 24px; height: 24px");
    layout->insertWidget(index, placeholder);
}

void CommandWidget::ApplyButtonFlag()
{
    if (!command) {
        return;
    }
    const int flags = command->GetButtonFlag();
    // A clear bit turns its button into a placeholder: flags HAS_EXECUTE | HAS_VIEW (3) keep
    // launch and output and replace edit (4) and remove (8).
    const std::pair<int, IconButton*> buttons[] = {{Command::HAS_EXECUTE, launchButton},
                                                   {Command::HAS_VIEW, outputButton},
                                                   {Command::HAS_EDIT, editButton},
                                                   {Command::HAS_REMOVE, removeButton}};
    for (const auto& entry : buttons) {
        if ((flags & entry.first) == 0) {
            ChangeButtonToPlaceHolder(rowLayout, entry.second);
        }
    }
}

// A row made while its command runs shows the command's state, not the standby look.
void CommandWidget::ApplyCurrentStatus()
{
    if (!command) {
        return;
    }
    switch (command->GetExecutionStatus()) {
    case Command::RUNNING:
        SetLaunchImages("terminate");
        launchButton->SetToolTip("Terminate");
        break;
    // Edit and remove are disabled here just as OnExecuteButtonClicked and
    // OnAboutToCheckCommandValidity disable them, so a new row cannot edit or remove a busy
    // command.
    case Command::LAUNCHING:
        launchButton->SetToolTip("Launching");
        launchButton->StartLoading();
        editButton->setEnabled(false);
        removeButton->setEnabled(false);
        break;
    // Edit and remove keep their state while terminating; only the spinner marks the wait.
    case Command::TERMINATING:
        launchButton->SetToolTip("Terminating");
        launchButton->StartLoading();
        break;
    case Command::CHECKING_VALIDITY:
        launchButton->SetToolTip("Checking command validity");
        launchButton->StartLoading();
        editButton->setEnabled(false);
        removeButton->setEnabled(false);
        break;
    case Command::STANDBY:
        break;
    }
}

void CommandWidget::SetCommandNameButtonText(const QString& text)
{
    const QFontMetrics metrics(nameButton->font());
    // Text wider than the button is cut at the right with an ellipsis; shorter text goes in whole.
    if (metrics.horizontalAdvance(text) > nameButton->width()) {
        nameButton->setText(metrics.elidedText(text, Qt::ElideRight, nameButton->width()));
    } else {
        nameButton->setText(text);
    }
}

void CommandWidget::OnCommandNameClicked()
{
    // The dialog lives on the stack: its mode method runs exec, which returns only when the dialog
    // closes.
    CommandDialog dialog(this);
    dialog.Init(name, *commandManager);
    dialog.ShowCommandDetail();
}

void CommandWidget::OnEditButtonClicked()
{
    CommandDialog dialog(this);
    dialog.Init(name, *commandManager);
    dialog.EditCommandDetail();
}

void CommandWidget::OnRemoveButtonClicked()
{
    // The manager destroys this row through its list change: nothing is touched after it.
    commandManager->RemoveCommand(name);
}

void CommandWidget::OnExecuteButtonClicked()
{
    // The command is looked up by name on each click; OnCommandNameChanged keeps name current
    // after a rename.
    Command* current = commandManager->GetCommand(name);
    if (current == nullptr) {
        return;
    }
    // Clicks while launching, checking or terminating do nothing; only STANDBY launches and only
    // RUNNING terminates.
    if (current->GetExecutionStatus() == Command::STANDBY) {
        // Edit and remove stay disabled until OnExecutionStatusChanged reports STANDBY again.
        launchButton->SetToolTip("Launching");
        editButton->setEnabled(false);
        removeButton->setEnabled(false);
        current->Execute();
    } else if (current->GetExecutionStatus() == Command::RUNNING) {
        launchButton->SetToolTip("Terminating");
        // The callback is empty: the row follows the outcome through ExecutionStatusChanged
        // instead.
        current->Terminate([]() {});
    }
}

void CommandWidget::OnAboutToCheckCommandValidity()
{
    launchButton->StartLoading();
    launchButton->SetToolTip("Checking command validity");
    editButton->setEnabled(false);
    removeButton->setEnabled(false);
}

void CommandWidget::OnCommandValidityChecked(bool isValid)
{
    launchButton->StopLoading();
    SetLaunchImages("launch");
    // An invalid command keeps a disabled launch button until a later check says otherwise.
    launchButton->setEnabled(isValid);
    launchButton->SetToolTip(isValid ? "Launch" : "Unsupported command");
    editButton->setEnabled(true);
    removeButton->setEnabled(true);
}

void CommandWidget::OnAboutToChangeExecutionStatus()
{
    // The spinner stops only when ExecutionStatusChanged reports RUNNING or STANDBY.
    launchButton->StartLoading();
}

void CommandWidget::OnExecutionStatusChanged(Command::ExecutionStatus status)
{
    if (status == Command::RUNNING) {
        launchButton->StopLoading();
        SetLaunchImages("terminate");
        launchButton->SetToolTip("Terminate");
    } else if (status == Command::STANDBY) {
        launchButton->StopLoading();
        SetLaunchImages("launch");
        launchButton->SetToolTip("Launch");
        editButton->setEnabled(true);
        removeButton->setEnabled(true);
    }
}

bool CommandWidget::AskRetry(const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::NoButton, this);
    // The message may come from the vehicle: plain text, never markup.
    box.setTextFormat(Qt::PlainText);
    auto* retry = new MessageBoxButton("Retry", MessageBoxButton::NONE_ICON, &box);
    box.addButton(retry, QMessageBox::AcceptRole);
    box.addButton(new MessageBoxButton("Cancel", MessageBoxButton::NONE_ICON, &box), QMessageBox::RejectRole);
    box.exec();
    // True only when Retry was clicked; Cancel or any other way of closing gives false.
    return box.clickedButton() == retry;
}

void CommandWidget::OnCheckCommandValidityFailed(const QString& message)
{
    const QString commandName = name;
    // The message box runs its own event loop, during which the row may be deleted; self turns
    // null then, and the retry is skipped.
    QPointer<CommandWidget> self(this);
    if (AskRetry(QString("Failed to check \"%1\" validity").arg(commandName), message) && self) {
        Command* current = commandManager->GetCommand(name);
        if (current != nullptr) {
            current->CheckCommandValidity();
        }
    }
}

void CommandWidget::OnLaunchCommandFailed(const QString& message)
{
    QPointer<CommandWidget> self(this);
    // The retry goes through OnExecuteButtonClicked, which launches again only if the command is
    // back at STANDBY.
    if (AskRetry(QString("Failed to launch the \"%1\".").arg(name), message) && self) {
        OnExecuteButtonClicked();
    }
}

void CommandWidget::OnReceivedOutput(const QString& piece)
{
    // Once the cache is over the limit, each piece first removes as many characters from the front
    // as it adds: at 1048577 characters, a 10-character piece removes 10 and appends 10, so the
    // size stays the same.
    if (outputCache.size() > kMaxOutputCache) {
        outputCache.remove(0, piece.size());
    }
    outputCache += piece;
    // Without a pane the output is only cached; the output button stays disabled.
    if (paneUnavailable) {
        return;
    }
    // A pane that was never opened or is hidden leaves the output unread, which the button's icon
    // shows.
    if (!outputPane || !outputPane->isVisible()) {
        SetOutputImages("echo_unread");
        outputButton->SetToolTip("Viewed unread output");
    } else {
        SetOutputImages("echo");
        outputButton->SetToolTip("View the command output");
    }
}

void CommandWidget::OnShowOutputPanelButtonClicked()
{
    if (!outputPane) {
        Command* current = commandManager->GetCommand(name);
        if (current == nullptr) {
            return;
        }
        // The pane is made on the first click: its view is seeded with the cached output, then fed
        // each new piece directly from the command.
        auto* output = new OutputWidget();
        output->Init(outputCache);
        connect(current, &Command::ReceivedOutput, output, &OutputWidget::OnReceivedOutput);
        // The pane is titled with the quoted name, such as "build" Output; with no creator, or one
        // that returns null, the view is deleted and the row gives up on panes for good.
        rviz::PanelDockWidget* pane = paneCreator ? paneCreator(QString("\"%1\" Output").arg(name), output) : nullptr;
        if (pane == nullptr) {
            delete output;
            paneUnavailable = true;
            outputButton->setEnabled(false);
            outputButton->SetToolTip("The output pane cannot be opened.");
            // The flag is static, so the error is logged once for all rows, not once per row.
            static bool logged = false;
            if (!logged) {
                logged = true;
                LogRemoteCommands(Tarn::Error,
                                  "The output pane cannot be opened.");
            }
            return;
        }
        // Later clicks reuse this pane and only show it again.
        outputPane = pane;
    }
    if (!outputPane->isVisible()) {
        outputPane->show();
    }
    SetOutputImages("echo");
    outputButton->SetToolTip("View the command output");
}

void CommandWidget::OnCommandNameChanged(const QString& newName)
{
    name = newName;
    SetCommandNameButtonText(name);
    if (outputPane) {
        // The pane's title follows the rename.
        OutputPane()->setWindowTitle(QString("\"%1\" Output").arg(name));
    }
}

void CommandWidget::hideEvent(QHideEvent* event)
{
    // The pane is hidden along with the row; OnCommandsChanged hides a removed row before deleting
    // it, so its pane does not stay on screen.
    if (outputPane) {
        outputPane->hide();
    }
    QWidget::hideEvent(event);
}

// ---- CommandListWidget ---------------------------------------------------------------------

CommandListWidget::CommandListWidget(QWidget* parent) : QWidget(parent) {}

void CommandListWidget::Init(CommandManager& manager, const PaneCreator& creator)
{
    commandManager = &manager;
    paneCreator = creator;
    // Connected before the first OnCommandsChanged call, so no change after Init is missed.
    connect(commandManager, &CommandManager::CommandsChanged, this, &CommandListWidget::OnCommandsChanged);
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop);
    layout->setContentsMargins(0, 10, 0, 0);
    auto* header = new QHBoxLayout();
    addButton = new IconButton(this);
    addButton->SetIcons(Images("add"));
    auto* caption = new NameLabel("Command List", this);
    caption->setFixedHeight(addButton->sizeHint().height() > 0 ? 24 : 24);
    header->addWidget(caption);
    header->addStretch();
    header->addWidget(addButton);
    header->addSpacing(8);
    layout->addLayout(header);
    list = new ListWidget(this);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(list);
    loadingIndicator = new LoadingIndicator(":/ui_kit_1_5/icons/loading_in_white_widget.gif", this);
    loadingIndicator->hide();
    layout->addWidget(loadingIndicator);
    connect(addButton, &QPushButton::clicked, this, &CommandListWidget::OnAddButtonClicked);
    // Builds the first rows from the manager's current commands.
    OnCommandsChanged();
}

void CommandListWidget::StartLoading()
{
    // While loading, the list and the add button give their place to the indicator; StopLoading
    // reverses each step.
    list->hide();
    addButton->hide();
    loadingIndicator->show();
    loadingIndicator->Start();
}

void CommandListWidget::StopLoading()
{
    list->show();
    addButton->show();
    loadingIndicator->hide();
    loadingIndicator->Stop();
}

QList<CommandWidget*> CommandListWidget::Rows() const
{
    QList<CommandWidget*> rows;
    for (int i = 0; i < list->count(); ++i) {
        // An item without a widget gives a null entry, so callers check for null.
        rows << static_cast<CommandWidget*>(list->itemWidget(list->item(i)));
    }
    return rows;
}

CommandWidget* CommandListWidget::Row(const QString& name) const
{
    for (CommandWidget* row : Rows()) {
        if (row != nullptr && row->GetCmdName() == name) {
            return row;
        }
    }
    return nullptr;
}

// Rows of commands that still exist stay (with their output and panes); rows are removed
// for removed commands and made for new ones, in the manager's order.
void CommandListWidget::OnCommandsChanged()
{
    const int maximum = CommandManager::GetMaxCommandSize();
    // Adding is allowed only below GetMaxCommandSize; at the limit the button is disabled and its
    // tooltip names the limit.
    if (static_cast<int>(commandManager->GetCommands().size()) < maximum) {
        addButton->setEnabled(true);
        addButton->SetToolTip("Add");
    } else {
        addButton->setEnabled(false);
        addButton->SetToolTip(QString("The maximum number of %1 has been reached").arg(maximum));
    }
    // Walks backwards so that takeItem does not shift the indices still to be visited.
    for (int i = list->count() - 1; i >= 0; --i) {
        auto* row = static_cast<CommandWidget*>(list->itemWidget(list->item(i)));
        bool exists = false;
        for (const auto& command : commandManager->GetCommands()) {
            // Rows are matched by Command pointer, so a renamed command keeps its row, output and
            // pane.
            exists = exists || (row != nullptr && row->TrackedCommand() == command.get());
        }
        if (!exists) {
            // The item is deleted at once, but the row is deleted later, because this change can
            // come from the row's own remove slot, which is still running.
            delete list->takeItem(i);
            if (row != nullptr) {
                row->hide();
                row->deleteLater();
            }
        }
    }
    int index = 0;
    for (const auto& command : commandManager->GetCommands()) {
        QListWidgetItem* item = list->item(index);
        auto* row = item != nullptr ? static_cast<CommandWidget*>(list->itemWidget(item)) : nullptr;
        // A row is inserted wherever the row at that index tracks a different command: with rows
        // A, B and commands A, C, B, index 1 holds B, so a row for C is inserted there and B moves
        // to index 2, where it matches.
        if (row == nullptr || row->TrackedCommand() != command.get()) {
            auto* newItem = new QListWidgetItem();
            // Items without flags cannot be selected or focused; the row widget alone takes input.
            newItem->setFlags(Qt::NoItemFlags);
            list->insertItem(index, newItem);
            auto* newRow = new CommandWidget();
            newRow->Init(command->GetName(), *commandManager, paneCreator);
            // The item takes the row's size hint so the list gives each row its full height.
            newItem->setSizeHint(newRow->sizeHint());
            list->setItemWidget(newItem, newRow);
        }
        ++index;
    }
}

void CommandListWidget::OnAddButtonClicked()
{
    CommandDialog dialog(this);
    // The dialog opens in add mode with no command name.
    dialog.Init(QString(), *commandManager);
    dialog.AddCommand();
}

}  // namespace tarnview
