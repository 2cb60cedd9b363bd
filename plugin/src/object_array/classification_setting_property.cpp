/*
 * Builds the "Classification Setting" group of classification records and keeps it in step with
 * the settings' classification map: each record's map entry is written first, keyed by the
 * record's value, and then a ClassificationProperty is made to edit it. Records come from
 * InitDefaultClassifications (values 0 to 3), the editor's "Add" button (the smallest free value)
 * and load. They leave through a record's SelfDeleted signal, which erases its entry. The group
 * counts its rows in rowCount and shows the count in its name, while the map size decides when
 * adding is disabled. Colours for new records come from ObjectColors.
 */
#include "object_array/classification_setting_property.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTextOption>
#include <rviz/config.h>

#include "common/logger.h"
#include "object_array/classification_property.h"
#include "object_array/object_array_log.h"
#include "object_array/object_array_settings.h"

namespace tarnview {
namespace {

// save appends a child's position to its name to form the config key (Classification0,
// Classification1, ...), and load takes back only keys with this prefix.
const char* const kRecordName = "Classification";
const char* const kRecordHelp =
    "Allows users to set Text and the cuboid and polygon colors, which correspond to Value under Classification. "
    "Eight color pairs are preset for cuboids and polygons. The color values can be user-defined. The default value "
    "of Text under Classification is not_configured. After adding a Classification record, change the value of "
    "Text.";
// Shown as the group's value in place of any default value; paint draws it beside the notice icon.
const char* const kGroupValue = "Click here to show the Add button";

void LogWarn(const std::string& text)
{
    LogObjectArray(Tarn::Warn, text);
}

}  // namespace

const std::vector<std::vector<QColor>> ObjectColors::pool = {
    {QColor(0, 159, 255), QColor(73, 217, 224)},   {QColor(41, 231, 128), QColor(20, 219, 187)},
    {QColor(255, 83, 83), QColor(49, 122, 255)},   {QColor(60, 213, 255), QColor(249, 255, 22)},
    {QColor(255, 196, 0), QColor(224, 82, 37)},    {QColor(118, 213, 37), QColor(252, 63, 165)},
    {QColor(89, 101, 255), QColor(155, 74, 255)},  {QColor(122, 78, 255), QColor(234, 91, 255)},
    {QColor(74, 204, 19), QColor(193, 222, 0)},    {QColor(12, 224, 109), QColor(23, 201, 210)},
    {QColor(0, 159, 255), QColor(11, 217, 183)},   {QColor(46, 200, 242), QColor(38, 118, 255)},
    {QColor(86, 62, 255), QColor(153, 70, 254)},   {QColor(103, 53, 255), QColor(206, 88, 223)},
};

// Picks the pair by index modulo the 14 pairs, so value 15 gets the second pair (15 % 14 = 1), and
// gives the colour half alpha; any col other than CUBE or POLYGON yields opaque white.
QColor ObjectColors::GetColor(unsigned int index, ColorCol col)
{
    if (col != CUBE && col != POLYGON) {
        return QColor(255, 255, 255, 255);
    }
    QColor color = pool[index % pool.size()][static_cast<size_t>(col)];
    color.setAlphaF(0.5);
    return color;
}

ClassificationSettingEditor::ClassificationSettingEditor(QWidget* parent) : rviz::LineEditWithButton(parent)
{
    button()->setText("Add");
    // The fixed 32 px width matches the 33 px right text margin and the geometry set in
    // resizeEvent.
    button()->setFixedWidth(32);
}

void ClassificationSettingEditor::PaintNoticeImage(QPainter& painter, const QRect& rect, const QPixmap& pixmap)
{
    painter.save();
    // For a rect of height 20, bottom - top is 19, so the side is 17: a square placed 6 px in from
    // the left and 1 px down, clear of the top and bottom edges.
    const int side = rect.bottom() - rect.top() - 2;
    painter.drawPixmap(QRect(rect.left() + 6, rect.top() + 1, side, side), pixmap);
    painter.restore();
}

// Left empty so the line edit paints neither text nor frame; the child button still paints itself.
void ClassificationSettingEditor::paintEvent(QPaintEvent* /*event*/) {}

void ClassificationSettingEditor::resizeEvent(QResizeEvent* event)
{
    rviz::LineEditWithButton::resizeEvent(event);
    const QMargins margins = textMargins();
    // The left margin of height + 5 clears the notice icon, and the right margin of 33 keeps text
    // off the button, which sits in the last 33 px of the row at a height of 19.
    setTextMargins(height() + 5, margins.top(), 33, margins.bottom());
    button()->setGeometry(width() - 33, 0, 32, 19);
}

ClassificationSettingProperty::ClassificationSettingProperty(std::unique_ptr<ObjectArraySettings>& settingsRef,
                                                             const QString& name, const QVariant& defaultValue,
                                                             const QString& description, rviz::Property* parent,
                                                             const char* changedSlot, QObject* receiver)
    : rviz::Property(name, defaultValue, description, parent, changedSlot, receiver),
      baseName(name),
      settings(settingsRef)
{
    // Overrides the default value so the group cell always reads as the prompt text.
    value_ = QString(kGroupValue);
}

void ClassificationSettingProperty::InitDefaultClassifications()
{
    // Default records get values 0 to 3 with these texts, set through each record's "Text"
    // sub-property after AddChildAndSetSignals has built it; with no settings nothing is added.
    const char* const names[] = {"unknown_obstacle", "pedestrian", "non_motorized_vehicle", "vehicle"};
    for (unsigned int i = 0; i < 4; ++i) {
        ClassificationProperty* record = AddChildAndSetSignals(i);
        rviz::Property* text = record != nullptr ? record->subProp("Text") : nullptr;
        if (text != nullptr) {
            text->setValue(QString(names[i]));
        }
    }
}

void ClassificationSettingProperty::Connect(ClassificationProperty* record)
{
    connect(record, &rviz::Property::changed, this, &ClassificationSettingProperty::OnClassificationChanged);
    connect(record, &ClassificationProperty::SelfDeleted, this, &ClassificationSettingProperty::OnChildDeleted);
}

ClassificationProperty* ClassificationSettingProperty::AddChildAndSetSignals(unsigned int value)
{
    // Returns nullptr with no settings. Otherwise the entry is written under value, replacing any
    // entry already there, before the record is made, because the record edits
    // classifications[value] through its value.
    if (!settings) {
        return nullptr;
    }
    ObjectClassification entry;
    entry.cubeColor = ObjectColors::GetColor(value, ObjectColors::CUBE);
    entry.polygonColor = ObjectColors::GetColor(value, ObjectColors::POLYGON);
    entry.alpha = 0.5F;
    entry.value = static_cast<int32_t>(value);
    entry.text = "not_configured";
    settings->classifications[static_cast<int>(value)] = entry;

    auto* record = new ClassificationProperty(settings->classifications, static_cast<int>(value), kRecordName,
                                              QString(), kRecordHelp, nullptr);
    record->Init();
    // The record is inserted at child position value.
    addChild(record, static_cast<int>(value));
    ++rowCount;
    SetName();
    Connect(record);
    return record;
}

int ClassificationSettingProperty::SmallestFreeValue() const
{
    // Counts up from 0 to the first key missing from the map, so with keys {0, 1, 3} it returns 2.
    // Needs settings to be non-null; both callers check first.
    int value = 0;
    while (settings->classifications.count(value) != 0) {
        ++value;
    }
    return value;
}

void ClassificationSettingProperty::DeleteAllChildren()
{
    // Removes every child and clears the map with them; the name goes back to baseName without a
    // count.
    removeChildren(0, -1);
    if (settings) {
        settings->classifications.clear();
    }
    rowCount = 0;
    setName(baseName);
}

void ClassificationSettingProperty::SetName()
{
    // For example, baseName "Classification Setting" with four rows becomes "Classification
    // Setting (4)".
    setName(baseName + " (" + QString::number(rowCount) + ")");
}

void ClassificationSettingProperty::OnClassificationChanged()
{
    // Forwards any change of a record as one group-level signal.
    Q_EMIT SubChanged();
}

void ClassificationSettingProperty::OnEditorButtonClick()
{
    if (!settings) {
        return;
    }
    AddChildAndSetSignals(static_cast<unsigned int>(SmallestFreeValue()));
    // The limit test runs after the add, so the 255th record disables the button at once. editor
    // is a QPointer, so it is null once the view has destroyed the editor.
    if (settings->classifications.size() >= static_cast<size_t>(kMaxRecords) && editor) {
        editor->button()->setEnabled(false);
    }
    expand();
}

void ClassificationSettingProperty::OnChildDeleted(int32_t value)
{
    if (settings) {
        // Erasing a key that is already gone leaves the map unchanged; the row count drops
        // regardless.
        settings->classifications.erase(value);
    }
    --rowCount;
    SetName();
}

QWidget* ClassificationSettingProperty::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/)
{
    auto* newEditor = new ClassificationSettingEditor(parent);
    editor = newEditor;
    newEditor->setFrame(false);
    // The button is connected only while below the limit; an editor made at the limit keeps a
    // disabled, unconnected button until a new editor is created.
    if (settings && settings->classifications.size() < static_cast<size_t>(kMaxRecords)) {
        newEditor->button()->setEnabled(true);
        connect(newEditor->button(), &QPushButton::clicked, this, &ClassificationSettingProperty::OnEditorButtonClick);
    } else {
        newEditor->button()->setEnabled(false);
    }
    return newEditor;
}

