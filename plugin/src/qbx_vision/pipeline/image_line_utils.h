#ifndef TARNVIEW_QBX_VISION_PIPELINE_IMAGE_LINE_UTILS_H
#define TARNVIEW_QBX_VISION_PIPELINE_IMAGE_LINE_UTILS_H

#include <map>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <custom/ImageLineArray.h>
#include <opencv2/core.hpp>
#include <rviz/properties/status_property.h>

#include "qbx_vision/pipeline/image_utils.h"

namespace ImageUtils {

// Draws the road lines of an image-line array (cubic curves x = f(y), solid or
// dashed) with their labels, and reports the most serious fault of the message as
// the "ImageLineArray" status entry.
class ImageLineUtils : public QObject {
    Q_OBJECT
public:
    explicit ImageLineUtils(QObject* parent = nullptr);

    void Draw(cv::Mat& image, const IppConfig& config, const custom::ImageLineArray& message,
              bool frameIdMatches) const;

    int GetImageLineStatus(const IppConfig& config, const custom::ImageLine& line, int8_t& status) const;
    void CheckLineStartPointAndEndPoint(const custom::ImageLine& line, int8_t& status) const;
    void DrawImageLineToImage(cv::Mat& image, const IppConfig& config, const custom::ImageLine& line,
                              bool useDefaultColour, int8_t& status) const;
    bool GetLineParameters(const custom::ImageLine& line, LineParameters& parameters) const;
    void DrawSolidLine(cv::Mat& image, const DisplayProperties& properties, const LineParameters& parameters) const;
    void DrawDottedLine(cv::Mat& image, const DisplayProperties& properties, const LineParameters& parameters) const;
    void DrawLabelForLines(cv::Mat& image, DisplayProperties& properties, const std::vector<std::string>& rows,
                           const LineParameters& parameters) const;
    int GetLabelPositionForLine(int imageWidth, const LineParameters& parameters, cv::Rect& label) const;
    void PrintImageLineStatus(int8_t status) const;

    const std::map<ImageLineInvalidType, QString>& GetStatusTexts() const { return statusTexts; }

signals:
    void AddImageLineArrayStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text) const;
    void RemoveImageLineArrayStatus(const QString& name) const;

private:
    // One sampled piece of the curve, from row y0 to row y1, clipped to the area
    // where it can still touch the image.
    void DrawCurveSegment(cv::Mat& image, const DisplayProperties& properties, const LineParameters& parameters,
                          int y0, int y1) const;

    std::map<ImageLineInvalidType, QString> statusTexts;
};

} // namespace ImageUtils

#endif
