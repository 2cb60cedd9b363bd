#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_KEY_VALUE_VIEW_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_KEY_VALUE_VIEW_H

#include <QList>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

#include "msg_viewer_panel/views/key_value_panel.h"

class QLabel;
class QVBoxLayout;

namespace tarnview {

class MsgRecord;

// The key-value page of a display panel: one key-value panel per selected topic in topic-name
// order, stacked; whole panels are reordered by dragging them. GUI thread only.
class KeyValueView : public QWidget {
    Q_OBJECT

public:
    KeyValueView(MsgRecord& record, QWidget* parent = nullptr);

    void InitKeyValueView();
    void UpdateKeyValueView();
    void ClearPanels();
    // Puts the panels into the order of the given topics (a saved order); panels of topics
    // not named follow in their own order.
    void ArrangePanels(const QVector<QString>& topics);
    QList<KeyValuePanel*> GetKeyValuePanels() const { return panels; }
    int GetHeight() const;
    void SetKeyValueViewBackgroundColor(const QString& color);
    void SetBackgroundColor(const QString& color);
    void SetKeyValueViewAlignment(const Qt::Alignment& alignment);
    void SetKeyValuePanelsAlignment(const Qt::Alignment& alignment);
    void StartTimer(bool start);
    void AdjustLayout(int columns);
    void MoveFrame(int index);
    void CalculateFrameHeight(int index);
    void UpdatePanelVector();
    void DoDrag();

    QVBoxLayout* GetLayout() const { return layout; }
    QLabel* GetDropLine() const { return dropLine; }
    QWidget* GetPlaceholder() const { return placeholder; }
    KeyValuePanel* GetDraggedPanel() const { return draggedPanel; }
    int GetTargetIndex() const { return targetIndex; }
    int GetSourceIndex() const { return sourceIndex; }

signals:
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
    Qt::Alignment alignment = Qt::Alignment();
    MsgRecord& record;
    QVBoxLayout* layout = nullptr;
    QList<KeyValuePanel*> panels;
    QWidget* placeholder = nullptr;
    KeyValuePanel* draggedPanel = nullptr;
    int sourceIndex = -1;
    int targetIndex = 0;
    int gapPosition = -1;
    QLabel* dropLine = nullptr;
    bool pressed = false;
    QPoint pressPosition;
    QString backgroundColor;
    bool outsidePanels = true;
};

}  // namespace tarnview

#endif
