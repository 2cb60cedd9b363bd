/*
 * Builds the selection page of the "Show in Panel" dialog and relays every check, header click and
 * search to the model manager. Initialize runs the Init steps in a fixed order: widgets first,
 * then trees and their filter models over the manager's topic and field models, then headers,
 * stacked pages and the outer layout. Topic clicks make that row current, which rebuilds the field
 * model for the new focus topic before any field state is applied. After each change the affected
 * topic rows, both headers and the Save button are recomputed from what the filters show. Each
 * search opens a fresh MsgSearchDialog, released again when it closes.
 */
#include "msg_viewer_panel/definition/msg_select_widget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/logger.h"
#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/definition/msg_definition_delegate.h"
#include "msg_viewer_panel/definition/msg_definition_filter_model.h"
#include "msg_viewer_panel/definition/msg_definition_header.h"
#include "msg_viewer_panel/definition/msg_definition_model_mgr.h"
#include "msg_viewer_panel/definition/msg_empty_widget.h"
#include "msg_viewer_panel/definition/msg_search_dialog.h"
#include "msg_viewer_panel/msg_viewer_log.h"

namespace tarnview {

namespace {

// Applied to the whole page in Initialize and applied again to a header whenever its "search"
// property changes.
const char* const kStyleSheet = ":/definitionqrc/qss/msg_definition_main.qss";
// Enforced through QLineEdit::setMaxLength, so a longer paste is cut to 120 characters.
const int kPanelNameLength = 120;

// Used for the topic filter, the field filter and the reused temporary filter. Filtering looks
// only at column 0 and reads DefinitionFilterRole, so the delegates' display text plays no part.
// Calling it again on the temporary filter replaces that filter's previous source.
void SetupFilter(QSortFilterProxyModel* filter, QAbstractItemModel* source)
{
    filter->setSourceModel(source);
    filter->setFilterKeyColumn(0);
    filter->setFilterRole(DefinitionFilterRole);
}

}  // namespace

MsgSelectWidget::MsgSelectWidget(QWidget* parent) : QWidget(parent) {}

// The dialog has no Qt parent, so it is deleted here; after DeleteMsgSearchDialog the member is
// already null, and the dialog pending deletion is not deleted a second time.
MsgSelectWidget::~MsgSelectWidget()
{
    delete searchDialog;
    searchDialog = nullptr;
    // The trees drop their models when these go.
    delete topicFilterModel;
    // The filter models are created without a parent and are freed only here.
    delete fieldFilterModel;
    delete temporaryFilterModel;
}

// Later steps rely on earlier ones: the headers read counts through modelMgr, which InitTreeView
// stores, and the main layout adopts the layouts and widgets the earlier steps built. The first
// failing step ends the call and leaves whatever was built so far in place.
bool MsgSelectWidget::Initialize(MsgDefinitionModelMgr* manager)
{
    if (manager == nullptr) {
        return false;
    }
    if (!InitInteractLayout() || !InitTreeView(manager) || !InitTreeViewHeader() || !InitStackedWiget() ||
        !InitMainLayout()) {
        return false;
    }
    setObjectName("MsgSelectWidget");
    CommonHelper::SetStyleSheet(kStyleSheet, this);
    // Both header search buttons share one slot, which tells them apart by sender().
    connect(topicHeader->GetIconButton(), &QPushButton::clicked, this, &MsgSelectWidget::ExecuteSearchDialog);
    connect(fieldHeader->GetIconButton(), &QPushButton::clicked, this, &MsgSelectWidget::ExecuteSearchDialog);
    return true;
}

// The layouts have no parent widget yet; InitMainLayout adds them to the page's main layout.
bool MsgSelectWidget::InitInteractLayout()
{
    panelLabel = new QLabel("Panel Name", this);
    panelLabel->setObjectName("panelLabel");
    panelEdit = new QLineEdit(this);
    panelEdit->setObjectName("panelEdit");
    panelEdit->setPlaceholderText(panelPlaceholderText);
    panelEdit->setMaxLength(kPanelNameLength);
    selectDescription = new QLabel(selectDescriptionText, this);
    selectDescription->setObjectName("selectDescription");
    selectDescription->setWordWrap(true);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(20);
    nameRow->addWidget(panelLabel);
    nameRow->addWidget(panelEdit);
    interactLayout = new QVBoxLayout();
    interactLayout->setSpacing(20);
    interactLayout->setContentsMargins(0, 0, 0, 0);
    interactLayout->addLayout(nameRow);
    interactLayout->addWidget(selectDescription);
    return true;
}

bool MsgSelectWidget::InitTreeView(MsgDefinitionModelMgr* manager)
{
    topicTree = new QTreeView(this);
    topicTree->setObjectName("topicTree");
    // The topic list is flat, while fields can nest, so only the field tree draws branch
    // decorations.
    topicTree->setRootIsDecorated(false);
    fieldTree = new QTreeView(this);
    fieldTree->setObjectName("fieldTree");
    fieldTree->setRootIsDecorated(true);
    for (QTreeView* tree : {topicTree, fieldTree}) {
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setSelectionBehavior(QAbstractItemView::SelectItems);
        // The built-in headers stay hidden because MsgDefinitionHeader rows are laid out above the
        // trees instead.
        tree->setHeaderHidden(true);
    }
    return InitTreeViewDelegate() && InitTreeViewModelMgr(manager);
}

bool MsgSelectWidget::InitTreeViewDelegate()
{
    // Guards against calling this before InitTreeView has created both trees.
    if (topicTree == nullptr || fieldTree == nullptr) {
        return false;
    }
    // The flag is true for the topic delegate and false for the field delegate; both are parented
    // to the page.
    auto* topicDelegate = new MsgDefinitionDelegate(this, true);
    topicDelegate->setObjectName("topicDelegate");
    topicTree->setItemDelegate(topicDelegate);
    auto* fieldDelegate = new MsgDefinitionDelegate(this, false);
    fieldDelegate->setObjectName("fieldDelegate");
    fieldTree->setItemDelegate(fieldDelegate);
    LogMsgViewer(Tarn::Debug, "QTreeView Delegation OK");
    return true;
}

bool MsgSelectWidget::InitTreeViewModelMgr(MsgDefinitionModelMgr* manager)
{
    if (manager == nullptr) {
        return false;
    }
    // Stored before the models are checked, so a failure still leaves modelMgr set and possibly
    // the topic filter installed.
    modelMgr = manager;
    QStandardItemModel* topicModel = modelMgr->GetModel(TopicModel);
    if (topicModel == nullptr) {
        LogMsgViewer(Tarn::Error, "Topic model is nullptr");
        return false;
    }
    topicFilterModel = new QSortFilterProxyModel();
    SetupFilter(topicFilterModel, topicModel);
    topicTree->setModel(topicFilterModel);
    QStandardItemModel* fieldModel = modelMgr->GetModel(FieldModel);
    if (fieldModel == nullptr) {
        LogMsgViewer(Tarn::Error, "Field model is nullptr");
        return false;
    }
    fieldFilterModel = new MsgDefinitionFilterModel();
    SetupFilter(fieldFilterModel, fieldModel);
    fieldTree->setModel(fieldFilterModel);
    // Has no source yet; RecoverFieldForTopic attaches and detaches one on each use.
    temporaryFilterModel = new MsgDefinitionFilterModel();

    // selectionModel() exists only once setModel has run, so this connection has to follow it.
    connect(topicTree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MsgSelectWidget::SlotCurrentChanged);
    connect(modelMgr, &MsgDefinitionModelMgr::SignalModelChanged, this, &MsgSelectWidget::SlotTopicChanged);
    // itemChanged fires on the source models, so the slots get source items and map them to filter
    // rows themselves.
    connect(topicModel, &QStandardItemModel::itemChanged, this, &MsgSelectWidget::SlotSelectTopic);
    connect(fieldModel, &QStandardItemModel::itemChanged, this, &MsgSelectWidget::SlotSelectField);
    LogMsgViewer(Tarn::Debug, "QTreeView Model OK");
    return true;
}

bool MsgSelectWidget::InitTreeViewHeader()
{
    // Created without a parent; the header row layout in InitMainLayout reparents them.
    topicHeader = new MsgDefinitionHeader();
    topicHeader->SetHeaderObjectName("topicHeader");
    topicHeader->SetHeaderText(topicHeaderText);
    fieldHeader = new MsgDefinitionHeader();
    fieldHeader->SetHeaderObjectName("fieldHeader");
    fieldHeader->SetHeaderText(fieldHeaderText);
    connect(topicHeader->GetCheckBox(), &QCheckBox::stateChanged, this, &MsgSelectWidget::SlotTopicHeaderState);
    connect(fieldHeader->GetCheckBox(), &QCheckBox::stateChanged, this, &MsgSelectWidget::SlotFieldHeaderState);
    // Gives the captions their "(n/m)" counts, since modelMgr is already set by InitTreeView.
    UpdateHeaderText(TopicModel);
    UpdateHeaderText(FieldModel);
    return true;
}

bool MsgSelectWidget::InitStackedWiget()
{
    // Each stack uses index 0 for an empty placeholder and index 1 for its tree; searches and
    // ResetUi switch between these two indexes.
    leftStackedWidget = new QStackedWidget(this);
    auto* leftEmptyPage = new QWidget();
    leftEmptyPage->setObjectName("page");
    leftEmptyPage->setStyleSheet("background-color:white;");
    auto* leftEmptyLayout = new QGridLayout(leftEmptyPage);
    leftEmptyLayout->setSpacing(0);
    leftEmptyLayout->setContentsMargins(0, 0, 0, 0);
    topicEmptyWidget = new MsgEmptyWidget(leftEmptyPage);
    topicEmptyWidget->OnInitialize();
    leftEmptyLayout->addWidget(topicEmptyWidget);
    auto* leftTreePage = new QWidget();
    leftTreePage->setObjectName("page_2");
    auto* leftTreeLayout = new QGridLayout(leftTreePage);
    leftTreeLayout->setObjectName("gridLayout_4");
    leftTreeLayout->setSpacing(0);
    leftTreeLayout->setContentsMargins(0, 0, 0, 0);
    leftTreeLayout->addWidget(topicTree);
    leftStackedWidget->addWidget(leftEmptyPage);
    leftStackedWidget->addWidget(leftTreePage);

    rightStackedWidget = new QStackedWidget(this);
    rightStackedWidget->setStyleSheet("QStackedWidget{background-color:white;}");
    auto* rightEmptyPage = new QWidget();
    rightEmptyPage->setStyleSheet("background-color:white;");
    auto* rightEmptyLayout = new QHBoxLayout(rightEmptyPage);
    rightEmptyLayout->setSpacing(0);
    rightEmptyLayout->setContentsMargins(0, 0, 0, 0);
    fieldEmptyWidget = new MsgEmptyWidget(rightEmptyPage);
    fieldEmptyWidget->OnInitialize();
    rightEmptyLayout->addWidget(fieldEmptyWidget);
    rightStackedWidget->addWidget(rightEmptyPage);
    // The field tree is added directly as the page, whereas the topic tree sits inside a grid
    // page.
    rightStackedWidget->addWidget(fieldTree);

    leftStackedWidget->setCurrentIndex(1);
    rightStackedWidget->setCurrentIndex(1);
    return true;
}

bool MsgSelectWidget::InitMainLayout()
{
    // The two headers share one row above the two stacks, so each header lines up with its tree.
    auto* headerRow = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    headerLayout->addWidget(topicHeader);
    headerLayout->addWidget(fieldHeader);
    treeLayout = new QHBoxLayout();
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(leftStackedWidget);
    treeLayout->addWidget(rightStackedWidget);
    auto* treeBox = new QVBoxLayout();
    treeBox->setContentsMargins(0, 0, 0, 0);
    treeBox->setSpacing(0);
    treeBox->addWidget(headerRow);
    treeBox->addLayout(treeLayout);

    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancelButton");
    saveButton = new QPushButton("Save", this);
    saveButton->setObjectName("saveButton");
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(cancelButton);
    buttonRow->addWidget(saveButton);
    buttonRow->setSpacing(buttonSpacing);
    buttonRow->setContentsMargins(0, buttonTopMargin, 0, 0);

    mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(mainSpacing);
    mainLayout->setContentsMargins(mainMargin, mainTopMargin, mainMargin, mainMargin);
    mainLayout->addLayout(interactLayout);
    mainLayout->addLayout(treeBox);
    mainLayout->addLayout(buttonRow);
    // Sets the initial check boxes, captions and Save state now that every widget exists.
    UpdateAllHeader();
    return true;
}

bool MsgSelectWidget::InitMsgSearchDialog()
{
    // No parent, so the dialog is a separate top-level window; the page releases it itself.
    searchDialog = new MsgSearchDialog();
    connect(searchDialog, &MsgSearchDialog::SignalSearch, this, &MsgSelectWidget::SearchAction);
    // Closing by any path releases the dialog, so each search session gets a new one.
    connect(searchDialog, &MsgSearchDialog::SignalCloseWin, this, &MsgSelectWidget::DeleteMsgSearchDialog);
    return true;
}

QString MsgSelectWidget::GetPanelName() const
{
    // Empty before InitInteractLayout has run.
    return panelEdit != nullptr ? panelEdit->text() : QString();
}

void MsgSelectWidget::SetPanelName(const QString& name)
{
    if (panelEdit != nullptr) {
        panelEdit->setText(name);
    }
}

// Only the stored keywords change; the field filter picks up a topic's keyword the next time that
// topic becomes the focus topic in SlotCurrentChanged.
void MsgSelectWidget::SetEditFieldSearchStatus(std::map<QString, QString>& map)
{
    fieldSearchMap = map;
}

QModelIndex MsgSelectWidget::FocusTopicIndex() const
{
    // The tree's current row names the focus topic unless a topic search moved it away:
    // then the focus topic's row, when the search still shows it.
    const QModelIndex current = topicTree != nullptr ? topicTree->currentIndex() : QModelIndex();
    // Example: focusTopic "/odom" with the current row showing "/imu" skips to the scan, which
    // finds "/odom" only if the topic filter still shows it.
    if (current.isValid() && TopicName(current) == focusTopic) {
        return current;
    }
    // With no focus topic, no row can match.
    if (topicFilterModel == nullptr || focusTopic.isEmpty()) {
        return QModelIndex();
    }
    // Only top-level rows are scanned, since the topic tree is flat.
    for (int row = 0; row < topicFilterModel->rowCount(QModelIndex()); ++row) {
        const QModelIndex index = topicFilterModel->index(row, 0);
        if (TopicName(index) == focusTopic) {
            return index;
        }
    }
    return QModelIndex();
}

QString MsgSelectWidget::TopicName(const QModelIndex& index) const
{
    // The EditRole value holds a JSON object; a value that is not an object gives an empty name.
    return index.data(Qt::EditRole).toJsonObject().value("name").toString();
}

int MsgSelectWidget::GetHeaderState(DefinitionModelType type) const
{
    if (modelMgr == nullptr || topicTree == nullptr || fieldTree == nullptr) {
        return Qt::Unchecked;
    }
    int checked = 0;
    int partial = 0;
    int total = 0;
    // Counts come from the filter, so rows hidden by a search do not affect the header.
    const QAbstractItemModel* model =
        type == TopicModel ? static_cast<QAbstractItemModel*>(topicFilterModel) : fieldFilterModel;
    modelMgr->GetModelCount(checked, partial, total, model, QModelIndex());
    // Example: 3 of 3 checked gives Checked; 0 checked and 1 partial gives PartiallyChecked; 0 of
    // both gives Unchecked.
    if (checked == total) {
        return Qt::Checked;
    }
    return checked > 0 || partial > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
}

void MsgSelectWidget::UpdateHeaderState(DefinitionModelType type)
{
    MsgDefinitionHeader* header = type == TopicModel ? topicHeader : fieldHeader;
    if (topicTree == nullptr || fieldTree == nullptr || header == nullptr || modelMgr == nullptr) {
        return;
    }
    QCheckBox* box = header->GetCheckBox();
    const QAbstractItemModel* model =
        type == TopicModel ? static_cast<QAbstractItemModel*>(topicFilterModel) : fieldFilterModel;
    // Blocked so that these programmatic changes do not run SlotTopicHeaderState or
    // SlotFieldHeaderState; the earlier blocking state is restored afterwards.
    const bool blocked = box->blockSignals(true);
    if (modelMgr->FindEnableItem(model, QModelIndex())) {
        box->setEnabled(true);
        box->setCheckState(static_cast<Qt::CheckState>(GetHeaderState(type)));
    } else {
        box->setCheckState(Qt::Unchecked);
        box->setEnabled(false);
    }
    box->blockSignals(blocked);
}

void MsgSelectWidget::UpdateHeaderText(DefinitionModelType type)
{
    if (modelMgr == nullptr || topicTree == nullptr || fieldTree == nullptr || topicHeader == nullptr ||
        fieldHeader == nullptr) {
        return;
    }
    int checked = 0;
    int partial = 0;
    int total = 0;
    const QAbstractItemModel* model =
        type == TopicModel ? static_cast<QAbstractItemModel*>(topicFilterModel) : fieldFilterModel;
    modelMgr->GetModelCount(checked, partial, total, model, QModelIndex());
    // Partial items count as selected. Example: 2 checked, 1 partial, 5 shown gives "Select Topics
    // [Type](3/5)".
    const QString caption =
        (type == TopicModel ? topicHeaderText : fieldHeaderText) + QString("(%1/%2)").arg(checked + partial).arg(total);
    (type == TopicModel ? topicHeader : fieldHeader)->SetHeaderText(caption);
}

void MsgSelectWidget::UpdateAllHeader()
{
    if (modelMgr == nullptr) {
        return;
    }
    UpdateHeaderState(TopicModel);
    UpdateHeaderText(TopicModel);
    UpdateHeaderState(FieldModel);
    UpdateHeaderText(FieldModel);
    if (saveButton != nullptr) {
        // Save is usable only while the manager reports at least one selected field; an empty
        // topic name is passed.
        saveButton->setEnabled(modelMgr->GetSelectedFieldCount(QString()) > 0);
    }
}

void MsgSelectWidget::SetSearchProperty(MsgDefinitionHeader* header, bool searching)
{
    if (header == nullptr) {
        return;
    }
    // The style sheet reads this property to show the icon in its searching look.
    header->GetIconButton()->setProperty("search", searching);
    // A changed property takes effect when the sheet is applied again.
    CommonHelper::SetStyleSheet(kStyleSheet, header);
}

void MsgSelectWidget::SlotCurrentChanged(const QModelIndex& current, const QModelIndex& /*previous*/)
{
    if (fieldTree == nullptr || fieldFilterModel == nullptr || modelMgr == nullptr) {
        return;
    }
    // Selections in other columns are ignored, because topic data is read from column 0.
    if (!current.isValid() || current.column() != 0) {
        LogMsgViewer(Tarn::Error, "Ignore invalid topic item");
        return;
    }
    const QString topic = TopicName(current);
    // Returning here avoids rebuilding the field model, which would drop the field tree's
    // expansion when the same topic is selected again.
    if (topic == focusTopic) {
        LogMsgViewer(Tarn::Info, "Same focus name, ignore it");
        return;
    }
    focusTopic = topic;
    // Stored expansion indexes belong to the model that is about to be rebuilt.
    expandedFieldIndexes.clear();
    if (!modelMgr->RebuildFieldModel(topic)) {
        LogMsgViewer(Tarn::Error, "Failed to rebuild field model, focusTopicName:" + topic.toStdString());
        return;
    }
    // Each topic keeps its own field keyword, so switching topics applies that topic's search or
    // none.
    auto keyword = fieldSearchMap.find(topic);
    const QString fieldKeyword = keyword != fieldSearchMap.end() ? keyword->second : QString();
    fieldFilterModel->SetKeyword(fieldKeyword);
    SetSearchProperty(fieldHeader, !fieldKeyword.isEmpty());
    // Shows the empty page when the topic's keyword matches no field.
    rightStackedWidget->setCurrentIndex(fieldFilterModel->rowCount(QModelIndex()) > 0 ? 1 : 0);
    // Runs after the keyword is set, so disabled items and checks are restored on the rows the
    // filter actually shows.
    modelMgr->RecoverFieldItems(focusTopic, modelMgr->GetDisableType(focusTopic), fieldFilterModel, QModelIndex());
    modelMgr->RecoverFields(fieldFilterModel, QModelIndex());
    UpdateAllHeader();
}

void MsgSelectWidget::SlotSelectTopic(QStandardItem* item)
{
    // IsBlockStateChangedEvent screens out itemChanged signals raised by the manager's own
    // updates, which would otherwise loop back into this slot.
    if (item == nullptr || topicTree == nullptr || topicTree->model() == nullptr || topicFilterModel == nullptr ||
        modelMgr == nullptr || modelMgr->IsBlockStateChangedEvent()) {
        return;
    }
    // A click on a disabled topic is undone by restoring its stored check state.
    if (!modelMgr->IsItemEnable(item)) {
        modelMgr->SyncCheckState(item);
        return;
    }
    int state = item->data(Qt::CheckStateRole).toInt();
    // Making the row current runs SlotCurrentChanged first, so focusTopic and the field model
    // already belong to the clicked topic when the fields are set below.
    topicTree->setCurrentIndex(topicFilterModel->mapFromSource(item->index()));
    if (focusTopic.isEmpty()) {
        LogMsgViewer(Tarn::Error, "Failed to set focus topic");
        return;
    }
    // A click on a partly checked topic arrives as Checked; it is treated as clearing all of its
    // fields.
    if (state == Qt::Checked && modelMgr->IsPartialCheck(item)) {
        state = Qt::Unchecked;
    }
    // Read before the fields change and passed to UpdateAllTopicState together with the topic row.
    const DefinitionEditMode mode = modelMgr->GetCurrentEditMode();
    const QModelIndex current = FocusTopicIndex();
    const DefinitionCheckState result =
        modelMgr->SetAllSubFieldState(focusTopic, static_cast<DefinitionCheckState>(state), fieldFilterModel);
    modelMgr->SetTopicItemState(current, result);
    modelMgr->UpdateAllTopicState(topicFilterModel, mode, current);
    UpdateAllHeader();
}

void MsgSelectWidget::SlotSelectField(QStandardItem* item)
{
    if (item == nullptr || focusTopic.isEmpty() || topicTree == nullptr || fieldTree == nullptr ||
        fieldTree->model() == nullptr || modelMgr == nullptr || modelMgr->IsBlockStateChangedEvent()) {
        return;
    }
    if (!modelMgr->IsItemEnable(item)) {
        modelMgr->SyncCheckState(item);
        return;
    }
    int state = item->data(Qt::CheckStateRole).toInt();
    const DefinitionEditMode mode = modelMgr->GetCurrentEditMode();
    // The item belongs to the source model, and the manager works on filter indexes.
    const QModelIndex index = fieldFilterModel->mapFromSource(item->index());
    // A parent row applies the state to its sub-fields, with the same partial-to-clear rule as
    // topics; a leaf sets only itself.
    if (item->hasChildren()) {
        if (state == Qt::Checked && modelMgr->IsPartialCheck(item)) {
            state = Qt::Unchecked;
        }
        modelMgr->SetSubFieldState(focusTopic, static_cast<DefinitionCheckState>(state), fieldFilterModel, index);
    } else {
        modelMgr->SetFieldState(focusTopic, static_cast<DefinitionCheckState>(state), fieldFilterModel, index);
    }
    const QModelIndex current = FocusTopicIndex();
    // The topic row's state is derived again from the field filter after the change.
    modelMgr->SetTopicItemState(current, fieldFilterModel);
    modelMgr->UpdateAllTopicState(topicFilterModel, mode, current);
    UpdateAllHeader();
}

DefinitionCheckState MsgSelectWidget::MapHeaderValue(int32_t value, DefinitionModelType type) const
{
    // The header is still read from the unchanged model, so PartiallyChecked here means the click
    // lands on a partial box. Example: Checked while partial gives Unchecked; PartiallyChecked
    // gives Checked; Unchecked stays Unchecked.
    if (value == Qt::Checked && GetHeaderState(type) == Qt::PartiallyChecked) {
        return Unchecked;
    }
    if (value == Qt::PartiallyChecked || value == Qt::Checked) {
        return Checked;
    }
    return Unchecked;
}

void MsgSelectWidget::SlotFieldHeaderState(int32_t value)
{
    // Needs a focus topic, because the field header acts on that topic's shown fields only.
    if (topicTree == nullptr || topicTree->model() == nullptr || fieldTree == nullptr ||
        fieldTree->model() == nullptr || focusTopic.isEmpty() || modelMgr == nullptr) {
        return;
    }
    const DefinitionCheckState state = MapHeaderValue(value, FieldModel);
    const DefinitionEditMode mode = modelMgr->GetCurrentEditMode();
    const QModelIndex current = FocusTopicIndex();
    // Applies the state to every shown field of the focus topic and stores the resulting state on
    // its topic row.
    modelMgr->SetTopicItemState(current, modelMgr->SetAllSubFieldState(focusTopic, state, fieldFilterModel));
    modelMgr->UpdateAllTopicState(topicFilterModel, mode, current);
    UpdateAllHeader();
}

void MsgSelectWidget::SlotTopicHeaderState(int32_t value)
{
    if (modelMgr == nullptr || topicTree == nullptr || topicTree->model() == nullptr) {
        return;
    }
    const DefinitionCheckState state = MapHeaderValue(value, TopicModel);
    const DefinitionEditMode mode = modelMgr->GetCurrentEditMode();
    const QModelIndex current = FocusTopicIndex();
    // Only topics shown by the current topic search are changed.
    for (int row = 0; row < topicFilterModel->rowCount(QModelIndex()); ++row) {
        const QModelIndex index = topicFilterModel->index(row, 0);
        const QString topic = TopicName(index);
        const bool isCurrent = topic == focusTopic;
        // The focus topic is changed through the live field filter; the others get a temporary
        // model so the field tree is left untouched.
        modelMgr->SetTopicItemState(index, RecoverFieldForTopic(topic, !isCurrent, state, true));
    }
    modelMgr->UpdateAllTopicState(topicFilterModel, mode, current);
    // Topics handled after the current one may have changed the edit mode: the field tree
    // on show follows it, as it does after a click in the tree.
    if (modelMgr->GetCurrentEditMode() != mode && !focusTopic.isEmpty()) {
        modelMgr->UpdateAllFieldStateForce(fieldFilterModel);
    }
    UpdateAllHeader();
}

DefinitionCheckState MsgSelectWidget::RecoverFieldForTopic(const QString& topic, bool useTemporaryModel,
                                                           DefinitionCheckState state, bool applyState)
{
    // Each early return reports Unchecked, and nothing in the manager's models is changed.
    if (fieldTree == nullptr || modelMgr == nullptr) {
        return Unchecked;
    }
    QStandardItemModel* temporaryModel = nullptr;
    QAbstractItemModel* model = fieldFilterModel;
    if (useTemporaryModel) {
        // Owned here and deleted before returning.
        temporaryModel = modelMgr->BuildFieldModel(topic);
        if (temporaryModel == nullptr) {
            return Unchecked;
        }
        // Shown as the field tree shows it: by the topic's own keyword on the filter texts.
        auto keyword = fieldSearchMap.find(topic);
        SetupFilter(temporaryFilterModel, temporaryModel);
        temporaryFilterModel->SetKeyword(keyword != fieldSearchMap.end() ? keyword->second : QString());
        model = temporaryFilterModel;
    }
    if (model == nullptr) {
        return Unchecked;
    }
    // Disabled items are restored before the checks, then the state found is returned, or the
    // state after applying the given one.
    modelMgr->RecoverFieldItems(topic, modelMgr->GetDisableType(topic), model, QModelIndex());
    DefinitionCheckState result = modelMgr->RecoverFields(model, QModelIndex());
    if (applyState) {
        result = modelMgr->SetAllSubFieldState(topic, state, model);
    }
    if (temporaryModel != nullptr) {
        // Detached first, so the reused filter keeps no source between calls.
        temporaryFilterModel->setSourceModel(nullptr);
        delete temporaryModel;
    }
    return result;
}

// Handles SignalModelChanged from the manager, which passes the changed source rows and a topic to
// keep in focus.
void MsgSelectWidget::SlotTopicChanged(const QModelIndex& parent, int32_t first, int32_t last, const QString& focus)
{
    if (modelMgr == nullptr || topicTree == nullptr || topicTree->model() == nullptr) {
        return;
    }
    // An empty hint keeps the present focus topic.
    const QString target = focus.isEmpty() ? focusTopic : focus;
    // A current row is chosen only when the tree has none, for example after the model was
    // refilled.
    if (!target.isEmpty() && !topicTree->currentIndex().isValid()) {
        QModelIndex chosen;
        for (int row = 0; row < topicFilterModel->rowCount(parent); ++row) {
            const QModelIndex index = topicFilterModel->index(row, 0, parent);
            if (TopicName(index) == target) {
                chosen = index;
                break;
            }
        }
        // Falls back to the first shown row when the target is hidden or gone; with no rows, the
        // invalid index leaves nothing current.
        topicTree->setCurrentIndex(chosen.isValid() ? chosen : topicFilterModel->index(0, 0, parent));
    }
    const DefinitionEditMode mode = modelMgr->GetCurrentEditMode();
    UpdateTopicItemState(topicFilterModel, parent, first, last);
    modelMgr->UpdateAllTopicState(topicFilterModel, mode, FocusTopicIndex());
    UpdateAllHeader();
}

// Receives source rows first..last and recomputes the state of each of those topics without
// changing any field.
void MsgSelectWidget::UpdateTopicItemState(QAbstractItemModel* model, const QModelIndex& parent, int first, int last)
{
    if (model == nullptr || topicTree == nullptr) {
        return;
    }
    if (auto* filter = qobject_cast<QSortFilterProxyModel*>(model)) {
        QAbstractItemModel* source = filter->sourceModel();
        if (source == nullptr) {
            return;
        }
        // Rows hidden by the filter map to -1.
        int mappedFirst = filter->mapFromSource(source->index(first, 0, parent)).row();
        int mappedLast = filter->mapFromSource(source->index(last, 0, parent)).row();
        // If one end is hidden, the other end is used. Example: source rows 2..5 where 2 is hidden
        // and 5 shows at filter row 3 gives the range 3..3; with both hidden, nothing is done.
        if (mappedFirst == -1) {
            mappedFirst = mappedLast;
        }
        if (mappedLast == -1) {
            mappedLast = mappedFirst;
        }
        if (mappedFirst == -1 || mappedFirst > mappedLast) {
            return;
        }
        first = mappedFirst;
        last = mappedLast;
    } else if ((first == -1 && last == -1) || first > last) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!index.isValid()) {
            continue;
        }
        const bool isCurrent = TopicName(index) == focusTopic;
        modelMgr->SetTopicItemState(index, RecoverFieldForTopic(TopicName(index), !isCurrent, Unchecked, false));
    }
}

