#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_BUILD_IN_TABLE_VIEW_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_BUILD_IN_TABLE_VIEW_H

#include <cstdint>

#include <QPoint>
#include <QString>
#include <QTableView>

class QLabel;

namespace tarnview {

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

}  // namespace tarnview

#endif
