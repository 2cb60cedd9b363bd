/*
 * Paints rows of the definition dialog's topic and field trees. paint records the row's check
 * state in MsgDefinitionHelper before the base paint, because the base paint calls the overridden
 * drawCheck, which reads that state back to choose the disabled look. It then draws a separator,
 * the selection background with the check box again, and the name and type. Both name and type
 * come from a JSON object in the display role and are elided near textRightLimit.
 */
#include "msg_viewer_panel/definition/msg_definition_delegate.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

#include "msg_viewer_panel/definition/msg_definition_helper.h"
#include "msg_viewer_panel/definition/msg_definition_types.h"

namespace tarnview {

namespace {
// Every row gets this height whatever the base delegate suggests; the check box and text offsets
// below are placed within it.
const int kRowHeight = 28;
const QColor kSeparatorColor(230, 230, 230);
const QColor kDisabledBorder(194, 194, 194);
const QColor kDisabledFill(237, 234, 229);
}  // namespace

MsgDefinitionDelegate::MsgDefinitionDelegate(QObject* parent, bool isTopicTree)
    : QItemDelegate(parent), isTopicTree(isTopicTree)
{
}

void MsgDefinitionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    if (painter == nullptr) {
        return;
    }
    // Must come before QItemDelegate::paint, whose call to drawCheck reads this state.
    MsgDefinitionHelper::Get()->SaveItemCheckState(index);
    QItemDelegate::paint(painter, option, index);

    QRect rect = option.rect;
    painter->save();
    painter->setPen(kSeparatorColor);
    painter->drawLine(rect.left(), rect.bottom(), rect.right() + 1, rect.bottom());
    painter->restore();
    // The selection fill covers the box the base paint drew, so DrawSelection draws the check box
    // again on top.
    DrawSelection(painter, option, index, rect);

    rect = option.rect;
    int indent = 0;
    // The indent is chosen by object name: 30 px for topicDelegate, 24 px for fieldDelegate, none
    // otherwise.
    if (objectName() == "topicDelegate") {
        indent = 30;
    } else if (objectName() == "fieldDelegate") {
        indent = 24;
    }
    rect.setLeft(rect.left() + indent);
    rect.setTop(rect.top() + 7);

    painter->save();
    painter->setPen(QColor(nameTextGray, nameTextGray, nameTextGray));
    QFont font("Ubuntu", nameFontSize, QFont::Normal, false);
    font.setPixelSize(nameFontSize);
    painter->setFont(font);
    const QFontMetrics nameMetrics = painter->fontMetrics();

    QJsonObject item = index.data(Qt::DisplayRole).toJsonObject();
    int nameWidth = 0;
    const QJsonValue nameValue = item.value("name");
    if (nameValue.isString()) {
        const QString name = nameValue.toString();
        nameWidth = nameMetrics.boundingRect(name).width();
        // The row's left edge already holds the indent; it is counted once more on purpose.
        const bool fits = rect.left() + indent + nameWidth + textSpacing <= textRightLimit;
        // Example: with the row starting at 0 in the topic tree, rect.left() is 30, so the name
        // fits when 60 + nameWidth + textSpacing stays within textRightLimit. Otherwise it is
        // elided to textRightLimit - nameElideMargin wide, a width that does not shrink with the
        // indent.
        const QString shown =
            fits ? name : nameMetrics.elidedText(name, Qt::ElideRight, textRightLimit - nameElideMargin);
        painter->drawText(QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), rect.bottom())), shown,
                          QTextOption());
    }

    // The type starts after the full name's measured width plus textSpacing, one pixel higher. Its
    // box is typeTextHeight tall because QRect's bottom is inclusive.
    rect.setLeft(rect.left() + nameWidth + textSpacing);
    rect.setTop(rect.top() - 1);
    rect.setBottom(rect.top() + typeTextHeight - 1);
    painter->setPen(QColor(typeTextGray, typeTextGray, typeTextGray));
    font.setPixelSize(typeFontSize);
    font.setFamily("PingFangSC-Medium");
    painter->setFont(font);
    DrawText(painter, item, rect);
    painter->restore();
}

QSize MsgDefinitionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

// The type is elided to the fixed typeElideWidth once its right edge would pass textRightLimit;
// NoWrap keeps it on one line.
void MsgDefinitionDelegate::DrawText(QPainter* painter, QJsonObject& item, QRect& rect) const
{
    const QJsonValue typeValue = item.value("type");
    if (painter == nullptr || !typeValue.isString()) {
        return;
    }
    const QString type = typeValue.toString();
    const QFontMetrics metrics = painter->fontMetrics();
    const int width = metrics.boundingRect(type).width();
    const QString shown =
        rect.left() + width <= textRightLimit ? type : metrics.elidedText(type, Qt::ElideRight, typeElideWidth);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    painter->drawText(QRectF(rect), shown, textOption);
}

void MsgDefinitionDelegate::DrawSelection(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index, QRect& rect) const
{
    if (painter == nullptr || !(option.state & QStyle::State_Selected)) {
        return;
    }
    painter->fillRect(rect, selectedColor);
    // Corners are inclusive, so the box is 16 by 16 px, placed 3 px in and 6 px down from the
    // row's corner.
    const QRect box(QPoint(rect.left() + 3, rect.top() + 6), QPoint(rect.left() + 18, rect.top() + 21));
    const int state = index.model() != nullptr ? index.data(Qt::CheckStateRole).toInt() : 0;
    drawCheck(painter, option, box, static_cast<Qt::CheckState>(state));
}

void MsgDefinitionDelegate::drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                      Qt::CheckState state) const
{
    if (painter == nullptr) {
        return;
    }
    QRect box = rect;
    if (isTopicTree) {
        box.translate(4, 0);
    }
    const int remembered = MsgDefinitionHelper::Get()->GetItemCheckState();
    // A remembered state outside Unchecked through Unsupported draws no box at all.
    if (remembered < Unchecked || remembered > Unsupported) {
        return;
    }
    QItemDelegate::drawCheck(painter, option, box, state);
    // Enabled states keep the base drawing, while the disabled states and Unsupported get a grey
    // overlay.
    if (remembered < DisabledUnchecked) {
        return;
    }
    painter->save();
    // Drawn without antialiasing: the frame keeps its exact grey.
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Checked and partial boxes keep their mark under a 2 px grey frame. An unchecked disabled
    // box, and Unsupported, which arrives as Qt::Unchecked, is filled and framed at 1 px.
    if (state == Qt::PartiallyChecked || state == Qt::Checked) {
        painter->setPen(QPen(kDisabledBorder, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 1.0, 1.0, Qt::AbsoluteSize);
    } else {
        painter->fillRect(box, kDisabledFill);
        painter->setPen(QPen(kDisabledBorder, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 1.0, 1.0, Qt::AbsoluteSize);
    }
    painter->restore();
}

}  // namespace tarnview
