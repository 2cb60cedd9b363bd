// The object array and radar displays built with AddressSanitizer (their sources compiled
// into this program): each can be made as the class loader makes it and deleted again
// without ever being initialised, with no read of rviz's transform filter it never got
// and nothing freed twice.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <ros/ros.h>
#include <rviz/display.h>

#include "object_array/object_array_display.h"
#include "radar_detect/radar_detect_display.h"
#include "radar_track/radar_track_display.h"

namespace {

struct Case {
    const char* name;
    std::function<rviz::Display*()> make;
};

TEST(DisplayTeardownAsan, UninitialisedDisplaysAreDeletedCleanly)
{
    const Case cases[] = {
        {"tarnview::ObjectArrayDisplay", [] { return new tarnview::ObjectArrayDisplay(); }},
        {"tarnview::RadarDetectDisplay", [] { return new tarnview::RadarDetectDisplay(); }},
        {"tarnview::RadarTrackDisplay", [] { return new tarnview::RadarTrackDisplay(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice each: a second display of a class after the first one is gone.
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<rviz::Display> display(c.make());
            ASSERT_NE(display, nullptr);
            display->setName(QString::fromLatin1(c.name));
            display.reset();
        }
    }
    // Several alive at once, deleted in the order they were made.
    std::unique_ptr<rviz::Display> first(cases[0].make());
    std::unique_ptr<rviz::Display> second(cases[1].make());
    std::unique_ptr<rviz::Display> third(cases[2].make());
    first.reset();
    second.reset();
    third.reset();
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ros::init(argc, argv, "display_teardown_asan_test", ros::init_options::NoSigintHandler);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
