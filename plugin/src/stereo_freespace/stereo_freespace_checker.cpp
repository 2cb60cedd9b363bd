/*
 * Checks StereoFreespace messages and reports each problem as a status entry on the display.
 * Message-level checks each pass their verdict to SetOrDelete, which sets an Error status under
 * the check's key or deletes it on a pass, so a fixed field loses its entry on the next message.
 * Cell-level checks instead accumulate in cellDataStatusRecord over all cells of a message: call
 * InitCellDataStatusRecord first, then IsInvalidCellData for each cell, then DeleteCellDataWarn to
 * turn the records into Warn statuses. Both groups run every check, so all failing fields are
 * reported at once.
 */
#include "stereo_freespace/stereo_freespace_checker.h"

#include <cmath>
#include <limits>

#include <rviz/display.h>

namespace tarnview {

namespace {

// Status keys of the message checks; each check sets or deletes only its own key, so every failing
// field gets a separate entry.
const QString kXStartAndXEndEqual = QStringLiteral("StereoFreespaceInfoXStartAndXEndEqual");
const QString kYStartAndYEndEqual = QStringLiteral("StereoFreespaceInfoYStartAndYEndEqual");
const QString kXResolution = QStringLiteral("StereoFreespaceInfoXResolution");
const QString kYResolution = QStringLiteral("StereoFreespaceInfoYResolution");
const QString kCellDataEmpty = QStringLiteral("StereoFreespaceCellDataEmpty");
const QString kXStart = QStringLiteral("StereoFreespaceInfoXStart");
const QString kXEnd = QStringLiteral("StereoFreespaceInfoXEnd");
const QString kYStart = QStringLiteral("StereoFreespaceInfoYStart");
const QString kYEnd = QStringLiteral("StereoFreespaceInfoYEnd");
const QString kCellDataSize = QStringLiteral("StereoFreespaceCellDataSize");
const QString kMaxXIndex = QStringLiteral("StereoFreespaceMaxXIndex");
const QString kMaxYIndex = QStringLiteral("StereoFreespaceMaxYIndex");

const QString kCellStatus = QStringLiteral("StereoFreespaceCellDataStatus");
const QString kCellProbability = QStringLiteral("StereoFreespaceCellDataProbability");
const QString kCellXIndex = QStringLiteral("StereoFreespaceCellDataXIndex");
const QString kCellYIndex = QStringLiteral("StereoFreespaceCellDataYIndex");

// %4 takes the field name; %1, %2 and %3 take the lower bound, the upper bound and the offending
// value.
const QString kRangeText = QStringLiteral(
    "The %4 attribute [%3] of the StereoFreespace data type is out of range. Adjust the value to ensure it is "
    "within [%1, %2].");
const QString kMaxIndexText = QStringLiteral(
    "Maximum value of the %4 attribute [%3] of the StereoFreespace data type is out of range. Adjust the value "
    "to ensure it is within [%1, %2].");

// The single-precision 1e-6, widened: the smallest extent a grid may have.
const double kMinExtent = static_cast<double>(1e-6F);
// Single-precision tolerance of the probability bounds.
const float kProbabilityEpsilon = 1.1920929e-7F;

// "The <field> attribute [value] ... within [low, high]." with the field filled in last,
// so that the texts are the documented ones with %1 %2 %3 replaced in this order.
QString RangeText(const QString& pattern, const QString& field, const QString& low, const QString& high,
                  const QString& value)
{
    // Puts the field in place of %4 by plain replacement, then the three-argument arg fills %1 to
    // %3 in one pass, so a value text holding a percent sign is not scanned again.
    return QString(pattern).replace(QStringLiteral("%4"), field).arg(low, high, value);
}

}  // namespace

// Only the names of the four cell records are set here; InitCellDataStatusRecord resets their
// flags and texts before each message's cells.
StereoFreespaceChecker::StereoFreespaceChecker(rviz::Display* display) : display(display)
{
    cellDataStatusRecord[kStatusCheck].name = kCellStatus;
    cellDataStatusRecord[kProbabilityCheck].name = kCellProbability;
    cellDataStatusRecord[kXIndexCheck].name = kCellXIndex;
    cellDataStatusRecord[kYIndexCheck].name = kCellYIndex;
}

// Cells needed from start to end, rounded up, whatever the direction: start 0, end 10.5,
// resolution 2 gives ceil(5.25) = 6. A non-finite resolution gives NaN; a resolution of 0 gives
// inf, or NaN when the extent is also 0.
double StereoFreespaceChecker::CellCount(double start, double end, double resolution)
{
    if (!std::isfinite(resolution)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::ceil(std::fabs(end - start) / resolution);
}

// True only for finite counts from 1 to limit; unlike IsCellCountInvalid, which lets 0 pass, an
// empty axis is not drawable.
bool StereoFreespaceChecker::IsDrawableCellCount(double count, double limit)
{
    return std::isfinite(count) && count >= 1.0 && count <= limit;
}

QString StereoFreespaceChecker::FloatingValue(double value) const
{
    // Fixed-point text of a double with the class's fieldWidth and precision, used for the values
    // printed in messages.
    return QString("%1").arg(value, fieldWidth, 'f', precision);
}

// Without a display nothing is shown or deleted; in every case the verdict comes back unchanged,
// so callers can chain it.
bool StereoFreespaceChecker::SetOrDelete(bool failed, const QString& name, const QString& text)
{
    if (display == nullptr) {
        return failed;
    }
    if (failed) {
        display->setStatus(rviz::StatusProperty::Error, name, text);
    } else {
        display->deleteStatus(name);
    }
    return failed;
}

bool StereoFreespaceChecker::IsInvalidStereoFreespaceData(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    // A null message is invalid and leaves every status as it was.
    if (!message) {
        return true;
    }
    // Each check is called before the ||, so it always runs: every field's status is set or
    // cleared on each message, even after an earlier failure.
    bool invalid = false;
    invalid = IsInfoXStartAndXEndEqualInvalid(message) || invalid;
    invalid = IsInfoYStartAndYEndEqualInvalid(message) || invalid;
    invalid = IsInfoXResolutionInvalid(message) || invalid;
    invalid = IsInfoYResolutionInvalid(message) || invalid;
    invalid = IsCellDataEmptyInvalid(message) || invalid;
    invalid = IsInfoXStartInvalid(message) || invalid;
    invalid = IsInfoXEndInvalid(message) || invalid;
    invalid = IsInfoYStartInvalid(message) || invalid;
    invalid = IsInfoYEndInvalid(message) || invalid;
    invalid = IsCellDataSizeInvalid(message) || invalid;
    invalid = IsCellDataMaxXIndexInvalid(message) || invalid;
    invalid = IsCellDataMaxYIndexInvalid(message) || invalid;
    return invalid;
}

bool StereoFreespaceChecker::IsInfoXStartAndXEndEqualInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    // Extents under kMinExtent count as equal, e.g. xStart 2.0 with xEnd 2.0000005. A NaN bound
    // makes the comparison false, so it passes here and falls to the coordinate check.
    const bool failed = std::fabs(message->info.xStart - message->info.xEnd) < kMinExtent;
    return SetOrDelete(failed, kXStartAndXEndEqual,
                       QStringLiteral("The values of xStart and xEnd under StereoFreespace must be different. "
                                      "Otherwise, the freespace area cannot be formed. "));
}

bool StereoFreespaceChecker::IsInfoYStartAndYEndEqualInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    const bool failed = std::fabs(message->info.yStart - message->info.yEnd) < kMinExtent;
    return SetOrDelete(failed, kYStartAndYEndEqual,
                       QStringLiteral("The values of yStart and yEnd under StereoFreespace must be different. "
                                      "Otherwise, the freespace area cannot be formed."));
}

