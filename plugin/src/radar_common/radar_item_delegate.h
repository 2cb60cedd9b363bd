#ifndef TARNVIEW_RADAR_COMMON_RADAR_ITEM_DELEGATE_H
#define TARNVIEW_RADAR_COMMON_RADAR_ITEM_DELEGATE_H

#include <map>

#include <QString>
#include <QStyledItemDelegate>

#include "radar_common/radar_settings.h"

namespace tarnview {

struct DetectRange {
    float min;
    float max;
};

struct TrackRange {
    float min;
    float max;
};

// Paints a cell of the detection table whose shown value lies outside its field's range with
// a light red background and red centred text; every other cell as usual. The bounds are
// those of the default settings record, not of a display's live record.
class RadarDetectItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RadarDetectItemDelegate(QObject* parent = nullptr);

    // True when `name` has a range and `value` lies outside it or is not finite (a NaN or an
    // infinite value never lies in a range).
    bool IsDataInvalid(const QString& name, float value) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RadarDetectSettings settings;
    std::map<QString, DetectRange> ranges;
};

// The same for the track table.
class RadarTrackItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RadarTrackItemDelegate(QObject* parent = nullptr);

    bool IsDataInvalid(const QString& name, float value) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RadarTrackSettings settings;
    std::map<QString, TrackRange> ranges;
};

}  // namespace tarnview

#endif
