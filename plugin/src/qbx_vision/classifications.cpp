/*
 * Keeps each classification row's children in step with one entry in one of four IppParameters
 * tables, with the entry filed under the row's class value. An Init method reads the entry for a
 * value, or falls back to value 0, dark blue and empty fields. It then builds the type's extra
 * children and writes the row text. InitConnection must come after it, because it wires those
 * children's changed signals to the Update slots. A value change first checks that the new key is
 * free; then Refile moves the whole rebuilt entry from the old key to the new one, and
 * classificationValue follows. Colour, text, alpha, solid and thickness edits patch only their own
 * field in the entry under classificationValue.
 */
#include "qbx_vision/classifications.h"

#include <algorithm>
#include <mutex>

#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/string_property.h>

#include "qbx_vision/classification_editors.h"
#include "qbx_vision/classification_texts.h"

namespace tarnview {

namespace {

// Class values are table keys in 0..255; both UpdateClassificationValue and IsFreeValue test
// against this bound.
constexpr int classificationValueMaximum = 255;
// The Alpha child a segmentation row starts with; AlphaFromFraction turns it into 102 (0.4 * 255 =
// 102.0, cut to an integer).
constexpr float defaultSegmentationAlpha = 0.4F;
// Thickness a line row starts with when its value has no entry in the table.
constexpr int32_t defaultLineThickness = 2;
// Bounds set on the Line Thickness child, so its integer stays within 1..100.
constexpr int lineThicknessMinimum = 1;
constexpr int lineThicknessMaximum = 100;
// Beyond this a parsed thickness is clamped by the property anyway; keeping the
// number in range makes the cut to an integer well defined.
constexpr double thicknessParseLimit = 1.0e6;

// Takes red, green and blue from the Qt colour and alpha from the separate argument, so each
// caller chooses where alpha comes from: the colour's own alpha for object, traffic-light and line
// rows, the Alpha child for segmentation rows. QColor channels are 0..255, so the narrowing casts
// keep every value.
ClassificationColor EntryColor(const QColor& color, int alpha)
{
    ClassificationColor result;
    result.red = static_cast<uint8_t>(color.red());
    result.green = static_cast<uint8_t>(color.green());
    result.blue = static_cast<uint8_t>(color.blue());
    result.alpha = static_cast<uint8_t>(alpha);
    return result;
}

// The colour child always starts opaque; the alpha stored in the entry is not carried into it.
QColor StartColor(const ClassificationColor& color)
{
    return QColor(color.red, color.green, color.blue, 255);
}

uint8_t AlphaFromFraction(float fraction)
{
    const double scaled = static_cast<double>(fraction) * 255.0;
    return static_cast<uint8_t>(std::max(0.0, std::min(255.0, scaled)));
}

// Writes the colour child's red, green and blue into the entry of `key`, leaving its
// alpha; nothing happens when the row has no entry.
template <typename Entry>
void StoreRgb(IppParameters& parameters, std::map<uint32_t, Entry>& table, uint32_t key, const QColor& color)
{
    // The find and the write happen under one lock, so a reader holding the same mutex never sees
    // a half-updated colour.
    std::lock_guard<std::mutex> lock(parameters.mutex);
    const auto found = table.find(key);
    if (found == table.end()) {
        return;
    }
    // Alpha is left alone because it has its own source: the Alpha child for segmentation rows,
    // the colour stored by Refile for the others.
    found->second.color.red = static_cast<uint8_t>(color.red());
    found->second.color.green = static_cast<uint8_t>(color.green());
    found->second.color.blue = static_cast<uint8_t>(color.blue());
    // The change mark is raised only when an entry was modified; a row with no entry leaves it as
    // it was.
    parameters.changed = true;
}

// Files the row's rebuilt entry under its new value in place of the one under
// `oldKey`. An entry already under the new key is kept.
template <typename Entry>
void Refile(IppParameters& parameters, std::map<uint32_t, Entry>& table, uint32_t oldKey, const Entry& entry)
{
    std::lock_guard<std::mutex> lock(parameters.mutex);
    // Erasing before emplacing lets a rebuild keep its key: an entry with value 3 refiled from key
    // 3 lands under 3 again. Moving row 3 to 7 erases key 3 and files the entry under 7; if 7 were
    // held, emplace would keep the other entry and leave this row without one, which is why
    // UpdateClassificationValue checks IsFreeValue first.
    table.erase(oldKey);
    table.emplace(entry.value, entry);
    parameters.changed = true;
}

// Stores the text after CutClassificationText, so the table may hold a shorter text than the Text
// child shows; a row with no entry changes nothing and raises no mark.
template <typename Entry>
void StoreText(IppParameters& parameters, std::map<uint32_t, Entry>& table, uint32_t key, const QString& text)
{
    std::lock_guard<std::mutex> lock(parameters.mutex);
    const auto found = table.find(key);
    if (found == table.end()) {
        return;
    }
    found->second.text = CutClassificationText(text).toStdString();
    parameters.changed = true;
}

// The value child's integer when the row may move there: within 0..255 and held by
// no entry. A value held by another row (or by the row itself) gives false.
template <typename Entry>
bool IsFreeValue(const std::map<uint32_t, Entry>& table, int value)
{
    // Out-of-range values are refused before the cast, so -1 can never wrap to 4294967295 and be
    // looked up as a key.
    if (value < 0 || value > classificationValueMaximum) {
        return false;
    }
    return table.count(static_cast<uint32_t>(value)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------
// Objects

ObjectClassifications::ObjectClassifications(const std::unique_ptr<IppParameters>& parameters)
    : BaseClassifications("Classification", QString(), ClassificationTexts::objectRow, nullptr),
      ippParameters(parameters)
{
}

ObjectClassifications::~ObjectClassifications() = default;

// A found entry supplies text, value and colour; otherwise the row starts at value 0, dark blue
// and empty text. Initialize comes first because it creates the value and colour children that the
// next lines rename, and UpdatePropertyValue must come last because it reads the text child made
// just before it.
void ObjectClassifications::InitClassification(const uint32_t& value)
{
    QString text;
    uint32_t startValue = 0;
    QColor color(Qt::darkBlue);
    if (ippParameters) {
        const auto& table = ippParameters->config.objectClassifications;
        const auto found = table.find(value);
        if (found != table.end()) {
            text = QString::fromStdString(found->second.text);
            startValue = found->second.value;
            color = StartColor(found->second.color);
        }
    }
    Initialize(startValue, color);
    valueProperty->setName("Value");
    valueProperty->setDescription(ClassificationTexts::objectValue);
    colorProperty->setName("Color");
    colorProperty->setDescription(ClassificationTexts::objectColor);
    // The text child is parented to the row so it shows beneath it; textProperty stays null until
    // here, so InitConnection must not run earlier.
    textProperty = new rviz::StringProperty("Text", text, ClassificationTexts::objectText, this);
    UpdatePropertyValue();
}

// connect needs a non-const receiver, so the const override casts this; all three connected
// children must already exist.
void ObjectClassifications::InitConnection() const
{
    auto* self = const_cast<ObjectClassifications*>(this);
    connect(colorProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationColor()));
    connect(valueProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationValue()));
    connect(textProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationText()));
}

// Value, then text: value 3 and text "car" give "3, car". The text shown is the child's own,
// uncut.
void ObjectClassifications::UpdatePropertyValue()
{
    AssignRowText(QString("%1, %2").arg(valueProperty->getInt()).arg(textProperty->getString()));
}

// Needs at least two parts, value first and then text, the order UpdatePropertyValue writes them
// in; both are trimmed before they are set.
void ObjectClassifications::ChangeContentValue(QStringList parts)
{
    valueProperty->setValue(parts.at(0).trimmed());
    textProperty->setValue(parts.at(1).trimmed());
}

// Values above 255 return at once, with nothing written or reverted. A free value moves the entry
// and refreshes the row text. A value already filed, including this row's own, puts the child back
// to classificationValue: with rows 1 and 2, typing 2 into row 1 shows 1 again.
void ObjectClassifications::UpdateClassificationValue()
{
    if (!ippParameters || valueProperty->getInt() > classificationValueMaximum) {
        return;
    }
    if (IsFreeValue(ippParameters->config.objectClassifications, valueProperty->getInt())) {
        UpdateClassificationData();
        UpdatePropertyValue();
    } else {
        valueProperty->setValue(static_cast<int>(classificationValue));
    }
}

// Rebuilds the whole entry from the children, since its key changes, and then remembers the new
// key so later colour and text edits find the entry. Expects ippParameters to be set, which
// UpdateClassificationValue checks before calling.
void ObjectClassifications::UpdateClassificationData()
{
    BoxAndTextClassification entry;
    entry.value = static_cast<uint32_t>(valueProperty->getInt());
    entry.text = CutClassificationText(textProperty->getString()).toStdString();
    const QColor color = colorProperty->getColor();
    entry.color = EntryColor(color, color.alpha());
    Refile(*ippParameters, ippParameters->config.objectClassifications, classificationValue, entry);
    classificationValue = entry.value;
}

// Only red, green and blue are stored; the row text shows no colour, so it is not rewritten.
void ObjectClassifications::UpdateClassificationColor()
{
    if (ippParameters) {
        StoreRgb(*ippParameters, ippParameters->config.objectClassifications, classificationValue,
                 colorProperty->getColor());
    }
}

// The row text is refreshed even without parameters, so the tree follows the edit either way.
void ObjectClassifications::UpdateClassificationText()
{
    if (ippParameters) {
        StoreText(*ippParameters, ippParameters->config.objectClassifications, classificationValue,
                  textProperty->getString());
    }
    UpdatePropertyValue();
}

// ---------------------------------------------------------------------------------
// Traffic lights

ImgRectClassifications::ImgRectClassifications(const std::unique_ptr<IppParameters>& parameters)
    : BaseClassifications("Classification", QString(), ClassificationTexts::trafficRow, nullptr),
      ippParameters(parameters)
{
}

ImgRectClassifications::~ImgRectClassifications() = default;

// Same start as an object row, read from the rectangle table: a missing value gives value 0, dark
// blue and empty text, and UpdatePropertyValue must follow the creation of the text child.
void ImgRectClassifications::InitImgRectClassifications(const uint32_t& value)
{
    QString text;
    uint32_t startValue = 0;
    QColor color(Qt::darkBlue);
    if (ippParameters) {
        const auto& table = ippParameters->config.rectangleClassifications;
        const auto found = table.find(value);
        if (found != table.end()) {
            text = QString::fromStdString(found->second.text);
            startValue = found->second.value;
            color = StartColor(found->second.color);
        }
    }
    Initialize(startValue, color);
    valueProperty->setName("Value");
    valueProperty->setDescription(ClassificationTexts::trafficValue);
    colorProperty->setName("Color");
    colorProperty->setDescription(ClassificationTexts::trafficColor);
    textProperty = new rviz::StringProperty("Text", text, ClassificationTexts::trafficText, this);
    UpdatePropertyValue();
}

void ImgRectClassifications::InitConnection() const
{
    auto* self = const_cast<ImgRectClassifications*>(this);
    connect(colorProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationColor()));
    connect(valueProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationValue()));
    connect(textProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationText()));
}

