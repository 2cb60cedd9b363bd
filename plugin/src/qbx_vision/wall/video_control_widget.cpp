/*
 * Builds one wall cell and moves its render panel between the cell and a floating rviz pane. Init
 * creates the layouts, the combo box and the render panel. SetupUi then styles them, and Build
 * assembles the title row above the video frame and wires the signals. PopupPanel asks the
 * callback for a pane, moves the render panel into a fresh container and shows a placeholder icon
 * in the cell. EmbedPanel, run when the pane closes, puts the panel back, remembers the pane's
 * geometry and schedules the pane's deletion. A null popupPanel marks the embedded state, which
 * the pop-out, embed, title and visibility methods check.
 */
#include "qbx_vision/wall/video_control_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QVBoxLayout>
#include <OgreColourValue.h>
#include <OgreRenderWindow.h>
#include <rviz/panel_dock_widget.h>

#include "qbx_vision/pipeline/render_rectangle.h"
#include "qbx_vision/wall/topic_combobox.h"

namespace tarnview {

namespace {
const char* const kNoImageTopic = "No Image Topic";
const char* const kCameraIcon = ":/videoqrc/assets/image/ic_camera.png";
const int kMinimumWidth = 234;
const int kMinimumHeight = 182;
const int kPopupMinimumWidth = 440;
const int kPopupMinimumHeight = 248;
} // namespace

VideoControlWidget::VideoControlWidget(QWidget* parent) : QWidget(parent) {}

VideoControlWidget::~VideoControlWidget()
{
    // A null popupPanel means the render panel is back inside the cell's video frame, where it
    // goes down with the cell's own children.
    if (popupPanel != nullptr) {
        // The render panel lives in the pane's container; it goes with it.
        delete popupPanel;
        popupPanel = nullptr;
    }
}

// Must run once before any other call, because every pointer the other methods dereference is made
// here. SetupUi names the render panel after objectName(), so the name must already be set, as
// GetNewVideoControlWidget does.
void VideoControlWidget::Init(PopupPanelCallback callback)
{
    videoFrame = new QWidget();
    mainLayout = new QVBoxLayout(this);
    titleLayout = new QHBoxLayout();
    videoLayout = new QVBoxLayout();
    topicCombobox = new TopicCombobox(this);
    // An empty callback makes the pop-out button do nothing, since PopupPanel returns at once.
    popupCallback = std::move(callback);
    renderPanel = new NonInteractiveRenderPanel();
    SetupUi();
    Build();
}

void VideoControlWidget::SetupUi()
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    videoFrame->setContentsMargins(0, 0, 0, 0);
    videoFrame->setStyleSheet("background-color: #DBDCDE");
    titleLabel.setText("Topic:");
    titleLabel.setObjectName("VideoControlWidget_titleLabel");
    backgroundLabel.setFixedSize(backgroundLabelSize);
    backgroundLabel.setStyleSheet("border-image:url(:/videoqrc/assets/image/ic_background.png)");
    // The background label is the placeholder icon shown in the empty video frame while the render
    // panel is popped out.
    backgroundLabel.hide();
    deleteBt.setObjectName("VideoControlWidget_deleteBt");
    deleteBt.setToolTip("Delete");
    popBt.setObjectName("VideoControlWidget_popBt");
    popBt.setToolTip("Zoom In");
    topicCombobox->setEditable(true);
    // Topic names are picked from the list or typed whole: no completion popping up over the cell.
    topicCombobox->setCompleter(nullptr);
    topicCombobox->setFixedSize(comboboxSize);
    topicCombobox->setObjectName("VideoControlWidget_topic_combobox");
    // For example, a cell named video_control_widget_3 gets a render panel named
    // video_control_widget_3_video.
    renderPanel->setObjectName(objectName() + "_video");
    // Clicks on the render panel do not reach this cell's mousePressEvent, so the filter turns
    // them into MousePressSignal.
    renderPanel->installEventFilter(this);
}

void VideoControlWidget::Build()
{
    mainLayout->addSpacing(12);
    mainLayout->addLayout(titleLayout);
    mainLayout->addSpacing(8);
    mainLayout->addWidget(videoFrame);
    titleLayout->addWidget(&titleLabel);
    titleLayout->addSpacing(4);
    titleLayout->addWidget(topicCombobox);
    titleLayout->addSpacing(8);
    titleLayout->addWidget(&popBt);
    titleLayout->addSpacing(4);
    titleLayout->addWidget(&deleteBt);
    titleLayout->addStretch();
    videoFrame->setLayout(videoLayout);
    videoLayout->addWidget(renderPanel);
    // The render panel and the placeholder share the video layout; PopupPanel and EmbedPanel keep
    // only one of them visible.
    videoLayout->addWidget(&backgroundLabel, 0, Qt::AlignCenter);
    backgroundLabel.hide();

    renderPanel->setStyleSheet("background-color: black");
    renderPanel->setBackgroundColor(Ogre::ColourValue(0, 0, 0, 1));

    // Runs synchronously inside the combo box's signal. It updates the tooltip, tells listeners,
    // retitles any open pane with the new topic, and only then lets the combo box update its own
    // text.
    connect(topicCombobox, &QComboBox::currentTextChanged, topicCombobox,
            [this](const QString& text) {
                topicCombobox->setToolTip(topicCombobox->currentText());
                emit TopicComboboxTextChanged(text);
                SetPopupPanelWindowTitle(topicCombobox->currentText());
                topicCombobox->UpdateCurrentText();
            },
            Qt::DirectConnection);
    // Picking an entry from the list also retitles the pane, even where the text signal alone
    // would not.
    connect(topicCombobox, QOverload<int>::of(&QComboBox::currentIndexChanged), topicCombobox,
            [this](int) { SetPopupPanelWindowTitle(topicCombobox->currentText()); }, Qt::DirectConnection);
    // The delete button only reports RemoveItem; the owning grid does the removal.
    connect(&deleteBt, &QPushButton::clicked, this, &VideoControlWidget::RemoveItem);
    connect(&popBt, &QPushButton::clicked, this, &VideoControlWidget::PopupPanel);

    // Keep the video's render window drawing while the cell is shown.
    if (renderPanel->getRenderWindow() != nullptr) {
        renderPanel->getRenderWindow()->setActive(true);
    }
}

