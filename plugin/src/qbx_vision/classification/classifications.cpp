/*
 * Builds the property-tree rows that each mirror one entry of an IppConfig table.
 * ConfigClassifications owns the slots for the "Value" and "Color" children. TableClassifications,
 * explicitly instantiated for three entry types, finds, refiles and edits the entry through a
 * pointer to its table member. The leaf rows add their own children, format the row text and parse
 * it back. A row is built by its Init method, which reads any stored entry, adds the children and
 * sets the row text; InitConnection comes after, so that child edits reach the table, where every
 * write locks the mutex and sets the changed flag.
 */
#include "qbx_vision/classification/classifications.h"

#include <algorithm>
#include <mutex>

#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/string_property.h>

#include "qbx_vision/classification/classification_editors.h"
#include "qbx_vision/classification/classification_texts.h"

namespace tarnview {

namespace {

// Starting alpha fraction of a segmentation row's "Alpha" child, used even when an entry already
// exists. It is stored as 102 (0.4 × 255 = 102.0).
constexpr float kDefaultSegmentationAlpha = 0.4F;
// Thickness given to a line row when no entry is filed under its value.
constexpr int32_t defaultLineThickness = 2;
// Bounds set on the "Line Thickness" child, which clamps any value outside them.
constexpr int kLineThicknessMinimum = 1;
constexpr int kLineThicknessMaximum = 100;
// Beyond this a parsed thickness is clamped by the property anyway; keeping the
// number in range makes the cut to an integer well defined.
constexpr double kThicknessParseLimit = 1.0e6;

// Builds a stored colour from the RGB of `color` and a separate alpha. The callers pass alpha in
// 0..255, so the cast loses nothing.
ClassificationColor EntryColor(const QColor& color, int alpha)
{
    ClassificationColor result;
    result.red = static_cast<uint8_t>(color.red());
    result.green = static_cast<uint8_t>(color.green());
    result.blue = static_cast<uint8_t>(color.blue());
    result.alpha = static_cast<uint8_t>(alpha);
    return result;
}

// Turns a stored colour into the starting colour of the "Color" child. The stored alpha is
// dropped, so the child always starts opaque.
QColor StartColor(const ClassificationColor& color)
{
    return QColor(color.red, color.green, color.blue, 255);
}

// Clamps before casting, so out-of-range fractions cannot wrap. For example, 0.4 → 102, 1.5 →
// 382.5 → 255, and -0.2 → 0. The cast truncates, so 0.999 → 254.7 → 254.
uint8_t AlphaFromFraction(float fraction)
{
    const double scaled = static_cast<double>(fraction) * 255.0;
    return static_cast<uint8_t>(std::max(0.0, std::min(255.0, scaled)));
}

} // namespace

// ---------------------------------------------------------------------------------
// Every row

ConfigClassifications::ConfigClassifications(const std::unique_ptr<IppParameters>& parameters,
                                             const ClassificationRowTexts& texts)
    : BaseClassifications("Classification", QString(), texts.row, nullptr), ippParameters(parameters),
      rowTexts(texts)
{
}

ConfigClassifications::~ConfigClassifications() = default;

// valueProperty and colorProperty are dereferenced right after Initialize, so Initialize has to
// have created them.
void ConfigClassifications::AddValueAndColor(uint32_t value, const QColor& color)
{
    Initialize(value, color);
    valueProperty->setName("Value");
    valueProperty->setDescription(rowTexts.value);
    colorProperty->setName("Color");
    colorProperty->setDescription(rowTexts.color);
}

// Every child pointer has to exist before this runs, so it follows the row's Init method. The
// string-based connect needs the slot names to match the declared slots exactly, and the cast lets
// this const override pass the row as receiver.
void ConfigClassifications::InitConnection() const
{
    auto* self = const_cast<ConfigClassifications*>(this);
    connect(colorProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationColor()));
    connect(valueProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationValue()));
    ConnectChildren();
}

// Runs when "Value" changes. A free value moves the entry there and refreshes the row text; a
// taken or negative value puts the child back to the current key. For example, a row at 3 edited
// to 7 while 7 is filed stays at 3. A row without parameters, or a value above
// kClassificationMaximum, is left as typed.
void ConfigClassifications::UpdateClassificationValue()
{
    if (!ippParameters || valueProperty->getInt() > kClassificationMaximum) {
        return;
    }
    if (IsFreeValue(valueProperty->getInt())) {
        UpdateClassificationData();
        UpdatePropertyValue();
    } else {
        valueProperty->setValue(static_cast<int>(classificationValue));
    }
}

