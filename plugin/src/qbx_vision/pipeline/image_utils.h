#ifndef TARNVIEW_QBX_VISION_PIPELINE_IMAGE_UTILS_H
#define TARNVIEW_QBX_VISION_PIPELINE_IMAGE_UTILS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <custom/ImageLine.h>
#include <custom/ImageRectangle.h>
#include <custom/Object.h>
#include <opencv2/core.hpp>

#include "qbx_vision/pipeline/ipp_parameters.h"

// What the overlay drawers share: display properties, label layout, placement and
// contrast, number format, and the status convention.
namespace ImageUtils {

using tarnview::IppConfig;

// Status codes of the object drawer; -10 means no fault, and of the faults found in
// one message the one with the highest value is reported.
enum ObjectInvalidType : int8_t {
    OBJECT_BOX_INVALID = -1,
    OBJECT_POLYGON_SIZE_INVALID = -2,
    OBJECT_BOX_CLASSIFICATION_INVALID = -3,
    OBJECT_POLYGON_CLASSIFICATION_INVALID = -4,
    OBJECT_FRAME_ID_INVALID = -5,
    OBJECT_COORDINATE_NOT_FINITE = -6,
    OBJECT_VALID = -10,
};

enum ImageLineInvalidType : int8_t {
    IMAGE_LINE_COEFFICIENTS_ZERO = -1,
    IMAGE_LINE_POINTS_EQUAL = -2,
    IMAGE_LINE_SAME_ORDINATE = -3,
    IMAGE_LINE_CLASSIFICATION_INVALID = -4,
    IMAGE_LINE_START_POINT_OFF_CURVE = -5,
    IMAGE_LINE_END_POINT_OFF_CURVE = -6,
    IMAGE_LINE_FRAME_ID_INVALID = -7,
    IMAGE_LINE_VALUE_NOT_FINITE = -8,
    IMAGE_LINE_VALID = -10,
};

enum ImageRectangleInvalidType : int8_t {
    IMAGE_RECTANGLE_SIZE_INVALID = -1,
    IMAGE_RECTANGLE_CLASSIFICATION_INVALID = -2,
    IMAGE_RECTANGLE_FRAME_ID_INVALID = -3,
    IMAGE_RECTANGLE_VALUE_NOT_FINITE = -4,
    IMAGE_RECTANGLE_VALID = -10,
};

constexpr int8_t kStatusValid = -10;

// How one element (object, rectangle, line) is drawn.
struct DisplayProperties {
    int textThickness = 1;
    int lineThickness = 2;
    double fontScale = 1.0;
    int baseline = 0;
    bool solid = true;
    cv::Scalar textColor {0, 0, 0, 0};
    cv::Scalar color {0, 0, 0, 0};
};

// A straight line (c, d: y = c x + d) or a cubic curve (x = a y^3 + b y^2 + c y + d)
// with its extent.
struct LineParameters {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    bool slopeExists = true;
    cv::Point startPoint;
    cv::Point endPoint;
};

// Coordinates from messages are brought into this range around the image before
// they become ints, so that no conversion overflows and no drawing loop runs away.
constexpr double kCoordinateLimit = 1048576.0;
// Largest stroke OpenCV accepts.
constexpr int kMaxThickness = 32767;
// A label's free text ("Text Display") is cut into rows of at most this many bytes.
constexpr std::size_t kTextRowBytes = 25;
// A label's class text when the class has no row in the drawing parameters.
inline const std::string kNotConfigured = "not_configured";

// Nearest integer, ties to even (lrint), of a value clamped to +-kCoordinateLimit.
int RoundToInt(double value);
// A box of message coordinates as a cv::Rect: x, y, width and height rounded each on
// its own; a box reaching beyond the coordinate range is clamped corner by corner.
cv::Rect RoundRect(double x, double y, double width, double height);
bool AllFinite(std::initializer_list<double> values);

bool IsDarkLabel(const cv::Scalar& colour);

void ParseDisplayProperties(const IppConfig& config, const custom::Object& object, bool useDefaultColour,
                            DisplayProperties& properties);
void ParseDisplayProperties(const IppConfig& config, const custom::ImageRectangle& rectangle,
                            bool useDefaultColour, DisplayProperties& properties);
void ParseDisplayProperties(const IppConfig& config, const custom::ImageLine& line, bool useDefaultColour,
                            DisplayProperties& properties);

void GetMultiRowsLabelSize(const std::vector<std::string>& rows, int& width, int& rowHeight,
                           DisplayProperties& properties);
void GetMultiRowsLabelBackgroundSize(int width, int rowHeight, unsigned long rowCount, cv::Rect& label);

int GetOverlapRect(int imageWidth, int imageHeight, const cv::Rect& box, cv::Rect& clipped);
int SearchLabelPositionForRectangleBasedUpperAndLeft(int imageWidth, int imageHeight, const cv::Rect& box,
                                                     cv::Rect& label);
int SearchLabelPositionForRectangleBasedBottomAndRight(int imageWidth, int imageHeight, const cv::Rect& box,
                                                       cv::Rect& label);
int GetLabelPositionForRectangle(int imageWidth, int imageHeight, const cv::Rect& box, cv::Rect& label);

void DrawMultiRowsLabelText(cv::Mat& image, const std::vector<std::string>& rows, int rowHeight,
                            DisplayProperties& properties, const cv::Rect& label);
// Background in the element's colour, text in black or white by contrast, then rows.
void DrawLabelBackgroundAndText(cv::Mat& image, DisplayProperties& properties,
                                const std::vector<std::string>& rows, int rowHeight, const cv::Rect& label);
void DrawLabelForRectangle(cv::Mat& image, DisplayProperties& properties, const std::vector<std::string>& rows,
                           const cv::Rect& box);

void RefreshImageUtilStatus(int8_t& status, int8_t candidate);
std::string GetLabelNumberForDouble(const double& value);
std::vector<std::string> Split(std::string text, std::string delimiter);

} // namespace ImageUtils

#endif
