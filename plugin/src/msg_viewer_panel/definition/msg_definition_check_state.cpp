// The check-state rules of the definition model manager: item states, the parent rule,
// the edit modes with their limits and what each disables, and the user's check
// operations on leaves, fields with children and whole topics.
#include <QStandardItem>
#include <QStandardItemModel>

#include "common/logger.h"
#include "msg_viewer_panel/data/msg_path.h"
#include "msg_viewer_panel/definition/msg_definition_model_mgr.h"
#include "msg_viewer_panel/msg_viewer_log.h"

namespace tarnview {

namespace {

// Used by the disable rules: both unchecked forms count, so an item already disabled while
// unchecked stays disabled under DisableUnchecked.
bool IsUncheckedState(DefinitionCheckState state)
{
    return state == Unchecked || state == DisabledUnchecked;
}

// Relies on each disabled state lying three places after its enabled form, so DisabledChecked
// becomes Checked; enabled states and Unsupported come back unchanged.
DefinitionCheckState EnabledForm(DefinitionCheckState state)
{
    return state >= DisabledUnchecked && state <= DisabledChecked ? static_cast<DefinitionCheckState>(state - 3)
                                                                   : state;
}

// The reverse shift: Unchecked, PartiallyChecked and Checked each gain 3, while disabled states
// and Unsupported stay as they are, so applying it twice changes nothing.
DefinitionCheckState DisabledForm(DefinitionCheckState state)
{
    return state < DisabledUnchecked ? static_cast<DefinitionCheckState>(state + 3) : state;
}

}  // namespace

// Accepts a valid index or the default-constructed root index, so the recursive walks below can
// start at the model's top level.
bool MsgDefinitionModelMgr::IsUsableParent(const QModelIndex& index)
{
    return index.isValid() || index == QModelIndex();
}

// Maps the internal state to the Qt check role. Disabled forms show the same mark as their enabled
// ones, and Unchecked, DisabledUnchecked and Unsupported all show an empty box.
int MsgDefinitionModelMgr::MapState(DefinitionCheckState state)
{
    switch (state) {
        case PartiallyChecked:
        case DisabledPartiallyChecked:
            return Qt::PartiallyChecked;
        case Checked:
        case DisabledChecked:
            return Qt::Checked;
        default:
            return Qt::Unchecked;
    }
}

DefinitionCheckState MsgDefinitionModelMgr::GetCheckState(const QModelIndex& index) const
{
    return GetCheckState(index.model(), index);
}

// The internal state lives in DefinitionCheckStateRole, and the Qt check role only mirrors it. A
// null model or invalid index reads as DisabledUnchecked, so IsItemEnable treats it as disabled.
DefinitionCheckState MsgDefinitionModelMgr::GetCheckState(const QAbstractItemModel* model,
                                                          const QModelIndex& index) const
{
    if (model == nullptr || !index.isValid()) {
        LogMsgViewer(Tarn::Error, "Invalid model or index");
        return DisabledUnchecked;
    }
    return static_cast<DefinitionCheckState>(model->data(index, DefinitionCheckStateRole).toInt());
}

void MsgDefinitionModelMgr::SetCheckState(QAbstractItemModel* model, const QModelIndex& index,
                                          DefinitionCheckState state)
{
    if (model == nullptr || !index.isValid()) {
        return;
    }
    const DefinitionCheckState current = GetCheckState(model, index);
    // An Unsupported item never changes state, and writing the same state again is skipped, so
    // repeated rule passes leave untouched rows alone.
    if (current == Unsupported || current == state) {
        return;
    }
    // Both roles are written with state-changed events blocked, the mirrored Qt role first, so the
    // two stay in step.
    BlockStateChangedEvent(true);
    model->setData(index, MapState(state), Qt::CheckStateRole);
    model->setData(index, static_cast<int>(state), DefinitionCheckStateRole);
    BlockStateChangedEvent(false);
}

void MsgDefinitionModelMgr::SetCheckState(QStandardItem* item, DefinitionCheckState state)
{
    if (item == nullptr) {
        LogMsgViewer(Tarn::Error, "Invalid item");
        return;
    }
    SetCheckState(item->model(), item->index(), state);
}

// Rewrites only the Qt check role from the stored internal state; DefinitionCheckStateRole itself
// is left as it is.
void MsgDefinitionModelMgr::SyncCheckState(QStandardItem* item)
{
    if (item == nullptr) {
        LogMsgViewer(Tarn::Error, "Invalid item");
        return;
    }
    const auto state = static_cast<DefinitionCheckState>(item->data(DefinitionCheckStateRole).toInt());
    BlockStateChangedEvent(true);
    item->setData(MapState(state), Qt::CheckStateRole);
    BlockStateChangedEvent(false);
}

// Enabled means one of the three states ordered below DisabledUnchecked; the disabled states and
// Unsupported all count as disabled.
bool MsgDefinitionModelMgr::IsItemEnable(const QModelIndex& index) const
{
    return index.isValid() && GetCheckState(index) < DisabledUnchecked;
}

bool MsgDefinitionModelMgr::IsItemEnable(QStandardItem* item) const
{
    return item != nullptr && IsItemEnable(item->index());
}

bool MsgDefinitionModelMgr::IsItemEnable(const QAbstractItemModel* model, const QModelIndex& index) const
{
    return model != nullptr && index.isValid() && GetCheckState(model, index) < DisabledUnchecked;
}

// Only the enabled PartiallyChecked matches; DisabledPartiallyChecked reads as false.
bool MsgDefinitionModelMgr::IsPartialCheck(QStandardItem* item) const
{
    return item != nullptr && item->data(DefinitionCheckStateRole).toInt() == PartiallyChecked;
}

// Depth-first. A row with children is judged only by its leaves, so a field counts as enabled here
// if any leaf below it is, whatever its own state says.
bool MsgDefinitionModelMgr::FindEnableItem(const QAbstractItemModel* model, const QModelIndex& index) const
{
    if (model == nullptr || !IsUsableParent(index)) {
        return false;
    }
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, index);
        if (model->rowCount(child) > 0 ? FindEnableItem(model, child) : IsItemEnable(model, child)) {
            return true;
        }
    }
    return false;
}

