/*
 * Builds the record dialog's preview. Each VideoViewWidget is a fixed 180 x 121 tile with a
 * checkbox, a shortened camera name and a scaled snapshot. DisplayGridWidget keeps one tile per
 * topic and lays them out four per row inside a scroll area. LoadVideoView creates each tile
 * hidden; UpdateAllVideoImage or UpdateCheckedVideoImage then takes every tile out of the grid and
 * places either all tiles or only the checked ones again from the top-left. A checkbox change
 * travels through SendSelectStatus to UpdateCheckStatus, which recounts the checked tiles and
 * emits the count.
 */
#include "record_video_data/preview_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>

#include "record_video_data/recording_names.h"
#include "ui_kit/check_box.h"
#include "ui_kit/label.h"

namespace tarnview {

namespace {
// The width in pixels that the camera name is shortened to fit.
constexpr int kNameWidth = 190;
constexpr int kColumns = 4;
}  // namespace

VideoViewWidget::VideoViewWidget(QWidget* parent) : QWidget(parent) {}

// Expected once after construction: the child widgets and the connection exist only from here on.
void VideoViewWidget::Initialize(const QString& dataType, const QString& topic, const QImage& image)
{
    image_ = image;
    topic_ = topic;
    dataType_ = dataType;
    SetupUi();
    InitConnect();
    LoadVideoImage();
}

void VideoViewWidget::SetupUi()
{
    // Two states only, so a tile is either checked or not.
    checkBox_ = new CheckBox(this);
    checkBox_->setTristate(false);
    checkBox_->setFixedSize(16, 16);
    nameLabel_ = new Label(this);
    nameLabel_->setFixedSize(160, 17);
    nameLabel_->setContentsMargins(0, 0, 0, 0);
    imageLabel_ = new QLabel(this);
    imageLabel_->setFixedSize(180, 97);
    imageLabel_->setScaledContents(true);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addWidget(checkBox_);
    header->addSpacing(8);
    header->addWidget(nameLabel_);
    header->addStretch();

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addLayout(header);
    layout_->addSpacing(8);
    layout_->addWidget(imageLabel_);
    // Frameless, so the tile draws no window frame of its own.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(180, 121);
    SetTopicText();
}

void VideoViewWidget::InitConnect()
{
    // The state value is dropped; listeners ask GetIsChecked instead.
    connect(checkBox_, &QCheckBox::stateChanged, this, [this](int) { emit SendSelectStatus(); });
}

bool VideoViewWidget::GetIsChecked() const
{
    // False before Initialize, while the checkbox does not exist yet.
    return checkBox_ != nullptr && checkBox_->isChecked();
}

void VideoViewWidget::SetSelectBoxVisible(bool visible)
{
    if (checkBox_ != nullptr) {
        checkBox_->setVisible(visible);
    }
}

QString VideoViewWidget::GetDisplayTopicName()
{
    // The recorder names the tile's file by the same rule.
    return CameraRecordingName(renameData_, topic_);
}

void VideoViewWidget::SetTopicText()
{
    const QString name = GetDisplayTopicName();
    // The label shows the name shortened to kNameWidth, and the full name goes into the tooltip.
    nameLabel_->setText(RenameData::GetDisplayCameraName(name, font(), kNameWidth));
    nameLabel_->SetToolTip(name);
}

void VideoViewWidget::LoadVideoImage()
{
    imageLabel_->setPixmap(QPixmap::fromImage(image_));
}

DisplayGridWidget::DisplayGridWidget(QWidget* parent) : QScrollArea(parent)
{
    // The inner widget holds the grid and becomes the scroll area's content in Initialize.
    inner_ = new QWidget(this);
    inner_->setContentsMargins(0, 0, 0, 0);
}

DisplayGridWidget::~DisplayGridWidget()
{
    ClearVideoImage();
}

void DisplayGridWidget::Initialize()
{
    // Must run before any tile is placed; AddVideoImage does nothing while gridLayout_ is null.
    gridLayout_ = new QGridLayout(inner_);
    gridLayout_->setVerticalSpacing(8);
    gridLayout_->setHorizontalSpacing(8);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    // The first three rows and all four columns share extra space evenly.
    for (int i = 0; i < 3; ++i) {
        gridLayout_->setRowStretch(i, 1);
    }
    for (int i = 0; i < kColumns; ++i) {
        gridLayout_->setColumnStretch(i, 1);
    }
    setWidget(inner_);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(380);
    setContentsMargins(0, 0, 0, 0);
}

void DisplayGridWidget::LoadVideoView(const QString& dataType, const QString& topic, const QImage& image)
{
    // Scrolls back to the top-left whenever a tile is loaded.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    auto* tile = new VideoViewWidget(inner_);
    // Hidden until one of the Update methods places it.
    tile->hide();
    tile->Initialize(dataType, topic, image);
    auto it = tiles_.find(topic);
    // A topic loaded again replaces its tile: the old one leaves the grid and is deleted, which
    // also drops its connection, and the new one waits to be placed.
    if (it != tiles_.end()) {
        VideoViewWidget* old = it.value();
        tiles_.erase(it);
        DeleteVideoViewWidget(old);
    }
    tiles_.insert(topic, tile);
    connect(tile, &VideoViewWidget::SendSelectStatus, this, &DisplayGridWidget::UpdateCheckStatus);
}

void DisplayGridWidget::AddVideoImage(VideoViewWidget* tile)
{
    if (tile == nullptr || gridLayout_ == nullptr) {
        return;
    }
    // After four tiles column_ is 4, so the fifth goes to row 1, column 0.
    if (column_ > kColumns - 1) {
        ++row_;
        column_ = 0;
    }
    gridLayout_->addWidget(tile, row_, column_);
    ++column_;
    tile->setVisible(true);
}

void DisplayGridWidget::DeleteVideoViewWidget(VideoViewWidget* tile)
{
    if (tile == nullptr) {
        return;
    }
    if (gridLayout_ != nullptr) {
        gridLayout_->removeWidget(tile);
    }
    // Deleted outright; removing it from tiles_ is the caller's job.
    delete tile;
}

void DisplayGridWidget::CleanVideoImage()
{
    // The tiles stay owned and alive; they are only taken out of the layout and hidden, and the
    // placement cursor returns to 0, 0.
    for (VideoViewWidget* tile : tiles_) {
        if (gridLayout_ != nullptr) {
            gridLayout_->removeWidget(tile);
        }
        tile->hide();
    }
    row_ = 0;
    column_ = 0;
}

void DisplayGridWidget::UpdateAllVideoImage()
{
    CleanVideoImage();
    for (VideoViewWidget* tile : tiles_) {
        AddVideoImage(tile);
    }
    // Recounts after placing, so listeners get the current checked count.
    UpdateCheckStatus();
}

void DisplayGridWidget::UpdateCheckedVideoImage()
{
    CleanVideoImage();
    for (VideoViewWidget* tile : tiles_) {
        if (tile->GetIsChecked()) {
            // In this view the placed tiles show no checkbox; nothing is recounted here.
            tile->SetSelectBoxVisible(false);
            AddVideoImage(tile);
        }
    }
}

void DisplayGridWidget::ClearVideoImage()
{
    CleanVideoImage();
    // Every tile is deleted, and then the map is emptied so no dangling pointers remain.
    for (VideoViewWidget* tile : tiles_) {
        DeleteVideoViewWidget(tile);
    }
    tiles_.clear();
}

int DisplayGridWidget::GetCount() const
{
    // Returns -1 before Initialize; otherwise it counts layout items, which are only the tiles
    // placed now.
    return gridLayout_ == nullptr ? -1 : gridLayout_->count();
}

QVector<QString> DisplayGridWidget::GetVideoImageTopics() const
{
    QVector<QString> topics;
    // Iterates in key order, so the checked topics come back ascending.
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it) {
        if (it.value()->GetIsChecked()) {
            topics.push_back(it.key());
        }
    }
    return topics;
}

void DisplayGridWidget::UpdateCheckStatus()
{
    int count = 0;
    for (VideoViewWidget* tile : tiles_) {
        if (tile->GetIsChecked()) {
            ++count;
        }
    }
    // Stored for GetCheckCount, which does not recount.
    checkCount_ = count;
    emit SendVideoCheckedStatus(count);
}

}  // namespace tarnview
