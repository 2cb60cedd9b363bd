/*
 * Draws a colour as a small filled hexagon followed by rviz's colour text, both in the property
 * tree and in its line editor, and lets the user change it by typing or through a colour dialog.
 * The property keeps the colour in color and its printed form in value_. Every change goes through
 * SetColor, which emits aboutToChange and changed only when the colour differs.
 */
#include "object_array/polygon_color_property.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTextOption>
#include <rviz/properties/parse_color.h>

#include "common/logger.h"
#include "object_array/object_array_log.h"

namespace tarnview {
namespace {


}  // namespace

PolygonColorEditor::PolygonColorEditor(QWidget* parent) : rviz::LineEditWithButton(parent) {}

void PolygonColorEditor::PaintColorImagePolygon(QPainter* painter, const QRect& rect, QColor color)
{
    // The hexagon fits a square of side s with 3 px above and below. Example: a 21 px high rect
    // has bottom - top = 20, so s = 14, and the points run from (x0+7, y0) clockwise to (x0,
    // y0+3.5).
    const double s = static_cast<double>(rect.bottom() - rect.top() - 6);
    painter->setBrush(QBrush(color, Qt::SolidPattern));
    const double x0 = rect.left() + 6;
    const double y0 = rect.top() + 3;
    QPainterPath path;
    path.moveTo(x0 + s / 2, y0);
    path.lineTo(x0 + s, y0 + s / 4);
    path.lineTo(x0 + s, y0 + 3 * s / 4);
    path.lineTo(x0 + s / 2, y0 + s);
    path.lineTo(x0, y0 + 3 * s / 4);
    path.lineTo(x0, y0 + s / 4);
    path.closeSubpath();
    painter->drawPath(path);
}

void PolygonColorEditor::PaintColorBox(QPainter* painter, const QRect& rect, const QColor& color)
{
    // Saving and restoring keep the brush set for the hexagon from leaking into the caller's later
    // drawing.
    painter->save();
    PaintColorImagePolygon(painter, rect, color);
    painter->restore();
}

void PolygonColorEditor::paintEvent(QPaintEvent* event)
{
    rviz::LineEditWithButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    PaintColorBox(&painter, rect(), color);
}

void PolygonColorEditor::resizeEvent(QResizeEvent* event)
{
    rviz::LineEditWithButton::resizeEvent(event);
    const QMargins margins = textMargins();
    // A left margin of the full height moves the text past the hexagon, whose right edge lies at
    // left + height - 1.
    setTextMargins(height(), margins.top(), margins.right(), margins.bottom());
}

PolygonColorProperty::PolygonColorProperty(const QString& name, const QColor& initialColor,
                                           const QString& description, rviz::Property* parent,
                                           const char* changedSlot, QObject* receiver)
    : rviz::Property(name, initialColor, description, parent, changedSlot, receiver), color(initialColor)
{
    UpdateString();
}

void PolygonColorProperty::UpdateString()
{
    // value_ holds rviz's text form, which getValue returns and paint prints.
    value_ = rviz::printColor(color);
}

bool PolygonColorProperty::SetColor(const QColor& newColor)
{
    // Equal colours return false and emit no signal.
    if (newColor == color) {
        return false;
    }
    Q_EMIT aboutToChange();
    color = newColor;
    UpdateString();
    Q_EMIT changed();
    return true;
}

bool PolygonColorProperty::setValue(const QVariant& value)
{
    if (value.type() == QVariant::Color) {
        return SetColor(value.value<QColor>());
    }
    // Anything that is not a QColor is read as colour text; text that cannot be parsed leaves the
    // colour unchanged and returns false.
    const QColor parsed = rviz::parseColor(value.toString());
    if (!parsed.isValid()) {
        return false;
    }
    return SetColor(parsed);
}

void PolygonColorProperty::ParseText(QString str)
{
    const QColor parsed = rviz::parseColor(str);
    // Half-typed text that does not parse yet is ignored; each valid text repaints the editor's
    // hexagon and applies at once.
    if (!parsed.isValid()) {
        return;
    }
    if (editor) {
        editor->color = parsed;
    }
    SetColor(parsed);
}

QWidget* PolygonColorProperty::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/)
{
    auto* newEditor = new PolygonColorEditor(parent);
    editor = newEditor;
    connect(newEditor, &QLineEdit::textChanged, this, &PolygonColorProperty::ParseText);
    connect(newEditor->button(), &QPushButton::clicked, this, &PolygonColorProperty::OnEditorButtonClick);
    newEditor->setFrame(false);
    return newEditor;
}

void PolygonColorProperty::OnEditorButtonClick()
{
    // Kept so that a rejected dialog can put back the colour that the live preview changed.
    const QColor remembered = color;
    if (!editor) {
        LogObjectArray(Tarn::Error, "editor pointer is a nullptr.");
        return;
    }
    QPointer<QWidget> view = editor->parentWidget();
    // Made for this press only and deleted when it closes, so repeated edits leave no
    // dialogs behind.
    QPointer<QColorDialog> dialog = new QColorDialog(color, view);
    colorDialog = dialog;
    if (!colorDialog) {
        LogObjectArray(Tarn::Error, "color dialog pointer is a nullptr.");
        return;
    }
    connect(dialog, &QColorDialog::currentColorChanged, this, &PolygonColorProperty::SetColor);
    if (view) {
        connect(dialog, &QColorDialog::currentColorChanged, view, [view]() {
            if (view) {
                view->update();
            }
        });
    }
    editor->deleteLater();
    QPointer<PolygonColorProperty> self(this);
    // exec runs a nested event loop in which this property can be deleted; self then turns null
    // and nothing of this object is touched afterwards.
    const int result = dialog->exec();
    delete dialog.data();
    if (!self) {
        return;  // the property went while the dialog was open
    }
    colorDialog = nullptr;
    if (result != QDialog::Accepted) {
        // Restoring goes through SetColor, so it emits changed again unless the colour never
        // moved.
        SetColor(remembered);
    }
}

bool PolygonColorProperty::paint(QPainter* painter, const QStyleOptionViewItem& option) const
{
    painter->save();
    QColor shown = color;
    // A disabled item is drawn with a grey hexagon and a light grey text pen.
    if (!(getViewFlags(0) & Qt::ItemIsEnabled)) {
        shown = QColor(200, 200, 200);
        painter->setPen(QColor(Qt::lightGray));
    }
    const QRect& r = option.rect;
    PolygonColorEditor::PaintColorBox(painter, r, shown);
    QRect textRect = r;
    // The text starts height - 1 + 5 pixels right of the rect's left edge, clear of the hexagon.
    textRect.adjust(r.bottom() - r.top() + 5, 1, 0, 0);
    painter->drawText(textRect, getValue().toString(), QTextOption());
    painter->restore();
    return true;
}

}  // namespace tarnview