void ImgRectClassifications::UpdatePropertyValue()
{
    AssignRowText(QString("%1, %2").arg(valueProperty->getInt()).arg(textProperty->getString()));
}

// Same two-part layout as the row text; the parts " 4" and "  red" set 4 and "red".
void ImgRectClassifications::ChangeContentValue(QStringList parts)
{
    valueProperty->setValue(parts.at(0).trimmed());
    textProperty->setValue(parts.at(1).trimmed());
}

// Same rules as the object row on the rectangle table: above 255 returns, a held value reverts to
// classificationValue, a free one moves the entry.
void ImgRectClassifications::UpdateClassificationValue()
{
    if (!ippParameters || valueProperty->getInt() > classificationValueMaximum) {
        return;
    }
    if (IsFreeValue(ippParameters->config.rectangleClassifications, valueProperty->getInt())) {
        RefreshIppParameterData();
        UpdatePropertyValue();
    } else {
        valueProperty->setValue(static_cast<int>(classificationValue));
    }
}

// Refiles the rebuilt rectangle entry under the child's value, and classificationValue then
// follows it; callers must have checked ippParameters.
void ImgRectClassifications::RefreshIppParameterData()
{
    BoxAndTextClassification entry;
    entry.value = static_cast<uint32_t>(valueProperty->getInt());
    entry.text = CutClassificationText(textProperty->getString()).toStdString();
    const QColor color = colorProperty->getColor();
    entry.color = EntryColor(color, color.alpha());
    Refile(*ippParameters, ippParameters->config.rectangleClassifications, classificationValue, entry);
    classificationValue = entry.value;
}

