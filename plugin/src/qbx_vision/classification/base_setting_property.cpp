/*
 * Implements the classification group property. Its name shows itemCount, its value cell paints a
 * notice arrow with text, and its editor offers Add while fewer than 256 rows exist. save writes
 * the child count under "Value" and one child entry per row. load first clears rows through the
 * subclass, then collects the saved row entries, sorts them by position and recreates each under
 * its saved class value. During that rebuild, loadingRows makes InsertClassificationRow append, so
 * rows keep their saved order.
 */
#include "qbx_vision/classification/base_setting_property.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTextOption>
#include <rviz/config.h>

#include "common/logger.h"
#include "qbx_vision/classification/base_classifications.h"
#include "qbx_vision/classification/classification_editors.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {

namespace {

constexpr const char* kSettingName = "Classification Setting";
constexpr const char* kRowKey = "Classification";
constexpr const char* kSettingValue = "Click here to show the Add button";

// The position i of a row key "Classification<i>" (decimal digits only), or -1.
long long RowPosition(const QString& key)
{
    if (!key.startsWith(kRowKey)) {
        return -1;
    }
    // The digits follow the prefix, so "Classification12" yields "12".
    const QString digits = key.mid(static_cast<int>(qstrlen(kRowKey)));
    // Allowing at most 9 digits keeps the number below 10^9, far inside the long long range.
    if (digits.isEmpty() || digits.size() > 9) {
        return -1;
    }
    for (const QChar c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
    }
    return digits.toLongLong();
}

} // namespace

BaseSettingProperty::BaseSettingProperty(const std::unique_ptr<IppParameters>& parameters,
                                         const QString& description)
    : rviz::Property(kSettingName, QString(kSettingValue), description, nullptr),
      baseName(kSettingName),
      ippParameters(parameters)
{
    setShouldBeSaved(true);
}

BaseSettingProperty::~BaseSettingProperty() = default;

void BaseSettingProperty::SetName()
{
    setName(QString("%1 (%2)").arg(baseName).arg(itemCount));
}

void BaseSettingProperty::InitDefaultValue(const QStringList& texts)
{
    for (const QString& text : texts) {
        // Each default text becomes a row whose class value is its position, so texts a, b, c get
        // values 0, 1, 2. The name is refreshed after every row.
        CreateClassificationItem(static_cast<uint32_t>(itemCount), text);
        ++itemCount;
        SetName();
    }
}

void BaseSettingProperty::InsertClassificationRow(BaseClassifications* row, uint32_t value)
{
    // A value past the child count is not a valid insert position, so such rows are appended. With
    // 3 rows, value 255 is appended and value 1 becomes the second child.
    if (loadingRows || value >= static_cast<uint32_t>(numChildren())) {
        addChild(row);
    } else {
        addChild(row, static_cast<int>(value));
    }
}

QWidget* BaseSettingProperty::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/)
{
    auto* editor = new ClassificationSettingEditors(parent);
    editor->setFrame(false);
    // Room for one more row means at most 255 rows now. With 256 rows the editor is disabled and
    // Add is never connected.
    if (numChildren() <= maximumRows - 1) {
        editor->setEnabled(true);
        connect(editor->button(), &QPushButton::clicked, this, &BaseSettingProperty::OnAddButtonClick);
    } else {
        editor->setEnabled(false);
    }
    return editor;
}

void BaseSettingProperty::OnAddButtonClick()
{
    // Checked again because rows may have been added after this editor was made; in that case the
    // clicking button is disabled.
    if (numChildren() > maximumRows - 1) {
        if (auto* button = qobject_cast<QPushButton*>(sender())) {
            button->setEnabled(false);
        }
        return;
    }
    // New rows start at the top class value 255. Here there are at most 255 rows, so
    // InsertClassificationRow would append such a row.
    newItemValue = kClassificationMaximum;
    AddClassificationItem(kClassificationMaximum, QString());
    ++itemCount;
    SetName();
    expand();
}

