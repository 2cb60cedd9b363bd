/*
 * Builds the capture preview dialog: a scrollable grid with one tile per topic showing that
 * topic's preview images as a stepping slideshow, with filters by type and topic keyword, a
 * select-all box and an export path. PreviewWidget owns a PreviewCenterWidget and passes loads,
 * clears and the export path on to it; Show resets the filters and runs the dialog modally.
 * GridWidget keeps tiles in imageViews keyed by topic and lays out the shown ones two per row.
 * After every refilter or tick it reports how many shown tiles are ticked, which drives the count
 * label, the select-all box and the Export button.
 */
#include "capture_multisensor_data/preview_widget.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <rviz/display_context.h>
#include <rviz/visualization_manager.h>

#include "capture_multisensor_data/tips_widget.h"
#include "ui_kit/label.h"

namespace tarnview {

namespace {

// The tile is 184 high: a 17-pixel topic row, 7 pixels of spacing and a 160-pixel image.
const int kTileWidth = 296;
const int kTileHeight = 184;
// Width handed to RenameData::GetDisplayCameraName when it makes the topic label text.
const int kTopicWidth = 330;
// 200 ms per frame, i.e. five frames a second while playing.
const int kPlayMilliseconds = 200;
// Both the type menu's text and the filter value meaning "any type".
const char* const kAll = "All";

} // namespace

// ---- empty widget -----------------------------------------------------------------------

EmptyWidget::EmptyWidget(QWidget* parent) : QWidget(parent)
{
}

// Kept apart from the constructor; GridWidget builds it once, the first time a filter matches
// nothing.
void EmptyWidget::Build()
{
    setStyleSheet("background-color:#F2F1F0");
    iconLabel = new QLabel(this);
    iconLabel->setObjectName("EmptyDeviceWgt_labelIcon");
    iconLabel->setPixmap(QPixmap(":/qss/images/empty.png"));
    iconLabel->setAlignment(Qt::AlignCenter);
    firstLabel = new QLabel(tr("No data found"), this);
    firstLabel->setObjectName("EmptyDeviceWgt_labelFirst");
    firstLabel->setAlignment(Qt::AlignCenter);
    secondLabel = new QLabel(tr("Enter another keyword or clear the search criteria"), this);
    secondLabel->setObjectName("EmptyDeviceWgt_labelSecond");
    secondLabel->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(iconLabel, 0, Qt::AlignCenter);
    layout->addSpacing(8);
    layout->addWidget(firstLabel, 0, Qt::AlignCenter);
    layout->addSpacing(4);
    layout->addWidget(secondLabel, 0, Qt::AlignCenter);
    layout->addStretch();
}

// ---- tile -------------------------------------------------------------------------------

ImageViewWidget::ImageViewWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(kTileWidth, kTileHeight);
    setContentsMargins(0, 0, 0, 0);
    setObjectName("ImageWidget");
}

ImageViewWidget::~ImageViewWidget()
{
    // Stops the slideshow before the tile goes; the timer is the tile's child and is deleted with
    // it.
    if (playTimer != nullptr) {
        playTimer->stop();
    }
}

// Must be called once after construction, in this order. BuildWidget reads type and images for the
// button text, InitConnect needs the timer and the widgets, and LoadImage enables the button only
// for more than one image.
void ImageViewWidget::Init(const QString& tileType, const QString& tileTopic, const QVector<QImage>& tileImages)
{
    images = tileImages;
    topic = tileTopic;
    type = tileType;
    playTimer = new QTimer(this);
    playTimer->setInterval(kPlayMilliseconds);
    BuildWidget();
    InitConnect();
    LoadImage();
}

