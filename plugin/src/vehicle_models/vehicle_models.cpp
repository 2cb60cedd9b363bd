/*
 * Extends rviz's RobotModelDisplay so that the robot description is picked from a list of ROS
 * parameters holding URDF text. onInitialize adds an editable enum property, hides every child
 * property except it, Alpha and Links, and copies the chosen name into the base robot-description
 * property. When the enum asks for options, the display reads every parameter name from update_nh_
 * and keeps those whose string value parses with a named top-level robot element. The class is
 * exported as an rviz::Display plugin.
 */
#include "vehicle_models/vehicle_models.h"

#include <array>
#include <new>
#include <utility>

#include <tinyxml2.h>

#include <pluginlib/class_list_macros.hpp>
#include <ros/names.h>
#include <ros/node_handle.h>
#include <rviz/properties/editable_enum_property.h>
#include <rviz/properties/string_property.h>

#include "common/logger.h"
#include "common/utils.h"
#include "vehicle_models/vehicle_models_log.h"

namespace tarnview {

namespace {

// HideProperty matches child names against these display names, and the enum property is created
// with the first one.
const QString kVehicleDescriptionName = QStringLiteral("Vehicle Description");
const QString kAlphaName = QStringLiteral("Alpha");
const QString kLinksName = QStringLiteral("Links");

// True when the text is a URDF document: it parses and its first top-level "robot"
// element carries a name.
bool IsUrdfDocument(const std::string& text)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    // Only top-level elements are searched, so a robot element nested deeper does not count.
    const tinyxml2::XMLElement* robot = document.FirstChildElement("robot");
    return robot != nullptr && robot->Attribute("name") != nullptr;
}

}  // namespace

VehicleModels::VehicleModels() = default;

void VehicleModels::onInitialize()
{
    // The handler is process-wide, so every failed allocation anywhere in the process calls
    // Tarn::HandleMemoryException.
    std::set_new_handler(Tarn::HandleMemoryException);
    rviz::RobotModelDisplay::onInitialize();
    // The property becomes this display's last child, and each change of its value runs
    // UpdateRobotDescription.
    vehicleDescriptionProperty =
        new rviz::EditableEnumProperty(kVehicleDescriptionName, QStringLiteral("vehicle_description"),
                                       QStringLiteral("Allows you to select vehicle models."), this,
                                       SLOT(UpdateRobotDescription()), this);
    // Swaps the new last child with the one before it; with fewer than two children nothing moves.
    const int last = numChildren() - 1;
    if (last > 0) {
        moveChild(last, last - 1);
    }
    // Runs after the property is added, so the vehicle property is found by name and stays
    // visible.
    HideProperty();
    // Applies the property's initial value, vehicle_description, to the base description at once.
    UpdateRobotDescription();
    // Options are built only when rviz requests them, so the list reflects the parameters that
    // exist at that moment.
    connect(vehicleDescriptionProperty, &rviz::EditableEnumProperty::requestOptions, this,
            &VehicleModels::UpdateRobotDescriptionCombobox);
}

// Hides every child whose name is not one of the three kept names; several children sharing a kept
// name all stay visible. Each kept name that matches no child is logged as an error.
void VehicleModels::HideProperty() const
{
    // Seen flags and the texts logged for names that are missing, in the order logged.
    std::array<std::pair<QString, bool>, 3> kept = {
        {{kAlphaName, false}, {kLinksName, false}, {kVehicleDescriptionName, false}}};
    for (int i = 0; i < numChildren(); ++i) {
        rviz::Property* child = childAt(i);
        if (child == nullptr) {
            continue;
        }
        bool keep = false;
        for (auto& entry : kept) {
            if (child->getName() == entry.first) {
                entry.second = true;
                keep = true;
            }
        }
        if (!keep) {
            child->setHidden(true);
        }
    }
    for (const auto& entry : kept) {
        if (!entry.second) {
            LogVehicleModels(Tarn::Error,
                             "VehicleModels: " + entry.first.toStdString() + " not found");
        }
    }
}

void VehicleModels::UpdateRobotDescription() const
{
    // If either property is unset, nothing is copied.
    if (vehicleDescriptionProperty != nullptr && robot_description_property_ != nullptr) {
        robot_description_property_->setValue(vehicleDescriptionProperty->getValue().toString());
    }
}

void VehicleModels::UpdateRobotDescriptionCombobox()
{
    if (vehicleDescriptionProperty == nullptr) {
        return;
    }
    // The options are cleared first, so after any failure below the list is left empty rather than
    // stale.
    vehicleDescriptionProperty->clearOptions();
    std::vector<std::string> names;
    try {
        if (!update_nh_.getParamNames(names)) {
            return;
        }
        std::vector<std::string> urdfNames;
        GetUrdfParams(names, urdfNames);
        for (const std::string& name : urdfNames) {
            vehicleDescriptionProperty->addOptionStd(name);
        }
        vehicleDescriptionProperty->sortOptions();
    } catch (const std::exception& e) {
        LogVehicleModels(Tarn::Error,
                         std::string(Tarn::kUnexpectedExceptionWithInfo) + e.what());
    }
}

// Names whose parameter is missing or not a string fail getParam and are skipped.
void VehicleModels::GetUrdfParams(const std::vector<std::string>& names, std::vector<std::string>& result)
{
    for (const std::string& fullName : names) {
        // One leading '/' is dropped before lookup, so '/robot_description' is read as
        // 'robot_description' through update_nh_.
        const std::string name = (!fullName.empty() && fullName[0] == '/') ? fullName.substr(1) : fullName;
        std::string value;
        try {
            if (!update_nh_.getParam(name, value)) {
                continue;
            }
        } catch (const ros::InvalidNameException& e) {
            // One bad name must not cost the model on screen or the names after it.
            setStatus(rviz::StatusProperty::Error, "URDF",
                      QStringLiteral("Invalid parameter name: %1.\n%2")
                          .arg(QString::fromStdString(name), QString::fromStdString(e.what())));
            continue;
        }
        // For example '<robot name="car"/>' qualifies, but '<robot/>' and text that does not parse
        // do not.
        if (IsUrdfDocument(value)) {
            result.push_back(name);
        }
    }
}

}  // namespace tarnview

// Registers the class with pluginlib under the rviz::Display base so that rviz can load it.
PLUGINLIB_EXPORT_CLASS(tarnview::VehicleModels, rviz::Display)
