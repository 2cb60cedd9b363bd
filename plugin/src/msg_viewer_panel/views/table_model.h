#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TABLE_MODEL_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TABLE_MODEL_H

#include <cstdint>
#include <string>

#include <QAbstractTableModel>
#include <QColor>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVector>

namespace tarnview {

class MsgRecord;

// The colour of one row from the cell texts of its four channels (32-bit floats times 255,
// cut toward zero); invalid when a channel lies outside 0..1.
QColor ChannelColor(const QString& red, const QString& green, const QString& blue, const QString& alpha);
// "%1, %2, %3, %4": the channels as fractions of 1, two significant digits.
QString ColorToolTip(const QColor& color);
// The constants of a topic in a panel's data as (integer, name), sorted by the integer.
QVector<QPair<int, QString>> TopicConstants(const MsgRecord& record, const std::string& topic);

// The rows of one table panel: one per element of the selected array (at most 100), one
// column per field, colour groups merged into one "[COLOR]" column, in the user's column
// order, sorted or with blank lines. Reads the record's data on its 100 ms timer (and tells
// the views which cells changed); a refresh after a message was shown (at most one per
// refresh interval, the newest) resets the model first. GUI thread only.
class TableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using Choice = QVector<QPair<int32_t, QString>>;
    using Columns = QMap<int32_t, QVector<QString>>;

    TableModel(MsgRecord& record, const QString& topic, QObject* parent = nullptr);

    void InitConnection();
    void StartTimer(bool start);
    bool TimerActive() const { return refreshTimer.isActive(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void SetBackgroundColor(const QString& color);
    void SetAlignment(const Qt::Alignment& alignment);
    void SetStatusAndSortIndex(int status, int sortIndex);
    void SetIsShowBlankData(bool showBlank, int column, bool ascending);
    void SortByColumn(int column, bool ascending);
    void CancelColumnOperation(int column);
    void MoveColumnData(int from, int to, bool toLast);
    Choice GetConvertConstants(const std::string& topic);
    Choice GetConvertConstantSelected(int column);
    QString ConvertConstants(int field, const QString& value) const;

    // What the configuration saves.
    const QVector<int32_t>& GetColumnOrder() const { return columnOrder; }
    const QVector<QString>& GetTitles() const { return titles; }
    const QMap<QString, QString>& GetTitleTypes() const { return titleTypes; }
    const QVector<QString>& GetDeletedTitles() const { return deletedTitles; }
    const QMap<int32_t, Choice>& GetConvertChoices() const { return convertChoices; }
    int32_t GetStatus() const { return status; }
    int32_t GetSortIndex() const { return sortIndex; }
    bool IsDataValid() const { return dataValid; }
    const QMap<int32_t, QVector<QString>>& GetDisplayData() const { return displayData; }
    QString GetTopicName() const { return topicName; }

public slots:
    void UpdateData();
    void UpdateDisplayData();
    void ConvertConstants(int32_t index, const QVector<QPair<int32_t, QString>>& convertConstants);
    void OnErrorCatched(const QString& topic, const QString& error);

signals:
    void SignalColorTitlesChanged(const QVector<QString>& titles, const QMap<QString, QString>& types);

private:
    using Rows = QVector<QVector<QString>>;

    Columns ConvertColorColumns();
    Columns DataFromTable(const std::vector<std::vector<std::string>>& rows) const;
    void SetColorTitles(const QVector<QString>& memberNames, const QMap<QString, QString>& memberTypes);
    void ParseColorInfo(Columns& columns);
    QMap<QString, QVector<QString>> ComposeColorMap() const;
    void InitIndex(const Columns& columns);
    void InsertDataToMap(const Columns& columns);
    void UpdateDatasByIndex(const Columns& columns);
    Rows SortTableString(bool ascending);
    Rows SetTableStringByDisplayData(const Columns& columns) const;
    void SortTableStringExtern(Rows& rows, bool ascending) const;
    void SortColumnData();
    void ShowBlankLine();
    Columns DataFromTableString(const Rows& rows) const;
    void MoveColumnDataToLast(int from, int to);
    void MoveColumnDataStartLessThanEnd(int from, int to);
    void MoveColumnDataBackward(int from, int to);
    QVariant ProcessDisplayRole(const QModelIndex& index) const;
    QVariant ProcessDisplayRoleExtern(int field, const QString& text) const;
    QVariant ProcessToolTipRole(const QModelIndex& index) const;
    QVariant ProcessBackgroundColorRole(const QModelIndex& index) const;
    bool IsDisplayPosition(int column) const { return column >= 0 && column < columnOrder.size(); }
    // The sort index names a column of the table just read; otherwise sorting is off.
    bool SortIndexValid(const Columns& columns) const;
    const QString* Cell(const QModelIndex& index) const;

    MsgRecord& record;
    QTimer refreshTimer;
    int32_t sortIndex = -1;
    int32_t status = 0;
    Columns displayData;
    QVector<int32_t> columnOrder;
    QMap<int32_t, Choice> convertChoices;
    QString backgroundColor = "white";
    Qt::Alignment alignment = Qt::AlignLeft;
    QVector<QString> titles;
    QMap<QString, QString> titleTypes;
    QString topicName;
    std::string topic;
    // Colour lists of the colour columns, by display position.
    QMap<int32_t, QVector<QColor>> colorLists;
    // The same lists by field index, as the last read of the table left them.
    QMap<int32_t, QVector<QColor>> fieldColorLists;
    QVector<QString> colorTitles;
    bool dataValid = true;
    bool resetPending = false;  // a message was shown since the last refresh
    int32_t colorScale = 255;
    QVector<QString> deletedTitles;
};

}  // namespace tarnview

#endif
