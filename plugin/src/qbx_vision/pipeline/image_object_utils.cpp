/*
 * Draws an object array onto an overlay image: each object's box and, when it has one, its polygon
 * outline, each with stacked label rows. Draw checks every object with GetObjectStatus and
 * GetObjectPolygonStatus, which merge problems into one running status code and decide whether a
 * shape is skipped or drawn in the default style. After the loop, PrintObjectArrayStatus turns
 * that code into a warning or clears it. Polygon labels are placed by a cascade: beside a visible
 * vertex, then at the midpoint where an edge crosses the image borders, then at a fallback anchor
 * turned toward the image centre. Each step of the cascade writes its result into the label
 * rectangle passed by reference.
 */
#include "qbx_vision/pipeline/image_object_utils.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/plugin_helpers.h"

namespace ImageUtils {
namespace {

// The same name goes to both the add and remove signals, so a later valid frame clears the warning
// an earlier frame raised.
const QString kObjectStatusName = "ObjectArray";
// Shared by the box and polygon classification codes, so either failure shows the same advice.
const QString kClassificationText =
    "The classification field in the received Object structure does not match any of the values configured on "
    "the UI. Check whether the classification field in the received Object structure and the Value configured "
    "under Objects > Classification Setting > Classification on the UI are the same.";

// Label search codes.
constexpr int kNothingFound = 0;
// Returned by the edge search when no edge spans the image; GetLabelPositionForPolygon only tests
// for kPlaced, so the other codes only tell why a search failed.
constexpr int kNoEdgeCrossing = 1;
// Candidates existed, but no label position around them stayed inside the image.
constexpr int kNoFittingPosition = 2;
// The label rectangle has been given a position that fits inside the image.
constexpr int kPlaced = 3;

} // namespace

ImageObjectUtils::ImageObjectUtils(QObject* parent) : QObject(parent)
{
    // Each invalid code maps to its warning text; a code with no entry makes
    // PrintObjectArrayStatus remove the status instead of warning.
    statusTexts = {
        {OBJECT_BOX_INVALID,
         "The width and height of boxImage are invalid. Check whether the boxImage parameter in the object is "
         "correctly set."},
        {OBJECT_POLYGON_SIZE_INVALID,
         "The size of boxImagePolygon of an object is less than three. Check whether the boxImagePolygon "
         "parameter in the object is correctly set."},
        {OBJECT_BOX_CLASSIFICATION_INVALID, kClassificationText},
        {OBJECT_POLYGON_CLASSIFICATION_INVALID, kClassificationText},
        {OBJECT_FRAME_ID_INVALID,
         "The frame_id of the Object does not match that of the Image. Check whether the Object frame_id is "
         "correctly set."},
        {OBJECT_COORDINATE_NOT_FINITE,
         "A coordinate or size of boxImage or boxImagePolygon in an object is not a finite number. Check whether "
         "the boxImage and boxImagePolygon parameters in the object are correctly set."},
    };
}

void ImageObjectUtils::Draw(cv::Mat& image, const IppConfig& config, const custom::ObjectArray& message,
                            bool frameIdMatches) const
{
    // On a frame mismatch only that warning is reported and nothing is drawn, so per-object
    // problems in that frame go unreported.
    if (!frameIdMatches) {
        PrintObjectArrayStatus(OBJECT_FRAME_ID_INVALID);
        return;
    }
    // Running status for the whole array; RefreshImageUtilStatus merges each new problem into it,
    // and it is reported once after the loop.
    int8_t status = OBJECT_VALID;
    for (const custom::Object& object : message.objectList) {
        const int boxResult = GetObjectStatus(config, object, status);
        // -1 skips the box; 0 means the class is not configured, so the box is drawn in the
        // default style with the "not configured" label.
        if (boxResult >= 0) {
            DrawObjectToImage(image, config, object, boxResult == 0);
        }
        const int polygonResult = GetObjectPolygonStatus(config, object, status);
        // An empty polygon passes GetObjectPolygonStatus and can still report an unconfigured
        // class there; this emptiness test is what keeps it from being drawn.
        if (polygonResult >= 0 && !object.boxImagePolygon.empty()) {
            DrawObjectPolygonToImage(image, config, object, polygonResult == 0);
        }
    }
    PrintObjectArrayStatus(status);
}

int ImageObjectUtils::GetObjectStatus(const IppConfig& config, const custom::Object& object, int8_t& status) const
{
    const custom::Rectangle& box = object.boxImage;
    // Finiteness is checked first because a NaN size compares false against 0.01 and would
    // otherwise pass the size check.
    if (!AllFinite({box.x, box.y, box.width, box.height})) {
        RefreshImageUtilStatus(status, OBJECT_COORDINATE_NOT_FINITE);
        return -1;
    }
    // Boxes under 0.01 in either dimension, negative sizes included, are skipped.
    if (box.width < 0.01 || box.height < 0.01) {
        RefreshImageUtilStatus(status, OBJECT_BOX_INVALID);
        return -1;
    }
    // The class only picks the style and label text, so an unknown class is still drawn (result 0)
    // but raises a warning.
    if (config.objectClassifications.count(object.classification) == 0) {
        RefreshImageUtilStatus(status, OBJECT_BOX_CLASSIFICATION_INVALID);
        return 0;
    }
    return 1;
}

int ImageObjectUtils::GetObjectPolygonStatus(const IppConfig& config, const custom::Object& object,
                                             int8_t& status) const
{
    const auto& polygon = object.boxImagePolygon;
    // One or two points enclose no area and are rejected; size 0 falls through as "no polygon" and
    // Draw skips it.
    if (polygon.size() == 1 || polygon.size() == 2) {
        RefreshImageUtilStatus(status, OBJECT_POLYGON_SIZE_INVALID);
        return -1;
    }
    // A single non-finite vertex rejects the whole polygon before any rounding.
    for (const custom::Point2D& point : polygon) {
        if (!AllFinite({point.x, point.y})) {
            RefreshImageUtilStatus(status, OBJECT_COORDINATE_NOT_FINITE);
            return -1;
        }
    }
    if (config.objectClassifications.count(object.classification) == 0) {
        RefreshImageUtilStatus(status, OBJECT_POLYGON_CLASSIFICATION_INVALID);
        return 0;
    }
    return 1;
}

void ImageObjectUtils::DrawObjectToImage(cv::Mat& image, const IppConfig& config, const custom::Object& object,
                                         bool useDefaultColour) const
{
    DisplayProperties properties;
    // useDefaultColour is true when Draw got result 0 (unconfigured class), and it is passed to
    // both the style and label lookups.
    ParseDisplayProperties(config, object, useDefaultColour, properties);
    const custom::Rectangle& source = object.boxImage;
    const cv::Rect box = RoundRect(source.x, source.y, source.width, source.height);
    cv::rectangle(image, box, properties.color, properties.lineThickness, cv::LINE_AA);
    std::vector<std::string> rows;
    GetObjectLabels(config, object, useDefaultColour, rows);
    DrawLabelForRectangle(image, properties, rows, box);
}

void ImageObjectUtils::DrawObjectPolygonToImage(cv::Mat& image, const IppConfig& config,
                                                const custom::Object& object, bool useDefaultColour) const
{
    DisplayProperties properties;
    ParseDisplayProperties(config, object, useDefaultColour, properties);
    std::vector<cv::Point> polygon;
    polygon.reserve(object.boxImagePolygon.size());
    for (const custom::Point2D& point : object.boxImagePolygon) {
        // Vertices are rounded once; the outline and the label search both use these rounded
        // points.
        polygon.emplace_back(RoundToInt(point.x), RoundToInt(point.y));
    }
    // closed=true also joins the last vertex back to the first.
    cv::polylines(image, polygon, true, properties.color, properties.lineThickness, cv::LINE_AA);
    std::vector<std::string> rows;
    GetObjectLabels(config, object, useDefaultColour, rows);
    DrawLabelForPolygon(image, properties, rows, polygon);
}

void ImageObjectUtils::GetObjectLabels(const IppConfig& config, const custom::Object& object,
                                       bool useDefaultColour, std::vector<std::string>& rows) const
{
    const tarnview::BoxAndTextEffects& effects = config.objectEffects;
    std::string first;
    // Rows come in a fixed order: class text with confidence, then the IDs, then the free text
    // pieces; disabled or empty groups add no row.
    if (effects.showText) {
        // An unconfigured class always shows kNotConfigured, without looking up the classification
        // text.
        if (useDefaultColour) {
            first = kNotConfigured;
        } else {
            const auto row = config.objectClassifications.find(object.classification);
            first = row == config.objectClassifications.end() ? kNotConfigured : row->second.text;
        }
    }
    if (effects.showConfidence) {
        // The confidence shares the first row, with a space only when class text precedes it.
        if (!first.empty()) {
            first += " ";
        }
        first += GetLabelNumberForDouble(object.classificationConfidence);
    }
    if (!first.empty()) {
        rows.push_back(first);
    }
    // With both enabled, objectId 3 and trackId 7 give "ObjectID: 3 TrackID: 7"; with only the
    // track ID shown it is "TrackID: 7".
    std::string identity;
    if (effects.showObjectId) {
        identity = "ObjectID: " + std::to_string(object.objectId);
    }
    if (effects.showTrackId) {
        if (!identity.empty()) {
            identity += " ";
        }
        identity += "TrackID: " + std::to_string(object.trackId);
    }
    if (!identity.empty()) {
        rows.push_back(identity);
    }
    if (effects.showTextDisplay) {
        // Each piece returned by SplitStringToVector for kTextRowBytes becomes its own row below
        // the ID row.
        for (std::string& piece : tarnview::SplitStringToVector(object.textDisplay, kTextRowBytes)) {
            rows.push_back(std::move(piece));
        }
    }
}

void ImageObjectUtils::DrawLabelForPolygon(cv::Mat& image, DisplayProperties& properties,
                                           const std::vector<std::string>& rows,
                                           const std::vector<cv::Point>& polygon) const
{
    // No enabled fields means no rows, so nothing is measured or drawn.
    if (rows.empty()) {
        return;
    }
    int width = 0;
    int rowHeight = 0;
    GetMultiRowsLabelSize(rows, width, rowHeight, properties);
    cv::Rect label;
    // The background size covers all rows; the position search below then sets the rectangle's x
    // and y.
    GetMultiRowsLabelBackgroundSize(width, rowHeight, rows.size(), label);
    // If no position is found the label is dropped, while the outline already drawn stays.
    if (GetLabelPositionForPolygon(image.cols, image.rows, polygon, label) != 0) {
        return;
    }
    DrawLabelBackgroundAndText(image, properties, rows, rowHeight, label);
}

int ImageObjectUtils::GetLabelPositionForPolygon(int imageWidth, int imageHeight,
                                                 const std::vector<cv::Point>& polygon, cv::Rect& label) const
{
    if (polygon.empty()) {
        return -1;
    }
    // Only vertices inside the image are sorted into quadrants, so the vertex step works only on
    // visible corners.
    VertexClassification vertexes;
    ClassifyPolygonVertexes(imageWidth, imageHeight, polygon, vertexes);
    const int vertexCode = GetLabelPositionOnVertex(imageWidth, imageHeight, vertexes, label);
    if (vertexCode == kPlaced) {
        return 0;
    }
    // Collects the midpoint of every border crossing tried by the edge search, for the last
    // fallback.
    std::vector<cv::Point> midpoints;
    const int edgeCode = GetLabelPositionOnEdge(imageWidth, imageHeight, polygon, label, midpoints);
    if (edgeCode == kPlaced) {
        return 0;
    }
    cv::Point anchor;
    // Fallback anchor: the first visible vertex in quadrant order, or else the first edge crossing
    // midpoint; with neither the label is not placed.
    const bool vertexInside = GetFirstVertexWithinImage(vertexes, anchor);
    if (!vertexInside) {
        if (midpoints.empty()) {
            return -1;
        }
        anchor = midpoints.front();
    }
    // The label is set to extend from the anchor toward the image centre without a fit check: in a
    // 640x480 image with a 120x40 label, anchor (500,100) gives x = 380 and y = 100.
    label.x = anchor.x >= imageWidth / 2 ? anchor.x - label.width : anchor.x;
    label.y = anchor.y >= imageHeight / 2 ? anchor.y - label.height : anchor.y;
    return 0;
}

void ImageObjectUtils::ClassifyPolygonVertexes(int imageWidth, int imageHeight, const std::vector<cv::Point>& polygon,
                                               VertexClassification& vertexes) const
{
    if (polygon.empty()) {
        return;
    }
    // 64-bit sums keep many large coordinates from overflowing int before averaging.
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (const cv::Point& point : polygon) {
        sumX += point.x;
        sumY += point.y;
    }
    const int64_t count = static_cast<int64_t>(polygon.size());
    // The centre is the integer mean of all vertices, those outside the image included, with
    // division truncating toward zero.
    const int cx = static_cast<int>(sumX / count);
    const int cy = static_cast<int>(sumY / count);
    // Example: square (0,0),(10,0),(10,10),(0,10) has centre (5,5) and puts one vertex in each
    // quadrant, starting upper left.
    for (const cv::Point& point : polygon) {
        if (!IsWithinImage(imageWidth, imageHeight, point)) {
            continue;
        }
        // A vertex on the centre row goes to upper on the right half (<=) but to lower on the left
        // half (<).
        if (point.x < cx) {
            (point.y < cy ? vertexes.upperLeft : vertexes.lowerLeft).push_back(point);
        } else {
            (point.y <= cy ? vertexes.upperRight : vertexes.lowerRight).push_back(point);
        }
    }
}

int ImageObjectUtils::GetLabelPositionOnVertex(int imageWidth, int imageHeight, const VertexClassification& vertexes,
                                               cv::Rect& label) const
{
    // kNothingFound means no vertex is visible, so the edge search must supply candidates.
    if (vertexes.upperLeft.empty() && vertexes.lowerLeft.empty() && vertexes.upperRight.empty() &&
        vertexes.lowerRight.empty()) {
        return kNothingFound;
    }
    // Priority runs upper right, upper left, lower right, lower left; the || chain stops at the
    // first fit.
    if (SearchLabelPositionInRightSide(imageWidth, imageHeight, vertexes.upperRight, label) ||
        SearchLabelPositionInLeftSide(imageWidth, imageHeight, vertexes.upperLeft, label) ||
        SearchLabelPositionInRightSide(imageWidth, imageHeight, vertexes.lowerRight, label) ||
        SearchLabelPositionInLeftSide(imageWidth, imageHeight, vertexes.lowerLeft, label)) {
        return kPlaced;
    }
    return kNoFittingPosition;
}

bool ImageObjectUtils::IsLocatedInRightRegion(int imageWidth, int imageHeight, const cv::Point& vertex,
                                              cv::Rect& label) const
{
    // Only the far corner is tested: the vertex is already inside the image, so if that corner is
    // too, the whole axis-aligned label is. Example: 640x480 image, vertex (600,100), 50x20 label
    // gives corner (650,80), outside, so both right placements fail.
    if (IsWithinImage(imageWidth, imageHeight, cv::Point(vertex.x + label.width, vertex.y - label.height))) {
        label.x = vertex.x;
        label.y = vertex.y - label.height;
        return true;
    }
    // Second choice is below right, with the label's top edge at the vertex.
    if (IsWithinImage(imageWidth, imageHeight, cv::Point(vertex.x + label.width, vertex.y + label.height))) {
        label.x = vertex.x;
        label.y = vertex.y;
        return true;
    }
    return false;
}

bool ImageObjectUtils::IsLocatedInLeftRegion(int imageWidth, int imageHeight, const cv::Point& vertex,
                                             cv::Rect& label) const
{
    // Continuing the example, corner (550,80) is inside, so the label goes to (550,80), ending at
    // the vertex.
    if (IsWithinImage(imageWidth, imageHeight, cv::Point(vertex.x - label.width, vertex.y - label.height))) {
        label.x = vertex.x - label.width;
        label.y = vertex.y - label.height;
        return true;
    }
    if (IsWithinImage(imageWidth, imageHeight, cv::Point(vertex.x - label.width, vertex.y + label.height))) {
        label.x = vertex.x - label.width;
        label.y = vertex.y;
        return true;
    }
    return false;
}

bool ImageObjectUtils::SearchLabelPositionInRightSide(int imageWidth, int imageHeight,
                                                      const std::vector<cv::Point>& vertexes, cv::Rect& label) const
{
    // Each vertex tries its own side and then the opposite side before the next vertex, so an
    // earlier vertex beats a later one on either side.
    for (const cv::Point& vertex : vertexes) {
        if (IsLocatedInRightRegion(imageWidth, imageHeight, vertex, label) ||
            IsLocatedInLeftRegion(imageWidth, imageHeight, vertex, label)) {
            return true;
        }
    }
    return false;
}

bool ImageObjectUtils::SearchLabelPositionInLeftSide(int imageWidth, int imageHeight,
                                                     const std::vector<cv::Point>& vertexes, cv::Rect& label) const
{
    // Mirror of the right-side search: left placement first, then right.
    for (const cv::Point& vertex : vertexes) {
        if (IsLocatedInLeftRegion(imageWidth, imageHeight, vertex, label) ||
            IsLocatedInRightRegion(imageWidth, imageHeight, vertex, label)) {
            return true;
        }
    }
    return false;
}

bool ImageObjectUtils::IsWithinImage(int imageWidth, int imageHeight, const cv::Point& point) const
{
    // Half-open bounds: x in [0, width) and y in [0, height).
    return point.x >= 0 && point.x < imageWidth && point.y >= 0 && point.y < imageHeight;
}

bool ImageObjectUtils::GetFirstVertexWithinImage(const VertexClassification& vertexes, cv::Point& vertex) const
{
    // Same quadrant order as the vertex search, so the fallback uses the first visible vertex that
    // search tried.
    for (const auto* list : {&vertexes.upperRight, &vertexes.upperLeft, &vertexes.lowerRight, &vertexes.lowerLeft}) {
        if (!list->empty()) {
            vertex = list->front();
            return true;
        }
    }
    return false;
}

int ImageObjectUtils::GetLabelPositionOnEdge(int imageWidth, int imageHeight, const std::vector<cv::Point>& polygon,
                                             cv::Rect& label, std::vector<cv::Point>& midpoints) const
{
    bool anyCrossing = false;
    const std::size_t count = polygon.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Edge i runs from vertex i-1 to vertex i; i = 0 wraps to the last vertex, so the closing
        // edge is included.
        const cv::Point& start = polygon[(i + count - 1) % count];
        const cv::Point& end = polygon[i];
        // Coincident vertices define no line and are skipped.
        if (start == end) {
            continue;
        }
        LineParameters line;
        GetLinearEquation(start, end, line);
        cv::Point first;
        cv::Point second;
        if (!IsIntersecting(imageWidth, imageHeight, line, first, second)) {
            continue;
        }
        anyCrossing = true;
        // The first edge whose crossing midpoint fits a label wins; later edges are not tried.
        if (GetLabelPositionOnLineSegment(imageWidth, imageHeight, line, first, second, label, midpoints)) {
            return kPlaced;
        }
    }
    // kNoFittingPosition means some edge crossed the image but no label fit at any of its
    // midpoints.
    return anyCrossing ? kNoFittingPosition : kNoEdgeCrossing;
}