void ImageViewWidget::BuildWidget()
{
    selectCheck = new QCheckBox(this);
    selectCheck->setObjectName("ImageWidget_selectCheck");
    selectCheck->setFixedSize(16, 16);
    selectCheck->setTristate(false);
    topicLabel = new Label(this);
    topicLabel->setObjectName("ImageWidget_topicLabel");
    topicLabel->setFixedHeight(17);
    topicLabel->setContentsMargins(0, 0, 0, 0);
    playLabel = new QLabel(this);
    playLabel->setObjectName("ImageWidget_playLabel");
    playLabel->setFixedSize(kTileWidth, 160);
    // Any image is stretched to 296x160 without keeping its aspect ratio.
    playLabel->setScaledContents(true);

    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addWidget(selectCheck);
    header->addSpacing(8);
    header->addWidget(topicLabel);
    header->addStretch();
    layout->addLayout(header);
    layout->addSpacing(7);
    layout->addWidget(playLabel);

    SetTopicText();

    // The play button is not in the layout. It is placed by hand over the image's lower right
    // corner.
    playButton = new QToolButton(this);
    playButton->setObjectName("ImageWidget_dispalyBtn");
    playButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    playButton->setLayoutDirection(Qt::LeftToRight);
    playButton->setAttribute(Qt::WA_TranslucentBackground);
    playButton->setWindowOpacity(0.7);
    playButton->setEnabled(false);
    // For example, "Lidar Data 12" for 12 images, or just the type for one.
    playButton->setText(images.size() > 1 ? QString("%1 %2").arg(type).arg(images.size()) : type);
    FitPlayButton();
}

void ImageViewWidget::FitPlayButton()
{
    // Measured with the dialog's style sheet (its padding) and the current icon, so that
    // the text is never cut.
    playButton->ensurePolished();
    // The old fixed size is cleared so that sizeHint reflects the current text and icon; 3 extra
    // pixels of width are kept as slack.
    playButton->setMinimumSize(0, 0);
    playButton->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize hint = playButton->sizeHint();
    playButton->setFixedSize(hint.width() + 3, hint.height());
    // With a 100-pixel-wide button: x = 296 - 1 - 100 - 8 = 187 and y = 184 - 32 = 152. raise
    // keeps it above the image label.
    playButton->move(kTileWidth - 1 - playButton->width() - 8, kTileHeight - 32);
    playButton->raise();
}

void ImageViewWidget::SetTopicText()
{
    QString copy = topic;
    // The lookup gets a copy, so whatever it does to its argument leaves topic as loaded, and
    // topic is what the keyword filter matches.
    const QString name = aliasStore.GetCameraTopicWidthAlias(copy, "_avFrame");
    topicLabel->setText(RenameData::GetDisplayCameraName(name, topicLabel->font(), kTopicWidth));
    topicToolTip = name;
    topicLabel->SetToolTip(name);
}

void ImageViewWidget::InitConnect()
{
    connect(playTimer, &QTimer::timeout, this, &ImageViewWidget::UpdateImage);
    connect(playButton, &QToolButton::clicked, this, &ImageViewWidget::SetImageisPlay);
    // The box is two-state, so the signal only ever says ticked or not ticked.
    connect(selectCheck, &QCheckBox::stateChanged, this,
            [this](int) { emit SelectStatusChange(selectCheck->isChecked()); });
}

void ImageViewWidget::LoadImage()
{
    pixmaps.clear();
    for (const QImage& image : images) {
        pixmaps.append(QPixmap::fromImage(image));
    }
    // With no images the label stays empty and the button stays disabled.
    if (pixmaps.isEmpty()) {
        return;
    }
    playLabel->setPixmap(pixmaps.first());
    if (pixmaps.size() == 1) {
        playButton->setEnabled(false);
        return;
    }
    playButton->setEnabled(true);
    playButton->setIcon(QIcon(":/qss/images/play.png"));
    FitPlayButton();
}

void ImageViewWidget::SetImageisPlay()
{
    // Toggles between play and pause; pausing keeps frameIndex, so playing again resumes where it
    // stopped.
    if (isPlaying) {
        OnSendImageStop();
    } else {
        OnSendImagePlay();
    }
}