// Adds into the caller's counters rather than resetting them, so callers start from zero. Only
// leaves count, each read from the Qt check role. Example: a checked leaf plus a field whose
// leaves are checked and unchecked gives checked 2, partial 0, total 3.
void MsgDefinitionModelMgr::GetModelCount(int& checked, int& partial, int& total, const QAbstractItemModel* model,
                                          const QModelIndex& index) const
{
    // On failure checked and total are reset, while partial is left as passed in.
    if (model == nullptr || !IsUsableParent(index)) {
        checked = 0;
        total = 0;
        return;
    }
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, index);
        if (model->rowCount(child) > 0) {
            int childChecked = 0;
            int childPartial = 0;
            int childTotal = 0;
            GetModelCount(childChecked, childPartial, childTotal, model, child);
            checked += childChecked;
            partial += childPartial;
            total += childTotal;
            continue;
        }
        ++total;
        const int qtState = model->data(child, Qt::CheckStateRole).toInt();
        checked += qtState == Qt::Checked ? 1 : 0;
        partial += qtState == Qt::PartiallyChecked ? 1 : 0;
    }
}

// Folds one child's state into the flags. A partial state sets both flags, every disabled form and
// Unsupported add to disabledCount, and Unsupported also counts as unchecked.
void MsgDefinitionModelMgr::AnalysisItemState(DefinitionCheckState state, bool& hasChecked, bool& hasUnchecked,
                                              int& disabledCount)
{
    switch (state) {
        case Unchecked:
            hasUnchecked = true;
            break;
        case PartiallyChecked:
            hasChecked = true;
            hasUnchecked = true;
            break;
        case Checked:
            hasChecked = true;
            break;
        case DisabledUnchecked:
        case Unsupported:
            hasUnchecked = true;
            ++disabledCount;
            break;
        case DisabledPartiallyChecked:
            hasChecked = true;
            hasUnchecked = true;
            ++disabledCount;
            break;
        case DisabledChecked:
            hasChecked = true;
            ++disabledCount;
            break;
    }
}

