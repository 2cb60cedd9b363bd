/*
 * Declares a vertical and a horizontal one-pixel separator that share one style.
 */
#ifndef TARNVIEW_UI_KIT_LINE_H
#define TARNVIEW_UI_KIT_LINE_H

#include <QFrame>

// One-pixel light grey separators.
class VerticalLine : public QFrame {
public:
    explicit VerticalLine(QWidget* parent = nullptr);
};

class HorizontalLine : public QFrame {
public:
    explicit HorizontalLine(QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_LINE_H
