#ifndef TARNVIEW_QBX_VISION_WALL_VIDEO_CONTROL_WIDGET_H
#define TARNVIEW_QBX_VISION_WALL_VIDEO_CONTROL_WIDGET_H

#include <functional>

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

class NonInteractiveRenderPanel;
class TopicCombobox;

// Creates the dock panel of a popped-out cell from a panel title and its content; may
// return none (rviz without a window manager).
using PopupPanelCallback = std::function<rviz::PanelDockWidget*(const QString&, QWidget*)>;

// One cell of the video wall: a title row ("Topic:", the camera topic combo box, pop-out
// and delete buttons) above the render panel that the cell's vision item draws into.
// The render panel can be moved into a floating rviz pane and back. The cell renders,
// subscribes and decodes nothing itself; it reports the user's actions through its
// signals. GUI thread only.
class VideoControlWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoControlWidget(QWidget* parent = nullptr);
    ~VideoControlWidget() override;

    // Once, after the object name was set (the render panel is named after it).
    void Init(PopupPanelCallback callback);
    void SetupUi();
    void Build();

    TopicCombobox* GetTopicCombobox() { return topicCombobox; }
    NonInteractiveRenderPanel* GetRenderPanelWidget() const { return renderPanel; }
    void SetComboboxCurrentText(const QString& text);
    void AddVideoWidget(QWidget* widget);
    void SetPopupButtonVisible(bool visible);
    void SetPopupPanelVisible(bool visible);
    void SetPopupPanelWindowTitle(QString title);

    // For the display and tests.
    rviz::PanelDockWidget* GetPopupPanel() const { return popupPanel; }
    QPushButton& PopupButton() { return popBt; }
    QPushButton& DeleteButton() { return deleteBt; }
    QLabel& BackgroundLabel() { return backgroundLabel; }
    QLabel& TitleLabel() { return titleLabel; }
    const QRect& SavedPopupGeometry() const { return popupGeometry; }

signals:
    void RemoveItem();
    void TopicComboboxTextChanged(const QString& text);
    void MousePressSignal();

public slots:
    void PopupPanel();
    void EmbedPanel();
    void SubItem();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel titleLabel;
    QLabel backgroundLabel;
    QPushButton deleteBt;
    QPushButton popBt;
    QWidget* videoFrame = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* titleLayout = nullptr;
    QVBoxLayout* videoLayout = nullptr;
    TopicCombobox* topicCombobox = nullptr;
    PopupPanelCallback popupCallback;
    NonInteractiveRenderPanel* renderPanel = nullptr;
    // Owned while popped out; null while embedded.
    rviz::PanelDockWidget* popupPanel = nullptr;
    QWidget* popupContainer = nullptr;
    QRect popupGeometry;
    const QSize comboboxSize {160, 18};
    const QSize backgroundLabelSize {16, 14};
};

} // namespace tarnview

#endif
