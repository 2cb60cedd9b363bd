/*
 * Shared helpers of the plot plugin: name checks that report warning state by signal, text eliding
 * and time formatting, splitter sizing, and mapping of field paths to topics, field names and
 * array elements. Paths are a topic followed by '/'-separated field names, with array indices
 * written as '.N' segments. The master's topic list sits in a mutex-guarded static, so one thread
 * can replace it while the GUI thread reads copies. GetTopic tries the topic trees of every live
 * PlotModel first, then their topic names, then the master list, and finally the path's first
 * segment.
 */
#include "plot_plugin/plot_global.h"

#include <cmath>
#include <ctime>
#include <mutex>

#include <QAbstractButton>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>

#include "common/logger.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_model.h"

namespace tarnview {

// User-visible texts; the last two are what VerifyContent and VerifyName return as warnings.
const QString kTimestampText = QStringLiteral("timestamp");
const QString kMsgPathText = QStringLiteral("msg path");
const QString kNoContentText = QStringLiteral("No content.");
const QString kDuplicateNameText = QStringLiteral("Duplicate name.");

// One process-wide flag shared by every PlotGlobal instance.
bool PlotGlobal::isSplitEnable = true;

namespace {

// Guards the master's topic list: written on a definition subscriber's thread, read on the GUI thread.
std::mutex& MasterTopicsMutex()
{
    // Function-local statics are created on first use, avoiding any dependence on static
    // initialisation order.
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& MasterTopics()
{
    static std::vector<std::string> topics;  // guarded by MasterTopicsMutex()
    return topics;
}

// The path with every array index (".3" up to the next "/") removed.
std::string WithoutIndices(const std::string& path)
{
    // Example: '/a/b.3/c' drops '.3' up to the next '/' and gives '/a/b/c'; a '.' at position 0 is
    // kept.
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '.' && i > 0) {
            std::size_t next = path.find('/', i);
            i = next == std::string::npos ? path.size() : next;
            continue;
        }
        out.push_back(path[i]);
        ++i;
    }
    return out;
}

}  // namespace

void PlotMessageBox::showEvent(QShowEvent* event)
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Every button gets the fixed size before the base class shows the box.
        button->setFixedSize(54, 26);
    }
    QMessageBox::showEvent(event);
}

PlotGlobal::PlotGlobal(QObject* parent) : QObject(parent) {}

// The signal fires on every call, true or false, so listeners can also clear a warning they show.
QString PlotGlobal::VerifyContent(const QString& text)
{
    if (text.isEmpty()) {
        emit SignalWarningStatusChanged(true);
        return kNoContentText;
    }
    emit SignalWarningStatusChanged(false);
    return QString();
}

QString PlotGlobal::VerifyName(const QString& name, const QStringList& names)
{
    if (name.isEmpty()) {
        return VerifyContent(name);
    }
    // Exact, case-sensitive match: 'Speed' and 'speed' count as different names.
    if (names.contains(name, Qt::CaseSensitive)) {
        emit SignalWarningStatusChanged(true);
        return kDuplicateNameText;
    }
    emit SignalWarningStatusChanged(false);
    return QString();
}

int PlotGlobal::GetChineseCount(const QString& text)
{
    int count = 0;
    for (const QChar c : text) {
        // Counts code points from U+4E00 to U+9FA5 inclusive.
        count += (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5) ? 1 : 0;
    }
    return count;
}

QString PlotGlobal::GetElidedText(const QString& text, const QFont& font, int width, Qt::TextElideMode mode)
{
    QFontMetrics metrics(font);
    // Text that fits is returned untouched; otherwise Qt elides it to width with the given mode.
    if (width >= metrics.boundingRect(text).width()) {
        return text;
    }
    return metrics.elidedText(text, mode, width, 0);
}

bool PlotGlobal::ShowMsgBox(QWidget& parent)
{
    PlotMessageBox box(&parent);
    box.setWindowTitle("Plot");
    box.setText("Do you want to continue canceling the operation?");
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Modal; only Yes gives true, so any other way of closing the box returns false.
    return box.exec() == QMessageBox::Yes;
}

int64_t PlotGlobal::GetTimeStamp()
{
    return static_cast<int64_t>(std::time(nullptr));
}

