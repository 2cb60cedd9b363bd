/*
 * Checks freespace and semantic-segmentation masks against the image they belong to, and paints
 * them over it. Each Draw runs its checks in order and stops at the first failure: frame id,
 * non-zero image size, mask size against the image and byte count, and, for segmentation, the
 * interpolation. The pixel-count check after them only adds or removes a warning and never stops
 * drawing. The mask bytes are viewed in place and scaled to the image size. They then either fill
 * freespace pixels with one colour, or replace every pixel with its class colour.
 */
#include "qbx_vision/pipeline/image_mask_utils.h"

#include <array>

#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace ImageUtils {
namespace {

const QString kFreespaceName = "ImageFreespace";
const QString kSegmentationName = "SemanticSegmentation";
// Byte counts at one byte per mask pixel: above 400000 warns as too large, and below 200000 as too
// small. 768 x 512 is 393216, which falls inside the range.
constexpr std::size_t kTooLargePixels = 400000;
constexpr std::size_t kTooSmallPixels = 200000;

const QString kImageWidthZero = "The width value of the original image should not be zero.";
const QString kImageHeightZero = "The height value of the original image should not be zero.";

// The texts of one mask input; %-placeholders are filled with QString::arg.
struct MaskTexts {
    // Field order matches the two initialiser lists below, so any new field needs its text added
    // to both.
    QString frameId;
    QString width;
    QString height;
    QString byteCount;
    QString noBytes;
    QString tooLarge;
    QString tooSmall;
};

const MaskTexts kFreespaceTexts {
    "The frame_id of the ImageFreespace does not match that of the Image. Check whether the ImageFreespace "
    "frame_id is correctly set.",
    "The width value (%1) under ImageFreespace should not be greater than that (%2) of the original image.",
    "The height value (%1) under ImageFreespace should not be greater than that (%2) of the original image.",
    "The number of pixels (%1) in the pixelValues field should be equal to the value of width x height (%2 x %3).",
    "The number of pixels in the pixelValues field should not be zero.",
    "The ImageFreespace data received is too large, and the number of pixels in a freespace image (%1 x %2) "
    "exceeds %3, occupying excessive network bandwidth. Resize the images to 768 x 512 or smaller before sending "
    "the ImageFreeSpace data.",
    "The ImageFreespace data received is too small, and the number of pixels in a freespace image (%1 x %2) is "
    "smaller than %3. As a result, the image displayed based on the received data may be different from the "
    "original image.",
};

const MaskTexts kSegmentationTexts {
    "The frame_id of the SemanticSegmentation does not match that of the Image. Check whether the "
    "SemanticSegmentation frame_id is correctly set.",
    "The width value (%1) under SemanticSegmentation should not be greater than that (%2) of the original image.",
    "The height value (%1) under SemanticSegmentation should not be greater than that (%2) of the original image.",
    "The number of pixels (%1) in the classification field should be equal to the value of width x height (%2 x "
    "%3).",
    "The number of pixels in the classification field should not be zero.",
    "The SemanticSegmentation data received is too large, and the number of pixels in a semantic segmentation "
    "image (%1 x %2) exceeds %3, occupying excessive network bandwidth. Resize the images to 768 x 512 or smaller "
    "before sending the SemanticSegmentation data.",
    "The SemanticSegmentation data received is too small, and the number of pixels in a semantic segmentation "
    "image (%1 x %2) is smaller than %3. As a result, the image displayed based on the received data may be "
    "different from the original image.",
};

const QString kBadInterpolation =
    "The interpolation value (%1) under SemanticSegmentation is not a supported interpolation method. Check "
    "whether the interpolation field is correctly set.";

// The size checks shared by both masks; `report` emits an entry of level Error.
template <typename Report>
bool CheckMaskSize(const cv::Mat& image, uint32_t width, uint32_t height, std::size_t bytes,
                   const MaskTexts& texts, Report report)
{
    // Width and height are compared with the image first, so a mask larger than the image never
    // reaches drawing.
    const auto columns = static_cast<uint32_t>(image.cols);
    const auto rows = static_cast<uint32_t>(image.rows);
    if (width > columns) {
        report(texts.width.arg(width).arg(columns));
        return false;
    }
    if (height > rows) {
        report(texts.height.arg(height).arg(rows));
        return false;
    }
    if (bytes == 0) {
        report(texts.noBytes);
        return false;
    }
    // The product is taken without wrap-around, so that a mask is never read past
    // its bytes.
    if (static_cast<uint64_t>(width) * height != bytes) {
        // Example: a 640 x 480 mask needs exactly 307200 bytes; any other count is reported here
        // with all three numbers.
        report(texts.byteCount.arg(static_cast<qulonglong>(bytes)).arg(width).arg(height));
        return false;
    }
    return true;
}

// Too large or too small: a warning; otherwise the entry goes.
template <typename Add, typename Remove>
void CheckMaskPixelSize(uint32_t width, uint32_t height, std::size_t bytes, const MaskTexts& texts, Add add,
                        Remove remove)
{
    // Example: 640 x 480 = 307200 bytes lies between the bounds and removes the entry, while 320 x
    // 240 = 76800 warns as too small.
    if (bytes > kTooLargePixels) {
        add(texts.tooLarge.arg(width).arg(height).arg(static_cast<qulonglong>(kTooLargePixels)));
    } else if (bytes >= kTooSmallPixels) {
        remove();
    } else {
        add(texts.tooSmall.arg(width).arg(height).arg(static_cast<qulonglong>(kTooSmallPixels)));
    }
}

// A view of the message bytes as a mask of height rows and width columns; no copy.
cv::Mat MaskView(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height)
{
    // The Mat shares the message's buffer, so it is valid only while the message lives. cv::Mat
    // takes a non-const pointer, which is why the cast is needed, and the view is only read.
    return cv::Mat(static_cast<int>(height), static_cast<int>(width), CV_8UC1, const_cast<uint8_t*>(bytes.data()));
}

} // namespace

