#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_KEY_VALUE_GRID_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_KEY_VALUE_GRID_H

#include <cstdint>
#include <string>

#include <QColor>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QGridLayout;
class QLabel;
class QDragMoveEvent;

namespace tarnview {

class EditLabel;
class KeyValueItem;
class MsgRecord;

// The fields of one topic of a key-value panel as a grid of key-value items, row by row in
// as many columns as the panel's width allows; four colour members become one swatch item.
// Refreshed from the record's data every 100 ms; items are reordered by dragging them inside
// the grid. Each item shows its own field, matched by path. GUI thread only.
class KeyValueGrid : public QWidget {
    Q_OBJECT

public:
    KeyValueGrid(const std::string& topic, MsgRecord& record, QWidget* parent = nullptr);

    void InitKeyValueGrid();
    void InsertKeyValueItem();
    void AdjustLayout(int columns);
    // Lays the items out row by row in the order of the given fields (a saved order);
    // items of fields not named follow in their own order.
    void ArrangeItems(const QVector<QString>& fields);
    void SetBackgroundColor(const QString& color);
    void StartTimer(bool start);
    bool TimerActive() const { return refreshTimer.isActive(); }
    QGridLayout* GetGrid() const { return gridLayout; }
    QVector<KeyValueItem*> GetKeyValueItems() const { return items; }
    QVector<QString> GetFields() const { return fieldList; }
    QMap<QString, QString> GetTypes() const { return typeMap; }
    QMap<QString, QVector<QString>> GetColorMap() const { return colorMap; }
    int GetRowCount() const { return rowCount; }
    int GetColumnCount() const { return columnCount; }
    QLabel* GetDropLine() const { return dropLine; }
    void InitEditLabelConnection(const EditLabel* label) const;
    bool ConvertColorItems();
    QMap<QString, QVector<QString>> ComposeColorMap(const QVector<QString>& colorFields) const;
    void ConvertColorItemsDetail();
    QMap<QString, QColor> ParseDisplayDataMap(const QMap<QString, QString>& data);
    void SetDragMoveEvent(QDragMoveEvent* event);
    void MoveItems();

    // Shared by all grids and key-value views of the process (GUI thread only).
    static bool gridDrag;
    static bool viewDrag;

signals:
    void SendUpdateKeyValue(QVector<KeyValueItem*>& keyValueItems);
    void SignalConfigChanged();

public slots:
    void UpdateData();
    void UpdateNickName(int32_t index, const QString& nickName);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Cell {
        int index = -1;
        int row = -1;
        int column = -1;
        int rowSpan = -1;
        int columnSpan = -1;
    };
    void LayOutItems();
    Cell CellOf(QWidget* item) const;
    void RestoreDragged();
    bool ForeignDrag(const QDropEvent* event) const;

    MsgRecord& record;
    std::string topicName;
    QVector<KeyValueItem*> items;
    int columnCount = 4;
    int rowCount = 0;
    bool itemsCreated = false;
    QGridLayout* gridLayout = nullptr;
    KeyValueItem* dropTarget = nullptr;
    KeyValueItem* draggedItem = nullptr;
    Cell draggedCell;
    Cell targetCell;
    QLabel* dropLine = nullptr;
    QPoint pressPosition;
    bool pressed = false;
    bool dropAfter = false;
    QVector<QString> fieldList;
    QMap<QString, QString> typeMap;
    QMap<QString, QVector<QString>> colorMap;
    QVector<QPair<QString, QString>> keyValuePairs;
    int verticalSpacing = 4;
    int margin = 8;
    QString backgroundColor;
    QTimer refreshTimer;
};

}  // namespace tarnview

#endif
