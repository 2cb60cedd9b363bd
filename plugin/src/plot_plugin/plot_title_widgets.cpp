/*
 * Builds two pieces of a plot's chrome: PlotEditTitle, a title bar row, and PlotMoreWidget, a
 * per-plot pop-up menu. The title bar lays out an icon, the title, a stretch, a checkable template
 * button and a close button, and turns their clicks into its own signals. The menu is a separate
 * frameless window that starts hidden and holds four PlotItem entries. The split entries hide the
 * menu and emit an orientation. The maximize entry flips between maximize and restore, and the
 * remove entry is forwarded unchanged as SignalRemovePlot. Each Init method must run before the
 * setters have any effect; until then the setters ignore their calls.
 */
#include "plot_plugin/plot_title_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "plot_plugin/plot_field_widgets.h"

namespace tarnview {

// Only the title text is stored here; no child widget exists until InitEditTitle runs.
PlotEditTitle::PlotEditTitle(const QString& title, QWidget* parent) : QWidget(parent), title(title) {}

// The children are created first because the layout below adds them, and the style sheet is loaded
// only after all of them exist.
void PlotEditTitle::InitEditTitle()
{
    setObjectName("plotEditTitle");
    setFixedHeight(24);
    // Without this attribute a plain QWidget subclass does not paint a style-sheet background.
    setAttribute(Qt::WA_StyledBackground);
    InitIconLabel();
    InitTitleEditLabel();
    InitTemplateButton();
    InitCloseButton();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(11, 3, 8, 3);
    layout->setSpacing(4);
    layout->addWidget(iconLabel);
    layout->addWidget(titleLabel);
    layout->addStretch();
    layout->addWidget(templateButton);
    layout->addWidget(closeButton);
    LoadPlotStyleSheet(":/plotqrc/assets/qss/plot_edit_title.qss", this);
}

void PlotEditTitle::InitIconLabel()
{
    iconLabel = new QLabel(this);
    iconLabel->setObjectName("iconLabel");
    iconLabel->setFixedSize(16, 16);
}

void PlotEditTitle::InitTitleEditLabel()
{
    titleLabel = new QLabel(title, this);
    titleLabel->setObjectName("titleEditLabel");
    titleLabel->setFixedHeight(16);
}

void PlotEditTitle::InitTemplateButton()
{
    templateButton = new QPushButton(this);
    templateButton->setObjectName("templateButton");
    templateButton->setFixedSize(14, 14);
    templateButton->setCheckable(true);
    // The lambda sends the button's new checked state and its x position inside the title bar,
    // which is the button's parent. A receiver can use that x to place something under the button.
    connect(templateButton, &QPushButton::clicked, this,
            [this](bool checked) { emit SignalTemplateButtonClicked(checked, templateButton->x()); });
}

void PlotEditTitle::InitCloseButton()
{
    closeButton = new QPushButton(this);
    closeButton->setObjectName("closeButton");
    closeButton->setFixedSize(14, 14);
    connect(closeButton, &QPushButton::clicked, this, [this] { emit SignalCloseButtonClicked(); });
}

// Does nothing when called before InitTemplateButton has created the button.
void PlotEditTitle::SetTemplateButtonChecked(bool checked)
{
    if (templateButton != nullptr) {
        templateButton->setChecked(checked);
    }
}

PlotMoreWidget::PlotMoreWidget(QWidget* parent) : QWidget(parent) {}

// Qt::Dialog with FramelessWindowHint makes the menu its own top-level window rather than a child
// drawn inside the plot. The translucent background keeps the outer layout's 6 px top and bottom
// margins see-through around the styled body. The menu stays hidden until a caller shows it.
void PlotMoreWidget::InitUi()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    auto* body = new QWidget(this);
    body->setObjectName("mainWidget");
    body->setAttribute(Qt::WA_StyledBackground);
    body->setFixedWidth(menuWidth);
    horizontalItem = new PlotItem(":/plotqrc/assets/image/split_horizontal.png",
                                  ":/plotqrc/assets/image/split_horizontal_disabled.png", horizontalText, body);
    verticalItem = new PlotItem(":/plotqrc/assets/image/split_vertical.png",
                                ":/plotqrc/assets/image/split_vertical_disabled.png", verticalText, body);
    // The maximize entry gets an empty disabled-icon path, so it has no separate disabled picture.
    maximizeItem = new PlotItem(":/plotqrc/assets/image/maximize.png", QString(), maximizeText, body);
    removeItem = new PlotItem(":/plotqrc/assets/image/remove_plotv.png",
                              ":/plotqrc/assets/image/remove_plotv_disabled.png", removeText, body);
    auto* entries = new QVBoxLayout(body);
    entries->setContentsMargins(1, 4, 1, 4);
    for (PlotItem* item : {horizontalItem, verticalItem, maximizeItem, removeItem}) {
        item->InitUi(true);
        entries->addWidget(item);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    layout->addWidget(body);
    LoadPlotStyleSheet(":/plotqrc/assets/qss/plot_more_widget.qss", this);
    connect(horizontalItem, &PlotItem::SignalItemClicked, this, &PlotMoreWidget::SlotSplitHorizontal);
    connect(verticalItem, &PlotItem::SignalItemClicked, this, &PlotMoreWidget::SlotSplitVertical);
    connect(maximizeItem, &PlotItem::SignalItemClicked, this, &PlotMoreWidget::SlotMaximize);
    // This is a signal-to-signal connection. Unlike the two split slots, removing a plot does not
    // hide the menu here.
    connect(removeItem, &PlotItem::SignalItemClicked, this, &PlotMoreWidget::SignalRemovePlot);
}

// Maximizing swaps the entry to the restore icon and text and disables both split entries and the
// remove entry. Restoring enables all three again, whatever state they had before. SignalMaximize
// is emitted last, after the menu already shows the new state.
void PlotMoreWidget::SetMaximize(bool isMaximize)
{
    if (maximizeItem == nullptr) {
        return;
    }
    if (isMaximize) {
        maximizeItem->SetItem(":/plotqrc/assets/image/restore_window_size.png", restoreText);
    } else {
        maximizeItem->SetItem(":/plotqrc/assets/image/maximize.png", maximizeText);
    }
    SetHorizontalSplitItemDisabled(isMaximize);
    SetVerticalSplitItemDisabled(isMaximize);
    SetRemoveItemDisabled(isMaximize);
    emit SignalMaximize(isMaximize);
}

void PlotMoreWidget::SetRemoveItemDisabled(bool disabled)
{
    if (removeItem != nullptr) {
        removeItem->SetDisabled(disabled);
    }
}

void PlotMoreWidget::SetHorizontalSplitItemDisabled(bool disabled)
{
    if (horizontalItem != nullptr) {
        horizontalItem->SetDisabled(disabled);
    }
}

void PlotMoreWidget::SetVerticalSplitItemDisabled(bool disabled)
{
    if (verticalItem != nullptr) {
        verticalItem->SetDisabled(disabled);
    }
}

void PlotMoreWidget::SlotSplitHorizontal()
{
    // The menu is hidden before the signal goes out, so it is already gone while the split is
    // handled.
    hide();
    emit SignalSplit(Qt::Horizontal);
}

void PlotMoreWidget::SlotSplitVertical()
{
    hide();
    emit SignalSplit(Qt::Vertical);
}

// The entry's own title is the toggle state. While it reads "Maximize" a click maximizes, and
// while it reads the restore text a click restores. The toggle depends on SetMaximize being what
// changes that title.
void PlotMoreWidget::SlotMaximize()
{
    SetMaximize(maximizeItem->GetTitle() == maximizeText);
}

}  // namespace tarnview
