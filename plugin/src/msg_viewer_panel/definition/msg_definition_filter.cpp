/*
 * Holds both the shared helper and the keyword filter model. The helper is one static instance
 * reached through Get(), and each filter model takes a distinct key from it at construction.
 * SetKeyword empties that key's record before refiltering, and filterAcceptsRow refills it with
 * every ancestor kept only for a matching descendant. GetExpandList reads the record back, so the
 * list is complete only after filtering has run.
 */
#include "msg_viewer_panel/definition/msg_definition_filter.h"

namespace tarnview {

MsgDefinitionHelper* MsgDefinitionHelper::Get()
{
    // Function-local static: it is built on the first call and shared by every later caller.
    static MsgDefinitionHelper instance;
    return &instance;
}

void MsgDefinitionHelper::SaveItemCheckState(const QModelIndex& index)
{
    // Each call overwrites the value, so GetItemCheckState returns the state of the last index
    // saved.
    itemCheckState = index.model() != nullptr ? index.data(DefinitionCheckStateRole).toInt() : 0;
}

DefinitionCheckState MsgDefinitionHelper::GetItemCheckState() const
{
    return static_cast<DefinitionCheckState>(itemCheckState);
}

unsigned long MsgDefinitionHelper::GetFilterKey()
{
    return nextFilterKey++;
}

void MsgDefinitionHelper::ResetExpand(unsigned long key)
{
    expandRowMap[key].clear();
}

void MsgDefinitionHelper::SaveFilterRow(unsigned long key, const QModelIndex& index)
{
    // The inner map works as an ordered set: saving the same index twice keeps one entry.
    expandRowMap[key].emplace(index, true);
}

void MsgDefinitionHelper::GetExpandList(unsigned long key, std::vector<QModelIndex>& out) const
{
    auto found = expandRowMap.find(key);
    if (found == expandRowMap.end()) {
        return;
    }
    for (const auto& entry : found->second) {
        out.push_back(entry.first);
    }
}

MsgDefinitionFilterModel::MsgDefinitionFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent), filterKey(MsgDefinitionHelper::Get()->GetFilterKey())
{
}

MsgDefinitionFilterModel::~MsgDefinitionFilterModel() = default;

void MsgDefinitionFilterModel::SetKeyword(const QString& keyword)
{
    // The record is cleared first because setFilterFixedString reruns filterAcceptsRow, which
    // records the rows anew.
    MsgDefinitionHelper::Get()->ResetExpand(filterKey);
    setFilterFixedString(keyword);
}

void MsgDefinitionFilterModel::GetExpandList(std::vector<QModelIndex>& out) const
{
    MsgDefinitionHelper::Get()->GetExpandList(filterKey, out);
}

bool MsgDefinitionFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)) {
        return true;
    }
    const QAbstractItemModel* source = sourceModel();
    if (source == nullptr) {
        return false;
    }
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    const int rows = source->rowCount(index);
    for (int row = 0; row < rows; ++row) {
        if (filterAcceptsRow(row, index)) {
            // Kept only for a descendant: the view expands it to show the match.
            MsgDefinitionHelper::Get()->SaveFilterRow(filterKey, index);
            return true;
        }
    }
    return false;
}

}  // namespace tarnview