void ImgRectClassifications::UpdateClassificationColor()
{
    if (ippParameters) {
        StoreRgb(*ippParameters, ippParameters->config.rectangleClassifications, classificationValue,
                 colorProperty->getColor());
    }
}

void ImgRectClassifications::UpdateClassificationText()
{
    if (ippParameters) {
        StoreText(*ippParameters, ippParameters->config.rectangleClassifications, classificationValue,
                  textProperty->getString());
    }
    UpdatePropertyValue();
}

// ---------------------------------------------------------------------------------
// Semantic segmentation

SemanticSegmentationClassifications::SemanticSegmentationClassifications(
    const std::unique_ptr<IppParameters>& parameters)
    : BaseClassifications("Classification", QString(), ClassificationTexts::segmentationRow, nullptr),
      ippParameters(parameters)
{
}

SemanticSegmentationClassifications::~SemanticSegmentationClassifications() = default;

// Reads only value and colour from the entry; the Alpha child starts at 0.4 whatever alpha the
// entry holds, and the row has no text child.
void SemanticSegmentationClassifications::InitClassification(const uint32_t& value)
{
    uint32_t startValue = 0;
    QColor color(Qt::darkBlue);
    if (ippParameters) {
        const auto& table = ippParameters->config.semanticSegmentationClassifications;
        const auto found = table.find(value);
        if (found != table.end()) {
            startValue = found->second.value;
            color = StartColor(found->second.color);
        }
    }
    Initialize(startValue, color);
    valueProperty->setName("Value");
    valueProperty->setDescription(ClassificationTexts::segmentationValue);
    colorProperty->setName("Color");
    colorProperty->setDescription(ClassificationTexts::segmentationColor);
    alphaProperty = new rviz::FloatProperty("Alpha", defaultSegmentationAlpha, ClassificationTexts::segmentationAlpha,
                                            this);
    // Limits the child to the 0..1 fraction AlphaFromFraction expects.
    alphaProperty->setMax(1.0F);
    alphaProperty->setMin(0.0F);
    // contentCount matches the single field that UpdatePropertyValue writes and ChangeContentValue
    // reads.
    contentCount = 1;
    UpdatePropertyValue();
}

