#ifndef TARNVIEW_OBJECT_ARRAY_CLASSIFICATION_PROPERTY_H
#define TARNVIEW_OBJECT_ARRAY_CLASSIFICATION_PROPERTY_H

#include <cstdint>
#include <map>

#include <QColor>
#include <rviz/properties/line_edit_with_button.h>
#include <rviz/properties/property.h>

class QPainter;

namespace rviz {
class ColorProperty;
class FloatProperty;
class IntProperty;
class StringProperty;
}  // namespace rviz

namespace tarnview {

struct ObjectClassification;
class PolygonColorProperty;

// Row editor of a classification record: the record as "value, text, alpha" behind
// its two colour images, and a "Remove" button.
class ClassificationEditor : public rviz::LineEditWithButton {
    Q_OBJECT
public:
    ClassificationEditor(QWidget* parent, QColor& cubeColor, QColor& polygonColor);

    static void PaintColorImageCube(QPainter& painter, const QRect& rect, QColor color, int index);
    static void PaintColorImagePolygon(QPainter& painter, const QRect& rect, QColor color, int index);
    static void PaintColorImage(QPainter& painter, const QRect& rect, QColor& cube, QColor& polygon);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Copies taken when the editor is made: the record's entry may move while it is open.
    QColor cubeColor;
    QColor polygonColor;
};

// One classification record of the "Classification Setting" group. Its sub-properties
// edit the record's entry in the settings' classification map, which always lies under
// the record's value. GUI thread only.
class ClassificationProperty : public rviz::Property {
    Q_OBJECT
public:
    ClassificationProperty(std::map<int, ObjectClassification>& classifications, int value, const QString& name,
                           const QVariant& defaultValue, const QString& description, rviz::Property* parent,
                           const char* changedSlot = nullptr, QObject* receiver = nullptr);

    void Init();
    void UpdateString();
    int GetClassificationValue() const { return value; }

    bool setValue(const QVariant& newValue) override;
    bool paint(QPainter* painter, const QStyleOptionViewItem& option) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option) override;
    // Loads the colours, alpha and text. The record's value is placed by the group
    // before it loads the record (a saved value may be missing or taken).
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

Q_SIGNALS:
    void SelfDeleted(int32_t value);

public Q_SLOTS:
    void OnPropertyUpdated();
    void OnValueChanged();
    void OnRemoveButtonClicked();

private:
    ObjectClassification* Entry() const;

    rviz::ColorProperty* cubeColorProperty = nullptr;
    PolygonColorProperty* polygonColorProperty = nullptr;
    rviz::IntProperty* valueProperty = nullptr;
    rviz::StringProperty* textProperty = nullptr;
    rviz::FloatProperty* alphaProperty = nullptr;
    std::map<int, ObjectClassification>& classifications;
    int32_t value = 0;
    bool removed = false;  // asked to be removed; its entry is gone
};

}  // namespace tarnview

#endif
