/*
 * Builds the plot's field-picking widgets: clickable rows, a pop-up list of rows, a small
 * drop-down and an editable label. PlotItemView keeps the entries to show in shown and creates
 * PlotItem widgets only for indices near the scroll area's view, placing each by hand at kRowPitch
 * spacing; scrolling, resizing and UpdateView all end in BuildVisibleRows. Attached to a line
 * edit, the view filters fullList on each text change and hides on Return, Enter, Escape or a
 * focus loss while the mouse is outside it. PlotComboBox opens an edit-less PlotItemView under its
 * label and takes the clicked entry as its text. PlotEditLabel swaps a QLabel and a PlotWarnEdit
 * in a stacked widget and emits the edited text when the label returns.
 */
#include "plot_plugin/plot_field_widgets.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/logger.h"
#include "common/set_qss.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_warn_edit.h"

namespace tarnview {

namespace {
// Shown as the only row when a filter matches nothing; clicking it emits index 0 and this text
// like any other entry.
const char* const kNoMatch = "No matching field.";
// Height of one row widget; with kRowPitch of 30 it leaves 6 pixels between neighbouring rows.
constexpr int kRowHeight = 24;
// Each row lies in the middle of its 30-pixel slot.
constexpr int kListTopMargin = 2;
}  // namespace

// PlotComboBox::InitUi ignores the result, so a sheet that fails to load leaves only the log line
// behind.
bool LoadPlotStyleSheet(const QString& path, QWidget* widget)
{
    if (!SetStyleSheet(widget, path)) {
        LogPlot(Tarn::Error, "Failed to open the file.");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// PlotItem

PlotItem::PlotItem(const QString& icon, const QString& disabledIcon, const QString& title, QWidget* parent)
    : QWidget(parent), normalStyle("QLabel{font-family:Ubuntu;font-size:12px;color:#0F0F0F;font-weight:400;}"),
      disabledStyle("QLabel{font-family:Ubuntu;font-size:12px;color:#CCCCCC;font-weight:400;}"), iconPath(icon),
      disabledIconPath(disabledIcon), title(title)
{
}

// BuildVisibleRows makes rows this way and calls InitUi(false), so SetItem and SetDisabled do
// nothing on them.
PlotItem::PlotItem(const QString& title, QWidget* parent) : PlotItem(QString(), QString(), title, parent) {}

// Must run once before the row is used; it creates textLabel, which SetItem and SetDisabled
// dereference.
void PlotItem::InitUi(bool withIcon)
{
    setFixedHeight(kRowHeight);
    setToolTip(title);
    textLabel = new QLabel(title);
    textLabel->setStyleSheet(normalStyle);
    // Text-only rows are elided in the middle to the parent's width as it is at this moment; a
    // later resize does not re-elide them, and the full title stays in the tool tip.
    if (!withIcon && parentWidget() != nullptr) {
        textLabel->setText(
            PlotGlobal::GetElidedText(title, textLabel->font(), parentWidget()->width(), Qt::ElideMiddle));
    }
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* inner = new QWidget(this);
    outer->addWidget(inner);
    auto* layout = new QHBoxLayout(inner);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    if (withIcon) {
        iconLabel = new QLabel(inner);
        iconLabel->setFixedSize(16, 16);
        iconLabel->setPixmap(QPixmap(iconPath));
        layout->addWidget(iconLabel);
    }
    layout->addWidget(textLabel);
}

void PlotItem::SetItem(const QString& icon, const QString& value)
{
    // A row without an icon label ignores new content entirely and keeps its old title.
    if (iconLabel == nullptr) {
        return;
    }
    iconPath = icon;
    title = value;
    iconLabel->setPixmap(QPixmap(icon));
    textLabel->setText(value);
}

void PlotItem::SetDisabled(bool value)
{
    if (iconLabel == nullptr) {
        return;
    }
    // The flag gates clicks and hover colouring; the background is reset so a row disabled while
    // highlighted loses the highlight.
    disabled = value;
    SetBgColor("transparent");
    iconLabel->setPixmap(QPixmap(value ? disabledIconPath : iconPath));
    textLabel->setStyleSheet(value ? disabledStyle : normalStyle);
    QWidget::setDisabled(value);
}

void PlotItem::SetBgColor(const QString& color)
{
    setStyleSheet(QString("QWidget{background:%1;}").arg(color));
}

void PlotItem::mousePressEvent(QMouseEvent* event)
{
    // The signal fires on press, not on release; the base handler runs either way.
    if (!disabled) {
        emit SignalItemClicked();
    }
    QWidget::mousePressEvent(event);
}

void PlotItem::enterEvent(QEvent* event)
{
    if (!disabled) {
        SetBgColor("#FFCFB3");
    }
    QWidget::enterEvent(event);
}

void PlotItem::leaveEvent(QEvent* event)
{
    if (!disabled) {
        SetBgColor("transparent");
    }
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------
// PlotItemView

PlotItemView::PlotItemView(const QStringList& items, QWidget* parent) : QWidget(parent), fullList(items) {}

void PlotItemView::InitUi(QLineEdit* edit)
{
    // A frameless top-level window that stays on top and does not activate when shown, so the line
    // edit keeps keyboard focus while the list is open.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
    itemWidget = new QWidget();
    // The rows are placed by hand at a 30-pixel pitch, one 24-pixel row in each slot, so
    // that rows out of view need not exist; the layout only carries the margins.
    itemWidget->installEventFilter(this);
    itemLayout = new QVBoxLayout(itemWidget);
    itemLayout->setContentsMargins(1, 4, 1, 4);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    if (edit != nullptr) {
        // Seven pitches, 210 pixels, is the tallest the filtered list grows before it scrolls.
        setMaximumHeight(7 * kRowPitch);
        lineEdit = edit;
        lineEdit->installEventFilter(this);
        // The scroll area first, so that only the rows in its view are made.
        InitScrollArea();
        InitItems(*itemLayout, fullList);
    } else {
        InitItems(*itemLayout, fullList);
        itemWidget->setParent(this);
        itemWidget->setObjectName("comboBoxView");
        itemWidget->setAttribute(Qt::WA_StyledBackground);
        itemWidget->setStyleSheet(
            "QWidget#comboBoxView {background:#FFFFFF; border: 1px solid rgba(51,51,51,1);}");
        mainLayout->addWidget(itemWidget);
    }
}

void PlotItemView::InitScrollArea()
{
    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName("scrollArea");
    scrollArea->setWidget(itemWidget);
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setAttribute(Qt::WA_StyledBackground);
    scrollArea->setStyleSheet("QScrollArea#scrollArea {background: #FFFFFF; border: 1px solid rgba(51,51,51,1);}");
    scrollArea->verticalScrollBar()->setStyleSheet("QScrollBar::handle:vertical {width: 16px; min-height: 10px;}");
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { BuildVisibleRows(); });
    mainLayout->addWidget(scrollArea);
}

void PlotItemView::InitItems(QVBoxLayout& /*layout*/, const QStringList& items)
{
    // shown must be set first, since BuildVisibleRows indexes it; with 100 entries the container
    // is 2998 pixels tall.
    shown = items;
    // The container is as tall as all rows would be (inside the list's 1-pixel frame);
    // only rows in view are made.
    itemWidget->setMinimumHeight(items.size() * kRowPitch - 2);
    BuildVisibleRows();
    SetMaxVisibleItems(items.size());
}

// Turns the scroll offset into an index window with one spare row on each side. Example: offset 95
// and a 210-pixel view give first = 95 / 30 - 1 = 2 and last = (95 + 210) / 30 + 1 = 11, clamped
// to the last entry.
void PlotItemView::BuildVisibleRows()
{
    int first = 0;
    int last = shown.size() - 1;
    if (scrollArea != nullptr) {
        const int top = scrollArea->verticalScrollBar()->value();
        // The viewport may not be sized yet, so the expected list height (up to seven pitches)
        // serves as a floor.
        const int viewHeight = std::max(scrollArea->viewport()->height(), std::min(maxVisibleItems, 7) * kRowPitch);
        first = std::max(0, top / kRowPitch - 1);
        last = std::min(last, (top + viewHeight) / kRowPitch + 1);
    }
    // Rows that left the view go; rows that entered it are made.
    for (auto it = rows.begin(); it != rows.end();) {
        if ((*it)->GetIndex() < first || (*it)->GetIndex() > last) {
            (*it)->deleteLater();
            (*it)->hide();
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
    // Two pixels narrower than the container to keep inside the list's 1-pixel frame on each side;
    // clamped at zero while the container is unsized.
    const int rowWidth = std::max(0, itemWidget->width() - 2);
    // Indices that already have a widget are skipped so repeated calls do not duplicate rows.
    QSet<int> existing;
    for (const PlotItem* row : rows) {
        existing.insert(row->GetIndex());
    }
    for (int i = first; i <= last; ++i) {
        if (existing.contains(i)) {
            continue;
        }
        auto* row = new PlotItem(shown[i], itemWidget);
        row->SetIndex(i);
        row->InitUi(false);
        connect(row, &PlotItem::SignalItemClicked, this, &PlotItemView::SlotItemClicked);
        // Row i sits at y = 2 + 30 * i, e.g. row 3 at 92, independent of any layout.
        row->setGeometry(1, kListTopMargin + i * kRowPitch, rowWidth, kRowHeight);
        row->show();
        rows.append(row);
    }
    // New rows are appended after the kept ones, so the vector is re-sorted to stay in index
    // order.
    std::sort(rows.begin(), rows.end(), [](const PlotItem* a, const PlotItem* b) { return a->GetIndex() < b->GetIndex(); });
}

void PlotItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceRows();
}

void PlotItemView::PlaceRows()
{
    const int rowWidth = std::max(0, itemWidget->width() - 2);
    for (PlotItem* row : rows) {
        row->setGeometry(1, kListTopMargin + row->GetIndex() * kRowPitch, rowWidth, kRowHeight);
    }
    BuildVisibleRows();
}

void PlotItemView::SetMaxVisibleItems(int count)
{
    maxVisibleItems = count;
    // The height is the smallest of the requested count, seven and the number shown, e.g. three
    // matches give 90 pixels and twenty give 210.
    const int visible = std::min({count, 7, static_cast<int>(shown.size())});
    setFixedHeight(visible * kRowPitch);
}

void PlotItemView::ClearRows()
{
    for (PlotItem* row : rows) {
        row->hide();
        row->deleteLater();
    }
    rows.clear();
}

void PlotItemView::UpdateView(const QStringList& items, bool filtered)
{
    // Every row widget is dropped even if the entries are unchanged; the scroll goes back to the
    // top so the window restarts at index 0.
    ClearRows();
    // Only an unfiltered list replaces fullList, the source every later filter searches.
    if (!filtered) {
        fullList = items;
    }
    if (scrollArea != nullptr) {
        scrollArea->verticalScrollBar()->setValue(0);
    }
    InitItems(*itemLayout, items.isEmpty() ? QStringList {kNoMatch} : items);
    // SignalUpdateFinished is withheld when nothing matched and only the placeholder row is shown.
    if (!items.isEmpty()) {
        emit SignalUpdateFinished();
    }
}

void PlotItemView::SlotLineEditTextChanged(const QString& text)
{
    // An empty edit restores the full list.
    if (text.isEmpty()) {
        UpdateView(fullList, false);
        return;
    }
    QStringList matching;
    for (const QString& entry : fullList) {
        // Substring match ignoring case, keeping fullList's order.
        if (entry.contains(text, Qt::CaseInsensitive)) {
            matching.append(entry);
        }
    }
    UpdateView(matching, true);
}

void PlotItemView::SlotItemClicked()
{
    // Indices are positions in shown, so after filtering they count within the filtered list, not
    // within fullList.
    auto* row = qobject_cast<PlotItem*>(sender());
    if (row == nullptr) {
        return;
    }
    emit SignalItemClicked(row->GetIndex(), row->GetTitle());
    hide();
}

bool PlotItemView::eventFilter(QObject* watched, QEvent* event)
{
    // The rows follow the width of their container, which the scroll area sets.
    if (watched == itemWidget && event->type() == QEvent::Resize) {
        PlaceRows();
    }
    if (watched == lineEdit && lineEdit != nullptr) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                // All three keys only close the list; closedByKey makes the focus-out and Hide
                // paths below skip their signals.
                if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                    hide();
                    closedByKey = true;
                }
                break;
            }
            case QEvent::FocusOut:
                // While the mouse is over the list, focus leaving the edit must not close it, or a
                // click on a row would be lost.
                if (!mouseInside) {
                    hide();
                    if (!closedByKey) {
                        emit SignalEditFinished();
                    }
                }
                break;
            // The edit itself being hidden closes the list; this is the only place closedByKey is
            // reset.
            case QEvent::Hide:
                hide();
                if (!closedByKey) {
                    emit SignalShowLabel();
                }
                closedByKey = false;
                break;
            default: break;
        }
    }
    // Nothing here consumes the event; it is only observed.
    return QWidget::eventFilter(watched, event);
}

