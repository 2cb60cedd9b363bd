/*
 * Provides a column header label that can show text, edit it, or open an operations menu, using
 * one stacked widget. Page 0 is the display label, page 1 the line editor, and the optional page 2
 * an OperationBtn with its menu. Hovering the label swaps in the button page. A delayed single
 * click opens the menu, while a double click or the menu's Edit opens the editor. Enter, Escape or
 * focus loss ends editing through EditFinished. Menu actions emit delete, sort, blank-line and
 * convert signals carrying editIndex, which, together with localIndex, ties the label to its
 * column.
 */
#include "msg_viewer_panel/views/edit_label.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>

#include "msg_viewer_panel/views/tool_tips.h"

namespace tarnview {

namespace {
// The editor accepts at most 120 characters.
const int kEditorMaxLength = 120;
// Milliseconds a single click waits, so a double click inside this window can cancel it.
const int kClickDelay = 100;
const char* const kButtonStyle =
    "QPushButton:hover{background-color:rgba(252,149,101,0.2);}QPushButton:pressed{background-color:#FFCFB3;}"
    "QPushButton{text-align:left;font-size:14px;}QPushButton::menu-indicator{subcontrol-position:right center;}";
}  // namespace

OperationBtn::OperationBtn(QWidget* parent) : QPushButton(parent)
{
    // Repeating timer, but the handler stops it on its first timeout, so each start gives one
    // SignalClicked.
    clickTimer.setSingleShot(false);
    connect(&clickTimer, &QTimer::timeout, this, [this] {
        clickTimer.stop();
        emit SignalClicked();
    });
}

// Skips QPushButton's own press handling, so the button neither emits clicked nor opens its menu
// by itself; ShowMenus opens it.
void OperationBtn::mousePressEvent(QMouseEvent* /*event*/)
{
    pressed = true;
}

void OperationBtn::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    if (pressed) {
        // Trace of a double click: press, then release starts the timer, then the double-click
        // event stops it and emits SignalDbClicked. The last release finds pressed false, so
        // SignalClicked never fires.
        clickTimer.start(kClickDelay);
    }
    pressed = false;
}

void OperationBtn::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    clickTimer.stop();
    emit SignalDbClicked();
}

// Tool tips start in the light style until SetKeyStyleSheet receives the dark colour.
EditLabel::EditLabel(QWidget* parent) : QWidget(parent), toolTipStyle(LightToolTipStyle()) {}

void EditLabel::InitEditLabel(bool withOperation)
{
    layout = new QHBoxLayout();
    stack = new QStackedWidget(this);
    displayLabel = new QLabel(this);
    editor = new QLineEdit(this);
    displayLabel->setStyleSheet("QLabel{background-color:#F3F4F8;}");
    // The label, editor and stack all report to eventFilter, which sends each event to the
    // matching EventFilter helper.
    displayLabel->installEventFilter(this);
    editor->installEventFilter(this);
    editor->setMaxLength(kEditorMaxLength);
    stack->installEventFilter(this);
    // The order of addWidget fixes the page numbers: label 0, editor 1, and the operation button 2
    // added below.
    stack->addWidget(displayLabel);
    stack->addWidget(editor);
    layout->addWidget(stack);
    setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    hasOperation = withOperation;
    // Without operations there is no button, menu or actions, and the methods using them return
    // early on their null checks.
    if (!hasOperation) {
        return;
    }
    operationButton = new OperationBtn(this);
    operationButton->setAttribute(Qt::WA_TranslucentBackground);
    // Sized to the label at this moment; EventFilterDisplay resizes it to rect() each time the
    // mouse enters.
    operationButton->setGeometry(0, 0, width(), height());
    operationButton->installEventFilter(this);
    operationButton->setStyleSheet(kButtonStyle);
    menu = new QMenu(this);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->installEventFilter(this);
    operationButton->setMenu(menu);
    AddOperationAction();
    stack->addWidget(operationButton);
    connect(operationButton, &OperationBtn::SignalClicked, this, &EditLabel::ShowMenus);
    connect(operationButton, &OperationBtn::SignalDbClicked, this, &EditLabel::EditHeaderName);
}

