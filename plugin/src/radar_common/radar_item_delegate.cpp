/*
 * Marks radar table cells whose values lie outside their field's range. Each subclass builds a map
 * from column header to range, taken from a default-constructed settings record. On paint, the
 * cell text is parsed to a number and its header is looked up in that map. Out-of-range or
 * non-finite values get the marked look; all other cells are painted as usual.
 */
#include "radar_common/radar_item_delegate.h"

#include <cmath>
#include <utility>

#include <QColor>
#include <QPainter>

namespace tarnview {

namespace {

// The shown text read back as a number (0 when it is none), the column's header text.
void ReadCell(const QModelIndex& index, QString& text, float& value, QString& name)
{
    text = index.data(Qt::DisplayRole).toString();
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Text that does not parse becomes 0, and 0 lies in every listed range, so blank cells are
    // never marked.
    value = ok ? static_cast<float>(number) : 0.0F;
    name = index.model() != nullptr
               ? index.model()->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString()
               : QString();
}

void PaintMarked(QPainter* painter, const QStyleOptionViewItem& option, const QString& text)
{
    // The painter state is saved and restored so that this pen and brush do not carry over to
    // later cells.
    painter->save();
    painter->fillRect(option.rect, QBrush(QColor("#FFF2F1")));
    painter->setPen(QColor("#EB6557"));
    painter->drawText(option.rect, Qt::AlignHCenter | Qt::AlignVCenter, text);
    painter->restore();
}

std::map<QString, RadarRange> DetectRanges()
{
    const RadarDetectSettings s;
    return {{"x", s.xRange}, {"y", s.yRange}, {"vx", s.vxRange}, {"vy", s.vyRange}};
}

std::map<QString, RadarRange> TrackRanges()
{
    const RadarTrackSettings s;
    // No zRange entry is listed; the track table has no z column.
    return {{"x", s.xRange},           {"y", s.yRange},         {"vx", s.vxRange},
            {"vy", s.vyRange},         {"ax", s.axRange},       {"ay", s.ayRange},
            {"length", s.lengthRange}, {"width", s.widthRange}, {"height", s.heightRange}};
}

}  // namespace

RadarItemDelegate::RadarItemDelegate(std::map<QString, RadarRange> ranges, QObject* parent)
    : QStyledItemDelegate(parent), ranges(std::move(ranges))
{
}

bool RadarItemDelegate::IsDataInvalid(const QString& name, float value) const
{
    const auto it = ranges.find(name);
    if (it == ranges.end()) {
        // Columns with no range, such as id, rcs and snr, are never marked.
        return false;
    }
    // NaN fails both comparisons below, so without this check it would count as in range.
    if (!std::isfinite(value)) {
        return true;
    }
    // Both bounds are inclusive, e.g. a detection vy of 64 is not marked, but 64.5 is.
    return it->second.min > value || value > it->second.max;
}

void RadarItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QString text;
    QString name;
    float value = 0.0F;
    ReadCell(index, text, value, name);
    if (IsDataInvalid(name, value)) {
        PaintMarked(painter, option, text);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

// Built without a parent here; the widget reparents it to the table.
RadarDetectItemDelegate::RadarDetectItemDelegate(QObject* parent) : RadarItemDelegate(DetectRanges(), parent) {}

RadarTrackItemDelegate::RadarTrackItemDelegate(QObject* parent) : RadarItemDelegate(TrackRanges(), parent) {}

}  // namespace tarnview
