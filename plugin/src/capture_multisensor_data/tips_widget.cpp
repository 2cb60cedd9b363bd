/*
 * Builds and places the floating tips that report a tool's progress, success or failure over rviz.
 * TipsWidget creates three TipsCenterWidget panels in Init, one per MessageType, and each panel
 * owns a parentless MessageWidget whose layout InitObj and SetValue build once for that kind. Show
 * hides the other two panels and pushes the text (and, for progress, the counter) into the chosen
 * window. It then resizes the window and hangs it centred from the top of rviz's main window. Init
 * must run first; before it, Show and Hide do nothing.
 */
#include "capture_multisensor_data/tips_widget.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <rviz/display_context.h>
#include <rviz/visualization_manager.h>
#include <rviz/window_manager_interface.h>

#include "common/set_qss.h"

namespace tarnview {

namespace {

// Resource path of the tip style sheet; Init applies it only when reading it yields some text.
const char* const kStyleSheet = ":/qss/images/tip_widget.qss";
// Bounds on the window width set in Initial; once a message is too wide, FitLabelToLimit's
// setFixedWidth replaces them.
const int kMinimumWidth = 320;
const int kMaximumWidth = 640;
const int kExceptionCloseMilliseconds = 3000;

// Makes a fixed size-by-size square label; when the image cannot be loaded the label stays empty
// but still takes its space in the row.
QLabel* IconLabel(const QString& path, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    QImage image;
    if (image.load(path)) {
        label->setPixmap(QPixmap::fromImage(image));
    }
    return label;
}

} // namespace

// Wraps the global two-argument ReadStyleSheet and drops its return value, so callers get either
// the text or an empty string.
QString ReadStyleSheet(const QString& path)
{
    QString sheet;
    (void)::ReadStyleSheet(path, sheet);
    return sheet;
}

MessageWidget::MessageWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("MessageWidget");
    setAttribute(Qt::WA_TranslucentBackground);
}

MessageWidget::~MessageWidget()
{
    closeTimer.stop();
}

// Initial must run first, because InitObjectName and the property below dereference the frame it
// creates. The background value is a dynamic property that style sheet attribute selectors can
// match; SetValue switches it to red for exceptions.
void MessageWidget::InitObj(rviz::DisplayContext* displayContext)
{
    context = displayContext;
    Initial();
    InitObjectName();
    frame->setProperty("background", "white");
}

