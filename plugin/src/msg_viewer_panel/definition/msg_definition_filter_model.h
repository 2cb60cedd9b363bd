#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_FILTER_MODEL_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_FILTER_MODEL_H

#include <vector>

#include <QModelIndex>
#include <QSortFilterProxyModel>
#include <QString>

namespace tarnview {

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
