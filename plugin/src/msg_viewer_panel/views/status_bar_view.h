/*
 * Declares the status line of a key-value panel; it refers to a MsgRecord it does not own and owns
 * its StatusWarnings and, through it, the status dialog.
 */
#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_STATUS_BAR_VIEW_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_STATUS_BAR_VIEW_H

#include <cstdint>
#include <string>

#include <QJsonArray>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include "msg_viewer_panel/views/status_warnings.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tarnview {

class EditLabel;
class KeyValueItem;
class MsgRecord;

// The head line of a key-value panel: the topic's nickname (renamable), its receive
// frequency and a warning button. Every 100 ms it checks the topic's fields (zero frequency,
// values longer than 3000 characters) and the parse errors of its topic, and lists them in its
// status dialog. GUI thread only.
class StatusBarView : public QWidget {
    Q_OBJECT

public:
    using Warnings = StatusWarnings::Warnings;

    // record is held by reference and must outlive the view.
    StatusBarView(MsgRecord& record, QWidget* parent = nullptr);
    ~StatusBarView() override;

    // Creates the child widgets and the dialog and starts the timer; the widget and dialog getters
    // return null until then.
    void InitStatusBar();
    void UpdateStatusBar(const std::string& topic);
    void SetBackgroundColor(const QString& colour);
    void SetStatusBarViewAlignment(const Qt::Alignment& alignment);
    void StartTimer(bool on);
    QString GetTopicName() const { return QString::fromStdString(topic); }
    QString GetTopicNickName() const;

    QLabel* GetFrequencyLabel() const { return frequencyLabel; }
    QPushButton* GetStatusButton() const { return statusButton; }
    EditLabel* GetTopicLabel() const { return topicLabel; }
    PanelStatusDialog* GetStatusDialog() const { return statusWarnings.GetDialog(); }
    const Warnings& GetWarnings() const { return statusWarnings.GetWarnings(); }
    // Rebuilt on each timer tick: one object per field with nickName, type, hz and, when an item
    // matches, value.
    const QJsonArray& GetFieldStatus() const { return fieldStatus; }
    bool TimerActive() const { return refreshTimer.isActive(); }

signals:
    void SignalConfigChanged();

public slots:
    // Takes a non-const reference but only copies the list.
    void UpdateKeyValueState(QVector<KeyValueItem*>& keyValueItems);
    void UpdateFrequency();
    void UpdateNickName(int32_t index, const QString& nickName);
    void SlotErrorCatched(const QString& topicName, const QString& error);

private:
    void InitStatusBarView();
    void InitFont();
    void InitStateButton();
    void StartCountFrequency();
    void SetStyleSheet(const QString& colour);
    void SetAlignment(const Qt::Alignment& alignment);
    void ShowNickName(const QString& nickName, int length);
    void UpdateMsg();
    void UpdateButtonStatues();

    QVector<KeyValueItem*> keyValueItems;
    QJsonArray fieldStatus;
    std::string topic;
    MsgRecord& record;
    QHBoxLayout* layout = nullptr;
    QLabel* frequencyLabel = nullptr;
    QPushButton* statusButton = nullptr;
    EditLabel* topicLabel = nullptr;
    // A value member that stops when destroyed; ticks every kViewRefreshMs once InitStatusBar
    // starts it.
    QTimer refreshTimer;
    QString styleSheetPath = ":/tableKeyValue/key_value_word.qss";
    // Matches the "#0F0F0F" test in SetStyleSheet, so the default draws white text.
    QString backgroundColor = "#0F0F0F";
    Qt::Alignment alignment = Qt::Alignment();
    // Pixel cap on the topic label's width in ShowNickName.
    int topicLabelWidthLimit = 525;
    // Declared last, so it is destroyed first, taking the parentless dialog with it.
    StatusWarnings statusWarnings;
};

}  // namespace tarnview

#endif