// Keeps the entry's alpha. For segmentation rows that alpha comes from the "Alpha" child, and for
// the others from the last full refile.
void ConfigClassifications::UpdateClassificationColor()
{
    StoreColor(colorProperty->getColor());
}

// ---------------------------------------------------------------------------------
// Every table

template <typename Entry>
TableClassifications<Entry>::TableClassifications(const std::unique_ptr<IppParameters>& parameters,
                                                  Table IppConfig::*table, const ClassificationRowTexts& texts)
    : ConfigClassifications(parameters, texts), table(table)
{
}

// Reads without the mutex because only the GUI thread writes the tables. With no parameters or no
// entry, the row starts at 0 in dark blue and nullptr tells the caller to use its own defaults.
// The returned pointer points into the map and is valid only until that entry is erased.
template <typename Entry>
const Entry* TableClassifications<Entry>::InitValueAndColor(uint32_t value)
{
    const Entry* entry = nullptr;
    if (ippParameters) {
        const Table& entries = ippParameters->config.*table;
        const auto found = entries.find(value);
        if (found != entries.end()) {
            entry = &found->second;
        }
    }
    if (entry != nullptr) {
        AddValueAndColor(entry->value, StartColor(entry->color));
    } else {
        AddValueAndColor(0, QColor(Qt::darkBlue));
    }
    return entry;
}

// The bounds are checked first, so the cast never sees a negative number. ippParameters is
// dereferenced unchecked; the caller here, UpdateClassificationValue, has already tested it.
template <typename Entry>
bool TableClassifications<Entry>::IsFreeValue(int value) const
{
    if (value < 0 || value > kClassificationMaximum) {
        return false;
    }
    return (ippParameters->config.*table).count(static_cast<uint32_t>(value)) == 0;
}

// The lambda borrows `color` by reference, which is sound because EditEntry runs it before this
// call returns.
template <typename Entry>
void TableClassifications<Entry>::StoreColor(const QColor& color)
{
    EditEntry([&color](Entry& entry) {
        entry.color.red = static_cast<uint8_t>(color.red());
        entry.color.green = static_cast<uint8_t>(color.green());
        entry.color.blue = static_cast<uint8_t>(color.blue());
    });
}

// Erases the old key and emplaces the new one under a single lock, so a reader holding the mutex
// never sees the entry twice. emplace keeps an entry already filed under the new key, which
// IsFreeValue rules out for value edits. ippParameters is not tested here; the caller has done so.
// The row's key changes after the lock is released.
template <typename Entry>
void TableClassifications<Entry>::Refile(const Entry& entry)
{
    {
        std::lock_guard<std::mutex> lock(ippParameters->mutex);
        Table& entries = ippParameters->config.*table;
        entries.erase(classificationValue);
        entries.emplace(entry.value, entry);
        ippParameters->changed = true;
    }
    classificationValue = entry.value;
}

// Finds the entry by the row's current key. If it is gone, the edit is dropped and the change mark
// is left alone.
template <typename Entry>
void TableClassifications<Entry>::EditEntry(const std::function<void(Entry&)>& edit)
{
    if (!ippParameters) {
        return;
    }
    std::lock_guard<std::mutex> lock(ippParameters->mutex);
    Table& entries = ippParameters->config.*table;
    const auto found = entries.find(classificationValue);
    if (found == entries.end()) {
        return;
    }
    edit(found->second);
    ippParameters->changed = true;
}

// Explicit instantiations that match the extern declarations in the header, so other files link
// against these.
template class TableClassifications<BoxAndTextClassification>;
template class TableClassifications<ValueAndColorClassification>;
template class TableClassifications<LineClassification>;

// ---------------------------------------------------------------------------------
// Objects and traffic lights

TextClassifications::TextClassifications(const std::unique_ptr<IppParameters>& parameters, Table IppConfig::*table,
                                         const ClassificationRowTexts& texts, const char* textDescription)
    : TableClassifications(parameters, table, texts), textDescription(textDescription)
{
}

TextClassifications::~TextClassifications() = default;

// The text comes from the stored entry, or is empty when there is none. The row text is set from
// the children straight away.
void TextClassifications::InitTextRow(uint32_t value)
{
    const BoxAndTextClassification* entry = InitValueAndColor(value);
    const QString text = entry != nullptr ? QString::fromStdString(entry->text) : QString();
    textProperty = new rviz::StringProperty("Text", text, textDescription, this);
    UpdatePropertyValue();
}

