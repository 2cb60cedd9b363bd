/*
 * Runs the "Show in Panel" dialog and keeps what it produces for each display panel. Initialize
 * builds the model manager, the select widget placed inside the dialog and a subscriber, and ties
 * the timer to UpdateModelData. Opening the dialog resets the manager to the edited panel's stored
 * selection or to none, feeds it the subscriber's deserialized messages and starts the refresh
 * timer. Save closes the dialog and writes the selection, search keywords, kind, array name and
 * panel name into the lists at editIndex, or appends them when it is -1, then emits a signal.
 * CloseDefinitionDialog stops both the timer and the subscriber.
 */
#include "msg_viewer_panel/definition/msg_definition_widget.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/logger.h"
#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/data/msg_record_struct.h"
#include "msg_viewer_panel/data/msg_subscriber.h"
#include "msg_viewer_panel/definition/msg_definition_model_mgr.h"
#include "msg_viewer_panel/definition/msg_select_widget.h"
#include "msg_viewer_panel/msg_viewer_log.h"

namespace tarnview {

namespace {

// The kind stored per panel in selectedTypeVec: the first is for a panel with a chosen array
// field, the second for a panel without one.
const char* const kDefinitionSelectedArray = "isSelectedArray";
const char* const kSelectedData = "isSelectedData";

// The negative test comes first, so -1 is rejected instead of wrapping to a huge unsigned value in
// the cast.
template <typename List>
bool InRange(const List& list, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

}  // namespace

MsgDefinitionWidget::MsgDefinitionWidget(QWidget* parent) : QWidget(parent) {}

// Only the subscriber is deleted here; the model manager, select widget and dialog are created
// with this widget as their parent.
MsgDefinitionWidget::~MsgDefinitionWidget()
{
    updateTimer.stop();
    delete msgSubscriber;
    msgSubscriber = nullptr;
}

void MsgDefinitionWidget::Initialize(MsgRecord* /*record*/)
{
    // InitBottomView must run before InitDisplayDialog, which puts the select widget into the
    // dialog only when it exists.
    InitBottomView();
    InitMsgSubscriber();
    InitDisplayDialog();
    setObjectName("MsgDefinitionWidget");
    CommonHelper::SetStyleSheet(":/definitionqrc/qss/msg_definition_main.qss", this);
    // Connected here, but the timer only runs between ShowDefinitionDialog and
    // CloseDefinitionDialog.
    connect(&updateTimer, &QTimer::timeout, this, &MsgDefinitionWidget::UpdateModelData);
}

void MsgDefinitionWidget::InitBottomView()
{
    modelMgr = new MsgDefinitionModelMgr(this);
    // Returning here leaves selectWidget null, so the dialog is built empty and every call that
    // opens it returns at once.
    if (!modelMgr->Initialize()) {
        LogMsgViewer(Tarn::Error, "Failed to init definition model manager");
        return;
    }
    selectWidget = new MsgSelectWidget(this);
    if (!selectWidget->Initialize(modelMgr)) {
        LogMsgViewer(Tarn::Error, "Failed to init selection widget");
        return;
    }
    connect(selectWidget->GetCancelButton(), &QPushButton::clicked, this, &MsgDefinitionWidget::CloseDefinitionDialog);
    connect(selectWidget->GetSaveButton(), &QPushButton::clicked, this, &MsgDefinitionWidget::TopicSavedOver);
}

void MsgDefinitionWidget::InitMsgSubscriber()
{
    msgSubscriber = new MsgSubscriber();
}

void MsgDefinitionWidget::InitDisplayDialog()
{
    displayDialog = new QDialog(this, Qt::WindowFlags());
    // The size is fixed at 732 by 605; setGeometry below also places the dialog at 600, 300.
    displayDialog->setFixedSize(dialogGeometry.size());
    auto* layout = new QVBoxLayout(displayDialog);
    layout->setContentsMargins(dialogMargin, dialogMargin, dialogMargin, dialogMargin);
    if (selectWidget != nullptr) {
        layout->addWidget(selectWidget);
    }
    displayDialog->setGeometry(dialogGeometry);
    displayDialog->setWindowTitle("Show in Panel");
    // Closing the window or pressing Escape rejects the dialog, which ends the timer and the
    // subscriber just as Cancel does.
    connect(displayDialog, &QDialog::rejected, this, &MsgDefinitionWidget::CloseDefinitionDialog);
}

void MsgDefinitionWidget::ExecuteDefinitionDialog()
{
    // An already visible dialog is left alone, so a second request cannot reset a selection that
    // is being edited.
    if (displayDialog == nullptr || displayDialog->isVisible() || modelMgr == nullptr || msgSubscriber == nullptr ||
        selectWidget == nullptr) {
        return;
    }
    selectWidget->ClearSearchStatus(true);
    ShowDefinitionDialog(-1);
}

void MsgDefinitionWidget::EditSelectItem(int32_t position, const QString& panelName)
{
    // The position must lie within panelNameVec; a panel with no stored search keywords gets none.
    if (selectWidget == nullptr || !InRange(panelNameVec, position)) {
        return;
    }
    editIndex = position;
    // The panel's name is stored before the dialog opens, whether or not Save follows.
    panelNameVec[position] = panelName;
    std::map<QString, QString> keywords =
        InRange(fieldSearchVec, position) ? fieldSearchVec[position] : std::map<QString, QString>();
    selectWidget->SetEditFieldSearchStatus(keywords);
    selectWidget->ClearSearchStatus(false);
    ShowDefinitionDialog(position);
    // Set after ShowDefinitionDialog, so the ResetUi it runs cannot come after the name is filled
    // in.
    selectWidget->SetPanelName(panelName);
}

void MsgDefinitionWidget::ShowDefinitionDialog(int index)
{
    if (selectWidget == nullptr || modelMgr == nullptr || msgSubscriber == nullptr || displayDialog == nullptr) {
        return;
    }
    selectWidget->ResetUi();
    editIndex = index;
    msgSubscriber->UpdateMsgDefinitionSubscriber();
    // A position beyond the lists opens like a new panel's selection.
    if (index >= 0 && InRange(selectedItemVec, index) && InRange(selectedArrayNameVec, index)) {
        modelMgr->ResetModel(selectedItemVec[index], selectedArrayNameVec[index]);
    } else {
        modelMgr->ResetModel(SelectedItemMap(), std::string());
    }
    // Fills the topic model at once instead of waiting for the first tick; later calls leave known
    // topics unchanged.
    modelMgr->UpdateTopicMap(msgSubscriber->GetDeserializedMsg());
    // QTimer repeats by default, so UpdateModelData runs every 500 ms until CloseDefinitionDialog
    // stops it.
    updateTimer.start(updateInterval);
    // Each opening puts the dialog back at the stored position and size, even if the user moved
    // it.
    displayDialog->setGeometry(dialogGeometry);
    displayDialog->show();
}

void MsgDefinitionWidget::UpdateModelData()
{
    if (msgSubscriber == nullptr || modelMgr == nullptr) {
        LogMsgViewer(Tarn::Error, "Invalid msg subscriber or model manager");
        return;
    }
    msgSubscriber->UpdateMsgDefinitionSubscriber();
    modelMgr->UpdateTopicMap(msgSubscriber->GetDeserializedMsg());
}

void MsgDefinitionWidget::TopicSavedOver()
{
    if (displayDialog != nullptr) {
        displayDialog->close();
    }
    ShowDisplayPanelWindow();
}

void MsgDefinitionWidget::ShowDisplayPanelWindow()
{
    // The selection is stored first, so the signals emitted by SavePanelName find all five lists
    // already updated; closing comes last.
    SaveSelectedMsgToRecord();
    SavePanelName();
    CloseDefinitionDialog();
}

void MsgDefinitionWidget::SaveSelectedMsgToRecord()
{
    if (modelMgr == nullptr) {
        return;
    }
    SelectedItemMap selected;
    modelMgr->GetSelectedItemMap(selected);
    const std::string arrayTopic = modelMgr->GetSelectedArrayTopic();
    const std::string kind = arrayTopic.empty() ? kSelectedData : kDefinitionSelectedArray;
    if (!arrayTopic.empty()) {
        // A table shows the fields of one topic only.
        for (auto entry = selected.begin(); entry != selected.end();) {
            // erase returns the next entry. For example, with topics a and b selected and b as the
            // array topic, only b's entry stays.
            entry = entry->first == arrayTopic ? std::next(entry) : selected.erase(entry);
        }
    }
    const std::map<QString, QString> keywords =
        selectWidget != nullptr ? selectWidget->GetFieldSearchMap() : std::map<QString, QString>();
    // A new panel appends to four lists here; panelNameVec gets its entry in SavePanelName, which
    // keeps all five lists the same length.
    if (editIndex < 0) {
        selectedItemVec.push_back(selected);
        fieldSearchVec.push_back(keywords);
        selectedTypeVec.push_back(kind);
        selectedArrayNameVec.push_back(modelMgr->GetSelectedArrayName());
        return;
    }
    // SignalConfigChanged is emitted only when a re-edited panel's fields differ; a change to
    // keywords, kind or array name alone emits nothing.
    if (InRange(selectedItemVec, editIndex) && selectedItemVec[editIndex] != selected) {
        selectedItemVec[editIndex] = selected;
        emit SignalConfigChanged();
    }
    if (InRange(fieldSearchVec, editIndex)) {
        fieldSearchVec[editIndex] = keywords;
    }
    if (InRange(selectedTypeVec, editIndex)) {
        selectedTypeVec[editIndex] = kind;
    }
    if (InRange(selectedArrayNameVec, editIndex)) {
        selectedArrayNameVec[editIndex] = modelMgr->GetSelectedArrayName();
    }
}

void MsgDefinitionWidget::SavePanelName()
{
    if (selectWidget == nullptr || modelMgr == nullptr) {
        return;
    }
    const QString edited = selectWidget->GetPanelName();
    const std::string arrayTopic = modelMgr->GetSelectedArrayTopic();
    // The name falls back to the array's topic for a table, and otherwise to a fixed key-value
    // title.
    if (!edited.isEmpty()) {
        savedPanelName = edited;
    } else if (!arrayTopic.empty()) {
        savedPanelName = QString::fromStdString(arrayTopic);
    } else {
        savedPanelName = "Key-Value Panel";
    }
    // A new panel emits ChangedToDisplayWindow; a re-edited panel emits ShowDisplayWindow with its
    // position.
    if (editIndex < 0) {
        panelNameVec.push_back(savedPanelName);
        emit ChangedToDisplayWindow();
        return;
    }
    if (InRange(panelNameVec, editIndex)) {
        panelNameVec[editIndex] = savedPanelName;
    }
    emit ShowDisplayWindow(editIndex, savedPanelName);
}

void MsgDefinitionWidget::CloseDefinitionDialog()
{
    // Reached from Cancel, from the dialog's rejection and from ShowDisplayPanelWindow after Save.
    if (displayDialog == nullptr || msgSubscriber == nullptr || selectWidget == nullptr) {
        return;
    }
    displayDialog->close();
    updateTimer.stop();
    msgSubscriber->ShutdownSubscriber();
}

void MsgDefinitionWidget::RemoveSelectItem(int32_t position)
{
    // A position outside the lists removes nothing.
    if (!InRange(selectedItemVec, position) || !InRange(panelNameVec, position) ||
        !InRange(fieldSearchVec, position) || !InRange(selectedTypeVec, position) ||
        !InRange(selectedArrayNameVec, position)) {
        return;
    }
    // The same position leaves all five lists, so the entries after it shift down by one. For
    // example, removing entry 1 of 3 makes entry 2 the new entry 1.
    selectedItemVec.erase(selectedItemVec.begin() + position);
    panelNameVec.erase(panelNameVec.begin() + position);
    fieldSearchVec.erase(fieldSearchVec.begin() + position);
    selectedTypeVec.erase(selectedTypeVec.begin() + position);
    selectedArrayNameVec.erase(selectedArrayNameVec.begin() + position);
}

void MsgDefinitionWidget::AddSelectedDataByLoadedData(MsgRecord* record, MsgRecordStruct::PanelData* panelData)
{
    if (record == nullptr || panelData == nullptr) {
        return;
    }
    // A loaded panel is appended to all five lists, with its kind taken from hasArrayField; record
    // is only tested for null.
    selectedItemVec.push_back(panelData->selectedItemMap);
    selectedTypeVec.push_back(panelData->hasArrayField ? kDefinitionSelectedArray : kSelectedData);
    panelNameVec.push_back(panelData->panelName);
    selectedArrayNameVec.push_back(panelData->selectedArrayName);
    fieldSearchVec.push_back(panelData->fieldSearchResult);
}

std::string MsgDefinitionWidget::GetSelectedArrayName(int index) const
{
    // Like the two getters below, an index outside the list gives an empty value.
    return InRange(selectedArrayNameVec, index) ? selectedArrayNameVec[index] : std::string();
}

std::map<QString, QString> MsgDefinitionWidget::GetFieldSearchResult(int index) const
{
    return InRange(fieldSearchVec, index) ? fieldSearchVec[index] : std::map<QString, QString>();
}

MsgDefinitionWidget::SelectedItemMap MsgDefinitionWidget::GetSelectedItemMap(int index) const
{
    return InRange(selectedItemVec, index) ? selectedItemVec[index] : SelectedItemMap();
}

}  // namespace tarnview