void ImageViewWidget::OnSendImagePlay()
{
    isPlaying = true;
    playButton->setIcon(QIcon(":/qss/images/pause.png"));
    playTimer->start();
}

void ImageViewWidget::OnSendImageStop()
{
    isPlaying = false;
    playButton->setIcon(QIcon(":/qss/images/play.png"));
    playTimer->stop();
}

void ImageViewWidget::UpdateImage()
{
    if (pixmaps.isEmpty()) {
        return;
    }
    // Wraps around: with 3 frames it shows 0, 1, 2, 0 and so on.
    if (frameIndex >= pixmaps.size()) {
        frameIndex = 0;
    }
    playLabel->setPixmap(pixmaps[frameIndex]);
    ++frameIndex;
}

// ---- grid -------------------------------------------------------------------------------

GridWidget::GridWidget(QWidget* parent) : QScrollArea(parent)
{
}

void GridWidget::Init()
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // 380 pixels fit two rows of 184-pixel tiles with 8 pixels between them (376); any further
    // rows scroll.
    setFixedHeight(380);
    setContentsMargins(0, 0, 0, 0);
    mainWidget = new QWidget(this);
    mainWidget->setObjectName("GridWidget_mainWidget");
    mainWidget->setContentsMargins(0, 0, 0, 0);
    gridLayout = new QGridLayout(mainWidget);
    gridLayout->setVerticalSpacing(8);
    gridLayout->setHorizontalSpacing(8);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 spreads the tiles over the area, and ShowEmptyWidget sets 0 so the placeholder
    // sits at the top left.
    ResetStretches(1);
    setWidget(mainWidget);
}

void GridWidget::ResetStretches(int stretch)
{
    gridLayout->setRowStretch(0, stretch);
    gridLayout->setRowStretch(1, stretch);
    gridLayout->setColumnStretch(0, stretch);
    gridLayout->setColumnStretch(1, stretch);
    gridLayout->setColumnStretch(2, stretch);
}

void GridWidget::LoadImageView(const QString& type, const QString& topic, const QVector<QImage>& images)
{
    // The tile stays hidden until a Show call places it in the layout. A tile already loaded for
    // the same topic is deleted and replaced.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    auto* tile = new ImageViewWidget(mainWidget);
    tile->hide();
    tile->Init(type, topic, images);
    auto found = imageViews.find(topic);
    if (found != imageViews.end()) {
        gridLayout->removeWidget(found->second);
        delete found->second;
        found->second = tile;
    } else {
        imageViews.emplace(topic, tile);
    }
    connect(tile, &ImageViewWidget::SelectStatusChange, this, &GridWidget::UpdateCheckStatus);
}

// Takes every tile out of the layout and marks it unshown without deleting it; row and column
// restart so the next placement begins at the top left.
void GridWidget::HideImageView()
{
    if (emptyWidget != nullptr) {
        gridLayout->removeWidget(emptyWidget);
        emptyWidget->hide();
    }
    ResetStretches(1);
    for (auto& entry : imageViews) {
        gridLayout->removeWidget(entry.second);
        entry.second->hide();
        entry.second->SetShown(false);
    }
    row = 0;
    column = 0;
}

void GridWidget::ShowImageToGridWidget(ImageViewWidget* tile)
{
    // Two tiles per row: the third finds column 2, moves to row 1 and goes into column 0.
    if (column > 1) {
        ++row;
        column = 0;
    }
    tile->SetShown(true);
    gridLayout->addWidget(tile, row, column);
    ++column;
    tile->show();
}

void GridWidget::ShowEmptyWidget()
{
    if (emptyWidget == nullptr) {
        emptyWidget = new EmptyWidget(mainWidget);
        emptyWidget->Build();
    }
    ResetStretches(0);
    gridLayout->addWidget(emptyWidget, 0, 0);
    emptyWidget->show();
}

