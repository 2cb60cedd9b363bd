/*
 * Keeps the wall's cells in one ordered vector and shows one page of them in a grid. Each state
 * stores its own page: LIST shows 4 cells a page, FULL_SCREEN 16. GetCurrentPage clamps the stored
 * page to the page count on every read, so removing cells moves the view without rewriting the
 * stored page. Every change goes through ReLayout, which empties the grid, picks a rows-by-columns
 * shape for the current page and places its cells. Add inserts a cell at the first index of the
 * current page and Remove erases one, each announcing the index.
 */
#include "qbx_vision/wall/videos_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <QGridLayout>
#include <QLineEdit>

#include "qbx_vision/wall/topic_combobox.h"

namespace tarnview {

namespace {
const int kMaxColumns = 4;

int CeilingOfQuotient(int numerator, int denominator)
{
    // Rounds the quotient up; for example, 5 cells at 4 per page gives 2 pages.
    return static_cast<int>(std::ceil(static_cast<float>(numerator) / static_cast<float>(denominator)));
}
} // namespace

VideosWidget::VideosWidget(QWidget* parent) : QWidget(parent)
{
    currentPage[LIST] = 1;
    currentPage[FULL_SCREEN] = 1;
    pageCapacity[LIST] = 4;
    pageCapacity[FULL_SCREEN] = 16;
}

void VideosWidget::Init()
{
    gridLayout = new QGridLayout(this);
    setContentsMargins(0, 0, 0, 0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSizeConstraint(QLayout::SetDefaultConstraint);
    setLayout(gridLayout);
}

void VideosWidget::SetCreatePopupPanelCallback(const PopupPanelCallback& callback)
{
    popupCallback = callback;
}

VideoControlWidget* VideosWidget::GetNewVideoControlWidget()
{
    auto* cell = new VideoControlWidget(this);
    // The number is the cell count at creation time, not a position. With three cells the new one
    // is named video_control_widget_3.
    cell->setObjectName(QString("video_control_widget_%1").arg(cells.size()));
    // Init must follow setObjectName, because it names the render panel after the cell.
    cell->Init(popupCallback);
    return cell;
}

int VideosWidget::GetVideoNumber() const
{
    return static_cast<int>(cells.size());
}

VideosWidget::VideosWidgetState VideosWidget::CurrentVideosWidgetState() const
{
    return state;
}

int VideosWidget::CellsPerPage() const
{
    const auto entry = pageCapacity.find(state);
    // Falls back to 4 only for a state missing from the map; the constructor fills both states.
    return entry == pageCapacity.end() ? 4 : entry->second;
}

int VideosWidget::StoredPage(VideosWidgetState forState) const
{
    const auto entry = currentPage.find(forState);
    return entry == currentPage.end() ? 1 : entry->second;
}

void VideosWidget::SetState(VideosWidgetState newState)
{
    state = newState;
    ReLayout();
}

// Pages count from 1, and a page above the last one shows the last: a page of 0, or one
// beyond the range of int, must never make the first index of the page negative.
void VideosWidget::SetPage(unsigned int page)
{
    const unsigned int largest = static_cast<unsigned int>(std::numeric_limits<int>::max());
    // A page of 0 becomes 1, and 4294967295 becomes INT_MAX; GetCurrentPage then lowers the shown
    // page to the last existing one.
    currentPage[state] = static_cast<int>(std::min(std::max(page, 1U), largest));
    ReLayout();
}

int VideosWidget::GetMaxPageNumber() const
{
    if (cells.empty()) {
        // An empty wall still counts as one page, so the current page is never 0 and the first
        // index never negative.
        return 1;
    }
    return CeilingOfQuotient(GetVideoNumber(), CellsPerPage());
}

int VideosWidget::GetCurrentPage() const
{
    // For example, 9 cells in LIST make 3 pages, so a stored page of 5 shows page 3.
    return std::min(StoredPage(state), GetMaxPageNumber());
}

int VideosWidget::IndexOfFirstWidgetInLayout() const
{
    // For example, page 3 in LIST starts at index (3 - 1) * 4 = 8.
    return (GetCurrentPage() - 1) * CellsPerPage();
}

void VideosWidget::EvaluateOptimalLayout(int& rows, int& columns) const
{
    const int first = IndexOfFirstWidgetInLayout();
    const int onPage = std::min(CellsPerPage(), GetVideoNumber() - first);
    // An empty page leaves rows and columns untouched; ReLayout passes 0 for both, so nothing is
    // placed.
    if (onPage < 1) {
        return;
    }
    int best = std::numeric_limits<int>::max();
    // Tries 1 to 4 columns and keeps the most square shape. Because the test is <=, ties go to
    // more columns. For 6 cells, 2 columns give 3 rows and 3 columns give 2 rows, both a
    // difference of 1, so the grid is 2 rows by 3 columns.
    for (int k = 1; k <= std::min(onPage, kMaxColumns); ++k) {
        const int candidateRows = CeilingOfQuotient(onPage, k);
        const int difference = std::abs(candidateRows - k);
        if (difference <= best) {
            rows = candidateRows;
            columns = k;
            best = difference;
        }
    }
}

void VideosWidget::ShowOptimalLayout(int rows, int columns)
{
    int index = IndexOfFirstWidgetInLayout();
    const int count = GetVideoNumber();
    for (int row = 0; row < rows; ++row) {
        // The index check stops the last row early: 5 cells in a 2-by-3 grid leave the second row
        // with 2 cells.
        for (int column = 0; column < columns && index < count; ++column) {
            VideoControlWidget* cell = cells[static_cast<size_t>(index)];
            cell->show();
            gridLayout->addWidget(cell, row, column);
            ++index;
        }
    }
}

void VideosWidget::ClearLayout()
{
    for (int row = 0; row < gridLayout->rowCount(); ++row) {
        for (int column = 0; column < gridLayout->columnCount(); ++column) {
            QLayoutItem* item = gridLayout->itemAtPosition(row, column);
            if (item == nullptr || item->widget() == nullptr) {
                continue;
            }
            QWidget* widget = item->widget();
            // Hiding matters because cells taken off the grid stay children of this widget and in
            // cells; without it, cells of other pages would still be drawn.
            widget->hide();
            gridLayout->removeWidget(widget);
        }
    }
}

void VideosWidget::ReLayout()
{
    ClearLayout();
    int rows = 0;
    int columns = 0;
    EvaluateOptimalLayout(rows, columns);
    ShowOptimalLayout(rows, columns);
}

void VideosWidget::Add()
{
    // The new cell takes the first slot of the current page; on a full page, the cell that was
    // last is pushed to the next page and hidden by ReLayout.
    const int index = IndexOfFirstWidgetInLayout();
    VideoControlWidget* cell = GetNewVideoControlWidget();
    if (state == FULL_SCREEN) {
        cell->SetPopupButtonVisible(false);
    }
    // Stays hidden until ShowOptimalLayout places it in the grid.
    cell->hide();
    // The cell is the connection context, so the connection goes away when the cell is deleted.
    connect(cell, &VideoControlWidget::RemoveItem, cell, [this, cell]() { Remove(cell); }, Qt::DirectConnection);
    cells.insert(cells.begin() + index, cell);
    // The index is the cell's position in cells and is announced before the grid is rebuilt.
    emit GeneratedNewItemWidget(index, cell);
    ReLayout();
    cell->setFocus(Qt::OtherFocusReason);
}

void VideosWidget::Remove(VideoControlWidget* videoControlWidget)
{
    if (cells.empty()) {
        return;
    }
    // A pointer that is not among the cells, for example one already removed, is ignored.
    const auto found = std::find(cells.begin(), cells.end(), videoControlWidget);
    if (found == cells.end()) {
        return;
    }
    const int32_t index = static_cast<int32_t>(found - cells.begin());
    gridLayout->removeWidget(videoControlWidget);
    cells.erase(found);
    // The index is the removed cell's old position, taken before the erase.
    emit DeleteWidget(index);
    emit DeleteVideoControlWidget();
    ReLayout();
    videoControlWidget->hide();
    // deleteLater is used because Remove runs inside the cell's own RemoveItem signal through a
    // direct connection.
    videoControlWidget->deleteLater();
}

void VideosWidget::EmbedPanels()
{
    for (VideoControlWidget* cell : cells) {
        cell->EmbedPanel();
    }
}

void VideosWidget::SetPopupPanelsVisible(bool visible)
{
    for (VideoControlWidget* cell : cells) {
        cell->SetPopupPanelVisible(visible);
    }
}

void VideosWidget::SetPopButtonsVisible(bool visible)
{
    for (VideoControlWidget* cell : cells) {
        cell->SetPopupButtonVisible(visible);
    }
}

void VideosWidget::UpdateDisplayTopic()
{
    for (VideoControlWidget* cell : cells) {
        TopicCombobox* combobox = cell->GetTopicCombobox();
        if (combobox == nullptr) {
            continue;
        }
        combobox->UpdateCurrentText();
        // The cursor is moved to the start so each box shows the beginning of its topic name.
        if (combobox->lineEdit() != nullptr) {
            combobox->lineEdit()->setCursorPosition(0);
        }
    }
}

} // namespace tarnview
