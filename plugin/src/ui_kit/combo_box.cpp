#include "ui_kit/combo_box.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QStyledItemDelegate>

#include "ui_kit/scroll_bar.h"
#include "ui_kit/style_sheet_resource.h"

namespace {
constexpr int kPopupGap = 4;
}  // namespace

void MoveComboBoxPopupDown(QComboBox* comboBox)
{
    // The first frame among the children is the pop-up container.
    QFrame* container = comboBox->findChild<QFrame*>();
    if (container != nullptr) {
        container->move(container->x(), container->y() + kPopupGap);
    }
}

void ShowScrollBarInPopup(QComboBox* comboBox)
{
    // Qt switches the pop-up's scroll bar off for good when the pop-up is
    // created while the style asks for a menu-like pop-up (as Fusion does for
    // a combo box that is not editable); the kit's list pop-up needs it.
    comboBox->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent), m_delegate(new QStyledItemDelegate(this)), m_scrollBar(new ScrollBar(this))
{
    view()->setVerticalScrollBar(m_scrollBar);
    setMaxVisibleItems(3);
    // A styled delegate lets the style sheet's item rules style the rows.
    setItemDelegate(m_delegate);
    SetKitStyleSheet(this, QStringLiteral(":/ui_kit_1_5/combobox/style/normal_combo_box.qss"));
    ShowScrollBarInPopup(this);
}

void ComboBox::showPopup()
{
    QComboBox::showPopup();
    MoveComboBoxPopupDown(this);
}