void TextClassifications::ConnectChildren() const
{
    connect(textProperty, SIGNAL(changed()), const_cast<TextClassifications*>(this), SLOT(UpdateClassificationText()));
}

// Row text "value, text"; for example, value 3 with text car gives "3, car".
void TextClassifications::UpdatePropertyValue()
{
    AssignRowText(QString("%1, %2").arg(valueProperty->getInt()).arg(textProperty->getString()));
}

// Expects at least two parts, such as "3" and " car" split from the row text. Each part is trimmed
// before it reaches its child.
void TextClassifications::ChangeContentValue(QStringList parts)
{
    valueProperty->setValue(parts.at(0).trimmed());
    textProperty->setValue(parts.at(1).trimmed());
}

// Rebuilds the whole entry from the children, cutting the text and keeping the colour child's own
// alpha, then refiles it under the child's value.
void TextClassifications::UpdateClassificationData()
{
    BoxAndTextClassification entry;
    entry.value = static_cast<uint32_t>(valueProperty->getInt());
    entry.text = CutClassificationText(textProperty->getString()).toStdString();
    const QColor color = colorProperty->getColor();
    entry.color = EntryColor(color, color.alpha());
    Refile(entry);
}

// Stores the cut text under the current key, but the row text is rebuilt from the child's uncut
// string.
void TextClassifications::UpdateClassificationText()
{
    EditEntry([this](BoxAndTextClassification& entry) {
        entry.text = CutClassificationText(textProperty->getString()).toStdString();
    });
    UpdatePropertyValue();
}

ObjectClassifications::ObjectClassifications(const std::unique_ptr<IppParameters>& parameters)
    : TextClassifications(parameters, &IppConfig::objectClassifications,
                          {ClassificationTexts::kObjectRow, ClassificationTexts::kObjectValue,
                           ClassificationTexts::kObjectColor},
                          ClassificationTexts::kObjectText)
{
}

ObjectClassifications::~ObjectClassifications() = default;

// Builds the row from the object table's entry under `value`, or from defaults when none is filed.
void ObjectClassifications::InitClassification(const uint32_t& value)
{
    InitTextRow(value);
}

ImgRectClassifications::ImgRectClassifications(const std::unique_ptr<IppParameters>& parameters)
    : TextClassifications(parameters, &IppConfig::rectangleClassifications,
                          {ClassificationTexts::kTrafficRow, ClassificationTexts::kTrafficValue,
                           ClassificationTexts::kTrafficColor},
                          ClassificationTexts::kTrafficText)
{
}

ImgRectClassifications::~ImgRectClassifications() = default;

// Same as the object row, but on the rectangle table.
void ImgRectClassifications::InitImgRectClassifications(const uint32_t& value)
{
    InitTextRow(value);
}

// ---------------------------------------------------------------------------------
// Semantic segmentation

SemanticSegmentationClassifications::SemanticSegmentationClassifications(
    const std::unique_ptr<IppParameters>& parameters)
    : TableClassifications(parameters, &IppConfig::semanticSegmentationClassifications,
                           {ClassificationTexts::kSegmentationRow, ClassificationTexts::kSegmentationValue,
                            ClassificationTexts::kSegmentationColor})
{
}

SemanticSegmentationClassifications::~SemanticSegmentationClassifications() = default;

// The alpha starts at the default fraction whatever the stored entry holds. contentCount is the
// number of parts in this row text: one here, three for line rows.
void SemanticSegmentationClassifications::InitClassification(const uint32_t& value)
{
    InitValueAndColor(value);
    alphaProperty = new rviz::FloatProperty("Alpha", kDefaultSegmentationAlpha, ClassificationTexts::kSegmentationAlpha,
                                            this);
    alphaProperty->setMax(1.0F);
    alphaProperty->setMin(0.0F);
    contentCount = 1;
    UpdatePropertyValue();
}

void SemanticSegmentationClassifications::ConnectChildren() const
{
    connect(alphaProperty, SIGNAL(changed()), const_cast<SemanticSegmentationClassifications*>(this),
            SLOT(UpdateClassificationAlpha()));
}

void SemanticSegmentationClassifications::UpdatePropertyValue()
{
    AssignRowText(QString("%1").arg(valueProperty->getInt()));
}

// Only the value is read back, since the row text holds nothing else.
void SemanticSegmentationClassifications::ChangeContentValue(QStringList parts)
{
    valueProperty->setValue(parts.at(0).trimmed());
}