void MsgSelectWidget::ExecuteSearchDialog()
{
    // Any earlier dialog is released first, so only one exists at a time.
    DeleteMsgSearchDialog();
    InitMsgSearchDialog();
    // sender() is the header's icon button; a direct call without a sender ends here.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr || searchDialog == nullptr) {
        return;
    }
    const QPoint origin = mapToGlobal(pos());
    QString keyword;
    // The header's object name decides which tree the search is for.
    if (button->parentWidget() != nullptr && button->parentWidget()->objectName() == "topicHeader") {
        // The two offsets place the dialog near the topic header or the field header, relative to
        // this page's origin.
        searchDialog->SetWidgetPoint(origin + QPoint(345, 140));
        isTopicSearch = true;
        keyword = topicKeyword;
    } else {
        searchDialog->SetWidgetPoint(origin + QPoint(695, 140));
        isTopicSearch = false;
        // With no focus topic, the field search opens empty.
        auto found = focusTopic.isEmpty() ? fieldSearchMap.end() : fieldSearchMap.find(focusTopic);
        keyword = found != fieldSearchMap.end() ? found->second : QString();
    }
    // SignalCloseWin can clear the member while the dialog runs modally, so the call goes through
    // a local pointer.
    MsgSearchDialog* dialog = searchDialog;
    dialog->ExecuteSearchDialog(button, keyword);
}

