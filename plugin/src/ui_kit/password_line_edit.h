#ifndef TARNVIEW_UI_KIT_PASSWORD_LINE_EDIT_H
#define TARNVIEW_UI_KIT_PASSWORD_LINE_EDIT_H

#include <QStringList>

#include "ui_kit/line_edit.h"

class IconButton;
class QHBoxLayout;

// Password field with an eye button at its right end: the open eye reveals
// the password, the closed eye masks it again.
class PasswordLineEdit : public LineEdit {
public:
    explicit PasswordLineEdit(QWidget* parent = nullptr);

private:
    void ToggleEchoMode();

    QHBoxLayout* m_layout = nullptr;
    IconButton* m_eyeButton = nullptr;
    QStringList m_showImages;
    QStringList m_hideImages;
};

#endif  // TARNVIEW_UI_KIT_PASSWORD_LINE_EDIT_H
