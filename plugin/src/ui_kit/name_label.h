/*
 * Declares the caption label; its two constructors differ only in whether initial text is passed
 * on to Label.
 */
#ifndef TARNVIEW_UI_KIT_NAME_LABEL_H
#define TARNVIEW_UI_KIT_NAME_LABEL_H

#include "ui_kit/label.h"

// Grey caption label.
class NameLabel : public Label {
public:
    explicit NameLabel(QWidget* parent = nullptr);
    explicit NameLabel(const QString& text, QWidget* parent = nullptr);

private:
    void Init();
};

#endif  // TARNVIEW_UI_KIT_NAME_LABEL_H
