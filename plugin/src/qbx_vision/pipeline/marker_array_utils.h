/*
 * Declares the drawer that paints a visualization_msgs::MarkerArray onto an OpenCV image under an
 * IppConfig and reports faults to rviz through two status signals. DrawMarkerArray takes the whole
 * array together with whether its frame id matched, and DrawMarker handles a single marker. The
 * per-shape Draw methods share DrawFunction's signature, so they can be stored in drawFunctions.
 * The private Check helpers each take the marker and return a bool, and the two Fill helpers do
 * the solid drawing for one position in a given colour.
 */
#ifndef TARNVIEW_QBX_VISION_PIPELINE_MARKER_ARRAY_UTILS_H
#define TARNVIEW_QBX_VISION_PIPELINE_MARKER_ARRAY_UTILS_H

#include <cstdint>
#include <functional>
#include <map>

#include <QObject>
#include <QString>
#include <opencv2/core.hpp>
#include <rviz/properties/status_property.h>
#include <visualization_msgs/MarkerArray.h>

#include "qbx_vision/pipeline/image_utils.h"

namespace ImageUtils {

// Draws the markers of a marker array whose coordinates are overlay pixels. Faults
// are reported per marker under "markers[<position>]", the frame id under
// "MarkerArray".
class MarkerArrayUtils : public QObject {
    Q_OBJECT
public:
    using DrawFunction = std::function<void(cv::Mat&, const IppConfig&, const visualization_msgs::Marker&)>;

    // With a parent given, Qt deletes this object together with that parent.
    explicit MarkerArrayUtils(QObject* parent = nullptr);

    // The frame-id comparison is made by the caller; only its outcome arrives here as
    // frameIdMatches.
    void DrawMarkerArray(cv::Mat& image, const IppConfig& config, const visualization_msgs::MarkerArray& message,
                         bool frameIdMatches);
    // Being const, it can still emit AddMarkerArrayStatus and RemoveMarkerArrayStatus, because
    // both signals are declared const.
    bool CheckFrameId(bool frameIdMatches) const;
    void DrawMarker(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);

    // Each per-shape method matches DrawFunction exactly, which is what lets it be bound into
    // drawFunctions.
    void DrawArrow(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawRectangle(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawCircle(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawLineStrip(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawLineList(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawRectangleList(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawCircleList(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawPoints(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawText(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);
    void DrawTriangles(cv::Mat& image, const IppConfig& config, const visualization_msgs::Marker& marker);

    void EmitColorsNumberInvalidSignal(rviz::StatusProperty::Level level, const visualization_msgs::Marker& marker);

    uint32_t GetCurrentMarkerIndex() const { return currentMarkerIndex; }

signals:
    // The signals are declared const so that const members can report status as well as non-const
    // ones.
    void AddMarkerArrayStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text) const;
    void RemoveMarkerArrayStatus(const QString& name) const;

private:
    QString CurrentEntryName() const;
    void Report(rviz::StatusProperty::Level level, const QString& text);
    cv::Scalar ToColour(const std_msgs::ColorRGBA& colour) const;
    // The colour of figure i: its own entry of `colors`, or the marker's colour.
    cv::Scalar FigureColour(const visualization_msgs::Marker& marker, std::size_t index) const;
    // Whether `colors` is empty or as long as `points`; reports the fault otherwise.
    bool CheckColors(const visualization_msgs::Marker& marker);
    // Values that would overflow on their way to OpenCV are refused here.
    bool CheckFinite(const visualization_msgs::Marker& marker, bool usesPosition);
    bool CheckStroke(const visualization_msgs::Marker& marker, const char* typeName);
    bool CheckRadius(const visualization_msgs::Marker& marker, bool bothAxes, const char* typeName);
    void FillRectangle(cv::Mat& image, double x, double y, const visualization_msgs::Marker& marker,
                       const cv::Scalar& colour) const;
    void FillEllipse(cv::Mat& image, double x, double y, const visualization_msgs::Marker& marker,
                     const cv::Scalar& colour) const;

    // std_msgs::ColorRGBA channels are floats, while OpenCV colours for 8-bit images run up to
    // 255; this is the factor available to ToColour.
    uint32_t colourScale = 255;
    // A whole turn in degrees, the unit OpenCV's ellipse drawing uses for arc angles.
    uint32_t fullCircle = 360;
    uint32_t currentMarkerIndex = 0;
    // Keyed by int32_t, the type of Marker::type; a key without an entry has no drawer in this
    // map.
    std::map<int32_t, DrawFunction> drawFunctions;
};

} // namespace ImageUtils

#endif
