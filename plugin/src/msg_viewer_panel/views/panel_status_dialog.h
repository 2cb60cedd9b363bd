#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_PANEL_STATUS_DIALOG_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_PANEL_STATUS_DIALOG_H

#include <QDialog>
#include <QPair>
#include <QScrollBar>
#include <QString>
#include <QVector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace tarnview {

// The vertical scroll bar of the status dialog's table: it reports being shown and hidden.
class StatusScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit StatusScrollBar(QWidget* parent = nullptr) : QScrollBar(Qt::Vertical, parent) {}

signals:
    void IsVisible(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// "Status": the warnings of a display panel, one row each (icon, what it concerns, the
// warning), and "OK". Created once by its owner without a parent, refilled with
// UpdateStatus, run modally. GUI thread only.
class PanelStatusDialog : public QDialog {
    Q_OBJECT

public:
    explicit PanelStatusDialog(QWidget* parent = nullptr);

    void OnInitialize();
    void UpdateStatus(const QVector<QPair<QString, QString>>& warnings);
    QString ElideLeftText(const QString& text, int width) const;
    QTableWidget* GetTable() const { return table; }
    QPushButton* GetOkButton() const { return okButton; }
    bool ScrollBarVisible() const { return scrollBarVisible; }

public slots:
    void OnOkeyButtonClicked();
    void IsVBarVisible(bool isVisible);

private:
    void SetUpUi();
    void InitLabel();
    void InitTableWidget();
    void InitButton();

    QHBoxLayout* labelRowLayout = nullptr;
    QHBoxLayout* iconTextLayout = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QVBoxLayout* frameLayout = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* warningLabel = nullptr;
    QFrame* statusFrame = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* okButton = nullptr;
    QString styleSheetPath = ":/tableKeyValue/panel_status_dialog.qss";
    bool scrollBarVisible = false;
};

}  // namespace tarnview

#endif