void EditLabel::AddOperationAction()
{
    if (menu == nullptr) {
        return;
    }
    editAction = new QAction("Edit", this);
    deleteAction = new QAction("Delete", this);
    blankAction = new QAction("Show Blank Lines", this);
    sortAscendingAction = new QAction("Sort by Ascending", this);
    sortDescendingAction = new QAction("Sort by Descending", this);
    convertAction = new QAction("Convert Constants", this);
    // Blank lines start disabled until SetBlankActionDisabled(false) or
    // SetSortActionDisabled(false) enables them.
    blankAction->setEnabled(false);
    for (QAction* action :
         {editAction, deleteAction, blankAction, sortAscendingAction, sortDescendingAction, convertAction}) {
        menu->addAction(action);
    }
    connect(editAction, &QAction::triggered, this, &EditLabel::EditHeaderName);
    // Sends both indices; localIndex may have shifted through OnUpdateIndex while editIndex stays
    // as last set.
    connect(deleteAction, &QAction::triggered, this, [this] { emit DeleteColumn(editIndex, localIndex); });
    connect(blankAction, &QAction::triggered, this, &EditLabel::ShowBlankLine);
    connect(sortAscendingAction, &QAction::triggered, this, [this] {
        // The chosen order is remembered so later ShowBlankLineData signals carry it.
        ascendingFlag = true;
        emit SortColumn(editIndex, true);
    });
    connect(sortDescendingAction, &QAction::triggered, this, [this] {
        ascendingFlag = false;
        emit SortColumn(editIndex, false);
    });
    connect(convertAction, &QAction::triggered, this, &EditLabel::OnTriggeredSwitchAction);
}

void EditLabel::ShowBlankLine()
{
    // Each trigger flips the state, and the menu text always names the next action.
    if (blankLinesShown) {
        blankLinesShown = false;
        if (blankAction != nullptr) {
            blankAction->setText("Show Blank Lines");
        }
        emit ShowBlankLineData(editIndex, false, ascendingFlag);
    } else {
        blankLinesShown = true;
        emit ShowBlankLineData(editIndex, true, ascendingFlag);
        if (blankAction != nullptr) {
            blankAction->setText("Hide Blank Lines");
        }
    }
}

void EditLabel::OnTriggeredSwitchAction()
{
    // Flips on each trigger, and the signal carries the new state.
    convertFlag = !convertFlag;
    emit ConvertConstants(editIndex, convertFlag);
}

void EditLabel::SetDisplayText(const std::string& text, bool elideLeft, bool whole)
{
    QString t = QString::fromStdString(text);
    // An empty text keeps the previous displayText, so only the eliding and tool tip are redone.
    if (t.isEmpty()) {
        t = displayText;
    } else if (!whole && !edited && t.contains('/')) {
        t = t.mid(t.lastIndexOf('/') + 1);
    }
    displayText = t;
    if (displayLabel == nullptr) {
        return;
    }
    displayLabel->resize(size());
    // The tool tip carries the full text, while the label may show an elided form.
    const QString tip = PlainToolTip(ToolTipFeedLine(displayText));
    displayLabel->setToolTip(tip);
    // Leaves 7 pixels of padding; text wider than the rest is elided on the chosen side.
    const int available = displayLabel->width() - 7;
    QFontMetrics metrics(displayLabel->font());
    if (metrics.boundingRect(t).width() > available) {
        t = metrics.elidedText(t, elideLeft ? Qt::ElideLeft : Qt::ElideRight, available);
    }
    displayLabel->setText(t);
    if (operationButton != nullptr) {
        operationButton->setText(t);
        operationButton->setToolTip(tip);
    }
}

std::string EditLabel::GetDisplayText() const
{
    return displayText.toStdString();
}

void EditLabel::SetOriginalKey(const QString& key)
{
    if (key.isEmpty() || editor == nullptr) {
        return;
    }
    originalKey = key;
    // Leaves 10 pixels of padding; a long key is elided on the left so its end stays visible.
    const int available = editor->width() - 10;
    QFontMetrics metrics(editor->font());
    if (metrics.boundingRect(key).width() <= available) {
        editor->setPlaceholderText(key);
    } else {
        editor->setPlaceholderText(metrics.elidedText(key, Qt::ElideLeft, available));
    }
}

void EditLabel::SetEditIndex(int index)
{
    editIndex = index;
    // Sets both indices; OnUpdateIndex then moves only localIndex.
    localIndex = index;
}

void EditLabel::SetWidth(int width)
{
    if (displayLabel != nullptr) {
        displayLabel->setMaximumWidth(width);
    }
}