void MsgSelectWidget::SearchAction()
{
    if (modelMgr == nullptr || topicTree == nullptr || searchDialog == nullptr || topicHeader == nullptr ||
        topicFilterModel == nullptr || leftStackedWidget == nullptr || rightStackedWidget == nullptr) {
        return;
    }
    // The keyword is read when the dialog emits SignalSearch, just before it closes.
    const QString keyword = searchDialog->GetSearchEdit()->text();
    if (isTopicSearch) {
        SearchTopic(keyword);
    } else {
        SearchField(keyword);
    }
}

void MsgSelectWidget::SearchTopic(const QString& keyword)
{
    // Searching again for the same keyword changes nothing.
    if (keyword == topicKeyword) {
        return;
    }
    SetSearchProperty(topicHeader, !keyword.isEmpty());
    topicFilterModel->setFilterFixedString(keyword);
    if (topicFilterModel->rowCount(QModelIndex()) > 0) {
        leftStackedWidget->setCurrentIndex(1);
    } else {
        leftStackedWidget->setCurrentIndex(0);
        // With no topic shown, the field tree's page is kept visible but the field model is reset
        // and the focus topic cleared, so no field action has a topic to act on.
        rightStackedWidget->setCurrentIndex(1);
        modelMgr->ResetFieldModel();
        focusTopic.clear();
        expandedFieldIndexes.clear();
    }
    topicKeyword = keyword;
    // Forces every shown topic row to be recomputed, since the filter changed which rows exist.
    modelMgr->UpdateAllTopicStateForce(topicFilterModel, FocusTopicIndex());
    UpdateAllHeader();
}

