/*
 * Fills a combo box with the custom/Video topics the ROS master reports, each shown as its alias
 * directly followed by the topic. The list is rebuilt on each left press with signals blocked:
 * ClearItem keeps only the current entry, and RebuildList inserts the remaining topics around it
 * in sorted order. List entries that are too wide are shortened to a fixed pixel width while
 * keeping their last two characters. Shared state: entryTexts holds the texts already inserted,
 * fullTexts maps each row to its full text, and aliasData is re-read from its file on each
 * rebuild. An event filter on the popup sets the full text of the chosen row once the pointer
 * leaves the list after a click.
 */
#include "qbx_vision/wall/topic_combobox.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>
#include <ros/master.h>

#include "common/plugin_helpers.h"
#include "qbx_vision/decode/video_handler.h"

namespace tarnview {

namespace {
// Pixel width that list entries are shortened to by GetComboListText.
const int kListTextWidth = 132;
// Only topics whose type name equals this string are listed.
const char* const kCameraType = "custom/Video";
} // namespace

TopicCombobox::TopicCombobox(QWidget* parent) : QComboBox(parent)
{
    // Watches the popup list's viewport rather than the combo itself, so eventFilter sees clicks
    // inside the list.
    view()->viewport()->installEventFilter(this);
}

bool TopicCombobox::QueryTopicList(QStringList& topics) const
{
    // Cleared first, so a failed query leaves an empty list.
    topics.clear();
    // roscpp's own topic query waits for the master without limit, which would freeze
    // the GUI while the master is down: check it first and ask without retrying.
    if (!ros::master::check()) {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> published;
    if (!PublishedTopics(published)) {
        return false;
    }
    for (const auto& [name, type] : published) {
        if (type == kCameraType) {
            topics.append(QString::fromUtf8(name.c_str()));
        }
    }
    std::sort(topics.begin(), topics.end());
    return true;
}

QStringList TopicCombobox::GetTopicList() const
{
    QStringList topics;
    // The success flag is dropped, so when the master does not answer the list is simply empty.
    QueryTopicList(topics);
    return topics;
}

QString TopicCombobox::GetComboListText(const QString& text) const
{
    const QFontMetrics metrics(font());
    if (metrics.boundingRect(text).width() <= kListTextWidth) {
        return text;
    }
    // The last two characters are always kept, and characters before "..." are dropped one at a
    // time. "abcdefgh" tries "abcdef...gh", then "abcde...gh", down to "...gh", which is returned
    // even if still too wide.
    const QString tail = "..." + text.right(2);
    QString candidate;
    for (int p = text.size() - 2; p >= 0; --p) {
        candidate = text.left(p) + tail;
        if (metrics.boundingRect(candidate).width() <= kListTextWidth) {
            return candidate;
        }
    }
    return candidate;
}

void TopicCombobox::ClearItem(QString current)
{
    clear();
    // Only a current text that was one of the inserted entries survives, as row 0 with its full
    // text as tool tip.
    if (entryTexts.contains(current)) {
        insertItem(0, QIcon(), GetComboListText(current));
        setItemData(0, current, Qt::ToolTipRole);
    }
    entryTexts.clear();
    fullTexts.clear();
    // If the entry survived, entryTexts holds just it, which lets RebuildList skip inserting it
    // again.
    if (count() == 1) {
        entryTexts.append(current);
    }
}

QString TopicCombobox::FullText(const QString& topic) const
{
    // Alias keys are topics without their first character, the leading slash.
    const std::string key = topic.toUtf8().toStdString().substr(1);
    const auto alias = aliasData.topicAlias.find(key);
    if (alias == aliasData.topicAlias.end()) {
        return topic;
    }
    // The alias is prepended directly: alias "front" and topic "/cam1" give "front/cam1".
    return QString::fromUtf8(alias->second.c_str()) + topic;
}

void TopicCombobox::AddItem(QString current)
{
    const QStringList topics = GetTopicList();
    RebuildList(topics, current);
}

void TopicCombobox::RebuildList(const QStringList& topics, const QString& current)
{
    // With no topics even the kept current entry is removed.
    if (topics.isEmpty()) {
        clear();
        return;
    }
    QToolTip::setFont(font());
    // Reloaded on each rebuild, so names saved in the rename dialog show up at the next press.
    aliasData.ReadAliasFromFile();
    // The topic the current text names, by the same rule that subscribes it.
    const QString currentTopic = VideoHandler::ResolveTopic(current);
    for (int row = 0; row < topics.size(); ++row) {
        const QString& topic = topics[row];
        const QString full = FullText(topic);
        const bool isCurrent = !currentTopic.isEmpty() && topic == currentTopic;
        // Rows before the kept entry are inserted above it and push it down into its sorted row.
        // For topics /a, /b, /c with /b current: /a goes to row 0, /b is skipped at row 1, and /c
        // goes to row 2.
        if (!(isCurrent && entryTexts.contains(full))) {
            insertItem(row, QIcon(), GetComboListText(full));
            entryTexts.append(full);
        }
        // Set even for the skipped row, so the kept entry gets its tool tip and full text at its
        // final index.
        fullTexts[row] = full;
        setItemData(row, full, Qt::ToolTipRole);
    }
}

void TopicCombobox::UpdateCurrentText()
{
    const QString topic = VideoHandler::ResolveTopic(currentText());
    // Fewer than two characters leave no key after the leading character.
    if (topic.size() < 2) {
        return;
    }
    const std::string key = topic.toUtf8().toStdString().substr(1);
    aliasData.ReadAliasFromFile();
    const auto alias = aliasData.topicAlias.find(key);
    if (alias == aliasData.topicAlias.end()) {
        return;
    }
    // Because the key lacks the slash, adding "/" yields the same text as FullText.
    setCurrentText(QString::fromUtf8(alias->second.c_str()) + "/" + QString::fromUtf8(key.c_str()));
    QToolTip::setFont(font());
}

void TopicCombobox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        QStringList topics;
        // Without an answer from the master the list stays as it is.
        if (QueryTopicList(topics)) {
            // Clearing and inserting would otherwise emit index and text changes to listeners. The
            // previous blocking state is restored afterwards.
            const bool blocked = blockSignals(true);
            const QString text = currentText();
            ClearItem(text);
            RebuildList(topics, text);
            if (lineEdit() != nullptr) {
                // The rebuild can replace the editable text, so the user's text is put back.
                lineEdit()->setText(text);
            }
            blockSignals(blocked);
        }
    }
    // The base class opens the popup with the freshly built list.
    QComboBox::mousePressEvent(event);
}

void TopicCombobox::focusInEvent(QFocusEvent* event)
{
    if (lineEdit() != nullptr) {
        // On focus the cursor goes to the end for editing, and on focus out it goes back to the
        // start, so an unfocused long text shows its beginning.
        lineEdit()->setCursorPosition(currentText().size());
    }
    QComboBox::focusInEvent(event);
}

void TopicCombobox::focusOutEvent(QFocusEvent* event)
{
    if (lineEdit() != nullptr) {
        lineEdit()->setCursorPosition(0);
    }
    QComboBox::focusOutEvent(event);
}

bool TopicCombobox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            listClicked = true;
        } else if (listClicked && event->type() == QEvent::Leave) {
            listClicked = false;
            const auto full = fullTexts.find(view()->currentIndex().row());
            setCurrentText(full == fullTexts.end() ? QString() : full->second);
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace tarnview
