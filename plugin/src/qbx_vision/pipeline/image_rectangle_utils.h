/*
 * Declares ImageRectangleUtils, which keeps no state but its fault texts: every method is const,
 * results leave through out-parameters, and faults leave only through the two signals. Draw runs
 * the per-rectangle check, drawing and labelling steps, which are also public for direct use.
 */
#ifndef TARNVIEW_QBX_VISION_PIPELINE_IMAGE_RECTANGLE_UTILS_H
#define TARNVIEW_QBX_VISION_PIPELINE_IMAGE_RECTANGLE_UTILS_H

#include <map>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <custom/ImageRectangleArray.h>
#include <opencv2/core.hpp>
#include <rviz/properties/status_property.h>

#include "qbx_vision/pipeline/image_utils.h"

namespace ImageUtils {

// Draws the rectangles of an image-rectangle array (the traffic-light input) with
// their labels, and reports the most serious fault of the message as the
// "ImageRectangleArray" status entry.
class ImageRectangleUtils : public QObject {
    Q_OBJECT
public:
    explicit ImageRectangleUtils(QObject* parent = nullptr);

    void Draw(cv::Mat& image, const IppConfig& config, const custom::ImageRectangleArray& message,
              bool frameIdMatches) const;
    int GetImageRectangleStatus(const IppConfig& config, const custom::ImageRectangle& rectangle,
                                int8_t& status) const;
    void DrawImageRectangleToImage(cv::Mat& image, const IppConfig& config, const custom::ImageRectangle& rectangle,
                                   bool useDefaultColour) const;
    void GetImageRectangleLabels(const IppConfig& config, const custom::ImageRectangle& rectangle,
                                 bool useDefaultColour, std::vector<std::string>& rows) const;
    void PrintImageRectangleStatus(int8_t status) const;

    // Gives read-only access to the texts the constructor sets up, one per fault kind.
    const std::map<ImageRectangleInvalidType, QString>& GetStatusTexts() const { return statusTexts; }

signals:
    // Declared const so that the const PrintImageRectangleStatus can emit it. The name argument is
    // always "ImageRectangleArray".
    void AddImageRectangleArrayStatus(rviz::StatusProperty::Level level, const QString& name,
                                      const QString& text) const;
    void RemoveImageRectangleArrayStatus(const QString& name) const;

private:
    // Filled once in the constructor and never changed afterwards.
    std::map<ImageRectangleInvalidType, QString> statusTexts;
};

} // namespace ImageUtils

#endif