void MsgSelectWidget::SearchField(const QString& keyword)
{
    // operator[] creates an entry for the focus topic's name if it has none yet.
    QString& entry = fieldSearchMap[focusTopic];
    if (entry == keyword) {
        return;
    }
    entry = keyword;
    SetSearchProperty(fieldHeader, !keyword.isEmpty());
    fieldFilterModel->SetKeyword(keyword);
    if (fieldFilterModel->rowCount(QModelIndex()) == 0) {
        rightStackedWidget->setCurrentIndex(0);
    } else {
        rightStackedWidget->setCurrentIndex(1);
        // Expansions from the previous search are undone first; the list holds source indexes,
        // mapped to the filter before use.
        for (const QModelIndex& index : expandedFieldIndexes) {
            const QModelIndex shown = index.isValid() ? fieldFilterModel->mapFromSource(index) : QModelIndex();
            if (shown.isValid()) {
                fieldTree->collapse(shown);
            }
        }
        std::vector<QModelIndex> expandList;
        // The filter reports the source indexes of rows to open so that its matches are visible;
        // these are kept for the next search to collapse.
        fieldFilterModel->GetExpandList(expandList);
        for (const QModelIndex& index : expandList) {
            const QModelIndex shown = fieldFilterModel->mapFromSource(index);
            if (shown.isValid()) {
                fieldTree->expand(shown);
            }
        }
        expandedFieldIndexes = expandList;
    }
    // The filter may now show other rows, so disabled items, checks and the topic row are restored
    // on the new view.
    modelMgr->RecoverFieldItems(focusTopic, modelMgr->GetDisableType(focusTopic), fieldFilterModel, QModelIndex());
    modelMgr->RecoverFields(fieldFilterModel, QModelIndex());
    modelMgr->SetTopicItemState(FocusTopicIndex(), fieldFilterModel);
    UpdateAllHeader();
}

