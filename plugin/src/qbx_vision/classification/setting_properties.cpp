/*
 * Builds the classification-setting groups for objects, traffic lights, road lines and semantic
 * segmentation. Each Initialize passes a list of default names to the base's InitDefaultValue.
 * CreateClassificationItem adds an entry to the matching map of the shared record, keyed by value
 * and coloured from ColorPool, then builds a row and connects its deletion signal to a handler.
 * That handler erases the entry and lowers the item count. AddClassificationItem ignores its
 * arguments and picks a free value. Every map change holds the record's mutex and raises its
 * changed flag.
 */
#include "qbx_vision/classification/setting_properties.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <rviz/properties/property.h>

#include "qbx_vision/classification/base_classifications.h"
#include "qbx_vision/classification/classification_editors.h"
#include "qbx_vision/classification/classification_texts.h"
#include "qbx_vision/classification/classifications.h"

namespace tarnview {

namespace {

// Box, text and line entries are fully opaque; segmentation entries use 102/255, roughly 40 %
// opacity.
constexpr uint8_t opaqueAlpha = 255;
constexpr uint8_t kSegmentationAlpha = 102;
// Scale given to line entries created by CreateClassificationItem.
constexpr int32_t addedLineThickness = 2;
// Upper bound of the free-value search, inclusive.
constexpr uint32_t highestProposedValue = 254;
constexpr const char* kAddedRowText = "not_configured";

// The pool colour's channels (0..255) are narrowed to uint8_t, and its own alpha is discarded in
// favour of the alpha passed in.
ClassificationColor PoolColor(uint32_t value, ColorPool::ColorType type, uint8_t alpha)
{
    const QColor color = ColorPool::GetColor(value, type);
    ClassificationColor result;
    result.red = static_cast<uint8_t>(color.red());
    result.green = static_cast<uint8_t>(color.green());
    result.blue = static_cast<uint8_t>(color.blue());
    result.alpha = alpha;
    return result;
}

// Files `entry` unless its key is taken (the existing entry stays).
template <typename Entry>
void InsertEntry(IppParameters& parameters, std::map<uint32_t, Entry>& table, const Entry& entry)
{
    // emplace never overwrites: filing value 3 a second time keeps the first entry's text and
    // colour, yet the record is still marked changed.
    std::lock_guard<std::mutex> lock(parameters.mutex);
    table.emplace(entry.value, entry);
    parameters.changed = true;
}

template <typename Entry>
void EraseEntry(IppParameters& parameters, std::map<uint32_t, Entry>& table, uint32_t value)
{
    // Erasing an absent value does nothing to the map but still raises the changed mark.
    std::lock_guard<std::mutex> lock(parameters.mutex);
    table.erase(value);
    parameters.changed = true;
}

template <typename Entry>
void ClearEntries(IppParameters& parameters, std::map<uint32_t, Entry>& table)
{
    std::lock_guard<std::mutex> lock(parameters.mutex);
    table.clear();
    parameters.changed = true;
}

// The smallest value of 0..254 that no entry holds, else `proposed`.
template <typename Entry>
uint32_t SmallestFreeValue(const std::map<uint32_t, Entry>& table, uint32_t proposed)
{
    // Every value from 0 to 254 is checked, and the result is never above proposed. Example: with
    // entries {0, 1, 3} and proposed 7, values 2, 4, 5 … are free, and min(7, 2) gives 2.
    uint32_t result = proposed;
    for (uint32_t value = 0; value <= highestProposedValue; ++value) {
        if (table.count(value) == 0) {
            result = std::min(result, value);
        }
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------
// Objects

ObjectSettingProperty::ObjectSettingProperty(const std::unique_ptr<IppParameters>& parameters)
    : BaseSettingProperty(parameters, ClassificationTexts::kObjectSetting)
{
}

ObjectSettingProperty::~ObjectSettingProperty() = default;

void ObjectSettingProperty::Initialize()
{
    // Eight default names, passed in this order.
    InitDefaultValue({"bus", "person", "bike", "truck", "motor", "car", "rider", "unknown"});
}

void ObjectSettingProperty::CreateClassificationItem(uint32_t index, QString name)
{
    // Without a record neither the entry nor the row is created, so the group's tree and the
    // record stay in step.
    if (!ippParameters) {
        return;
    }
    BoxAndTextClassification entry;
    entry.value = index;
    entry.text = CutClassificationText(name).toStdString();
    entry.color = PoolColor(index, ColorPool::OBJECT_COLOR, opaqueAlpha);
    InsertEntry(*ippParameters, ippParameters->config.objectClassifications, entry);

    auto* row = new ObjectClassifications(ippParameters);
    row->InitClassification(index);
    InsertClassificationRow(row, index);
    // The deletion signal carries the row's value, and OnChildDeleted erases that same key from
    // the map.
    connect(row, &BaseClassifications::DeletedClassification, this, &ObjectSettingProperty::OnChildDeleted);
    row->InitConnection();
}

void ObjectSettingProperty::AddClassificationItem(uint32_t /*index*/, QString /*name*/)
{
    if (!ippParameters) {
        return;
    }
    // newItemValue persists between calls, so each search starts from the previous pick.
    newItemValue = SmallestFreeValue(ippParameters->config.objectClassifications, newItemValue);
    CreateClassificationItem(newItemValue, kAddedRowText);
}

void ObjectSettingProperty::OnChildDeleted(uint32_t index)
{
    if (ippParameters) {
        EraseEntry(*ippParameters, ippParameters->config.objectClassifications, index);
    }
    // The count is clamped at zero, so an extra deletion cannot drive it negative. SetName then
    // refreshes the group's displayed name.
    itemCount = std::max(0, itemCount - 1);
    SetName();
}

void ObjectSettingProperty::CleanIppClassifications()
{
    if (ippParameters) {
        // Empties only the record's object map; rows in the tree are left as they are.
        ClearEntries(*ippParameters, ippParameters->config.objectClassifications);
    }
}

// ---------------------------------------------------------------------------------
// Traffic lights

ImageRectangleSettingProperty::ImageRectangleSettingProperty(const std::unique_ptr<IppParameters>& parameters)
    : BaseSettingProperty(parameters, ClassificationTexts::kTrafficSetting)
{
}

ImageRectangleSettingProperty::~ImageRectangleSettingProperty() = default;

void ImageRectangleSettingProperty::Initialize()
{
    // Five default names, passed in this order.
    InitDefaultValue({"unknown", "red", "green", "yellow", "off"});
}

void ImageRectangleSettingProperty::CreateClassificationItem(uint32_t index, QString name)
{
    if (!ippParameters) {
        return;
    }
    BoxAndTextClassification entry;
    entry.value = index;
    entry.text = CutClassificationText(name).toStdString();
    entry.color = PoolColor(index, ColorPool::TRAFFIC_COLOR, opaqueAlpha);
    InsertEntry(*ippParameters, ippParameters->config.rectangleClassifications, entry);

    auto* row = new ImgRectClassifications(ippParameters);
    row->InitImgRectClassifications(index);
    // Unlike the object group, the row is connected before it is inserted, and its deletion signal
    // is wired after InitConnection.
    row->InitConnection();
    connect(row, &BaseClassifications::DeletedClassification, this,
            &ImageRectangleSettingProperty::DeleteChildClassification);
    InsertClassificationRow(row, index);
}

void ImageRectangleSettingProperty::AddClassificationItem(uint32_t /*index*/, QString /*name*/)
{
    if (!ippParameters) {
        return;
    }
    newItemValue = SmallestFreeValue(ippParameters->config.rectangleClassifications, newItemValue);
    CreateClassificationItem(newItemValue, kAddedRowText);
}

void ImageRectangleSettingProperty::DeleteChildClassification(uint32_t index)
{
    if (ippParameters) {
        EraseEntry(*ippParameters, ippParameters->config.rectangleClassifications, index);
    }
    itemCount = std::max(0, itemCount - 1);
    SetName();
}

void ImageRectangleSettingProperty::CleanIppClassifications()
{
    if (ippParameters) {
        ClearEntries(*ippParameters, ippParameters->config.rectangleClassifications);
    }
}

// ---------------------------------------------------------------------------------
// Road lines

ImageLineSettingProperty::ImageLineSettingProperty(const std::unique_ptr<IppParameters>& parameters)
    : BaseSettingProperty(parameters, ClassificationTexts::kLineSetting)
{
}

ImageLineSettingProperty::~ImageLineSettingProperty() = default;

void ImageLineSettingProperty::Initialize()
{
    // Two unnamed rows; line rows carry no class text.
    InitDefaultValue({QString(), QString()});
    // Row 0 draws dashed lines.
    if (rviz::Property* first = childAt(0)) {
        // childAt returns null when no child exists, and in that case this step is skipped.
        first->setValue(QString("0, dash, 2"));
    }
}

void ImageLineSettingProperty::CreateClassificationItem(uint32_t index, QString /*name*/)
{
    if (!ippParameters) {
        return;
    }
    LineClassification entry;
    entry.value = index;
    // Added lines start solid with a scale of 2; the name argument is ignored.
    entry.isSolid = true;
    entry.scale = addedLineThickness;
    entry.color = PoolColor(index, ColorPool::LINE_COLOR, opaqueAlpha);
    InsertEntry(*ippParameters, ippParameters->config.lineClassifications, entry);

    auto* row = new ImgLineClassifications(ippParameters);
    row->InitImgLineClassifications(index);
    row->InitConnection();
    connect(row, &BaseClassifications::DeletedClassification, this,
            &ImageLineSettingProperty::DeleteChildClassification);
    InsertClassificationRow(row, index);
}

void ImageLineSettingProperty::AddClassificationItem(uint32_t /*index*/, QString /*name*/)
{
    if (!ippParameters) {
        return;
    }
    newItemValue = SmallestFreeValue(ippParameters->config.lineClassifications, newItemValue);
    CreateClassificationItem(newItemValue, QString());
}

void ImageLineSettingProperty::DeleteChildClassification(uint32_t index)
{
    if (ippParameters) {
        EraseEntry(*ippParameters, ippParameters->config.lineClassifications, index);
    }
    itemCount = std::max(0, itemCount - 1);
    SetName();
}

void ImageLineSettingProperty::CleanIppClassifications()
{
    if (ippParameters) {
        ClearEntries(*ippParameters, ippParameters->config.lineClassifications);
    }
}

// ---------------------------------------------------------------------------------
// Semantic segmentation

SemanticSegmentationSettingProperty::SemanticSegmentationSettingProperty(
    const std::unique_ptr<IppParameters>& parameters)
    : BaseSettingProperty(parameters, ClassificationTexts::kSegmentationSetting)
{
}

SemanticSegmentationSettingProperty::~SemanticSegmentationSettingProperty() = default;

void SemanticSegmentationSettingProperty::Initialize()
{
    // Eight unnamed rows; segmentation entries hold only a value and a colour.
    InitDefaultValue({QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString()});
}

void SemanticSegmentationSettingProperty::CreateClassificationItem(uint32_t index, QString /*name*/)
{
    if (!ippParameters) {
        return;
    }
    ValueAndColorClassification entry;
    entry.value = index;
    // Segmentation colours get the partly transparent alpha, not the opaque one.
    entry.color = PoolColor(index, ColorPool::SEMANTIC_SEGMENTATION_COLOR, kSegmentationAlpha);
    InsertEntry(*ippParameters, ippParameters->config.semanticSegmentationClassifications, entry);

    auto* row = new SemanticSegmentationClassifications(ippParameters);
    row->InitClassification(index);
    InsertClassificationRow(row, index);
    connect(row, &BaseClassifications::DeletedClassification, this,
            &SemanticSegmentationSettingProperty::OnChildDeleted);
    row->InitConnection();
}

void SemanticSegmentationSettingProperty::AddClassificationItem(uint32_t /*index*/, QString /*name*/)
{
    if (!ippParameters) {
        return;
    }
    // The search starts from the last pick, as in the other groups.
    newItemValue = SmallestFreeValue(ippParameters->config.semanticSegmentationClassifications, newItemValue);
    CreateClassificationItem(newItemValue, QString());
}

void SemanticSegmentationSettingProperty::OnChildDeleted(uint32_t index)
{
    if (ippParameters) {
        EraseEntry(*ippParameters, ippParameters->config.semanticSegmentationClassifications, index);
    }
    itemCount = std::max(0, itemCount - 1);
    SetName();
}

void SemanticSegmentationSettingProperty::CleanIppClassifications()
{
    if (ippParameters) {
        // Empties only the record's segmentation map.
        ClearEntries(*ippParameters, ippParameters->config.semanticSegmentationClassifications);
    }
}

} // namespace tarnview