QString PlotGlobal::XLabelToTimeStamp(double seconds)
{
    // Beyond some hundred million years no calendar text exists; the bound also keeps the
    // conversion to milliseconds inside 64 bits.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
        return QString();
    }
    // Fractions are truncated toward zero, so 1.9 shows the same second as 1.0; the text is in
    // local time.
    const auto whole = static_cast<qint64>(std::trunc(seconds));
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(whole * 1000);
    if (!time.isValid()) {
        return QString();
    }
    return time.toString("yyyy-MM-dd hh:mm:ss");
}

QString PlotGlobal::TimeStampToTime(int seconds)
{
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm local {};
    // localtime_r fills a caller-owned tm, so calls share no state; a failed conversion gives an
    // empty string.
    if (localtime_r(&value, &local) == nullptr) {
        return QString();
    }
    char buffer[64] = {0};
    std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    return QString::fromUtf8(buffer);
}

void PlotGlobal::SetSplitterEqually(QSplitter* splitter)
{
    if (splitter == nullptr || splitter->count() != 2) {
        return;
    }
    const int length = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    // Odd lengths lose a pixel, e.g. 301 gives 150 and 150; splitters without exactly two widgets
    // are left alone.
    const int half = length / 2;
    splitter->setSizes({half, half});
}

void PlotGlobal::SetMasterTopics(const std::vector<std::string>& topics)
{
    std::lock_guard<std::mutex> lock(MasterTopicsMutex());
    MasterTopics() = topics;
}

std::vector<std::string> PlotGlobal::GetMasterTopics()
{
    std::lock_guard<std::mutex> lock(MasterTopicsMutex());
    // A copy is returned so the caller works on it without holding the lock.
    return MasterTopics();
}

std::string PlotGlobal::LongestTopicPrefix(const std::vector<std::string>& topics, const std::string& path)
{
    std::string best;
    for (const std::string& topic : topics) {
        // Only a longer match may replace best, so the result is the longest topic that prefixes
        // path.
        if (topic.empty() || topic.size() <= best.size() || path.compare(0, topic.size(), topic) != 0) {
            continue;
        }
        // The match must end at a boundary: '/a' fits '/a/b' and '/a.2' but not '/ab'.
        if (path.size() == topic.size() || path[topic.size()] == '/' || path[topic.size()] == '.') {
            best = topic;
        }
    }
    return best;
}

std::string PlotGlobal::GetTopic(const QString& path)
{
    const std::string text = path.toStdString();
    // A field the trees know: its root. Where topics nest (/a and /a/b), the tree that
    // holds the field decides.
    const std::string treePath = WithoutIndices(text);
    std::vector<std::string> treeTopics;
    // Collected for the fallback below when no tree holds the field.
    for (const PlotModel* model : PlotModel::LiveModels()) {
        for (const auto& entry : model->GetTopicTrees()) {
            treeTopics.push_back(entry.first);
        }
    }
    std::string best;
    for (const PlotModel* model : PlotModel::LiveModels()) {
        for (const auto& entry : model->GetTopicTrees()) {
            const std::string& topic = entry.first;
            // A topic no longer than the current best cannot win, and it must prefix the path at a
            // boundary.
            if (topic.size() <= best.size() || LongestTopicPrefix({topic}, text).empty()) {
                continue;
            }
            // The field lies in this tree when its names lead down from the root.
            const PlotTopicMsg* node = entry.second;
            // Walks the index-free path from the end of the topic, matching each '/'-separated
            // name against the node's fields; a name that is not found leaves node null and ends
            // the walk.
            std::size_t at = topic.size();
            bool found = true;
            while (node != nullptr && at < treePath.size()) {
                if (treePath[at] != '/') {
                    found = false;
                    break;
                }
                std::size_t next = treePath.find('/', at + 1);
                const std::string name = treePath.substr(at + 1, next == std::string::npos ? std::string::npos
                                                                                           : next - at - 1);
                const PlotTopicMsg* child = nullptr;
                for (const PlotTopicMsg* candidate : node->GetFields()) {
                    if (candidate->GetName() == name) {
                        child = candidate;
                        break;
                    }
                }
                node = child;
                at = next == std::string::npos ? treePath.size() : next;
            }
            // A path equal to the topic skips the walk and counts, since node is still the root.
            if (found && node != nullptr) {
                best = topic;
            }
        }
    }
    if (best.empty()) {
        best = LongestTopicPrefix(treeTopics, text);
    }
    if (best.empty()) {
        best = LongestTopicPrefix(GetMasterTopics(), text);
    }
    if (!best.empty()) {
        return best;
    }
    // Last resort: the first segment, e.g. '/x/y/z' gives '/x'; a path with no second slash is
    // returned whole.
    const std::size_t slash = text.find('/', 1);
    return slash == std::string::npos ? text : text.substr(0, slash);
}

