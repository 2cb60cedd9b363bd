#ifndef TARNVIEW_QBX_VISION_WALL_TOPIC_COMBOBOX_H
#define TARNVIEW_QBX_VISION_WALL_TOPIC_COMBOBOX_H

#include <map>

#include <QComboBox>
#include <QString>
#include <QStringList>

#include "qbx_vision/aliases/rename_data.h"

namespace tarnview {

// The camera topic chooser of a video cell: every custom/Video topic the master knows,
// sorted, each under its alias when the alias file names one (the alias directly
// followed by the topic). The list is rebuilt at every left-button press, keeping the
// chosen entry; long entries are shortened in the list and shown whole as tool tip.
// Entries are matched with the typed or chosen text through the video handler's topic
// rule, so topics of several levels are listed once and keep their full name.
// GUI thread only.
class TopicCombobox : public QComboBox {
    Q_OBJECT
public:
    explicit TopicCombobox(QWidget* parent = nullptr);

    // The master's custom/Video topics, sorted; empty when it knows none or does not answer.
    QStringList GetTopicList() const;
    // As GetTopicList; false when the master did not answer.
    bool QueryTopicList(QStringList& topics) const;
    QString GetComboListText(const QString& text) const;
    void ClearItem(QString current);
    void AddItem(QString current);
    void UpdateCurrentText();

    // For tests: the full texts of the rows filled by the last AddItem.
    const std::map<int, QString>& FullTexts() const { return fullTexts; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The full text of a topic: its alias directly followed by the topic, or the topic.
    QString FullText(const QString& topic) const;
    void RebuildList(const QStringList& topics, const QString& current);

    RenameData aliasData;
    std::map<int, QString> fullTexts;
    QStringList entryTexts;
    bool listClicked = false;
};

} // namespace tarnview

#endif