void PlotItemView::enterEvent(QEvent* event)
{
    // Read by the line edit's focus-out handling above.
    mouseInside = true;
    QWidget::enterEvent(event);
}

void PlotItemView::leaveEvent(QEvent* event)
{
    mouseInside = false;
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------
// PlotComboBox

PlotComboBox::PlotComboBox(const QString& text, QWidget* parent) : QWidget(parent), currentText(text) {}

// Call once; builds the label, the checkable arrow button and the pop-up, then applies the combo
// box style sheet.
void PlotComboBox::InitUi(const QStringList& items)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(width);
    // Watches its own focus loss so the list can be closed.
    installEventFilter(this);
    label = new QLabel(currentText);
    label->setFixedHeight(16);
    button = new QPushButton();
    button->setFixedSize(buttonSize, buttonSize);
    // Checkable so its state tracks whether the list is open; HideItemView unchecks it.
    button->setCheckable(true);
    connect(button, &QPushButton::clicked, this, &PlotComboBox::SlotBtnClicked);
    mainWidget = new QWidget(this);
    mainWidget->setObjectName("mainWidget");
    mainWidget->setAttribute(Qt::WA_StyledBackground);
    mainWidget->setFixedSize(width, height);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 0, 4, 0);
    row->addWidget(label);
    row->addWidget(button);
    auto* column = new QVBoxLayout(mainWidget);
    column->setContentsMargins(1, 4, 1, 4);
    column->addLayout(row);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    outer->setSpacing(4);
    outer->addWidget(mainWidget);
    InitItemView(items);
    LoadPlotStyleSheet(":/plotqrc/assets/qss/plot_combobox.qss", this);
}

