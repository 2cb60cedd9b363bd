/*
 * Draws the markers of a visualization_msgs MarkerArray onto a BGRA image with OpenCV, choosing
 * each marker's drawer from a table keyed by marker type. DrawMarkerArray checks the frame id
 * first and removes the previous per-marker statuses. It then draws each marker in order and
 * records its index, so that every Report names that entry. Each drawer checks point counts,
 * colours, scales and finiteness, and on the first failure it reports a status on the marker
 * instead of drawing. Coordinates are clamped into the coordinate range before they reach OpenCV,
 * and only x and y of positions and points are used.
 */
#include "qbx_vision/pipeline/marker_array_utils.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace ImageUtils {
namespace {

using visualization_msgs::Marker;
using Level = rviz::StatusProperty::Level;

const QString kArrayName = "MarkerArray";
const QString kFrameIdText =
    "The frame_id of the Marker does not match that of the Image. Check whether the Marker frame_id is correctly "
    "set.";
const QString kScaleXYZero = "Scale contains 0.0 in x or y.";
const QString kNotFinite =
    "Current marker contains a coordinate or scale that is not a finite number. Check whether the marker is "
    "correctly set.";
const QString kNotDrawable = "Current marker cannot be drawn. Check whether the marker is correctly set.";
// Half extent, for rectangles centred on their position.
constexpr double kHalf = 0.5;
// The tip length passed to cv::arrowedLine, as a fraction of the arrow's length.
constexpr double kArrowTip = 0.1;
// Text larger than this covers any picture many times over; beyond it OpenCV's
// fixed-point glyph coordinates would overflow.
constexpr double kMaxFontScale = 500.0;

// Truncation toward zero of a value kept within the coordinate range.
int Truncate(double value)
{
    // Clamping before the cast keeps the conversion to int defined for any finite value. The
    // fraction is dropped toward zero: 3.7 gives 3 and -3.7 gives -3.
    return static_cast<int>(std::min(std::max(value, -kCoordinateLimit), kCoordinateLimit));
}

cv::Point TruncatePoint(double x, double y)
{
    return cv::Point(Truncate(x), Truncate(y));
}

cv::Point TruncatePoint(const geometry_msgs::Point& point)
{
    return TruncatePoint(point.x, point.y);
}

int ValidMarkerThickness(int thickness)
{
    // A setting of 0 or below draws 1 pixel wide.
    return std::min(std::max(thickness, 1), kMaxThickness);
}

bool IsBlank(const std::string& text)
{
    // An empty string also counts as blank, since all_of holds on an empty range. The unsigned
    // char cast keeps isspace defined for bytes above 127.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

} // namespace

MarkerArrayUtils::MarkerArrayUtils(QObject* parent) : QObject(parent)
{
    using namespace std::placeholders;
    // Each entry binds this object, so the functions are valid only while it lives. A type missing
    // from the table is reported by DrawMarker.
    drawFunctions = {
        {Marker::ARROW, std::bind(&MarkerArrayUtils::DrawArrow, this, _1, _2, _3)},
        {Marker::CUBE, std::bind(&MarkerArrayUtils::DrawRectangle, this, _1, _2, _3)},
        {Marker::SPHERE, std::bind(&MarkerArrayUtils::DrawCircle, this, _1, _2, _3)},
        {Marker::LINE_STRIP, std::bind(&MarkerArrayUtils::DrawLineStrip, this, _1, _2, _3)},
        {Marker::LINE_LIST, std::bind(&MarkerArrayUtils::DrawLineList, this, _1, _2, _3)},
        {Marker::CUBE_LIST, std::bind(&MarkerArrayUtils::DrawRectangleList, this, _1, _2, _3)},
        {Marker::SPHERE_LIST, std::bind(&MarkerArrayUtils::DrawCircleList, this, _1, _2, _3)},
        {Marker::POINTS, std::bind(&MarkerArrayUtils::DrawPoints, this, _1, _2, _3)},
        {Marker::TEXT_VIEW_FACING, std::bind(&MarkerArrayUtils::DrawText, this, _1, _2, _3)},
        {Marker::TRIANGLE_LIST, std::bind(&MarkerArrayUtils::DrawTriangles, this, _1, _2, _3)},
    };
}

void MarkerArrayUtils::DrawMarkerArray(cv::Mat& image, const IppConfig& config,
                                       const visualization_msgs::MarkerArray& message, bool frameIdMatches)
{
    // A frame id mismatch draws nothing from the whole array.
    if (!CheckFrameId(frameIdMatches)) {
        return;
    }
    // Removes the statuses markers[0] through markers[currentMarkerIndex] left by the previous
    // array; the index then follows each marker drawn. An empty array removes the old statuses and
    // leaves the index unchanged.
    for (uint32_t i = 0; i <= currentMarkerIndex; ++i) {
        emit RemoveMarkerArrayStatus(QString("markers[%1]").arg(i));
    }
    for (std::size_t i = 0; i < message.markers.size(); ++i) {
        currentMarkerIndex = static_cast<uint32_t>(i);
        DrawMarker(image, config, message.markers[i]);
    }
}

bool MarkerArrayUtils::CheckFrameId(bool frameIdMatches) const
{
    // A mismatch leaves the warning in place until an array whose frame id matches removes it.
    if (frameIdMatches) {
        emit RemoveMarkerArrayStatus(kArrayName);
    } else {
        emit AddMarkerArrayStatus(rviz::StatusProperty::Warn, kArrayName, kFrameIdText);
    }
    return frameIdMatches;
}

void MarkerArrayUtils::DrawMarker(cv::Mat& image, const IppConfig& config, const Marker& marker)
{
    // Dispatches on marker.type. Report names the entry by currentMarkerIndex, which the caller
    // sets before each call.
    const auto function = drawFunctions.find(marker.type);
    if (function == drawFunctions.end()) {
        Report(rviz::StatusProperty::Error, QString("Current marker.type[%1] is not supported to draw.").arg(marker.type));
        return;
    }
    // The checks keep every value OpenCV refuses away from it; should one slip through
    // all the same, it costs this marker only, never the drawing thread.
    try {
        function->second(image, config, marker);
    } catch (const cv::Exception&) {
        Report(rviz::StatusProperty::Error, kNotDrawable);
    }
}

QString MarkerArrayUtils::CurrentEntryName() const
{
    return QString("markers[%1]").arg(currentMarkerIndex);
}

void MarkerArrayUtils::Report(Level level, const QString& text)
{
    emit AddMarkerArrayStatus(level, CurrentEntryName(), text);
}

cv::Scalar MarkerArrayUtils::ToColour(const std_msgs::ColorRGBA& colour) const
{
    // The components are reordered to B, G, R, A for the BGRA image, each scaled by colourScale.
    const auto scale = static_cast<float>(colourScale);
    return cv::Scalar(static_cast<double>(scale * colour.b), static_cast<double>(scale * colour.g),
                      static_cast<double>(scale * colour.r), static_cast<double>(scale * colour.a));
}

cv::Scalar MarkerArrayUtils::FigureColour(const Marker& marker, std::size_t index) const
{
    // Uses the per-point colour when colors has an entry for index, and the marker's single colour
    // otherwise.
    if (!marker.colors.empty() && index < marker.colors.size()) {
        return ToColour(marker.colors[index]);
    }
    return ToColour(marker.color);
}

void MarkerArrayUtils::EmitColorsNumberInvalidSignal(Level level, const Marker& marker)
{
    Report(level, QString("Number of colors[%1] doesn't match number of points[%2].")
                      .arg(static_cast<qulonglong>(marker.colors.size()))
                      .arg(static_cast<qulonglong>(marker.points.size())));
}

bool MarkerArrayUtils::CheckColors(const Marker& marker)
{
    // An empty colors list means one colour for all points; otherwise it needs exactly one entry
    // per point.
    if (marker.colors.empty() || marker.colors.size() == marker.points.size()) {
        return true;
    }
    EmitColorsNumberInvalidSignal(rviz::StatusProperty::Error, marker);
    return false;
}

bool MarkerArrayUtils::CheckFinite(const Marker& marker, bool usesPosition)
{
    // usesPosition adds the pose position to the scale values and point coordinates passed to
    // AllFinite. A single report covers any failure.
    bool finite = AllFinite({marker.scale.x, marker.scale.y, marker.scale.z});
    if (usesPosition) {
        finite = finite && AllFinite({marker.pose.position.x, marker.pose.position.y});
    }
    for (const geometry_msgs::Point& point : marker.points) {
        finite = finite && AllFinite({point.x, point.y});
    }
    if (!finite) {
        Report(rviz::StatusProperty::Error, kNotFinite);
    }
    return finite;
}

bool MarkerArrayUtils::CheckStroke(const Marker& marker, const char* typeName)
{
    // The stroke width is scale.x truncated toward zero, so 0.5 fails, 1.9 passes as 1 and 2.7
    // draws 2 wide.
    const double thickness = std::trunc(marker.scale.x);
    if (thickness >= 1.0 && thickness <= kMaxThickness) {
        return true;
    }
    Report(rviz::StatusProperty::Warn,
           QString("Scale.x should be between 1.0 and %1 for a %2 marker.").arg(kMaxThickness).arg(typeName));
    return false;
}

bool MarkerArrayUtils::CheckRadius(const Marker& marker, bool bothAxes, const char* typeName)
{
    // Refuses only negative radii; the callers catch zero beforehand. A value between -1 and 0
    // truncates to 0 and passes.
    const bool negative = std::trunc(marker.scale.x) < 0.0 || (bothAxes && std::trunc(marker.scale.y) < 0.0);
    if (!negative) {
        return true;
    }
    Report(rviz::StatusProperty::Warn, bothAxes
                                           ? QString("Scale contains a negative value in x or y for a %1 marker.").arg(typeName)
                                           : QString("Scale.x should not be negative for a %1 marker.").arg(typeName));
    return false;
}

void MarkerArrayUtils::FillRectangle(cv::Mat& image, double x, double y, const Marker& marker,
                                     const cv::Scalar& colour) const
{
    // The rectangle is centred on (x, y) and its full size is scale.x by scale.y. Example: centre
    // (100, 50) with scale 20 by 10 gives corners (90, 45) and (110, 55).
    const cv::Point first = TruncatePoint(x - marker.scale.x * kHalf, y - marker.scale.y * kHalf);
    const cv::Point second = TruncatePoint(x + marker.scale.x * kHalf, y + marker.scale.y * kHalf);
    cv::rectangle(image, first, second, colour, cv::FILLED, cv::LINE_8, 0);
}

void MarkerArrayUtils::FillEllipse(cv::Mat& image, double x, double y, const Marker& marker,
                                   const cv::Scalar& colour) const
{
    // cv::ellipse takes half-axes, so scale.x and scale.y act as radii here, unlike the full size
    // FillRectangle uses.
    const cv::Size axes(Truncate(marker.scale.x), Truncate(marker.scale.y));
    cv::ellipse(image, TruncatePoint(x, y), axes, 0.0, 0.0, static_cast<double>(fullCircle), colour, cv::FILLED,
                cv::LINE_8, 0);
}

void MarkerArrayUtils::DrawArrow(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    // The arrow runs from points[0] to points[1] and the pose is not used, which is why
    // CheckFinite is called without the position.
    if (marker.points.size() != 2) {
        Report(rviz::StatusProperty::Error, QString("The marker.points number should be 2, current is %1.")
                                                .arg(static_cast<qulonglong>(marker.points.size())));
        return;
    }
    if (marker.scale.x == 0.0) {
        Report(rviz::StatusProperty::Warn, "Scale.x should not be 0.0 for a ARROW marker.");
        return;
    }
    if (!CheckFinite(marker, false) || !CheckStroke(marker, "ARROW")) {
        return;
    }
    // scale.x truncated is the line thickness.
    cv::arrowedLine(image, TruncatePoint(marker.points[0]), TruncatePoint(marker.points[1]), ToColour(marker.color),
                    Truncate(marker.scale.x), cv::LINE_8, 0, kArrowTip);
}

void MarkerArrayUtils::DrawRectangle(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    if (marker.scale.x == 0.0 || marker.scale.y == 0.0) {
        Report(rviz::StatusProperty::Warn, kScaleXYZero);
        return;
    }
    if (!CheckFinite(marker, true)) {
        return;
    }
    // Centred on the pose position, with the marker's single colour.
    FillRectangle(image, marker.pose.position.x, marker.pose.position.y, marker, ToColour(marker.color));
}

void MarkerArrayUtils::DrawCircle(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    if (marker.scale.x == 0.0 || marker.scale.y == 0.0) {
        Report(rviz::StatusProperty::Warn, kScaleXYZero);
        return;
    }
    if (!CheckFinite(marker, true) || !CheckRadius(marker, true, "SPHERE")) {
        return;
    }
    FillEllipse(image, marker.pose.position.x, marker.pose.position.y, marker, ToColour(marker.color));
}

void MarkerArrayUtils::DrawLineStrip(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    if (marker.points.size() < 2) {
        Report(rviz::StatusProperty::Error, "At least two points are required for a LINE_STRIP marker.");
        return;
    }
    if (!CheckColors(marker)) {
        return;
    }
    if (marker.scale.x == 0.0) {
        Report(rviz::StatusProperty::Warn, "Scale.x should not be 0.0 for a LINE_STRIP marker.");
        return;
    }
    if (!CheckFinite(marker, false) || !CheckStroke(marker, "LINE_STRIP")) {
        return;
    }
    const int thickness = Truncate(marker.scale.x);
    // Segment i runs from point i-1 to point i and takes the colour of its end point i, so
    // colors[0] is never used.
    for (std::size_t i = 1; i < marker.points.size(); ++i) {
        cv::line(image, TruncatePoint(marker.points[i - 1]), TruncatePoint(marker.points[i]), FigureColour(marker, i),
                 thickness, cv::LINE_8, 0);
    }
}

void MarkerArrayUtils::DrawLineList(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    // The odd-count check runs first, so one point is reported as an odd count; only zero points
    // reach the empty check.
    if (marker.points.size() % 2 != 0) {
        Report(rviz::StatusProperty::Error,
               QString("Number of points should be a multiple of 2 for LINE_LIST marker, current is %1")
                   .arg(static_cast<qulonglong>(marker.points.size())));
        return;
    }
    if (marker.points.empty()) {
        Report(rviz::StatusProperty::Error, "Points should not be empty for specified marker type. At least two "
                                            "points are required for a LINE_LIST marker.");
        return;
    }
    if (marker.scale.x == 0.0) {
        Report(rviz::StatusProperty::Warn, "Scale.x should not be 0.0 for a LINE_LIST marker.");
        return;
    }
    if (!CheckColors(marker) || !CheckFinite(marker, false) || !CheckStroke(marker, "LINE_LIST")) {
        return;
    }
    const int thickness = Truncate(marker.scale.x);
    // Each pair of points is one segment, coloured by its first point.
    for (std::size_t i = 0; i + 1 < marker.points.size(); i += 2) {
        cv::line(image, TruncatePoint(marker.points[i]), TruncatePoint(marker.points[i + 1]), FigureColour(marker, i),
                 thickness, cv::LINE_8, 0);
    }
}

void MarkerArrayUtils::DrawRectangleList(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    if (marker.points.empty()) {
        Report(rviz::StatusProperty::Error, "Points should not be empty for specified marker type. At least one "
                                            "points are required for a CUBE_LIST marker.");
        return;
    }
    if (!CheckColors(marker)) {
        return;
    }
    if (marker.scale.y == 0.0 || marker.scale.x == 0.0) {
        Report(rviz::StatusProperty::Warn, kScaleXYZero);
        return;
    }
    if (!CheckFinite(marker, false)) {
        return;
    }
    // Each point is the centre of a rectangle of the marker's scale; the pose is ignored.
    for (std::size_t i = 0; i < marker.points.size(); ++i) {
        FillRectangle(image, marker.points[i].x, marker.points[i].y, marker, FigureColour(marker, i));
    }
}

void MarkerArrayUtils::DrawCircleList(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    if (marker.points.empty()) {
        Report(rviz::StatusProperty::Error, "Points should not be empty for specified marker type. At least one "
                                            "points are required for a CIRCLE_LIST marker.");
        return;
    }
    if (!CheckColors(marker)) {
        return;
    }
    if (marker.scale.x == 0.0 || marker.scale.y == 0.0) {
        Report(rviz::StatusProperty::Warn, kScaleXYZero);
        return;
    }
    if (!CheckFinite(marker, false) || !CheckRadius(marker, true, "SPHERE_LIST")) {
        return;
    }
    for (std::size_t i = 0; i < marker.points.size(); ++i) {
        // Each point is the centre of an ellipse with the marker's scale as half-axes.
        FillEllipse(image, marker.points[i].x, marker.points[i].y, marker, FigureColour(marker, i));
    }
}

void MarkerArrayUtils::DrawPoints(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    if (marker.points.empty()) {
        Report(rviz::StatusProperty::Error, "Points should not be empty for specified marker type.");
        return;
    }
    if (!CheckColors(marker)) {
        return;
    }
    if (marker.scale.x == 0.0) {
        Report(rviz::StatusProperty::Warn, "Scale.x should not be 0.0 for a POINTS marker.");
        return;
    }
    if (!CheckFinite(marker, false) || !CheckRadius(marker, false, "POINTS")) {
        return;
    }
    // scale.x truncated is the radius of every filled dot; scale.y is not checked.
    const int radius = Truncate(marker.scale.x);
    for (std::size_t i = 0; i < marker.points.size(); ++i) {
        cv::circle(image, TruncatePoint(marker.points[i]), radius, FigureColour(marker, i), cv::FILLED, cv::LINE_8, 0);
    }
}

void MarkerArrayUtils::DrawText(cv::Mat& image, const IppConfig& config, const Marker& marker)
{
    if (IsBlank(marker.text)) {
        Report(rviz::StatusProperty::Error, "Text is empty or only consists of whitespace.");
        return;
    }
    if (marker.scale.z == 0.0) {
        Report(rviz::StatusProperty::Warn, "Scale.z should not be 0.0 for a TEXT_VIEW_FACING marker.");
        return;
    }
    if (!CheckFinite(marker, true)) {
        return;
    }
    // scale.z, clamped to plus or minus kMaxFontScale, is the font scale. The thickness comes from
    // the configuration, not from the marker.
    const double fontScale = std::min(std::max(marker.scale.z, -kMaxFontScale), kMaxFontScale);
    const int thickness = ValidMarkerThickness(config.markerThickness);
    const cv::Scalar colour = ToColour(marker.color);
    const int x = Truncate(marker.pose.position.x);
    // 64-bit, so adding many row heights cannot overflow; the value is clamped to half the int
    // range when drawn.
    int64_t y = Truncate(marker.pose.position.y);
    for (const std::string& row : Split(marker.text, "\n")) {
        int baseline = 0;
        const cv::Size size = cv::getTextSize(row, cv::FONT_HERSHEY_DUPLEX, fontScale, thickness, &baseline);
        const int64_t rowHeight = static_cast<int64_t>(size.height) + baseline;
        // Each row's baseline goes one row height below the previous one, so the first row lies
        // fully below pose.position.y.
        y += rowHeight;
        // Rows that begin below the picture cannot be seen, nor can any after them.
        if (rowHeight > 0 && y - rowHeight > image.rows) {
            break;
        }
        cv::putText(image, row, cv::Point(x, static_cast<int>(std::min<int64_t>(std::max<int64_t>(y, INT32_MIN / 2), INT32_MAX / 2))),
                    cv::FONT_HERSHEY_DUPLEX, fontScale, colour, thickness, cv::LINE_AA);
    }
}

void MarkerArrayUtils::DrawTriangles(cv::Mat& image, const IppConfig& /*config*/, const Marker& marker)
{
    // The count check comes before the empty check, so only zero points reach the latter.
    if (marker.points.size() % 3 != 0) {
        Report(rviz::StatusProperty::Error,
               QString("Number of points should be a multiple of 3 for TRIANGLE_LIST marker, current is %1.")
                   .arg(static_cast<qulonglong>(marker.points.size())));
        return;
    }
    if (marker.points.empty()) {
        Report(rviz::StatusProperty::Error, "Points should not be empty for specified marker type. At least three "
                                            "points are required for a TRIANGLE_LIST marker.");
        return;
    }
    if (!CheckColors(marker) || !CheckFinite(marker, false)) {
        return;
    }
    // Each consecutive triple of points is one filled triangle, coloured by its first point.
    for (std::size_t i = 0; i + 2 < marker.points.size(); i += 3) {
        const cv::Point triangle[3] = {TruncatePoint(marker.points[i]), TruncatePoint(marker.points[i + 1]),
                                       TruncatePoint(marker.points[i + 2])};
        cv::fillConvexPoly(image, triangle, 3, FigureColour(marker, i), cv::LINE_8, 0);
    }
}

} // namespace ImageUtils
