/*
 * Turns a LineEdit into a masked password field with an IconButton laid over its right end by a
 * child layout. Each click of the button toggles the echo mode between Password and Normal and
 * swaps the button between two four-image sets (default, disabled, hover, pressed) for showing and
 * hiding.
 */
#include "ui_kit/password_line_edit.h"

#include <QHBoxLayout>

#include "ui_kit/icon_button.h"

PasswordLineEdit::PasswordLineEdit(QWidget* parent)
    : LineEdit(parent),
      m_layout(new QHBoxLayout(this)),
      m_eyeButton(new IconButton(this)),
      m_showImages{"url(:/ui_kit_1_5/icons/view_password_default.png)",
                   "url(:/ui_kit_1_5/icons/view_password_disabled.png)",
                   "url(:/ui_kit_1_5/icons/view_password_hover.png)",
                   "url(:/ui_kit_1_5/icons/view_password_pressed.png)"},
      m_hideImages{"url(:/ui_kit_1_5/icons/hide_password_default.png)",
                   "url(:/ui_kit_1_5/icons/hide_password_disabled.png)",
                   "url(:/ui_kit_1_5/icons/hide_password_hover.png)",
                   "url(:/ui_kit_1_5/icons/hide_password_pressed.png)"}
{
    const QMargins margins = textMargins();
    // Reserves 24 px on the right, the 16 px button plus the 8 px spacing after it, so typed text
    // never runs under the eye.
    setTextMargins(margins.left(), margins.top(), 24, margins.bottom());
    setEchoMode(QLineEdit::Password);

    m_eyeButton->SetIcons(m_showImages);
    m_eyeButton->SetSize(16, 16);
    m_eyeButton->setCursor(Qt::ArrowCursor);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addStretch();
    m_layout->addWidget(m_eyeButton);
    m_layout->addSpacing(8);

    connect(m_eyeButton, &QPushButton::clicked, this, &PasswordLineEdit::ToggleEchoMode);
}

void PasswordLineEdit::ToggleEchoMode()
{
    // Any mode other than Password, not only Normal, counts as revealed and goes back to Password.
    if (echoMode() == QLineEdit::Password) {
        m_eyeButton->SetIcons(m_hideImages);
        setEchoMode(QLineEdit::Normal);
    } else {
        m_eyeButton->SetIcons(m_showImages);
        setEchoMode(QLineEdit::Password);
    }
}
