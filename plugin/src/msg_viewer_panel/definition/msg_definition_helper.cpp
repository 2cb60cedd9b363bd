/*
 * Single process-wide state holder for the definition trees. It keeps the check state of the last
 * item saved, a rising counter of filter keys, and per key an ordered set of indexes to expand.
 */
#include "msg_viewer_panel/definition/msg_definition_helper.h"

namespace tarnview {

MsgDefinitionHelper* MsgDefinitionHelper::Get()
{
    static MsgDefinitionHelper instance;
    return &instance;
}

void MsgDefinitionHelper::SaveItemCheckState(const QModelIndex& index)
{
    itemCheckState = index.model() != nullptr ? index.data(DefinitionCheckStateRole).toInt() : 0;
}

DefinitionCheckState MsgDefinitionHelper::GetItemCheckState() const
{
    // The stored int is cast unchecked, so it is only as valid as the role value that was saved.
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
    expandRowMap[key].emplace(index, true);
}

void MsgDefinitionHelper::GetExpandList(unsigned long key, std::vector<QModelIndex>& out) const
{
    auto found = expandRowMap.find(key);
    // An unknown key leaves out as it was.
    if (found == expandRowMap.end()) {
        return;
    }
    for (const auto& entry : found->second) {
        out.push_back(entry.first);
    }
}

}  // namespace tarnview
