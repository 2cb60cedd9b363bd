/*
 * Builds the rename dialog from top to bottom: a description, a table whose model holds topics and
 * aliases, with a delegate for column 1, and a button row with a hidden failure label. The
 * delegate reports duplicate names, and any non-empty report disables Save until a report comes
 * without one. Save writes the alias file through the model and closes the dialog only on success.
 * The same click also reaches the video wall's UpdateDisplayTopic when a wall was given.
 * Initialize builds the dialog once, and InitDisplayData must run before each showing to reset
 * warnings and reload the data.
 */
#include "qbx_vision/wall/topic_rename_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "common/logger.h"
#include "common/set_qss.h"
#include "qbx_vision/aliases/rename_table.h"
#include "qbx_vision/aliases/rename_table_delegate.h"
#include "qbx_vision/qbx_vision_log.h"
#include "qbx_vision/wall/videos_widget.h"
#include "ui_kit/primary_button.h"
#include "ui_kit/secondary_button.h"

namespace tarnview {

namespace {
const char* const kRenameStyleSheet = ":/renameqrc/assets/qss/rename_main.qss";
const int kMargin = 8;
const int kHeaderHeight = 28;
const int kRowHeight = 32;
const int kButtonWidth = 64;
const int kButtonHeight = 24;
const int kButtonSpacing = 4;
} // namespace

TopicRenameDialog::TopicRenameDialog(QWidget* parent) : QDialog(parent)
{
    // Registering these names lets the warning maps travel through signal and slot connections
    // that need registered types, such as queued ones.
    qRegisterMetaType<WarningIconMap>("tarnview::WarningIconMap");
    qRegisterMetaType<std::map<int32_t, QString>>("std::map<int32_t,QString>");
}

void TopicRenameDialog::Initialize(VideosWidget* videos)
{
    // The order matters: mainLayout must exist before the Set* methods add to it, and
    // InitConnection needs the delegate and buttons they create.
    resize(dialogSize);
    setWindowTitle(title);
    videosWidget = videos;
    mainLayout = new QVBoxLayout(this);
    SetDescription();
    SetTopicTableView();
    SetButton();
    InitConnection();
    setLayout(mainLayout);
    setObjectName("renameDialog");
    LoadStyleSheet();
}

void TopicRenameDialog::SetDescription()
{
    descriptionLabel = new QLabel(description, this);
    descriptionLabel->setObjectName("descriptionLabel");
    descriptionLayout = new QVBoxLayout();
    descriptionLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    descriptionLayout->addWidget(descriptionLabel);
    mainLayout->addLayout(descriptionLayout);
}

void TopicRenameDialog::SetTopicTableView()
{
    tableView = new RenameTableView(this);
    tableView->InitTableView();
    // The model and delegate are parented to the view, so they are destroyed with it.
    tableModel = new RenameTableModel(tableView);
    tableModel->InitConnection();
    InitTableHeader();
    tableView->setModel(tableModel);
    tableDelegate = new RenameTableDelegate(tableView);
    // Only column 1 is painted and edited through the delegate; the other columns use the view's
    // default.
    tableView->setItemDelegateForColumn(1, tableDelegate);
    tableLayout = new QVBoxLayout();
    tableLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    tableLayout->addWidget(tableView);
    mainLayout->addLayout(tableLayout);
    tableView->setObjectName("tableView");
    // Any edit trigger opens an editor, and with selection and focus off, clicking a cell only
    // edits it.
    tableView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setSelectionMode(QAbstractItemView::NoSelection);
}

void TopicRenameDialog::InitTableHeader()
{
    QHeaderView* header = tableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setObjectName("tableHeader");
    header->setFixedHeight(kHeaderHeight);
    header->setHighlightSections(false);
    tableView->verticalHeader()->hide();
    tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
}

void TopicRenameDialog::SetButton()
{
    cancelButton = new SecondaryButton("Cancel", this);
    cancelButton->SetSize(kButtonWidth, kButtonHeight);
    saveButton = new PrimaryButton("Save", this);
    saveButton->SetSize(kButtonWidth, kButtonHeight);
    // Hidden until a save fails. Word wrap lets a long file path fit beside the buttons.
    saveFailureLabel = new QLabel(this);
    saveFailureLabel->setObjectName("saveFailureLabel");
    saveFailureLabel->setStyleSheet("color: #D92220;");
    saveFailureLabel->setWordWrap(true);
    saveFailureLabel->hide();
    buttonLayout = new QHBoxLayout();
    buttonLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // Stretch factor 1 gives the message the spare width, and the buttons stay at the right.
    buttonLayout->addWidget(saveFailureLabel, 1);
    buttonLayout->addStretch();
    buttonLayout->addWidget(cancelButton);
    buttonLayout->addSpacing(kButtonSpacing);
    buttonLayout->addWidget(saveButton);
    mainLayout->addLayout(buttonLayout);
}

void TopicRenameDialog::InitConnection()
{
    // Runs on every rejection, including Escape or the window's close button, so stale warnings
    // are not shown at the next opening.
    connect(this, &QDialog::rejected, tableDelegate, &RenameTableDelegate::ClearWarningInfo);
    connect(tableDelegate, &RenameTableDelegate::WarningIconShow, tableView, &RenameTableView::SetWarningInfo);
    // The view widget's update, not the viewport's: repainting the cells from their own
    // paint report would paint without end.
    connect(tableDelegate, &RenameTableDelegate::PaintComboBox, this, &TopicRenameDialog::UpdateTableView);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancelButton, &QPushButton::clicked, tableDelegate, &RenameTableDelegate::ClearWarningInfo);
    connect(saveButton, &QPushButton::clicked, this, &TopicRenameDialog::SaveAction);
    // Each duplicate report from the delegate re-evaluates the Save button.
    connect(tableDelegate, &RenameTableDelegate::DuplicateWarningInfo, this,
            &TopicRenameDialog::SetSaveButtonStatus);
    // Connected after SaveAction, so on each click the wall update runs after the save attempt.
    if (videosWidget != nullptr) {
        connect(saveButton, &QPushButton::clicked, videosWidget, &VideosWidget::UpdateDisplayTopic);
    }
}

