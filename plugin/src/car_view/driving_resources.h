#ifndef TARNVIEW_CAR_VIEW_DRIVING_RESOURCES_H
#define TARNVIEW_CAR_VIEW_DRIVING_RESOURCES_H

// Shared pieces of the driving-information widgets: the compiled-in layout and style
// files of the "res" bundle, the style-sheet loading, a per-widget cache of the pictures
// chosen by message values, and the Qt metatypes of the driving messages.

#include <map>
#include <memory>

#include <QMetaType>
#include <QString>

#include <custom/KeyObject.h>
#include <custom/LocationStatus.h>
#include <custom/NavigationStatus.h>
#include <custom/RoadInfo.h>
#include <custom/TrafficInfo.h>
#include <custom/VehicleStatus.h>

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
