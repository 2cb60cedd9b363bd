/*
 * Declares the modal dialog for adding, viewing and editing a command, and the widget that shows a
 * command's output. The dialog keeps the command's name and a pointer to its CommandManager, both
 * set by Init, and reaches the command only through them; the accessors expose its child widgets.
 */
#ifndef TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_COMMAND_DIALOG_H
#define TARNVIEW_QBX_REMOTE_COMMANDS_PANEL_COMMAND_DIALOG_H

#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

class LineEditWithWarnLabel;
class NameLabel;
class PlainTextEdit;
class PrimaryButton;
class QHBoxLayout;
class QVBoxLayout;
class ScrollBar;

namespace tarnview {

class CommandManager;

// Add, view and edit a command (modal).
class CommandDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommandDialog(QWidget* parent = nullptr);
    // Must run before any mode method, which use the manager and the widgets it builds.
    void Init(const QString& name, CommandManager& manager);
    void AddCommand();
    void ShowCommandDetail();
    void EditCommandDetail();
    bool HasAnyWarning() const;
    void ShowNameExistsWarning() const;

    LineEditWithWarnLabel* NameEdit() const { return nameEdit; }
    PlainTextEdit* CommandEdit() const { return commandEdit; }
    NameLabel* PrefixLabel() const { return prefixLabel; }
    NameLabel* SuffixLabel() const { return suffixLabel; }
    PrimaryButton* SaveButton() const { return saveButton; }

public Q_SLOTS:
    void OnSaveButtonClickedInAddModel();
    void OnSaveButtonClickedInEditModel();

private:
    void InitCommandNameEdit();
    void InitCommandEdit();
    void InitBuiltinCommandDescription();
    void InitButtonGroup();

    // The name the dialog opened with; a successful edit Save replaces it with the new name.
    QString name;
    CommandManager* commandManager = nullptr;
    LineEditWithWarnLabel* nameEdit = nullptr;
    NameLabel* prefixLabel = nullptr;
    PlainTextEdit* commandEdit = nullptr;
    NameLabel* suffixLabel = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    PrimaryButton* saveButton = nullptr;
    // Held as a plain push button: only its click and visibility are used.
    QPushButton* cancelButton = nullptr;
};

// The content of a command's output pane: the last 100 lines, ANSI CSI sequences removed.
class OutputWidget : public QWidget {
    Q_OBJECT
public:
    explicit OutputWidget(QWidget* parent = nullptr);
    ~OutputWidget() override;
    void Init(const QString& text);
    static QString TrimAnsiEscapeCode(const QString& text);
    QPlainTextEdit* TextView() const { return textView; }

public Q_SLOTS:
    void OnReceivedOutput(const QString& piece);

private:
    QPlainTextEdit* textView = nullptr;
    ScrollBar* scrollBar = nullptr;
};

}  // namespace tarnview

#endif
