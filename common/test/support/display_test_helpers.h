#ifndef TARNVIEW_TEST_SUPPORT_DISPLAY_TEST_HELPERS_H
#define TARNVIEW_TEST_SUPPORT_DISPLAY_TEST_HELPERS_H

// Helpers for tests of the 3D displays: statuses of a display, rviz's top-down
// orthographic view for pixel reads, a static transform publisher and the frame manager's
// view of it, a display made by class name, and waiting for a display to take a message.

#include <memory>
#include <ostream>
#include <string>

#include <QColor>
#include <QImage>
#include <QString>

#include <rviz/display.h>
#include <rviz/properties/status_property.h>
#include <rviz/visualization_manager.h>

// Readable QStrings in GoogleTest's failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarnview_test {

// One entry of a display's status list; `present` false when there is none.
struct StatusEntry {
    bool present = false;
    rviz::StatusProperty::Level level = rviz::StatusProperty::Ok;
    QString text;
};
StatusEntry GetStatus(rviz::Display* display, const QString& name);
// Number of entries of the display's status list.
int StatusCount(rviz::Display* display);
// The highest level among the display's statuses, leaving out the one named `ignored`
// (the receive check, whose ticks the tests do not control); Ok without statuses.
rviz::StatusProperty::Level HighestLevel(rviz::Display* display,
                                         const QString& ignored = QStringLiteral("Data receiving failure"));

// rviz's "rviz/TopDownOrtho" view centred on (x, y) at `scale` pixels per metre.
void UseTopDownView(float centreX, float centreY, float scale);
// The render panel's picture, taken after `settleMs` of rendering.
QImage GrabView(int settleMs = 150);
// Colour at world point (x, y) of a picture taken with the view of UseTopDownView.
QColor ColourAt(const QImage& image, float x, float y);
// True when the colours differ by at most `tolerance` in each of red, green and blue.
bool Near(const QColor& a, const QColor& b, int tolerance = 12);
std::string Describe(const QColor& colour);

// The default background of rviz's render panel.
extern const QColor kBackground;

// Publishes a static transform parent -> child (translation only) on /tf_static.
void PublishStaticTransform(const std::string& parent, const std::string& child, double x, double y, double z);

// A display of the class made by the manager, enabled, with its "Topic" set when one is given;
// null when the class does not make a T.
template <typename T>
T* CreateDisplay(rviz::VisualizationManager* manager, const QString& classId, const QString& name,
                 const QString& topic = QString())
{
    auto* display = dynamic_cast<T*>(manager->createDisplay(classId, name, true));
    if (display != nullptr && !topic.isEmpty()) {
        display->subProp("Topic")->setValue(topic);
    }
    return display;
}

// Whether the manager's frame manager, updated now, places `frame` in the fixed frame.
bool FrameResolves(rviz::VisualizationManager* manager, const std::string& frame);

// The count of received messages of a message-filter display, read from its "Topic" status
// ("N messages received"); 0 when it has none.
int ReceivedCount(rviz::Display* display);

}  // namespace tarnview_test

#endif
