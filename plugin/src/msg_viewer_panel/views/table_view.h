#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TABLE_VIEW_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TABLE_VIEW_H

#include <cstdint>

#include <QPoint>
#include <QString>
#include <QTableView>
#include <QWidget>

class QLabel;
class QScrollBar;
class QVBoxLayout;

namespace tarnview {

class MsgRecord;
class MsgTransformDialog;
class TableHeaderView;
class TableModel;

// The table inside a table panel's view. A left press on a cell arms a column drag: the
// column is drawn as a semi-transparent orange strip, a 1-pixel line marks where it lands,
// and the move goes to the model and the header together.
class BuildInTableView : public QTableView {
    Q_OBJECT

public:
    explicit BuildInTableView(QWidget* parent = nullptr);

    void InitTableView();
    void InitDragStyle();
    void MoveColumn(int32_t from, int32_t to, bool toLast);
    void DoDrag();
    void SetDragPixmap(QPixmap& pixmap);

    QLabel* GetDropIndicator() const { return dropIndicator; }
    bool IsArmed() const { return armed; }
    int32_t GetStartColumn() const { return startColumn; }
    int32_t GetTargetColumn() const { return targetColumn; }
    bool MoveToEnd() const { return moveToEnd; }
    bool MoveToStart() const { return moveToStart; }

signals:
    void SignalOperateEnd();
    void SignalConfigChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PlaceIndicator(int x);

    QLabel* dropIndicator = nullptr;
    bool armed = false;
    QString draggedHeaderName;
    int32_t startColumn = 0;
    int32_t targetColumn = 0;
    QPoint pressPosition;
    QPoint hotSpot;
    int32_t fontPixelSize = 12;
    int32_t rowLineRed = 196;
    int32_t rowLineGreen = 196;
    int32_t rowLineBlue = 192;
    int32_t textAlpha = 200;
    int32_t rowTextGrey = 51;
    int32_t stripRed = 255;
    int32_t stripGreen = 111;
    int32_t stripBlue = 72;
    int32_t stripFillAlpha = 51;
    int32_t stripBackgroundGrey = 255;
    int32_t indicatorX = 0;
    int32_t indicatorY = 50;
    int32_t indicatorWidth = 2;
    int32_t indicatorHeight = 50;
    bool moveToEnd = false;
    bool moveToStart = false;
};

// The table page of a table panel: the table with its header, model and "Convert
// Constants" dialog. It turns the header's column requests into calls on the model and the
// table, applies the panel's background and alignment, and relays that an operation ended
// or the saved configuration changed. Rebuilt with a new header and model at every
// UpdateTableView. GUI thread only.
class TableView : public QWidget {
    Q_OBJECT

public:
    TableView(MsgRecord& record, QWidget* parent = nullptr);
    ~TableView() override;

    void InitTableView();
    void InitTable();
    void InitMsgTransFromDialog();
    void InitFont();
    void SetScrollBarsStyle();
    void ReInitTable();
    void UpdateTableView();
    void SetAlignment(const Qt::Alignment& alignment);
    void SetTableViewAlignment(const Qt::Alignment& alignment);
    void StartTimer(bool start);

    BuildInTableView* GetTable() const { return table; }
    TableHeaderView* GetHeader() const { return header; }
    TableModel* GetModel() const { return model; }
    MsgTransformDialog* GetDialog() const { return dialog; }

signals:
    void SignalOperateEnd();
    void SignalShowNoDataView();
    void SignalConfigChanged();

public slots:
    void SetBackgroundColor(const QString& color);
    void OnDeleteHeader(int32_t index);
    void OnSetColumnVisible(int32_t column, bool isVisible);
    void OnSetBlankDataIsVisible(int32_t column, bool isVisible, bool isAscend);
    void SetSortIndexAndIsAcending(int32_t index, bool isAscendingTemp);
    void OnConvertConstants(int32_t index, bool isConvert);

private slots:
    void ShowToolTip(const QModelIndex& index);

private:
    QString scrollBarStyleSheet = ":/tableKeyValue/key_value_scroll.qss";
    int32_t fontPixelSize = 12;
    MsgRecord& record;
    QVBoxLayout* layout = nullptr;
    TableHeaderView* header = nullptr;
    BuildInTableView* table = nullptr;
    TableModel* model = nullptr;
    MsgTransformDialog* dialog = nullptr;
    QString backgroundColor;
    QScrollBar* verticalBar = nullptr;
    QScrollBar* horizontalBar = nullptr;
    Qt::Alignment alignment = Qt::AlignLeft;
};

}  // namespace tarnview

#endif
