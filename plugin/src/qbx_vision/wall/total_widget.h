#ifndef TARNVIEW_QBX_VISION_WALL_TOTAL_WIDGET_H
#define TARNVIEW_QBX_VISION_WALL_TOTAL_WIDGET_H

#include <cstdint>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QVBoxLayout>
#include <QWidget>

#include "qbx_vision/wall/videos_widget.h"

namespace tarnview {

class EvaluateEntranceWidget;
class TopicRenameDialog;
class TotalWidget;

// The container the vision display hands to rviz as its associated widget: holds the
// wall and relays the grid's cell signals to the display. GUI thread only.
class AssociatedWidget : public QWidget {
    Q_OBJECT
public:
    explicit AssociatedWidget(QWidget* parent = nullptr);

    void Init();
    TotalWidget* GetTotalWidget() const { return totalWidget; }
    int GetVideoCount() const;
    void AddVideoWidget();

signals:
    void GeneratedNewItemWidget(int32_t indexNumber, tarnview::VideoControlWidget* videoControlWidget);
    void DeleteItemWidget(int rowNumber);

private:
    TotalWidget* totalWidget = nullptr;
    QVBoxLayout mainLayout;
};

// The video wall: a bar ("Add", "Set Name", the decoder-evaluation entrance, the cell
// count and the page switch) above the paged grid of cells. Limits the wall to 30 cells
// and enables the evaluation entrance only while the wall has no cell. GUI thread only.
class TotalWidget : public QWidget {
    Q_OBJECT
public:
    explicit TotalWidget(QWidget* parent = nullptr);

    void Init();
    void UpdateSwitchLabel();
    void SetButtonIcon(const QString& path, QPushButton& button);
    int GetVideoCount() const;
    VideosWidget* GetVideosWidget() const { return videosWidget; }

    // For tests.
    EvaluateEntranceWidget* GetEvaluateEntrance() const { return evaluateEntrance; }
    TopicRenameDialog* GetTopicRenameDialog() const { return topicRenameDialog; }
    QPushButton& AddButton() { return addBt; }
    QPushButton& SetNameButton() { return setNameBt; }
    QPushButton& LeftButton() { return leftBt; }
    QPushButton& RightButton() { return rightBt; }
    QLabel& SwitchLabel() { return switchLab; }
    QLabel& CountLabel() { return countLab; }
    // The icon path last given to each page button.
    QString LeftIcon() const { return leftBt.property("iconPath").toString(); }
    QString RightIcon() const { return rightBt.property("iconPath").toString(); }

public slots:
    void AddVideoWidget();
    void UpdateButtonAndLabel();
    void WidgetNextPage();
    void WidgetPreviousPage();
    void SwitchDisplayMode(tarnview::VideosWidget::VideosWidgetState state);
    void TopicRenameDialogShowUp();

private:
    void SetupUi();
    void Build();

    VideosWidget* videosWidget = nullptr;
    EvaluateEntranceWidget* evaluateEntrance = nullptr;
    TopicRenameDialog* topicRenameDialog = nullptr;
    QPushButton addBt;
    QPushButton setNameBt;
    QPushButton leftBt;
    QLabel switchLab;
    QLabel countLab;
    QPushButton rightBt;
    QVBoxLayout mainLayout;
    QHBoxLayout barLayout;
    int32_t currentPage = 1;
};

} // namespace tarnview

#endif