void TopicRenameDialog::LoadStyleSheet()
{
    if (!SetStyleSheet(this, kRenameStyleSheet)) {
        LogVision(Tarn::Error, "Failed to open the file.");
    }
}

void TopicRenameDialog::InitDisplayData()
{
    // Clears the message of a failed save from the previous opening.
    saveFailureLabel->clear();
    saveFailureLabel->hide();
    tableDelegate->ClearWarningInfo();
    // Reloads the model's data before the file's warnings are read from it.
    tableModel->InitRenameData();
    RenameData::WarningMap warnings;
    RenameData::DuplicateSets duplicates;
    tableModel->ObtainFileWarnings(warnings, duplicates);
    tableDelegate->SetFileWarnings(warnings, duplicates);
    // Enables or disables Save from the warnings found in the file itself.
    SetSaveButtonStatus(warnings);
}

void TopicRenameDialog::SetSaveButtonStatus(const std::map<int32_t, QString>& indexToDuplicateName)
{
    // Any non-empty name disables Save. {0: "", 2: "front"} disables it, and a later {0: "", 2:
    // ""} enables it again.
    for (const auto& entry : indexToDuplicateName) {
        if (!entry.second.isEmpty()) {
            saveButton->setEnabled(false);
            isSaveButtonDisabled = true;
            return;
        }
    }
    // The flag starts true, so the first report without duplicates enables the button.
    if (isSaveButtonDisabled) {
        saveButton->setEnabled(true);
        isSaveButtonDisabled = false;
    }
}

void TopicRenameDialog::SaveAction()
{
    // Write first: a failed write keeps the dialog open with the user's edits.
    if (!tableModel->WriteRenameData()) {
        // The message names the alias file, so the user can see which file could not be written.
        saveFailureLabel->setText(QString("Failed to save the custom names to %1.")
                                      .arg(QString::fromStdString(tableModel->AliasFilePath())));
        saveFailureLabel->show();
        return;
    }
    saveFailureLabel->hide();
    // Ends the modal exec started by the wall's "Set Name" button.
    accept();
}

void TopicRenameDialog::UpdateTableView()
{
    tableView->update();
}

} // namespace tarnview