void GridWidget::ShowAllImageView()
{
    HideImageView();
    for (auto& entry : imageViews) {
        ShowImageToGridWidget(entry.second);
    }
    // Recounted because tiles that were ticked but are now hidden no longer count.
    UpdateCheckStatus(true);
}

void GridWidget::ShowImageViewByTopic(const QString& keyword, const QString& type)
{
    // An empty keyword leaves the grid as it is.
    if (keyword.isEmpty()) {
        return;
    }
    HideImageView();
    int shown = 0;
    for (auto& entry : imageViews) {
        ImageViewWidget* tile = entry.second;
        // A case-sensitive substring match on the topic; kAll accepts any type.
        if (tile->Topic().contains(keyword, Qt::CaseSensitive) && (type == kAll || tile->Type() == type)) {
            ShowImageToGridWidget(tile);
            ++shown;
        }
    }
    UpdateCheckStatus(true);
    if (shown == 0) {
        ShowEmptyWidget();
    }
}

void GridWidget::ShowImageViewByType(const QString& type, const QString& keyword)
{
    HideImageView();
    int shown = 0;
    for (auto& entry : imageViews) {
        ImageViewWidget* tile = entry.second;
        // For example, type "Lidar Data" with keyword "front" shows only lidar tiles whose topic
        // contains "front".
        if (tile->Type() == type && (keyword.isEmpty() || tile->Topic().contains(keyword, Qt::CaseSensitive))) {
            ShowImageToGridWidget(tile);
            ++shown;
        }
    }
    UpdateCheckStatus(true);
    if (shown == 0) {
        ShowEmptyWidget();
    }
}

void GridWidget::ClearImageView()
{
    HideImageView();
    for (auto& entry : imageViews) {
        // The placeholder widget is kept for reuse; only the tiles are deleted.
        delete entry.second;
    }
    imageViews.clear();
}

void GridWidget::SelectAllImageViews(bool selected)
{
    for (auto& entry : imageViews) {
        if (entry.second->IsShown()) {
            // Only shown tiles change. Each change emits the tile's signal, which recounts through
            // UpdateCheckStatus.
            entry.second->SelectCheck()->setChecked(selected);
        }
    }
}

void GridWidget::UpdateCheckStatus(bool status)
{
    int count = 0;
    for (const auto& entry : imageViews) {
        if (entry.second->IsShown() && entry.second->SelectCheck()->isChecked()) {
            ++count;
        }
    }
    emit UpdateExportStatus(status, count);
}

QStringList GridWidget::GetImageViewTopics() const
{
    QStringList topics;
    for (const auto& entry : imageViews) {
        if (entry.second->IsShown() && entry.second->SelectCheck()->isChecked()) {
            topics.append(entry.first);
        }
    }
    return topics;
}

int GridWidget::GetCount() const
{
    // Counts layout items: the shown tiles, or 1 while the placeholder is shown; -1 before Init.
    // SetExportBtnEnabled compares the ticked count with it.
    return gridLayout != nullptr ? gridLayout->count() : -1;
}

// ---- dialog -----------------------------------------------------------------------------

PreviewCenterWidget::PreviewCenterWidget(QWidget* parent) : QDialog(parent)
{
    setObjectName("PreviewCenterWidget");
}

void PreviewCenterWidget::Init(rviz::DisplayContext* displayContext)
{
    context = displayContext;
    BuildWidget();
    InitConnect();
    // Export stays off until a tile is ticked and a path is set.
    exportButton->setEnabled(false);
    GetDefaultDownloadPath();
}

