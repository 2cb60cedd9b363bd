// Map-offset functions against the parameters of the harness's private roscore.
#include <string>

#include <gtest/gtest.h>

#include <ros/ros.h>

#include "common/map_offset.h"
#include "support/rviz_test_host.h"

namespace {

// Fixture that deletes offsetX and offsetY before and after each test, so no offset set here
// carries over to other tests that share the harness's roscore.
class MapOffsetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // ROS must be up before the parameter calls can reach the parameter server.
        tarnview_test::EnsureRosAndQt();
        ros::param::del("offsetX");
        ros::param::del("offsetY");
    }
    void TearDown() override
    {
        ros::param::del("offsetX");
        ros::param::del("offsetY");
    }
};

TEST_F(MapOffsetTest, ShiftsAndLabelsWithOffsetsFromTheParameterServer)
{
    ros::param::set("offsetX", 100.0);
    ros::param::set("offsetY", 200.0);

    // With offsets 100 and 200 only x and y move, and SubMapOffset returns the vector to its
    // starting values.
    Ogre::Vector3 position(1.5f, 2.0f, 3.0f);
    Tarn::ApplyMapOffset(position);
    EXPECT_EQ(position, Ogre::Vector3(101.5f, 202.0f, 3.0f));
    Tarn::SubMapOffset(position);
    EXPECT_EQ(position, Ogre::Vector3(1.5f, 2.0f, 3.0f));

    std::string text = "previous";
    Tarn::ApplyMapOffset(Ogre::Vector3(1.5f, 2.0f, 3.0f), text);
    // The label replaces the earlier text: six decimals per axis, then a blank line after z.
    EXPECT_EQ(text, "x = 101.500000\ny = 202.000000\nz = 3.000000\n\n");

    visualization_msgs::Marker marker;
    marker.type = visualization_msgs::Marker::TEXT_VIEW_FACING;
    marker.ns = "points";
    marker.pose.position.x = 9.0;
    marker.scale.z = 0.5;
    marker.text = "previous";
    Tarn::ApplyMapOffset(Ogre::Vector3(1.5f, 2.0f, 3.0f), marker);
    // The marker overload writes the same label with one trailing newline and leaves type,
    // namespace, pose and scale unchanged.
    EXPECT_EQ(marker.text, "x = 101.500000\ny = 202.000000\nz = 3.000000\n");
    EXPECT_EQ(marker.type, visualization_msgs::Marker::TEXT_VIEW_FACING);
    EXPECT_EQ(marker.ns, "points");
    EXPECT_EQ(marker.pose.position.x, 9.0);
    EXPECT_EQ(marker.scale.z, 0.5);

    geometry_msgs::PointStamped point;
    point.header.frame_id = "map";
    point.header.seq = 4;
    point.point.x = 1.25;
    point.point.y = -2.5;
    point.point.z = 7.0;
    // 1.25 + 100 = 101.25 and -2.5 + 200 = 197.5; z and the header stay as they were.
    Tarn::ApplyMapOffset(point);
    EXPECT_EQ(point.point.x, 101.25);
    EXPECT_EQ(point.point.y, 197.5);
    EXPECT_EQ(point.point.z, 7.0);
    EXPECT_EQ(point.header.frame_id, "map");
    EXPECT_EQ(point.header.seq, 4u);

    // Read anew on every call.
    ros::param::set("offsetX", -1.0);
    ros::param::set("offsetY", 0);  // an integer parameter counts as its value
    position = Ogre::Vector3(1.0f, -0.5f, 0.0f);
    Tarn::ApplyMapOffset(position);
    // 1.0 + (-1.0) = 0.0, and y is unchanged by the zero offset, so the new values were read for
    // this call.
    EXPECT_EQ(position, Ogre::Vector3(0.0f, -0.5f, 0.0f));
    Tarn::ApplyMapOffset(Ogre::Vector3(-2.0f, -0.5f, -1.0f), text);
    EXPECT_EQ(text, "x = -3.000000\ny = -0.500000\nz = -1.000000\n\n");
}

