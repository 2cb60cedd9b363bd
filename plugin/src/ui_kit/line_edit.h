#ifndef TARNVIEW_UI_KIT_LINE_EDIT_H
#define TARNVIEW_UI_KIT_LINE_EDIT_H

#include <QLineEdit>

// The kit's single-line edit: light frame that darkens with focus, grey when
// read-only or disabled.
class LineEdit : public QLineEdit {
public:
    explicit LineEdit(QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_LINE_EDIT_H
