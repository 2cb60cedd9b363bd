#ifndef TARNVIEW_QBX_VISION_CLASSIFICATION_CLASSIFICATION_EDITORS_H
#define TARNVIEW_QBX_VISION_CLASSIFICATION_CLASSIFICATION_EDITORS_H

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QVector>
#include <rviz/properties/int_property.h>
#include <rviz/properties/line_edit_with_button.h>

class QPainter;
class QPaintEvent;
class QResizeEvent;

// The class value of a classification row. Its editor is a plain spin box that the
// property tree reads once, when editing ends, so that stepping through values does
// not move the row's table entry at every step.
class ClassificationValueProperty : public rviz::IntProperty {
public:
    ClassificationValueProperty(const QString& name = QString(), int defaultValue = 0,
                                const QString& description = QString(), rviz::Property* parent = nullptr,
                                const char* changedSlot = nullptr, QObject* receiver = nullptr);
    ~ClassificationValueProperty() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option) override;
};

namespace tarnview {

// Editor of a classification row: the row text after a colour square, and a
// "Remove" button at the right whose click the creating row handles.
class ClassificationEditors : public rviz::LineEditWithButton {
    Q_OBJECT
public:
    ClassificationEditors(QWidget* parent, QColor color);
    ~ClassificationEditors() override;

    static void PaintColorImage(QPainter& painter, const QRect& rect, const QColor& color);
    static void PaintColorImageCube(QPainter& painter, const QRect& rect, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor color;
};

// Editor of a "Classification Setting" group: only an "Add" button; the group's own
// painted cell stays visible beneath it.
class ClassificationSettingEditors : public rviz::LineEditWithButton {
    Q_OBJECT
public:
    explicit ClassificationSettingEditors(QWidget* parent);
    ~ClassificationSettingEditors() override;

    static void PaintNoticeImage(QPainter& painter, const QRect& rect, const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The colours that new classification rows start with. The tables are built during
// static initialisation and only read afterwards, so any thread may read them.
class ColorPool {
public:
    enum ColorType {
        OBJECT_COLOR = 0,
        TRAFFIC_COLOR = 1,
        LINE_COLOR = 2,
        SEMANTIC_SEGMENTATION_COLOR = 3,
    };

    static QColor GetColor(const unsigned int& value, ColorType type);

    static const QVector<QColor> COLOR_POOL;
    static const QVector<QColor> TRAFFIC_COLOR_POOL;
    static const QVector<QColor> SEMANTIC_SEGMENTATION_COLOR_POOL;
};

} // namespace tarnview

#endif
