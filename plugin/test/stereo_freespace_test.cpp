// The stereo freespace display in rviz: message and cell checks as statuses of the
// display, cells drawn as flat squares read back as pixel colours of a top-down view,
// colours and opacities, the receive check. Messages are published with roscpp on a
// real topic; a static transform places the grid's frame in the fixed frame.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTimer>

#include <ros/ros.h>
#include <rviz/display.h>
#include <rviz/properties/property.h>
#include <rviz/visualization_manager.h>
#include <tarn_msgs/StereoFreespace.h>

#include "support/display_test_helpers.h"
#include "support/queue_size.h"
#include "support/rviz_test_host.h"
#include "support/rviz_yaml.h"

namespace {

using tarnview_test::ColourAt;
using tarnview_test::Describe;
using tarnview_test::GetStatus;
using tarnview_test::Near;
using tarnview_test::RvizTestHost;

const char* const kTopic = "/freespace_test";
// Where the "stereo" frame stands in "map".
const double kFrameX = 2.0;
const double kFrameY = 1.0;
const QColor kWhite(255, 255, 255);
const QColor kGrey(100, 100, 100);
const QColor kBlack(0, 0, 0);
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

tarn_msgs::StereoFreespaceCell Cell(uint8_t status, uint32_t x, uint32_t y, float probability = 0.5F)
{
    tarn_msgs::StereoFreespaceCell cell;
    cell.status = status;
    cell.probability = probability;
    cell.xIndex = x;
    cell.yIndex = y;
    return cell;
}

// A 10 x 10 grid of 1 m cells from (0, 0) in "stereo".
tarn_msgs::StereoFreespace Grid(std::vector<tarn_msgs::StereoFreespaceCell> cells)
{
    tarn_msgs::StereoFreespace message;
    message.header.frame_id = "stereo";
    message.info.xStart = 0.0;
    message.info.xEnd = 10.0;
    message.info.xResolution = 1.0;
    message.info.yStart = 0.0;
    message.info.yEnd = 10.0;
    message.info.yResolution = 1.0;
    message.cellData = std::move(cells);
    return message;
}

void SetGrid(tarn_msgs::StereoFreespace& message, double xStart, double xEnd, double xResolution, double yStart,
             double yEnd, double yResolution)
{
    message.info.xStart = xStart;
    message.info.xEnd = xEnd;
    message.info.xResolution = xResolution;
    message.info.yStart = yStart;
    message.info.yEnd = yEnd;
    message.info.yResolution = yResolution;
}

class StereoFreespaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto& host = RvizTestHost::Get();
        host.Manager()->setFixedFrame("map");
        tarnview_test::PublishStaticTransform("map", "stereo", kFrameX, kFrameY, 0.0);
        ros::NodeHandle nh;
        publisher = new ros::Publisher(nh.advertise<tarn_msgs::StereoFreespace>(kTopic, 10));
        tarnview_test::UseTopDownView(6.0F, 3.0F, 25.0F);
    }

    void SetUp() override
    {
        auto& host = RvizTestHost::Get();
        host.Reset();
        display = host.Manager()->createDisplay("tarnview::StereoFreespaceDisplay", "freespace", true);
        ASSERT_NE(display, nullptr);
        display->subProp("Topic")->setValue(kTopic);
        ASSERT_TRUE(host.WaitFor([] { return publisher->getNumSubscribers() > 0; }, 5000));
        sent = 0;
    }

    // Publishes and waits until the display has taken the message (its received count
    // rises; the count rises just before the message is processed, in the same call).
    void Send(tarn_msgs::StereoFreespace message, int timeoutMs = 5000)
    {
        message.header.stamp = ros::Time::now();
        publisher->publish(message);
        ++sent;
        ASSERT_TRUE(RvizTestHost::Get().WaitFor([this] { return tarnview_test::ReceivedCount(display) >= sent; },
                                                timeoutMs))
            << "the display did not take message " << sent;
    }

    // Colour of the cell centre (x, y) of the "stereo" frame.
    QColor At(const QImage& image, double x, double y) const
    {
        return ColourAt(image, static_cast<float>(x + kFrameX), static_cast<float>(y + kFrameY));
    }

    tarnview_test::StatusEntry Status(const char* name) const { return GetStatus(display, name); }

    void SetEffect(const char* name, const QVariant& value)
    {
        display->subProp("Display Effects")->subProp(name)->setValue(value);
    }

    static ros::Publisher* publisher;
    rviz::Display* display = nullptr;
    int sent = 0;
};

