/*
 * Declares the object-array counterpart of ImageRectangleUtils, with the same shape: a const Draw
 * entry taking a frame-id flag, per-object status checks that return an int and update a status
 * through a reference, a map of fault texts, and a pair of const signals to add or remove one
 * status entry. Drawing covers both an object's box and its polygon. Label placement for a polygon
 * is split into many const steps that exchange results only through out-parameters: the label
 * rectangle, the two intersection points, a midpoints list, the line parameters and the
 * VertexClassification below. As a result, the class holds no state besides the status texts.
 */
#ifndef TARNVIEW_QBX_VISION_PIPELINE_IMAGE_OBJECT_UTILS_H
#define TARNVIEW_QBX_VISION_PIPELINE_IMAGE_OBJECT_UTILS_H

#include <map>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <custom/ObjectArray.h>
#include <opencv2/core.hpp>
#include <rviz/properties/status_property.h>

#include "qbx_vision/pipeline/image_utils.h"

namespace ImageUtils {

// Vertices of a polygon inside the image, sorted around the polygon's centroid.
struct VertexClassification {
    // The four lists are filled through ClassifyPolygonVertexes's out-parameter and read, by const
    // reference, by GetLabelPositionOnVertex and GetFirstVertexWithinImage.
    std::vector<cv::Point> upperLeft;
    std::vector<cv::Point> lowerLeft;
    std::vector<cv::Point> upperRight;
    std::vector<cv::Point> lowerRight;
};

// Draws the image boxes and image polygons of an object array, each with a label, and
// reports the most serious fault of the message as the "ObjectArray" status entry.
class ImageObjectUtils : public QObject {
    Q_OBJECT
public:
    explicit ImageObjectUtils(QObject* parent = nullptr);

    // frameIdMatches is computed by the caller. Every drawing method is const, so one instance can
    // serve any number of messages.
    void Draw(cv::Mat& image, const IppConfig& config, const custom::ObjectArray& message, bool frameIdMatches) const;

    // This returns an int result and updates the status through the reference, as
    // ImageRectangleUtils::GetImageRectangleStatus does.
    int GetObjectStatus(const IppConfig& config, const custom::Object& object, int8_t& status) const;
    int GetObjectPolygonStatus(const IppConfig& config, const custom::Object& object, int8_t& status) const;
    void DrawObjectToImage(cv::Mat& image, const IppConfig& config, const custom::Object& object,
                           bool useDefaultColour) const;
    void DrawObjectPolygonToImage(cv::Mat& image, const IppConfig& config, const custom::Object& object,
                                  bool useDefaultColour) const;
    void GetObjectLabels(const IppConfig& config, const custom::Object& object, bool useDefaultColour,
                         std::vector<std::string>& rows) const;
    void DrawLabelForPolygon(cv::Mat& image, DisplayProperties& properties, const std::vector<std::string>& rows,
                             const std::vector<cv::Point>& polygon) const;
    // The placement result comes back through label. The int return leaves the rectangle's size
    // and position to the callee.
    int GetLabelPositionForPolygon(int imageWidth, int imageHeight, const std::vector<cv::Point>& polygon,
                                   cv::Rect& label) const;

    // Steps of the polygon label placement.
    void ClassifyPolygonVertexes(int imageWidth, int imageHeight, const std::vector<cv::Point>& polygon,
                                 VertexClassification& vertexes) const;
    int GetLabelPositionOnVertex(int imageWidth, int imageHeight, const VertexClassification& vertexes,
                                 cv::Rect& label) const;
    bool IsLocatedInRightRegion(int imageWidth, int imageHeight, const cv::Point& vertex, cv::Rect& label) const;
    bool IsLocatedInLeftRegion(int imageWidth, int imageHeight, const cv::Point& vertex, cv::Rect& label) const;
    bool SearchLabelPositionInRightSide(int imageWidth, int imageHeight, const std::vector<cv::Point>& vertexes,
                                        cv::Rect& label) const;
    bool SearchLabelPositionInLeftSide(int imageWidth, int imageHeight, const std::vector<cv::Point>& vertexes,
                                       cv::Rect& label) const;
    bool IsWithinImage(int imageWidth, int imageHeight, const cv::Point& point) const;
    bool GetFirstVertexWithinImage(const VertexClassification& vertexes, cv::Point& vertex) const;
    // Besides the label, this takes a mutable midpoints list, the same type
    // GetLabelPositionOnLineSegment takes.
    int GetLabelPositionOnEdge(int imageWidth, int imageHeight, const std::vector<cv::Point>& polygon,
                               cv::Rect& label, std::vector<cv::Point>& midpoints) const;
    // LineParameters comes from image_utils.h and is filled through the reference, then read by
    // the intersection and line-segment steps.
    void GetLinearEquation(const cv::Point& start, const cv::Point& end, LineParameters& line) const;
    bool IsIntersecting(int imageWidth, int imageHeight, const LineParameters& line, cv::Point& first,
                        cv::Point& second) const;
    int CalculateIntersectingPointsForUnparallelLine(int imageWidth, int imageHeight, const LineParameters& line,
                                                     cv::Point& first, cv::Point& second) const;
    int CalculateIntersectingPointsForZeroSlopeLine(int imageWidth, int imageHeight, const LineParameters& line,
                                                    cv::Point& first, cv::Point& second) const;
    bool CalculateIntersectingPointsForSlopeNonExistingLine(int imageWidth, int imageHeight,
                                                            const LineParameters& line, cv::Point& first,
                                                            cv::Point& second) const;
    // count is passed by reference together with the two point slots, first and second.
    void StoreIntersectingPoint(const cv::Point& point, int& count, cv::Point& first, cv::Point& second) const;
    bool GetLabelPositionOnLineSegment(int imageWidth, int imageHeight, const LineParameters& line,
                                       const cv::Point& first, const cv::Point& second, cv::Rect& label,
                                       std::vector<cv::Point>& midpoints) const;
    bool SearchLabelPositionUpToDown(int imageWidth, int imageHeight, const cv::Point& middle,
                                     cv::Rect& label) const;
    bool SearchLabelPositionOnBackDiagonal(int imageWidth, int imageHeight, const cv::Point& middle,
                                           cv::Rect& label) const;
    bool SearchLabelPositionOnDiagonal(int imageWidth, int imageHeight, const cv::Point& middle,
                                       cv::Rect& label) const;

    void PrintObjectArrayStatus(int8_t status) const;

    // Returns a reference to the member map, so it stays valid only as long as this object does.
    const std::map<ObjectInvalidType, QString>& GetStatusTexts() const { return statusTexts; }

signals:
    // Declared const so that the const methods of this class can emit it.
    void AddObjectArrayStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text) const;
    void RemoveObjectArrayStatus(const QString& name) const;

private:
    // Keyed by ObjectInvalidType. A status value with no entry here has no text to show.
    std::map<ObjectInvalidType, QString> statusTexts;
};

} // namespace ImageUtils

#endif