ImageFreespaceUtils::ImageFreespaceUtils(QObject* parent) : QObject(parent) {}

void ImageFreespaceUtils::Draw(cv::Mat& image, const IppConfig& config, const tarn_msgs::ImageFreespace& message,
                               bool frameIdMatches) const
{
    // Short-circuit order: each check runs only when all earlier ones passed.
    if (!CheckFrameId(frameIdMatches) || !CheckImageWidthHeight(image) || !CheckFreespaceWidthHeight(image, message)) {
        return;
    }
    // This only warns; the mask is drawn whatever its pixel count.
    CheckPixelSize(message);
    OverlayImageFreespace(MaskView(message.pixelValues, message.width, message.height), config, image);
}

bool ImageFreespaceUtils::CheckFrameId(bool frameIdMatches) const
{
    if (!frameIdMatches) {
        // A mismatch is only a warning, but it still stops drawing.
        emit AddImageFreespaceStatus(rviz::StatusProperty::Warn, kFreespaceName, kFreespaceTexts.frameId);
    }
    return frameIdMatches;
}

bool ImageFreespaceUtils::CheckImageWidthHeight(const cv::Mat& image) const
{
    if (image.cols == 0) {
        emit AddImageFreespaceStatus(rviz::StatusProperty::Error, kFreespaceName, kImageWidthZero);
        return false;
    }
    if (image.rows == 0) {
        emit AddImageFreespaceStatus(rviz::StatusProperty::Error, kFreespaceName, kImageHeightZero);
        return false;
    }
    return true;
}

bool ImageFreespaceUtils::CheckFreespaceWidthHeight(const cv::Mat& image,
                                                    const tarn_msgs::ImageFreespace& message) const
{
    return CheckMaskSize(image, message.width, message.height, message.pixelValues.size(), kFreespaceTexts,
                         [this](const QString& text) {
                             emit AddImageFreespaceStatus(rviz::StatusProperty::Error, kFreespaceName, text);
                         });
}

void ImageFreespaceUtils::CheckPixelSize(const tarn_msgs::ImageFreespace& message) const
{
    CheckMaskPixelSize(
        message.width, message.height, message.pixelValues.size(), kFreespaceTexts,
        [this](const QString& text) {
            emit AddImageFreespaceStatus(rviz::StatusProperty::Warn, kFreespaceName, text);
        },
        [this]() { emit RemoveImageFreespaceStatus(kFreespaceName); });
}

void ImageFreespaceUtils::OverlayImageFreespace(const cv::Mat& mask, const IppConfig& config, cv::Mat& image) const
{
    cv::Mat scaled;
    // Nearest-neighbour scaling keeps the mask values unblended. setTo then paints the freespace
    // colour, in blue, green, red, alpha order, on every pixel whose scaled mask value is
    // non-zero.
    cv::resize(mask, scaled, image.size(), 0, 0, cv::INTER_NEAREST);
    const tarnview::ClassificationColor& colour = config.freespaceColor;
    image.setTo(cv::Scalar(colour.blue, colour.green, colour.red, colour.alpha), scaled);
}

ImageSemanticSegmentationUtils::ImageSemanticSegmentationUtils(QObject* parent) : QObject(parent) {}

