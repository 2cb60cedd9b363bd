// Data-type registry, packet checks and the converter factory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/converter_factory.h"
#include "converter/data_type_registry.h"
#include "converter/pub_converter.h"
#include "server/packet.h"
#include "support/log_capture.h"
#include "support/ros_wait.h"

namespace {

using TarnTest::LogCapture;

class RegistryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the first test of the suite, in this order: ROS, then the type names,
        // then the factory used by the factory tests. Nothing here resets the registry between
        // tests.
        TarnTest::InitRos("registry_test");
        Tarn::RegisterDataTypes();
        // The fixture owns this raw pointer; it is created once here and deleted in
        // TearDownTestSuite.
        factory_ = new Tarn::ConverterFactory();
    }
    static void TearDownTestSuite()
    {
        delete factory_;
        // Reset to null so no dangling pointer is left once the suite has ended.
        factory_ = nullptr;
    }
    static Tarn::ConverterFactory* factory_;
};

Tarn::ConverterFactory* RegistryTest::factory_ = nullptr;

// The text starts with "]." because the expected log line is "Invalid topic name[" + topic + this
// text, so the closing bracket belongs to the rule.
const char* const NAME_RULE =
    "]. A valid topic name must start with an English letter(a-z/A-Z) or / and consist of uppercase and lowercase "
    "letters,digits,slashes(/),or underscores(_)";

TEST_F(RegistryTest, EveryDataTypeHasItsName)
{
    // Id 10 is left out on purpose. Ids 0 to 30 except 10 are the registered types, and 10 is
    // checked below as unknown.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "Marker"}, {1, "MarkerArray"}, {2, "Image"}, {3, "Path"}, {4, "Point"}, {5, "PointCloud2"},
        {6, "Polygon"}, {7, "Pose"}, {8, "Tf"}, {9, "ShapeShift"}, {11, "SubscriberShapeShift"},
        {12, "SubscriberPointStamped"}, {13, "OccupancyGrid"}, {14, "GridCells"}, {15, "Range"},
        {16, "NavigationStatus"}, {17, "TrafficInfo"}, {18, "VehicleStatus"}, {19, "ObjectArray"},
        {20, "ImageLineArray"}, {21, "ImageRectangleArray"}, {22, "KeyObject"}, {23, "LocationStatus"},
        {24, "RoadInfo"}, {25, "CoordsOffset"}, {26, "PlotData"}, {27, "StSpace"}, {28, "SltSpace"},
        {29, "RadarDetectArray"}, {30, "RadarTrackArray"},
    };
    // Checks the table itself: the 31 ids from 0 to 30, minus the gap at 10, give 30 entries.
    ASSERT_EQ(expected.size(), 30U);
    // One capture covers the whole loop, so checking all thirty registered ids must log nothing at
    // all.
    LogCapture capture;
    for (const auto& [id, name] : expected) {
        EXPECT_EQ(Tarn::GetDataTypeName(id), name) << id;
        EXPECT_TRUE(Tarn::CheckDataType(id)) << id;
    }
    EXPECT_TRUE(capture.Entries().empty());
    // Unregistered ids get the fixed name "Unknown Type". These include the gap at 10, the id just
    // past the last (31) and the uint32 maximum.
    for (uint32_t id : {10U, 31U, 4294967295U}) {
        EXPECT_EQ(Tarn::GetDataTypeName(id), "Unknown Type") << id;
    }
}

TEST_F(RegistryTest, FirstNameOfAnIdStays)
{
    // A second registration under an id that is already taken is ignored. The name from
    // RegisterDataTypes in SetUpTestSuite, CoordsOffset, stays.
    Tarn::RegisterDataType(25, "SomethingElse");
    EXPECT_EQ(Tarn::GetDataTypeName(25), "CoordsOffset");
    // Registering everything again changes nothing.
    Tarn::RegisterDataTypes();
    // After the repeated RegisterDataTypes call, existing names are unchanged and the gap at 10 is
    // still unregistered.
    EXPECT_EQ(Tarn::GetDataTypeName(4), "Point");
    EXPECT_EQ(Tarn::GetDataTypeName(10), "Unknown Type");
}

