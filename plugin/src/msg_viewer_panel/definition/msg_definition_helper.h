#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_HELPER_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_HELPER_H

#include <map>
#include <vector>

#include <QModelIndex>

#include "msg_viewer_panel/definition/msg_definition_types.h"

namespace tarnview {

// Process-wide companion of the definition trees (GUI thread only, not locked):
// carries an item's definition check state from the start of its painting to the
// drawing of its check box, hands out keys for keyword filters, and keeps per key
// the rows a filter showed only for a matching descendant.
class MsgDefinitionHelper {
public:
    static MsgDefinitionHelper* Get();

    // Remembers the index's DefinitionCheckStateRole (0 for an index without model).
    void SaveItemCheckState(const QModelIndex& index);
    DefinitionCheckState GetItemCheckState() const;
    // 0, 1, 2, ... in the order of the calls.
    unsigned long GetFilterKey();
    void ResetExpand(unsigned long key);
    void SaveFilterRow(unsigned long key, const QModelIndex& index);
    // Appends the key's indexes in index order; out is not cleared.
    void GetExpandList(unsigned long key, std::vector<QModelIndex>& out) const;

private:
    MsgDefinitionHelper() = default;

    int itemCheckState = 0;
    std::map<unsigned long, std::map<QModelIndex, bool>> expandRowMap;
    unsigned long nextFilterKey = 0;
};

}  // namespace tarnview

#endif