bool ClassificationSettingProperty::paint(QPainter* painter, const QStyleOptionViewItem& option) const
{
    painter->save();
    const QRect& r = option.rect;
    // Blue text and the coloured icon only while the item is enabled, settings exist and another
    // record fits; otherwise grey.
    const bool enabled = (getViewFlags(0) & Qt::ItemIsEnabled) && settings &&
                         settings->classifications.size() < static_cast<size_t>(kMaxRecords);
    QPixmap icon;
    if (enabled) {
        painter->setPen(QColor(53, 125, 205));
        icon = QPixmap(":/icons/arrowNotice.png");
    } else {
        painter->setPen(QColor(Qt::lightGray));
        icon = QPixmap(":/icons/arrowNoticeGray.png");
    }
    ClassificationSettingEditor::PaintNoticeImage(*painter, r, icon);
    QRect textRect = r;
    // Shifts the text right by the row height plus 6, just past the icon, which ends at left + 6 +
    // side.
    textRect.adjust(r.bottom() - r.top() + 7, 1, 0, 0);
    painter->drawText(textRect, getValue().toString(), QTextOption());
    painter->restore();
    return true;
}

void ClassificationSettingProperty::save(rviz::Config config) const
{
    const int children = numChildren();
    // "Value" stores the child count, which load uses as the bound of the indices it reads.
    config.mapSetValue("Value", children);
    for (int i = 0; i < children; ++i) {
        const rviz::Property* child = childAt(i);
        if (child != nullptr) {
            // With the record name "Classification", child 2 is saved under "Classification2", the
            // key form load parses.
            child->save(config.mapMakeChild(child->getName() + QString::number(i)));
        }
    }
}