// Builds the row inside the frame: icons, a 12 px gap, the text (and later the Open button), a 24
// px gap, then the 16 px close button pinned to the top. The close button and the single-shot
// timer both end in close(), so a tip hides itself either way and can be shown again.
void MessageWidget::Initial()
{
    iconLayout = new QHBoxLayout();
    iconLayout->setSpacing(0);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout = new QVBoxLayout(this);
    frame = new QFrame(this);
    frameLayout = new QVBoxLayout(frame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(12, 8, 12, 8);
    rowLayout = new QHBoxLayout();
    rowLayout->setSpacing(0);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    closeButton = new QPushButton(frame);
    closeButton->setFixedSize(16, 16);
    textLayout = new QHBoxLayout();
    textLabel = new QLabel(frame);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // AutoText lets the coloured counter from SetCurrentValue render as rich text, while plain
    // messages stay plain.
    textLabel->setTextFormat(Qt::AutoText);
    // Mouse events pass through the label to the frame beneath it.
    textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    textLayout->addWidget(textLabel);
    rowLayout->addLayout(iconLayout);
    rowLayout->addSpacing(12);
    rowLayout->addLayout(textLayout);
    rowLayout->addSpacing(24);
    rowLayout->addWidget(closeButton, 0, Qt::AlignTop);
    frameLayout->addLayout(rowLayout);
    mainLayout->addWidget(frame);
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    closeTimer.setSingleShot(true);
    closeTimer.setTimerType(Qt::PreciseTimer);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(&closeTimer, &QTimer::timeout, this, &QWidget::close);
}

void MessageWidget::InitObjectName() const
{
    frame->setObjectName("MessageDlg_frame");
    closeButton->setObjectName("MessageDlg_closeBtn");
    textLabel->setObjectName("MessageDlg_labelText");
}

// Only Success tips get this button; the filter installed on it drives the cursor change in
// eventFilter.
void MessageWidget::AddOpenButtonToWidget()
{
    openButton = new QPushButton("Open", frame);
    openButton->setObjectName("MessageDlg_openButton");
    openButton->setFixedSize(openButtonSize);
    textLayout->addWidget(openButton);
    connect(openButton, &QPushButton::clicked, this, &MessageWidget::OpenButtonClickSlot);
    openButton->installEventFilter(this);
}

// Example: with the Success limit of 513, a message whose label wants 600 px wraps. Called from
// SetMessage, the whole window is fixed at 543 px; called from SetValue, only the label is held at
// 513 px. A text narrower than the limit leaves all sizes as they were.
void MessageWidget::FitLabelToLimit(bool fixWindowWidth)
{
    if (textLabel->sizeHint().width() < textWidthLimit) {
        return;
    }
    textLabel->setWordWrap(true);
    if (fixWindowWidth) {
        setFixedWidth(textWidthLimit + 30);
    } else {
        textLabel->setMinimumWidth(textWidthLimit);
        textLabel->setMaximumWidth(textWidthLimit);
    }
}

// Builds the kind-specific part of the window and records the kind for SetCurrentValue. Each call
// adds a new icon label, and for Success another Open button, so Init calls it once per window.
void MessageWidget::SetValue(const MessageType& type, const QString& title)
{
    kind = type;
    if (type == MessageType::Success) {
        textWidthLimit = successTextWidthLimit;
        iconLabel = IconLabel(":/qss/images/succeed.png", iconSize, frame);
        iconLayout->addWidget(iconLabel);
        AddOpenButtonToWidget();
    } else if (type == MessageType::Exception) {
        frame->setProperty("background", "red");
        frame->setMinimumHeight(85);
        iconLabel = IconLabel(":/qss/images/exception.png", iconSize, frame);
        iconLayout->addWidget(iconLabel);
        auto* caption = new QLabel("Exception", frame);
        caption->setObjectName("MessageDlg_labelTitle");
        iconLayout->addSpacing(8);
        iconLayout->addWidget(caption);
        // For exceptions the text leaves the icon row and goes on its own line, 8 px below the
        // icon and caption.
        textLayout->removeWidget(textLabel);
        frameLayout->addSpacing(8);
        frameLayout->addWidget(textLabel);
    } else {
        iconLabel = IconLabel(":/qss/images/export.png", iconSize, frame);
        iconLayout->addWidget(iconLabel);
    }
    // The title is stored as the base text, so a counter can be appended to it even before any
    // SetMessage.
    message = title;
    textLabel->setText(title);
    textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FitLabelToLimit(false);
}

// Replaces the label text and the stored base message; the path is what the Open button opens, and
// non-success tips pass an empty one.
void MessageWidget::SetMessage(const QString& text, const QString& path)
{
    message = text;
    folderPath = path;
    textLabel->setText(text);
    FitLabelToLimit(true);
}

void MessageWidget::SetCurrentValue(int current, int total)
{
    // Only a Progress window shows a counter; the other kinds ignore the call.
    if (kind != MessageType::Progress) {
        return;
    }
    // With a total, the counter reads as a fraction: 3 and 10 give "(3/10)". A total of 0 treats
    // current as a percentage: 45 gives "(45%)". Either way the counter is appended to the stored
    // message, not to the label's current text, so repeated calls do not pile up.
    const QString counter = total != 0
                                ? QString("<font color = #EF7748>&nbsp;&nbsp;(%1/%2)</font>").arg(current).arg(total)
                                : QString("<font color = #EF7748>&nbsp;&nbsp;(%1%)</font>").arg(current);
    textLabel->setText(message + counter);
}

void MessageWidget::StartCloseTimer() const
{
    // Starting the single-shot timer while it is pending restarts it, pushing the close back a
    // full period from now.
    closeTimer.start(kExceptionCloseMilliseconds);
}

void MessageWidget::OpenButtonClickSlot()
{
    // The file manager may take a while to come up; rviz must not render meanwhile.
    auto* manager = dynamic_cast<rviz::VisualizationManager*>(context);
    // The cast yields null for contexts that are not a VisualizationManager; the folder then opens
    // without pausing rendering.
    if (manager != nullptr) {
        manager->stopUpdate();
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
    if (manager != nullptr) {
        manager->startUpdate();
    }
    // The tip closes once the folder has been handed to the desktop.
    close();
}

bool MessageWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The cursor is set on the whole tip, so it changes as the pointer enters and leaves the
    // button. The event always continues to the base filter and is never consumed.
    if (watched == openButton && openButton != nullptr) {
        if (event->type() == QEvent::Enter) {
            setCursor(Qt::PointingHandCursor);
        } else if (event->type() == QEvent::Leave) {
            setCursor(Qt::ArrowCursor);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The window is constructed without a parent, which makes it a top-level window; this object holds
// it as a member.
TipsCenterWidget::TipsCenterWidget(QObject* parent) : QObject(parent), window(nullptr)
{
}

void TipsCenterWidget::Init(const MessageType& type, const QString& title, rviz::DisplayContext* context)
{
    // The flags are set before InitObj builds the contents; they keep the tip frameless and above
    // other windows.
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.InitObj(context);
    const QString style = ReadStyleSheet(kStyleSheet);
    if (!style.isEmpty()) {
        window.setStyleSheet(style);
    }
    window.SetValue(type, title);
}

void TipsCenterWidget::SetValue(const MessageType& type, const QString& title)
{
    window.SetValue(type, title);
}

void TipsCenterWidget::SetMessage(const QString& message, const QString& path)
{
    window.SetMessage(message, path);
}

void TipsCenterWidget::SetCurrentValue(int current, int total)
{
    window.SetCurrentValue(current, total);
}

void TipsCenterWidget::Show()
{
    window.show();
}

void TipsCenterWidget::Hide()
{
    window.hide();
}

void TipsCenterWidget::Move(const QPoint& topCentre)
{
    // adjustSize runs first so that the width used for centring matches the current text. For
    // example, an anchor x of 700 and a width of 400 put the left edge at 500.
    window.adjustSize();
    window.move(topCentre.x() - window.width() / 2, topCentre.y());
}

TipsWidget::TipsWidget(QObject* parent) : QObject(parent)
{
}

// Each panel is a child of this object and is built once for its kind, with an initial title that
// SetMessage later replaces.
void TipsWidget::Init(rviz::DisplayContext* displayContext)
{
    context = displayContext;
    successPanel = new TipsCenterWidget(this);
    successPanel->Init(MessageType::Success, "Success.", context);
    exceptionPanel = new TipsCenterWidget(this);
    exceptionPanel->Init(MessageType::Exception, "Exception.", context);
    progressPanel = new TipsCenterWidget(this);
    progressPanel->Init(MessageType::Progress, "Progress.", context);
}

// Example: a main window at left 100, top 50 and width 1200 with a 30 px title bar gives the
// anchor (700, 45).
QPoint TipsWidget::Anchor() const
{
    rviz::WindowManagerInterface* windows = context != nullptr ? context->getWindowManager() : nullptr;
    QWidget* mainWindow = windows != nullptr ? windows->getParentWindow() : nullptr;
    if (mainWindow == nullptr) {
        // Without rviz's main window (an embedded render panel) the tips hang from the top
        // of the screen.
        const QScreen* screen = QApplication::primaryScreen();
        // Without a primary screen, the empty rectangle puts the anchor at (0, 0).
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
        return QPoint(area.x() + area.width() / 2, area.y());
    }
    const QRect geometry = mainWindow->geometry();
    return QPoint(geometry.left() + geometry.width() / 2,
                  geometry.top() + mainWindow->style()->pixelMetric(QStyle::PM_TitleBarHeight) - 35);
}

void TipsWidget::Show(const MessageType& type, const QString& message, int current, int total, const QString& path)
{
    // Init creates all three panels together, so one null check covers calls made before it.
    if (successPanel == nullptr) {
        return;
    }
    // Each case hides the other two panels first, so at most one tip shows at a time; an unknown
    // type changes nothing.
    switch (type) {
    case MessageType::Success:
        exceptionPanel->Hide();
        progressPanel->Hide();
        successPanel->SetMessage(message, path);
        successPanel->Show();
        successPanel->Move(Anchor());
        break;
    case MessageType::Exception:
        successPanel->Hide();
        progressPanel->Hide();
        exceptionPanel->SetMessage(message, "");
        exceptionPanel->Show();
        exceptionPanel->Move(Anchor());
        // The timer starts after the tip is shown, so each exception tip gets its full time on
        // screen.
        exceptionPanel->Window().StartCloseTimer();
        break;
    case MessageType::Progress:
        successPanel->Hide();
        exceptionPanel->Hide();
        // The counter is set after the message because SetCurrentValue appends to the stored
        // message; Move comes last so the window size includes the counter.
        progressPanel->Show();
        progressPanel->SetMessage(message, "");
        progressPanel->SetCurrentValue(current, total);
        progressPanel->Move(Anchor());
        break;
    default:
        break;
    }
}

void TipsWidget::Hide()
{
    if (successPanel == nullptr) {
        return;
    }
    successPanel->Hide();
    exceptionPanel->Hide();
    progressPanel->Hide();
}

} // namespace tarnview