void MsgSelectWidget::DeleteMsgSearchDialog()
{
    if (searchDialog == nullptr) {
        return;
    }
    // Released from the event loop: this runs inside the dialog's own button handler.
    searchDialog->deleteLater();
    // Cleared now, so SearchAction returns early and the next search creates a new dialog.
    searchDialog = nullptr;
}

void MsgSelectWidget::ClearSearchStatus(bool all)
{
    // The topic keyword and filter are always cleared.
    SetSearchProperty(topicHeader, false);
    topicKeyword.clear();
    if (topicFilterModel != nullptr) {
        topicFilterModel->setFilterFixedString(QString());
    }
    // Field keywords and the field filter are cleared only when all is true.
    if (!all) {
        return;
    }
    SetSearchProperty(fieldHeader, false);
    fieldSearchMap.clear();
    if (fieldFilterModel != nullptr) {
        fieldFilterModel->SetKeyword(QString());
    }
}

void MsgSelectWidget::ResetUi()
{
    // Keywords and filters are left as they are; ClearSearchStatus handles those.
    if (panelEdit != nullptr) {
        panelEdit->clear();
    }
    for (MsgDefinitionHeader* header : {topicHeader, fieldHeader}) {
        if (header != nullptr) {
            // Cleared quietly, so the header slots do not change any topic or field.
            const bool blocked = header->GetCheckBox()->blockSignals(true);
            header->GetCheckBox()->setCheckState(Qt::Unchecked);
            header->GetCheckBox()->blockSignals(blocked);
        }
    }
    if (leftStackedWidget != nullptr) {
        leftStackedWidget->setCurrentIndex(1);
    }
    if (rightStackedWidget != nullptr) {
        rightStackedWidget->setCurrentIndex(1);
    }
    // With no focus topic, field actions return early until a topic becomes current again.
    focusTopic.clear();
    expandedFieldIndexes.clear();
    UpdateAllHeader();
}

void MsgSelectWidget::keyPressEvent(QKeyEvent* event)
{
    if (event == nullptr) {
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Taken here, so that the dialog does not press its default button.
        event->accept();
        return;
    }
    // Any other key gets the default handling.
    QWidget::keyPressEvent(event);
}

}  // namespace tarnview
