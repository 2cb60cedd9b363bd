/*
 * Declares the tile, which shows one topic's name, snapshot and checkbox, and the scrolling grid
 * that owns the tiles by topic and places them. A tile reports checkbox changes through
 * SendSelectStatus; the grid recounts in UpdateCheckStatus and passes the count on with
 * SendVideoCheckedStatus. The accessors hand out a tile's child widgets and the grid's layout for
 * direct use.
 */
#ifndef TARNVIEW_RECORD_VIDEO_DATA_PREVIEW_GRID_H
#define TARNVIEW_RECORD_VIDEO_DATA_PREVIEW_GRID_H

// The record dialog's preview tiles: one per window that can be recorded, four to a row.
#include <cstdint>

#include <QImage>
#include <QMap>
#include <QScrollArea>
#include <QString>
#include <QVector>
#include <QWidget>

#include "qbx_vision/aliases/rename_data.h"

class CheckBox;
class Label;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tarnview {

class VideoViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoViewWidget(QWidget* parent = nullptr);
    ~VideoViewWidget() override = default;

    // Call once before use; the child widgets exist only after it.
    void Initialize(const QString& dataType, const QString& topic, const QImage& image);
    bool GetIsChecked() const;
    QString GetTopic() const { return topic_; }
    void SetSelectBoxVisible(bool visible);
    // Derived anew from the topic and renameData_ on each call.
    QString GetDisplayTopicName();

    // These return null before Initialize.
    CheckBox* SelectBox() const { return checkBox_; }
    Label* NameLabelWidget() const { return nameLabel_; }
    QLabel* ImageLabel() const { return imageLabel_; }

signals:
    void SendSelectStatus();

private:
    void SetupUi();
    void InitConnect();
    void SetTopicText();
    void LoadVideoImage();

    CheckBox* checkBox_ = nullptr;
    Label* nameLabel_ = nullptr;
    QLabel* imageLabel_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QString topic_;
    QString dataType_;
    QImage image_;
    RenameData renameData_;
};

class DisplayGridWidget : public QScrollArea {
    Q_OBJECT
public:
    explicit DisplayGridWidget(QWidget* parent = nullptr);
    ~DisplayGridWidget() override;

    // Creates the layout; tiles can be placed only after this.
    void Initialize();
    void LoadVideoView(const QString& dataType, const QString& topic, const QImage& image);
    void UpdateAllVideoImage();
    void UpdateCheckedVideoImage();
    void CleanVideoImage();
    void ClearVideoImage();
    void AddVideoImage(VideoViewWidget* tile);
    // Deletes the tile but leaves any entry for it in tiles_.
    void DeleteVideoViewWidget(VideoViewWidget* tile);
    // Returns -1 before Initialize.
    int GetCount() const;
    // Returns the count from the last UpdateCheckStatus, not a live count.
    int GetCheckCount() const { return checkCount_; }
    int GetTileCount() const { return tiles_.size(); }
    QVector<QString> GetVideoImageTopics() const;
    // Returns null for an unknown topic.
    VideoViewWidget* Tile(const QString& topic) const { return tiles_.value(topic, nullptr); }
    QGridLayout* GridLayout() const { return gridLayout_; }

public slots:
    void UpdateCheckStatus();

signals:
    void SendVideoCheckedStatus(int32_t count);

private:
    QWidget* inner_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    // Next free grid cell; CleanVideoImage resets it to 0, 0.
    int column_ = 0;
    int row_ = 0;
    int checkCount_ = 0;
    // Owns the tiles; visited in ascending topic order.
    QMap<QString, VideoViewWidget*> tiles_;
};

}  // namespace tarnview

#endif  // TARNVIEW_RECORD_VIDEO_DATA_PREVIEW_GRID_H