// A parent is disabled only when every row is. Example: 3 rows with Checked, DisabledChecked and
// Unchecked set both flags with disabledCount 1, giving PartiallyChecked. With no rows, 0 equals 0
// and no flag is set, giving DisabledUnchecked.
DefinitionCheckState MsgDefinitionModelMgr::DecideParentState(bool hasChecked, bool hasUnchecked, int rows,
                                                              int disabledCount)
{
    const bool disabled = disabledCount == rows;
    if (hasChecked && !hasUnchecked) {
        return disabled ? DisabledChecked : Checked;
    }
    if (hasChecked && hasUnchecked) {
        return disabled ? DisabledPartiallyChecked : PartiallyChecked;
    }
    return disabled ? DisabledUnchecked : Unchecked;
}

// Reads only the direct children's stored states, without recursing, so deeper levels must already
// be up to date; model must not be null.
DefinitionCheckState MsgDefinitionModelMgr::DeriveState(const QAbstractItemModel* model,
                                                        const QModelIndex& index) const
{
    bool hasChecked = false;
    bool hasUnchecked = false;
    int disabledCount = 0;
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        AnalysisItemState(GetCheckState(model, model->index(row, 0, index)), hasChecked, hasUnchecked, disabledCount);
    }
    return DecideParentState(hasChecked, hasUnchecked, rows, disabledCount);
}

// A top-level item has no parent item to derive, so its own state comes back.
DefinitionCheckState MsgDefinitionModelMgr::GetSiblingState(const QModelIndex& index) const
{
    const QAbstractItemModel* model = index.model();
    if (!index.isValid() || model == nullptr) {
        return Unchecked;
    }
    const QModelIndex parent = index.parent();
    if (!parent.isValid()) {
        return GetCheckState(model, index);
    }
    bool hasChecked = false;
    bool hasUnchecked = false;
    int disabledCount = 0;
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const DefinitionCheckState state = GetCheckState(model, model->index(row, 0, parent));
        // An enabled partial sibling settles the result early. A full scan would also give
        // PartiallyChecked, since both flags would be set and that sibling keeps disabledCount
        // below rows.
        if (state == PartiallyChecked) {
            return PartiallyChecked;
        }
        AnalysisItemState(state, hasChecked, hasUnchecked, disabledCount);
    }
    return DecideParentState(hasChecked, hasUnchecked, rows, disabledCount);
}

// Walks from the changed item up to its top-level ancestor, deriving each parent from its
// children; the invisible root gets nothing. An Unsupported ancestor keeps its state, but the walk
// still continues above it using its siblings' stored states.
void MsgDefinitionModelMgr::UpdateParentState(const QModelIndex& index)
{
    if (!index.isValid()) {
        LogMsgViewer(Tarn::Error, "Invalid index");
        return;
    }
    auto* model = const_cast<QAbstractItemModel*>(index.model());
    for (QModelIndex current = index; current.parent().isValid(); current = current.parent()) {
        SetCheckState(model, current.parent(), GetSiblingState(current));
    }
}

// Post-order: each field with children is rebuilt from its leaves before its own parent reads it,
// so one pass from the root repairs every level. The state derived for index itself is only
// returned, because the root has no item to store it.
DefinitionCheckState MsgDefinitionModelMgr::RecoverFields(QAbstractItemModel* model, const QModelIndex& index)
{
    if (model == nullptr || !IsUsableParent(index)) {
        LogMsgViewer(Tarn::Error, "Invalid model");
        return Unchecked;
    }
    bool hasChecked = false;
    bool hasUnchecked = false;
    int disabledCount = 0;
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, index);
        DefinitionCheckState state;
        if (model->rowCount(child) > 0) {
            state = RecoverFields(model, child);
            SetCheckState(model, child, state);
        } else {
            state = GetCheckState(model, child);
        }
        AnalysisItemState(state, hasChecked, hasUnchecked, disabledCount);
    }
    return DecideParentState(hasChecked, hasUnchecked, rows, disabledCount);
}

void MsgDefinitionModelMgr::SetTopicItemState(const QModelIndex& topicIndex, DefinitionCheckState state)
{
    if (!topicIndex.isValid()) {
        LogMsgViewer(Tarn::Error, "Invalid model");
        return;
    }
    SetCheckState(const_cast<QAbstractItemModel*>(topicIndex.model()), topicIndex, state);
}