void SemanticSegmentationClassifications::InitConnection() const
{
    auto* self = const_cast<SemanticSegmentationClassifications*>(this);
    connect(colorProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationColor()));
    connect(valueProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationValue()));
    connect(alphaProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationAlpha()));
}

void SemanticSegmentationClassifications::UpdatePropertyValue()
{
    // Row text is the value alone, such as "5".
    AssignRowText(QString("%1").arg(valueProperty->getInt()));
}

// Reads one part only, so a one-field row text is enough.
void SemanticSegmentationClassifications::ChangeContentValue(QStringList parts)
{
    valueProperty->setValue(parts.at(0).trimmed());
}

void SemanticSegmentationClassifications::UpdateClassificationValue()
{
    if (!ippParameters || valueProperty->getInt() > classificationValueMaximum) {
        return;
    }
    if (IsFreeValue(ippParameters->config.semanticSegmentationClassifications, valueProperty->getInt())) {
        UpdateClassificationData();
        UpdatePropertyValue();
    } else {
        valueProperty->setValue(static_cast<int>(classificationValue));
    }
}

// Alpha comes from the Alpha child rather than the colour, so a move keeps the row's transparency:
// 0.4 stores 102.
void SemanticSegmentationClassifications::UpdateClassificationData()
{
    ValueAndColorClassification entry;
    entry.value = static_cast<uint32_t>(valueProperty->getInt());
    entry.color = EntryColor(colorProperty->getColor(), AlphaFromFraction(alphaProperty->getFloat()));
    Refile(*ippParameters, ippParameters->config.semanticSegmentationClassifications, classificationValue, entry);
    classificationValue = entry.value;
}

