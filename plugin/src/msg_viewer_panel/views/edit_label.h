#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_EDIT_LABEL_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_EDIT_LABEL_H

#include <cstdint>
#include <string>

#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

class QAction;
class QEvent;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;

namespace tarnview {

// The push button that covers a column header's label while the pointer is over it. A
// single click reports itself 100 ms after the release (so that a double click can cancel
// it); a double click reports only itself. It never opens its menu by itself.
class OperationBtn : public QPushButton {
    Q_OBJECT

public:
    explicit OperationBtn(QWidget* parent = nullptr);

signals:
    void SignalClicked();
    void SignalDbClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTimer clickTimer;
    bool pressed = false;
};

// A name shown in a view of a display panel that the user renames in place: a stack of
// the display label (page 0), an editor (page 1) and, with operations, the column menu's
// button (page 2). The owner gives it an index, the original key and the text; renames and
// chosen column operations come back as signals carrying the index. GUI thread only.
class EditLabel : public QWidget {
    Q_OBJECT

public:
    explicit EditLabel(QWidget* parent = nullptr);

    void InitEditLabel(bool hasOperation);
    void SetDisplayText(const std::string& text, bool elideLeft, bool whole);
    std::string GetDisplayText() const;
    void SetOriginalKey(const QString& key);
    QString GetOriginalKey() const { return originalKey; }
    void SetEditIndex(int index);
    int GetEditIndex() const { return editIndex; }
    int GetLocalIndex() const { return localIndex; }
    void SetWidth(int width);
    void SetAlignment(const Qt::Alignment& alignment);
    void SetStyleSheet(const QString& color);
    void SetKeyStyleSheet(const QString& color);
    void SetSortActionDisabled(bool disabled);
    void SortActionDisabled(bool disabled);
    void SetBlankActionDisabled(bool disabled);
    void SetConvertActionDisabled(bool disabled);
    void SetIsInt(bool isInt) { integerFlag = isInt; }
    bool GetIsInt() const { return integerFlag; }
    void ShowEdit();
    void ShowDisplayLabel();
    void EditFinished();
    void AddOperationAction();

    // The parts, for the owners' styling and for tests.
    QLabel* GetDisplayLabel() const { return displayLabel; }
    QLineEdit* GetEditor() const { return editor; }
    QStackedWidget* GetStack() const { return stack; }
    OperationBtn* GetOperationButton() const { return operationButton; }
    QMenu* GetMenu() const { return menu; }
    QAction* GetEditAction() const { return editAction; }
    QAction* GetDeleteAction() const { return deleteAction; }
    QAction* GetBlankAction() const { return blankAction; }
    QAction* GetSortAscendingAction() const { return sortAscendingAction; }
    QAction* GetSortDescendingAction() const { return sortDescendingAction; }
    QAction* GetConvertAction() const { return convertAction; }
    QString GetKeyColor() const { return keyColor; }

signals:
    void CompleteEdit(int32_t index, const QString& nickName);
    void DeleteColumn(int32_t index, int32_t localIndex);
    void ShowBlankLineData(int32_t index, bool isShow, bool isAscending);
    void SortColumn(int32_t index, bool isAscending);
    void ConvertConstants(int32_t index, bool isConvert);
    void SignalConfigChanged();

public slots:
    void OnUpdateIndex(int32_t deleteIndex);
    void ShowBlankLine();
    void EditHeaderName();
    void OnTriggeredSwitchAction();
    void ShowMenus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EventFilterDisplay(QEvent* event);
    void EventFilterEdit(QEvent* event);
    void EventFilterBtn(QEvent* event);
    void EventFilterMenu(QEvent* event);
    void EventFilterStack(QEvent* event);

    int32_t editIndex = 0;
    int32_t localIndex = 0;
    QString toolTipStyle;
    bool hasOperation = false;
    bool blankLinesShown = false;
    bool convertFlag = false;
    bool ascendingFlag = true;
    bool editChosen = false;
    bool edited = false;
    OperationBtn* operationButton = nullptr;
    QMenu* menu = nullptr;
    QStackedWidget* stack = nullptr;
    QLabel* displayLabel = nullptr;
    QLineEdit* editor = nullptr;
    QHBoxLayout* layout = nullptr;
    QString displayText;
    QString originalKey;
    QAction* editAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* blankAction = nullptr;
    QAction* sortAscendingAction = nullptr;
    QAction* sortDescendingAction = nullptr;
    QAction* convertAction = nullptr;
    bool sortDisabled = false;
    bool integerFlag = false;
    QString keyColor;
};

}  // namespace tarnview

#endif
