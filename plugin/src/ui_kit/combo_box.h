#ifndef TARNVIEW_UI_KIT_COMBO_BOX_H
#define TARNVIEW_UI_KIT_COMBO_BOX_H

#include <QComboBox>

class QStyledItemDelegate;
class ScrollBar;

// Styled choice list showing at most three rows, with the kit scroll bar; its
// pop-up opens 4 px below the combo box.
class ComboBox : public QComboBox {
public:
    explicit ComboBox(QWidget* parent = nullptr);

    void showPopup() override;

private:
    QStyledItemDelegate* m_delegate = nullptr;
    ScrollBar* m_scrollBar = nullptr;
};

// Lets the kit scroll bar show in the pop-up list when the items do not fit.
void ShowScrollBarInPopup(QComboBox* comboBox);

// Moves the pop-up container of a combo box 4 px down after Qt placed it.
void MoveComboBoxPopupDown(QComboBox* comboBox);

#endif  // TARNVIEW_UI_KIT_COMBO_BOX_H