void ImageSemanticSegmentationUtils::Draw(cv::Mat& image, const IppConfig& config,
                                          const tarn_msgs::SemanticSegmentation& message, bool frameIdMatches) const
{
    if (!CheckFrameId(frameIdMatches) || !CheckImageWidthHeight(image) ||
        !CheckSemanticSegmentationWidthHeight(image, message) || !CheckInterpolation(message)) {
        return;
    }
    CheckPixelSize(message);
    OverlayImageSemanticSegmentation(MaskView(message.classification, message.width, message.height), config, image,
                                     message.interpolation);
}

bool ImageSemanticSegmentationUtils::CheckFrameId(bool frameIdMatches) const
{
    if (!frameIdMatches) {
        emit AddImageSemanticSegmentationStatus(rviz::StatusProperty::Warn, kSegmentationName,
                                                kSegmentationTexts.frameId);
    }
    return frameIdMatches;
}

bool ImageSemanticSegmentationUtils::CheckImageWidthHeight(const cv::Mat& image) const
{
    // Zero width is reported before zero height. Unlike freespace, this goes to the log, not the
    // status.
    const QString* text = image.cols == 0 ? &kImageWidthZero : (image.rows == 0 ? &kImageHeightZero : nullptr);
    if (text == nullptr) {
        return true;
    }
    tarnview::LogVision(Tarn::Error, text->toStdString());
    return false;
}

bool ImageSemanticSegmentationUtils::CheckSemanticSegmentationWidthHeight(
    const cv::Mat& image, const tarn_msgs::SemanticSegmentation& message) const
{
    return CheckMaskSize(image, message.width, message.height, message.classification.size(), kSegmentationTexts,
                         [this](const QString& text) {
                             emit AddImageSemanticSegmentationStatus(rviz::StatusProperty::Error, kSegmentationName,
                                                                     text);
                         });
}

bool ImageSemanticSegmentationUtils::CheckInterpolation(const tarn_msgs::SemanticSegmentation& message) const
{
    // Only these OpenCV interpolation flags are accepted, and the value is passed to cv::resize
    // unchanged.
    switch (message.interpolation) {
    case cv::INTER_NEAREST:
    case cv::INTER_LINEAR:
    case cv::INTER_CUBIC:
    case cv::INTER_AREA:
    case cv::INTER_LANCZOS4:
    case cv::INTER_LINEAR_EXACT:
    case cv::INTER_NEAREST_EXACT:
        return true;
    default:
        emit AddImageSemanticSegmentationStatus(rviz::StatusProperty::Error, kSegmentationName,
                                                kBadInterpolation.arg(message.interpolation));
        return false;
    }
}

void ImageSemanticSegmentationUtils::CheckPixelSize(const tarn_msgs::SemanticSegmentation& message) const
{
    CheckMaskPixelSize(
        message.width, message.height, message.classification.size(), kSegmentationTexts,
        [this](const QString& text) {
            emit AddImageSemanticSegmentationStatus(rviz::StatusProperty::Warn, kSegmentationName, text);
        },
        [this]() { emit RemoveImageSemanticSegmentationStatus(kSegmentationName); });
}

void ImageSemanticSegmentationUtils::OverlayImageSemanticSegmentation(const cv::Mat& mask, const IppConfig& config,
                                                                      cv::Mat& image,
                                                                      unsigned char interpolation) const
{
    cv::Mat scaled;
    cv::resize(mask, scaled, image.size(), 0, 0, interpolation);
    // A 256-entry table maps each class byte to a BGRA colour; unconfigured values stay all zero.
    std::array<cv::Vec4b, 256> table;
    table.fill(cv::Vec4b(0, 0, 0, 0));
    for (const auto& row : config.semanticSegmentationClassifications) {
        const tarnview::ValueAndColorClassification& entry = row.second;
        // Values above 255 cannot occur in a one-byte mask and are left out. If two rows share a
        // value, the later row in the map wins.
        if (entry.value <= 255U) {
            table[entry.value] = cv::Vec4b(entry.color.blue, entry.color.green, entry.color.red, entry.color.alpha);
        }
    }
    // Every image pixel is replaced, not blended, and becomes zero where its class has no colour.
    // Example: class 3 configured as red with alpha 128 becomes (0, 0, 255, 128).
    for (int r = 0; r < image.rows; ++r) {
        const uint8_t* classes = scaled.ptr<uint8_t>(r);
        auto* pixels = image.ptr<cv::Vec4b>(r);
        for (int c = 0; c < image.cols; ++c) {
            pixels[c] = table[classes[c]];
        }
    }
}

} // namespace ImageUtils
