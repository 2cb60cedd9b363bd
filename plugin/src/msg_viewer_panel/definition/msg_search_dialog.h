#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_SEARCH_DIALOG_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_SEARCH_DIALOG_H

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tarnview {

// The small frameless modal dialog that asks for the keyword of a tree of the "Show in
// Panel" dialog. Search: SignalSearch, then SignalCloseWin; Cancel, Escape or any other
// rejection: SignalCloseWin only. Either way the button that opened it is unchecked, and
// the owner may release the dialog on SignalCloseWin.
class MsgSearchDialog : public QDialog {
    Q_OBJECT

public:
    explicit MsgSearchDialog(QWidget* parent = nullptr);
    ~MsgSearchDialog() override;

    void CreateComponent();
    void SetComponent();
    void SetupUi();
    void SetWidgetPoint(const QPoint& point) { widgetPoint = point; }
    QLineEdit* GetSearchEdit() const { return searchEdit; }
    QPushButton* GetSearchBtn() const { return searchBtn; }
    QPushButton* GetCancelBtn() const { return cancelBtn; }
    QAction* GetClearAction() const { return clearAction; }

signals:
    void SignalCloseWin();
    void SignalSearch();

public slots:
    // Shows text in the edit, remembers the opening button and runs the dialog modally at
    // the widget point; the dialog's result.
    int ExecuteSearchDialog(QPushButton* button, const QString& text);
    void CloseSearchDialog();
    void SearchTextChanged(const QString& text);
    void OnCancelBtnClicked();
    void OnSearchBtnClicked();

private slots:
    // A rejection that bypassed both buttons (Escape, a window manager's close) ends like Cancel.
    void OnRejected();

private:
    QPushButton* searchBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    QLineEdit* searchEdit = nullptr;
    QAction* clearAction = nullptr;
    QHBoxLayout* editLayout = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    const QPoint defaultPoint {345, 130};
    const QString searchTip = "Please enter at least one keyword.";
    const QString placeholderText = " Search";
    QPoint widgetPoint = defaultPoint;
    QPushButton* openerButton = nullptr;
    // Set while a button closes the dialog, whose own signals follow.
    bool closingByButton = false;
};

}  // namespace tarnview

#endif
