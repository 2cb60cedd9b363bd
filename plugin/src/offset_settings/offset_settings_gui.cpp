/*
 * Builds the modal offset settings dialog as one vertical layout: a title, the X and Y offsets
 * with the refresh button, a group box holding the type filter, search box, topic list and tf
 * tree, then the save-path notice and the Cancel and Ok row. Init must run after SetPublisher and
 * SetContext, because during layout the Ok button gets a copy of the publisher and the tf tree
 * gets the context. The config path is worked out first, because the refresh button, the Ok button
 * and the notice all read it. Any close that does not come from the buttons goes through reject,
 * which asks before dropping edits only when the topic list or the tf tree reports a change.
 */
#include "offset_settings/offset_settings_gui.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "offset_settings/offset_buttons.h"
#include "offset_settings/tf_tree.h"
#include "offset_settings/topic_widgets.h"

namespace tarnview {

OffsetSettingsGui::OffsetSettingsGui() : QDialog(nullptr) {}

// "tarnPath" is joined to "config/" without a separator, so it must end in one. For example,
// "/opt/tarn/" gives "/opt/tarn/config/map_offset_filter_setting.json". If getParam fails,
// tarnPath stays empty.
void OffsetSettingsGui::InitConfigFilePath()
{
    std::string tarnPath;
    node_.getParam("tarnPath", tarnPath);
    // Without "tarnPath" there is no file the data server reads: nothing is written
    // rather than a file in rviz's working directory.
    configFilePath_ = tarnPath.empty() ? std::string() : tarnPath + "config/" + fileName_;
}

// The order matters. configFilePath_ must exist before the layouts copy it. SetXyLayout creates
// refreshButton_ before SetSelectLayout wires it. The topic list and tf tree must exist before
// SetOkCancelLayout hands them to the Ok button.
void OffsetSettingsGui::Init()
{
    InitConfigFilePath();
    mainLayout_ = new QVBoxLayout(this);
    SetOffsetLayout();
    SetXyLayout();
    SetSelectLayout();
    SetOkCancelLayout();
}

// Every section title shares the label font sheet, and each label is owned by the dialog.
QLabel* OffsetSettingsGui::TitleLabel(const QString& text)
{
    auto* label = new QLabel(text, this);
    qss_.SetStyle(label, labelFontStyle_);
    return label;
}

void OffsetSettingsGui::SetOffsetLayout()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(TitleLabel("Offset"));
    auto* mark = new CustomQLabel(this);
    tips_.SetTipsFunc(SetTips::OffsetTips, mark, new CustomTips(this));
    row->addWidget(mark);
    row->addStretch();
    mainLayout_->addLayout(row);
}

// Both values are read from the parameters now. The refresh button is only created here; it is
// wired in SetRefreshButton once the lists it updates exist.
void OffsetSettingsGui::SetXyLayout()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new QLabel("X:", this));
    xDisplay_ = new OffsetXyDisplay(this);
    xDisplay_->SetOffsetValue("offsetX");
    row->addWidget(xDisplay_);
    row->addSpacing(10);
    row->addWidget(new QLabel("Y:", this));
    yDisplay_ = new OffsetXyDisplay(this);
    yDisplay_->SetOffsetValue("offsetY");
    row->addWidget(yDisplay_);
    row->addStretch();
    refreshButton_ = new RefreshButton(this);
    row->addWidget(refreshButton_);
    mainLayout_->addLayout(row);
}

// SetTopicsList needs the type box, search box, search button and "Topic" check box made by the
// calls before it. SetRefreshButton comes last because it takes every one of these widgets.
void OffsetSettingsGui::SetSelectLayout()
{
    selectGroupBox_ = new QGroupBox(this);
    qss_.SetStyle(selectGroupBox_, selectGroupBoxStyle_);
    auto* layout = new QVBoxLayout(selectGroupBox_);
    SetFilterLayout(layout);
    layout->addSpacing(5);
    SetTopicListHeader(layout);
    SetTopicsLayout(layout);
    SetTopicsList(layout);
    SetLine(layout);
    SetTfLayout(layout);
    SetTfTree(layout);
    SetRefreshButton();
    mainLayout_->addWidget(selectGroupBox_);
}

