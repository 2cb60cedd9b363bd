#ifndef TARNVIEW_CAR_VIEW_DRIVING_RESOURCES_H
#define TARNVIEW_CAR_VIEW_DRIVING_RESOURCES_H

// Shared pieces of the driving-information widgets: the compiled-in layout and style
// files of the "res" bundle, the style-sheet loading, a per-widget cache of the pictures
// chosen by message values, the pixel fonts, the guard of callbacks and slots, and the Qt
// metatypes of the driving messages.

#include <exception>
#include <map>
#include <memory>

#include <QFont>
#include <QMetaType>
#include <QString>

#include <custom/KeyObject.h>
#include <custom/LocationStatus.h>
#include <custom/NavigationStatus.h>
#include <custom/RoadInfo.h>
#include <custom/TrafficInfo.h>
#include <custom/VehicleStatus.h>

class QPainter;
class QSvgRenderer;
class QWidget;

Q_DECLARE_METATYPE(custom::VehicleStatus)
Q_DECLARE_METATYPE(custom::KeyObject)
Q_DECLARE_METATYPE(custom::NavigationStatus)
Q_DECLARE_METATYPE(custom::TrafficInfo)
Q_DECLARE_METATYPE(custom::LocationStatus)
Q_DECLARE_METATYPE(custom::RoadInfo)

namespace tarnview {

extern const char* const kPanelIniPath;   // ":/config/panel.ini"
extern const char* const kWheelQssPath;   // ":/config/wheel.qss"
// Background of the five panels.
extern const char* const kDrivingPanelStyle;

// Reads the style sheet whole (Latin-1, up to its first NUL byte) and sets it as the
// widget's own style sheet. A file that cannot be opened leaves the widget unchanged.
// Colours written as rgba() with three components mean the opaque colour; they are
// handed to Qt as rgb() so that Qt does not warn about a missing alpha at every polish.
void ApplyDrivingStyleSheet(QWidget& widget, const QString& path);

// The default font at `pixelSize` pixels; the default size where it is not positive (a
// style sheet that left the size unset).
QFont PixelFont(int pixelSize);

// The factor that fits a canvas of canvasWidth x canvasHeight into the widget, the same
// in both directions; the canvas size must not be zero.
double FitScale(const QWidget& widget, int canvasWidth, int canvasHeight);
// Antialiasing on and the painter scaled by `factor` in both directions.
void ScalePainter(QPainter& painter, double factor);

// Logs an exception that reached a guard, under `module` at level Error; null for one
// that is no std::exception.
void LogUnexpectedException(const char* module, const std::exception* exception);

// Runs `work` and logs whatever it throws: nothing may leave a ROS callback or a slot.
template <typename Work>
void RunGuarded(const char* module, Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        LogUnexpectedException(module, &e);
    } catch (...) {
        LogUnexpectedException(module, nullptr);
    }
}

// One renderer per picture path, made on first use and kept: the pictures that message
// values choose are drawn at every paint without parsing them again. GUI thread only.
class IconRendererCache {
public:
    IconRendererCache();
    ~IconRendererCache();
    IconRendererCache(const IconRendererCache&) = delete;
    IconRendererCache& operator=(const IconRendererCache&) = delete;

    // The renderer of the path; an invalid (empty) one when the picture does not load.
    QSvgRenderer& Get(const QString& path);
    size_t Size() const { return renderers.size(); }

private:
    std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
};

}  // namespace tarnview

#endif
