#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_DELEGATE_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_DELEGATE_H

#include <QColor>
#include <QItemDelegate>
#include <QJsonObject>

namespace tarnview {

// Paints a row of the topic or field tree of the "Show in Panel" dialog: check box, the
// item's name and its type in smaller grey behind it, 28 pixels high, a light orange
// background when selected. Disabled and unsupported items get check boxes of their own
// look; the definition state reaches drawCheck through MsgDefinitionHelper, since Qt hands
// that step only a Qt check state. GUI thread only: one row is painted at a time.
class MsgDefinitionDelegate : public QItemDelegate {
    Q_OBJECT

public:
    MsgDefinitionDelegate(QObject* parent, bool isTopicTree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void DrawSelection(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                       QRect& rect) const;
    void DrawText(QPainter* painter, QJsonObject& item, QRect& rect) const;

protected:
    void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   Qt::CheckState state) const override;

private:
    const bool isTopicTree;  // the topic tree's check boxes sit 4 pixels further right
    const QColor selectedColor {255, 207, 179};
    const int typeTextGray = 153;
    const int textSpacing = 7;
    const int typeTextHeight = 15;
    const int typeFontSize = 10;
    const int nameFontSize = 12;
    const int nameTextGray = 51;
    // Neither text may cross this x coordinate of the view without being elided.
    const int textRightLimit = 334;
    const int typeElideWidth = 20;
    const int nameElideMargin = 70;
};

}  // namespace tarnview

#endif
