#ifndef TARNVIEW_RADAR_COMMON_RADAR_ITEM_DELEGATE_H
#define TARNVIEW_RADAR_COMMON_RADAR_ITEM_DELEGATE_H

#include <map>

#include <QString>
#include <QStyledItemDelegate>

#include "radar_common/radar_settings.h"

namespace tarnview {

// Paints a cell of a radar table whose shown value lies outside its field's range with a
// light red background and red centred text; every other cell as usual. The bounds are
// those of the default settings record, not of a display's live record.
class RadarItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // True when `name` has a range and `value` lies outside it or is not finite (a NaN or an
    // infinite value never lies in a range).
    bool IsDataInvalid(const QString& name, float value) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    RadarItemDelegate(std::map<QString, RadarRange> ranges, QObject* parent);

private:
    std::map<QString, RadarRange> ranges;  // column header -> accepted values
};

// The delegate of the detection table.
class RadarDetectItemDelegate : public RadarItemDelegate {
    Q_OBJECT
public:
    explicit RadarDetectItemDelegate(QObject* parent = nullptr);
};

// The same for the track table.
class RadarTrackItemDelegate : public RadarItemDelegate {
    Q_OBJECT
public:
    explicit RadarTrackItemDelegate(QObject* parent = nullptr);
};

}  // namespace tarnview

#endif
