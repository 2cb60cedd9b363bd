#ifndef TARNVIEW_QBX_VISION_CLASSIFICATION_CLASSIFICATIONS_H
#define TARNVIEW_QBX_VISION_CLASSIFICATION_CLASSIFICATIONS_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "qbx_vision/classification/base_classifications.h"
#include "qbx_vision/pipeline/ipp_parameters.h"

namespace rviz {
class BoolProperty;
class FloatProperty;
class IntProperty;
class StringProperty;
} // namespace rviz

namespace tarnview {

// The rows of the four classified inputs. Each keeps the entry filed under its class
// value in its input's table of the vision item's IppParameters in step with its
// children. Every write holds the parameters' mutex and raises their change mark;
// reads take no lock since only the GUI thread writes the tables.
//
// `ippParameters` is the vision item's owning pointer (the holder), followed at every
// use; the row never owns the parameters.

// Help texts of a row and of its "Value" and "Color" children.
struct ClassificationRowTexts {
    const char* row;
    const char* value;
    const char* color;
};

// What every row does whatever its table: the "Value" and "Color" children, moving
// the entry to a new free value and storing the colour. The table itself is known to
// TableClassifications below (moc takes no templates, so the slots live here).
class ConfigClassifications : public BaseClassifications {
    Q_OBJECT
public:
    ~ConfigClassifications() override;

    void InitConnection() const override;
    // Sets the row text from the children.
    virtual void UpdatePropertyValue() = 0;
    // Files the entry rebuilt from the children under the value child's value, in place
    // of the one under the row's current key.
    virtual void UpdateClassificationData() = 0;

protected:
    ConfigClassifications(const std::unique_ptr<IppParameters>& parameters, const ClassificationRowTexts& texts);

    // Adds the "Value" and "Color" children with these starting values.
    void AddValueAndColor(uint32_t value, const QColor& color);
    // Connects the children beyond "Value" and "Color".
    virtual void ConnectChildren() const = 0;
    // Within 0..255 and held by no entry of the table.
    virtual bool IsFreeValue(int value) const = 0;
    // Writes red, green and blue into the row's entry, leaving its alpha.
    virtual void StoreColor(const QColor& color) = 0;

    const std::unique_ptr<IppParameters>& ippParameters;

private Q_SLOTS:
    void UpdateClassificationValue();
    void UpdateClassificationColor();

private:
    const ClassificationRowTexts rowTexts;
};

// A row of one table of IppConfig, named by a pointer to its member.
template <typename Entry>
class TableClassifications : public ConfigClassifications {
public:
    using Table = std::map<uint32_t, Entry>;

protected:
    TableClassifications(const std::unique_ptr<IppParameters>& parameters, Table IppConfig::*table,
                         const ClassificationRowTexts& texts);

    // Adds the "Value" and "Color" children from the entry filed under `value` (value 0
    // and dark blue when there is none) and returns that entry or nullptr.
    const Entry* InitValueAndColor(uint32_t value);
    bool IsFreeValue(int value) const override;
    void StoreColor(const QColor& color) override;
    // Files `entry` under its value in place of the row's entry (an entry already under
    // the new value is kept) and makes its value the row's key.
    void Refile(const Entry& entry);
    // Hands the row's entry to `edit` under the lock and raises the change mark;
    // nothing happens without parameters or without an entry.
    void EditEntry(const std::function<void(Entry&)>& edit);

private:
    Table IppConfig::*const table;
};

extern template class TableClassifications<BoxAndTextClassification>;
extern template class TableClassifications<ValueAndColorClassification>;
extern template class TableClassifications<LineClassification>;

// Rows of a box-and-text table: "Value", "Color", "Text"; row text "value, text".
class TextClassifications : public TableClassifications<BoxAndTextClassification> {
    Q_OBJECT
public:
    ~TextClassifications() override;

    void UpdatePropertyValue() override;
    void ChangeContentValue(QStringList parts) override;
    void UpdateClassificationData() override;

    rviz::StringProperty* GetTextProperty() const { return textProperty; }

protected:
    TextClassifications(const std::unique_ptr<IppParameters>& parameters, Table IppConfig::*table,
                        const ClassificationRowTexts& texts, const char* textDescription);

    void InitTextRow(uint32_t value);
    void ConnectChildren() const override;

private Q_SLOTS:
    void UpdateClassificationText();

private:
    const char* const textDescription;
    rviz::StringProperty* textProperty = nullptr;
};

// Objects.
class ObjectClassifications : public TextClassifications {
    Q_OBJECT
public:
    explicit ObjectClassifications(const std::unique_ptr<IppParameters>& parameters);
    ~ObjectClassifications() override;

    void InitClassification(const uint32_t& value);
};

// Traffic lights (image rectangles): as objects, on the rectangle table.
class ImgRectClassifications : public TextClassifications {
    Q_OBJECT
public:
    explicit ImgRectClassifications(const std::unique_ptr<IppParameters>& parameters);
    ~ImgRectClassifications() override;

    void InitImgRectClassifications(const uint32_t& value);
};

// Semantic segmentation: "Value", "Color", "Alpha" (0..1, stored as 0..255); row
// text "value".
class SemanticSegmentationClassifications : public TableClassifications<ValueAndColorClassification> {
    Q_OBJECT
public:
    explicit SemanticSegmentationClassifications(const std::unique_ptr<IppParameters>& parameters);
    ~SemanticSegmentationClassifications() override;

    void InitClassification(const uint32_t& value);
    void UpdatePropertyValue() override;
    void ChangeContentValue(QStringList parts) override;
    void UpdateClassificationData() override;

    rviz::FloatProperty* GetAlphaProperty() const { return alphaProperty; }

protected:
    void ConnectChildren() const override;

private Q_SLOTS:
    void UpdateClassificationAlpha();

private:
    rviz::FloatProperty* alphaProperty = nullptr;
};

// Road lines (image lines): "Value", "Color", "Is Solid", "Line Thickness"; row text
// "value, solid|dash, thickness".
class ImgLineClassifications : public TableClassifications<LineClassification> {
    Q_OBJECT
public:
    explicit ImgLineClassifications(const std::unique_ptr<IppParameters>& parameters);
    ~ImgLineClassifications() override;

    void InitImgLineClassifications(const uint32_t& value);
    void UpdatePropertyValue() override;
    void ChangeContentValue(QStringList parts) override;
    void UpdateClassificationData() override;

    rviz::BoolProperty* GetSolidProperty() const { return solidProperty; }
    rviz::IntProperty* GetThicknessProperty() const { return thicknessProperty; }

protected:
    void ConnectChildren() const override;

private Q_SLOTS:
    void UpdateClassificationScale();
    void UpdateClassificationSolid();

private:
    rviz::BoolProperty* solidProperty = nullptr;
    rviz::IntProperty* thicknessProperty = nullptr;
};

} // namespace tarnview

#endif
