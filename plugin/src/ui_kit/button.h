#ifndef TARNVIEW_UI_KIT_BUTTON_H
#define TARNVIEW_UI_KIT_BUTTON_H

#include <QPushButton>

class ToolTip;

// Base of every kit button: a push button with the kit tool tip.
class Button : public QPushButton {
public:
    explicit Button(QWidget* parent = nullptr);
    explicit Button(const QString& text, QWidget* parent = nullptr);

    void SetToolTip(const QString& text);
    void SetSize(int width, int height);

private:
    void Init();

    ToolTip* m_toolTip = nullptr;
};

#endif  // TARNVIEW_UI_KIT_BUTTON_H