void PreviewCenterWidget::BuildWidget()
{
    topLine = new QLabel(this);
    topLine->setObjectName("PreviewWidget_topLineLabel");
    topLine->setFixedHeight(1);
    bottomLine = new QLabel(this);
    bottomLine->setObjectName("PreviewWidget_bottomLineLabel");
    bottomLine->setFixedHeight(1);

    grid = new GridWidget(this);
    grid->setObjectName("PreviewWidget_gridWidget");
    grid->Init();

    selectAll = new QCheckBox("Select all", this);
    selectCountLabel = new QLabel("Selected: 0", this);
    selectCountLabel->setObjectName("PreviewWidget_selectCountLab");
    selectCountLabel->setFixedSize(99, 16);

    typeButton = new QPushButton(kAll, this);
    typeButton->setObjectName("PreviewWidget_typeBtn");
    typeButton->setFixedSize(120, 24);
    typeMenu = new QMenu(typeButton);
    typeMenu->setAttribute(Qt::WA_TranslucentBackground);
    typeButton->setMenu(typeMenu);
    AddPreviewType(kAll);
    AddPreviewType("Camera Image");
    AddPreviewType("Lidar Data");

    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName("PreviewWidget_searchEdit");
    searchEdit->setFixedSize(200, 24);
    searchEdit->setPlaceholderText("Name");
    searchButton = new QToolButton(searchEdit);
    searchButton->setObjectName("PreviewWidget_searchBtn");
    searchButton->setFixedSize(16, 16);
    searchButton->setCursor(Qt::ArrowCursor);
    clearButton = new QToolButton(searchEdit);
    clearButton->setObjectName("PreviewWidget_clearBtn");
    clearButton->setFixedSize(17, 17);
    clearButton->setCursor(Qt::ArrowCursor);
    clearButton->hide();
    auto* searchLayout = new QHBoxLayout(searchEdit);
    searchLayout->setContentsMargins(0, 0, 6, 0);
    searchLayout->setSpacing(4);
    searchLayout->addStretch();
    searchLayout->addWidget(clearButton);
    searchLayout->addWidget(searchButton);
    // A 45-pixel right text margin makes room for the 16- and 17-pixel buttons and the gaps around
    // them.
    searchEdit->setTextMargins(0, 0, 16 + 17 + 12, 0);

    saveLabel = new QLabel("Save To", this);
    saveLabel->setObjectName("PreviewWidget_saveLabel");
    saveLabel->setFixedHeight(16);
    filePathEdit = new QLineEdit(this);
    filePathEdit->setObjectName("PreviewWidget_filePathEdit");
    filePathEdit->setFixedSize(507, 24);
    filePathEdit->setReadOnly(true);
    filePathEdit->setPlaceholderText("Please select a file location");
    browseButton = new QPushButton(this);
    browseButton->setObjectName("PreviewWidget_browseBtn");
    browseButton->setFixedSize(24, 24);
    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("PreviewWidget_cancelBtn");
    cancelButton->setFixedSize(80, 24);
    exportButton = new QPushButton("Export", this);
    exportButton->setObjectName("PreviewWidget_exportBtn");
    exportButton->setFixedSize(80, 24);
    // Return runs the search, not a default button.
    cancelButton->setAutoDefault(false);
    exportButton->setAutoDefault(false);
    browseButton->setAutoDefault(false);
    typeButton->setAutoDefault(false);

    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addSpacing(largeGap);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(margin, 0, 0, 0);
    column->setSpacing(0);

    auto* filterRow = new QHBoxLayout();
    filterRow->setSpacing(0);
    filterRow->setContentsMargins(0, 0, margin, 0);
    filterRow->addWidget(selectAll);
    filterRow->addSpacing(16);
    filterRow->addWidget(selectCountLabel);
    filterRow->addStretch();
    filterRow->addWidget(typeButton);
    filterRow->addSpacing(gap);
    filterRow->addWidget(searchEdit);
    column->addLayout(filterRow);
    column->addSpacing(largeGap);
    column->addWidget(topLine);
    column->addSpacing(margin);
    column->addWidget(grid);
    column->addSpacing(margin);
    column->addWidget(bottomLine);
    column->addSpacing(largeGap);

    auto* pathRow = new QHBoxLayout();
    pathRow->setContentsMargins(0, 0, margin, 0);
    pathRow->setSpacing(0);
    pathRow->addWidget(saveLabel);
    pathRow->addSpacing(19);
    pathRow->addWidget(filePathEdit);
    pathRow->addSpacing(gap);
    pathRow->addWidget(browseButton);
    column->addLayout(pathRow);
    column->addSpacing(30);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setContentsMargins(0, 0, margin, 0);
    buttonRow->setSpacing(0);
    buttonRow->addStretch();
    buttonRow->addWidget(cancelButton);
    buttonRow->addSpacing(gap);
    buttonRow->addWidget(exportButton);
    column->addLayout(buttonRow);
    column->addSpacing(16);
    mainLayout->addLayout(column);
    setFixedSize(624, 578);
    setWindowTitle("Preview");
}