void PlotComboBox::InitItemView(const QStringList& items)
{
    // Parented to the combo box but shown as its own window, so it is positioned in screen
    // coordinates.
    itemView = new PlotItemView(items, this);
    itemView->InitUi(nullptr);
    itemView->setFixedWidth(180);
    connect(itemView, &PlotItemView::SignalItemClicked, this, &PlotComboBox::SlotItemClicked);
}

void PlotComboBox::SetCurrentText(const QString& text)
{
    SetLabel(text);
    emit SignalTextChanged(text);
}

void PlotComboBox::SetLabel(const QString& text)
{
    // Empty text is ignored, keeping the old label and currentText, though SetCurrentText still
    // emits the signal.
    if (label == nullptr || text.isEmpty()) {
        return;
    }
    label->setText(text);
    currentText = text;
}

void PlotComboBox::SetStyleSheet(bool active)
{
    if (mainWidget == nullptr) {
        return;
    }
    // The same border goes onto the list: dark while open, light otherwise.
    const QString sheet = QString("QWidget#mainWidget {background:#FFFFFF;border-radius:4px;border:1px solid %1;}")
                              .arg(active ? "rgba(51,51,51,1)" : "rgba(217,217,217,1)");
    mainWidget->setStyleSheet(sheet);
    itemView->setStyleSheet(sheet);
}