// Describes the edge as y = c*x + d; e.g. (0,10) to (10,30) gives c = 20/10 = 2 and d = (10*10 -
// 0*30)/10 = 10.
void ImageObjectUtils::GetLinearEquation(const cv::Point& start, const cv::Point& end, LineParameters& line) const
{
    line.a = 0.0;
    line.b = 0.0;
    line.startPoint = start;
    line.endPoint = end;
    // A vertical edge has no slope and is flagged instead, so no division by zero happens.
    if (start.x == end.x) {
        line.slopeExists = false;
        line.c = 0.0;
        line.d = 0.0;
        return;
    }
    line.slopeExists = true;
    const double dx = static_cast<double>(end.x) - static_cast<double>(start.x);
    line.c = (static_cast<double>(end.y) - static_cast<double>(start.y)) / dx;
    // The products are taken in double so large coordinates cannot overflow int.
    line.d = (static_cast<double>(end.x) * start.y - static_cast<double>(start.x) * end.y) / dx;
}

bool ImageObjectUtils::IsIntersecting(int imageWidth, int imageHeight, const LineParameters& line, cv::Point& first,
                                      cv::Point& second) const
{
    const int minX = std::min(line.startPoint.x, line.endPoint.x);
    const int maxX = std::max(line.startPoint.x, line.endPoint.x);
    if (!line.slopeExists) {
        return CalculateIntersectingPointsForSlopeNonExistingLine(imageWidth, imageHeight, line, first, second);
    }
    int crossings = 0;
    // A horizontal edge inside the image rows counts only if it spans the full width, giving hits
    // at columns 0 and width-1.
    if (line.c == 0.0) {
        const int y = line.startPoint.y;
        if (y >= 0 && y < imageHeight) {
            if (minX < 0 && maxX >= imageWidth) {
                first = cv::Point(0, y);
                second = cv::Point(imageWidth - 1, y);
                return true;
            }
            return false;
        }
        // A horizontal edge outside the rows but within two rows of them still gets border points
        // here, then faces the x-range test below.
        crossings = CalculateIntersectingPointsForZeroSlopeLine(imageWidth, imageHeight, line, first, second);
    } else {
        crossings = CalculateIntersectingPointsForUnparallelLine(imageWidth, imageHeight, line, first, second);
    }
    // At least two border hits are needed, and both must lie in the edge's x range, on the segment
    // itself and not its extension.
    return crossings >= 2 && first.x >= minX && first.x <= maxX && second.x >= minX && second.x <= maxX;
}