// The topic row takes the state derived from the top-level rows of its field model; for example,
// all rows checked gives Checked.
void MsgDefinitionModelMgr::SetTopicItemState(const QModelIndex& topicIndex, const QAbstractItemModel* fieldModel)
{
    if (!topicIndex.isValid() || fieldModel == nullptr) {
        LogMsgViewer(Tarn::Error, "Invalid model of index");
        return;
    }
    SetCheckState(const_cast<QAbstractItemModel*>(topicIndex.model()), topicIndex,
                  DeriveState(fieldModel, QModelIndex()));
}

// Example, taking a column limit of 10 and a key-value limit of 50: with no array topic, the count
// asked for an empty topic name decides, so 9 gives FreeEdit, 10 gives KeyValueEdit and 50 gives
// KeyValueFull. With an array topic only that topic's count matters, and 10 gives TableFull.
DefinitionEditMode MsgDefinitionModelMgr::GetCurrentEditMode() const
{
    if (selectedArrayTopic.isEmpty()) {
        const int total = GetSelectedFieldCount(QString());
        if (total < maxTableColumns) {
            return FreeEdit;
        }
        return total < maxKeyValueCount ? KeyValueEdit : KeyValueFull;
    }
    return GetSelectedFieldCount(selectedArrayTopic) < maxTableColumns ? TableEdit : TableFull;
}

// Decided per topic. Under a table mode every topic but the array's is fully disabled. In
// KeyValueFull and TableFull only unchecked items are blocked, so checked ones can still be
// cleared.
DefinitionDisableType MsgDefinitionModelMgr::GetDisableType(const QString& topic) const
{
    switch (GetCurrentEditMode()) {
        case KeyValueEdit:
            return DisableAllArrays;
        case TableEdit:
            return topic == selectedArrayTopic ? DisableOtherArrays : DisableAll;
        case KeyValueFull:
            return DisableUnchecked;
        case TableFull:
            return topic == selectedArrayTopic ? DisableUnchecked : DisableAll;
        default:
            return DisableNone;
    }
}

// Decides only for items that are arrays, and is used to turn a whole subtree to DisableAll when
// its array may not be chosen. Under DisableOtherArrays the chosen array, matched by full name,
// stays open.
bool MsgDefinitionModelMgr::IsDisableArray(const QModelIndex& index, DefinitionDisableType type) const
{
    if (!IsArray(index)) {
        return false;
    }
    if (type == DisableAllArrays) {
        return true;
    }
    if (type == DisableOtherArrays) {
        return QString::fromStdString(GetItemFullName(index)) != selectedArrayName;
    }
    return false;
}

// Every call sets either the disabled or the enabled form, so the type alone decides enabledness
// and items freed by a looser type are re-enabled. Unsupported items are skipped.
void MsgDefinitionModelMgr::UpdateItemState(DefinitionDisableType type, QAbstractItemModel* model,
                                            const QModelIndex& index)
{
    if (model == nullptr || !index.isValid()) {
        return;
    }
    const DefinitionCheckState state = GetCheckState(model, index);
    if (state == Unsupported) {
        return;
    }
    bool disable = false;
    switch (type) {
        case DisableOtherArrays:
            // Under DisableOtherArrays an array leaf that is already checked stays usable, so it
            // can be cleared.
            disable = IsArray(model, index) && IsUncheckedState(state);
            break;
        case DisableAllArrays:
            disable = IsArray(model, index);
            break;
        case DisableUnchecked:
            disable = IsUncheckedState(state);
            break;
        case DisableAll:
            disable = true;
            break;
        default:
            break;
    }
    SetCheckState(model, index, disable ? DisabledForm(state) : EnabledForm(state));
}

// Recurses down to the leaves. Fields with children are not updated here and need RecoverFields
// afterwards to reflect their leaves. A disallowed array passes DisableAll to everything below it.
void MsgDefinitionModelMgr::UpdateAllItemState(DefinitionDisableType type, QAbstractItemModel* model,
                                               const QModelIndex& index)
{
    if (model == nullptr || !IsUsableParent(index)) {
        return;
    }
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, index);
        if (model->rowCount(child) > 0) {
            UpdateAllItemState(IsDisableArray(child, type) ? DisableAll : type, model, child);
        } else {
            UpdateItemState(type, model, child);
        }
    }
}

