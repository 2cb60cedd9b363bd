/*
 * Registers the track display as an rviz plugin. A traits record hands the RadarDisplay template
 * the log module name, the message type name, the info widget setup for tracks and the switches of
 * the twenty fields that can appear in the info text. InitDrawProperties adds the polygon colour
 * and edge width directly under the display, then two arrow groups, velocity and acceleration.
 * Each group's colour and scale properties are nested under its own switch, so each kind of arrow
 * is configured and toggled separately.
 */
#include "radar_track/radar_track_display.h"

#include <pluginlib/class_list_macros.hpp>

#include "radar_common/radar_display_impl.h"
#include "radar_track/radar_track_visual.h"

namespace tarnview {
namespace {

using S = RadarTrackSettings;

// Each entry binds a field name to the settings flag that adds it to the info text, with its
// tooltip; the ranges in some tooltips are text for the user only, since nothing in this record
// checks values.
const RadarDisplayTraits<S> kTraits{
    ModuleLog{"RadarTrack"},
    "RadarTrackArray",
    &RadarInfoWidget::InitializeForTrack,
    {
        {"id", &S::showId, "Indicates whether to display the value of the id field in the text of the 3D area."},
        {"lifetime", &S::showLifetime,
         "Indicates whether to display the value of the lifetime field in the text of the 3D area."},
        {"x", &S::showX,
         "Indicates whether to display the value of the x field in the text of the 3D area. This value should range "
         "from -50000 to 50000."},
        {"y", &S::showY,
         "Indicates whether to display the value of the y field in the text of the 3D area. This value should range "
         "from -50000 to 50000."},
        {"vx", &S::showVx,
         "Indicates whether to display the value of the vx field in the text of the 3D area. This value should range "
         "from -128 to 128."},
        {"vy", &S::showVy,
         "Indicates whether to display the value of the vy field in the text of the 3D area. This value should range "
         "from -64 to 64."},
        {"ax", &S::showAx, ""},
        {"ay", &S::showAy, ""},
        {"rcs", &S::showRcs, "Indicates whether to display the value of the rsc field in the text of the 3D area."},
        {"snr", &S::showSnr, "Indicates whether to display the value of the snr field in the text of the 3D area."},
        {"orientation", &S::showOrientation,
         "Indicates whether to display the value of the orientation field in the text of the 3D area."},
        {"length", &S::showLength,
         "Indicates whether to display the value of the length field in the text of the 3D area. This value "
         "should range from 0 to 204.7."},
        {"width", &S::showWidth,
         "Indicates whether to display the value of the width field in the text of the 3D area. This value "
         "should range from 0 to 51.1."},
        {"height", &S::showHeight,
         "Indicates whether to display the value of the height field in the text of the 3D area. This value "
         "should range from 0 to 51.1."},
        {"underpassProbability", &S::showUnderpassProbability,
         "Indicates whether to display the value of the underpassProbability field in the text of the 3D area."},
        {"overpassProbability", &S::showOverpassProbability,
         "Indicates whether to display the value of the overpassProbability field in the text of the 3D area."},
        {"existProbability", &S::showExistProbability,
         "Indicates whether to display the value of the existProbability field in the 3D area."},
        {"movProperty", &S::showMovProperty,
         "Indicates whether to display the value of the movProperty field in the 3D area."},
        {"trackState", &S::showTrackState,
         "Indicates whether to display the value of the trackState field in the 3D area."},
        {"trackType", &S::showTrackType,
         "Indicates whether to display the value of the trackType field in the 3D area."},
    },
};

}  // namespace

// kTraits is a namespace-scope constant, so it outlives every display built from it.
RadarTrackDisplay::RadarTrackDisplay() : RadarDisplay(kTraits) {}

RadarTrackDisplay::~RadarTrackDisplay() = default;

void RadarTrackDisplay::InitDrawProperties()
{
    // The polygon colour and edge width take the display itself as parent, so they stay visible
    // whatever the arrow switches say.
    AddColor("Polygon Color", &S::polygonColor,
             "Indicates the color of the obstacle represented by RadarTrack data. Each value in the RGB color model "
             "can range from 0 to 255.",
             "Polygon Alpha",
             "Indicates the transparency of the obstacle represented by RadarTrack data. The value can range from 0 "
             "to 1.",
             this);
    AddFloat("Edge Width", &S::edgeWidth, "Indicates the width of the polygon edge. The value can range from 0 to 1.",
             1.0F);

    // The velocity switch is passed as the parent of the velocity arrow's colour and scale below.
    rviz::BoolProperty* velocity =
        AddSwitch("Velocity", &S::showVelocity, "Indicates whether to display the speed arrow.");
    // Both arrow groups use the same property names "Arrow Color", "Arrow Alpha" and "Arrow
    // Scale"; they differ only by their parent switch and by the settings member each one writes.
    AddColor("Arrow Color", &S::velocityArrowColor,
             "Indicates the color of the speed arrow. Each value in the RGB color model can range from 0 to 255.",
             "Arrow Alpha", "Indicates the transparency of the speed arrow. The value can range from 0 to 1.",
             velocity);
    AddScale("Arrow Scale", &S::velocityArrowScale,
             "Indicates the scale of the speed arrow. Each value can range from 0 to 3.", velocity);

    // A separate switch, so acceleration arrows can be shown or hidden independently of the
    // velocity arrows.
    rviz::BoolProperty* acceleration =
        AddSwitch("Acceleration", &S::showAcceleration, "Indicates whether to display the acceleration arrow.");
    AddColor("Arrow Color", &S::accelerationArrowColor,
             "Indicates the color of the acceleration arrow. Each value in the RGB color model can range from 0 to "
             "255.",
             "Arrow Alpha", "Indicates the transparency of the acceleration arrow. The value can range from 0 to 1.",
             acceleration);
    // Scales the acceleration arrow through accelerationArrowScale, kept apart from
    // velocityArrowScale so the two kinds can be sized differently.
    AddScale("Arrow Scale", &S::accelerationArrowScale,
             "Indicates the scale of the acceleration arrow. Each value can range from 0 to 3.", acceleration);
}

}  // namespace tarnview

// Exports the class so pluginlib can create it as an rviz::Display.
PLUGINLIB_EXPORT_CLASS(tarnview::RadarTrackDisplay, rviz::Display)