int ImageObjectUtils::CalculateIntersectingPointsForUnparallelLine(int imageWidth, int imageHeight,
                                                                   const LineParameters& line, cv::Point& first,
                                                                   cv::Point& second) const
{
    // Hits up to two pixels past a border are accepted, so rounding near a corner does not lose a
    // crossing.
    const auto yInRange = [imageHeight](int y) { return y >= -2 && y <= imageHeight + 1; };
    const auto xInRange = [imageWidth](int x) { return x >= -2 && x <= imageWidth + 1; };
    // Example: 100x100 image, edge (-10,50) to (110,60): c ≈ 0.083, d ≈ 50.83; left gives (0,51),
    // top x ≈ -610 is rejected, right gives (99,59), bottom x ≈ 578 is rejected.
    int count = 0;
    const int leftY = RoundToInt(line.d);
    if (yInRange(leftY)) {
        StoreIntersectingPoint(cv::Point(0, leftY), count, first, second);
    }
    // -d/c is where y = 0; c is nonzero here because IsIntersecting handles c == 0 separately.
    const int topX = RoundToInt(-line.d / line.c);
    if (xInRange(topX)) {
        StoreIntersectingPoint(cv::Point(topX, 0), count, first, second);
    }
    const int rightY = RoundToInt((imageWidth - 1) * line.c + line.d);
    if (yInRange(rightY)) {
        StoreIntersectingPoint(cv::Point(imageWidth - 1, rightY), count, first, second);
    }
    const int bottomX = RoundToInt((imageHeight - 1 - line.d) / line.c);
    if (xInRange(bottomX)) {
        StoreIntersectingPoint(cv::Point(bottomX, imageHeight - 1), count, first, second);
    }
    return count;
}

