/*
 * Paints the alias column as a drawn combo box and edits it with a verifying combo box.
 * ComboBoxStyle draws a grey outline, then a red-bordered pink fill with a warning icon when it
 * holds warning text, then a down arrow and the clipped text. The delegate keeps per-row warnings
 * and duplicate sets, seeded by SetFileWarnings and updated by ValidateInputText as the editor
 * checks its text. paint reads them, records each warned row's icon position and emits both maps.
 */
#include "qbx_vision/aliases/rename_table_delegate.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QSvgRenderer>

#include "ui_kit/combo_box_with_verification.h"

namespace tarnview {

namespace {
const char* const kWarningIcon = ":/ui_kit_1_5/icons/warning.png";
const char* const kDownArrow = ":/ui_kit_1_5/icons/combobox_drop_down_arrow.svg";
const int kDelegateIconSize = 16;
const int kCornerRadius = 4;
} // namespace

ComboBoxStyle::ComboBoxStyle(QStyle* style) : QProxyStyle(style) {}

void ComboBoxStyle::SetWarningText(const QString& text)
{
    warningText = text;
}

void ComboBoxStyle::DrawComboBoxBorder(const QStyleOption* option, QPainter* painter, const QString& colour) const
{
    const QRect& rect = option->rect;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(colour), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Inset from the cell: a 200x40 cell gives a 176x28 box at offset (9,5).
    painter->drawRoundedRect(QRect(rect.x() + 9, rect.y() + 5, rect.width() - 24, rect.height() - 12),
                             kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
}

void ComboBoxStyle::DrawWarningWidget(const QStyleOption* option, QPainter* painter) const
{
    if (warningText.isEmpty()) {
        return;
    }
    // Set before the border so the rounded rectangle is filled pink under the red outline.
    painter->setBrush(QColor("#FAE4E4"));
    DrawComboBoxBorder(option, painter, "#D92220");
    DrawWarningIcon(option, painter);
}

void ComboBoxStyle::DrawWarningIcon(const QStyleOption* option, QPainter* painter) const
{
    const QRect& rect = option->rect;
    const QImage icon(kWarningIcon);
    painter->drawImage(QRect(rect.x() + rect.width() - iconRightOffset, rect.y() + iconTopOffset, kDelegateIconSize,
                             kDelegateIconSize),
                       icon);
}

void ComboBoxStyle::DrawDownArrow(const QStyleOption* option, QPainter* painter) const
{
    const QRect& rect = option->rect;
    QSvgRenderer renderer {QString(kDownArrow)};
    // The arrow sits 37 pixels in from the right and 9 down.
    renderer.render(painter, QRectF(rect.x() + rect.width() - 37, rect.y() + 9, kDelegateIconSize, kDelegateIconSize));
}

void ComboBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ComboBox) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Saved and restored so the brush, pen and antialiasing set here do not reach later painting.
    painter->save();
    // The grey outline comes first; a warning redraws the same box in red over it.
    DrawComboBoxBorder(option, painter, "#CBCCCD");
    DrawWarningWidget(option, painter);
    DrawDownArrow(option, painter);
    painter->restore();
}

void ComboBoxStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    if (element != CE_ComboBoxLabel) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto* comboOption = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    // A non-combo option draws no text.
    if (comboOption == nullptr) {
        return;
    }
    const QRect& rect = option->rect;
    painter->save();
    // Clipped at the rectangle's right edge, not elided.
    const QRect textRect(rect.x() + 15, rect.y() + 7, rect.width() - 80, rect.height() - 10);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, comboOption->currentText);
    painter->restore();
}

RenameTableDelegate::RenameTableDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* RenameTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                           const QModelIndex& index) const
{
    auto* comboBox = new ComboBoxWithVerification(parent);
    InitEditorComboBox(comboBox, index);
    // A persistent index is captured so the check still names the edited row. this is captured
    // too, so the delegate has to outlive the editor.
    const QPersistentModelIndex edited(index);
    comboBox->SetContentVerificationFunction(
        [this, edited](const QString& text) { return ValidateInputText(text, edited); });
    return comboBox;
}

void RenameTableDelegate::InitEditorComboBox(ComboBoxWithVerification* comboBox, const QModelIndex& index) const
{
    comboBox->setEditable(true);
    // The first item is empty, so choosing it gives no alias.
    comboBox->addItem(QString());
    std::vector<std::string> names;
    // A different model type gives no default names.
    if (const auto* model = qobject_cast<const RenameTableModel*>(index.model())) {
        names = model->GetDefaultAlias();
    }
    comboBox->InitComboBox(names);
}

void RenameTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* comboBox = qobject_cast<QComboBox*>(editor);
    if (comboBox == nullptr || comboBox->lineEdit() == nullptr) {
        return;
    }
    const QString text = index.data(Qt::EditRole).toString();
    // The text is shown even if it is not in the list; only an exact, case-sensitive match also
    // selects the item.
    comboBox->lineEdit()->setText(text);
    const int found = comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        comboBox->setCurrentIndex(found);
    }
}

void RenameTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* comboBox = qobject_cast<QComboBox*>(editor);
    if (comboBox == nullptr || comboBox->lineEdit() == nullptr) {
        return;
    }
    // The line edit's text is committed, so typed text wins over the selected item.
    model->setData(index, comboBox->lineEdit()->text(), Qt::EditRole);
}

void RenameTableDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& /*index*/) const
{
    const QRect& rect = option.rect;
    editor->setGeometry(rect.x() + 8, rect.y() + 4, rect.width() - 22, rect.height() - 10);
}

// Example: rows 1 and 3 are both "front" and row 3 is changed to "rear". Clearing empties both
// warnings and row 3's set, no match is recorded, row 3 is removed from row 1's set, and the
// refresh then clears row 1's warning.
QString RenameTableDelegate::ValidateInputText(const QString& text, const QModelIndex& index) const
{
    ClearWarningRecord(index);
    const auto* model = qobject_cast<const RenameTableModel*>(index.model());
    if (model == nullptr) {
        return QString();
    }
    const int32_t row = index.row();
    // Converted to UTF-8, the same way setData stores the alias, so the comparisons match the
    // stored names.
    model->VerifyDuplicateNameValidity(row, text.toUtf8().toStdString(), indexToDuplicateName,
                                       duplicateNameRecord);
    const QString& warning = indexToDuplicateName[row];
    return warning.isEmpty() ? QString("") : warning;
}

void RenameTableDelegate::ClearWarningRecord(const QModelIndex& index) const
{
    const int32_t row = index.row();
    // The partners' warnings are cleared too; the refresh in VerifyDuplicateNameValidity sets them
    // again if other links remain.
    indexToDuplicateName[row] = QString();
    auto& partners = duplicateNameRecord[row];
    for (const int32_t partner : partners) {
        indexToDuplicateName[partner] = QString();
    }
    partners.clear();
}

void RenameTableDelegate::SetWarningInfo(const QStyleOptionComboBox& option, ComboBoxStyle& style,
                                         const QModelIndex& index) const
{
    const int32_t row = index.row();
    auto& entry = posText[row];
    // The text is reset on each paint so a row whose warning went away shows no tool tip; the
    // corner keeps its old value.
    entry.second = QString();
    const QString& warning = indexToDuplicateName[row];
    if (!warning.isEmpty()) {
        style.SetWarningText(warning);
        const QRect& rect = option.rect;
        // option.rect is in viewport coordinates, so the icon corner is too: 59 in from the cell's
        // right edge and 7 down.
        entry = {QPoint(rect.x() + rect.width() - 59, rect.y() + 7), warning};
    }
    // Both maps are emitted on every paint of every cell.
    emit WarningIconShow(posText);
    emit DuplicateWarningInfo(indexToDuplicateName);
}

void RenameTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyleOptionComboBox comboOption;
    comboOption.rect = option.rect;
    comboOption.currentText = index.data(Qt::EditRole).toString();
    // A fresh style per cell, so one row's warning text never carries over to the next.
    ComboBoxStyle style;
    SetWarningInfo(comboOption, style, index);
    style.drawComplexControl(QStyle::CC_ComboBox, &comboOption, painter);
    style.drawControl(QStyle::CE_ComboBoxLabel, &comboOption, painter);
    emit PaintComboBox();
}

void RenameTableDelegate::SetFileWarnings(const RenameData::WarningMap& warnings,
                                          const RenameData::DuplicateSets& duplicates)
{
    // Replaces both records, as filled by the model's ObtainFileWarnings.
    indexToDuplicateName = warnings;
    duplicateNameRecord = duplicates;
}

void RenameTableDelegate::ClearWarningInfo()
{
    // Empties positions, warnings and duplicate sets together so no row keeps a stale link.
    posText.clear();
    indexToDuplicateName.clear();
    duplicateNameRecord.clear();
}

} // namespace tarnview