void PreviewCenterWidget::AddPreviewType(const QString& type)
{
    QAction* action = typeMenu->addAction(type);
    action->setObjectName(type);
    // The type is captured by value, so each menu entry filters by its own type.
    connect(action, &QAction::triggered, this, [this, type]() { ShowImageByType(type); });
}

void PreviewCenterWidget::InitConnect()
{
    connect(grid, &GridWidget::UpdateExportStatus, this, &PreviewCenterWidget::SetExportBtnEnabled);
    connect(selectAll, &QCheckBox::stateChanged, this,
            [this](int) { grid->SelectAllImageViews(selectAll->isChecked()); });
    connect(searchButton, &QToolButton::clicked, this, &PreviewCenterWidget::Search);
    connect(searchEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Emptying the field reapplies the current type filter. Typing alone does not filter; only
        // the search button or Return does.
        if (text.isEmpty()) {
            clearButton->hide();
            ShowImageByType(typeButton->text());
        } else {
            clearButton->show();
        }
    });
    connect(clearButton, &QToolButton::clicked, this, [this]() {
        searchEdit->clear();
        ShowImageByType(typeButton->text());
    });
    connect(filePathEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { exportButton->setEnabled(!text.isEmpty() && hasSelection); });
    connect(browseButton, &QPushButton::clicked, this, &PreviewCenterWidget::Browse);
    connect(exportButton, &QPushButton::clicked, this, &PreviewCenterWidget::Export);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::close);
}

void PreviewCenterWidget::ShowImageView()
{
    // Each showing starts with every tile and no keyword.
    typeButton->setText(kAll);
    // Cleared with its signal blocked: the whole grid is shown right below.
    const bool blocked = searchEdit->blockSignals(true);
    searchEdit->clear();
    searchEdit->blockSignals(blocked);
    clearButton->hide();
    grid->ShowAllImageView();
}

void PreviewCenterWidget::ShowImageByType(const QString& type)
{
    typeButton->setText(type);
    const QString keyword = searchEdit->text();
    // Three cases: a specific type filters by type and by the keyword if there is one; All with a
    // keyword filters by topic only; All with no keyword shows every tile.
    if (type != kAll) {
        grid->ShowImageViewByType(type, keyword);
    } else if (!keyword.isEmpty()) {
        grid->ShowImageViewByTopic(keyword, kAll);
    } else {
        grid->ShowAllImageView();
    }
}

void PreviewCenterWidget::Search()
{
    // An empty keyword leaves the grid unchanged.
    grid->ShowImageViewByTopic(searchEdit->text(), typeButton->text());
}

void PreviewCenterWidget::LoadImageView(const QString& type, const QString& topic, const QVector<QImage>& images)
{
    grid->LoadImageView(type, topic, images);
}

void PreviewCenterWidget::ClearImageDate()
{
    grid->ClearImageView();
}

void PreviewCenterWidget::SetExportPath(const QString& path)
{
    // An empty path keeps the current one but still writes it to the field.
    if (!path.isEmpty()) {
        exportPath = path;
    }
    filePathEdit->setText(exportPath);
}