int ImageObjectUtils::CalculateIntersectingPointsForZeroSlopeLine(int imageWidth, int imageHeight,
                                                                  const LineParameters& line, cv::Point& first,
                                                                  cv::Point& second) const
{
    // Only the left and right borders can be crossed by a horizontal line.
    int count = 0;
    // For a horizontal edge d equals its y, since (x2*y - x1*y)/(x2 - x1) = y.
    const int y = RoundToInt(line.d);
    if (y >= -2 && y <= imageHeight + 1) {
        StoreIntersectingPoint(cv::Point(0, y), count, first, second);
        StoreIntersectingPoint(cv::Point(imageWidth - 1, y), count, first, second);
    }
    return count;
}

bool ImageObjectUtils::CalculateIntersectingPointsForSlopeNonExistingLine(int imageWidth, int imageHeight,
                                                                          const LineParameters& line,
                                                                          cv::Point& first, cv::Point& second) const
{
    const int x = line.startPoint.x;
    const int minY = std::min(line.startPoint.y, line.endPoint.y);
    const int maxY = std::max(line.startPoint.y, line.endPoint.y);
    // A vertical edge counts only if its column is inside the image and it runs past both top and
    // bottom; hits are then at rows 0 and height-1.
    if (x >= 0 && x < imageWidth && minY < 0 && maxY >= imageHeight) {
        first = cv::Point(x, 0);
        second = cv::Point(x, imageHeight - 1);
        return true;
    }
    return false;
}