// Maps the mode to one disable type for the whole field tree, with FreeEdit leaving DisableNone so
// everything is enabled again. It then rebuilds every parent from the changed leaves.
void MsgDefinitionModelMgr::UpdateAllFieldStateForce(QAbstractItemModel* model)
{
    if (model == nullptr) {
        return;
    }
    DefinitionDisableType type = DisableNone;
    switch (GetCurrentEditMode()) {
        case KeyValueEdit:
            type = DisableAllArrays;
            break;
        case TableEdit:
            type = DisableOtherArrays;
            break;
        case KeyValueFull:
        case TableFull:
            type = DisableUnchecked;
            break;
        default:
            break;
    }
    UpdateAllItemState(type, model, QModelIndex());
    RecoverFields(model, QModelIndex());
}

// lastMode is the mode read before the change, so the tree is redone only when that change crossed
// a limit, e.g. FreeEdit to KeyValueEdit.
void MsgDefinitionModelMgr::UpdateAllFieldState(QAbstractItemModel* model, DefinitionEditMode lastMode)
{
    if (model != nullptr && GetCurrentEditMode() != lastMode) {
        UpdateAllFieldStateForce(model);
    }
}

// Topic rows follow the modes with their own types. Unlike in field trees, KeyValueEdit enables
// every topic here, and both table modes lock all topics but one.
void MsgDefinitionModelMgr::UpdateAllTopicStateForce(QAbstractItemModel* model, const QModelIndex& topicIndex)
{
    if (model == nullptr) {
        return;
    }
    switch (GetCurrentEditMode()) {
        case FreeEdit:
        case KeyValueEdit:
            UpdateAllItemState(DisableNone, model, QModelIndex());
            break;
        case KeyValueFull:
            UpdateAllItemState(DisableUnchecked, model, QModelIndex());
            break;
        case TableEdit:
        case TableFull: {
            // Only the topic of the array stays usable.
            const DefinitionCheckState kept = GetCheckState(model, topicIndex);
            UpdateAllItemState(DisableAll, model, QModelIndex());
            SetCheckState(model, topicIndex, kept);
            break;
        }
    }
}

void MsgDefinitionModelMgr::UpdateAllTopicState(QAbstractItemModel* model, DefinitionEditMode lastMode,
                                                const QModelIndex& topicIndex)
{
    if (model != nullptr && GetCurrentEditMode() != lastMode) {
        UpdateAllTopicStateForce(model, topicIndex);
    }
}

// Returns false when no array is chosen or its topic has no selection. Otherwise it returns true
// if LiesInArray places any selected field name inside the chosen array.
bool MsgDefinitionModelMgr::ArrayHasSelectedField() const
{
    auto found = selectedItemMap.find(selectedArrayTopic);
    if (selectedArrayName.isEmpty() || found == selectedItemMap.end() || !found->second) {
        return false;
    }
    const std::string arrayName = selectedArrayName.toStdString();
    for (const auto& field : *found->second) {
        if (LiesInArray(field.first, arrayName)) {
            return true;
        }
    }
    return false;
}

// Creates the topic's selection entry only for a check. Unchecking a topic with no entry changes
// neither the map nor the model.
DefinitionCheckState MsgDefinitionModelMgr::SetFieldStateInner(const QString& topic, DefinitionCheckState state,
                                                               QAbstractItemModel* model, const QModelIndex& index)
{
    auto entry = selectedItemMap.find(topic);
    if (state == Checked) {
        if (entry == selectedItemMap.end()) {
            entry = selectedItemMap.emplace(topic, std::make_shared<FieldTypeMap>()).first;
        }
    } else if (entry == selectedItemMap.end()) {
        return Unchecked;
    }
    if (!entry->second) {
        LogMsgViewer(Tarn::Error, "Invalid topic name of selected item map");
        return Unchecked;
    }
    // Read before the change, so UpdateAllFieldState can tell whether this one field crossed a
    // limit.
    const DefinitionEditMode mode = GetCurrentEditMode();
    SetCheckState(model, index, state);
    const std::string fullName = GetItemFullName(index);
    if (state == Checked) {
        // The selection maps full name to full type. emplace leaves an existing entry unchanged,
        // so checking the same name again keeps its first type.
        entry->second->emplace(fullName, GetItemFullType(index));
    } else {
        entry->second->erase(fullName);
        // An emptied topic is removed from the map, so only topics with selected fields have
        // entries.
        if (entry->second->empty()) {
            selectedItemMap.erase(entry);
        }
    }
    // Parents are updated first, then the mode-driven pass runs, and that pass itself ends with
    // RecoverFields over the whole tree.
    UpdateParentState(index);
    UpdateAllFieldState(model, mode);
    return state;
}

