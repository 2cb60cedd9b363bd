/*
 * Builds the check-box trees of the evaluation dialog and keeps their choice and result state.
 * Initialize makes one tree per decoder kind from the helper tables: a decoder row over one row
 * per format. A click on a decoder row pushes its state down to its format rows, and a click on a
 * format row rolls the state up to the decoder row; either way the widget emits whether anything
 * is ticked. InitDecodeBoxState then enables the available kinds, fills in their stored counts,
 * and greys out the rest and drops them from decoderItems. Later, UpdateEvaluateQueue turns the
 * ticked rows into (decoder, format) pairs, and UpdateDecodePerformanceState writes a count or a
 * state into one row.
 */
#include "qbx_vision/evaluation/evaluate_select_widget.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace tarnview {

EvaluateSelectWidget::EvaluateSelectWidget(QWidget* parent) : QWidget(parent)
{
}

EvaluateSelectWidget::~EvaluateSelectWidget()
{
    // The dialog body moved the trees into its own layout, so they may belong to another
    // parent by now: they go here, explicitly.
    for (auto& tree : decoderWidgets) {
        delete tree.second;
    }
    decoderWidgets.clear();
    // The rows in decoderItems belonged to the trees just deleted, so only the pointers are
    // dropped here.
    decoderItems.clear();
}

void EvaluateSelectWidget::Initialize()
{
    // decoderNames is a std::map, so trees are built in ascending decoder kind order;
    // decoderItemNames.at throws for a kind that has no object name.
    for (const auto& decoder : tables.decoderNames) {
        auto* tree = new QTreeWidget(this);
        auto* decoderRow = new QTreeWidgetItem(tree);
        tree->setObjectName(tables.decoderItemNames.at(decoder.first));
        tree->setHeaderHidden(true);
        tree->setFrameShape(QFrame::NoFrame);
        tree->setColumnCount(columnCount);
        tree->setColumnWidth(nameColumn, nameColumnWidth);
        tree->setFocusPolicy(Qt::NoFocus);
        tree->setSelectionMode(QAbstractItemView::NoSelection);
        InitDecodeModeItem(decoderRow, decoder.first, decoder.second);
        for (const auto& format : tables.formatTexts) {
            // Format rows are appended in ascending format key order, so a row's child index
            // equals its format value (0 and 1). SetDecodeRecord and UpdateDecodePerformanceState
            // index rows by that.
            InitDecodeFormatItem(new QTreeWidgetItem(decoderRow), format.first, format.second);
        }
        // Rows are expanded once, after all children exist, and cannot be collapsed afterwards.
        tree->setItemsExpandable(false);
        tree->expandAll();
        connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { UpdateTreeItemState(item); });
        decoderWidgets[decoder.first] = tree;
    }
}

void EvaluateSelectWidget::InitDecodeModeItem(QTreeWidgetItem* item, int decoderType, const std::string& text)
{
    item->setText(nameColumn, QString::fromStdString(text));
    item->setFont(nameColumn, decoderFont);
    item->setCheckState(nameColumn, Qt::Unchecked);
    // The decoder kind stored under Qt::UserRole is what UpdateEvaluateQueue reads back into the
    // queue.
    item->setData(nameColumn, Qt::UserRole, decoderType);
    decoderItems[decoderType] = item;
}

void EvaluateSelectWidget::InitDecodeFormatItem(QTreeWidgetItem* item, int formatType, const std::string& text)
{
    item->setText(nameColumn, QString::fromStdString(text));
    item->setFont(nameColumn, formatFont);
    item->setCheckState(nameColumn, Qt::Unchecked);
    item->setData(nameColumn, Qt::UserRole, formatType);
    item->setTextAlignment(resultColumn, Qt::AlignRight);
    item->setFont(resultColumn, formatFont);
}

void EvaluateSelectWidget::UpdateTreeItemState(QTreeWidgetItem* item)
{
    // Disabled rows ignore clicks; this covers unavailable kinds, and every row while
    // UpdateDecodeBoxEnableState(false) is in force.
    if (item == nullptr || !(item->flags() & Qt::ItemIsEnabled)) {
        return;
    }
    // A decoder row copies its own state onto every format row; a format row instead has its
    // decoder row recomputed from its siblings.
    if (item->childCount() > 0) {
        const Qt::CheckState state = item->checkState(nameColumn);
        for (int i = 0; i < item->childCount(); ++i) {
            item->child(i)->setCheckState(nameColumn, state);
        }
    } else {
        UpdateParentItem(item);
    }
    emit DecodeBoxStateChanged(IsCheckedItem());
}

void EvaluateSelectWidget::UpdateParentItem(QTreeWidgetItem* item)
{
    QTreeWidgetItem* parent = item->parent();
    if (parent == nullptr) {
        return;
    }
    int checked = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->checkState(nameColumn) == Qt::Checked) {
            ++checked;
        }
    }
    // Example with two format rows, one of them ticked: checked is 1, which is neither 0 nor 2, so
    // the decoder row becomes PartiallyChecked.
    if (checked == 0) {
        parent->setCheckState(nameColumn, Qt::Unchecked);
    } else if (checked == parent->childCount()) {
        parent->setCheckState(nameColumn, Qt::Checked);
    } else {
        parent->setCheckState(nameColumn, Qt::PartiallyChecked);
    }
}

bool EvaluateSelectWidget::IsCheckedItem() const
{
    for (const auto& row : decoderItems) {
        // A partially checked decoder row counts as a choice, so a single ticked format is enough.
        if (row.second->checkState(nameColumn) != Qt::Unchecked) {
            return true;
        }
    }
    return false;
}

