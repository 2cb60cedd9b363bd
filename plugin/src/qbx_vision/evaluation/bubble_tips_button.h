#ifndef TARNVIEW_QBX_VISION_EVALUATION_BUBBLE_TIPS_BUTTON_H
#define TARNVIEW_QBX_VISION_EVALUATION_BUBBLE_TIPS_BUTTON_H

#include <QPushButton>
#include <QString>

class ToolTip;
class QWidget;

namespace tarnview {

// A push button that explains itself with the UI kit's bubble, also while disabled.
class BubbleTipsButton : public QPushButton {
    Q_OBJECT
public:
    explicit BubbleTipsButton(QWidget* parent = nullptr);
    ~BubbleTipsButton() override;

    // Creates the bubble (a child of the button) and installs it as the event filter.
    void Initialize();
    // Null before Initialize.
    ToolTip* GetBubbleWidget() const { return bubble; }

private:
    ToolTip* bubble = nullptr;
};

// Loads the evaluation's style sheet onto a widget; logs and leaves the widget unstyled
// when the resource cannot be opened.
void LoadEvaluateStyleSheet(QWidget* widget, const QString& resource = ":/evaluateqrc/assets/qss/evaluate_main.qss");

} // namespace tarnview

#endif