void ImageObjectUtils::StoreIntersectingPoint(const cv::Point& point, int& count, cv::Point& first,
                                              cv::Point& second) const
{
    // Only two slots exist: later hits overwrite second, but count still counts every hit.
    if (count == 0) {
        first = point;
    } else {
        second = point;
    }
    ++count;
}

bool ImageObjectUtils::GetLabelPositionOnLineSegment(int imageWidth, int imageHeight, const LineParameters& line,
                                                     const cv::Point& first, const cv::Point& second,
                                                     cv::Rect& label, std::vector<cv::Point>& midpoints) const
{
    // Integer midpoint of the two hits; it is kept for the fallback even when no label fits.
    const cv::Point middle((first.x + second.x) / 2, (first.y + second.y) / 2);
    midpoints.push_back(middle);
    // Vertical and horizontal edges use the up-then-down search; otherwise the slope picks the
    // side away from the line, with y growing downward.
    if (!line.slopeExists || line.c == 0.0) {
        return SearchLabelPositionUpToDown(imageWidth, imageHeight, middle, label);
    }
    // c > 0 means the edge falls to the right, so above-right and below-left are both clear of it.
    if (line.c > 0.0) {
        return SearchLabelPositionOnBackDiagonal(imageWidth, imageHeight, middle, label);
    }
    return SearchLabelPositionOnDiagonal(imageWidth, imageHeight, middle, label);
}

