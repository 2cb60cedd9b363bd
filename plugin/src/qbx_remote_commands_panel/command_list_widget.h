/*
 * Declares the two widgets of the remote commands list: CommandWidget is one row bound to a single
 * command by name, and CommandListWidget holds the rows together with the add button and a loading
 * indicator. Both take a CommandManager and a PaneCreator in Init; a PaneCreator is a callable
 * that returns an rviz dock pane from a string and a parent widget. Each row follows its command
 * through a QPointer, so TrackedCommand reads null once the Command object is destroyed. The row's
 * public slots take the command's validity, launch, output, status and rename notifications.
 */
#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_COMMAND_LIST_WIDGET_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_COMMAND_LIST_WIDGET_H

#include <functional>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "qbx_remote_commands_panel/command.h"

class IconButton;
class ListWidget;
class LoadingIndicator;
class QHBoxLayout;
class TextButton;
class QPushButton;

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

// Only named here; rows and the list take a reference to it in Init and keep it as a pointer.
class CommandManager;
using PaneCreator = std::function<rviz::PanelDockWidget*(const QString&, QWidget*)>;

// One row of the command list: the name (details), and launch/terminate, output, edit and
// remove buttons as the command's flags allow.
class CommandWidget : public QWidget {
    Q_OBJECT
public:
    explicit CommandWidget(QWidget* parent = nullptr);
    ~CommandWidget() override;
    void Init(const QString& name, CommandManager& manager, const PaneCreator& creator);
    const QString& GetCmdName() const { return name; }
    // The command this row was made for (null once it is gone).
    Command* TrackedCommand() const { return command.data(); }

    TextButton* NameButton() const { return nameButton; }
    IconButton* LaunchButton() const { return launchButton; }
    IconButton* OutputButton() const { return outputButton; }
    IconButton* EditButton() const { return editButton; }
    IconButton* RemoveButton() const { return removeButton; }
    rviz::PanelDockWidget* OutputPane() const;
    const QString& OutputCache() const { return outputCache; }
    // The images last given to a button ("launch", "terminate", "echo", "echo_unread", ...).
    QString LaunchImages() const { return launchImageSet; }
    // Returns a copy of outputImageSet, the image set last given to the output button, as
    // LaunchImages does for the launch button.
    QString OutputImages() const { return outputImageSet; }

public Q_SLOTS:
    void OnCommandNameClicked();
    void OnExecuteButtonClicked();
    void OnShowOutputPanelButtonClicked();
    void OnEditButtonClicked();
    void OnRemoveButtonClicked();
    void OnCheckCommandValidityFailed(const QString& message);
    void OnLaunchCommandFailed(const QString& message);
    void OnReceivedOutput(const QString& piece);
    void OnAboutToCheckCommandValidity();
    void OnCommandValidityChecked(bool isValid);
    void OnAboutToChangeExecutionStatus();
    // The parameter type is spelled with its namespace because Qt matches slot signatures for
    // string-based and queued connections by the written type name.
    void OnExecutionStatusChanged(tarnview::Command::ExecutionStatus status);
    void OnCommandNameChanged(const QString& newName);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void SetCommandNameButtonText(const QString& text);
    void InitButtons();
    void ApplyButtonFlag();
    void ChangeButtonToPlaceHolder(QHBoxLayout* layout, QPushButton* button);
    void SetLaunchImages(const QString& set);
    void SetOutputImages(const QString& set);
    void ApplyCurrentStatus();
    bool AskRetry(const QString& title, const QString& message);

    QString name;
    CommandManager* commandManager = nullptr;
    PaneCreator paneCreator;
    QString outputCache;
    // Owned by the row; rviz's main window may delete it first when rviz closes.
    QPointer<QWidget> outputPane;
    QHBoxLayout* rowLayout = nullptr;
    TextButton* nameButton = nullptr;
    IconButton* launchButton = nullptr;
    IconButton* outputButton = nullptr;
    IconButton* editButton = nullptr;
    IconButton* removeButton = nullptr;
    // CommandManager owns each Command through a unique_ptr, and this pointer clears itself when
    // RemoveCommand or a built-in reload destroys it, so every use of TrackedCommand must allow
    // for null.
    QPointer<Command> command;
    QString launchImageSet;
    QString outputImageSet;
    bool paneUnavailable = false;
};

// The command list with its add button and the loading indicator of the built-in list.
class CommandListWidget : public QWidget {
    Q_OBJECT
public:
    explicit CommandListWidget(QWidget* parent = nullptr);
    void Init(CommandManager& manager, const PaneCreator& creator);
    void StartLoading();
    void StopLoading();

    ListWidget* List() const { return list; }
    IconButton* AddButton() const { return addButton; }
    LoadingIndicator* Indicator() const { return loadingIndicator; }
    // Looks up a row by the command name it was initialized with.
    CommandWidget* Row(const QString& name) const;
    QList<CommandWidget*> Rows() const;

public Q_SLOTS:
    void OnCommandsChanged();
    void OnAddButtonClicked();

private:
    CommandManager* commandManager = nullptr;
    PaneCreator paneCreator;
    ListWidget* list = nullptr;
    IconButton* addButton = nullptr;
    LoadingIndicator* loadingIndicator = nullptr;
};

}  // namespace tarnview

#endif