// The stored alpha comes from the "Alpha" child, not the colour child; for example, 0.4 stores
// 102.
void SemanticSegmentationClassifications::UpdateClassificationData()
{
    ValueAndColorClassification entry;
    entry.value = static_cast<uint32_t>(valueProperty->getInt());
    entry.color = EntryColor(colorProperty->getColor(), AlphaFromFraction(alphaProperty->getFloat()));
    Refile(entry);
}

// Writes only the alpha. The row text shows just the value, so it needs no refresh.
void SemanticSegmentationClassifications::UpdateClassificationAlpha()
{
    EditEntry([this](ValueAndColorClassification& entry) {
        entry.color.alpha = AlphaFromFraction(alphaProperty->getFloat());
    });
}

// ---------------------------------------------------------------------------------
// Road lines

ImgLineClassifications::ImgLineClassifications(const std::unique_ptr<IppParameters>& parameters)
    : TableClassifications(parameters, &IppConfig::lineClassifications,
                           {ClassificationTexts::kLineRow, ClassificationTexts::kLineValue,
                            ClassificationTexts::kLineColor})
{
}

ImgLineClassifications::~ImgLineClassifications() = default;

// The stored isSolid and scale seed the extra children. Without an entry the row starts solid at
// thickness 2. The bounds are set after creation, so the property clamps later edits.
void ImgLineClassifications::InitImgLineClassifications(const uint32_t& value)
{
    const LineClassification* entry = InitValueAndColor(value);
    const bool isSolid = entry != nullptr ? entry->isSolid : true;
    const int32_t thickness = entry != nullptr ? entry->scale : defaultLineThickness;
    solidProperty = new rviz::BoolProperty("Is Solid", isSolid, ClassificationTexts::kLineSolid, this);
    thicknessProperty = new rviz::IntProperty("Line Thickness", thickness, ClassificationTexts::kLineThickness, this);
    thicknessProperty->setMin(kLineThicknessMinimum);
    thicknessProperty->setMax(kLineThicknessMaximum);
    contentCount = 3;
    UpdatePropertyValue();
}

void ImgLineClassifications::ConnectChildren() const
{
    auto* self = const_cast<ImgLineClassifications*>(this);
    connect(solidProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationSolid()));
    connect(thicknessProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationScale()));
}

// For example, value 1, dashed, thickness 4 gives "1, dash, 4".
void ImgLineClassifications::UpdatePropertyValue()
{
    AssignRowText(QString("%1, %2, %3")
                      .arg(valueProperty->getInt())
                      .arg(solidProperty->getBool() ? "solid" : "dash")
                      .arg(thicknessProperty->getInt()));
}

// Expects three parts. An unparsable value becomes 0, and anything but "solid" means dashed. The
// thickness is read as a double, with unparsable text as 0, limited to ±1e6 so the int cast is
// defined, then clamped by the property. For example, " 2.7" → 2 and "abc" → 0 → 1.
void ImgLineClassifications::ChangeContentValue(QStringList parts)
{
    bool ok = false;
    int value = parts.at(0).trimmed().toInt(&ok, 10);
    valueProperty->setValue(ok ? value : 0);
    solidProperty->setValue(parts.at(1).trimmed() == "solid");
    double thickness = parts.at(2).trimmed().toDouble(&ok);
    if (!ok) {
        thickness = 0.0;
    }
    thickness = std::max(-kThicknessParseLimit, std::min(kThicknessParseLimit, thickness));
    thicknessProperty->setValue(static_cast<int>(thickness));
}

// Rebuilds the full line entry, keeping the colour child's alpha, and refiles it under the child's
// value.
void ImgLineClassifications::UpdateClassificationData()
{
    LineClassification entry;
    entry.value = static_cast<uint32_t>(valueProperty->getInt());
    entry.isSolid = solidProperty->getBool();
    entry.scale = thicknessProperty->getInt();
    const QColor color = colorProperty->getColor();
    entry.color = EntryColor(color, color.alpha());
    Refile(entry);
}

// Edits the scale in place, then refreshes the row text so its thickness part follows.
void ImgLineClassifications::UpdateClassificationScale()
{
    EditEntry([this](LineClassification& entry) { entry.scale = thicknessProperty->getInt(); });
    UpdatePropertyValue();
}

// Edits the line type in place, then refreshes the row text so it shows "solid" or "dash".
void ImgLineClassifications::UpdateClassificationSolid()
{
    EditEntry([this](LineClassification& entry) { entry.isSolid = solidProperty->getBool(); });
    UpdatePropertyValue();
}

} // namespace tarnview
