#ifndef TARNVIEW_OBJECT_ARRAY_POLYGON_COLOR_PROPERTY_H
#define TARNVIEW_OBJECT_ARRAY_POLYGON_COLOR_PROPERTY_H

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <rviz/properties/line_edit_with_button.h>
#include <rviz/properties/property.h>

class QPainter;

namespace tarnview {

// Line edit of a polygon colour: a hexagon of the colour before the text.
class PolygonColorEditor : public rviz::LineEditWithButton {
    Q_OBJECT
public:
    explicit PolygonColorEditor(QWidget* parent = nullptr);

    static void PaintColorImagePolygon(QPainter* painter, const QRect& rect, QColor color);
    static void PaintColorBox(QPainter* painter, const QRect& rect, const QColor& color);

    QColor color;  // set by the property while the user types; invalid at first

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// A colour shown as a filled hexagon and rviz's colour text. Every valid text typed in
// its editor applies at once; the editor's button opens a colour dialog with live
// preview, and cancelling it restores the colour from before. GUI thread only.
class PolygonColorProperty : public rviz::Property {
    Q_OBJECT
public:
    PolygonColorProperty(const QString& name = QString(), const QColor& color = Qt::black,
                         const QString& description = QString(), rviz::Property* parent = nullptr,
                         const char* changedSlot = nullptr, QObject* receiver = nullptr);

    bool setValue(const QVariant& value) override;
    bool paint(QPainter* painter, const QStyleOptionViewItem& option) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option) override;

    QColor GetColor() const { return color; }
    // The dialog while the button's dialog runs, else null.
    QColorDialog* GetColorDialog() const { return colorDialog; }

public Q_SLOTS:
    bool SetColor(const QColor& newColor);
    void ParseText(QString str);
    void OnEditorButtonClick();

private:
    void UpdateString();

    QColor color;
    QPointer<PolygonColorEditor> editor;  // owned by the item view
    // Made when the button is pressed and deleted when it closes; null otherwise.
    QPointer<QColorDialog> colorDialog;
};

}  // namespace tarnview

#endif
