/*
 * Registers the detection display as an rviz plugin. A traits record hands the RadarDisplay
 * template the log module name, the message type name, the info widget setup for detections and
 * the switches of the fields that can appear in the info text. InitDrawProperties adds the point
 * style, colour and size, then the velocity arrow's colour and scale nested under its switch.
 */
#include "radar_detect/radar_detect_display.h"

#include <pluginlib/class_list_macros.hpp>
#include <rviz/properties/enum_property.h>

#include "radar_common/radar_display_impl.h"
#include "radar_detect/radar_detect_visual.h"

namespace tarnview {
namespace {

using S = RadarDetectSettings;

// Each entry binds a field name to the settings flag that adds it to the info text, with its
// tooltip; the twelve flags are the ones RadarDetectVisual::RenderInfo passes to AppendLine, in
// the same order.
const RadarDisplayTraits<S> kTraits{
    ModuleLog{"RadarDetect"},
    "RadarDetectArray",
    &RadarInfoWidget::InitializeForDetect,
    {
        {"id", &S::showId, "Indicates whether to display the value of the id field in the text of the 3D area."},
        {"x", &S::showX,
         "Indicates whether to display the value of the x field in the 3D area. This value should range from -50,000 "
         "to 50,000."},
        {"y", &S::showY,
         "Indicates whether to display the value of the y field in the 3D area. This value should range from -50,000 "
         "to 50,000."},
        {"vx", &S::showVx,
         "Indicates whether to display the value of the vx field in the 3D area. This value should range from -128 to "
         "128."},
        {"vy", &S::showVy, ""},
        {"rcs", &S::showRcs, "Indicates whether to display the value of the rsc field in the 3D area."},
        {"snr", &S::showSnr, "Indicates whether to display the value of the snr field in the 3D area."},
        {"existProbability", &S::showExistProbability,
         "Indicates whether to display the value of the existProbability field in the 3D area."},
        {"falseProbability", &S::showFalseProbability,
         "Indicates whether to display the value of the falseProbability field in the 3D area."},
        {"movProperty", &S::showMovProperty,
         "Indicates whether to display the value of the movProperty field in the 3D area."},
        {"invalidState", &S::showInvalidState,
         "Indicates whether to display the value of the invalidState field in the 3D area."},
        {"ambiguity", &S::showAmbiguity,
         "Indicates whether to display the value of the ambiguity field in the 3D area."},
    },
};

}  // namespace

RadarDetectDisplay::RadarDetectDisplay() : RadarDisplay(kTraits) {}

RadarDetectDisplay::~RadarDetectDisplay() = default;

void RadarDetectDisplay::InitDrawProperties()
{
    // The option values are the visualization_msgs::Marker shape types: 2 is SPHERE and 1 is CUBE,
    // used as the point markers' type.
    auto* pointType = new rviz::EnumProperty("Point Type", "Spheres",
                                             "Indicates the style of the RadarDetectArray data point.", this);
    // The handler copies the chosen option's integer into the settings and then calls Redraw, so a
    // new style applies to the kept message.
    connect(pointType, &rviz::Property::changed, this, [this, pointType]() {
        settings->pointType = pointType->getOptionInt();
        Redraw();
    });
    pointType->addOption("Spheres", 2);
    pointType->addOption("Boxes", 1);
    pointType->setString("Spheres");
    AddColor("Point Color", &S::pointColor,
             "Indicates the color of the RadarDetectArray data point. Each value in the RGB color model can range from "
             "0 to 255.",
             "Point Alpha",
             "Indicates the transparency of the RadarDetectArray data point. The value can range from 0 to 1.", this);
    AddFloat("Point Size", &S::pointScale,
             "Indicates the size of the RadarDetectArray data point. The value can range from 0 to 3.", 3.0F);

    // The returned switch is passed as the parent of the arrow colour and scale, while the point
    // properties take the display itself.
    rviz::BoolProperty* velocity =
        AddSwitch("Velocity", &S::showVelocity, "Indicates whether to display the speed arrow.");
    AddColor("Arrow Color", &S::arrowColor,
             "Indicates the color of the speed arrow.  Each value in the RGB color model can range from 0 to 255.",
             "Arrow Alpha", "Indicates the transparency of the speed arrow. The value can range from 0 to 1.",
             velocity);
    AddScale("Arrow Scale", &S::arrowScale, "Indicates the scale of the speed arrow. Each value can range from 0 to 3.",
             velocity);
}

}  // namespace tarnview

// Exports the class so pluginlib can create it as an rviz::Display.
PLUGINLIB_EXPORT_CLASS(tarnview::RadarDetectDisplay, rviz::Display)