void SemanticSegmentationClassifications::UpdateClassificationColor()
{
    if (ippParameters) {
        StoreRgb(*ippParameters, ippParameters->config.semanticSegmentationClassifications, classificationValue,
                 colorProperty->getColor());
    }
}

// Writes only alpha under the lock; the row text holds no alpha, so it is left as it is. A row
// without an entry changes nothing and raises no mark.
void SemanticSegmentationClassifications::UpdateClassificationAlpha()
{
    if (!ippParameters) {
        return;
    }
    std::lock_guard<std::mutex> lock(ippParameters->mutex);
    auto& table = ippParameters->config.semanticSegmentationClassifications;
    const auto found = table.find(classificationValue);
    if (found == table.end()) {
        return;
    }
    found->second.color.alpha = AlphaFromFraction(alphaProperty->getFloat());
    ippParameters->changed = true;
}

// ---------------------------------------------------------------------------------
// Road lines

ImgLineClassifications::ImgLineClassifications(const std::unique_ptr<IppParameters>& parameters)
    : BaseClassifications("Classification", QString(), ClassificationTexts::lineRow, nullptr),
      ippParameters(parameters)
{
}

ImgLineClassifications::~ImgLineClassifications() = default;

// A missing entry gives value 0, solid, thickness 2 and dark blue. The stored scale goes into the
// thickness child, whose 1..100 bounds are set only after the child is made.
void ImgLineClassifications::InitImgLineClassifications(const uint32_t& value)
{
    uint32_t startValue = 0;
    bool isSolid = true;
    int32_t thickness = defaultLineThickness;
    QColor color(Qt::darkBlue);
    if (ippParameters) {
        const auto& table = ippParameters->config.lineClassifications;
        const auto found = table.find(value);
        if (found != table.end()) {
            startValue = found->second.value;
            isSolid = found->second.isSolid;
            thickness = found->second.scale;
            color = StartColor(found->second.color);
        }
    }
    Initialize(startValue, color);
    valueProperty->setName("Value");
    valueProperty->setDescription(ClassificationTexts::lineValue);
    colorProperty->setName("Color");
    colorProperty->setDescription(ClassificationTexts::lineColor);
    solidProperty = new rviz::BoolProperty("Is Solid", isSolid, ClassificationTexts::lineSolid, this);
    thicknessProperty = new rviz::IntProperty("Line Thickness", thickness, ClassificationTexts::lineThickness, this);
    thicknessProperty->setMin(lineThicknessMinimum);
    thicknessProperty->setMax(lineThicknessMaximum);
    // Three fields (value, solid or dash, thickness), the order both UpdatePropertyValue and
    // ChangeContentValue use.
    contentCount = 3;
    UpdatePropertyValue();
}

