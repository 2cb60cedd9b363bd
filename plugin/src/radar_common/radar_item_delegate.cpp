#include "radar_common/radar_item_delegate.h"

#include <cmath>

#include <QColor>
#include <QPainter>

namespace tarnview {

namespace {

template <class Range>
bool OutOfRange(const std::map<QString, Range>& ranges, const QString& name, float value)
{
    const auto it = ranges.find(name);
    if (it == ranges.end()) {
        return false;
    }
    if (!std::isfinite(value)) {
        return true;
    }
    return it->second.min > value || value > it->second.max;
}

// The shown text read back as a number (0 when it is none), the column's header text.
void ReadCell(const QModelIndex& index, QString& text, float& value, QString& name)
{
    text = index.data(Qt::DisplayRole).toString();
    bool ok = false;
    const double number = text.toDouble(&ok);
    value = ok ? static_cast<float>(number) : 0.0F;
    name = index.model() != nullptr
               ? index.model()->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString()
               : QString();
}

void PaintMarked(QPainter* painter, const QStyleOptionViewItem& option, const QString& text)
{
    painter->save();
    painter->fillRect(option.rect, QBrush(QColor("#FFF2F1")));
    painter->setPen(QColor("#EB6557"));
    painter->drawText(option.rect, Qt::AlignHCenter | Qt::AlignVCenter, text);
    painter->restore();
}

}  // namespace

RadarDetectItemDelegate::RadarDetectItemDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    ranges.emplace("x", DetectRange{settings.xMin, settings.xMax});
    ranges.emplace("y", DetectRange{settings.yMin, settings.yMax});
    ranges.emplace("vx", DetectRange{settings.vxMin, settings.vxMax});
    ranges.emplace("vy", DetectRange{settings.vyMin, settings.vyMax});
}

bool RadarDetectItemDelegate::IsDataInvalid(const QString& name, float value) const
{
    return OutOfRange(ranges, name, value);
}

void RadarDetectItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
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

RadarTrackItemDelegate::RadarTrackItemDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    ranges.emplace("x", TrackRange{settings.xMin, settings.xMax});
    ranges.emplace("y", TrackRange{settings.yMin, settings.yMax});
    ranges.emplace("vx", TrackRange{settings.vxMin, settings.vxMax});
    ranges.emplace("vy", TrackRange{settings.vyMin, settings.vyMax});
    ranges.emplace("ax", TrackRange{settings.axMin, settings.axMax});
    ranges.emplace("ay", TrackRange{settings.ayMin, settings.ayMax});
    ranges.emplace("length", TrackRange{settings.lengthMin, settings.lengthMax});
    ranges.emplace("width", TrackRange{settings.widthMin, settings.widthMax});
    ranges.emplace("height", TrackRange{settings.heightMin, settings.heightMax});
}

bool RadarTrackItemDelegate::IsDataInvalid(const QString& name, float value) const
{
    return OutOfRange(ranges, name, value);
}

void RadarTrackItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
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

}  // namespace tarnview
