#ifndef TARNVIEW_QBX_VISION_PIPELINE_IMAGE_MASK_UTILS_H
#define TARNVIEW_QBX_VISION_PIPELINE_IMAGE_MASK_UTILS_H

#include <QObject>
#include <QString>
#include <opencv2/core.hpp>
#include <rviz/properties/status_property.h>
#include <tarn_msgs/ImageFreespace.h>
#include <tarn_msgs/SemanticSegmentation.h>

#include "qbx_vision/pipeline/image_utils.h"

namespace ImageUtils {

// Paints the free area of a freespace mask, scaled to the overlay, in one colour;
// reports under the "ImageFreespace" status entry.
class ImageFreespaceUtils : public QObject {
    Q_OBJECT
public:
    explicit ImageFreespaceUtils(QObject* parent = nullptr);

    void Draw(cv::Mat& image, const IppConfig& config, const tarn_msgs::ImageFreespace& message,
              bool frameIdMatches) const;
    bool CheckFrameId(bool frameIdMatches) const;
    bool CheckImageWidthHeight(const cv::Mat& image) const;
    bool CheckFreespaceWidthHeight(const cv::Mat& image, const tarn_msgs::ImageFreespace& message) const;
    void CheckPixelSize(const tarn_msgs::ImageFreespace& message) const;
    void OverlayImageFreespace(const cv::Mat& mask, const IppConfig& config, cv::Mat& image) const;

signals:
    void AddImageFreespaceStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text) const;
    void RemoveImageFreespaceStatus(const QString& name) const;
};

// Colours every overlay pixel by the class of the segmentation mask scaled to the
// overlay; reports under the "SemanticSegmentation" status entry.
class ImageSemanticSegmentationUtils : public QObject {
    Q_OBJECT
public:
    explicit ImageSemanticSegmentationUtils(QObject* parent = nullptr);

    void Draw(cv::Mat& image, const IppConfig& config, const tarn_msgs::SemanticSegmentation& message,
              bool frameIdMatches) const;
    bool CheckFrameId(bool frameIdMatches) const;
    bool CheckImageWidthHeight(const cv::Mat& image) const;
    bool CheckSemanticSegmentationWidthHeight(const cv::Mat& image,
                                              const tarn_msgs::SemanticSegmentation& message) const;
    // The scaling method must be one that cv::resize knows; another would make it throw.
    bool CheckInterpolation(const tarn_msgs::SemanticSegmentation& message) const;
    void CheckPixelSize(const tarn_msgs::SemanticSegmentation& message) const;
    void OverlayImageSemanticSegmentation(const cv::Mat& mask, const IppConfig& config, cv::Mat& image,
                                          unsigned char interpolation) const;

signals:
    void AddImageSemanticSegmentationStatus(rviz::StatusProperty::Level level, const QString& name,
                                            const QString& text) const;
    void RemoveImageSemanticSegmentationStatus(const QString& name) const;
};

} // namespace ImageUtils

#endif
