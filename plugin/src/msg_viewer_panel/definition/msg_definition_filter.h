#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_FILTER_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_FILTER_H

#include <map>
#include <vector>

#include <QModelIndex>
#include <QSortFilterProxyModel>
#include <QString>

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

// Filters a field tree by a keyword on its filter texts and keeps every ancestor of a
// matching row visible; the ancestors kept only for a descendant are recorded for
// expansion under this model's own key.
class MsgDefinitionFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit MsgDefinitionFilterModel(QObject* parent = nullptr);
    ~MsgDefinitionFilterModel() override;

    // Empties the record, then filters by keyword as a fixed string.
    void SetKeyword(const QString& keyword);
    // The recorded source-model indexes, appended to out.
    void GetExpandList(std::vector<QModelIndex>& out) const;
    unsigned long GetFilterKey() const { return filterKey; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const unsigned long filterKey;
};

}  // namespace tarnview

#endif