void VideoControlWidget::SetComboboxCurrentText(const QString& text)
{
    // Setting the text only when it differs avoids a needless currentTextChanged, which would
    // re-emit TopicComboboxTextChanged.
    if (topicCombobox->currentText() != text) {
        topicCombobox->setCurrentText(text);
    }
    if (topicCombobox->lineEdit() != nullptr) {
        // The cursor is moved to the start so the 160-pixel box shows the beginning of a long
        // topic name.
        topicCombobox->lineEdit()->setCursorPosition(0);
    }
}

void VideoControlWidget::AddVideoWidget(QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    // addWidget reparents the widget into the video frame; EmbedPanel uses this to bring the
    // render panel home.
    videoLayout->addWidget(widget);
}

void VideoControlWidget::SetPopupButtonVisible(bool visible)
{
    popBt.setVisible(visible);
}

void VideoControlWidget::SetPopupPanelVisible(bool visible)
{
    if (popupPanel != nullptr) {
        popupPanel->setVisible(visible);
    }
}

void VideoControlWidget::SetPopupPanelWindowTitle(QString title)
{
    if (popupPanel != nullptr) {
        // An empty topic titles the pane "No Image Topic".
        popupPanel->setWindowTitle(title.isEmpty() ? QString(kNoImageTopic) : title);
    }
}

void VideoControlWidget::PopupPanel()
{
    // A second press while a pane is open, or a press with no callback, does nothing.
    if (popupPanel != nullptr || !popupCallback) {
        return;
    }
    // The button stays disabled until EmbedPanel runs, so a cell never has two panes.
    popBt.setEnabled(false);
    backgroundLabel.show();
    popupContainer = new QWidget();
    popupContainer->setContentsMargins(4, 0, 4, 4);
    popupContainer->setMinimumSize(kPopupMinimumWidth, kPopupMinimumHeight);
    auto* containerLayout = new QVBoxLayout(popupContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    // The pane is created under the placeholder title, which SetPopupPanelWindowTitle then
    // replaces with the current topic.
    popupPanel = popupCallback(kNoImageTopic, popupContainer);
    if (popupPanel == nullptr) {
        // No window manager to hold a pane: the video stays in the cell.
        delete popupContainer;
        popupContainer = nullptr;
        popBt.setEnabled(true);
        backgroundLabel.hide();
        return;
    }
    popupPanel->setIcon(QIcon(kCameraIcon));
    SetPopupPanelWindowTitle(topicCombobox->currentText());
    connect(popupPanel, &rviz::PanelDockWidget::closed, this, &VideoControlWidget::EmbedPanel);
    // Adding the render panel to the container takes it out of the cell's video layout.
    containerLayout->addWidget(renderPanel);
    // On the first pop-out popupGeometry is a default, empty QRect; afterwards it holds the
    // geometry of the last closed pane.
    popupPanel->setGeometry(popupGeometry);
    popupPanel->show();
}

void VideoControlWidget::EmbedPanel()
{
    // An embedded cell returns here, so VideosWidget::EmbedPanels can call this on every cell.
    if (popupPanel == nullptr) {
        return;
    }
    popBt.setEnabled(true);
    backgroundLabel.hide();
    AddVideoWidget(renderPanel);
    renderPanel->show();
    // Disconnecting before deletion keeps a later closed() from the dying pane from re-entering
    // this method.
    disconnect(popupPanel, &rviz::PanelDockWidget::closed, this, &VideoControlWidget::EmbedPanel);
    // The geometry is taken while the pane still exists, so the next PopupPanel reopens it where
    // the user left it.
    popupGeometry = popupPanel->geometry();
    // This usually runs inside the pane's own closed() signal: delete it afterwards.
    popupPanel->hide();
    popupPanel->deleteLater();
    popupPanel = nullptr;
    // Clearing both pointers returns the cell to the embedded state, ready for a fresh pane and
    // container.
    popupContainer = nullptr;
}

void VideoControlWidget::SubItem()
{
    // Has the same effect as the delete button.
    emit RemoveItem();
}

void VideoControlWidget::mousePressEvent(QMouseEvent* /*event*/)
{
    emit MousePressSignal();
}

bool VideoControlWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == renderPanel) {
        if (event->type() == QEvent::MouseButtonPress) {
            emit MousePressSignal();
            // Returning true consumes the press, so the render panel itself never sees it; all
            // other events reach the panel unchanged.
            return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarnview
