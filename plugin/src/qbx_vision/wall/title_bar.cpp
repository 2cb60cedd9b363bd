/*
 * Builds the title bar of the vision dock panel: a fixed-size icon, the title label and three
 * 14-pixel buttons in one horizontal row, with the buttons pushed to the right edge. The full
 * title is kept as the label's tool tip, and every resize elides it again to the current width.
 * Two flags, folded and maximized, choose each button's tool tip and style sheet look, and the
 * bar's own click handlers only flip them. TitleBar adds dragging: a left press inside the inner
 * rectangle starts a drag, each move shifts the grandparent window by the pointer's global delta,
 * and a left release ends it.
 */
#include "qbx_vision/wall/title_bar.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>

#include "common/logger.h"
#include "common/set_qss.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {

namespace {
// Resource style sheet shared by the video wall's widgets through LoadVideoWallStyleSheet.
const char* const kStyleSheet = ":/videoqrc/assets/qss/video_main.qss";
const int kButtonSize = 14;
// The title room is max(width, 248) - 100. A 300-pixel bar leaves 200 pixels, and a bar narrower
// than 248 still leaves 148.
const int kMinimumTitleRoom = 248;
const int kTitleReserve = 100;
const int kDragBorder = 5;

// Each look replaces the button's whole style sheet, so the normal, hover and pressed states are
// set together for the current flag value.
const char* const kMaximizeLook =
    "QPushButton{border-image:url(:/videoqrc/assets/image/ic_zoom in.png);}"
    "QPushButton:hover{border-image:url(:/videoqrc/assets/image/ic_zoom_in_hover.png);}"
    "QPushButton:pressed{background-color:gray;}";
const char* const kNormalLook =
    "QPushButton{border-image:url(:/videoqrc/assets/image/ic_zoom out.png);}"
    "QPushButton:hover{border-image:url(:/videoqrc/assets/image/ic_zoom_out_hover.png);}"
    "QPushButton:pressed{background-color:gray;}";
const char* const kMinimizeLook =
    "QPushButton{border-image:url(:/videoqrc/assets/image/ic_tucked.png);}"
    "QPushButton:hover{border-image:url(:/videoqrc/assets/image/ic_tucked_hover.png);}"
    "QPushButton:pressed{background-color:gray;}";
const char* const kUnfoldLook =
    "QPushButton{border-image:url(:/videoqrc/assets/image/ic_expand.png);}"
    "QPushButton:hover{border-image:url(:/videoqrc/assets/image/ic_expand_hover.png);}"
    "QPushButton:pressed{background-color:gray;}";
} // namespace

void LoadVideoWallStyleSheet(QWidget& widget)
{
    if (!SetStyleSheet(&widget, kStyleSheet)) {
        LogVision(Tarn::Error, "Failed to open the file.");
    }
}

TitleBarBase::TitleBarBase(QWidget* parent) : QFrame(parent)
{
    SetupUi();
    InitConnection();
}

void TitleBarBase::SetupUi()
{
    setObjectName("titleBarBase");
    setAutoFillBackground(true);
    setContentsMargins(0, 0, 0, 0);
    iconLabel.setObjectName("iconLabel");
    iconLabel.setFixedSize(kButtonSize, kButtonSize);
    iconLabel.setScaledContents(true);
    titleLabel.setObjectName("titleLabel");
    maximizeButton.setObjectName("maximizeButton");
    minimizeButton.setObjectName("minimizeButton");
    closeButton.setObjectName("closeButton");
    // NoFocus means clicking a title button never takes the keyboard focus away from the panel's
    // contents.
    for (QPushButton* button : {&maximizeButton, &minimizeButton, &closeButton}) {
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setFocusPolicy(Qt::NoFocus);
    }
    // Parenting the layout to this frame installs it as the frame's layout.
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 2, 4, 2);
    layout->addSpacing(5);
    layout->addWidget(&iconLabel);
    layout->addSpacing(2);
    layout->addWidget(&titleLabel);
    // The stretch takes the spare width, so the buttons always sit at the right edge and the title
    // sits at the left.
    layout->addStretch();
    layout->addWidget(&maximizeButton);
    layout->addSpacing(2);
    layout->addWidget(&minimizeButton);
    layout->addSpacing(2);
    layout->addWidget(&closeButton);
    // Gives the buttons their first tool tips and looks from the flags, which both start false:
    // "Minimize" and "Maximize".
    UpdateMinimize();
    UpdateMaximize();
    LoadVideoWallStyleSheet(*this);
}

