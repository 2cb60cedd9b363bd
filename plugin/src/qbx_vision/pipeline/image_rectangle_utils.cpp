/*
 * Validates the rectangles of one image-rectangle message, draws those that pass and publishes one
 * status for the whole message. Draw first checks the caller's frame-id flag. For each rectangle,
 * GetImageRectangleStatus then chooses one of three outcomes: skip it, draw it in the default
 * colour, or draw it in its configured colour. DrawImageRectangleToImage draws the rounded box,
 * builds the label rows with GetImageRectangleLabels and hands them to DrawLabelForRectangle.
 * PrintImageRectangleStatus turns the collected status into an add or a remove of the same status
 * entry, using the texts set up in the constructor.
 */
#include "qbx_vision/pipeline/image_rectangle_utils.h"

#include <opencv2/imgproc.hpp>

#include "common/plugin_helpers.h"

namespace ImageUtils {
namespace {

// The same name is used for adding and for removing, so each message replaces or clears one entry
// instead of adding more.
const QString kRectangleStatusName = "ImageRectangleArray";

} // namespace

ImageRectangleUtils::ImageRectangleUtils(QObject* parent) : QObject(parent)
{
    // IMAGE_RECTANGLE_VALID has no entry, so a valid message makes PrintImageRectangleStatus
    // remove the status instead of showing a text.
    statusTexts = {
        {IMAGE_RECTANGLE_SIZE_INVALID,
         "The width and height of rectImage in an image rectangle are invalid. Check whether the rectImage "
         "parameter is correctly set."},
        {IMAGE_RECTANGLE_CLASSIFICATION_INVALID,
         "The classification field in the received ImageRectangle structure does not match any of the values "
         "configured on the UI. Check whether the classification field in the received ImageRectangle structure "
         "and the Value configured under Traffic Lights > Classification Setting > Classification on the UI are "
         "the same."},
        {IMAGE_RECTANGLE_FRAME_ID_INVALID,
         "The frame_id of the ImageRectangle does not match that of the Image. Check whether the ImageRectangle "
         "frame_id is correctly set."},
        {IMAGE_RECTANGLE_VALUE_NOT_FINITE,
         "A coordinate or size of rectImage in an image rectangle is not a finite number. Check whether the "
         "rectImage parameter is correctly set."},
    };
}

void ImageRectangleUtils::Draw(cv::Mat& image, const IppConfig& config, const custom::ImageRectangleArray& message,
                               bool frameIdMatches) const
{
    // A frame-id mismatch skips every rectangle and reports only the frame-id text, whatever
    // faults the rectangles themselves have.
    if (!frameIdMatches) {
        PrintImageRectangleStatus(IMAGE_RECTANGLE_FRAME_ID_INVALID);
        return;
    }
    // The status starts valid and each rectangle's fault is folded in by RefreshImageUtilStatus.
    // An empty list therefore leaves it valid, and the entry is removed.
    int8_t status = IMAGE_RECTANGLE_VALID;
    for (const custom::ImageRectangle& rectangle : message.imageRectangleList) {
        const int result = GetImageRectangleStatus(config, rectangle, status);
        // -1 means not drawn; 0 means drawn with the default colour (an unknown classification); 1
        // means drawn with the configured colour.
        if (result >= 0) {
            DrawImageRectangleToImage(image, config, rectangle, result == 0);
        }
    }
    PrintImageRectangleStatus(status);
}

int ImageRectangleUtils::GetImageRectangleStatus(const IppConfig& config, const custom::ImageRectangle& rectangle,
                                                 int8_t& status) const
{
    const custom::Rectangle& box = rectangle.rectImage;
    // This is checked first because a NaN fails every comparison, so the size test below alone
    // would let it through.
    if (!AllFinite({box.x, box.y, box.width, box.height})) {
        RefreshImageUtilStatus(status, IMAGE_RECTANGLE_VALUE_NOT_FINITE);
        return -1;
    }
    // Zero, negative and tiny sizes are all rejected. For example, width 0.005 returns -1 and
    // nothing is drawn.
    if (box.width < 0.01 || box.height < 0.01) {
        RefreshImageUtilStatus(status, IMAGE_RECTANGLE_SIZE_INVALID);
        return -1;
    }
    // An unknown classification is still drawn: it returns 0, so Draw passes useDefaultColour true
    // and the label reads kNotConfigured.
    if (config.rectangleClassifications.count(static_cast<uint32_t>(rectangle.classification)) == 0) {
        RefreshImageUtilStatus(status, IMAGE_RECTANGLE_CLASSIFICATION_INVALID);
        return 0;
    }
    return 1;
}

void ImageRectangleUtils::DrawImageRectangleToImage(cv::Mat& image, const IppConfig& config,
                                                    const custom::ImageRectangle& rectangle,
                                                    bool useDefaultColour) const
{
    DisplayProperties properties;
    ParseDisplayProperties(config, rectangle, useDefaultColour, properties);
    const custom::Rectangle& source = rectangle.rectImage;
    // The label below is placed against this rounded box, so box and label agree to the pixel.
    const cv::Rect box = RoundRect(source.x, source.y, source.width, source.height);
    // The last argument is a shift of 0, so the box coordinates are whole pixels.
    cv::rectangle(image, box, properties.color, properties.lineThickness, cv::LINE_AA, 0);
    std::vector<std::string> rows;
    GetImageRectangleLabels(config, rectangle, useDefaultColour, rows);
    DrawLabelForRectangle(image, properties, rows, box);
}

void ImageRectangleUtils::GetImageRectangleLabels(const IppConfig& config, const custom::ImageRectangle& rectangle,
                                                  bool useDefaultColour, std::vector<std::string>& rows) const
{
    const tarnview::BoxAndTextEffects& effects = config.rectangleEffects;
    // The class text and the confidence share one row, with a space only when both are present,
    // for example the class text, a space and the number from GetLabelNumberForDouble.
    std::string first;
    if (effects.showText) {
        if (useDefaultColour) {
            first = kNotConfigured;
        } else {
            // When called from Draw with useDefaultColour false, the classification was already
            // found. This fallback serves only other callers.
            const auto row = config.rectangleClassifications.find(rectangle.classification);
            first = row == config.rectangleClassifications.end() ? kNotConfigured : row->second.text;
        }
    }
    if (effects.showConfidence) {
        if (!first.empty()) {
            first += " ";
        }
        first += GetLabelNumberForDouble(rectangle.classificationConfidence);
    }
    // With both the text and the confidence switched off, no first row is added, and rows may end
    // up empty.
    if (!first.empty()) {
        rows.push_back(first);
    }
    if (effects.showTextDisplay) {
        // Each piece SplitStringToVector returns for kTextRowBytes becomes a row of its own, below
        // the first.
        for (std::string& piece : tarnview::SplitStringToVector(rectangle.textDisplay, kTextRowBytes)) {
            rows.push_back(std::move(piece));
        }
    }
}

void ImageRectangleUtils::PrintImageRectangleStatus(int8_t status) const
{
    // The int8_t collected in Draw is cast back to the enum for the lookup. Values with no text
    // fall to the remove branch.
    const auto text = statusTexts.find(static_cast<ImageRectangleInvalidType>(status));
    if (text != statusTexts.end()) {
        // Every known fault is shown at Warn level. None of them raises an Error.
        emit AddImageRectangleArrayStatus(rviz::StatusProperty::Warn, kRectangleStatusName, text->second);
    } else {
        emit RemoveImageRectangleArrayStatus(kRectangleStatusName);
    }
}

} // namespace ImageUtils
