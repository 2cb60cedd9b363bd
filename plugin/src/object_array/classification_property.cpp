/*
 * Shows one entry of a shared map of object classifications as an rviz property. Its row draws a
 * cuboid swatch and a hexagon swatch, then a "value, text, alpha" summary. The property keeps a
 * reference to the map and the key of its entry. Child properties for colours, alpha, key and text
 * write each edit back into that entry, and a key change moves the entry to its new key. Init
 * builds those children and must run before setValue or the editing slots do anything. After
 * Remove, the property reports its key through SelfDeleted and schedules its own deletion; from
 * then on Entry is null, so edits no longer reach the map.
 */
#include "object_array/classification_property.h"

#include <sstream>

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTextOption>
#include <rviz/config.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/string_property.h>

#include "common/plugin_helpers.h"
#include "object_array/object_array_settings.h"
#include "object_array/polygon_color_property.h"

namespace tarnview {

ClassificationEditor::ClassificationEditor(QWidget* parent, QColor& cube, QColor& polygon)
    : rviz::LineEditWithButton(parent), cubeColor(cube), polygonColor(polygon)
{
    // The button sits on the right edge, 60 pixels wide; resizeEvent places it and keeps the text
    // clear of it.
    button()->setText("Remove");
    button()->setFixedWidth(60);
}

void ClassificationEditor::PaintColorImageCube(QPainter& painter, const QRect& rect, QColor color, int index)
{
    // The side is the rect height minus 7 (bottom − top is height − 1), and each swatch steps s +
    // 6 to the right. For top 0 and bottom 19, s = 13: swatch 0 starts at left + 6 and swatch 1 at
    // left + 25.
    const double s = static_cast<double>(rect.bottom() - rect.top() - 6);
    // The swatch is always opaque, whatever alpha the stored colour carries.
    color.setAlpha(255);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    const int x = static_cast<int>(rect.left() + 6 + (s + 6) * index);
    const int y = rect.top() + 4;
    painter.drawRoundedRect(QRectF(x, y, s, s), 0, 0);
}

void ClassificationEditor::PaintColorImagePolygon(QPainter& painter, const QRect& rect, QColor color, int index)
{
    const double s = static_cast<double>(rect.bottom() - rect.top() - 6);
    color.setAlpha(255);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    const double x0 = static_cast<int>(rect.left() + 6 + (s + 6) * index);
    const double y0 = rect.top() + 4;
    QPainterPath path;
    // A hexagon with points at the top and bottom middle, inscribed in the same s × s square as
    // the cuboid swatch.
    path.moveTo(x0 + s / 2, y0);
    path.lineTo(x0 + s, y0 + s / 4);
    path.lineTo(x0 + s, y0 + 3 * s / 4);
    path.lineTo(x0 + s / 2, y0 + s);
    path.lineTo(x0, y0 + 3 * s / 4);
    path.lineTo(x0, y0 + s / 4);
    path.closeSubpath();
    painter.drawPath(path);
}

void ClassificationEditor::PaintColorImage(QPainter& painter, const QRect& rect, QColor& cube, QColor& polygon)
{
    // Keeps the brush change from leaking into the caller's later text drawing.
    painter.save();
    PaintColorImageCube(painter, rect, cube, 0);
    PaintColorImagePolygon(painter, rect, polygon, 1);
    painter.restore();
}

void ClassificationEditor::paintEvent(QPaintEvent* event)
{
    // The swatches are painted over the left text margin that resizeEvent leaves blank.
    rviz::LineEditWithButton::paintEvent(event);
    QPainter painter(this);
    PaintColorImage(painter, rect(), cubeColor, polygonColor);
}

void ClassificationEditor::resizeEvent(QResizeEvent* event)
{
    rviz::LineEditWithButton::resizeEvent(event);
    const QMargins margins = textMargins();
    // The left margin 2 × (height − 1) + 5 clears both swatches: for height 20 that is 43, past
    // the second swatch ending at 38. The right margin of 61 clears the 60-pixel button placed at
    // width − 61.
    setTextMargins(2 * (height() - 1) + 5, margins.top(), 61, margins.bottom());
    button()->setGeometry(width() - 61, 0, 60, 19);
}

ClassificationProperty::ClassificationProperty(std::map<int, ObjectClassification>& map, int initialValue,
                                               const QString& name, const QVariant& defaultValue,
                                               const QString& description, rviz::Property* parent,
                                               const char* changedSlot, QObject* receiver)
    : rviz::Property(name, defaultValue, description, parent, changedSlot, receiver),
      classifications(map),
      value(initialValue)
{
}

ObjectClassification* ClassificationProperty::Entry() const
{
    // After Remove, and whenever the key is missing from the map, there is no entry.
    if (removed) {
        return nullptr;
    }
    const auto entry = classifications.find(value);
    return entry != classifications.end() ? &entry->second : nullptr;
}

void ClassificationProperty::Init()
{
    const ObjectClassification* entry = Entry();
    // Defaults let the children be built even when there is no entry.
    const ObjectClassification defaults;
    const ObjectClassification& e = entry != nullptr ? *entry : defaults;
    cubeColorProperty = new rviz::ColorProperty(
        "Cuboid Color", e.cubeColor,
        "Indicates the cuboid color that corresponds to Value under Classification. 3D cuboids of this object type "
        "are displayed in this color. Each value in the RGB color model can range from 0 to 255.",
        this, SLOT(OnPropertyUpdated()), this);
    alphaProperty = new rviz::FloatProperty(
        "Alpha", e.alpha,
        "Indicates the alpha, the transparency value of the cuboid object, corresponds to Value under "
        "Classification. The value can range from 0 to 1.",
        cubeColorProperty, SLOT(OnPropertyUpdated()), this);
    alphaProperty->setMin(0.0F);
    alphaProperty->setMax(1.0F);
    // The polygon colour is shown opaque; the cuboid's transparency is edited only through the
    // Alpha child.
    QColor polygon = e.polygonColor;
    polygon.setAlphaF(1.0);
    polygonColorProperty = new PolygonColorProperty(
        "Polygon Color", polygon,
        "Indicates the polygon color that corresponds to Value under Classification. Polygons of this object type "
        "are displayed in this color. Each value in the RGB color model can range from 0 to 255.",
        this, SLOT(OnPropertyUpdated()), this);
    // This child uses OnValueChanged rather than OnPropertyUpdated, because changing it moves the
    // entry to another key.
    valueProperty = new rviz::IntProperty(
        "Value", e.value,
        "Indicates the value of the classification field in the Object structure. The value can range from 0 to "
        "255, and must be different from those configured under other Classification records.",
        this, SLOT(OnValueChanged()), this);
    valueProperty->setMin(0);
    valueProperty->setMax(255);
    textProperty = new rviz::StringProperty(
        "Text", e.text,
        "Indicates the text that corresponds to Value under Classification. It displays the object type in the 3D "
        "display area. A maximum of 30 characters can be displayed. Extra characters will be truncated and replaced "
        "with an ellipsis (...).",
        this, SLOT(OnPropertyUpdated()), this);
    UpdateString();
}

void ClassificationProperty::UpdateString()
{
    const ObjectClassification* entry = Entry();
    if (entry == nullptr) {
        return;
    }
    std::ostringstream row;
    // The summary reads, for example, "3, Car, 0.5", the same three comma-separated parts that
    // setValue parses back.
    row << entry->value << ", " << entry->text.toUtf8().toStdString() << ", " << static_cast<double>(entry->alpha);
    value_ = QString::fromStdString(row.str());
}

bool ClassificationProperty::setValue(const QVariant& newValue)
{
    // An unchanged summary is accepted without touching the children.
    if (newValue == value_) {
        return true;
    }
    // Exactly three parts, none of them blank, or the new value is rejected.
    const QStringList parts = newValue.toString().split(",", Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 3) {
        return false;
    }
    for (const QString& part : parts) {
        if (part.trimmed().isEmpty()) {
            return false;
        }
    }
    if (valueProperty == nullptr || textProperty == nullptr || alphaProperty == nullptr) {
        return false;
    }
    // The parsed parts reach the map only through the children's slots. The key goes first, so the
    // text and alpha slots then find the entry under its new key. Unparsable numbers become 0.
    valueProperty->setValue(parts[0].trimmed().toInt(nullptr, 10));
    textProperty->setValue(parts[1].trimmed());
    alphaProperty->setValue(parts[2].trimmed().toFloat());
    return true;
}

void ClassificationProperty::OnPropertyUpdated()
{
    ObjectClassification* entry = Entry();
    if (entry == nullptr || cubeColorProperty == nullptr) {
        return;
    }
    // Every field is copied from the children on any change. The cuboid colour takes the Alpha
    // child's value as its own alpha.
    entry->cubeColor = cubeColorProperty->getColor();
    entry->polygonColor = polygonColorProperty->GetColor();
    entry->text = textProperty->getString();
    entry->alpha = alphaProperty->getFloat();
    entry->cubeColor.setAlphaF(entry->alpha);
    UpdateString();
    Q_EMIT changed();
}

void ClassificationProperty::OnValueChanged()
{
    if (Entry() == nullptr || valueProperty == nullptr) {
        return;
    }
    const int n = valueProperty->getInt();
    const int o = value;
    if (n == o) {
        return;
    }
    // Taken key: the child is set back to the old key, which re-enters this slot with n == o and
    // returns.
    if (classifications.count(n) != 0) {
        valueProperty->setValue(o);
        return;
    }
    // Entry was just found, so this lookup succeeds. For a move from 3 to a free key 5, the entry
    // is copied, erased at 3 and stored at 5 with value 5.
    const auto node = classifications.find(o);
    ObjectClassification entry = node->second;
    classifications.erase(node);
    entry.value = n;
    value = n;
    classifications[n] = entry;
    UpdateString();
    Q_EMIT changed();
}

void ClassificationProperty::OnRemoveButtonClicked()
{
    if (removed) {
        return;
    }
    // Reports the key shown in the child, falling back to the stored key when no child exists.
    const int32_t current = valueProperty != nullptr ? valueProperty->getInt() : value;
    // Set before the signal, so handlers already see Entry as null; deleteLater waits for control
    // to return to the event loop, after the click handling has finished.
    removed = true;
    Q_EMIT SelfDeleted(current);
    deleteLater();
}

QWidget* ClassificationProperty::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/)
{
    const ObjectClassification* entry = Entry();
    // Grey stands in when there is no entry.
    QColor cube = entry != nullptr ? entry->cubeColor : QColor(200, 200, 200);
    QColor polygon = entry != nullptr ? entry->polygonColor : QColor(200, 200, 200);
    auto* editor = new ClassificationEditor(parent, cube, polygon);
    editor->setFrame(false);
    connect(editor->button(), &QPushButton::clicked, this, &ClassificationProperty::OnRemoveButtonClicked);
    return editor;
}

