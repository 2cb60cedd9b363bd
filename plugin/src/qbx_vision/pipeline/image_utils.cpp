/*
 * Turns drawing parameters and message coordinates into what the overlay drawers use with OpenCV:
 * stroke widths, colours and font scale per classification, and coordinates rounded into a bounded
 * int range. A rectangle's label goes through a fixed order of calls: measure its rows, size its
 * background, clip the box to the image and search for a free place around it, then fill the
 * background and write the rows in black or white by contrast. Measuring stores the baseline in
 * the properties, which the text drawing later reads, so measuring must come first. The file also
 * formats numbers for labels, splits text and merges status codes.
 */
#include "qbx_vision/pipeline/image_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace ImageUtils {
namespace {

constexpr int kFont = cv::FONT_HERSHEY_DUPLEX;

cv::Scalar OpaqueColour(const tarnview::ClassificationColor& colour)
{
    // cv::Scalar holds channels in blue, green, red order; configured colours get alpha 255, while
    // kDefaultColour below is white with alpha 0.
    return cv::Scalar(colour.blue, colour.green, colour.red, 255);
}

const cv::Scalar kDefaultColour(255, 255, 255, 0);

// Strokes outside OpenCV's accepted range would make it throw; a configuration
// cannot be allowed to do that, so the thickness is kept within it.
int ValidThickness(int64_t thickness)
{
    // Worked values: 0 and -5 become 1, 40000 becomes kMaxThickness.
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(thickness, 1), kMaxThickness));
}

void ParseBoxAndText(const tarnview::BoxAndTextEffects& effects,
                     const std::map<uint32_t, tarnview::BoxAndTextClassification>& classifications,
                     uint8_t classification, bool useDefaultColour, DisplayProperties& properties)
{
    properties.fontScale = effects.textScale;
    properties.textThickness = ValidThickness(effects.textThickness);
    // The sum is taken in int64_t and clamped again, so a text thickness of 3 gives a line of 4,
    // and 32767 gives 32767.
    properties.lineThickness = ValidThickness(static_cast<int64_t>(properties.textThickness) + 1);
    // With useDefaultColour the lookup is skipped and the default colour applies, just as for a
    // class without a row.
    const auto row = useDefaultColour ? classifications.end() : classifications.find(classification);
    properties.color = row == classifications.end() ? kDefaultColour : OpaqueColour(row->second.color);
}

} // namespace

int RoundToInt(double value)
{
    // NaN is mapped to 0; any other value is clamped first, so the rounded result always fits an
    // int, e.g. 1e9 becomes 1048576.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::lrint(std::min(std::max(value, -kCoordinateLimit), kCoordinateLimit)));
}

cv::Rect RoundRect(double x, double y, double width, double height)
{
    const auto inRange = [](double v) { return std::fabs(v) <= kCoordinateLimit; };
    // Each field is rounded on its own. Otherwise the corners are clamped: x = -2e6, width = 3e6
    // gives left -1048576 and right 1000000, so a width of 2048576.
    if (inRange(x) && inRange(y) && inRange(width) && inRange(height)) {
        return cv::Rect(RoundToInt(x), RoundToInt(y), RoundToInt(width), RoundToInt(height));
    }
    const int left = RoundToInt(x);
    const int top = RoundToInt(y);
    return cv::Rect(left, top, RoundToInt(x + width) - left, RoundToInt(y + height) - top);
}

bool AllFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool IsDarkLabel(const cv::Scalar& colour)
{
    // Luma weights applied to blue, green and red: pure blue (255, 0, 0) gives 29.07, dark, so
    // white text; pure green gives 149.7, so black text.
    return 0.114 * colour[0] + 0.587 * colour[1] + 0.299 * colour[2] < 130.0;
}

void ParseDisplayProperties(const IppConfig& config, const custom::Object& object, bool useDefaultColour,
                            DisplayProperties& properties)
{
    ParseBoxAndText(config.objectEffects, config.objectClassifications, object.classification, useDefaultColour,
                    properties);
}

void ParseDisplayProperties(const IppConfig& config, const custom::ImageRectangle& rectangle,
                            bool useDefaultColour, DisplayProperties& properties)
{
    ParseBoxAndText(config.rectangleEffects, config.rectangleClassifications, rectangle.classification,
                    useDefaultColour, properties);
}

