// The vehicle model display in rviz: the "Vehicle Description" choice lists the
// parameters that hold a URDF robot with a name, the inherited settings are hidden but
// "Alpha" and "Links", and the chosen description is drawn. Parameters are set on the
// harness's private roscore.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <XmlRpcValue.h>
#include <ros/master.h>
#include <ros/param.h>
#include <ros/this_node.h>
#include <rviz/display.h>
#include <rviz/properties/editable_enum_property.h>
#include <rviz/visualization_manager.h>

#include "support/display_test_helpers.h"
#include "support/rviz_test_host.h"

namespace {

using tarnview_test::RvizTestHost;

// A one-link box robot; its link is the fixed frame of the view, so no transform is needed.
std::string BoxRobot(const std::string& name)
{
    return "<?xml version=\"1.0\"?>\n<robot name=\"" + name +
           "\">\n  <material name=\"red\"><color rgba=\"0.9 0.1 0.1 1\"/></material>\n"
           "  <link name=\"vehicle\">\n    <visual>\n      <geometry><box size=\"4 2 1\"/></geometry>\n"
           "      <material name=\"red\"/>\n    </visual>\n  </link>\n</robot>\n";
}

// The options the choice offers when the user opens it (rviz builds the editor, which
// asks the display for the options).
std::vector<std::string> OpenChoice(rviz::Property* choice)
{
    QWidget parent;
    QStyleOptionViewItem option;
    QWidget* editor = choice->createEditor(&parent, option);
    std::vector<std::string> options;
    auto* combo = qobject_cast<QComboBox*>(editor);
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) {
        options.push_back(combo->itemText(i).toStdString());
    }
    return options;
}

// Sets a parameter through the master's own interface, so that names that roscpp
// would refuse can be made.
void SetRawParam(const std::string& name, const std::string& value)
{
    XmlRpc::XmlRpcValue args, result, payload;
    args[0] = ros::this_node::getName();
    args[1] = name;
    args[2] = value;
    ASSERT_TRUE(ros::master::execute("setParam", args, result, payload, true)) << name;
}

class VehicleModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& host = RvizTestHost::Get();
        host.Reset();
        host.Manager()->setFixedFrame("vehicle");
    }
};

TEST_F(VehicleModelsTest, OffersTheUrdfParametersSortedWithoutTheLeadingSlash)
{
    ros::param::set("/car", BoxRobot("car"));
    ros::param::set("/Robot", BoxRobot("Robot"));
    ros::param::set("/plain", std::string("just some text"));
    ros::param::set("/nameless", std::string("<robot><link name=\"a\"/></robot>"));
    ros::param::set("/broken", std::string("<robot name=\"b\"><link name=\"a\"></robot>"));
    ros::param::set("/number", 42);

    rviz::Display* display =
        RvizTestHost::Get().Manager()->createDisplay("tarnview::VehicleModels", "vehicle", true);
    ASSERT_NE(display, nullptr);
    rviz::Property* choice = display->subProp("Vehicle Description");
    ASSERT_NE(dynamic_cast<rviz::EditableEnumProperty*>(choice), nullptr);

    // Right after start: the description parameter is "vehicle_description", which does
    // not exist yet.
    EXPECT_EQ(choice->getValue().toString(), QString("vehicle_description"));
    EXPECT_EQ(display->subProp("Robot Description")->getValue().toString(), QString("vehicle_description"));
    EXPECT_EQ(choice->getDescription(), QString("Allows you to select vehicle models."));

    // Hidden: every inherited setting but "Alpha" and "Links" (which the robot model
    // display itself keeps hidden until a model is loaded); the choice stands just before
    // the base's last child.
    std::vector<std::string> visible;
    for (int i = 0; i < display->numChildren(); ++i) {
        if (!display->childAt(i)->getHidden()) {
            visible.push_back(display->childAt(i)->getNameStd());
        }
    }
    EXPECT_EQ(visible, (std::vector<std::string>{"Alpha", "Vehicle Description"}));
    EXPECT_GE(display->numChildren(), 8);
    EXPECT_EQ(display->childAt(display->numChildren() - 1)->getName(), QString("Links"));
    EXPECT_EQ(display->childAt(display->numChildren() - 2), choice);

    EXPECT_EQ(OpenChoice(choice), (std::vector<std::string>{"Robot", "car"}));

    // Choosing an option loads that description.
    choice->setValue("car");
    EXPECT_EQ(display->subProp("Robot Description")->getValue().toString(), QString("car"));

    for (const char* name : {"/car", "/Robot", "/plain", "/nameless", "/broken", "/number"}) {
        ros::param::del(name);
    }
}

TEST_F(VehicleModelsTest, DrawsTheBoxVehicleAndKeepsItWhenAParameterNameIsInvalid)
{
    // The master lists names in the order they were set: the bad one comes before zeta.
    ros::param::set("/vehicle_description", BoxRobot("box"));
    SetRawParam("/bad-name", BoxRobot("bad"));
    ros::param::set("/zeta", BoxRobot("zeta"));

    tarnview_test::UseTopDownView(0.0F, 0.0F, 40.0F);
    rviz::Display* display =
        RvizTestHost::Get().Manager()->createDisplay("tarnview::VehicleModels", "vehicle", true);
    ASSERT_NE(display, nullptr);
    QImage image = tarnview_test::GrabView(600);
    image.save(tarnview_test::OutputPath("vehicle_models_box.png"));
    // The box is lit: red dominates inside it; outside it the background shows.
    const QColor inside = tarnview_test::ColourAt(image, 1.0F, 0.5F);
    EXPECT_GT(inside.red(), 2 * inside.green() + 20) << tarnview_test::Describe(inside);
    EXPECT_TRUE(tarnview_test::Near(tarnview_test::ColourAt(image, 3.0F, 0.0F), tarnview_test::kBackground));
    EXPECT_NE(tarnview_test::GetStatus(display, "URDF").level, rviz::StatusProperty::Error);

    // The invalid name is reported and skipped; the names after it are still offered and
    // the model stays on screen.
    EXPECT_FALSE(display->subProp("Links")->getHidden());
    const std::vector<std::string> options = OpenChoice(display->subProp("Vehicle Description"));
    RvizTestHost::Get().ProcessEvents(50);
    EXPECT_EQ(options, (std::vector<std::string>{"vehicle_description", "zeta"}));
    const auto urdf = tarnview_test::GetStatus(display, "URDF");
    EXPECT_EQ(urdf.level, rviz::StatusProperty::Error);
    EXPECT_TRUE(urdf.text.startsWith("Invalid parameter name: bad-name.\n")) << urdf.text.toStdString();
    image = tarnview_test::GrabView(300);
    const QColor after = tarnview_test::ColourAt(image, 1.0F, 0.5F);
    EXPECT_GT(after.red(), 2 * after.green() + 20) << tarnview_test::Describe(after);

    ros::param::del("/vehicle_description");
    ros::param::del("/zeta");
}

}  // namespace