std::string PlotGlobal::GetFieldName(const QString& path)
{
    const std::string text = path.toStdString();
    // Cut at the first '.' after position 0: '/a/b.3/c' gives '/a/b'.
    const std::size_t dot = text.find('.', 1);
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string PlotGlobal::GetParentArrayName(const PlotTopicMsg& node)
{
    // The nearest array ancestor, node itself not counted; empty when there is none.
    for (const PlotTopicMsg* at = node.GetParent(); at != nullptr; at = at->GetParent()) {
        if (at->GetArrayProperty()) {
            return at->GetFullName();
        }
    }
    return std::string();
}

std::string PlotGlobal::GetFieldType(const PlotTopicMsg& node)
{
    // Fields inside a 'time' message are reported as time; an array of type T becomes 'T[]'.
    if (node.GetParent() != nullptr && node.GetParent()->GetType() == "time") {
        return "time";
    }
    return node.GetArrayProperty() ? node.GetType() + "[]" : node.GetType();
}

std::string PlotGlobal::GetArrayName(const std::string& arrayName, const QString& path)
{
    const std::string text = path.toStdString();
    // An empty arrayName counts as absent from the path.
    const std::size_t occurrence = arrayName.empty() ? std::string::npos : text.find(arrayName);
    // Without the array in the path there is no element to name.
    if (occurrence == std::string::npos) {
        return std::string();
    }
    // Example: arrayName '/a/b' in '/a/b.3/c' gives head '/a/b.3/c'; rest '.3/c' starts with '.',
    // so the tail is empty and the result is '/a/b.3/c'.
    const std::size_t dot = text.find('.');
    const std::string head = arrayName + (dot == std::string::npos ? text : text.substr(dot));
    const std::string rest = text.substr(occurrence + arrayName.size());
    const std::size_t restDot = rest.find('.');
    const std::string tail = restDot == std::string::npos ? rest : rest.substr(0, restDot);
    return head + tail;
}

std::string PlotGlobal::GetArrayNames(const QString& path, std::string& elementPath, PlotModel& model)
{
    const std::string fieldName = GetFieldName(path);
    // Looked up by the part before the first index, so '/a/b.3/c' finds the node of '/a/b'.
    PlotTopicMsg* node = model.GetTopicMsg(fieldName);
    if (node == nullptr) {
        return std::string();
    }
    // An array field names itself, and the element path is then the whole path.
    if (node->GetArrayProperty()) {
        elementPath = path.toStdString();
        return fieldName;
    }
    // Cleared so callers see an empty element path when no array encloses the field.
    elementPath.clear();
    std::string result = GetParentArrayName(*node);
    if (!result.empty()) {
        elementPath = GetArrayName(result, path);
    }
    return result;
}

QString PlotGlobal::GetCurveName(const QString& path, PlotModel& model)
{
    std::string elementPath;
    GetArrayNames(path, elementPath, model);
    // Falls back to the path as given when it has no enclosing array.
    return elementPath.empty() ? path : QString::fromStdString(elementPath);
}

void PlotGlobal::GetArrayItems(const std::vector<std::vector<std::string>>& table, QStringList& items)
{
    if (table.empty()) {
        LogPlot(Tarn::Error, "TableData is empty.");
        return;
    }
    // Only the total cell count matters: rows of 2 and 3 cells give '.0' through '.4'.
    std::size_t cells = 0;
    for (const auto& row : table) {
        cells += row.size();
    }
    // items is replaced here, but left untouched on an empty table.
    items.clear();
    for (std::size_t i = 0; i < cells; ++i) {
        items.append(QString(".%1").arg(static_cast<qulonglong>(i)));
    }
}

}  // namespace tarnview
