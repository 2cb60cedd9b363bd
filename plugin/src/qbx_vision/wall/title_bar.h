#ifndef TARNVIEW_QBX_VISION_WALL_TITLE_BAR_H
#define TARNVIEW_QBX_VISION_WALL_TITLE_BAR_H

#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QString>

namespace tarnview {

// Loads the video wall's style sheet resource into a widget; logs and leaves the widget
// unstyled when the resource cannot be opened.
void LoadVideoWallStyleSheet(QWidget& widget);

// The title bar of the vision display's dock panel: camera icon, the title elided to the
// bar's width, and maximise, minimise and close buttons whose looks follow two flags.
// The display finds the buttons by their object names and connects them to its own
// handlers; the bar's handlers only flip the flags. GUI thread only.
class TitleBarBase : public QFrame {
    Q_OBJECT
public:
    explicit TitleBarBase(QWidget* parent = nullptr);

    void SetWindowTitle(const QString& title);
    void SetTitleBarIcon(const QString& path);
    void SetMiniAndMaxIconShow(bool show);
    void UpdateMinimizeIcon();
    void UpdateMaximize();
    void UpdateMinimize();

    // For tests.
    const QLabel& TitleLabel() const { return titleLabel; }
    const QLabel& IconLabel() const { return iconLabel; }
    bool IsMaximized() const { return maximized; }
    bool IsFolded() const { return folded; }

signals:
    void DoubleClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void OnMinimizeButtonClicked();
    void OnMaximizeButtonClicked();

private:
    void SetupUi();
    void InitConnection() const;

    QLabel iconLabel;
    QLabel titleLabel;
    QPushButton maximizeButton;
    QPushButton minimizeButton;
    QPushButton closeButton;
    bool maximized = false;
    bool folded = false;
};

// A title bar that also moves the window it sits in (its parent's parent) while dragged
// with the left button, except from within 5 pixels of its border.
class TitleBar : public TitleBarBase {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging = false;
    QPoint lastPosition;
};

} // namespace tarnview

#endif