void OffsetSettingsGui::SetFilterLayout(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    SetTypeBox(row);
    SetSearchBox(row);
    layout->addLayout(row);
}

void OffsetSettingsGui::SetTypeBox(QHBoxLayout* layout)
{
    typeBox_ = new TypeComboBox(this);
    typeBox_->SetItem();
    typeBox_->SetTypeBoxStyle(typeBoxStyle_);
    // Stretch 1 here against 2 for the search box gives the type box one third of the row width.
    layout->addWidget(typeBox_, 1);
}

void OffsetSettingsGui::SetSearchBox(QHBoxLayout* layout)
{
    searchBox_ = new SearchBox(this);
    searchButton_ = new QPushButton(searchBox_);
    searchBox_->SetSearchButton(searchButton_);
    // The search box is sized to the type box's height hint, so SetTypeBox must run first.
    searchBox_->SetSearchBoxHeight(typeBox_->sizeHint().height());
    layout->addWidget(searchBox_, 2);
}

void OffsetSettingsGui::SetTopicListHeader(QVBoxLayout* layout)
{
    auto* title = new QHBoxLayout;
    title->setSpacing(3);
    title->addWidget(TitleLabel("Topics"));
    auto* mark = new CustomQLabel(this);
    tips_.SetTipsFunc(SetTips::TopicTips, mark, new CustomTips(this));
    title->addWidget(mark);
    title->addStretch();
    layout->addLayout(title);
    auto* hint = new QLabel("Only topics of 3D visualized data in the map coordinate system can be selected.", this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
}

void OffsetSettingsGui::SetTopicsCheckBoxStyle()
{
    qss_.SetStyle(topicsCheckBox_, nodeCheckBoxStyle_);
    topicsCheckBox_->setFocusPolicy(Qt::NoFocus);
}

void OffsetSettingsGui::SetTopicsLayout(QVBoxLayout* layout)
{
    auto* group = new QGroupBox(this);
    qss_.SetStyle(group, topicCheckBoxGroupStyle_);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(10, 2, 0, 2);
    topicsCheckBox_ = new QCheckBox("Topic", group);
    SetTopicsCheckBoxStyle();
    row->addWidget(topicsCheckBox_);
    layout->addWidget(group);
    // The negative spacing reduces the gap between this header box and the topic list below it.
    layout->addSpacing(-7);
}

void OffsetSettingsGui::SetTopicsList(QVBoxLayout* layout)
{
    topicList_ = new TopicList(this);
    topicList_->SetTypeComboBox(typeBox_);
    topicList_->SetSearchBox(searchBox_);
    topicList_->SetSearchButton(searchButton_);
    topicList_->SetTopicsCheckBox(topicsCheckBox_);
    topicList_->InitTopicListConnection();
    topicList_->SetTopicListStyle(topicListStyle_);
    // Row -1 leaves no topic selected when the dialog opens.
    topicList_->setCurrentRow(-1);
    layout->addWidget(topicList_);
}

void OffsetSettingsGui::SetLine(QVBoxLayout* layout)
{
    layout->addSpacing(10);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    qss_.SetStyle(line, lineStyle_);
    layout->addWidget(line);
    layout->addSpacing(10);
}

void OffsetSettingsGui::SetTfLayout(QVBoxLayout* layout)
{
    auto* title = new QHBoxLayout;
    title->setSpacing(3);
    title->addWidget(TitleLabel("TF"));
    auto* mark = new CustomQLabel(this);
    tips_.SetTipsFunc(SetTips::TfTips, mark, new CustomTips(this));
    title->addWidget(mark);
    title->addStretch();
    layout->addLayout(title);
    auto* hint = new QLabel(
        "Only frame IDs of the coordinates directly associated with the map coordinate system can be selected.", this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
}

void OffsetSettingsGui::SetTfTree(QVBoxLayout* layout)
{
    tfTree_ = new TfTree(this);
    // With a null context, and no buffer of its own, the tree has no tf2 frames and lists only the
    // file's frames.
    tfTree_->SetDisplayContext(context_);
    tfTree_->SetTfTreeStyle();
    layout->addWidget(tfTree_);
}

void OffsetSettingsGui::SetRefreshButton()
{
    refreshButton_->SetButtonStyle();
    // The refresh button gets the same path as the Ok button, so both buttons point at one file.
    refreshButton_->SetConfigFilePath(configFilePath_);
    refreshButton_->InitRefreshButtonConnection();
    refreshButton_->SetTopicsList(topicList_);
    refreshButton_->SetSearchBox(searchBox_);
    refreshButton_->SetTfTree(tfTree_);
    refreshButton_->SetTypeBox(typeBox_);
    refreshButton_->SetXlabel(xDisplay_);
    refreshButton_->SetYlabel(yDisplay_);
}

void OffsetSettingsGui::SetOkCancelLayout()
{
    pathNotice_ = new QLabel("The data server has not set tarnPath; the offset settings cannot be saved.", this);
    pathNotice_->setWordWrap(true);
    // The notice is visible and Ok is disabled exactly when configFilePath_ is empty.
    pathNotice_->setVisible(configFilePath_.empty());
    mainLayout_->addWidget(pathNotice_);

    buttonLayout_ = new QHBoxLayout;
    buttonLayout_->addStretch();
    cancelButton_ = new OkCancelButton(this);
    okButton_ = new OkCancelButton(this);
    // Only the Ok button gets the path, the lists and the publisher. Cancel is given only its type
    // and the shared connections.
    okButton_->SetButtonType("Ok");
    cancelButton_->SetButtonType("Cancel");
    okButton_->SetConfigFilePath(configFilePath_);
    okButton_->SetTfTree(tfTree_);
    okButton_->SetTopicsList(topicList_);
    okButton_->SetPublisher(publisher_);
    for (OkCancelButton* button : {okButton_, cancelButton_}) {
        button->InitOkCancelButtonConnection();
        button->SetButtonStyle();
        // Both buttons close the dialog through CloseWindow, which bypasses the unsaved-changes
        // check in reject.
        connect(button, &OkCancelButton::CloseWindow, this, &OffsetSettingsGui::CloseWindow);
    }
    okButton_->setEnabled(!configFilePath_.empty());
    // Cancel is added before Ok, so Ok sits at the right edge after the stretch.
    buttonLayout_->addWidget(cancelButton_);
    buttonLayout_->addWidget(okButton_);
    mainLayout_->addLayout(buttonLayout_);
}

// The plugin calls this before each exec, so the dialog always opens on fresh data.
void OffsetSettingsGui::RefreshPage() const
{
    refreshButton_->RefreshPage();
}

void OffsetSettingsGui::CloseWindow()
{
    // This calls the base reject, not the override, so a close requested by the buttons skips the
    // unsaved-changes prompt.
    QDialog::reject();
}

// Escape and the window's close button both arrive here.
void OffsetSettingsGui::reject()
{
    // A non-null box means the prompt is already running, so this returns instead of opening a
    // second prompt.
    if (exitMessageBox_ != nullptr) {
        return;
    }
    // With no change in either list, the dialog closes at once.
    if (!topicList_->IsTopicModified() && !tfTree_->IsTfModified()) {
        QDialog::reject();
        return;
    }
    CreateExitMessageBox();
}

// exec runs a nested event loop until the user answers. The box is deleted and the pointer cleared
// before the answer is acted on, so reject works normally again. Cancel, or any other answer,
// leaves the dialog open with its edits.
void OffsetSettingsGui::CreateExitMessageBox()
{
    exitMessageBox_ = new QMessageBox(this);
    exitMessageBox_->setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    exitMessageBox_->setWindowTitle("Offset Settings");
    exitMessageBox_->setText("There are unsaved changes.");
    exitMessageBox_->setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    exitMessageBox_->setDefaultButton(QMessageBox::Save);
    const int answer = exitMessageBox_->exec();
    delete exitMessageBox_;
    exitMessageBox_ = nullptr;
    if (answer == QMessageBox::Save) {
        // A failed save keeps the dialog open with its warning, as Ok does.
        if (okButton_->isEnabled()) {
            okButton_->OkButtonEvent();
        }
    } else if (answer == QMessageBox::Discard) {
        QDialog::reject();
    }
}

// This closes the prompt from outside, which ends its exec. With no prompt open, it does nothing.
void OffsetSettingsGui::CloseMessageBox() const
{
    if (exitMessageBox_ != nullptr) {
        exitMessageBox_->close();
    }
}

}  // namespace tarnview
