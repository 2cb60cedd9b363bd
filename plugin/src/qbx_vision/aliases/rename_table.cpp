/*
 * Implements the rename dialog's table. The model exposes RenameData's tableData as two columns
 * and writes committed edits straight into topicAlias, which rebuilds the table and resets the
 * model. It also collects the file's warnings and updates duplicate records for the delegate. The
 * view hides and shows a kit label as a tool tip over each row's warning icon, using the positions
 * handed to SetWarningInfo.
 */
#include "qbx_vision/aliases/rename_table.h"

#include <QEvent>
#include <QMouseEvent>

#include "ui_kit/label.h"
#include "ui_kit/scroll_bar.h"

namespace tarnview {

namespace {
// Matches the delegate's 16-pixel warning icon.
const int kIconSize = 16;
// The label sits below the icon's point by this much: the point is in viewport
// coordinates, the label is a child of the view, whose header is 28 high.
const int kLabelYOffset = 29;
} // namespace

RenameTableModel::RenameTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void RenameTableModel::InitConnection()
{
    // Needs to be called before InitRenameData; otherwise the first table build resets no model.
    connect(&aliasData, &RenameData::UpdateDisplayModel, this, &RenameTableModel::UpdateData);
}

void RenameTableModel::UpdateData()
{
    // Nothing changes between the two calls: the store already holds the new rows, and the reset
    // makes views read them all again.
    beginResetModel();
    endResetModel();
}

int RenameTableModel::rowCount(const QModelIndex& /*parent*/) const
{
    return static_cast<int>(aliasData.tableData.size());
}

int RenameTableModel::columnCount(const QModelIndex& /*parent*/) const
{
    return columnNumber;
}

QVariant RenameTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0 ||
        index.column() >= columnNumber) {
        return QVariant();
    }
    const auto& row = aliasData.tableData[static_cast<size_t>(index.row())];
    const size_t column = static_cast<size_t>(index.column());
    if (column >= row.size()) {
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        // The alias column has no display text because the delegate paints it itself from
        // EditRole.
        return index.column() == 0 ? QVariant(QString::fromUtf8(row[0].c_str())) : QVariant();
    }
    if (role == Qt::EditRole) {
        return QString::fromUtf8(row[column].c_str());
    }
    return QVariant();
}

bool RenameTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Ignored cases still report success.
    if (role != Qt::EditRole) {
        return true;
    }
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return true;
    }
    // The topic comes from column 0 whatever column was edited; flags keeps edits to column 1. The
    // reference points into tableData, so it cannot be used after SetTableData rebuilds it.
    const std::string& topic = aliasData.tableData[static_cast<size_t>(index.row())][0];
    aliasData.topicAlias[topic] = value.toString().toUtf8().toStdString();
    // Rebuilds the table and emits the reset, so the edit is visible but not yet saved to the
    // file.
    aliasData.SetTableData();
    return true;
}