void EvaluateSelectWidget::SetDecodeBoxState(QTreeWidgetItem* item, bool enable)
{
    Qt::ItemFlags flags = item->flags();
    // Only ItemIsEnabled changes; the checkable flag and the other flags are kept.
    flags.setFlag(Qt::ItemIsEnabled, enable);
    item->setFlags(flags);
}

void EvaluateSelectWidget::UpdateDecodeBoxEnableState(bool enable)
{
    // Only the kinds still in decoderItems are touched, so greyed-out kinds stay disabled when the
    // rows are enabled again.
    for (const auto& row : decoderItems) {
        SetDecodeBoxState(row.second, enable);
        for (int i = 0; i < row.second->childCount(); ++i) {
            SetDecodeBoxState(row.second->child(i), enable);
        }
    }
}

void EvaluateSelectWidget::InitDecodeBoxEnable(QTreeWidgetItem* decoderRow)
{
    SetDecodeBoxState(decoderRow, true);
    for (int i = 0; i < decoderRow->childCount(); ++i) {
        QTreeWidgetItem* formatRow = decoderRow->child(i);
        SetDecodeBoxState(formatRow, true);
        formatRow->setTextAlignment(resultColumn, Qt::AlignRight);
        formatRow->setFont(resultColumn, formatFont);
    }
}

void EvaluateSelectWidget::InitDecodeBoxDisable(QTreeWidgetItem* decoderRow)
{
    SetDecodeBoxState(decoderRow, false);
    for (int i = 0; i < decoderRow->childCount(); ++i) {
        QTreeWidgetItem* formatRow = decoderRow->child(i);
        SetDecodeBoxState(formatRow, false);
        formatRow->setText(resultColumn, tables.stateTexts.at(STATE_NOT_SUPPORTED));
        formatRow->setTextAlignment(resultColumn, Qt::AlignRight);
        formatRow->setFont(resultColumn, formatFont);
    }
}

void EvaluateSelectWidget::InitDecodeBoxState(const std::map<int, bool>& devices,
                                              const std::map<int, std::map<int, int>>& records)
{
    // A kind that is missing from devices keeps its rows exactly as Initialize left them.
    for (const auto& device : devices) {
        const auto row = decoderItems.find(device.first);
        if (row == decoderItems.end()) {
            continue;  // a kind without a tree, or one already taken out
        }
        if (device.second) {
            InitDecodeBoxEnable(row->second);
            SetDecodeRecord(row->second, device.first, records);
        } else {
            InitDecodeBoxDisable(row->second);
            // Once erased, the kind is skipped by enabling, queueing, result updates and
            // IsCheckedItem, and a repeated call hits the continue above.
            decoderItems.erase(row);
        }
    }
}

void EvaluateSelectWidget::SetDecodeRecord(QTreeWidgetItem* decoderRow, int decoderType,
                                           const std::map<int, std::map<int, int>>& records)
{
    const auto found = records.find(decoderType);
    // A kind with no stored records gets an empty map, so every one of its formats shows Not
    // Evaluated.
    const std::map<int, int> formats = found != records.end() ? found->second : std::map<int, int>();
    for (int i = 0; i < decoderRow->childCount(); ++i) {
        QTreeWidgetItem* formatRow = decoderRow->child(i);
        // The child index is used as the format key of the record.
        const auto value = formats.find(i);
        // Read unsigned, so negative states fall out with the counts above 14.
        if (value != formats.end() && static_cast<unsigned int>(value->second) <= 14U) {
            formatRow->setForeground(resultColumn, resultColor);
            // For example, a stored 6 shows as "6 channels": decimal, with no field padding.
            formatRow->setText(resultColumn, QString("%1 channels").arg(value->second, 0, numberBase));
        } else {
            formatRow->setText(resultColumn, tables.stateTexts.at(STATE_NOT_EVALUATED));
        }
        formatRow->setTextAlignment(resultColumn, Qt::AlignRight);
        formatRow->setFont(resultColumn, formatFont);
    }
}

void EvaluateSelectWidget::UpdateDecodePerformanceState(int decoderType, int formatType, int channels)
{
    const auto row = decoderItems.find(decoderType);
    // An unknown or removed kind, or a format index outside its rows, changes nothing.
    if (row == decoderItems.end() || formatType < 0 || formatType >= row->second->childCount()) {
        return;
    }
    QTreeWidgetItem* formatRow = row->second->child(formatType);
    // Counts and STATE_EVALUATING (-1) are shown in the result colour; Not Evaluated (-2) and Not
    // Supported (-3) are shown in grey.
    formatRow->setForeground(resultColumn, channels >= STATE_EVALUATING ? resultColor : greyColor);
    if (channels >= 0) {
        formatRow->setText(resultColumn, QString("%1 channels").arg(channels, 0, numberBase));
    } else {
        // A negative value with no state text leaves the column empty.
        const auto text = tables.stateTexts.find(static_cast<EvaluateState>(channels));
        formatRow->setText(resultColumn, text != tables.stateTexts.end() ? text->second : QString());
    }
}

void EvaluateSelectWidget::UpdateEvaluateQueue(std::queue<std::pair<int, int>>& queue)
{
    // Pairs are appended to whatever the queue already holds, in ascending decoder kind and then
    // row order, e.g. (0,0), (0,1), (1,0).
    for (const auto& row : decoderItems) {
        for (int i = 0; i < row.second->childCount(); ++i) {
            QTreeWidgetItem* formatRow = row.second->child(i);
            if (formatRow->checkState(nameColumn) == Qt::Checked) {
                queue.push({row.second->data(nameColumn, Qt::UserRole).toInt(),
                            formatRow->data(nameColumn, Qt::UserRole).toInt()});
            }
        }
    }
}

} // namespace tarnview