// Only a resolution of 0 or less fails here; one that is not a finite number passes and
// leaves the message to the cell count check of its axis, which refuses its count.
bool StereoFreespaceChecker::IsInfoXResolutionInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    const double resolution = message->info.xResolution;
    const bool failed = resolution <= 0.0;
    return SetOrDelete(failed, kXResolution,
                       QStringLiteral("The value of xResolution under StereoFreespace must be greater than 0."));
}

bool StereoFreespaceChecker::IsInfoYResolutionInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    const double resolution = message->info.yResolution;
    const bool failed = resolution <= 0.0;
    return SetOrDelete(failed, kYResolution,
                       QStringLiteral("The value of yResolution under StereoFreespace must be greater than 0."));
}

bool StereoFreespaceChecker::IsCellDataEmptyInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    // Only an empty list fails here; IsCellDataSizeInvalid judges only the upper bound.
    return SetOrDelete(message->cellData.empty(), kCellDataEmpty,
                       QStringLiteral("The cellData field under StereoFreespace must not be empty. Otherwise, "
                                      "freespace information cannot be displayed. "));
}

// Range check shared by the four start and end checks: bounds print with six significant digits,
// the value through FloatingValue, and a pass clears the status.
bool StereoFreespaceChecker::IsCoordinateInvalid(double value, const QString& name, const QString& field)
{
    // Written so that NaN fails.
    const bool failed = !(value >= -kCoordinateLimit && value <= kCoordinateLimit);
    if (!failed) {
        return SetOrDelete(false, name, QString());
    }
    return SetOrDelete(true, name,
                       RangeText(kRangeText, field, QString::number(-kCoordinateLimit, 'g', 6),
                                 QString::number(kCoordinateLimit, 'g', 6), FloatingValue(value)));
}