TEST_F(RegistryTest, UnknownDataTypeIsLoggedAsSignedNumber)
{
    // The id is printed as a signed 32-bit number. For example, 4294967295 prints as -1 and
    // 2147483648 (2^31) as -2147483648, while ids below 2^31 print as themselves.
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {10, "Unknown type 10. Check whether jox-lib and Tarn versions are matched."},
        {31, "Unknown type 31. Check whether jox-lib and Tarn versions are matched."},
        {4294967295U, "Unknown type -1. Check whether jox-lib and Tarn versions are matched."},
        {2147483648U, "Unknown type -2147483648. Check whether jox-lib and Tarn versions are matched."},
    };
    for (const auto& [id, text] : cases) {
        // A fresh capture for each case, so each failed check must produce exactly one entry, from
        // module "Comm" at level "Error".
        LogCapture capture;
        EXPECT_FALSE(Tarn::CheckDataType(id));
        const auto entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].module, "Comm");
        EXPECT_EQ(entries[0].level, "Error");
        EXPECT_EQ(entries[0].text, text);
    }
}

TEST_F(RegistryTest, OnlyVersionOneIsSupported)
{
    // Only 1 passes. Unlike data-type ids, a rejected version is printed unsigned: the expected
    // text uses std::to_string on a uint32_t, so the maximum appears as 4294967295.
    const std::vector<std::pair<uint32_t, bool>> cases = {{1, true}, {0, false}, {2, false}, {4294967295U, false}};
    for (const auto& [version, ok] : cases) {
        LogCapture capture;
        EXPECT_EQ(Tarn::CheckVersion(version), ok) << version;
        // Only "Comm" entries are counted, so log lines from other modules don't affect this
        // check.
        const auto entries = capture.Entries("Comm");
        if (ok) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1U);
            EXPECT_EQ(entries[0].level, "Error");
            EXPECT_EQ(entries[0].text, "Unsupported version " + std::to_string(version) +
                                           ". Currently, only version 1 is supported.");
        }
    }
}

TEST_F(RegistryTest, TopicNames)
{
    // The first character must be a letter or '/'. After a leading '/' a letter must follow, so
    // "/", "//a" and "/1" fail. Later doubled or trailing slashes pass ("a//b", "a/"). Non-ASCII
    // bytes, an embedded NUL and the empty string fail, but length alone does not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/a_b/c1", true}, {"A", true}, {"a//b", true}, {"a/", true}, {"/points", true}, {"z9_/", true},
        {"1a", false}, {"_a", false}, {"/", false}, {"", false}, {"a-b", false}, {"a b", false},
        {"//a", false}, {"/1", false}, {"a\xC3\xA9", false}, {std::string("a\0b", 3), false},
        {std::string(100000, 'a'), true}, {std::string(100000, 'a') + "-", false},
    };
    for (const auto& [topic, ok] : cases) {
        LogCapture capture;
        // Only the first 20 characters are printed on failure, which keeps the 100000-character
        // cases readable.
        EXPECT_EQ(Tarn::CheckTopicName(topic), ok) << topic.substr(0, 20);
        const auto entries = capture.Entries("Comm");
        if (ok) {
            // The exact message is compared only for short names without a NUL. For the long name
            // and the NUL name, only the single entry is required.
            EXPECT_TRUE(entries.empty());
        } else if (topic.size() < 1000 && topic.find('\0') == std::string::npos) {
            ASSERT_EQ(entries.size(), 1U) << topic;
            EXPECT_EQ(entries[0].level, "Error");
            EXPECT_EQ(entries[0].text, "Invalid topic name[" + topic + NAME_RULE);
        } else {
            EXPECT_EQ(entries.size(), 1U);
        }
    }
}