// Applies state to each enabled direct row, recursing through fields with children, and returns
// the state derived for index from the results. Example: checking a field whose rows are leaf a,
// array b and leaf c checks a and c, leaves b unchecked and returns PartiallyChecked.
DefinitionCheckState MsgDefinitionModelMgr::ApplyToRows(const QString& topic, DefinitionCheckState state,
                                                        QAbstractItemModel* model, const QModelIndex& index)
{
    bool hasChecked = false;
    bool hasUnchecked = false;
    int disabledCount = 0;
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, index);
        DefinitionCheckState childState = GetCheckState(model, child);
        // Enabled is asked just before each child, so a bulk check stops at a limit. An
        // array is chosen only by checking it or a field in it, never in bulk.
        if (IsItemEnable(model, child) && !(state == Checked && IsArray(model, child))) {
            // Leaves go through SetFieldStateInner one by one. Each call updates the selection,
            // its parents and the edit mode before the next row is read.
            childState = model->rowCount(child) > 0 ? SetSubFieldStateInner(topic, state, model, child)
                                                    : SetFieldStateInner(topic, state, model, child);
        }
        AnalysisItemState(childState, hasChecked, hasUnchecked, disabledCount);
    }
    return DecideParentState(hasChecked, hasUnchecked, rows, disabledCount);
}

DefinitionCheckState MsgDefinitionModelMgr::SetSubFieldStateInner(const QString& topic, DefinitionCheckState state,
                                                                  QAbstractItemModel* model, const QModelIndex& index)
{
    // An Unsupported field is not walked and reports Unchecked to its parent.
    if (GetCheckState(model, index) == Unsupported) {
        return Unchecked;
    }
    return ApplyToRows(topic, state, model, index);
}

void MsgDefinitionModelMgr::ReleaseArrayIfEmpty(QAbstractItemModel* model, const QModelIndex& arrayIndex)
{
    // Decided on the selection rather than on the array item's state: after the edit mode
    // changed the item may read DisabledUnchecked, and a keyword filter may hide checked
    // leaves of the array from the item's state.
    if (!arrayIndex.isValid() || QString::fromStdString(GetItemFullName(arrayIndex)) != selectedArrayName ||
        ArrayHasSelectedField()) {
        return;
    }
    // Read before clearing the array, so leaving a table mode re-enables the other arrays.
    const DefinitionEditMode mode = GetCurrentEditMode();
    SetSelectedArray(QString(), QString());
    UpdateAllFieldState(model, mode);
}

// Only Checked and Unchecked are accepted. When GetSelectedArrayIdx gives a valid array for the
// leaf, checking first chooses that array, marks its item Checked and reapplies the mode, so the
// leaf is checked under the table rules.
DefinitionCheckState MsgDefinitionModelMgr::SetFieldState(const QString& topic, DefinitionCheckState state,
                                                          QAbstractItemModel* model, const QModelIndex& index)
{
    if ((state != Unchecked && state != Checked) || model == nullptr || !index.isValid()) {
        LogMsgViewer(Tarn::Error, "Invalid index, check state or model");
        return Unchecked;
    }
    const QModelIndex arrayIndex = GetSelectedArrayIdx(index);
    if (state == Checked) {
        if (arrayIndex.isValid()) {
            const DefinitionEditMode mode = GetCurrentEditMode();
            SetSelectedArray(topic, QString::fromStdString(GetItemFullName(arrayIndex)));
            SetCheckState(model, arrayIndex, Checked);
            UpdateAllFieldState(model, mode);
        }
        return SetFieldStateInner(topic, Checked, model, index);
    }
    // Unchecked first, so ReleaseArrayIfEmpty sees the selection without this leaf.
    const DefinitionCheckState result = SetFieldStateInner(topic, Unchecked, model, index);
    ReleaseArrayIfEmpty(model, arrayIndex);
    return result;
}

