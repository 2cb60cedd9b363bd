/*
 * Shows a list of warnings, each a (name, text) pair, as rows of a three-column table: a warning
 * icon, the name, and the text cut to fit with the full text as its tooltip. The constructor
 * builds nothing, so OnInitialize must run before UpdateStatus, which returns early while the
 * table is null. A StatusScrollBar replaces the table's vertical bar and reports when it appears
 * or hides, and IsVBarVisible then resizes the text column.
 */
#include "msg_viewer_panel/views/panel_status_dialog.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/views/tool_tips.h"

namespace tarnview {

namespace {
const char* const kWarningIcon = ":/image/warning.png";
}

// Emits IsVisible on each show and hide, so the dialog learns when the bar appears as rows are
// added.
void StatusScrollBar::showEvent(QShowEvent* event)
{
    emit IsVisible(true);
    QWidget::showEvent(event);
}

void StatusScrollBar::hideEvent(QHideEvent* event)
{
    emit IsVisible(false);
    QScrollBar::hideEvent(event);
}

PanelStatusDialog::PanelStatusDialog(QWidget* parent) : QDialog(parent) {}

void PanelStatusDialog::OnInitialize()
{
    setObjectName("PanelStatusDialog");
    setWindowTitle("Status");
    setFixedSize(290, 188);
    // The three Init calls create the label row, the table and the button row that SetUpUi places
    // into the frame.
    InitLabel();
    InitTableWidget();
    InitButton();
    SetUpUi();
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    CommonHelper::SetStyleSheet(styleSheetPath, this);
}

void PanelStatusDialog::InitLabel()
{
    statusLabel = new QLabel("Status");
    statusLabel->setObjectName("statusLabel");
    iconLabel = new QLabel();
    iconLabel->setObjectName("iconLabel");
    iconLabel->setPixmap(QPixmap(kWarningIcon));
    warningLabel = new QLabel("Warning");
    warningLabel->setObjectName("msgLAbel");
    iconTextLayout = new QHBoxLayout();
    iconTextLayout->addWidget(iconLabel);
    iconTextLayout->addWidget(warningLabel);
    iconTextLayout->setSpacing(4);
    iconTextLayout->setContentsMargins(0, 0, 0, 0);
    labelRowLayout = new QHBoxLayout();
    labelRowLayout->addWidget(statusLabel);
    labelRowLayout->addLayout(iconTextLayout);
    labelRowLayout->setSpacing(29);
    labelRowLayout->setContentsMargins(0, 0, 0, 0);
    labelRowLayout->addStretch();
}

void PanelStatusDialog::InitTableWidget()
{
    table = new QTableWidget(this);
    table->setObjectName("tableWidget");
    table->setFixedSize(258, 90);
    table->setTextElideMode(Qt::ElideNone);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
}

void PanelStatusDialog::InitButton()
{
    okButton = new QPushButton("OK");
    okButton->setObjectName("okeyButton");
    buttonLayout = new QHBoxLayout();
    buttonLayout->addStretch();
    buttonLayout->addWidget(okButton);
    connect(okButton, &QPushButton::clicked, this, &PanelStatusDialog::OnOkeyButtonClicked);
}

void PanelStatusDialog::SetUpUi()
{
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    statusFrame = new QFrame();
    statusFrame->setObjectName("statusFrame");
    mainLayout->addWidget(statusFrame);
    frameLayout = new QVBoxLayout(statusFrame);
    frameLayout->addLayout(labelRowLayout);
    frameLayout->addWidget(table);
    frameLayout->addLayout(buttonLayout);
    frameLayout->setSpacing(15);
    frameLayout->setContentsMargins(16, 16, 16, 13);
    // The table takes ownership of the bar, and connecting its IsVisible to IsVBarVisible keeps
    // the text column width in step with the bar.
    auto* bar = new StatusScrollBar();
    table->setVerticalScrollBar(bar);
    connect(bar, &StatusScrollBar::IsVisible, this, &PanelStatusDialog::IsVBarVisible);
}

QString PanelStatusDialog::ElideLeftText(const QString& text, int width) const
{
    // Measured in the table's font once the table exists. Text wider than width is cut on the
    // right with an ellipsis; shorter text is returned as is.
    QFontMetrics metrics(table != nullptr ? table->font() : font());
    if (metrics.boundingRect(text).width() > width) {
        return metrics.elidedText(text, Qt::ElideRight, width);
    }
    return text;
}

void PanelStatusDialog::UpdateStatus(const QVector<QPair<QString, QString>>& warnings)
{
    if (table == nullptr) {
        return;
    }
    // Old rows are dropped first, so an empty list leaves an empty table, while the column count
    // and widths stay from the previous fill.
    table->clear();
    table->setRowCount(0);
    if (warnings.isEmpty()) {
        return;
    }
    table->setRowCount(warnings.size());
    table->setColumnCount(3);
    table->setColumnWidth(0, 28);
    table->setColumnWidth(1, 100);
    // Columns are 28, 100, and then 93 with the scroll bar shown or 86 without. Without the bar
    // that gives 28 + 100 + 86 = 214 pixels of the 258-pixel table.
    const int textWidth = scrollBarVisible ? 93 : 86;
    table->setColumnWidth(2, textWidth);
    for (int r = 0; r < warnings.size(); ++r) {
        // Each row gets its own icon label. Names are cut at the 100-pixel column width and texts
        // at the text column width chosen above.
        auto* icon = new QLabel(this);
        icon->setPixmap(QPixmap(kWarningIcon));
        icon->setAlignment(Qt::AlignCenter);
        table->setCellWidget(r, 0, icon);
        auto* name = new QTableWidgetItem(ElideLeftText(warnings[r].first, 100));
        name->setData(Qt::ToolTipRole, PlainToolTip(ToolTipFeedLine(warnings[r].first)));
        table->setItem(r, 1, name);
        auto* text = new QTableWidgetItem(ElideLeftText(warnings[r].second, textWidth));
        text->setData(Qt::ToolTipRole, PlainToolTip(ToolTipFeedLine(warnings[r].second)));
        table->setItem(r, 2, text);
    }
}

void PanelStatusDialog::OnOkeyButtonClicked()
{
    close();
}

void PanelStatusDialog::IsVBarVisible(bool isVisible)
{
    scrollBarVisible = isVisible;
    // Acts only after a fill has created the three columns. The text column becomes 90 wide with
    // the bar and 106 without.
    if (table != nullptr && table->columnCount() > 2) {
        table->setColumnWidth(2, isVisible ? 90 : 106);
    }
}

}  // namespace tarnview