TEST_F(RegistryTest, TopicDataTypeMismatch)
{
    {
        LogCapture capture;
        EXPECT_TRUE(Tarn::CheckTopicDataType(4, 4, "/a"));
        EXPECT_TRUE(capture.Entries().empty());
    }
    {
        LogCapture capture;
        // The arguments are (received, expected, topic). Received 3 is Path and expected 4 is
        // Point, and the warning names them in the order expected, then received.
        EXPECT_FALSE(Tarn::CheckTopicDataType(3, 4, "/a"));
        const auto entries = capture.Entries("Comm");
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].level, "Warn");
        EXPECT_EQ(entries[0].text,
            "For topic /a, the data type expected is Point, but the data type received is Path. When using the same "
            "topic to send different data types, modify the topic or restart Tarn");
    }
    // When either id is unregistered (10 or 31), the check fails without logging anything, not
    // even the unknown-type error that CheckDataType gives.
    for (auto [received, expected] : std::vector<std::pair<uint32_t, uint32_t>>{{10, 4}, {4, 31}, {10, 31}}) {
        LogCapture capture;
        EXPECT_FALSE(Tarn::CheckTopicDataType(received, expected, "/a"));
        EXPECT_TRUE(capture.Entries().empty());
    }
}

TEST_F(RegistryTest, FactoryRefusesUnknownTypesWithTwoLines)
{
    for (uint32_t id : {10U, 31U, 1000U}) {
        LogCapture capture;
        // An unknown id logs two entries in order: first the Comm error from the type check, then
        // the Converter warning. The warning names the type through GetDataTypeName, hence
        // "[Unknown Type]".
        EXPECT_EQ(factory_->CreateConverter(id, "/topic"), nullptr);
        const auto entries = capture.Entries();
        ASSERT_EQ(entries.size(), 2U);
        EXPECT_EQ(entries[0].module, "Comm");
        EXPECT_EQ(entries[0].text,
            "Unknown type " + std::to_string(id) + ". Check whether jox-lib and Tarn versions are matched.");
        EXPECT_EQ(entries[1].module, "Converter");
        EXPECT_EQ(entries[1].level, "Warn");
        EXPECT_EQ(entries[1].text,
            "No matching converter is found for the new data type [Unknown Type]. Check whether jox-lib and Tarn "
            "version are matched.");
    }
}

TEST_F(RegistryTest, FactoryCreatesFreshConvertersWithInitialMembers)
{
    // These are the Point, Pose, Tf and Range ids. Each CreateConverter call must return a
    // separate object, even for the same id and topic.
    for (uint32_t id : {4U, 7U, 8U, 15U}) {
        auto first = factory_->CreateConverter(id, "/factory_topic_" + std::to_string(id));
        auto second = factory_->CreateConverter(id, "/factory_topic_" + std::to_string(id));
        ASSERT_NE(first, nullptr) << id;
        ASSERT_NE(second, nullptr) << id;
        EXPECT_NE(first.get(), second.get());
        // A new converter starts with no map offset filter, range check on and socket -1. For each
        // of these four ids its data type reads 31, which is not a registered id.
        EXPECT_EQ(first->GetMapOffsetFilter(), nullptr);
        EXPECT_TRUE(first->GetRangeCheck());
        EXPECT_EQ(first->GetSocket(), -1);
        EXPECT_EQ(first->GetDataType(), 31U);
    }
}

// Every registered type either gets a converter or is refused with the factory's
// warning naming the type; it is never refused by the type check.
TEST_F(RegistryTest, RegisteredTypeWithoutConverterIsRefusedByName)
{
    // Id 10 is skipped because it is not registered. For the others a null converter is allowed,
    // but the Comm log must stay empty.
    for (uint32_t id = 0; id <= 30; ++id) {
        if (id == 10) {
            continue;
        }
        LogCapture capture;
        auto converter = factory_->CreateConverter(id, "/any_type_" + std::to_string(id));
        const auto comm = capture.Entries("Comm");
        EXPECT_TRUE(comm.empty()) << id;
        if (converter == nullptr) {
            const auto entries = capture.Entries("Converter");
            ASSERT_EQ(entries.size(), 1U) << id;
            EXPECT_EQ(entries[0].text, "No matching converter is found for the new data type [" +
                                           Tarn::GetDataTypeName(id) +
                                           "]. Check whether jox-lib and Tarn version are matched.");
        }
    }
}

}  // namespace
