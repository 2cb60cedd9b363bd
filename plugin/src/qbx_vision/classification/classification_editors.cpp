/*
 * Provides the editing widgets and colour tables for classification rows.
 * ClassificationValueProperty edits a row's class value in a spin box bounded by the property's
 * min and max. ClassificationEditors is the row's line editor, with a Remove button and the row
 * colour painted as a square at the left, and its text margin moved past that square.
 * ClassificationSettingEditors is the group's editor, which draws only its Add button over the
 * painted cell. ColorPool maps a class value to one of three fixed palettes, wrapping by palette
 * size.
 */
#include "qbx_vision/classification/classification_editors.h"

#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>

ClassificationValueProperty::ClassificationValueProperty(const QString& name, int defaultValue,
                                                         const QString& description, rviz::Property* parent,
                                                         const char* changedSlot, QObject* receiver)
    : rviz::IntProperty(name, defaultValue, description, parent, changedSlot, receiver)
{
}

ClassificationValueProperty::~ClassificationValueProperty() = default;

QWidget* ClassificationValueProperty::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/)
{
    // No connection to the property: the tree's delegate commits the spin box's value
    // when editing ends, so the property changes once however many steps were taken.
    auto* editor = new QSpinBox(parent);
    editor->setFrame(false);
    // The range is read from the property, so after Initialize a row value spins within 0..255.
    editor->setRange(getMin(), getMax());
    return editor;
}

namespace tarnview {

namespace {
constexpr int kRemoveButtonWidth = 60;
constexpr int kAddButtonWidth = 32;
constexpr int kButtonHeight = 19;
} // namespace

ClassificationEditors::ClassificationEditors(QWidget* parent, QColor color)
    : rviz::LineEditWithButton(parent), color(color)
{
    button()->setText("Remove");
    button()->setFixedWidth(kRemoveButtonWidth);
}

ClassificationEditors::~ClassificationEditors() = default;

void ClassificationEditors::PaintColorImage(QPainter& painter, const QRect& rect, const QColor& color)
{
    painter.save();
    PaintColorImageCube(painter, rect, color);
    painter.restore();
}

void ClassificationEditors::PaintColorImageCube(QPainter& painter, const QRect& rect, const QColor& color)
{
    // side is bottom minus top minus 6: a 20-px cell (19) gives a 13-px square at left+6, top+3.
    const int side = rect.bottom() - rect.top() - 6;
    QColor opaque = color;
    // Alpha is forced to 255, so a translucent row colour still shows as a solid square.
    opaque.setAlpha(255);
    painter.setBrush(QBrush(opaque, Qt::SolidPattern));
    painter.drawRoundedRect(QRect(rect.left() + 6, rect.top() + 3, side, side), 0, 0);
}

void ClassificationEditors::paintEvent(QPaintEvent* event)
{
    rviz::LineEditWithButton::paintEvent(event);
    QPainter painter(this);
    // Painted after the base class so that the square lies on top of the line edit's frame.
    PaintColorImage(painter, QRect(0, 0, width(), height()), color);
}

void ClassificationEditors::resizeEvent(QResizeEvent* event)
{
    rviz::LineEditWithButton::resizeEvent(event);
    const int w = event->size().width();
    const int h = event->size().height();
    const QMargins margins = textMargins();
    // The square's right edge is at 6 + (h - 7) = h - 1, so a left margin of h + 3 leaves a 4-px
    // gap before the typed text.
    setTextMargins(h + 3, margins.top(), margins.right(), margins.bottom());
    // The button is pinned 1 px from the right edge and is 19 px high, so a width of 300 puts it
    // at x=239.
    button()->setGeometry(w - kRemoveButtonWidth - 1, 0, kRemoveButtonWidth, kButtonHeight);
}

ClassificationSettingEditors::ClassificationSettingEditors(QWidget* parent) : rviz::LineEditWithButton(parent)
{
    button()->setText("Add");
    button()->setFixedWidth(kAddButtonWidth);
}

ClassificationSettingEditors::~ClassificationSettingEditors() = default;

void ClassificationSettingEditors::PaintNoticeImage(QPainter& painter, const QRect& rect, const QPixmap& pixmap)
{
    // A 20-px cell gives an icon side of 17, drawn at left+3, top+1.
    const int side = rect.bottom() - rect.top() - 2;
    painter.save();
    painter.drawPixmap(QRect(rect.left() + 3, rect.top() + 1, side, side), pixmap);
    painter.restore();
}

void ClassificationSettingEditors::paintEvent(QPaintEvent* /*event*/)
{
    // Nothing of the line edit itself: the group's painted cell shows through and only
    // the button (a child widget) is drawn.
}

void ClassificationSettingEditors::resizeEvent(QResizeEvent* event)
{
    rviz::LineEditWithButton::resizeEvent(event);
    const int w = event->size().width();
    const int h = event->size().height();
    button()->setGeometry(w - kAddButtonWidth - 1, 0, kAddButtonWidth, kButtonHeight);
    const QMargins margins = textMargins();
    // The right margin of button width + 1 keeps text from running under Add. The icon ends at
    // x=h, so a left margin of h + 5 leaves a 5-px gap.
    setTextMargins(h + 5, margins.top(), kAddButtonWidth + 1, margins.bottom());
}

const QVector<QColor> ColorPool::COLOR_POOL {
    QColor(255, 204, 2), QColor(60, 56, 239),   QColor(63, 165, 53), QColor(0, 125, 190),
    QColor(134, 221, 227), QColor(243, 142, 0), QColor(241, 84, 0),  QColor(223, 8, 0),
};

const QVector<QColor> ColorPool::TRAFFIC_COLOR_POOL {
    QColor(255, 255, 255), QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0), QColor(0, 0, 0),
};

const QVector<QColor> ColorPool::SEMANTIC_SEGMENTATION_COLOR_POOL {
    QColor(121, 254, 126), QColor(157, 102, 63), QColor(255, 89, 89),  QColor(93, 222, 255),
    QColor(162, 139, 255), QColor(43, 97, 255),  QColor(255, 246, 94), QColor(255, 114, 213),
};

QColor ColorPool::GetColor(const unsigned int& value, ColorType type)
{
    const QVector<QColor>* table = nullptr;
    switch (type) {
    case OBJECT_COLOR:
        table = &COLOR_POOL;
        break;
    case TRAFFIC_COLOR:
        table = &TRAFFIC_COLOR_POOL;
        break;
    case SEMANTIC_SEGMENTATION_COLOR:
        table = &SEMANTIC_SEGMENTATION_COLOR_POOL;
        break;
    case LINE_COLOR:
        // Lines get one fixed green whatever the value, and unknown types get white.
        return QColor(0, 255, 0);
    default:
        return QColor(255, 255, 255);
    }
    // The value wraps by palette size. Value 10 in the 8-colour object palette gives index 2,
    // QColor(63, 165, 53); in the 5-colour traffic palette it gives index 0, white.
    return table->at(static_cast<int>(value % static_cast<unsigned int>(table->size())));
}

} // namespace tarnview
