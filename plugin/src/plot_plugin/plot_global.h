#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_GLOBAL_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_GLOBAL_H

#include <cstdint>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

class QFont;
class QShowEvent;
class QSplitter;
class QWidget;

namespace tarnview {

class PlotModel;
class PlotTopicMsg;

// The question box of the plot: its push buttons get one fixed size when shown.
class PlotMessageBox : public QMessageBox {
    Q_OBJECT

public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override;
};

// What the parts of the plot share: the checks of its line edits, eliding, the question
// box, time texts, splitter halving and the operations on field texts. Field texts come
// in three forms: the tree path (/topic/objects/pos/x), the element path of one element
// of an array field (/topic/objects/pos/x.3) and the flattened path the parser names a
// value with (/topic/objects.3/pos/x). GUI thread only, except where a function says so.
class PlotGlobal : public QObject {
    Q_OBJECT

public:
    explicit PlotGlobal(QObject* parent = nullptr);

    // "No content." for an empty text; emits SignalWarningStatusChanged once.
    QString VerifyContent(const QString& text);
    // VerifyContent for an empty name, "Duplicate name." for a name in names (case
    // sensitive); emits SignalWarningStatusChanged once.
    QString VerifyName(const QString& name, const QStringList& names);

    // UTF-16 units in U+4E00..U+9FA5.
    static int GetChineseCount(const QString& text);
    static QString GetElidedText(const QString& text, const QFont& font, int width, Qt::TextElideMode mode);
    // Modal Yes/No question "Do you want to continue canceling the operation?"; true for Yes.
    static bool ShowMsgBox(QWidget& parent);

    static int64_t GetTimeStamp();
    // Local "yyyy-MM-dd hh:mm:ss" of the seconds truncated toward zero; empty for a value
    // that is not finite or lies beyond any date.
    static QString XLabelToTimeStamp(double seconds);
    static QString TimeStampToTime(int seconds);
    // Sizes [half, half] for a splitter of exactly two widgets.
    static void SetSplitterEqually(QSplitter* splitter);

    // The topic of a field text: the root of the field's node in a live field tree; for a
    // field no tree knows, the longest topic the master last listed that prefixes the
    // text; failing both, the text's first element.
    static std::string GetTopic(const QString& path);
    // The text before its first "." at position 1 or more.
    static std::string GetFieldName(const QString& path);
    static std::string GetParentArrayName(const PlotTopicMsg& node);
    static std::string GetFieldType(const PlotTopicMsg& node);
    // An element path under the array arrayName as a flattened path
    // (/topic/objects, /topic/objects/pos/x.3 -> /topic/objects.3/pos/x); empty when the
    // array name does not occur in the path.
    static std::string GetArrayName(const std::string& arrayName, const QString& path);
    static std::string GetArrayNames(const QString& path, std::string& elementPath, PlotModel& model);
    static QString GetCurveName(const QString& path, PlotModel& model);
    // ".0", ".1", ... one per cell of the table; an empty table leaves items unchanged.
    static void GetArrayItems(const std::vector<std::vector<std::string>>& table, QStringList& items);

    // The topics the master listed last (any thread: the definition subscriber's thread
    // writes them, field texts read them on the GUI thread).
    static void SetMasterTopics(const std::vector<std::string>& topics);
    static std::vector<std::string> GetMasterTopics();
    // Of topics, the longest that is the path itself or prefixes it before a "/" or ".";
    // empty when none does.
    static std::string LongestTopicPrefix(const std::vector<std::string>& topics, const std::string& path);

    // Whether plots may still be split. Process-wide, so no panel sets it: each plot panel
    // keeps its own flag (eight plots in one panel do not stop splitting in another) and
    // hands it to its plots.
    static bool isSplitEnable;

signals:
    void SignalWarningStatusChanged(bool isWarning);
};

// The two X-axis modes of a plot and the text of the content check.
extern const QString kTimestampText;
extern const QString kMsgPathText;
extern const QString kNoContentText;
extern const QString kDuplicateNameText;

}  // namespace tarnview

#endif
