/*
 * Keyword filter that keeps the ancestors of matches visible. It shares its expansion record with
 * the helper under the key it took at construction.
 */
#include "msg_viewer_panel/definition/msg_definition_filter_model.h"

#include "msg_viewer_panel/definition/msg_definition_helper.h"

namespace tarnview {

MsgDefinitionFilterModel::MsgDefinitionFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent), filterKey(MsgDefinitionHelper::Get()->GetFilterKey())
{
}

MsgDefinitionFilterModel::~MsgDefinitionFilterModel() = default;

void MsgDefinitionFilterModel::SetKeyword(const QString& keyword)
{
    // The reset must come before setFilterFixedString, because refiltering records the kept
    // ancestors again.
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
        // The recursion records every level of a chain. For a > b > c where only c matches, c is
        // accepted without a record, then b and then a record themselves. The search stops at the
        // first accepted child.
        if (filterAcceptsRow(row, index)) {
            // Kept only for a descendant: the view expands it to show the match.
            MsgDefinitionHelper::Get()->SaveFilterRow(filterKey, index);
            return true;
        }
    }
    return false;
}

}  // namespace tarnview