TEST_F(MapOffsetTest, MissingOrNonNumericParameterChangesNothing)
{
    struct Case {
        const char* name;
        bool setX;
        bool setY;
        bool stringY;
    };
    // Every case leaves at least one offset missing or not numeric, which must leave every
    // overload's output exactly as it was.
    const Case cases[] = {
        {"neither", false, false, false},
        {"only offsetX", true, false, false},
        {"only offsetY", false, true, false},
        {"offsetY is text", true, false, true},
    };
    for (const Case& c : cases) {
        // Deleting first keeps each case free of the parameters left by the one before it.
        ros::param::del("offsetX");
        ros::param::del("offsetY");
        if (c.setX) {
            ros::param::set("offsetX", 100.0);
        }
        if (c.setY) {
            ros::param::set("offsetY", 200.0);
        }
        if (c.stringY) {
            // The text "200" is not taken as a number.
            ros::param::set("offsetY", std::string("200"));
        }
        Ogre::Vector3 position(1.5f, 2.0f, 3.0f);
        Tarn::ApplyMapOffset(position);
        EXPECT_EQ(position, Ogre::Vector3(1.5f, 2.0f, 3.0f)) << c.name;
        Tarn::SubMapOffset(position);
        EXPECT_EQ(position, Ogre::Vector3(1.5f, 2.0f, 3.0f)) << c.name;
        geometry_msgs::PointStamped point;
        point.point.x = 1.0;
        point.point.y = 2.0;
        Tarn::ApplyMapOffset(point);
        EXPECT_EQ(point.point.x, 1.0) << c.name;
        EXPECT_EQ(point.point.y, 2.0) << c.name;
        std::string text = "old text";
        // The label overloads keep the old text rather than clearing it.
        Tarn::ApplyMapOffset(position, text);
        EXPECT_EQ(text, "old text") << c.name;
        visualization_msgs::Marker marker;
        marker.text = "old marker";
        Tarn::ApplyMapOffset(position, marker);
        EXPECT_EQ(marker.text, "old marker") << c.name;
    }
}

TEST_F(MapOffsetTest, LargeOffsetsAreAddedInDoublePrecision)
{
    // The float spacing near these magnitudes is 0.125 (above 2^20) and 0.5 (above 2^22), so how
    // the sum is rounded decides the result.
    const double offsetX = 1234567.891;
    const double offsetY = -7654321.373;
    ros::param::set("offsetX", offsetX);
    ros::param::set("offsetY", offsetY);

    // The float result is the float nearest to the exact sum ...
    const float x = 0.3f;
    const float y = 12.7f;
    Ogre::Vector3 position(x, y, 1.0f);
    Tarn::ApplyMapOffset(position);
    // The expected value is computed in double and rounded to float only once.
    EXPECT_EQ(position.x, static_cast<float>(static_cast<double>(x) + offsetX));
    EXPECT_EQ(position.y, static_cast<float>(static_cast<double>(y) + offsetY));
    // ... which single-precision arithmetic would miss for these values.
    EXPECT_NE(position.x, x + static_cast<float>(offsetX));
    EXPECT_NE(position.y, y + static_cast<float>(offsetY));

    Ogre::Vector3 back(position);
    Tarn::SubMapOffset(back);
    // SubMapOffset likewise subtracts in double from the float already stored.
    EXPECT_EQ(back.x, static_cast<float>(static_cast<double>(position.x) - offsetX));

    // Labels and stamped points keep every digit of the double sum.
    ros::param::set("offsetX", 3000000.123456);
    ros::param::set("offsetY", 1000000.0);
    std::string text;
    Tarn::ApplyMapOffset(Ogre::Vector3(1.5f, 0.25f, 2.0f), text);
    // 1.5 + 3000000.123456 prints as 3000001.623456; a float sum could not keep these decimals.
    EXPECT_EQ(text, "x = 3000001.623456\ny = 1000000.250000\nz = 2.000000\n\n");

    geometry_msgs::PointStamped point;
    point.point.x = 0.123456789;
    point.point.y = 0.5;
    Tarn::ApplyMapOffset(point);
    // The point fields are double, so the result is the plain double addition.
    EXPECT_EQ(point.point.x, 0.123456789 + 3000000.123456);
    EXPECT_EQ(point.point.y, 1000000.5);
}

}  // namespace
