/*
 * Declares the capture tool's preview dialog and the widgets inside it. PreviewWidget owns a
 * PreviewCenterWidget by value and forwards loading, clearing, the export path and showing to it.
 * The dialog holds one GridWidget, which keeps one ImageViewWidget tile per topic in a std::map,
 * plus an EmptyWidget for when no tile matches. GridWidget's UpdateExportStatus(bool, int32_t) has
 * the same shape as the dialog's SetExportBtnEnabled(bool, int) slot. PreviewWidget and the dialog
 * both declare a SendSave signal that carries the chosen topics and a directory.
 */
#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_PREVIEW_WIDGET_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_PREVIEW_WIDGET_H

#include <cstdint>
#include <map>

#include <QDialog>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include "qbx_vision/aliases/rename_data.h"

class QCheckBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
// Label is a separate type from QLabel. Only pointers to it are declared here, so a forward
// declaration is enough.
class Label;

namespace rviz {
class DisplayContext;
}

namespace tarnview {

// Shown in the grid when no tile matches the filter.
class EmptyWidget : public QWidget {
    Q_OBJECT
public:
    explicit EmptyWidget(QWidget* parent = nullptr);
    void Build();

private:
    QLabel* iconLabel = nullptr;
    QLabel* firstLabel = nullptr;
    QLabel* secondLabel = nullptr;
};

// One captured topic: its name, a tick for the export and its pictures, which can be
// played as a short animation.
class ImageViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit ImageViewWidget(QWidget* parent = nullptr);
    ~ImageViewWidget() override;

    void Init(const QString& type, const QString& topic, const QVector<QImage>& images);
    void SetTopicText();
    void OnSendImagePlay();
    void OnSendImageStop();

    const QString& Topic() const { return topic; }
    const QString& Type() const { return type; }
    // A plain flag, separate from QWidget::isVisible(). SetShown writes it without showing or
    // hiding the widget, so the two can disagree.
    bool IsShown() const { return isShown; }
    void SetShown(bool shown) { isShown = shown; }
    bool IsPlaying() const { return isPlaying; }
    // Read-only view of the private frame position that the play timer works with.
    int FrameIndex() const { return frameIndex; }
    QCheckBox* SelectCheck() const { return selectCheck; }
    Label* TopicLabel() const { return topicLabel; }
    QLabel* PlayLabel() const { return playLabel; }
    QToolButton* PlayButton() const { return playButton; }
    QString TopicToolTip() const { return topicToolTip; }

signals:
    void SelectStatusChange(bool selected);

public slots:
    void UpdateImage();
    void SetImageisPlay();

private:
    void BuildWidget();
    void InitConnect();
    void LoadImage();
    void FitPlayButton();

    RenameData aliasStore;
    QCheckBox* selectCheck = nullptr;
    Label* topicLabel = nullptr;
    QLabel* playLabel = nullptr;
    QToolButton* playButton = nullptr;
    QVBoxLayout* layout = nullptr;
    QVector<QImage> images;
    QList<QPixmap> pixmaps;
    QString topic;
    QString type;
    QString topicToolTip;
    QTimer* playTimer = nullptr;
    int32_t frameIndex = 0;
    bool isShown = false;
    bool isPlaying = false;
};

// The scrolling grid of tiles, two per row, in topic order.
class GridWidget : public QScrollArea {
    Q_OBJECT
public:
    explicit GridWidget(QWidget* parent = nullptr);

    void Init();
    void LoadImageView(const QString& type, const QString& topic, const QVector<QImage>& images);
    void ShowAllImageView();
    // ShowImageViewByTopic takes the keyword first, while ShowImageViewByType takes the type
    // first. Callers must keep the two orders apart, because both parameters are QStrings and a
    // swap still compiles.
    void ShowImageViewByTopic(const QString& keyword, const QString& type);
    void ShowImageViewByType(const QString& type, const QString& keyword);
    void HideImageView();
    void ClearImageView();
    void ShowImageToGridWidget(ImageViewWidget* tile);
    void ShowEmptyWidget();
    void SelectAllImageViews(bool selected);
    QStringList GetImageViewTopics() const;
    int GetCount() const;

