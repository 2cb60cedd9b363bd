#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TABLE_HEADER_VIEW_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TABLE_HEADER_VIEW_H

#include <cstdint>
#include <string>
#include <vector>

#include <QHeaderView>
#include <QMap>
#include <QString>
#include <QVector>

namespace tarnview {

class EditLabel;
class MsgRecord;

// The horizontal header of a table panel: one editable label with the column menu per
// selected field, laid over its section when the section is painted. It keeps which field
// stands at each display position (the same mapping as the table model), enables menu
// entries by field type, stores renames in the record and turns the labels' menu choices
// into its own signals. GUI thread only.
class TableHeaderView : public QHeaderView {
    Q_OBJECT

public:
    TableHeaderView(MsgRecord& record, Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void UpdateHeader(const std::string& topic);
    void InitConnection(EditLabel* label);
    void InitEditHeaderConnection();
    void InitFont(EditLabel* label);
    void InitMenuType() const;
    void SetBackgroundColor(const QString& color);
    void SetAlignment(const Qt::Alignment& alignment);
    QString GetHeaderName(unsigned int index) const;
    std::string GetDisplayTopic() const { return topicName; }
    void MoveColumnData(int32_t from, int32_t to, bool toLast);
    void MoveColumnDataToLast(int32_t from, int32_t to);
    void MoveColumnDataStartLessThanEnd(int32_t from, int32_t to);
    void MoveColumnDataBackward(int32_t from, int32_t to);
    void UpdateDeletedViewColumns();

    // What the configuration and the tests read.
    const std::vector<EditLabel*>& GetLabels() const { return labels; }
    const QVector<int32_t>& GetColumnMap() const { return columnMap; }
    const QVector<int32_t>& GetDeletedColumns() const { return deletedColumns; }
    int32_t GetBlankLinesColumn() const { return blankLinesColumn; }

signals:
    void SetBlankDataIsVisible(int32_t index, bool isShow, bool isAscending);
    void SortColumnData(int32_t index, bool isAscending);
    void ConvertConstants(int32_t index, bool isConvert);
    void SetColumnVisible(int32_t column, bool isVisible);
    void RecordIndex(int32_t index) const;
    void DeleteHeader(int32_t index);
    void SignalConfigChanged();

public slots:
    void OnColorTitlesChanged(const QVector<QString>& titles, const QMap<QString, QString>& types);

private slots:
    void UpdateNickName(int32_t index, const QString& nickName);
    void CountMaxIndex(int32_t index);
    void DeleteEditHeader(int32_t index, int32_t vectorIndex);
    void OnBlankDataIsVisibleSeted(int32_t index, bool isShow, bool isAscending);
    void OnColumnDataSorted(int32_t index, bool isAscending);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    // The field a title stands for in the record's display titles: the title, or for a
    // colour column its red member; empty when neither is one.
    QString FieldOfTitle(const QString& title) const;

    int32_t lastPaintedIndex = -1;
    QString backgroundColor;
    QString labelStyleSheetPath = ":/tableKeyValue/table_header_item.qss";
    std::string topicName;
    mutable std::string nickName;
    MsgRecord& record;
    std::vector<EditLabel*> labels;
    QVector<int32_t> columnMap;
    int32_t blankLinesColumn = -1;
    QVector<QString> titles;
    QMap<QString, QString> titleTypes;
    int32_t setUpCount = 0;
    QVector<int32_t> deletedColumns;
};

}  // namespace tarnview

#endif