void ClassificationSettingProperty::load(const rviz::Config& config)
{
    if (!settings) {
        return;
    }
    int count = 0;
    // A missing, unreadable or zero count leaves the group as it is.
    if (!config.mapGetInt("Value", &count) || count < 1) {
        return;
    }
    // The records that exist among "Classification0" .. "Classification<count - 1>", in
    // index order. Walking the saved entries instead of the indices keeps a huge count
    // from costing anything.
    std::map<int, rviz::Config> records;
    const int prefixLength = static_cast<int>(std::strlen(kRecordName));
    for (rviz::Config::MapIterator it = config.mapIterator(); it.isValid(); it.advance()) {
        const QString key = it.currentKey();
        if (!key.startsWith(kRecordName)) {
            continue;
        }
        bool isNumber = false;
        const int index = key.mid(prefixLength).toInt(&isNumber);
        // The round-trip test keeps only the plain form of the number: "Classification01" parses
        // to 1 but is skipped, so it cannot collide with "Classification1"; indices from count
        // upward are skipped too.
        if (isNumber && index >= 0 && index < count && key.mid(prefixLength) == QString::number(index)) {
            records[index] = it.currentChild();
        }
    }
    // With count 3 and only Classification0 and Classification2 saved, two records load and this
    // warns.
    if (static_cast<int>(records.size()) < count) {
        LogWarn("Classification Setting names " + std::to_string(count) + " records but holds " +
                std::to_string(records.size()) + "; only those are loaded.");
    }
    int built = 0;
    for (const auto& saved : records) {
        const std::string key = kRecordName + std::to_string(saved.first);
        // records is ordered by index, so the records past the 255th in index order are the ones
        // dropped.
        if (built >= kMaxRecords) {
            LogWarn("At most 255 Classification records are loaded; " + key + " and the records after it are "
                    "skipped.");
            break;
        }
        // Every loaded record gets an entry of its own at once: its saved value when
        // that is readable and free (rviz's range 0 to 255 applied), else the smallest
        // free value.
        const rviz::Config& recordConfig = saved.second;
        int value = -1;
        bool readable = false;
        const rviz::Config savedValue = recordConfig.mapGetChild("Value");
        if (savedValue.getType() == rviz::Config::Value) {
            const int number = savedValue.getValue().toInt(&readable);
            if (readable) {
                // A saved 300 becomes 255 and -4 becomes 0; value stays -1 only when the saved
                // Value is missing or not a number.
                value = std::max(0, std::min(255, number));
            }
        }
        // A clamped value already taken, by an earlier record or an existing entry, also moves to
        // the smallest free value.
        if (value < 0 || settings->classifications.count(value) != 0) {
            const int freeValue = SmallestFreeValue();
            LogWarn(key + (readable ? " repeats the value " + std::to_string(value) : std::string(" has no readable Value")) +
                    "; it takes the free value " + std::to_string(freeValue) + ".");
            value = freeValue;
        }
        ObjectClassification entry;
        entry.value = value;
        // The entry carries only its value here and must exist before the record is made, as the
        // record edits it by value; record->load fills colours, alpha and text after Init and
        // Connect.
        settings->classifications[value] = entry;
        auto* record = new ClassificationProperty(settings->classifications, value, kRecordName, QString(),
                                                  kRecordHelp, this);
        record->Init();
        ++rowCount;
        SetName();
        Connect(record);
        record->load(recordConfig);
        ++built;
    }
}

}  // namespace tarnview