    // std::map orders its keys with QString's operator<. Iterating the tiles therefore runs in
    // that topic order, and each topic can hold at most one tile.
    const std::map<QString, ImageViewWidget*>& Tiles() const { return imageViews; }
    EmptyWidget* Empty() const { return emptyWidget; }
    QGridLayout* Grid() const { return gridLayout; }

signals:
    // Same argument shape as PreviewCenterWidget::SetExportBtnEnabled, with int32_t where the slot
    // takes int.
    void UpdateExportStatus(bool status, int32_t count);

public slots:
    void UpdateCheckStatus(bool status);

private:
    void ResetStretches(int stretch);

    QWidget* mainWidget = nullptr;
    EmptyWidget* emptyWidget = nullptr;
    std::map<QString, ImageViewWidget*> imageViews;
    QGridLayout* gridLayout = nullptr;
    // Grid cell for the next tile. It is kept between calls so that tiles are placed one after
    // another.
    int32_t row = 0;
    int32_t column = 0;
};

// The "Preview" dialog: filter, tick and export the captured topics.
class PreviewCenterWidget : public QDialog {
    Q_OBJECT
public:
    explicit PreviewCenterWidget(QWidget* parent = nullptr);

    void Init(rviz::DisplayContext* context);
    void AddPreviewType(const QString& type);
    void ShowImageView();
    void ShowImageByType(const QString& type);
    void LoadImageView(const QString& type, const QString& topic, const QVector<QImage>& images);
    void ClearImageDate();
    void SetExportPath(const QString& path);
    void GetDefaultDownloadPath();
    QString ExportPath() const { return exportPath; }

    GridWidget* Grid() const { return grid; }
    QCheckBox* SelectAll() const { return selectAll; }
    QLabel* SelectCountLabel() const { return selectCountLabel; }
    QPushButton* TypeButton() const { return typeButton; }
    QMenu* TypeMenu() const { return typeMenu; }
    QLineEdit* SearchEdit() const { return searchEdit; }
    QToolButton* SearchButton() const { return searchButton; }
    QToolButton* ClearButton() const { return clearButton; }
    QLineEdit* FilePathEdit() const { return filePathEdit; }
    QPushButton* BrowseButton() const { return browseButton; }
    QPushButton* CancelButton() const { return cancelButton; }
    QPushButton* ExportButton() const { return exportButton; }

signals:
    void SendSave(QVector<QString> topics, const QString& dirPath);

public slots:
    void SetExportBtnEnabled(bool status, int count);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWidget();
    void InitConnect();
    void Search();
    void Browse();
    void Export();

    rviz::DisplayContext* context = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QLabel* topLine = nullptr;
    QLabel* bottomLine = nullptr;
    GridWidget* grid = nullptr;
    QCheckBox* selectAll = nullptr;
    QLabel* selectCountLabel = nullptr;
    QPushButton* typeButton = nullptr;
    QMenu* typeMenu = nullptr;
    QLineEdit* searchEdit = nullptr;
    QToolButton* searchButton = nullptr;
    QToolButton* clearButton = nullptr;
    QLabel* saveLabel = nullptr;
    QLineEdit* filePathEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* exportButton = nullptr;
    QString exportPath;
    QStringList selectedTopics;
    bool hasSelection = false;
    // These const members make the dialog non-assignable. QDialog already forbids copying, so this
    // adds no further restriction.
    const int margin = 12;
    const int gap = 8;
    const int largeGap = 17;
};

// What the capture tool holds: the preview dialog, a window of its own.
class PreviewWidget : public QObject {
    Q_OBJECT
public:
    explicit PreviewWidget(QObject* parent = nullptr);

    void Init(rviz::DisplayContext* context);
    void Clear();
    // Takes the images by value, unlike the dialog's const-reference overload. QVector is
    // implicitly shared, so the copy shares its storage until one side writes.
    void LoadImageView(const QString& type, const QString& topic, QVector<QImage> images);
    void SetExportPath(const QString& path);
    // Reads the owned dialog's exportPath, so it always matches what the dialog currently stores.
    QString GetExportPath() const { return dialog.ExportPath(); }
    int Show();
    void Hide();

    PreviewCenterWidget& Dialog() { return dialog; }

signals:
    // Same signature as the dialog's SendSave, so the dialog's signal can be relayed straight
    // through.
    void SendSave(QVector<QString> topics, const QString& dirPath);

private:
    // Held by value, so the dialog is created and destroyed together with this object.
    PreviewCenterWidget dialog;
};

} // namespace tarnview

#endif
