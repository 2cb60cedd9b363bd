#ifndef TARNVIEW_QBX_VISION_WALL_TOPIC_RENAME_DIALOG_H
#define TARNVIEW_QBX_VISION_WALL_TOPIC_RENAME_DIALOG_H

#include <cstdint>
#include <map>

#include <QDialog>
#include <QSize>
#include <QString>

class PrimaryButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class SecondaryButton;

namespace tarnview {

class RenameTableDelegate;
class RenameTableModel;
class RenameTableView;
class VideosWidget;

// The modal "Set Name" dialog: the camera topics with their aliases, edited in place,
// and "Save", which writes the alias file and makes the video wall show the new names.
// Built once by Initialize and shown again and again; every opening reloads the table
// from the master and the file (InitDisplayData). GUI thread only.
class TopicRenameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TopicRenameDialog(QWidget* parent = nullptr);

    // `videos` (not owned) may be null: the dialog then refreshes no wall.
    void Initialize(VideosWidget* videos);
    void InitDisplayData();

    // For the wall's bar and for tests.
    RenameTableView* TableView() const { return tableView; }
    RenameTableModel* TableModel() const { return tableModel; }
    RenameTableDelegate* TableDelegate() const { return tableDelegate; }
    PrimaryButton* SaveButton() const { return saveButton; }
    SecondaryButton* CancelButton() const { return cancelButton; }
    QLabel* SaveFailureLabel() const { return saveFailureLabel; }

public slots:
    void SetSaveButtonStatus(const std::map<int32_t, QString>& indexToDuplicateName);
    void SaveAction();
    void UpdateTableView();

private:
    void SetDescription();
    void SetTopicTableView();
    void InitTableHeader();
    void SetButton();
    void InitConnection();
    void LoadStyleSheet();

    const QSize dialogSize {624, 530};
    const QString title {"Set Name"};
    const QString description {"Select topics to rename."};
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QVBoxLayout* descriptionLayout = nullptr;
    QVBoxLayout* tableLayout = nullptr;
    QLabel* descriptionLabel = nullptr;
    RenameTableView* tableView = nullptr;
    RenameTableModel* tableModel = nullptr;
    RenameTableDelegate* tableDelegate = nullptr;
    PrimaryButton* saveButton = nullptr;
    SecondaryButton* cancelButton = nullptr;
    // Shows why a save failed; the dialog then stays open with the user's edits.
    QLabel* saveFailureLabel = nullptr;
    VideosWidget* videosWidget = nullptr;
    bool isSaveButtonDisabled = true;
};

} // namespace tarnview

#endif