ros::Publisher* StereoFreespaceTest::publisher = nullptr;

TEST_F(StereoFreespaceTest, DrawsThreeCloudsPlacedByTheHeaderFrame)
{
    // Columns of non-freespace, freespace and unknown cells.
    std::vector<tarn_msgs::StereoFreespaceCell> cells;
    for (uint32_t y = 0; y < 10; ++y) {
        for (uint32_t x = 0; x < 9; ++x) {
            cells.push_back(Cell(static_cast<uint8_t>(x / 3), x, y));
        }
    }
    Send(Grid(cells));
    const QImage image = tarnview_test::GrabView();
    image.save(tarnview_test::OutputPath("stereo_freespace_grid.png"));
    EXPECT_TRUE(Near(At(image, 1, 5), kGrey)) << Describe(At(image, 1, 5));
    EXPECT_TRUE(Near(At(image, 4, 5), kWhite)) << Describe(At(image, 4, 5));
    EXPECT_TRUE(Near(At(image, 7, 5), kBlack)) << Describe(At(image, 7, 5));
    // Column 9 has no cell; the frame's origin is 2 m, 1 m away from the map's.
    EXPECT_TRUE(Near(At(image, 9, 5), tarnview_test::kBackground)) << Describe(At(image, 9, 5));
    EXPECT_TRUE(Near(At(image, 0, -0.7), tarnview_test::kBackground));
    EXPECT_EQ(display->getName(), QString("StereoFreespace(%1)").arg(kTopic));
}

struct MessageCase {
    const char* what;
    double xStart, xEnd, xResolution, yStart, yEnd, yResolution;
    std::size_t cells;
    const char* failing;  // nullptr: the message passes
    const char* text;     // nullptr: not compared
};

