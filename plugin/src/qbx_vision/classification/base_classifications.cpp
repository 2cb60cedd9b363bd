/*
 * Implements one row of a classification group. Initialize creates the row's int value child,
 * limited to 0..255, and its colour child. setValue checks an edited row text and hands its fields
 * to the subclass through ChangeContentValue. paint draws a colour square and the row text. The
 * editor's Remove button emits DeletedClassification with the value child's current value, and
 * then the row schedules its own deletion. Until Initialize runs, paint falls back to black, the
 * editor to a default QColor and the delete index to 0.
 */
#include "qbx_vision/classification/base_classifications.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <rviz/config.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/property_tree_model.h>

#include "common/plugin_helpers.h"
#include "qbx_vision/classification/classification_editors.h"

namespace tarnview {

namespace {
constexpr int kMaximumShownCharacters = 20;
} // namespace

// Counts grapheme boundaries and remembers the position of the 20th. Only when a 21st exists does
// it return the first 20 plus "...", so a text of exactly 20 graphemes comes back whole, and 25
// letters give 20 letters and "...".
QString CutClassificationText(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    int cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++characters;
        if (characters == kMaximumShownCharacters) {
            cut = finder.position();
        } else if (characters > kMaximumShownCharacters) {
            return text.left(cut) + "...";
        }
    }
    return text;
}

BaseClassifications::BaseClassifications(const QString& name, const QVariant& defaultValue,
                                         const QString& description, rviz::Property* parent)
    : rviz::Property(name, defaultValue, description, parent)
{
}

BaseClassifications::~BaseClassifications() = default;

// Call once after construction. Both children are created with this row as their rviz parent,
// which makes them appear under the row in the tree.
void BaseClassifications::Initialize(const uint32_t& value, const QColor& color)
{
    valueProperty = new ClassificationValueProperty(QString(), static_cast<int>(value), QString(), this);
    // Read before the range applies: a value above 255 is kept as the row's key.
    classificationValue = static_cast<uint32_t>(valueProperty->getInt());
    valueProperty->setMin(0);
    valueProperty->setMax(kClassificationMaximum);
    colorProperty = new rviz::ColorProperty(QString(), color, QString(), this);
}

void BaseClassifications::SetPropertyValueString(const QString& text)
{
    propertyValueString = text;
}

void BaseClassifications::AssignRowText(const QString& text)
{
    value_ = text;
    SetPropertyValueString(text);
    // model_ is null while the row is not attached to a tree model, so then there is no cell to
    // repaint.
    if (model_ != nullptr) {
        model_->emitDataChanged(this);
    }
}

bool BaseClassifications::setValue(const QVariant& value)
{
    // Comparing with the current text first means that re-committing an unchanged editor text
    // skips parsing.
    if (value == value_) {
        return true;
    }
    // With contentCount 2, "3, truck" gives two parts and passes, "3," gives "3" and "" and fails
    // the blank check, and "3" alone fails the count check.
    const QStringList parts = value.toString().split(",", Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != contentCount) {
        return false;
    }
    for (const QString& part : parts) {
        if (part.trimmed().isEmpty()) {
            return false;
        }
    }
    ChangeContentValue(parts);
    return true;
}

bool BaseClassifications::paint(QPainter* painter, const QStyleOptionViewItem& option) const
{
    painter->save();
    QRect rect = option.rect;
    QColor swatch = colorProperty != nullptr ? colorProperty->getColor() : QColor(Qt::black);
    QColor textColor(0, 0, 0, 255);
    painter->setPen(textColor);
    if (!(getViewFlags(0) & Qt::ItemIsEnabled)) {
        swatch = QColor(200, 200, 200, 255);
        textColor = QColor(200, 200, 200, 255);
        painter->setPen(QColor(Qt::lightGray));
    }
    ClassificationEditors::PaintColorImage(*painter, rect, swatch);
    painter->setPen(textColor);
    // The text starts right of the swatch: bottom minus top (19 for a 20-px-high cell) plus 4. A
    // cell starting at x=0 therefore puts the text at x=23.
    rect.setLeft(rect.left() + (rect.bottom() - rect.top()) + 4);
    rect.setTop(rect.top() + 1);
    painter->drawText(QRect(rect.left(), rect.top(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1),
                      propertyValueString, QTextOption());
    painter->restore();
    return true;
}

QWidget* BaseClassifications::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/)
{
    auto* editor = new ClassificationEditors(parent, colorProperty != nullptr ? colorProperty->getColor() : QColor());
    editor->setFrame(false);
    // The button is connected to the row, not to the editor, so the click reaches the row that
    // owns the data even though the view owns the editor widget.
    connect(editor->button(), &QPushButton::clicked, this, &BaseClassifications::OnDeleteButtonClick);
    return editor;
}

void BaseClassifications::save(rviz::Config config) const
{
    OverwritePropertySave(this, config, value_);
}

void BaseClassifications::OnDeleteButtonClick()
{
    // The index comes from the value child as it is now, not from classificationValue. deleteLater
    // defers destruction to the event loop, so the signal's receivers and this handler finish on a
    // live object.
    const uint32_t index = valueProperty != nullptr ? static_cast<uint32_t>(valueProperty->getInt()) : 0;
    Q_EMIT DeletedClassification(index);
    deleteLater();
}

} // namespace tarnview