bool StereoFreespaceChecker::IsInfoXStartInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    // Each coordinate reports under its own key, so a bad xStart and a bad xEnd show as two
    // entries.
    return IsCoordinateInvalid(message->info.xStart, kXStart, QStringLiteral("xStart"));
}

bool StereoFreespaceChecker::IsInfoXEndInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    return IsCoordinateInvalid(message->info.xEnd, kXEnd, QStringLiteral("xEnd"));
}

bool StereoFreespaceChecker::IsInfoYStartInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    return IsCoordinateInvalid(message->info.yStart, kYStart, QStringLiteral("yStart"));
}

bool StereoFreespaceChecker::IsInfoYEndInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    return IsCoordinateInvalid(message->info.yEnd, kYEnd, QStringLiteral("yEnd"));
}

bool StereoFreespaceChecker::IsCellDataSizeInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    const std::size_t size = message->cellData.size();
    // A list of exactly kMaxCellDataSize entries passes; one more fails.
    const bool failed = size > static_cast<std::size_t>(kMaxCellDataSize);
    if (!failed) {
        return SetOrDelete(false, kCellDataSize, QString());
    }
    return SetOrDelete(true, kCellDataSize,
                       RangeText(kRangeText, QStringLiteral("cellData.size()"), QStringLiteral("0"),
                                 QStringLiteral("500000"), QString::number(static_cast<qulonglong>(size))));
}

// Refuses counts outside 0 to limit, which covers the negative, infinite and NaN counts CellCount
// can return.
bool StereoFreespaceChecker::IsCellCountInvalid(double count, double limit, const QString& name, const QString& axis)
{
    // A count of 0 (start equal to end) lies within the range: the extent check of that
    // axis reports such a grid. NaN fails.
    if (count >= 0.0 && count <= limit) {
        return SetOrDelete(false, name, QString());
    }
    // The count is printed from the double itself ("nan", "inf" or its whole-number
    // text): it is never converted to an integer type outside the drawable range.
    const QString value = std::isfinite(count) ? QString::number(count, 'f', 0) : QString::number(count);
    return SetOrDelete(true, name,
                       RangeText(kMaxIndexText, axis, QStringLiteral("0"), QString::number(limit, 'f', 0), value));
}

bool StereoFreespaceChecker::IsCellDataMaxXIndexInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    // Cell count along x, e.g. xStart -5, xEnd 5, xResolution 0.3 gives ceil(33.3) = 34, checked
    // against kMaxCellCountX.
    const auto& info = message->info;
    return IsCellCountInvalid(CellCount(info.xStart, info.xEnd, info.xResolution), kMaxCellCountX, kMaxXIndex,
                              QStringLiteral("xIndex"));
}

bool StereoFreespaceChecker::IsCellDataMaxYIndexInvalid(const tarn_msgs::StereoFreespace::ConstPtr& message)
{
    const auto& info = message->info;
    // The same for y, against kMaxCellCountY and reported under kMaxYIndex.
    return IsCellCountInvalid(CellCount(info.yStart, info.yEnd, info.yResolution), kMaxCellCountY, kMaxYIndex,
                              QStringLiteral("yIndex"));
}

// Must run before the cells of each message: records only ever turn failed, so without this reset
// one bad cell would keep its warning on every later message.
void StereoFreespaceChecker::InitCellDataStatusRecord()
{
    for (CellCheckRecord& record : cellDataStatusRecord) {
        record.failed = false;
        record.text.clear();
    }
}

// Runs all four checks, each before the ||, so every record sees every cell. As the records are
// sticky, the result is true when this cell or any cell since the last reset failed a check.
bool StereoFreespaceChecker::IsInvalidCellData(const tarn_msgs::StereoFreespaceCell& cell, uint32_t maxXIndex,
                                               uint32_t maxYIndex)
{
    bool invalid = false;
    invalid = IsCellDataStatusInvalid(cell) || invalid;
    invalid = IsCellDataProbabilityInvalid(cell) || invalid;
    invalid = IsCellDataXIndexInvalid(cell, maxXIndex) || invalid;
    invalid = IsCellDataYIndexInvalid(cell, maxYIndex) || invalid;
    return invalid;
}

// Call after the last cell: each failed record becomes a Warn status with its stored text, and
// each passing one removes its earlier warning.
void StereoFreespaceChecker::DeleteCellDataWarn()
{
    if (display == nullptr) {
        return;
    }
    for (const CellCheckRecord& record : cellDataStatusRecord) {
        if (record.failed) {
            display->setStatus(rviz::StatusProperty::Warn, record.name, record.text);
        } else {
            display->deleteStatus(record.name);
        }
    }
}

// A pass changes nothing, so a failure stays until the next reset, and a later failure replaces
// the text. Returns the record's flag, not this cell's verdict.
bool StereoFreespaceChecker::RecordCellFailure(bool failed, CellCheck check, const QString& text)
{
    CellCheckRecord& record = cellDataStatusRecord[check];
    if (failed) {
        record.text = text;
        record.failed = true;
    }
    return record.failed;
}

bool StereoFreespaceChecker::IsCellDataStatusInvalid(const tarn_msgs::StereoFreespaceCell& cell)
{
    // Valid statuses are 0, 1 and 2; status 3 is reported as [3] outside [0, 2].
    const bool failed = cell.status > 2;
    return RecordCellFailure(failed, kStatusCheck,
                             failed ? RangeText(kRangeText, QStringLiteral("status"), QStringLiteral("0"),
                                                QStringLiteral("2"), QString::number(cell.status))
                                    : QString());
}

bool StereoFreespaceChecker::IsCellDataProbabilityInvalid(const tarn_msgs::StereoFreespaceCell& cell)
{
    const float probability = cell.probability;
    // Compared in single precision; NaN fails.
    const bool failed = !(probability > -kProbabilityEpsilon && probability < 1.0F + kProbabilityEpsilon);
    // The range is just wider than 0 to 1 by the epsilon on each side: 0 and 1 pass, while -0.001
    // and 1.001 fail.
    return RecordCellFailure(
        failed, kProbabilityCheck,
        failed ? RangeText(kRangeText, QStringLiteral("probability"), QString::number(0.0, 'g', 6),
                           QString::number(1.0, 'g', 6), FloatingValue(static_cast<double>(probability)))
               : QString());
}

bool StereoFreespaceChecker::IsCellDataXIndexInvalid(const tarn_msgs::StereoFreespaceCell& cell, uint32_t maxXIndex)
{
    // The bound itself is allowed: with maxXIndex 99, xIndex 99 passes and 100 fails.
    const bool failed = cell.xIndex > maxXIndex;
    return RecordCellFailure(failed, kXIndexCheck,
                             failed ? RangeText(kRangeText, QStringLiteral("xIndex"), QStringLiteral("0"),
                                                QString::number(maxXIndex), QString::number(cell.xIndex))
                                    : QString());
}

bool StereoFreespaceChecker::IsCellDataYIndexInvalid(const tarn_msgs::StereoFreespaceCell& cell, uint32_t maxYIndex)
{
    // Same rule for yIndex against maxYIndex.
    const bool failed = cell.yIndex > maxYIndex;
    return RecordCellFailure(failed, kYIndexCheck,
                             failed ? RangeText(kRangeText, QStringLiteral("yIndex"), QStringLiteral("0"),
                                                QString::number(maxYIndex), QString::number(cell.yIndex))
                                    : QString());
}

}  // namespace tarnview
