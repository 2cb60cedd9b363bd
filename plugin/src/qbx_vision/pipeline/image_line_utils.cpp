/*
 * Draws each road line of an image-line array onto an image as the cubic x = a*y^3 + b*y^2 + c*y +
 * d between its start and end rows, solid or dashed, with an optional label. Draw checks each line
 * with GetImageLineStatus, which either skips it or draws it in the default or configured colour.
 * Faults are recorded in one status shared across the whole array. Drawing samples the curve in
 * 12-row straight pieces and starts and stops just outside the image, so parts far off the image
 * cost nothing. The status left after all lines picks the text to emit, or removes the entry.
 */
#include "qbx_vision/pipeline/image_line_utils.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/plugin_helpers.h"

namespace ImageUtils {
namespace {

const QString kLineStatusName = "ImageLineArray";
// Rows covered by each straight piece of a sampled curve.
constexpr int kSampleRows = 12;
// A dash covers 50 rows out of every 100.
constexpr int kDashRows = 50;
constexpr int kDashPeriod = 100;
constexpr int kLabelOffset = 10;
// Largest horizontal distance, in pixels, allowed between a line's end point and the curve at that
// point's row.
constexpr double kOnCurveTolerance = 0.1;

double Curve(const LineParameters& p, double y)
{
    return p.a * std::pow(y, 3) + p.b * y * y + p.c * y + p.d;
}

double Curve(const custom::ImageLine& line, double y)
{
    return line.a * std::pow(y, 3) + line.b * y * y + line.c * y + line.d;
}

// Rows beyond this distance from the image cannot touch it with a stroke of the
// given thickness, even in the last, shorter sampling step.
int RowMargin(const DisplayProperties& properties)
{
    // Example: a thickness of 3 gives 3 + 12 + 2 = 17 rows.
    return properties.lineThickness + kSampleRows + 2;
}

// The first row to start sampling from: the curve's own first row, or, when that
// lies far above the image, the last row before the image that keeps the
// sampling pattern (period rows) of the whole curve, so that every piece that can
// be seen is drawn exactly as from the first row.
int FirstVisibleRow(int firstRow, int lowestRow, int period)
{
    if (firstRow >= lowestRow) {
        return firstRow;
    }
    // Example: firstRow -1000, lowestRow -17 and period 12 give steps = 983 / 12 = 81, so sampling
    // starts at -1000 + 972 = -28, the last pattern row at or before -17. The 64-bit arithmetic
    // keeps a far-off first row from overflowing.
    const int64_t steps = (static_cast<int64_t>(lowestRow) - firstRow) / period;
    return static_cast<int>(firstRow + steps * period);
}

} // namespace

ImageLineUtils::ImageLineUtils(QObject* parent) : QObject(parent)
{
    // Status values with no entry here make PrintImageLineStatus remove the status instead.
    statusTexts = {
        {IMAGE_LINE_COEFFICIENTS_ZERO,
         "The coefficients of the polynomial x = a*y^3 + b*y^2 + c*y + d in ImageLine are all 0. Check whether the "
         "ImageLine parameter is correctly set."},
        {IMAGE_LINE_POINTS_EQUAL,
         "The values of startPoint and endPoint in the image line are the same. Check whether the ImageLine "
         "parameter is correctly set."},
        {IMAGE_LINE_SAME_ORDINATE,
         "The ordinates of start point and end point are same. Check whether the ImageLine parameter is correctly "
         "set."},
        {IMAGE_LINE_CLASSIFICATION_INVALID,
         "The classification field in the received ImageLine structure does not match any of the values "
         "configured on the UI. Check whether the classification field in the received ImageLine structure and "
         "the Value configured under Road Lines > Classification Setting > Classification on the UI are the "
         "same."},
        {IMAGE_LINE_START_POINT_OFF_CURVE,
         "The start point of an image line is not on the curve represented by the image line."},
        {IMAGE_LINE_END_POINT_OFF_CURVE, "The end point of an image line is not on the curve represented by the image line."},
        {IMAGE_LINE_FRAME_ID_INVALID,
         "The frame_id of the ImageLine does not match that of the Image. Check whether the ImageLine frame_id is "
         "correctly set."},
        {IMAGE_LINE_VALUE_NOT_FINITE,
         "A coefficient or point of an image line is not a finite number. Check whether the ImageLine parameter "
         "is correctly set."},
    };
}

void ImageLineUtils::Draw(cv::Mat& image, const IppConfig& config, const custom::ImageLineArray& message,
                          bool frameIdMatches) const
{
    // A frame-id mismatch reports only that fault and draws nothing.
    if (!frameIdMatches) {
        PrintImageLineStatus(IMAGE_LINE_FRAME_ID_INVALID);
        return;
    }
    // One status serves the whole array; RefreshImageUtilStatus folds each line's faults into it.
    int8_t status = IMAGE_LINE_VALID;
    for (const custom::ImageLine& line : message.imageLines) {
        const int result = GetImageLineStatus(config, line, status);
        // -1 skips the line, 0 draws it in the default colour, and 1 draws it in its
        // classification's colour.
        if (result >= 0) {
            DrawImageLineToImage(image, config, line, result == 0, status);
        }
    }
    PrintImageLineStatus(status);
}

int ImageLineUtils::GetImageLineStatus(const IppConfig& config, const custom::ImageLine& line, int8_t& status) const
{
    // Non-finite values are caught first, so neither the later checks nor Curve see them.
    if (!AllFinite({line.a, line.b, line.c, line.d, line.startPoint.x, line.startPoint.y, line.endPoint.x,
                    line.endPoint.y})) {
        RefreshImageUtilStatus(status, IMAGE_LINE_VALUE_NOT_FINITE);
        return -1;
    }
    if (line.a == 0.0 && line.b == 0.0 && line.c == 0.0 && line.d == 0.0) {
        RefreshImageUtilStatus(status, IMAGE_LINE_COEFFICIENTS_ZERO);
        return -1;
    }
    if (line.startPoint.x == line.endPoint.x && line.startPoint.y == line.endPoint.y) {
        RefreshImageUtilStatus(status, IMAGE_LINE_POINTS_EQUAL);
        return -1;
    }
    // A point off the curve only adds a fault; the line is still drawn.
    CheckLineStartPointAndEndPoint(line, status);
    // An unknown classification is still drawn, but with the default colour.
    if (config.lineClassifications.count(line.classification) == 0) {
        RefreshImageUtilStatus(status, IMAGE_LINE_CLASSIFICATION_INVALID);
        return 0;
    }
    return 1;
}

void ImageLineUtils::CheckLineStartPointAndEndPoint(const custom::ImageLine& line, int8_t& status) const
{
    if (std::fabs(line.startPoint.x - Curve(line, line.startPoint.y)) > kOnCurveTolerance) {
        RefreshImageUtilStatus(status, IMAGE_LINE_START_POINT_OFF_CURVE);
    }
    if (std::fabs(line.endPoint.x - Curve(line, line.endPoint.y)) > kOnCurveTolerance) {
        RefreshImageUtilStatus(status, IMAGE_LINE_END_POINT_OFF_CURVE);
    }
}

void ImageLineUtils::DrawImageLineToImage(cv::Mat& image, const IppConfig& config, const custom::ImageLine& line,
                                          bool useDefaultColour, int8_t& status) const
{
    DisplayProperties properties;
    ParseDisplayProperties(config, line, useDefaultColour, properties);
    LineParameters parameters;
    // Start and end rows can be equal after rounding, e.g. 10.2 and 10.4 both give 10. Then there
    // is nothing to draw, and the status records it.
    if (!GetLineParameters(line, parameters)) {
        RefreshImageUtilStatus(status, IMAGE_LINE_SAME_ORDINATE);
        return;
    }
    if (properties.solid) {
        DrawSolidLine(image, properties, parameters);
    } else {
        DrawDottedLine(image, properties, parameters);
    }
    // The confidence comes first in the label, then the text split into pieces, one row each.
    std::vector<std::string> rows;
    if (config.lineEffects.showConfidence) {
        rows.push_back(GetLabelNumberForDouble(line.classificationConfidence));
    }
    if (config.lineEffects.showTextDisplay) {
        for (std::string& piece : tarnview::SplitStringToVector(line.textDisplay, kTextRowBytes)) {
            rows.push_back(std::move(piece));
        }
    }
    DrawLabelForLines(image, properties, rows, parameters);
}

bool ImageLineUtils::GetLineParameters(const custom::ImageLine& line, LineParameters& parameters) const
{
    parameters.a = line.a;
    parameters.b = line.b;
    parameters.c = line.c;
    parameters.d = line.d;
    // The rows are ordered, so a line given bottom-up is drawn the same as one given top-down.
    parameters.startPoint.y = RoundToInt(std::min(line.startPoint.y, line.endPoint.y));
    parameters.endPoint.y = RoundToInt(std::max(line.startPoint.y, line.endPoint.y));
    return parameters.startPoint.y < parameters.endPoint.y;
}

void ImageLineUtils::DrawCurveSegment(cv::Mat& image, const DisplayProperties& properties,
                                      const LineParameters& parameters, int y0, int y1) const
{
    double x0 = Curve(parameters, y0);
    double x1 = Curve(parameters, y1);
    // Large rows raised to the third power can overflow to infinity, and such a piece is skipped.
    if (!std::isfinite(x0) || !std::isfinite(x1)) {
        return;
    }
    double fy0 = y0;
    double fy1 = y1;
    // A piece that leaves the image sideways is cut where it crosses the band of
    // columns from which its stroke could still reach the image.
    const double margin = RowMargin(properties);
    const double left = -margin;
    const double right = image.cols - 1 + margin;
    if (x0 < left || x0 > right || x1 < left || x1 > right) {
        // Both ends lie on the same outer side, so the piece cannot reach the image.
        if ((x0 < left && x1 < left) || (x0 > right && x1 > right)) {
            return;
        }
        const auto cut = [&](double& x, double& y, double otherX, double otherY) {
            const double bound = x < left ? left : right;
            // Example: an outside end at x -30 and an inside end at x 10 with left at -17 give t =
            // (-17 - 10) / (-30 - 10) = 0.675. The end moves to 0.675 of the way from the inside
            // end, and y moves by the same share.
            const double t = (bound - otherX) / (x - otherX);
            y = otherY + (y - otherY) * t;
            x = bound;
        };
        if (x0 < left || x0 > right) {
            cut(x0, fy0, x1, fy1);
        }
        if (x1 < left || x1 > right) {
            cut(x1, fy1, x0, fy0);
        }
    }
    cv::line(image, cv::Point(RoundToInt(x0), RoundToInt(fy0)), cv::Point(RoundToInt(x1), RoundToInt(fy1)),
             properties.color, properties.lineThickness, cv::LINE_AA);
}

void ImageLineUtils::DrawSolidLine(cv::Mat& image, const DisplayProperties& properties,
                                   const LineParameters& parameters) const
{
    const int margin = RowMargin(properties);
    // Sampling stops at the line's end row or just below the image, whichever comes first.
    const int last = std::min(parameters.endPoint.y, image.rows - 1 + margin);
    int y = FirstVisibleRow(parameters.startPoint.y, -margin, kSampleRows);
    // Pieces are 12 rows long, except the last, which ends exactly at last.
    while (y < last) {
        const int y0 = y;
        y = std::min(y0 + kSampleRows, last);
        DrawCurveSegment(image, properties, parameters, y0, y);
    }
}

void ImageLineUtils::DrawDottedLine(cv::Mat& image, const DisplayProperties& properties,
                                    const LineParameters& parameters) const
{
    const int margin = RowMargin(properties);
    const int last = std::min(parameters.endPoint.y, image.rows - 1 + margin);
    int y = FirstVisibleRow(parameters.startPoint.y, -margin, kDashPeriod);
    // Trace for a line starting at row 0: it draws 0-12, 12-24, 24-36, 36-48 and 48-50, then jumps
    // to row 100 and draws the next dash up to 150.
    int dashEnd = std::min(y + kDashRows, last);
    while (y < last) {
        const int y0 = y;
        y = std::min(y0 + kSampleRows, dashEnd);
        DrawCurveSegment(image, properties, parameters, y0, y);
        // The piece reached the dash end, so the next dash end is set one period later and y skips
        // the 50-row gap.
        if (y0 + kSampleRows >= dashEnd) {
            dashEnd = std::min(dashEnd + kDashPeriod, last);
            y = std::min(y + kDashRows, dashEnd);
        }
    }
}

void ImageLineUtils::DrawLabelForLines(cv::Mat& image, DisplayProperties& properties,
                                       const std::vector<std::string>& rows, const LineParameters& parameters) const
{
    if (rows.empty()) {
        return;
    }
    int width = 0;
    int rowHeight = 0;
    GetMultiRowsLabelSize(rows, width, rowHeight, properties);
    cv::Rect label;
    GetMultiRowsLabelBackgroundSize(width, rowHeight, rows.size(), label);
    GetLabelPositionForLine(image.cols, parameters, label);
    DrawLabelBackgroundAndText(image, properties, rows, rowHeight, label);
}

int ImageLineUtils::GetLabelPositionForLine(int imageWidth, const LineParameters& parameters, cv::Rect& label) const
{
    // The label is anchored at the curve's middle row.
    const int ym = (parameters.startPoint.y + parameters.endPoint.y) / 2;
    const int xm = RoundToInt(Curve(parameters, ym));
    // The label goes up and right of the middle when it fits inside the right edge and below the
    // top; otherwise it goes down and left, which may leave the image. The return value is always
    // 0.
    if (xm + kLabelOffset + label.width < imageWidth && ym - kLabelOffset - label.height >= 0) {
        label.x = xm + kLabelOffset;
        label.y = ym - kLabelOffset - label.height;
    } else {
        label.x = xm - kLabelOffset - label.width;
        label.y = ym + kLabelOffset;
    }
    return 0;
}

void ImageLineUtils::PrintImageLineStatus(int8_t status) const
{
    // A status with no text, such as one with no fault recorded, removes the entry instead.
    const auto text = statusTexts.find(static_cast<ImageLineInvalidType>(status));
    if (text != statusTexts.end()) {
        emit AddImageLineArrayStatus(rviz::StatusProperty::Warn, kLineStatusName, text->second);
    } else {
        emit RemoveImageLineArrayStatus(kLineStatusName);
    }
}

} // namespace ImageUtils
