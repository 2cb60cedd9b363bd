/*
 * Narrows a SecondaryButton to 55 px and looks its icon type up in a fixed map of resource paths;
 * NONE_ICON maps to an empty path, so it gets no icon.
 */
#include "ui_kit/message_box_button.h"

#include <QIcon>

MessageBoxButton::MessageBoxButton(const QString& text, const IconType& iconType, QWidget* parent)
    : SecondaryButton(text, parent),
      m_iconPaths{{NONE_ICON, QString()},
                  {YES_ICON, QStringLiteral(":/ui_kit_1_5/icons/yes_button_icon.svg")},
                  {NO_ICON, QStringLiteral(":/ui_kit_1_5/icons/no_button_icon.svg")}}
{
    setFixedWidth(55);
    // An unknown type simply leaves the button without an icon.
    const auto found = m_iconPaths.find(iconType);
    if (found != m_iconPaths.end() && !found->second.isEmpty()) {
        setIcon(QIcon(found->second));
    }
}
