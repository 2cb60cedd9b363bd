#ifndef TARNVIEW_VEHICLE_MODELS_VEHICLE_MODELS_H
#define TARNVIEW_VEHICLE_MODELS_VEHICLE_MODELS_H

#include <string>
#include <vector>

#include <rviz/default_plugin/robot_model_display.h>

namespace rviz {
class EditableEnumProperty;
}

namespace tarnview {

// rviz's robot model display with a simpler face: "Vehicle Description" offers every
// parameter that holds a URDF robot description, and everything inherited except
// "Alpha" and "Links" is hidden. GUI thread only.
class VehicleModels : public rviz::RobotModelDisplay {
    Q_OBJECT
public:
    VehicleModels();
    ~VehicleModels() override = default;

    void onInitialize() override;

    // Appends the names (without their leading "/") whose parameter holds a URDF
    // document with a named robot.
    void GetUrdfParams(const std::vector<std::string>& names, std::vector<std::string>& result);

private slots:
    void UpdateRobotDescription() const;
    void UpdateRobotDescriptionCombobox();

private:
    void HideProperty() const;

    rviz::EditableEnumProperty* vehicleDescriptionProperty = nullptr;
};

}  // namespace tarnview

#endif