void PlotComboBox::SlotBtnClicked(bool checked)
{
    if (itemView == nullptr) {
        return;
    }
    SetStyleSheet(checked);
    if (checked) {
        // Placed 27 pixels below the top of mainWidget on screen, just under its 24-pixel box.
        itemView->move(mainWidget->mapToGlobal(QPoint(0, 0)) + QPoint(0, listOffset));
    }
    itemView->setVisible(checked);
    // Focus comes back to the combo box so that its later focus loss can close the list.
    setFocus();
}

void PlotComboBox::SlotItemClicked(int32_t /*index*/, const QString& text)
{
    // Picking the current text again only closes the list, with no signal.
    if (text != currentText) {
        SetCurrentText(text);
    }
    HideItemView();
}

void PlotComboBox::HideItemView()
{
    if (itemView == nullptr) {
        return;
    }
    SetStyleSheet(false);
    itemView->hide();
    button->setChecked(false);
}

bool PlotComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::FocusOut) {
        // Closed after a 10 ms single shot rather than at once; the timer is tied to this widget,
        // so it is dropped if the combo box is destroyed first.
        QTimer::singleShot(10, this, [this] { HideItemView(); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// PlotEditLabel

PlotEditLabel::PlotEditLabel(const QString& title, bool titleMode, QWidget* parent)
    : QWidget(parent),
      normalStyle("QLabel#editLabel {font-family:Ubuntu; font-size:12px; color:#333333; font-weight:400;}"),
      warningStyle("QLabel#editLabel {font-family:Ubuntu; font-size:12px; color:#D93030; font-weight:400;}"),
      title(title), titleMode(titleMode)
{
}

// titleMode turns on finishing at focus loss and the warning check in EditFinished; other labels
// get the normal style and a placeholder.
void PlotEditLabel::InitUi()
{
    setFixedHeight(24);
    finishOnFocusOut = titleMode;
    stack = new QStackedWidget(this);
    label = new QLabel(title);
    label->setObjectName("editLabel");
    label->setToolTip(title);
    // Both children report to eventFilter, which sends label clicks to ShowEdit and the edit's
    // keys or focus loss to ShowLabel.
    label->installEventFilter(this);
    edit = new PlotWarnEdit();
    edit->Init();
    edit->setObjectName("editEdit");
    edit->installEventFilter(this);
    if (!titleMode) {
        label->setStyleSheet(normalStyle);
        edit->setPlaceholderText("Enter a field name");
    }
    stack->addWidget(label);
    stack->addWidget(edit);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
}

bool PlotEditLabel::IsEditShown() const
{
    return stack != nullptr && stack->currentWidget() == edit;
}

// title is stored even before InitUi; plain sets the text as given, otherwise it is elided and set
// as the tool tip.
void PlotEditLabel::SetTitle(const QString& value, bool plain)
{
    title = value;
    if (label == nullptr) {
        return;
    }
    if (plain) {
        label->setText(value);
    } else {
        SetLabelText(value);
    }
}

void PlotEditLabel::SetLabelText(const QString& text)
{
    if (label == nullptr) {
        return;
    }
    label->setToolTip(text);
    // Elided to the label's current width, which may be small before layout; resizeEvent and
    // showEvent redo it from title.
    label->setText(PlotGlobal::GetElidedText(text, label->font(), label->width(),
                                             titleMode ? Qt::ElideRight : Qt::ElideMiddle));
}

void PlotEditLabel::AdjustTitle()
{
    SetLabelText(title);
}

void PlotEditLabel::ShowEdit()
{
    if (stack == nullptr || stack->currentWidget() == edit) {
        return;
    }
    stack->setCurrentWidget(edit);
    // The edit starts from the stored title, not from the possibly elided label text.
    edit->setText(title);
    edit->setFocus();
    // An empty title goes through ClearWarning, which resets the edit's warning with its signals
    // blocked.
    if (title.isEmpty()) {
        ClearWarning();
    }
}

void PlotEditLabel::ShowLabel()
{
    if (stack == nullptr || stack->currentWidget() == label) {
        return;
    }
    // EditFinished may keep the edit showing in title mode, yet the signal is still emitted with
    // the edit's text.
    EditFinished();
    emit SignalEditFinished(edit->text());
}

void PlotEditLabel::EditFinished()
{
    if (stack == nullptr) {
        return;
    }
    // In title mode the editor stays open while the edit reports a warning.
    if (titleMode && edit->HasWarning()) {
        return;
    }
    stack->setCurrentWidget(label);
    // The edited text becomes title and is shown elided.
    SetTitle(edit->text(), false);
}

void PlotEditLabel::ClearWarning()
{
    if (stack == nullptr) {
        return;
    }
    title.clear();
    // Blocked so the edit's own ClearWarning sends nothing to listeners.
    edit->blockSignals(true);
    edit->ClearWarning();
    edit->blockSignals(false);
    stack->setCurrentWidget(edit);
    edit->setFocus();
}

bool PlotEditLabel::HasContent() const
{
    // Checks the shown text, which may be elided, not title.
    return label != nullptr && !label->text().isEmpty();
}

void PlotEditLabel::ShowWarning(bool show)
{
    if (label == nullptr) {
        return;
    }
    warning = show;
    label->setStyleSheet(show ? warningStyle : normalStyle);
}

void PlotEditLabel::SetVerifyName(const QStringList& names)
{
    if (edit == nullptr) {
        return;
    }
    // The edit is reloaded from title before the names it checks against are set.
    edit->setText(title);
    edit->SetVerifyNames(names);
}

bool PlotEditLabel::EventFilterLabel(QEvent* event)
{
    // NoEdit matches neither branch, so such labels stay read-only.
    if ((editPolicy == SingleClickEdit && event->type() == QEvent::MouseButtonPress) ||
        (editPolicy == DoubleClickEdit && event->type() == QEvent::MouseButtonDblClick)) {
        ShowEdit();
    }
    return false;
}

bool PlotEditLabel::EventFilterEdit(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Marks a key finish so the focus loss that may follow only clears the flag instead of
            // finishing a second time.
            finishedByKey = true;
            ShowLabel();
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (finishedByKey) {
            finishedByKey = false;
        } else if (finishOnFocusOut) {
            ShowLabel();
        }
    }
    return false;
}

bool PlotEditLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (label != nullptr && watched == label) {
        EventFilterLabel(event);
    } else if (edit != nullptr && watched == edit) {
        EventFilterEdit(event);
    }
    return QWidget::eventFilter(watched, event);
}

void PlotEditLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only re-elides while visible; showEvent covers the first show.
    if (isVisible()) {
        AdjustTitle();
    }
}

void PlotEditLabel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    AdjustTitle();
}

}  // namespace tarnview