// Connects all four children; the solid and thickness children exist only after
// InitImgLineClassifications.
void ImgLineClassifications::InitConnection() const
{
    auto* self = const_cast<ImgLineClassifications*>(this);
    connect(solidProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationSolid()));
    connect(thicknessProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationScale()));
    connect(valueProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationValue()));
    connect(colorProperty, SIGNAL(changed()), self, SLOT(UpdateClassificationColor()));
}

// Value 1, solid, thickness 2 gives "1, solid, 2"; a dashed row shows "dash".
void ImgLineClassifications::UpdatePropertyValue()
{
    AssignRowText(QString("%1, %2, %3")
                      .arg(valueProperty->getInt())
                      .arg(solidProperty->getBool() ? "solid" : "dash")
                      .arg(thicknessProperty->getInt()));
}

// Needs at least three parts. A value that is not a base-10 integer becomes 0. Only the exact
// trimmed text "solid" sets solid, so "dash" or "Solid" gives dashed. Thickness is parsed as a
// double and cut toward zero: "2.7" gives 2, "abc" gives 0, and "1e9" is first held at 1e6.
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
    thickness = std::max(-thicknessParseLimit, std::min(thicknessParseLimit, thickness));
    thicknessProperty->setValue(static_cast<int>(thickness));
}

// Same move rules as the other rows, on the line table.
void ImgLineClassifications::UpdateClassificationValue()
{
    if (!ippParameters || valueProperty->getInt() > classificationValueMaximum) {
        return;
    }
    if (IsFreeValue(ippParameters->config.lineClassifications, valueProperty->getInt())) {
        RefreshIppParameter();
        UpdatePropertyValue();
    } else {
        valueProperty->setValue(static_cast<int>(classificationValue));
    }
}

// Rebuilds the whole line entry from all four children, so a move also stores the current solid
// flag and thickness.
void ImgLineClassifications::RefreshIppParameter()
{
    LineClassification entry;
    entry.value = static_cast<uint32_t>(valueProperty->getInt());
    entry.isSolid = solidProperty->getBool();
    entry.scale = thicknessProperty->getInt();
    const QColor color = colorProperty->getColor();
    entry.color = EntryColor(color, color.alpha());
    Refile(*ippParameters, ippParameters->config.lineClassifications, classificationValue, entry);
    classificationValue = entry.value;
}

// Patches only scale under the lock, then refreshes the row text, which shows the thickness.
void ImgLineClassifications::UpdateClassificationScale()
{
    if (ippParameters) {
        std::lock_guard<std::mutex> lock(ippParameters->mutex);
        auto& table = ippParameters->config.lineClassifications;
        const auto found = table.find(classificationValue);
        if (found != table.end()) {
            found->second.scale = thicknessProperty->getInt();
            ippParameters->changed = true;
        }
    }
    UpdatePropertyValue();
}

// The row text shows solid or dash, so it is refreshed after the flag is stored, even without
// parameters.
void ImgLineClassifications::UpdateClassificationSolid()
{
    if (ippParameters) {
        std::lock_guard<std::mutex> lock(ippParameters->mutex);
        auto& table = ippParameters->config.lineClassifications;
        const auto found = table.find(classificationValue);
        if (found != table.end()) {
            found->second.isSolid = solidProperty->getBool();
            ippParameters->changed = true;
        }
    }
    UpdatePropertyValue();
}

// Colour is not part of the line row text, so only the table changes.
void ImgLineClassifications::UpdateClassificationColor()
{
    if (ippParameters) {
        StoreRgb(*ippParameters, ippParameters->config.lineClassifications, classificationValue,
                 colorProperty->getColor());
    }
}

} // namespace tarnview