bool ClassificationProperty::paint(QPainter* painter, const QStyleOptionViewItem& option) const
{
    painter->save();
    const QRect& r = option.rect;
    painter->setPen(Qt::black);
    const ObjectClassification* entry = Entry();
    QColor cube = entry != nullptr ? entry->cubeColor : QColor(200, 200, 200);
    QColor polygon = entry != nullptr ? entry->polygonColor : QColor(200, 200, 200);
    // Disabled rows draw grey swatches and grey text.
    if (!(getViewFlags(0) & Qt::ItemIsEnabled)) {
        cube = QColor(200, 200, 200);
        polygon = QColor(200, 200, 200);
        painter->setPen(QColor(Qt::lightGray));
    }
    ClassificationEditor::PaintColorImage(*painter, r, cube, polygon);
    QRect textRect = r;
    // The text starts after both swatches: 2 × (bottom − top) + 6 pixels from the left.
    textRect.adjust(2 * (r.bottom() - r.top()) + 6, 1, 0, 0);
    painter->drawText(textRect, getValue().toString(), QTextOption());
    painter->restore();
    // Returning true tells rviz the row is fully painted here.
    return true;
}

void ClassificationProperty::load(const rviz::Config& config)
{
    // Only the two colours and the text are loaded, each from the sub-config named after its
    // child; their slots write the loaded values into the entry.
    for (rviz::Property* child : {static_cast<rviz::Property*>(cubeColorProperty),
                                  static_cast<rviz::Property*>(polygonColorProperty),
                                  static_cast<rviz::Property*>(textProperty)}) {
        if (child != nullptr) {
            child->load(config.mapGetChild(child->getName()));
        }
    }
    Q_EMIT changed();
}

void ClassificationProperty::save(rviz::Config config) const
{
    // The summary string is what is saved as this property's value.
    OverwritePropertySave(this, config, getValue());
}

}  // namespace tarnview
