#ifndef TARNVIEW_QBX_VISION_ALIASES_RENAME_TABLE_DELEGATE_H
#define TARNVIEW_QBX_VISION_ALIASES_RENAME_TABLE_DELEGATE_H

#include <cstdint>
#include <map>
#include <set>

#include <QProxyStyle>
#include <QString>
#include <QStyledItemDelegate>

#include "qbx_vision/aliases/rename_data.h"
#include "qbx_vision/aliases/rename_table.h"

class ComboBoxWithVerification;
class QStyleOptionComboBox;

namespace tarnview {

// Paints an alias cell as a combo box: a frame with rounded corners, the alias, a
// drop-down arrow and, while the cell carries a warning, a pink fill, a red frame and
// the warning icon. Made per paint with Qt's application style as base.
class ComboBoxStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit ComboBoxStyle(QStyle* style = nullptr);

    void SetWarningText(const QString& text);
    void DrawComboBoxBorder(const QStyleOption* option, QPainter* painter, const QString& colour) const;
    void DrawWarningWidget(const QStyleOption* option, QPainter* painter) const;
    void DrawWarningIcon(const QStyleOption* option, QPainter* painter) const;
    void DrawDownArrow(const QStyleOption* option, QPainter* painter) const;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    QString warningText;
    int32_t iconRightOffset = 59;
    int32_t iconTopOffset = 7;
};

// Draws and edits the "Custom Name" column of the rename table. Keeps the table's
// duplicate state (warning per row and duplicate sets) and reports it on every paint of
// a cell: the icon positions to the view, the warnings to the dialog. The maps are
// changed also by const operations (paint and the editor's verification), hence mutable.
// GUI thread only.
class RenameTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RenameTableDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void InitEditorComboBox(ComboBoxWithVerification* comboBox, const QModelIndex& index) const;
    QString ValidateInputText(const QString& text, const QModelIndex& index) const;
    void ClearWarningRecord(const QModelIndex& index) const;
    void SetWarningInfo(const QStyleOptionComboBox& option, ComboBoxStyle& style, const QModelIndex& index) const;

    // Starts the duplicate state from the warnings the alias file's own names carry.
    void SetFileWarnings(const RenameData::WarningMap& warnings, const RenameData::DuplicateSets& duplicates);
    const RenameData::WarningMap& Warnings() const { return indexToDuplicateName; }

signals:
    void WarningIconShow(const tarnview::WarningIconMap& positions) const;
    void PaintComboBox() const;
    void DuplicateWarningInfo(const std::map<int32_t, QString>& warnings) const;

public slots:
    void ClearWarningInfo();

private:
    mutable WarningIconMap posText;
    mutable RenameData::WarningMap indexToDuplicateName;
    mutable RenameData::DuplicateSets duplicateNameRecord;
};

} // namespace tarnview

#endif
