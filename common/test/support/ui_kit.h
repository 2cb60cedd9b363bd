#ifndef TARNVIEW_TEST_SUPPORT_UI_KIT_H
#define TARNVIEW_TEST_SUPPORT_UI_KIT_H

// Shared by the UI kit tests: a QApplication main, and small helpers to look
// at what a widget really draws.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui_kit/tool_tip.h"

// The kit's tool tip of a widget (it has no meta-object, so no findChild).
inline ToolTip* KitToolTipOf(QWidget* owner)
{
    for (QObject* child : owner->children()) {
        if (auto* tip = dynamic_cast<ToolTip*>(child)) {
            return tip;
        }
    }
    return nullptr;
}

template <typename T>
T* ChildOfType(QObject* owner)
{
    for (QObject* child : owner->findChildren<QObject*>()) {
        if (auto* typed = dynamic_cast<T*>(child)) {
            return typed;
        }
    }
    return nullptr;
}

inline QImage Grab(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// What the widget looks like on its parent (for widgets without a background).
inline QImage GrabOnParent(QWidget* widget)
{
    return widget->parentWidget()->grab(widget->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
}

inline int ColorDistance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

inline bool Near(QColor actual, QColor expected, int tolerance = 12)
{
    return ColorDistance(actual, expected) <= tolerance;
}

// The pixel that differs most from the background: the "ink" of text or a glyph.
inline QColor InkColor(const QImage& image, QColor background)
{
    QColor best = background;
    int bestDistance = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            int d = ColorDistance(c, background);
            if (d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    }
    return best;
}

inline int CountPixelsNear(const QImage& image, QColor color, int tolerance = 20)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && Near(c, color, tolerance)) {
                ++count;
            }
        }
    }
    return count;
}

// Shows a top-level widget and waits until the window system has it.
inline void ShowAndWait(QWidget* widget)
{
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
}

#define UI_KIT_TEST_MAIN()                          \
    int main(int argc, char** argv)                 \
    {                                               \
        QApplication app(argc, argv);               \
        ::testing::InitGoogleTest(&argc, argv);     \
        return RUN_ALL_TESTS();                     \
    }

#endif  // TARNVIEW_TEST_SUPPORT_UI_KIT_H
