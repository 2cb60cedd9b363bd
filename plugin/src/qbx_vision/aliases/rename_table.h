#ifndef TARNVIEW_QBX_VISION_ALIASES_RENAME_TABLE_H
#define TARNVIEW_QBX_VISION_ALIASES_RENAME_TABLE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QPoint>
#include <QString>
#include <QTableView>

#include "qbx_vision/aliases/rename_data.h"

class Label;
class ScrollBar;

namespace tarnview {

// Row index -> top-left corner of the row's warning icon (viewport coordinates) and the
// row's warning text.
using WarningIconMap = std::map<int32_t, std::pair<QPoint, QString>>;

// The camera topics and their aliases as a two-column table ("Topics", "Custom Name"),
// one row per entry of the alias store in byte order of the topic keys; only the alias
// column can be edited. Every committed edit rebuilds the store's table, whose signal
// resets the model, so views read all rows again. GUI thread only.
class RenameTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RenameTableModel(QObject* parent = nullptr);

    void InitConnection();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::vector<std::string> GetDefaultAlias() const;
    // Refills the store from the master and the file. Aliases that the file holds but the
    // store's checks cleared (too long, shared) are put back with the file's text, so that
    // the dialog shows them marked rather than erasing them at the next save.
    void InitRenameData();
    // False when the file could not be written.
    bool WriteRenameData();
    // The warnings the file's own aliases carry: the length warning for aliases over 30
    // characters, the duplicate warning (with the duplicate sets) for shared ones.
    void ObtainFileWarnings(RenameData::WarningMap& warnings, RenameData::DuplicateSets& duplicates) const;
    void VerifyDuplicateNameValidity(int32_t row, const std::string& name, RenameData::WarningMap& warnings,
                                     RenameData::DuplicateSets& duplicates) const;
    // The alias file's path, for messages.
    std::string AliasFilePath() const { return aliasData.AliasFilePath(); }

public slots:
    void UpdateData();

private:
    int32_t columnNumber = 2;
    RenameData aliasData;
};

// The rename table with the kit's scroll bar and, over the warning icon that the alias
// editor paints into a cell, the warning text as the kit's tool tip. GUI thread only.
class RenameTableView : public QTableView {
    Q_OBJECT
public:
    explicit RenameTableView(QWidget* parent = nullptr);

    void InitTableView();
    void InitToolTipsLabel();

    bool eventFilter(QObject* object, QEvent* event) override;

    // For tests: the label that carries the tool tip.
    Label* HoverLabel() const { return hoverLabel; }

public slots:
    void SetWarningInfo(const tarnview::WarningIconMap& positions);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ScrollBar* scrollBar = nullptr;
    Label* hoverLabel = nullptr;
    WarningIconMap posText;
};

} // namespace tarnview

Q_DECLARE_METATYPE(tarnview::WarningIconMap)

#endif