// Follows the same flow as SetFieldState for a field with children, except that the array item's
// own state is not written directly here.
DefinitionCheckState MsgDefinitionModelMgr::SetSubFieldState(const QString& topic, DefinitionCheckState state,
                                                             QAbstractItemModel* model, const QModelIndex& index)
{
    if ((state != Unchecked && state != Checked) || model == nullptr || !index.isValid()) {
        LogMsgViewer(Tarn::Error, "Invalid data model, index or check state");
        return Unchecked;
    }
    QModelIndex arrayIndex = GetSelectedArrayIdx(index);
    if (state == Checked) {
        if (arrayIndex.isValid()) {
            const DefinitionEditMode mode = GetCurrentEditMode();
            SetSelectedArray(topic, QString::fromStdString(GetItemFullName(arrayIndex)));
            UpdateAllFieldState(model, mode);
        }
        return SetSubFieldStateInner(topic, Checked, model, index);
    }
    // contains is a plain substring test on full names, so any field whose full name appears
    // inside the chosen array's name qualifies.
    if (!arrayIndex.isValid() && !selectedArrayName.isEmpty() &&
        selectedArrayName.contains(QString::fromStdString(GetItemFullName(index)))) {
        // The selected array lies below the clicked field.
        arrayIndex = FindArrayIndex(model, index);
    }
    // Unchecked before ReleaseArrayIfEmpty, which then reads the trimmed selection.
    const DefinitionCheckState result = SetSubFieldStateInner(topic, Unchecked, model, index);
    ReleaseArrayIfEmpty(model, arrayIndex);
    return result;
}

// Applies state to every top-level row of the field model, under the same enabled and array rules
// as ApplyToRows.
DefinitionCheckState MsgDefinitionModelMgr::SetAllSubFieldState(const QString& topic, DefinitionCheckState state,
                                                                QAbstractItemModel* model)
{
    if ((state != Unchecked && state != Checked) || model == nullptr) {
        LogMsgViewer(Tarn::Error, "Invalid data model, index or check state");
        return Unchecked;
    }
    const DefinitionCheckState result = ApplyToRows(topic, state, model, QModelIndex());
    // A keyword filter may have kept checked fields of the array out of reach: the array
    // stays chosen while the selection holds any of them.
    if (state == Unchecked && topic == selectedArrayTopic && !ArrayHasSelectedField()) {
        const DefinitionEditMode mode = GetCurrentEditMode();
        SetSelectedArray(QString(), QString());
        UpdateAllFieldState(model, mode);
    }
    return result;
}

// Rebuilds leaf states from the topic's selection. A leaf is Checked only if its full name is
// selected with the same full type, so a field whose type changed comes back unchecked. Parent
// states are not recomputed here.
void MsgDefinitionModelMgr::RecoverFieldItems(const QString& topic, DefinitionDisableType type,
                                              QAbstractItemModel* model, const QModelIndex& index)
{
    if (model == nullptr || !IsUsableParent(index)) {
        LogMsgViewer(Tarn::Error, "Invalid model");
        return;
    }
    auto entry = selectedItemMap.find(topic);
    const FieldTypeMap* fields = entry != selectedItemMap.end() ? entry->second.get() : nullptr;
    const int rows = model->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, index);
        if (model->rowCount(child) > 0) {
            RecoverFieldItems(topic, IsDisableArray(child, type) ? DisableAll : type, model, child);
            continue;
        }
        DefinitionCheckState state = Unchecked;
        if (fields != nullptr) {
            auto found = fields->find(GetItemFullName(child));
            if (found != fields->end() && found->second == GetItemFullType(child)) {
                state = Checked;
            }
        }
        // Written in enabled form first, which drops any earlier disabled form; UpdateItemState
        // then disables it again if the type requires. Unsupported leaves are skipped by both
        // calls.
        SetCheckState(model, child, state);
        UpdateItemState(type, model, child);
    }
}

}  // namespace tarnview