bool BaseSettingProperty::paint(QPainter* painter, const QStyleOptionViewItem& option) const
{
    painter->save();
    const QString text = getValue().toString();
    const QRect rect = option.rect;
    QPixmap pixmap;
    // The enabled state picks a blue pen with the arrow icon, or a grey pen with the grey icon.
    if (getViewFlags(0) & Qt::ItemIsEnabled) {
        painter->setPen(QColor(53, 125, 205, 255));
        pixmap = QPixmap(":/icons/arrowNotice.png");
    } else {
        painter->setPen(QColor(Qt::lightGray));
        pixmap = QPixmap(":/icons/arrowNoticeGray.png");
    }
    ClassificationSettingEditors::PaintNoticeImage(*painter, rect, pixmap);
    QRect textRect = rect;
    textRect.setLeft(rect.left() + rect.height() + 4);
    textRect.setTop(rect.top() + 1);
    painter->drawText(textRect, text, QTextOption());
    painter->restore();
    return true;
}

void BaseSettingProperty::save(rviz::Config config) const
{
    // The count under "Value" is the child count. The loop saves the first itemCount children,
    // each under its name followed by its position; childAt yields null past the last child, and
    // null rows are skipped.
    config.mapSetValue("Value", numChildren());
    for (int i = 0; i < itemCount; ++i) {
        const rviz::Property* row = childAt(i);
        if (row != nullptr) {
            row->save(config.mapMakeChild(row->getName() + QString::number(i)));
        }
    }
}

void BaseSettingProperty::load(const rviz::Config& config)
{
    ClearSettingClassificationItems();
    int count = 0;
    // A missing or negative count is treated as no rows.
    if (!config.mapGetInt("Value", &count) || count < 0) {
        count = 0;
    }

    // The saved rows, by position: only keys that exist and lie below the saved count.
    std::vector<std::pair<long long, rviz::Config>> rows;
    for (rviz::Config::MapIterator it = config.mapIterator(); it.isValid(); it.advance()) {
        const long long position = RowPosition(it.currentKey());
        // Non-row keys such as "Value" and positions at or past the saved count are ignored.
        if (position >= 0 && position < count) {
            rows.emplace_back(position, it.currentChild());
        }
    }
    // Sorting on the parsed number gives numeric order, 2 before 10, whatever order the keys come
    // in.
    std::sort(rows.begin(), rows.end(),
              [](const std::pair<long long, rviz::Config>& a, const std::pair<long long, rviz::Config>& b) {
                  return a.first < b.first;
              });
    // For example, a count of 5 with entries only for positions 0, 1 and 3 logs "2 of 5" skipped.
    if (static_cast<long long>(rows.size()) < count) {
        LogVision(Tarn::Warn, QString("%1: %2 of %3 saved classification rows have no entry and were skipped.")
                 .arg(baseName)
                 .arg(static_cast<long long>(count) - static_cast<long long>(rows.size()))
                 .arg(count));
    }
    if (rows.size() > static_cast<size_t>(maximumRows)) {
        LogVision(Tarn::Warn, QString("%1: only the first %2 of %3 saved classification rows were loaded.")
                 .arg(baseName)
                 .arg(maximumRows)
                 .arg(rows.size()));
        // Positions beyond the first 256 found entries are dropped, since a group holds at most
        // maximumRows rows.
        rows.resize(static_cast<size_t>(maximumRows));
    }

    // Each row is created under its saved class value, so that its entry is filed
    // there from the start and the row's own load only restores its attributes.
    std::set<int> used;
    loadingRows = true;
    for (const auto& row : rows) {
        int value = -1;
        // A row is skipped when its Value is missing, lies outside 0..255, or was already used by
        // an earlier row. Two saved rows with value 7 keep only the first.
        if (!row.second.mapGetInt("Value", &value) || value < 0 || value > kClassificationMaximum ||
            used.count(value) != 0) {
            LogVision(Tarn::Warn, QString("%1: saved row %2 has no valid or a repeated class value and was skipped.")
                     .arg(baseName)
                     .arg(row.first));
            continue;
        }
        used.insert(value);
        CreateClassificationItem(static_cast<uint32_t>(value), baseName + "999");
        // The last child is the new row, because InsertClassificationRow appends while loadingRows
        // is set.
        Property* created = childAt(numChildren() - 1);
        if (created != nullptr) {
            created->load(row.second);
        }
        ++itemCount;
    }
    // Reset before returning so that later Add clicks insert by class value again.
    loadingRows = false;
    SetName();
}

void BaseSettingProperty::ClearSettingClassificationItems()
{
    // Tree rows are removed and the count reset first; the subclass then clears its own table
    // entries.
    removeChildren();
    itemCount = 0;
    CleanIppClassifications();
}

} // namespace tarnview