void ParseDisplayProperties(const IppConfig& config, const custom::ImageLine& line, bool useDefaultColour,
                            DisplayProperties& properties)
{
    properties.fontScale = config.lineEffects.textScale;
    properties.textThickness = ValidThickness(config.lineEffects.textThickness);
    const auto row = useDefaultColour ? config.lineClassifications.end()
                                      : config.lineClassifications.find(line.classification);
    // Without a row, lineThickness and solid keep whatever the properties held before.
    if (row == config.lineClassifications.end()) {
        properties.color = kDefaultColour;
        return;
    }
    properties.lineThickness = ValidThickness(row->second.scale);
    properties.solid = row->second.isSolid;
    properties.color = OpaqueColour(row->second.color);
}

void GetMultiRowsLabelSize(const std::vector<std::string>& rows, int& width, int& rowHeight,
                           DisplayProperties& properties)
{
    width = 0;
    rowHeight = 0;
    // The width is the widest row and the row height the tallest row plus twice its baseline;
    // baseline keeps the last row's value. No rows give 0 and 0 and leave baseline untouched.
    for (const std::string& row : rows) {
        int baseline = 0;
        const cv::Size size = cv::getTextSize(row, kFont, properties.fontScale, properties.textThickness, &baseline);
        properties.baseline = baseline;
        width = std::max(width, size.width);
        rowHeight = std::max(rowHeight, size.height + 2 * baseline);
    }
}

void GetMultiRowsLabelBackgroundSize(int width, int rowHeight, unsigned long rowCount, cv::Rect& label)
{
    label.width = width;
    label.height = rowHeight * static_cast<int>(rowCount);
}

int GetOverlapRect(int imageWidth, int imageHeight, const cv::Rect& box, cv::Rect& clipped)
{
    // Right and bottom edges are summed in int64_t so a large x plus width cannot overflow.
    const int64_t right = static_cast<int64_t>(box.x) + box.width;
    const int64_t bottom = static_cast<int64_t>(box.y) + box.height;
    if (box.y >= imageHeight || box.x >= imageWidth || right < 1 || bottom < 1) {
        return -1;
    }
    // A box covering the whole image on all four sides is also refused, so it gets no label.
    if (box.x < 0 && box.y < 0 && right >= imageWidth && bottom >= imageHeight) {
        return -1;
    }
    clipped.x = std::max(box.x, 0);
    clipped.y = std::max(box.y, 0);
    // Example with a 640-wide image: x = 600, width 100 reaches past the edge and gives width 639
    // - 600 = 39; x = -10, width 50 gives x 0, width 40.
    clipped.width = right < imageWidth ? static_cast<int>(right - clipped.x) : imageWidth - 1 - clipped.x;
    clipped.height = bottom < imageHeight ? static_cast<int>(bottom - clipped.y) : imageHeight - 1 - clipped.y;
    return 0;
}

int SearchLabelPositionForRectangleBasedUpperAndLeft(int imageWidth, int imageHeight, const cv::Rect& box,
                                                     cv::Rect& label)
{
    const int x = box.x;
    const int y = box.y;
    const int w = box.width;
    const int h = box.height;
    const int lw = label.width;
    const int lh = label.height;
    // Tries above the box aligned left, then to its right or else its left aligned at the top,
    // then below aligned left. Example, image 640 x 480, box (100, 50, 200, 100), label 80 x 30:
    // 180 < 640 and 20 >= 0, so the label goes to (100, 20).
    if (x + lw < imageWidth && y - lh >= 0) {
        label.x = x;
        label.y = y - lh;
        return 0;
    }
    if (x + w + lw < imageWidth) {
        if (y + lh < imageHeight) {
            label.x = x + w;
            label.y = y;
            return 0;
        }
    } else if (x - lw >= 0 && y + lh < imageHeight) {
        label.x = x - lw;
        label.y = y;
        return 0;
    }
    if (x + lw < imageWidth && y + h + lh < imageHeight) {
        label.x = x;
        label.y = y + h;
        return 0;
    }
    return -1;
}

int SearchLabelPositionForRectangleBasedBottomAndRight(int imageWidth, int imageHeight, const cv::Rect& box,
                                                       cv::Rect& label)
{
    const int x = box.x;
    const int y = box.y;
    const int w = box.width;
    const int h = box.height;
    const int lw = label.width;
    const int lh = label.height;
    // Tries above aligned right, then right of the box aligned at the bottom, then left aligned at
    // the bottom, then below aligned right.
    if (y >= lh && lw <= x + w) {
        label.x = x + w - lw;
        label.y = y - lh;
        return 0;
    }
    if (x + w + lw < imageWidth && lh <= y + h) {
        label.x = x + w;
        label.y = y + h - lh;
        return 0;
    }
    if (x >= lw && lh <= y + h) {
        label.x = x - lw;
        label.y = y + h - lh;
        return 0;
    }
    if (lw <= x + w && y + h + lh < imageHeight) {
        label.x = x + w - lw;
        label.y = y + h;
        return 0;
    }
    return -1;
}