void EditLabel::SetAlignment(const Qt::Alignment& alignment)
{
    if (displayLabel != nullptr) {
        // Vertical centring is always added to whatever horizontal alignment is given.
        displayLabel->setAlignment(alignment | Qt::AlignVCenter);
    }
}

void EditLabel::SetStyleSheet(const QString& color)
{
    if (stack == nullptr || displayLabel == nullptr || editor == nullptr) {
        return;
    }
    // Only these two colour names change anything; any other value leaves all styles as they were.
    if (color == "#0F0F0F") {
        stack->setStyleSheet("background-color:#0F0F0F;color:white;border:none;");
        if (menu != nullptr) {
            menu->setStyleSheet("QMenu {background:#F3F4F8; color:black;} QMenu::item {font-size:12px;height:20px }");
        }
        displayLabel->setStyleSheet("QLabel {background-color:#0F0F0F;color:white;border:1px solid #333333;}");
        editor->setStyleSheet("background-color:#0F0F0F;color:white;border:none;");
    } else if (color == "white") {
        stack->setStyleSheet("background-color:#F3F4F8;border:1px solid rgb(200,198,196);");
        if (menu != nullptr) {
            menu->setStyleSheet("background-color:white;border-radius:4px;border:1px solid #333333;");
        }
        displayLabel->setStyleSheet("QLabel {background-color:#F3F4F8;border:1px solid #E6E6E6;}");
        editor->setStyleSheet("background-color:#F3F4F8;border:none;");
    }
}

void EditLabel::SetKeyStyleSheet(const QString& colorIn)
{
    // An empty colour reuses the last stored keyColor.
    const QString color = colorIn.isEmpty() ? keyColor : colorIn;
    // These two colours restyle only the label and return before keyColor is stored, so a later
    // empty call still uses the previous colour.
    if (color == "#F9DCD0" || color == "#FFCFB3") {
        if (displayLabel != nullptr) {
            displayLabel->setStyleSheet(QString("QLabel{background-color:%1;font-size:12px;font-family:Ubuntu;"
                                                "color:#999999;border:none;}")
                                            .arg(color) +
                                        toolTipStyle);
        }
        return;
    }
    if (color == "#0F0F0F") {
        // The tool tip style is switched first because it is appended to the label's style just
        // below.
        toolTipStyle = DarkToolTipStyle();
        if (stack != nullptr) {
            stack->setStyleSheet(QString("background-color:%1;color:white;border:none;").arg(color));
        }
        if (displayLabel != nullptr) {
            displayLabel->setStyleSheet(
                QString("QLabel{background-color:%1;font-size:12px;font-family:Ubuntu;color:white;border:none;}")
                    .arg(color) +
                toolTipStyle);
        }
        if (editor != nullptr) {
            editor->setStyleSheet(QString("background-color:%1;color:white;font-size:12px;font-family:Ubuntu;"
                                          "border:1px solid #EF7748;border-radius:4px;")
                                      .arg(color));
        }
    } else if (color == "white") {
        toolTipStyle = LightToolTipStyle();
        if (stack != nullptr) {
            stack->setStyleSheet("background-color:transparent; border: none;");
        }
        if (displayLabel != nullptr) {
            displayLabel->setStyleSheet(
                QString("QLabel{background-color:white;font-size:12px;font-family:Ubuntu;color:#999999;border:none;}") +
                toolTipStyle);
        }
        if (editor != nullptr) {
            editor->setStyleSheet("QLineEdit{background-color:white;font-size:12px;font-family:Ubuntu;color:#999999;"
                                  "border:1px solid #EF7748;border-radius:4px;}");
        }
    }
    keyColor = color;
}

void EditLabel::SetSortActionDisabled(bool disabled)
{
    // SetSortActionDisabled latches sortDisabled; while it is set, SortActionDisabled ignores its
    // calls.
    sortDisabled = disabled;
    for (QAction* action : {sortAscendingAction, sortDescendingAction, blankAction}) {
        if (action != nullptr) {
            action->setEnabled(!disabled);
        }
    }
}

void EditLabel::SortActionDisabled(bool disabled)
{
    if (sortDisabled) {
        return;
    }
    for (QAction* action : {sortAscendingAction, sortDescendingAction}) {
        if (action != nullptr) {
            action->setEnabled(!disabled);
        }
    }
}

