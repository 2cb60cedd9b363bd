#ifndef TARNVIEW_QBX_VISION_WALL_VIDEOS_WIDGET_H
#define TARNVIEW_QBX_VISION_WALL_VIDEOS_WIDGET_H

#include <cstdint>
#include <map>
#include <vector>

#include <QWidget>

#include "qbx_vision/wall/video_control_widget.h"

class QGridLayout;

namespace tarnview {

// The paged grid of the video wall: owns the ordered list of cells, shows the cells of
// one page in a grid shaped after their number, and announces added and removed cells.
// Each display state keeps its own page; a stored page above the page count shows the
// last page without being changed. GUI thread only.
class VideosWidget : public QWidget {
    Q_OBJECT
public:
    enum VideosWidgetState { LIST = 0, FULL_SCREEN = 1 };

    explicit VideosWidget(QWidget* parent = nullptr);

    void Init();
    void SetCreatePopupPanelCallback(const PopupPanelCallback& callback);
    void Add();
    VideoControlWidget* GetNewVideoControlWidget();
    int GetVideoNumber() const;
    VideosWidgetState CurrentVideosWidgetState() const;
    void SetState(VideosWidgetState newState);
    void SetPage(unsigned int page);
    int GetMaxPageNumber() const;
    int GetCurrentPage() const;
    int IndexOfFirstWidgetInLayout() const;
    void EvaluateOptimalLayout(int& rows, int& columns) const;
    void ShowOptimalLayout(int rows, int columns);
    void ClearLayout();
    void ReLayout();
    void EmbedPanels();
    void SetPopupPanelsVisible(bool visible);
    void SetPopButtonsVisible(bool visible);

    // For the display and tests.
    const std::vector<VideoControlWidget*>& Cells() const { return cells; }
    QGridLayout* GridLayout() const { return gridLayout; }
    int StoredPage(VideosWidgetState forState) const;

signals:
    void GeneratedNewItemWidget(int32_t index, tarnview::VideoControlWidget* videoControlWidget);
    void DeleteWidget(int32_t index);
    void DeleteVideoControlWidget();

public slots:
    void UpdateDisplayTopic();

private slots:
    void Remove(tarnview::VideoControlWidget* videoControlWidget);

private:
    int CellsPerPage() const;

    QGridLayout* gridLayout = nullptr;
    std::vector<VideoControlWidget*> cells;
    VideosWidgetState state = LIST;
    std::map<VideosWidgetState, int> currentPage;
    std::map<VideosWidgetState, int> pageCapacity;
    PopupPanelCallback popupCallback;
};

} // namespace tarnview

#endif
