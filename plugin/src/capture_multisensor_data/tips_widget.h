#ifndef TARNVIEW_CAPTURE_MULTISENSOR_DATA_TIPS_WIDGET_H
#define TARNVIEW_CAPTURE_MULTISENSOR_DATA_TIPS_WIDGET_H

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

class QEvent;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace rviz {
class DisplayContext;
}

namespace tarnview {

// The kind of a floating tip.
enum class MessageType : int {
    Success = 1,    // icon, message and an "Open" button for a folder; stays until closed
    Exception = 2,  // red frame with the caption "Exception"; closes itself after 3 s
    Progress = 3,   // message followed by a counter; stays until hidden
};

// The visible window of one tip: frameless, translucent, built once for its kind; each
// message replaces only the texts.
class MessageWidget : public QWidget {
    Q_OBJECT
public:
    explicit MessageWidget(QWidget* parent = nullptr);
    ~MessageWidget() override;

    void InitObj(rviz::DisplayContext* context);
    void SetValue(const MessageType& type, const QString& title);
    void SetMessage(const QString& message, const QString& path);
    void SetCurrentValue(int current, int total);
    void StartCloseTimer() const;

    QLabel* TextLabel() const { return textLabel; }
    QPushButton* OpenButton() const { return openButton; }
    QPushButton* CloseButton() const { return closeButton; }
    const QTimer& CloseTimer() const { return closeTimer; }

public slots:
    void OpenButtonClickSlot();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Initial();
    void InitObjectName() const;
    void AddOpenButtonToWidget();
    // Wraps the label and fixes its width when its text does not fit the limit.
    void FitLabelToLimit(bool fixWindowWidth);

    QHBoxLayout* iconLayout = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QVBoxLayout* frameLayout = nullptr;
    QHBoxLayout* rowLayout = nullptr;
    QFrame* frame = nullptr;
    QLabel* iconLabel = nullptr;
    QPushButton* closeButton = nullptr;
    QHBoxLayout* textLayout = nullptr;
    QLabel* textLabel = nullptr;
    QPushButton* openButton = nullptr;
    // mutable: starting the timer is part of showing the tip, not of its state.
    mutable QTimer closeTimer;
    QString message;
    QString folderPath;
    int textWidthLimit = 320;
    const int successTextWidthLimit = 513;
    const int iconSize = 24;
    const QSize openButtonSize {33, 22};
    MessageType kind = MessageType::Success;
    rviz::DisplayContext* context = nullptr;
};

// One tip panel: owns its window, which has no parent and floats over rviz.
class TipsCenterWidget : public QObject {
    Q_OBJECT
public:
    explicit TipsCenterWidget(QObject* parent = nullptr);

    void Init(const MessageType& type, const QString& title, rviz::DisplayContext* context);
    void SetValue(const MessageType& type, const QString& title);
    void SetMessage(const QString& message, const QString& path);
    void SetCurrentValue(int current, int total);
    void Show();
    void Hide();
    // Hangs the window centred from the given point.
    void Move(const QPoint& topCentre);

    MessageWidget& Window() { return window; }

private:
    MessageWidget window;
};

// The tips a long-running tool shows over rviz's main window: one panel per kind, one
// shown at a time. GUI thread only.
class TipsWidget : public QObject {
    Q_OBJECT
public:
    explicit TipsWidget(QObject* parent = nullptr);

    void Init(rviz::DisplayContext* context);
    void Show(const MessageType& type, const QString& message, int current, int total, const QString& path);
    void Hide();

    TipsCenterWidget* SuccessPanel() const { return successPanel; }
    TipsCenterWidget* ExceptionPanel() const { return exceptionPanel; }
    TipsCenterWidget* ProgressPanel() const { return progressPanel; }

private:
    QPoint Anchor() const;

    TipsCenterWidget* successPanel = nullptr;
    TipsCenterWidget* exceptionPanel = nullptr;
    TipsCenterWidget* progressPanel = nullptr;
    rviz::DisplayContext* context = nullptr;
};

// A style sheet of the resources, read as Latin-1 text up to a first zero byte; empty when
// the file cannot be opened.
QString ReadStyleSheet(const QString& path);

} // namespace tarnview

#endif