void EditLabel::SetBlankActionDisabled(bool disabled)
{
    if (blankAction != nullptr) {
        blankAction->setEnabled(!disabled);
    }
}

void EditLabel::SetConvertActionDisabled(bool disabled)
{
    if (convertAction != nullptr) {
        convertAction->setEnabled(!disabled);
    }
}

void EditLabel::ShowEdit()
{
    if (stack == nullptr || editor == nullptr) {
        return;
    }
    // Once set, edited stays true, so later SetDisplayText calls no longer shorten paths.
    edited = true;
    editor->setText(displayText);
    stack->setCurrentIndex(1);
    editor->setFocus(Qt::OtherFocusReason);
}

void EditLabel::EditHeaderName()
{
    ShowEdit();
    if (editor != nullptr) {
        // Replaces whatever editor style SetKeyStyleSheet set.
        editor->setStyleSheet("border:1px solid #FC9565;");
        editor->selectAll();
    }
}

void EditLabel::EditFinished()
{
    if (editor == nullptr) {
        return;
    }
    // An empty editor reports originalKey in CompleteEdit, but ShowDisplayLabel then receives an
    // empty string, so the label keeps its previous displayText.
    const QString text = editor->text().isEmpty() ? originalKey : editor->text();
    // Compared before ShowDisplayLabel updates displayText; swapping the two steps would compare
    // the text with itself.
    if (text != displayText) {
        emit SignalConfigChanged();
    }
    ShowDisplayLabel();
    emit CompleteEdit(editIndex, text);
}

void EditLabel::ShowDisplayLabel()
{
    if (stack == nullptr || editor == nullptr) {
        return;
    }
    stack->setCurrentIndex(0);
    SetDisplayText(editor->text().toStdString(), false, false);
}

void EditLabel::OnUpdateIndex(int32_t deleteIndex)
{
    // Shifts down only when an earlier column is deleted; localIndex 4 becomes 3 after deleting 2
    // and stays 4 after deleting 4 or 6.
    if (localIndex > deleteIndex) {
        --localIndex;
    }
}

void EditLabel::ShowMenus()
{
    if (operationButton == nullptr || stack == nullptr) {
        return;
    }
    stack->setCurrentIndex(2);
    operationButton->showMenu();
}

bool EditLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == displayLabel) {
        EventFilterDisplay(event);
    } else if (watched == editor) {
        EventFilterEdit(event);
    } else if (watched != nullptr && watched == operationButton) {
        EventFilterBtn(event);
    } else if (watched != nullptr && watched == menu) {
        EventFilterMenu(event);
    } else if (watched == stack) {
        EventFilterStack(event);
    }
    // The filter never consumes an event; each one also reaches the watched widget.
    return QWidget::eventFilter(watched, event);
}

void EditLabel::EventFilterDisplay(QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        if (hasOperation && operationButton != nullptr) {
            operationButton->setGeometry(rect());
            // Hovering the label swaps in the button page, which covers the same area.
            stack->setCurrentIndex(2);
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        ShowEdit();
    }
}

void EditLabel::EventFilterEdit(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape also keeps the typed text; it does not cancel the edit.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            EditFinished();
        }
    } else if (event->type() == QEvent::FocusOut) {
        EditFinished();
    }
}

void EditLabel::EventFilterBtn(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        ShowDisplayLabel();
    }
}

void EditLabel::EventFilterStack(QEvent* event)
{
    // Leaving the stack returns to the label, except while the editor page is shown.
    if (event->type() == QEvent::Leave && hasOperation && stack->currentIndex() != 1) {
        ShowDisplayLabel();
    }
}

void EditLabel::EventFilterMenu(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (operationButton != nullptr) {
            const QPoint corner = operationButton->mapToGlobal(operationButton->pos());
            // Offsets the menu from the button's mapped corner by the label's size less (16, 8); a
            // 120 by 24 label gives an offset of (104, 16).
            menu->move(corner + QPoint(width() - 16, height() - 8));
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QAction* action = menu->actionAt(mouse->localPos().toPoint());
        if (action != nullptr && action->text() == "Edit") {
            // Records that Edit was chosen so the menu's closing does not switch away from the
            // editor page.
            editChosen = true;
        }
    } else if (event->type() == QEvent::Close) {
        if (editChosen) {
            editChosen = false;
        } else {
            // Closing the menu without choosing Edit returns to the label page.
            ShowDisplayLabel();
        }
    }
}

}  // namespace tarnview
