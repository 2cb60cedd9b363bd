#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_EDIT_TITLE_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_EDIT_TITLE_H

#include <string>

#include <QJsonArray>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include "msg_viewer_panel/views/status_warnings.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tarnview {

class MsgRecord;

// The title bar of one display panel's dock: sheet icon, the title (edited in place after a
// double click, at most 120 characters), the frequency of a table panel's topic, a warning
// button that opens the panel's "Status" dialog, and a close button. For table panels it
// checks the panel's data every 100 ms for a silent topic and over-long values and lists
// those and the data side's parse errors. Reads the record, never owns it; the record must
// outlive the bar. GUI thread only.
class EditTitle : public QWidget {
    Q_OBJECT

public:
    using Warnings = StatusWarnings::Warnings;

    EditTitle(MsgRecord& record, QWidget* parent = nullptr);
    ~EditTitle() override;

    void OnInitEditTitle();
    void SetTitleShowContent(const QString& text);
    void SetTitleBackgroundColor(const QString& colour);
    void UpdateStatusButtonIconShow(bool show);
    // Stops the refresh and disconnects from the record: nothing of the bar reads it afterwards.
    void Detach();

    QPushButton* GetCloseBtn() const { return closeButton; }
    QLineEdit* GetLineEdit() const { return titleEdit; }
    QLabel* GetTitleLabel() const { return titleLabel; }
    QLabel* GetFrequencyLabel() const { return frequencyLabel; }
    QPushButton* GetStatusButton() const { return statusButton; }
    QStackedWidget* GetTitleStack() const { return titleStack; }
    PanelStatusDialog* GetStatusDialog() const { return statusWarnings.GetDialog(); }
    const QTimer& GetRefreshTimer() const { return refreshTimer; }
    const Warnings& GetWarnings() const { return statusWarnings.GetWarnings(); }
    const Warnings& GetCaughtErrors() const { return statusWarnings.GetCaughtErrors(); }
    QString GetTitle() const { return title; }
    QString GetBackgroundColor() const { return backgroundColor; }
    std::string GetWatchedTopic() const { return watchedTopic; }

    QSize sizeHint() const override;

signals:
    void CloseWidget();
    void TitleTextChanged(const QString& showContent);

public slots:
    void OnCloseBtn();
    void UpdateFrequency();
    void SlotErrorCatched(const QString& topicName, const QString& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitTitle();
    void InitCloseButton();
    void SetLayout();
    void ComponentConnection();
    void SetLabelText(const QString& text);
    bool LineEditEventFilter(QEvent* event);
    void EditFinished();
    void UpdateStatusInfo();
    void UpdateMsg();
    void GetData(QMap<int, QVector<QString>>& columns, QVector<QString>& names) const;
    void UpdateStatusButton();

    QHBoxLayout* mainLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QLineEdit* titleEdit = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* frequencyLabel = nullptr;
    QWidget* labelPage = nullptr;
    QStackedWidget* titleStack = nullptr;
    QPushButton* statusButton = nullptr;
    QPushButton* closeButton = nullptr;
    QString backgroundColor = "white";
    QString styleSheetPath = ":/tableKeyValue/edit_title.qss";
    int titleLengthLimit = 120;
    StatusWarnings statusWarnings;
    int iconWidth = 16;
    int iconHeight = 16;
    QTimer refreshTimer;
    QJsonArray fieldStatus;
    MsgRecord& record;
    std::string watchedTopic;
    bool statusShown = false;
    QString title;
};

}  // namespace tarnview

#endif
