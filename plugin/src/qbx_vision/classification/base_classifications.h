#ifndef TARNVIEW_QBX_VISION_CLASSIFICATION_BASE_CLASSIFICATIONS_H
#define TARNVIEW_QBX_VISION_CLASSIFICATION_BASE_CLASSIFICATIONS_H

#include <cstdint>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <rviz/properties/property.h>

class ClassificationValueProperty;

namespace rviz {
class ColorProperty;
class Config;
} // namespace rviz

namespace tarnview {

// The largest class value a row may hold (class values range over 0..255).
constexpr int kClassificationMaximum = 255;

// One row of a "Classification Setting" group: ties a class value (0..255) to how
// results of that class are drawn. The row's own value is its one-line text (for
// example "3, truck"), which the row editor shows and parses back; the children hold
// the attributes. Keeping the vision item's table entry in step is the subclasses' work.
// GUI thread only.
class BaseClassifications : public rviz::Property {
    Q_OBJECT
public:
    BaseClassifications(const QString& name, const QVariant& defaultValue, const QString& description,
                        rviz::Property* parent);
    ~BaseClassifications() override;

    void Initialize(const uint32_t& value, const QColor& color);
    void SetPropertyValueString(const QString& text);

    // Takes an edited (or loaded) row text: refused (false) unless it has exactly
    // `contentCount` comma-separated fields, none blank; an unchanged text is
    // accepted and does nothing. Never changes the row value itself.
    bool setValue(const QVariant& value) override;
    bool paint(QPainter* painter, const QStyleOptionViewItem& option) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option) override;
    // "Value" holds the class value (the value child's entry replaces the row text).
    void save(rviz::Config config) const override;

    virtual void InitConnection() const = 0;
    virtual void ChangeContentValue(QStringList parts) = 0;

    uint32_t GetClassificationValue() const { return classificationValue; }
    ClassificationValueProperty* GetValueProperty() const { return valueProperty; }
    rviz::ColorProperty* GetColorProperty() const { return colorProperty; }
    const QString& GetPropertyValueString() const { return propertyValueString; }

Q_SIGNALS:
    void DeletedClassification(const uint32_t& index);

public Q_SLOTS:
    void OnDeleteButtonClick();

protected:
    // Sets the row text (rviz value and painted text) without a changed signal.
    void AssignRowText(const QString& text);

    rviz::ColorProperty* colorProperty = nullptr;
    ClassificationValueProperty* valueProperty = nullptr;
    // The key under which the row's entry is filed in the vision item's table.
    uint32_t classificationValue = 0;
    QString propertyValueString;
    int32_t contentCount = 2;
};

// The label text as stored for drawing: at most 20 characters, a longer text being
// cut to its first 20 followed by "...". Characters are counted as the user sees
// them (grapheme clusters), so a cut never splits a character.
QString CutClassificationText(const QString& text);

} // namespace tarnview

#endif