int GetLabelPositionForRectangle(int imageWidth, int imageHeight, const cv::Rect& box, cv::Rect& label)
{
    cv::Rect clipped;
    if (GetOverlapRect(imageWidth, imageHeight, box, clipped) != 0) {
        return -1;
    }
    // Both searches work on the clipped box, so places are measured from the part of the box
    // inside the image.
    if (SearchLabelPositionForRectangleBasedUpperAndLeft(imageWidth, imageHeight, clipped, label) == 0) {
        return 0;
    }
    if (SearchLabelPositionForRectangleBasedBottomAndRight(imageWidth, imageHeight, clipped, label) == 0) {
        return 0;
    }
    // No free place found: the label sits inside the box's top-left corner when smaller than the
    // box both ways, else just above it, possibly starting above the image's top.
    label.x = clipped.x;
    label.y = (label.width < clipped.width && label.height < clipped.height) ? clipped.y : clipped.y - label.height;
    return 0;
}

void DrawMultiRowsLabelText(cv::Mat& image, const std::vector<std::string>& rows, int rowHeight,
                            DisplayProperties& properties, const cv::Rect& label)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The origin is each row's baseline: with label.y 20, rowHeight 30 and baseline 5, row 0
        // is written at y 45 and row 1 at 75.
        const cv::Point origin(label.x, label.y + static_cast<int>(i + 1) * rowHeight - properties.baseline);
        cv::putText(image, rows[i], origin, kFont, properties.fontScale, properties.textColor,
                    properties.textThickness, cv::LINE_AA);
    }
}

void DrawLabelBackgroundAndText(cv::Mat& image, DisplayProperties& properties,
                                const std::vector<std::string>& rows, int rowHeight, const cv::Rect& label)
{
    cv::rectangle(image, label, properties.color, cv::FILLED, cv::LINE_AA);
    // The text colour is picked from the background colour just drawn and stored in the properties
    // for the row drawing.
    properties.textColor = IsDarkLabel(properties.color) ? cv::Scalar(255, 255, 255, 255) : cv::Scalar(0, 0, 0, 255);
    DrawMultiRowsLabelText(image, rows, rowHeight, properties, label);
}

void DrawLabelForRectangle(cv::Mat& image, DisplayProperties& properties, const std::vector<std::string>& rows,
                           const cv::Rect& box)
{
    // No rows means no label and no background.
    if (rows.empty()) {
        return;
    }
    int width = 0;
    int rowHeight = 0;
    GetMultiRowsLabelSize(rows, width, rowHeight, properties);
    cv::Rect label;
    GetMultiRowsLabelBackgroundSize(width, rowHeight, rows.size(), label);
    if (GetLabelPositionForRectangle(image.cols, image.rows, box, label) != 0) {
        return;
    }
    DrawLabelBackgroundAndText(image, properties, rows, rowHeight, label);
}

void RefreshImageUtilStatus(int8_t& status, int8_t candidate)
{
    // The highest code wins, so any fault beats kStatusValid (-10): -10, then -3, then -6 leaves
    // -3.
    status = std::max(status, candidate);
}

std::string GetLabelNumberForDouble(const double& value)
{
    char buffer[512];
    // %f writes six decimals; the text is cut, not rounded, to four and trailing zeros dropped
    // down to one decimal: 3.14159 gives "3.1415", 2.5 gives "2.5", 7 gives "7.0", 0.99999 gives
    // "0.9999".
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    std::string text(buffer);
    const std::size_t dot = text.find('.');
    // Text without a dot, such as "inf" or "nan", is returned as written.
    if (dot == std::string::npos) {
        return text;
    }
    if (text.size() > dot + 5) {
        text.resize(dot + 5);
    }
    while (text.size() > dot + 2 && text.back() == '0') {
        text.pop_back();
    }
    return text;
}

std::vector<std::string> Split(std::string text, std::string delimiter)
{
    std::vector<std::string> pieces;
    // Empty text gives no pieces; an empty delimiter gives the whole text as one piece.
    if (text.empty()) {
        return pieces;
    }
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(delimiter, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        // Adjacent and trailing delimiters yield empty pieces: "a,,b," split on "," gives "a", "",
        // "b", "".
        pieces.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    return pieces;
}

} // namespace ImageUtils