TEST_F(StereoFreespaceTest, MessageChecksRefuseTheWholeMessageAndKeepThePreviousDrawing)
{
    const MessageCase cases[] = {
        {"xStart equals xEnd", 3, 3, 1, 0, 10, 1, 1, "StereoFreespaceInfoXStartAndXEndEqual",
         "The values of xStart and xEnd under StereoFreespace must be different. Otherwise, the freespace area "
         "cannot be formed. "},
        {"extent below 1e-6", 0, 0.0000005, 1, 0, 10, 1, 1, "StereoFreespaceInfoXStartAndXEndEqual", nullptr},
        {"extent of 1e-6", 0, 0.000001, 1, 0, 10, 1, 1, nullptr, nullptr},
        {"y extent", 0, 10, 1, 4, 4, 1, 1, "StereoFreespaceInfoYStartAndYEndEqual", nullptr},
        {"xStart at the bound", 50000, 49995, 1, 0, 10, 1, 1, nullptr, nullptr},
        {"xStart beyond the bound", 50000.5, 49995, 1, 0, 10, 1, 1, "StereoFreespaceInfoXStart",
         "The xStart attribute [50000.5000000000000000] of the StereoFreespace data type is out of range. Adjust the "
         "value to ensure it is within [-50000, 50000]."},
        {"yEnd beyond the bound", 0, 10, 1, 0, -60000, 1000, 1, "StereoFreespaceInfoYEnd",
         "The yEnd attribute [-60000.0000000000000000] of the StereoFreespace data type is out of range. Adjust the "
         "value to ensure it is within [-50000, 50000]."},
        {"no cells", 0, 10, 1, 0, 10, 1, 0, "StereoFreespaceCellDataEmpty", nullptr},
        {"500000 cells", 0, 10, 1, 0, 10, 1, 500000, nullptr, nullptr},
        {"500001 cells", 0, 10, 1, 0, 10, 1, 500001, "StereoFreespaceCellDataSize",
         "The cellData.size() attribute [500001] of the StereoFreespace data type is out of range. Adjust the value "
         "to ensure it is within [0, 500000]."},
        {"1000 columns", 0, 1000, 1, 0, 10, 1, 1, nullptr, nullptr},
        {"1002 columns", 0, 1000, 0.999, 0, 10, 1, 1, "StereoFreespaceMaxXIndex",
         "Maximum value of the xIndex attribute [1002] of the StereoFreespace data type is out of range. Adjust the "
         "value to ensure it is within [0, 1000]."},
        {"500 rows", 0, 10, 1, 0, 250, 0.5, 1, nullptr, nullptr},
        {"501 rows", 0, 10, 1, 0, 250.1, 0.5, 1, "StereoFreespaceMaxYIndex",
         "Maximum value of the yIndex attribute [501] of the StereoFreespace data type is out of range. Adjust the "
         "value to ensure it is within [0, 500]."},
        {"negative resolution", 0, 10, -1, 0, 10, 1, 1, "StereoFreespaceInfoXResolution",
         "The value of xResolution under StereoFreespace must be greater than 0."},
        {"NaN resolution", 0, 10, kNan, 0, 10, 1, 1, "StereoFreespaceMaxXIndex",
         "Maximum value of the xIndex attribute [nan] of the StereoFreespace data type is out of range. Adjust the "
         "value to ensure it is within [0, 1000]."},
        {"infinite resolution", 0, 10, 1, 0, 10, kInf, 1, "StereoFreespaceMaxYIndex",
         "Maximum value of the yIndex attribute [nan] of the StereoFreespace data type is out of range. Adjust the "
         "value to ensure it is within [0, 500]."},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A known drawing first: one freespace cell at (5, 5).
        Send(Grid({Cell(1, 5, 5)}));
        tarn_msgs::StereoFreespace message = Grid({});
        SetGrid(message, c.xStart, c.xEnd, c.xResolution, c.yStart, c.yEnd, c.yResolution);
        // Large lists hold cells that the cell check stops at once: half a million
        // overlapping squares would only slow the software renderer down.
        message.cellData.assign(c.cells, Cell(c.cells > 1000 ? 3 : 1, 0, 0));
        Send(message);
        const QImage image = tarnview_test::GrabView(120);
        if (c.failing != nullptr) {
            const auto status = Status(c.failing);
            EXPECT_TRUE(status.present);
            EXPECT_EQ(status.level, rviz::StatusProperty::Error);
            if (c.text != nullptr) {
                EXPECT_EQ(status.text, QString(c.text));
            }
            EXPECT_TRUE(Near(At(image, 5, 5), kWhite)) << "previous drawing lost: " << Describe(At(image, 5, 5));
        } else {
            EXPECT_NE(tarnview_test::HighestLevel(display), rviz::StatusProperty::Error);
            EXPECT_TRUE(Near(At(image, 5, 5), tarnview_test::kBackground))
                << "the passing message did not replace the drawing: " << Describe(At(image, 5, 5));
        }
    }
}