// The close button is not connected here, and these two slots change only the look.
void TitleBarBase::InitConnection() const
{
    connect(&minimizeButton, SIGNAL(clicked(bool)), this, SLOT(OnMinimizeButtonClicked()));
    connect(&maximizeButton, SIGNAL(clicked(bool)), this, SLOT(OnMaximizeButtonClicked()));
}

void TitleBarBase::SetWindowTitle(const QString& title)
{
    // The tool tip keeps the untruncated title, and resizeEvent reads it back to elide the title
    // again.
    titleLabel.setToolTip(title);
    const int available = std::max(width(), kMinimumTitleRoom) - kTitleReserve;
    const QFontMetrics metrics(font());
    const int textWidth = metrics.boundingRect(title).width();
    // The comparison is strict. With 200 pixels of room, a 150-pixel title is shown whole, but a
    // 200-pixel title goes on to be elided.
    if (available > textWidth) {
        titleLabel.setText(title);
        return;
    }
    // Qt's eliding keeps a text that fits its width exactly; a title as wide as the room
    // is shortened all the same.
    const int room = std::min(available, metrics.horizontalAdvance(title) - 1);
    // Clamped at zero in case the advance is 0 for an empty title, which would make room negative.
    titleLabel.setText(metrics.elidedText(title, Qt::ElideRight, std::max(room, 0)));
}

void TitleBarBase::SetTitleBarIcon(const QString& path)
{
    // An empty path leaves the current icon unchanged and logs nothing.
    if (path.isEmpty()) {
        return;
    }
    const QPixmap image(path);
    if (image.isNull()) {
        LogVision(Tarn::Error,
                  "It is a null image. Please check the icon file path.");
        return;
    }
    iconLabel.setPixmap(image);
}

void TitleBarBase::SetMiniAndMaxIconShow(bool show)
{
    maximizeButton.setVisible(show);
    minimizeButton.setVisible(show);
}

// Forces the unfolded state and its "Minimize" look, whatever the flag was before.
void TitleBarBase::UpdateMinimizeIcon()
{
    folded = false;
    UpdateMinimize();
}

void TitleBarBase::UpdateMaximize()
{
    maximizeButton.setToolTip(maximized ? "Normal" : "Maximize");
    maximizeButton.setStyleSheet(maximized ? kNormalLook : kMaximizeLook);
}

void TitleBarBase::UpdateMinimize()
{
    minimizeButton.setToolTip(folded ? "Unfold" : "Minimize");
    minimizeButton.setStyleSheet(folded ? kUnfoldLook : kMinimizeLook);
}

void TitleBarBase::OnMinimizeButtonClicked()
{
    folded = !folded;
    UpdateMinimize();
}

void TitleBarBase::OnMaximizeButtonClicked()
{
    maximized = !maximized;
    UpdateMaximize();
}

// The event's position and button are ignored: any double click on the bar emits the signal.
void TitleBarBase::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    emit DoubleClick();
}

void TitleBarBase::resizeEvent(QResizeEvent* /*event*/)
{
    // Runs on every resize, because the elided length depends on the new width.
    SetWindowTitle(titleLabel.toolTip());
}

TitleBar::TitleBar(QWidget* parent) : TitleBarBase(parent) {}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->localPos().toPoint();
    // The inner rectangle excludes a 5-pixel border. For a 200x24 bar it is (5, 5, 190, 14), so a
    // press at y = 2 starts no drag.
    const QRect inner(kDragBorder, kDragBorder, width() - 2 * kDragBorder, height() - 2 * kDragBorder);
    if (event->button() == Qt::LeftButton && inner.contains(position)) {
        dragging = true;
        lastPosition = event->globalPos();
    }
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) {
        return;
    }
    // With no parent the window stays still, but lastPosition is still updated so a later move has
    // no jump.
    QWidget* window = parentWidget() != nullptr ? parentWidget()->parentWidget() : nullptr;
    if (window != nullptr) {
        // Moves by the global pointer delta since the last event. From (100, 50) to (110, 48), the
        // window shifts by (10, -2).
        window->move(window->pos() + event->globalPos() - lastPosition);
    }
    lastPosition = event->globalPos();
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release ends the drag; other buttons leave it running.
    if (event->button() == Qt::LeftButton) {
        dragging = false;
    }
}

} // namespace tarnview