bool ImageObjectUtils::SearchLabelPositionUpToDown(int imageWidth, int imageHeight, const cv::Point& middle,
                                                   cv::Rect& label) const
{
    int x = middle.x;
    // The label starts at the midpoint and extends right; if that reaches the right border it is
    // moved to end at the midpoint. Example: 640x480, middle (620,240), 100x30 label gives x = 520
    // and, since 210 >= 0, y = 210.
    if (middle.x + label.width >= imageWidth) {
        x = middle.x - label.width;
        if (x < 0) {
            return false;
        }
    }
    int y = 0;
    // Above the midpoint is preferred; below is tried only when the label would cross the top.
    if (middle.y - label.height >= 0) {
        y = middle.y - label.height;
    } else if (middle.y + label.height < imageHeight) {
        y = middle.y;
    } else {
        return false;
    }
    label.x = x;
    label.y = y;
    return true;
}

bool ImageObjectUtils::SearchLabelPositionOnBackDiagonal(int imageWidth, int imageHeight, const cv::Point& middle,
                                                         cv::Rect& label) const
{
    if (middle.x + label.width < imageWidth && middle.y - label.height >= 0) {
        label.x = middle.x;
        label.y = middle.y - label.height;
        return true;
    }
    if (middle.x - label.width >= 0 && middle.y + label.height < imageHeight) {
        label.x = middle.x - label.width;
        label.y = middle.y;
        return true;
    }
    return false;
}

bool ImageObjectUtils::SearchLabelPositionOnDiagonal(int imageWidth, int imageHeight, const cv::Point& middle,
                                                     cv::Rect& label) const
{
    // For an edge rising to the right, above-left and below-right are clear of it.
    if (middle.x - label.width >= 0 && middle.y - label.height >= 0) {
        label.x = middle.x - label.width;
        label.y = middle.y - label.height;
        return true;
    }
    if (middle.x + label.width < imageWidth && middle.y + label.height < imageHeight) {
        label.x = middle.x;
        label.y = middle.y;
        return true;
    }
    return false;
}

void ImageObjectUtils::PrintObjectArrayStatus(int8_t status) const
{
    // A code with a text raises a Warn entry with that text; a code without one removes the entry.
    const auto text = statusTexts.find(static_cast<ObjectInvalidType>(status));
    if (text != statusTexts.end()) {
        emit AddObjectArrayStatus(rviz::StatusProperty::Warn, kObjectStatusName, text->second);
    } else {
        emit RemoveObjectArrayStatus(kObjectStatusName);
    }
}

} // namespace ImageUtils