// Exactly which message checks fail for grids of no cells along an axis and for
// resolutions that are not finite numbers: a count of 0 lies within the count range (the
// extent check reports it), a resolution that is not at most 0 passes its own check, and
// a grid whose resolution is not finite has no count (NaN), which its count check refuses.
TEST_F(StereoFreespaceTest, ZeroCountsAndNonFiniteResolutionsFailOnlyTheirOwnChecks)
{
    const char* const names[] = {"StereoFreespaceInfoXStartAndXEndEqual", "StereoFreespaceInfoYStartAndYEndEqual",
                                 "StereoFreespaceInfoXResolution",        "StereoFreespaceInfoYResolution",
                                 "StereoFreespaceMaxXIndex",              "StereoFreespaceMaxYIndex"};
    struct Case {
        const char* what;
        double xStart, xEnd, xResolution, yStart, yEnd, yResolution;
        std::vector<std::string> failing;  // of `names`; the others must be absent
        const char* countText;             // the text of the failing count check, if any
    };
    const char* const nanX =
        "Maximum value of the xIndex attribute [nan] of the StereoFreespace data type is out of range. Adjust the "
        "value to ensure it is within [0, 1000].";
    const char* const nanY =
        "Maximum value of the yIndex attribute [nan] of the StereoFreespace data type is out of range. Adjust the "
        "value to ensure it is within [0, 500].";
    const Case cases[] = {
        {"xStart = xEnd: 0 columns", 3, 3, 1, 0, 10, 1, {"StereoFreespaceInfoXStartAndXEndEqual"}, nullptr},
        {"yStart = yEnd: 0 rows", 0, 10, 1, 4, 4, 0.5, {"StereoFreespaceInfoYStartAndYEndEqual"}, nullptr},
        {"no extent at all", 7, 7, 2, -1, -1, 2,
         {"StereoFreespaceInfoXStartAndXEndEqual", "StereoFreespaceInfoYStartAndYEndEqual"}, nullptr},
        {"NaN xResolution", 0, 10, kNan, 0, 10, 1, {"StereoFreespaceMaxXIndex"}, nanX},
        {"+inf xResolution", 0, 10, kInf, 0, 10, 1, {"StereoFreespaceMaxXIndex"}, nanX},
        {"NaN yResolution", 0, 10, 1, 0, 10, kNan, {"StereoFreespaceMaxYIndex"}, nanY},
        {"+inf yResolution", 0, 10, 1, 0, 10, kInf, {"StereoFreespaceMaxYIndex"}, nanY},
        {"-inf xResolution", 0, 10, -kInf, 0, 10, 1,
         {"StereoFreespaceInfoXResolution", "StereoFreespaceMaxXIndex"}, nanX},
        {"0 columns and NaN xResolution", 5, 5, kNan, 0, 10, 1,
         {"StereoFreespaceInfoXStartAndXEndEqual", "StereoFreespaceMaxXIndex"}, nanX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tarn_msgs::StereoFreespace message = Grid({Cell(1, 0, 0)});
        SetGrid(message, c.xStart, c.xEnd, c.xResolution, c.yStart, c.yEnd, c.yResolution);
        Send(message);
        for (const char* name : names) {
            const bool expected = std::find(c.failing.begin(), c.failing.end(), name) != c.failing.end();
            const auto status = Status(name);
            EXPECT_EQ(status.present, expected) << name << ": " << status.text.toStdString();
            if (expected) {
                EXPECT_EQ(status.level, rviz::StatusProperty::Error) << name;
            }
            if (expected && c.countText != nullptr && std::string(name).find("Max") != std::string::npos) {
                EXPECT_EQ(status.text, QString(c.countText));
            }
        }
        // No self-contradicting count: whatever fails, a count of 0 is never reported.
        for (const char* name : {"StereoFreespaceMaxXIndex", "StereoFreespaceMaxYIndex"}) {
            EXPECT_FALSE(Status(name).text.contains("[0] of")) << name;
        }
        // A valid message clears every one of them.
        Send(Grid({Cell(1, 1, 1)}));
        EXPECT_NE(tarnview_test::HighestLevel(display), rviz::StatusProperty::Error);
    }
}

// Resident memory of this process, in bytes.
long ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// One full 1000 x 500 grid then a 10 x 10 one: the memory the large drawing took (point
// arrays of 3 x 500000 points and rviz's clouds) is given back, not kept for the
// display's life.
TEST_F(StereoFreespaceTest, ASmallMessageAfterALargeOneGivesTheMemoryBack)
{
    Send(Grid({Cell(1, 0, 0)}));
    tarnview_test::GrabView(120);
    const long before = ResidentBytes();

    tarn_msgs::StereoFreespace large = Grid({});
    large.info.xEnd = 1000.0;
    large.info.yEnd = 500.0;
    large.cellData.reserve(500000);
    for (uint32_t y = 0; y < 500; ++y) {
        for (uint32_t x = 0; x < 1000; ++x) {
            large.cellData.push_back(Cell(static_cast<uint8_t>((x / 10 + y / 10) % 3), x, y));
        }
    }
    // Half a million cells take a while to serialise and deliver on a loaded machine.
    ASSERT_NO_FATAL_FAILURE(Send(large, 60000));
    large = tarn_msgs::StereoFreespace();
    EXPECT_NE(tarnview_test::HighestLevel(display), rviz::StatusProperty::Error);
    const long afterLarge = ResidentBytes();

    std::vector<tarn_msgs::StereoFreespaceCell> cells;
    for (uint32_t y = 0; y < 10; ++y) {
        for (uint32_t x = 0; x < 10; ++x) {
            cells.push_back(Cell(1, x, y));
        }
    }
    Send(Grid(cells));
    const QImage image = tarnview_test::GrabView(120);
    const long afterSmall = ResidentBytes();
    EXPECT_TRUE(Near(At(image, 5, 5), kWhite)) << Describe(At(image, 5, 5));

    const double mb = 1024.0 * 1024.0;
    std::printf("resident memory: %.1f MB before, %.1f MB after the 1000 x 500 message, %.1f MB after the "
                "10 x 10 message\n",
                before / mb, afterLarge / mb, afterSmall / mb);
    // The point arrays alone held 3 x 500000 x 28 bytes (about 40 MB).
    EXPECT_GT(afterLarge - afterSmall, static_cast<long>(40 * mb))
        << "held after the small message: " << (afterSmall - before) / mb << " MB";
    EXPECT_LT(afterSmall - before, static_cast<long>(20 * mb));
}

TEST_F(StereoFreespaceTest, EveryMessageCheckRunsAndSetsOrDeletesItsOwnStatus)
{
    tarn_msgs::StereoFreespace message = Grid({});
    message.info.xResolution = 0.0;
    message.info.yStart = 60000.0;
    Send(message);
    EXPECT_TRUE(Status("StereoFreespaceInfoXResolution").present);
    EXPECT_TRUE(Status("StereoFreespaceCellDataEmpty").present);
    EXPECT_TRUE(Status("StereoFreespaceInfoYStart").present);
    EXPECT_EQ(Status("StereoFreespaceInfoYStart").text,
              QString("The yStart attribute [60000.0000000000000000] of the StereoFreespace data type is out of "
                      "range. Adjust the value to ensure it is within [-50000, 50000]."));
    // xResolution 0 gives an infinite count: its check fails as well.
    EXPECT_TRUE(Status("StereoFreespaceMaxXIndex").present);
    EXPECT_FALSE(Status("StereoFreespaceInfoXStart").present);

    Send(Grid({Cell(1, 1, 1)}));
    for (const char* name : {"StereoFreespaceInfoXResolution", "StereoFreespaceCellDataEmpty",
                             "StereoFreespaceInfoYStart", "StereoFreespaceMaxXIndex"}) {
        EXPECT_FALSE(Status(name).present) << name;
    }
}

TEST_F(StereoFreespaceTest, CellChecksStopTheDrawingAtTheFirstBadCell)
{
    // Ten freespace cells along x; the fifth has status 3.
    std::vector<tarn_msgs::StereoFreespaceCell> cells;
    for (uint32_t x = 0; x < 10; ++x) {
        cells.push_back(Cell(x == 4 ? 3 : 1, x, 2));
    }
    Send(Grid(cells));
    QImage image = tarnview_test::GrabView();
    for (int x = 0; x < 10; ++x) {
        EXPECT_TRUE(Near(At(image, x, 2), x < 4 ? kWhite : tarnview_test::kBackground))
            << "cell " << x << ": " << Describe(At(image, x, 2));
    }
    auto status = Status("StereoFreespaceCellDataStatus");
    EXPECT_TRUE(status.present);
    EXPECT_EQ(status.level, rviz::StatusProperty::Warn);
    EXPECT_EQ(status.text, QString("The status attribute [3] of the StereoFreespace data type is out of range. "
                                   "Adjust the value to ensure it is within [0, 2]."));

    // A message that fails a message check leaves the cell status as it was.
    tarn_msgs::StereoFreespace refused = Grid({Cell(1, 0, 0)});
    refused.info.xResolution = 0.0;
    Send(refused);
    EXPECT_TRUE(Status("StereoFreespaceCellDataStatus").present);
    // An all-valid message deletes it.
    Send(Grid({Cell(1, 0, 0)}));
    EXPECT_FALSE(Status("StereoFreespaceCellDataStatus").present);

    struct CellCase {
        tarn_msgs::StereoFreespaceCell cell;
        const char* failing;
        const char* text;
    };
    const CellCase cases[] = {
        {Cell(1, 0, 0, 1.0F), nullptr, nullptr},
        {Cell(1, 0, 0, -0.0000001F), nullptr, nullptr},
        {Cell(1, 0, 0, -0.000001F), "StereoFreespaceCellDataProbability", nullptr},
        {Cell(1, 0, 0, 1.5F), "StereoFreespaceCellDataProbability",
         "The probability attribute [1.5000000000000000] of the StereoFreespace data type is out of range. Adjust "
         "the value to ensure it is within [0, 1]."},
        {Cell(1, 0, 0, std::numeric_limits<float>::quiet_NaN()), "StereoFreespaceCellDataProbability", nullptr},
        {Cell(1, 10, 0), "StereoFreespaceCellDataXIndex",
         "The xIndex attribute [10] of the StereoFreespace data type is out of range. Adjust the value to ensure it "
         "is within [0, 9]."},
        {Cell(1, 9, 10), "StereoFreespaceCellDataYIndex",
         "The yIndex attribute [10] of the StereoFreespace data type is out of range. Adjust the value to ensure it "
         "is within [0, 9]."},
    };
    for (const CellCase& c : cases) {
        Send(Grid({c.cell}));
        const bool failed = c.failing != nullptr;
        SCOPED_TRACE(failed ? c.failing : "valid cell");
        EXPECT_EQ(tarnview_test::HighestLevel(display), failed ? rviz::StatusProperty::Warn : rviz::StatusProperty::Ok);
        if (failed) {
            status = Status(c.failing);
            EXPECT_TRUE(status.present);
            if (c.text != nullptr) {
                EXPECT_EQ(status.text, QString(c.text));
            }
        }
    }
}

TEST_F(StereoFreespaceTest, CellsRunFromTheStartTowardsTheEnd)
{
    // 0 -> 10 at 1: xIndex 9 at x = 9.
    Send(Grid({Cell(1, 9, 0)}));
    QImage image = tarnview_test::GrabView();
    EXPECT_TRUE(Near(At(image, 9, 0), kWhite)) << Describe(At(image, 9, 0));
    EXPECT_TRUE(Near(At(image, 8, 0), tarnview_test::kBackground));

    // 10 -> 0 at 2: xIndex 3 at x = 4, two metres wide.
    tarn_msgs::StereoFreespace reversed = Grid({Cell(1, 3, 0)});
    reversed.info.xStart = 10.0;
    reversed.info.xEnd = 0.0;
    reversed.info.xResolution = 2.0;
    Send(reversed);
    image = tarnview_test::GrabView();
    EXPECT_TRUE(Near(At(image, 4, 0), kWhite)) << Describe(At(image, 4, 0));
    EXPECT_TRUE(Near(At(image, 3.2, 0), kWhite)) << Describe(At(image, 3.2, 0));
    EXPECT_TRUE(Near(At(image, 4.8, 0), kWhite)) << Describe(At(image, 4.8, 0));
    EXPECT_TRUE(Near(At(image, 6, 0), tarnview_test::kBackground));

    // y -5 -> 5 at 0.5: yIndex 4 at y = -3, half a metre deep.
    tarn_msgs::StereoFreespace rows = Grid({Cell(1, 2, 4)});
    rows.info.yStart = -5.0;
    rows.info.yEnd = 5.0;
    rows.info.yResolution = 0.5;
    Send(rows);
    image = tarnview_test::GrabView();
    EXPECT_TRUE(Near(At(image, 2, -3), kWhite)) << Describe(At(image, 2, -3));
    EXPECT_TRUE(Near(At(image, 2, -3.18), kWhite)) << Describe(At(image, 2, -3.18));
    EXPECT_TRUE(Near(At(image, 2, -2.82), kWhite)) << Describe(At(image, 2, -2.82));
    EXPECT_TRUE(Near(At(image, 2, -3.4), tarnview_test::kBackground)) << Describe(At(image, 2, -3.4));
    EXPECT_TRUE(Near(At(image, 2, -2.6), tarnview_test::kBackground)) << Describe(At(image, 2, -2.6));
}

TEST_F(StereoFreespaceTest, ColoursAndAlphasRedrawTheKeptMessage)
{
    // Changes before the first message draw nothing and raise nothing.
    SetEffect("Freespace Color", QColor(0, 0, 255));
    EXPECT_EQ(tarnview_test::HighestLevel(display), rviz::StatusProperty::Ok);

    Send(Grid({Cell(1, 1, 1), Cell(0, 3, 1), Cell(2, 5, 1)}));
    QImage image = tarnview_test::GrabView();
    EXPECT_TRUE(Near(At(image, 1, 1), QColor(0, 0, 255))) << Describe(At(image, 1, 1));

    SetEffect("Non-Freespace Color", QColor(255, 0, 0));
    SetEffect("Unknown Color", QColor(0, 255, 0));
    SetEffect("Freespace Color", QColor(255, 255, 255));
    SetEffect("Freespace Alpha", 0.5);
    image = tarnview_test::GrabView();
    EXPECT_TRUE(Near(At(image, 3, 1), QColor(255, 0, 0))) << Describe(At(image, 3, 1));
    EXPECT_TRUE(Near(At(image, 5, 1), QColor(0, 255, 0))) << Describe(At(image, 5, 1));
    // Half of white over rviz's background.
    EXPECT_TRUE(Near(At(image, 1, 1), QColor(151, 151, 151), 20)) << Describe(At(image, 1, 1));

    SetEffect("Freespace Alpha", 1.5);
    EXPECT_FLOAT_EQ(display->subProp("Display Effects")->subProp("Freespace Alpha")->getValue().toFloat(), 1.0F);
    image = tarnview_test::GrabView();
    EXPECT_TRUE(Near(At(image, 1, 1), kWhite)) << Describe(At(image, 1, 1));

    // A refused message becomes the kept one: a colour change then redraws nothing.
    tarn_msgs::StereoFreespace refused = Grid({Cell(1, 7, 7)});
    refused.info.xResolution = 0.0;
    Send(refused);
    SetEffect("Non-Freespace Color", QColor(0, 0, 255));
    image = tarnview_test::GrabView();
    EXPECT_TRUE(Near(At(image, 3, 1), QColor(255, 0, 0))) << Describe(At(image, 3, 1));

    // Disabled and enabled again: nothing until the next message.
    Send(Grid({Cell(1, 1, 1)}));
    display->setEnabled(false);
    display->setEnabled(true);
    image = tarnview_test::GrabView();
    EXPECT_TRUE(Near(At(image, 1, 1), tarnview_test::kBackground)) << Describe(At(image, 1, 1));
}

TEST_F(StereoFreespaceTest, ReceiveCheckRunsOnceASecond)
{
    auto& host = RvizTestHost::Get();
    auto* timer = display->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    int ticks = 0;
    QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // rviz applies statuses through queued calls: let them land after the tick.
    const auto waitTicks = [&](int target) {
        const bool reached = host.WaitFor([&] { return ticks >= target; }, 3000);
        host.ProcessEvents(30);
        return reached;
    };

    // No publisher yet: the first tick reports.
    ASSERT_TRUE(waitTicks(1));
    auto failure = GetStatus(display, "Data receiving failure");
    EXPECT_TRUE(failure.present);
    EXPECT_EQ(failure.level, rviz::StatusProperty::Warn);
    EXPECT_EQ(failure.text, QString("No StereoFreespace data was received in the last 1 second."));

    Send(Grid({Cell(1, 1, 1)}));
    ASSERT_TRUE(waitTicks(2));
    EXPECT_FALSE(GetStatus(display, "Data receiving failure").present);
    ASSERT_TRUE(waitTicks(3));
    EXPECT_TRUE(GetStatus(display, "Data receiving failure").present);

    // After a reset the remembered count differs from the new 0 once.
    display->reset();
    ASSERT_TRUE(waitTicks(4));
    EXPECT_FALSE(GetStatus(display, "Data receiving failure").present);
    ASSERT_TRUE(waitTicks(5));
    EXPECT_TRUE(GetStatus(display, "Data receiving failure").present);
}

// A display's part of a saved .rviz file.
QString SavedDisplay(const QString& topic, const char* queueSize = nullptr)
{
    return tarnview_test::WithQueueSize(
        QString("Class: tarnview::StereoFreespaceDisplay\nEnabled: true\nName: freespace\nTopic: %1\n").arg(topic),
        queueSize);
}

// "Queue Size" is rviz's own property of the display, shown once with the display's help: a
// saved value comes back held within 5 to 10000 and is saved again under the same key.
TEST_F(StereoFreespaceTest, QueueSizeIsRestoredAndSavedUnderItsKey)
{
    tarnview_test::ExpectQueueSizeRestoredAndSaved(
        [] {
            return RvizTestHost::Get().Manager()->createDisplay("tarnview::StereoFreespaceDisplay", "saved", true);
        },
        SavedDisplay("/freespace_saved"),
        "Advanced: set the size of the incoming tarn_msgs/StereoFreespace message queue. Increasing this is useful "
        "if your incoming TF data is delayed significantly from your tarn_msgs/StereoFreespace data, but it can "
        "greatly increase memory usage if the messages are big. The default value is 10, and the value can range "
        "from 5 to 10,000.");
}

// A change of "Queue Size" subscribes anew with that queue. A burst published while rviz runs
// no callbacks is cut by the subscription's queue to its newest messages, so as many are taken
// as the queue holds, the last of the burst last.
TEST_F(StereoFreespaceTest, QueueSizeChangeResubscribesWithTheNewQueue)
{
    display->load(tarnview_test::FromYaml(SavedDisplay("/freespace_queue", "5")));
    rviz::Property* queue = tarnview_test::ShownQueueSize(display);
    ASSERT_NE(queue, nullptr);
    ros::NodeHandle nh;
    const ros::Publisher queuePublisher = nh.advertise<tarn_msgs::StereoFreespace>("/freespace_queue", 100);
    // A grid of one cell first; then a burst of such grids closed by one without cells, whose
    // status tells that it was drawn after all the others of the burst that the queue kept.
    const tarn_msgs::StereoFreespace grid = Grid({Cell(1, 1, 1)});
    const tarn_msgs::StereoFreespace empty = Grid({});
    const auto emptyDrawn = [this] { return Status("StereoFreespaceCellDataEmpty").present; };
    const auto takenOfBurst = [&] {
        return tarnview_test::TakenOfBurst(
            display, queuePublisher, grid, empty, [&] { return !emptyDrawn(); }, emptyDrawn);
    };
    EXPECT_EQ(takenOfBurst(), 5);
    queue->setValue(12);
    EXPECT_EQ(takenOfBurst(), 12);
    queue->setValue(6);
    EXPECT_EQ(takenOfBurst(), 6);
}

}  // namespace