QVariant RenameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole) {
        if (orientation == Qt::Horizontal && section >= 0 &&
            static_cast<size_t>(section) < aliasData.headerTitles.size()) {
            return QString::fromUtf8(aliasData.headerTitles[static_cast<size_t>(section)].c_str());
        }
        return QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RenameTableModel::flags(const QModelIndex& index) const
{
    // Only the alias column can be selected, edited or dropped on.
    if (index.column() == 1) {
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled;
}

std::vector<std::string> RenameTableModel::GetDefaultAlias() const
{
    return aliasData.defaultAlias;
}

void RenameTableModel::InitRenameData()
{
    aliasData.InitRenameData();
    // Nothing was cleared, so the table built by InitRenameData already matches the file.
    if (aliasData.clearedFileAlias.empty()) {
        return;
    }
    for (const auto& entry : aliasData.clearedFileAlias) {
        // Puts the file's text back so the warning is shown rather than an empty name being saved.
        aliasData.topicAlias[entry.first] = entry.second;
    }
    aliasData.SetTableData();
}

bool RenameTableModel::WriteRenameData()
{
    return aliasData.WriteRenameData();
}

void RenameTableModel::ObtainFileWarnings(RenameData::WarningMap& warnings,
                                          RenameData::DuplicateSets& duplicates) const
{
    // Row numbers follow topicAlias's key order, the same order as tableData rows, so they match
    // the view's rows.
    int32_t row = 0;
    for (const auto& entry : aliasData.topicAlias) {
        const std::string lengthWarning = aliasData.VerifyLengthValidity(entry.second);
        // A too-long alias gets only the length warning and is not checked for duplicates.
        if (!lengthWarning.empty()) {
            warnings[row] = QString::fromStdString(lengthWarning);
        } else {
            aliasData.RecordCurrentItemDuplicateName(row, entry.second, warnings, duplicates);
        }
        ++row;
    }
}

void RenameTableModel::VerifyDuplicateNameValidity(int32_t row, const std::string& name,
                                                   RenameData::WarningMap& warnings,
                                                   RenameData::DuplicateSets& duplicates) const
{
    // Order: link the row to rows with the same name, unlink it everywhere if it got no warning,
    // then rebuild every warning from the sets. The caller clears the row's old record first (the
    // delegate's ClearWarningRecord).
    aliasData.RecordCurrentItemDuplicateName(row, name, warnings, duplicates);
    aliasData.RemoveCorrespondItemDuplicateName(row, warnings, duplicates);
    aliasData.RefreshDuplicateNameRecord(warnings, duplicates);
}

RenameTableView::RenameTableView(QWidget* parent)
    : QTableView(parent), scrollBar(new ScrollBar(this)), hoverLabel(new Label(this))
{
}

void RenameTableView::InitTableView()
{
    // The kit's scroll bar replaces the view's own.
    setVerticalScrollBar(scrollBar);
    setMouseTracking(true);
    InitToolTipsLabel();
    // The viewport receives the mouse Leave event, so the filter is installed there rather than on
    // the view.
    viewport()->installEventFilter(this);
}

void RenameTableView::InitToolTipsLabel()
{
    hoverLabel->setFixedSize(kIconSize, kIconSize);
    hoverLabel->hide();
    hoverLabel->HideToolTip();
    hoverLabel->setAttribute(Qt::WA_TranslucentBackground);
}

void RenameTableView::SetWarningInfo(const WarningIconMap& positions)
{
    posText = positions;
}

bool RenameTableView::eventFilter(QObject* object, QEvent* event)
{
    if (object == viewport() && event->type() == QEvent::Leave) {
        hoverLabel->hide();
        hoverLabel->HideToolTip();
    }
    return QObject::eventFilter(object, event);
}

void RenameTableView::mouseMoveEvent(QMouseEvent* event)
{
    // Hidden on every move; it is shown again only while the pointer is inside an icon.
    hoverLabel->hide();
    hoverLabel->HideToolTip();
    const QPoint position = event->localPos().toPoint();
    // rowAt gives -1 below the last row, and operator[] adds a default entry there. A row without
    // an icon gets a corner at (0,0) and empty text, so it can match but never shows a tip.
    const int32_t row = rowAt(position.y());
    auto& entry = posText[row];
    const QPoint& corner = entry.first;
    if (position.x() >= corner.x() && position.x() <= corner.x() + kIconSize - 1 && position.y() >= corner.y() &&
        position.y() <= corner.y() + kIconSize - 1) {
        hoverLabel->SetToolTip(entry.second);
        hoverLabel->hide();
        hoverLabel->HideToolTip();
        // Moved into view coordinates: the icon's viewport point plus the header offset.
        hoverLabel->move(corner.x(), corner.y() + kLabelYOffset);
        if (!entry.second.isEmpty()) {
            hoverLabel->ShowToolTip();
        }
    }
}

} // namespace tarnview
