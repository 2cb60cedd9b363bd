/*
 * Builds a modal list of numbered constants, each row a check box with a "value = name" label,
 * under a header check box with a checked/total counter. Maps keyed by check box pointer tie each
 * row to its (value, name) pair and its label, and preselected holds the boxes to check on the
 * next show. Checking a row disables and greys every other row of equal value, so
 * FindCheckBoxsState counts those disabled rows as covered when it decides the header state. Save
 * gathers the checked pairs and emits them with the index set by SetIndex.
 */
#include "msg_viewer_panel/views/msg_transform_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/views/tool_tips.h"

namespace tarnview {

namespace {
// Text of the counter label: 2 checked out of 5 gives "Select constants to convert (2/5)".
QString CountText(int checked, int total)
{
    return QString("Select constants to convert (%1/%2)").arg(checked).arg(total);
}
}  // namespace

MsgTransformDialog::MsgTransformDialog(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle("Convert Constants");
    setFixedSize(380, 317);
    // Order matters. SetUpUi places the head table, constant table and button layout built by the
    // three Init calls, and InitConnect needs the header check box and both buttons to exist.
    InitHeadWidget();
    InitTableWidget();
    InitButton();
    SetUpUi();
    InitConnect();
    CommonHelper::SetStyleSheet(styleSheetPath, this);
}

void MsgTransformDialog::InitHeadWidget()
{
    headWidget = new QWidget();
    headLayout = new QHBoxLayout(headWidget);
    headerCheckBox = new QCheckBox(headWidget);
    countLabel = new QLabel("Select constants to convert (0/0)", headWidget);
    headLayout->addWidget(headerCheckBox);
    headLayout->addWidget(countLabel);
    headLayout->setSpacing(8);
    headLayout->setContentsMargins(8, 5, 8, 6);
    headLayout->addStretch();
    // The header check box and counter sit in the single cell of a one-row, one-column table
    // placed directly above the constant table.
    headTable = new QTableWidget(this);
    headTable->setObjectName("headtable");
    headTable->setShowGrid(false);
    headTable->setFixedSize(350, 28);
    headTable->setColumnCount(1);
    headTable->setRowCount(1);
    headTable->setFocusPolicy(Qt::NoFocus);
    headTable->horizontalHeader()->hide();
    headTable->verticalHeader()->hide();
    headTable->setSelectionMode(QAbstractItemView::NoSelection);
    headTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    headTable->setCellWidget(0, 0, headWidget);
}

void MsgTransformDialog::InitTableWidget()
{
    constantTable = new QTableWidget(this);
    constantTable->setObjectName("tablewidget");
    constantTable->setShowGrid(false);
    constantTable->setColumnCount(1);
    constantTable->setRowCount(0);
    constantTable->setFocusPolicy(Qt::NoFocus);
    constantTable->horizontalHeader()->hide();
    constantTable->verticalHeader()->hide();
    constantTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    constantTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void MsgTransformDialog::InitButton()
{
    buttonLayout = new QHBoxLayout();
    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setFixedSize(buttonSize);
    saveButton = new QPushButton("Save", this);
    saveButton->setObjectName("saveButton");
    saveButton->setFixedSize(buttonSize);
    buttonLayout->addStretch();
    buttonLayout->addWidget(cancelButton);
    buttonLayout->addWidget(saveButton);
    buttonLayout->setSpacing(8);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
}

void MsgTransformDialog::SetUpUi()
{
    mainLayout = new QVBoxLayout(this);
    listLayout = new QVBoxLayout();
    listLayout->addWidget(headTable);
    listLayout->addWidget(constantTable);
    listLayout->setSpacing(0);
    listLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(listLayout);
    mainLayout->addLayout(buttonLayout);
    mainLayout->setSpacing(16);
    mainLayout->setContentsMargins(14, 26, 16, 16);
}

void MsgTransformDialog::InitConnect()
{
    connect(headerCheckBox, &QCheckBox::stateChanged, this, &MsgTransformDialog::OnHeaderCheckBoxStateChanged);
    connect(cancelButton, &QPushButton::clicked, this, &MsgTransformDialog::close);
    connect(saveButton, &QPushButton::clicked, this, &MsgTransformDialog::OnSaveButtonClicked);
}

void MsgTransformDialog::AddConvertConstant(int value, const QString& name)
{
    auto* row = new QWidget();
    row->setObjectName("checkWidget");
    auto* rowLayout = new QHBoxLayout(row);
    auto* box = new QCheckBox(row);
    constantsByCheckBox.insert(box, qMakePair(value, name));
    connect(box, &QCheckBox::stateChanged, this, &MsgTransformDialog::OnCheckBoxStateChanged);
    checkBoxes.append(box);
    // New boxes start unchecked, so the counter is reset to 0 over the new total.
    countLabel->setText(CountText(0, checkBoxes.size()));
    auto* label = new QLabel(row);
    // Plain text keeps constant names from being read as rich text markup.
    label->setTextFormat(Qt::PlainText);
    labelsByCheckBox.insert(box, label);
    rowLayout->addWidget(box);
    rowLayout->addWidget(label);
    rowLayout->setSpacing(8);
    rowLayout->setContentsMargins(8, 5, 8, 6);
    rowLayout->addStretch();
    const QString text = QString("%1 = %2").arg(value).arg(name);
    // The tooltip always holds the full text. The label shows it cut with an ellipsis when it is
    // wider than rowTextWidth, measured in the label's font.
    label->setToolTip(PlainToolTip(ToolTipFeedLine(text)));
    QFontMetrics metrics(label->font());
    if (metrics.boundingRect(text).width() > rowTextWidth) {
        label->setText(metrics.elidedText(text, Qt::ElideRight, rowTextWidth));
    } else {
        label->setText(text);
    }
    // Each call appends one row at the end, so rows keep the order in which the constants were
    // added.
    const int rowIndex = constantTable->rowCount();
    constantTable->setRowCount(rowIndex + 1);
    constantTable->setCellWidget(rowIndex, 0, row);
}

void MsgTransformDialog::AddConvertConstants(const QVector<QPair<int, QString>>& constants)
{
    for (const auto& constant : constants) {
        AddConvertConstant(constant.first, constant.second);
    }
}

void MsgTransformDialog::ClearConvertConstants()
{
    checkBoxes.clear();
    preselected.clear();
    constantsByCheckBox.clear();
    labelsByCheckBox.clear();
    constantTable->clear();
    constantTable->setRowCount(0);
}

void MsgTransformDialog::ResetConvertConstants(const QVector<QPair<int, QString>>& constants)
{
    ClearConvertConstants();
    AddConvertConstants(constants);
}

void MsgTransformDialog::SetSelectedConvertConstants(const QVector<QPair<int, QString>>& selected)
{
    // Matches on the whole (value, name) pair. The boxes are only recorded here and get checked in
    // showEvent. This must follow ResetConvertConstants, because ClearConvertConstants empties
    // preselected and replaces every box.
    for (auto it = constantsByCheckBox.cbegin(); it != constantsByCheckBox.cend(); ++it) {
        if (selected.contains(it.value())) {
            preselected.append(it.key());
        }
    }
}

int MsgTransformDialog::GetCheckBoxsCheckedCount() const
{
    int count = 0;
    for (QCheckBox* box : checkBoxes) {
        count += box->checkState() == Qt::Checked ? 1 : 0;
    }
    return count;
}

Qt::CheckState MsgTransformDialog::FindCheckBoxsState()
{
    const int checked = GetCheckBoxsCheckedCount();
    const int total = checkBoxes.size();
    countLabel->setText(CountText(checked, total));
    // Disabled rows count as covered. Example: with values 1, 1, 2, 3, checking the first row
    // disables the second, so covered is 2 of 4 and the state is PartiallyChecked. Also checking
    // the rows for 2 and 3 makes covered 4, which gives Checked. With no rows, covered is 0, which
    // gives Unchecked.
    int covered = checked;
    for (QCheckBox* box : checkBoxes) {
        covered += box->isEnabled() ? 0 : 1;
    }
    if (covered == 0) {
        return Qt::Unchecked;
    }
    return covered < total ? Qt::PartiallyChecked : Qt::Checked;
}

void MsgTransformDialog::SetHeaderCheckBoxState()
{
    headerCheckBox->setCheckState(FindCheckBoxsState());
}

void MsgTransformDialog::OnHeaderCheckBoxStateChangedToChecked()
{
    // Rows are checked in order. Each check disables the later rows of the same value, through
    // OnCheckBoxStateChanged, before the loop reaches them, so only the first row of each value
    // ends up checked.
    for (QCheckBox* box : checkBoxes) {
        if (box->isEnabled()) {
            box->setCheckState(Qt::Checked);
        }
    }
}

void MsgTransformDialog::OnCheckBoxStateChanged(int state)
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    // A sender that is not in the map gives value 0.
    const int value = constantsByCheckBox.value(box, qMakePair(0, QString())).first;
    for (auto it = constantsByCheckBox.cbegin(); it != constantsByCheckBox.cend(); ++it) {
        if (it.key() == box || it.value().first != value) {
            continue;
        }
        QLabel* label = labelsByCheckBox.value(it.key(), nullptr);
        // A PartiallyChecked row changes nothing. The sender itself is skipped, so it stays
        // enabled.
        if (state == Qt::Unchecked) {
            it.key()->setEnabled(true);
            if (label != nullptr) {
                label->setStyleSheet("color: black;");
            }
        } else if (state == Qt::Checked) {
            it.key()->setEnabled(false);
            if (label != nullptr) {
                label->setStyleSheet("color: rgb(153, 153, 153);");
            }
        }
    }
    // Setting the header fires its stateChanged when the state differs, which re-enters
    // OnHeaderCheckBoxStateChanged. By then the header state equals the computed one, so that call
    // changes no rows.
    SetHeaderCheckBoxState();
}

void MsgTransformDialog::OnHeaderCheckBoxStateChanged(int state)
{
    const Qt::CheckState current = FindCheckBoxsState();
    const int total = checkBoxes.size();
    // Setting PartiallyChecked from SetHeaderCheckBoxState makes the box tristate, so a user click
    // can also land on PartiallyChecked. When the rows are not partly covered, the box is pushed
    // on to Checked, which re-enters this slot in the Checked branch.
    if (state == Qt::PartiallyChecked) {
        if (current != Qt::PartiallyChecked) {
            headerCheckBox->setCheckState(Qt::Checked);
        }
    } else if (state == Qt::Checked) {
        if (current != Qt::Checked) {
            OnHeaderCheckBoxStateChangedToChecked();
            countLabel->setText(CountText(GetCheckBoxsCheckedCount(), total));
        }
    } else {
        // Only enabled rows are cleared. Each clear re-enables the rows of the same value through
        // OnCheckBoxStateChanged.
        countLabel->setText(CountText(0, total));
        if (current != Qt::Unchecked) {
            for (QCheckBox* box : checkBoxes) {
                if (box->isEnabled()) {
                    box->setCheckState(Qt::Unchecked);
                }
            }
        }
    }
}

void MsgTransformDialog::OnSaveButtonClicked()
{
    QVector<QPair<int32_t, QString>> result;
    // Pairs come out in QMap order, by check box pointer, not in row order.
    for (auto it = constantsByCheckBox.cbegin(); it != constantsByCheckBox.cend(); ++it) {
        if (it.key()->checkState() == Qt::Checked) {
            result.append(it.value());
        }
    }
    // Both signals carry the same list. close then ends the dialog and emits Closed.
    emit SignalConvertConstants(index, result);
    emit ConvertConstants(result);
    close();
}

void MsgTransformDialog::closeEvent(QCloseEvent* event)
{
    // Emitted on every close, whether by Cancel, by Save or from the window frame.
    emit Closed();
    QDialog::closeEvent(event);
}

void MsgTransformDialog::showEvent(QShowEvent* event)
{
    // The header is cleared before the preselected boxes are checked. Each of those checks
    // disables its same-value rows and refreshes the header and the counter.
    headerCheckBox->setCheckState(Qt::Unchecked);
    for (QCheckBox* box : preselected) {
        box->setCheckState(Qt::Checked);
    }
    QDialog::showEvent(event);
}

}  // namespace tarnview