void PreviewCenterWidget::GetDefaultDownloadPath()
{
    exportPath = QDir::homePath() + "/Downloads";
    filePathEdit->setText(exportPath);
}

// The first argument is ignored. A nonzero count with a path enables Export and switches the
// select-all box to a half-ticked look.
void PreviewCenterWidget::SetExportBtnEnabled(bool, int count)
{
    selectCountLabel->setText(QString("Selected : %1").arg(count));
    if (!filePathEdit->text().isEmpty() && count > 0) {
        exportButton->setEnabled(true);
        selectAll->setStyleSheet("QCheckBox::indicator:unchecked{image:url(:/qss/images/half_checked.png)}");
    }
    if (count == 0) {
        hasSelection = false;
        exportButton->setEnabled(false);
        const bool blocked = selectAll->blockSignals(true);
        selectAll->setChecked(false);
        selectAll->blockSignals(blocked);
        selectAll->setStyleSheet("QCheckBox::indicator:unchecked{none}");
        return;
    }
    hasSelection = true;
    // When every shown tile is ticked, the box is ticked with its signal live. This re-ticks tiles
    // that are already ticked, which emits nothing further.
    if (count == grid->GetCount()) {
        selectAll->setChecked(true);
    } else {
        // Unticked without telling the tiles: they keep their own state.
        const bool blocked = selectAll->blockSignals(true);
        selectAll->setChecked(false);
        selectAll->blockSignals(blocked);
    }
}

void PreviewCenterWidget::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter run the search with the current keyword and type.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Search();
        return;
    }
    // Every other key, Escape included, is left alone: the dialog closes only by its
    // buttons or the window's close button.
    event->ignore();
}

void PreviewCenterWidget::Browse()
{
    auto* manager = dynamic_cast<rviz::VisualizationManager*>(context);
    if (manager != nullptr) {
        // rviz's updates pause while the modal folder dialog is open and restart afterwards.
        // Cancelling keeps the previous path.
        manager->stopUpdate();
    }
    const QString chosen =
        QFileDialog::getExistingDirectory(this, "Obtain the export path", exportPath, QFileDialog::ShowDirsOnly);
    if (manager != nullptr) {
        manager->startUpdate();
    }
    if (!chosen.isEmpty()) {
        exportPath = chosen;
    }
    filePathEdit->setText(exportPath);
}

void PreviewCenterWidget::Export()
{
    // Only tiles that are shown and ticked are exported; the dialog stays open.
    selectedTopics = grid->GetImageViewTopics();
    emit SendSave(selectedTopics.toVector(), exportPath);
}

// ---- facade -----------------------------------------------------------------------------

PreviewWidget::PreviewWidget(QObject* parent) : QObject(parent), dialog(nullptr)
{
}

void PreviewWidget::Init(rviz::DisplayContext* context)
{
    // A style sheet that reads as empty is not applied, so the dialog keeps its default look.
    dialog.setWindowFlags(Qt::Dialog);
    dialog.Init(context);
    const QString style = ReadStyleSheet(":/imageqss/image_main.qss");
    if (!style.isEmpty()) {
        dialog.setStyleSheet(style);
    }
    connect(&dialog, &PreviewCenterWidget::SendSave, this, &PreviewWidget::SendSave);
}

void PreviewWidget::Clear()
{
    dialog.ClearImageDate();
}

void PreviewWidget::LoadImageView(const QString& type, const QString& topic, QVector<QImage> images)
{
    dialog.LoadImageView(type, topic, images);
}

void PreviewWidget::SetExportPath(const QString& path)
{
    dialog.SetExportPath(path);
}

int PreviewWidget::Show()
{
    dialog.ShowImageView();
    // Blocks until the dialog closes and returns exec's result code.
    return dialog.exec();
}

void PreviewWidget::Hide()
{
    dialog.hide();
}

} // namespace tarnview
