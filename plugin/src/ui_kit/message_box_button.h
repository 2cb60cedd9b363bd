#ifndef TARNVIEW_UI_KIT_MESSAGE_BOX_BUTTON_H
#define TARNVIEW_UI_KIT_MESSAGE_BOX_BUTTON_H

#include <map>

#include <QString>

#include "ui_kit/secondary_button.h"

// A 55 px wide secondary button for message boxes, with a yes or no icon
// beside its text.
class MessageBoxButton : public SecondaryButton {
public:
    enum IconType {
        NONE_ICON = 0,
        YES_ICON = 1,
        NO_ICON = 2,
    };

    MessageBoxButton(const QString& text, const IconType& iconType, QWidget* parent = nullptr);

private:
    std::map<IconType, QString> m_iconPaths;
};

#endif  // TARNVIEW_UI_KIT_MESSAGE_BOX_BUTTON_H
