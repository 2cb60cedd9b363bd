// Freespace and semantic-segmentation masks, and marker arrays in image
// coordinates: pixels of the overlay and the status entries.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "qbx_vision/pipeline/image_mask_utils.h"
#include "qbx_vision/pipeline/marker_array_utils.h"

using namespace ImageUtils;
using tarnview::IppConfig;
using visualization_msgs::Marker;

namespace {

// Quiet NaN used to feed non-finite pose and point coordinates to the marker checks, which must
// refuse them with an error entry instead of drawing.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fully transparent 8-bit BGRA canvas; cv::Mat takes rows before columns, so the height comes
// first here. A zero in either size gives an empty Mat, which the segmentation case at the end
// relies on.
cv::Mat Overlay(int width, int height)
{
    return cv::Mat(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 0));
}

// cv::Mat::at indexes (row, column), so y goes first; callers pass x, y in image order.
cv::Vec4b At(const cv::Mat& image, int x, int y)
{
    return image.at<cv::Vec4b>(y, x);
}

// Counts nonzero bytes across all four channels, so one opaque coloured pixel counts up to 4.
// Callers compare it only with zero. reshape(1) gives countNonZero the single channel it needs,
// and an empty Mat short-circuits to 0.
int Drawn(const cv::Mat& image)
{
    return image.empty() ? 0 : cv::countNonZero(image.reshape(1));
}

// Pixels with some alpha.
int DrawnPixels(const cv::Mat& image)
{
    // Counts pixels rather than bytes by looking only at alpha, so an exact pixel total such as
    // the 3 x 3 cube can be compared.
    cv::Mat alpha;
    cv::extractChannel(image, alpha, 3);
    return cv::countNonZero(alpha);
}

// The status signals carry the level as a registered custom metatype. The type id is checked first
// because constData is reinterpreted as a Level without any conversion. EXPECT_EQ only records a
// mismatch, so the cast still runs.
rviz::StatusProperty::Level LevelOf(const QVariant& argument)
{
    EXPECT_EQ(argument.userType(), QMetaType::type("rviz::StatusProperty::Level"));
    return *static_cast<const rviz::StatusProperty::Level*>(argument.constData());
}

// Every pixel gets the same byte; any nonzero byte counts as free, as the painting case shows with
// 7 and 255. The product is widened to size_t before multiplying, so large sizes don't wrap in 32
// bits.
tarn_msgs::ImageFreespace Freespace(uint32_t width, uint32_t height, uint8_t value = 1)
{
    tarn_msgs::ImageFreespace message;
    message.width = width;
    message.height = height;
    message.pixelValues.assign(static_cast<std::size_t>(width) * height, value);
    return message;
}

// Uniform class map, default class 1. Nearest-neighbour interpolation keeps class ids from being
// blended into ids that were never sent.
tarn_msgs::SemanticSegmentation Segmentation(uint32_t width, uint32_t height, uint8_t value = 1)
{
    tarn_msgs::SemanticSegmentation message;
    message.width = width;
    message.height = height;
    message.classification.assign(static_cast<std::size_t>(width) * height, value);
    message.interpolation = cv::INTER_NEAREST;
    return message;
}

// One captured status signal. Removals carry only a name, so level stays -1 and text stays empty
// for them.
struct Entry {
    bool removed = false;
    int level = -1;
    QString name;
    QString text;
};

// What one call of a mask drawer reported, as the last signal of either kind.
template <typename Drawer, typename Add, typename Remove>
std::vector<Entry> Record(const Drawer& drawer, Add add, Remove remove, const std::function<void()>& call)
{
    // Both spies must exist before call() runs, or signals emitted during the draw are lost. They
    // are destroyed on return, so each Record sees only its own call.
    QSignalSpy added(&drawer, add);
    QSignalSpy removed(&drawer, remove);
    call();
    std::vector<Entry> entries;
    // Add signals carry (level, name, text), in that argument order. The removal signal carries
    // only the name.
    for (const auto& a : added) {
        entries.push_back({false, LevelOf(a.at(0)), a.at(1).toString(), a.at(2).toString()});
    }
    for (const auto& r : removed) {
        entries.push_back({true, -1, r.at(0).toString(), QString()});
    }
    return entries;
}

} // namespace

// ---------------------------------------------------------------- freespace

TEST(FreespaceOverlay, ChecksAndTexts)
{
    // A drawer object is shared by all cases, so each case also checks that one Draw reports
    // exactly one entry whatever the previous case left.
    IppConfig config;
    ImageFreespaceUtils drawer;
    // 9999 bytes against 100 x 100 = 10000 expected, which is one byte short.
    tarn_msgs::ImageFreespace shortMask = Freespace(100, 100);
    shortMask.pixelValues.resize(9999);
    tarn_msgs::ImageFreespace noBytes = Freespace(100, 100);
    noBytes.pixelValues.clear();
    // Width 0 with 5 bytes is reported as a count mismatch (5 against 0 x 10), not as an empty
    // field; the empty-field text is kept for a byte vector of length 0.
    tarn_msgs::ImageFreespace noWidth = Freespace(0, 10);
    noWidth.pixelValues.resize(5);
    // width and height size the overlay, not the mask. removed means the drawer cleared its entry,
    // which is what an accepted message without warnings reports.
    struct Case {
        const char* what;
        tarn_msgs::ImageFreespace message;
        int width;
        int height;
        bool frameIdMatches;
        bool removed;
        int level;
        QString text;
        bool drawn;
    };
    // Size limits read from the texts: 768 x 512 = 393216 lies between 200000 and 400000 and
    // passes, 400 x 400 = 160000 is under and 1000 x 500 = 500000 is over. Both of those warn but
    // still draw, while errors and the frame id warning draw nothing.
    const std::vector<Case> cases {
        {"768 x 512 on 1920 x 1080", Freespace(768, 512), 1920, 1080, true, true, -1, "", true},
        {"400 x 400 too small", Freespace(400, 400), 1920, 1080, true, false, rviz::StatusProperty::Warn,
         "The ImageFreespace data received is too small, and the number of pixels in a freespace image (400 x 400) "
         "is smaller than 200000. As a result, the image displayed based on the received data may be different "
         "from the original image.",
         true},
        {"1000 x 500 too large", Freespace(1000, 500), 1920, 1080, true, false, rviz::StatusProperty::Warn,
         "The ImageFreespace data received is too large, and the number of pixels in a freespace image (1000 x "
         "500) exceeds 400000, occupying excessive network bandwidth. Resize the images to 768 x 512 or smaller "
         "before sending the ImageFreeSpace data.",
         true},
        {"2000 wide refused", Freespace(2000, 100), 1920, 1080, true, false, rviz::StatusProperty::Error,
         "The width value (2000) under ImageFreespace should not be greater than that (1920) of the original image.",
         false},
        {"1100 high refused", Freespace(100, 1100), 1920, 1080, true, false, rviz::StatusProperty::Error,
         "The height value (1100) under ImageFreespace should not be greater than that (1080) of the original "
         "image.",
         false},
        {"9999 bytes for 100 x 100", shortMask, 640, 480, true, false, rviz::StatusProperty::Error,
         "The number of pixels (9999) in the pixelValues field should be equal to the value of width x height "
         "(100 x 100).",
         false},
        {"no bytes", noBytes, 640, 480, true, false, rviz::StatusProperty::Error,
         "The number of pixels in the pixelValues field should not be zero.", false},
        {"width 0 with bytes", noWidth, 640, 480, true, false, rviz::StatusProperty::Error,
         "The number of pixels (5) in the pixelValues field should be equal to the value of width x height (0 x 10).",
         false},
        {"frame id mismatch", Freespace(768, 512), 1920, 1080, false, false, rviz::StatusProperty::Warn,
         "The frame_id of the ImageFreespace does not match that of the Image. Check whether the ImageFreespace "
         "frame_id is correctly set.",
         false},
        {"overlay without columns", Freespace(1, 1), 0, 10, true, false, rviz::StatusProperty::Error,
         "The width value of the original image should not be zero.", false},
    };
    // A fresh transparent overlay per case, so the drawn flag reflects only this case's Draw.
    for (const Case& c : cases) {
        cv::Mat image = Overlay(c.width, c.height);
        const auto entries =
            Record(drawer, &ImageFreespaceUtils::AddImageFreespaceStatus, &ImageFreespaceUtils::RemoveImageFreespaceStatus,
                   [&] { drawer.Draw(image, config, c.message, c.frameIdMatches); });
        // ASSERT stops the case before entries[0] is read from an empty vector.
        ASSERT_EQ(entries.size(), 1U) << c.what;
        EXPECT_EQ(entries[0].name, "ImageFreespace") << c.what;
        EXPECT_EQ(entries[0].removed, c.removed) << c.what;
        EXPECT_EQ(entries[0].level, c.level) << c.what;
        EXPECT_EQ(entries[0].text, c.text) << c.what;
        // The masks default to byte 1, so every accepted mask marks all pixels free and must paint
        // something.
        EXPECT_EQ(Drawn(image) > 0, c.drawn) << c.what;
    }
}

TEST(FreespaceOverlay, PaintsFreePixelsOverWhatIsThereAndLeavesTheRest)
{
    IppConfig config;
    config.freespaceColor = {10, 20, 30, 102};
    ImageFreespaceUtils drawer;
    // A 4 x 2 mask: the right half free. Scaled to 640 x 480 with nearest neighbour.
    tarn_msgs::ImageFreespace message = Freespace(4, 2, 0);
    // Columns 2 and 3 are free in both rows. Scaled to 640 wide, each mask column spans 160
    // pixels, so free pixels start at x = 320.
    for (int row = 0; row < 2; ++row) {
        message.pixelValues[row * 4 + 2] = 7;
        message.pixelValues[row * 4 + 3] = 255;
    }
    cv::Mat image = Overlay(640, 480);
    // Pre-filled so it shows that pixels outside the free area keep their old value instead of
    // being cleared.
    image.setTo(cv::Scalar(1, 2, 3, 4));
    drawer.Draw(image, config, message, true);
    // x = 319 is the last pixel of mask column 1 (160..319), right at the border.
    for (int x : {0, 100, 319}) {
        EXPECT_EQ(At(image, x, 240), cv::Vec4b(1, 2, 3, 4)) << x;
    }
    for (int x : {320, 500, 639}) {
        for (int y : {0, 479}) {
            // Free pixels take the colour exactly, not a blend with the (1, 2, 3, 4) underneath,
            // including the corner rows 0 and 479.
            EXPECT_EQ(At(image, x, y), cv::Vec4b(30, 20, 10, 102)) << x << "," << y;
        }
    }
    // An all-zero mask of accepted size leaves every byte of the overlay at zero.
    cv::Mat untouched = Overlay(640, 480);
    drawer.Draw(untouched, config, Freespace(768, 512, 0), true);
    EXPECT_EQ(Drawn(untouched), 0);
}

TEST(FreespaceOverlay, EntryFollowsTheLatestMessage)
{
    IppConfig config;
    ImageFreespaceUtils drawer;
    cv::Mat image = Overlay(1920, 1080);
    // The spies span all three calls, so the counts show how the single ImageFreespace entry moves
    // from one message to the next.
    QSignalSpy added(&drawer, &ImageFreespaceUtils::AddImageFreespaceStatus);
    QSignalSpy removed(&drawer, &ImageFreespaceUtils::RemoveImageFreespaceStatus);
    // A frame id mismatch adds one warning entry.
    drawer.Draw(image, config, Freespace(768, 512), false);
    EXPECT_EQ(added.count(), 1);
    // A matching, well-sized message clears that entry with one removal.
    drawer.Draw(image, config, Freespace(768, 512), true);
    EXPECT_EQ(removed.count(), 1);
    // 500 x 300 = 150000 is under 200000, so the warning comes back as the second add.
    drawer.Draw(image, config, Freespace(500, 300), true);  // 150000 bytes
    ASSERT_EQ(added.count(), 2);
    EXPECT_TRUE(added.last().at(2).toString().contains("(500 x 300) is smaller than 200000"));
}

// ---------------------------------------------------------------- segmentation

TEST(SegmentationOverlay, BandsOfClassesScaledToTheFrame)
{
    IppConfig config;
    // The map is keyed by class id and colours are RGBA. Key 300 can never match a uint8_t mask
    // byte, so it never paints.
    config.semanticSegmentationClassifications[1] = {1, {255, 0, 0, 127}};
    config.semanticSegmentationClassifications[2] = {2, {0, 255, 0, 255}};
    config.semanticSegmentationClassifications[300] = {300, {9, 9, 9, 9}};
    ImageSemanticSegmentationUtils drawer;
    // Three horizontal bands of a 768 x 512 mask: class 1, class 2, class 7 (no row).
    tarn_msgs::SemanticSegmentation message = Segmentation(768, 512, 1);
    // Rows 0..169 stay class 1, rows 170..339 become class 2 and rows 340..511 become class 7,
    // which has no configured entry.
    for (uint32_t row = 170; row < 512; ++row) {
        const uint8_t value = row < 340 ? 2 : 7;
        std::fill_n(message.classification.begin() + row * 768, 768, value);
    }
    cv::Mat image = Overlay(1920, 1080);
    image.setTo(cv::Scalar(50, 50, 50, 50));  // the segmentation overwrites every pixel
    QSignalSpy removed(&drawer, &ImageSemanticSegmentationUtils::RemoveImageSemanticSegmentationStatus);
    drawer.Draw(image, config, message, true);
    // The 768 x 512 mask is within limits, so the drawer clears its entry.
    EXPECT_EQ(removed.count(), 1);
    // Mask row r covers frame rows r * 1080 / 512: band borders at about 358 and 717.
    for (int x : {0, 960, 1919}) {
        EXPECT_EQ(At(image, x, 0), cv::Vec4b(0, 0, 255, 127));
        EXPECT_EQ(At(image, x, 355), cv::Vec4b(0, 0, 255, 127));
        EXPECT_EQ(At(image, x, 362), cv::Vec4b(0, 255, 0, 255));
        EXPECT_EQ(At(image, x, 714), cv::Vec4b(0, 255, 0, 255));
        EXPECT_EQ(At(image, x, 720), cv::Vec4b(0, 0, 0, 0));
        EXPECT_EQ(At(image, x, 1079), cv::Vec4b(0, 0, 0, 0));
    }
}

TEST(SegmentationOverlay, ChecksAndTexts)
{
    IppConfig config;
    ImageSemanticSegmentationUtils drawer;
    // 9999 class bytes against the 10000 that 100 x 100 needs.
    tarn_msgs::SemanticSegmentation shortMask = Segmentation(100, 100);
    shortMask.classification.resize(9999);
    struct Case {
        const char* what;
        tarn_msgs::SemanticSegmentation message;
        bool frameIdMatches;
        bool removed;
        int level;
        QString text;
        bool drawn;
    };
    // Not const, because the interpolation cases below are appended to it.
    std::vector<Case> cases {
        {"normal size", Segmentation(768, 512), true, true, -1, "", true},
        {"too small", Segmentation(400, 400), true, false, rviz::StatusProperty::Warn,
         "The SemanticSegmentation data received is too small, and the number of pixels in a semantic "
         "segmentation image (400 x 400) is smaller than 200000. As a result, the image displayed based on the "
         "received data may be different from the original image.",
         true},
        {"too large", Segmentation(1000, 500), true, false, rviz::StatusProperty::Warn,
         "The SemanticSegmentation data received is too large, and the number of pixels in a semantic "
         "segmentation image (1000 x 500) exceeds 400000, occupying excessive network bandwidth. Resize the images "
         "to 768 x 512 or smaller before sending the SemanticSegmentation data.",
         true},
        {"too wide", Segmentation(2000, 10), true, false, rviz::StatusProperty::Error,
         "The width value (2000) under SemanticSegmentation should not be greater than that (1920) of the original "
         "image.",
         false},
        {"byte count", shortMask, true, false, rviz::StatusProperty::Error,
         "The number of pixels (9999) in the classification field should be equal to the value of width x height "
         "(100 x 100).",
         false},
        {"frame id", Segmentation(768, 512), false, false, rviz::StatusProperty::Warn,
         "The frame_id of the SemanticSegmentation does not match that of the Image. Check whether the "
         "SemanticSegmentation frame_id is correctly set.",
         false},
    };
    // Interpolation codes OpenCV does not know are refused instead of thrown.
    for (uint8_t code : {7, 8, 16, 255}) {
        tarn_msgs::SemanticSegmentation bad = Segmentation(768, 512);
        bad.interpolation = code;
        cases.push_back({"bad interpolation", bad, true, false, rviz::StatusProperty::Error,
                         QString("The interpolation value (%1) under SemanticSegmentation is not a supported "
                                 "interpolation method. Check whether the interpolation field is correctly set.")
                             .arg(code),
                         false});
    }
    // Set after the cases are built but before any draw, so accepted masks, which are all class 1,
    // paint something and drawn holds.
    config.semanticSegmentationClassifications[1] = {1, {1, 2, 3, 4}};
    for (const Case& c : cases) {
        cv::Mat image = Overlay(1920, 1080);
        const auto entries = Record(drawer, &ImageSemanticSegmentationUtils::AddImageSemanticSegmentationStatus,
                                    &ImageSemanticSegmentationUtils::RemoveImageSemanticSegmentationStatus,
                                    [&] { drawer.Draw(image, config, c.message, c.frameIdMatches); });
        ASSERT_EQ(entries.size(), 1U) << c.what;
        EXPECT_EQ(entries[0].name, "SemanticSegmentation") << c.what;
        EXPECT_EQ(entries[0].removed, c.removed) << c.what;
        EXPECT_EQ(entries[0].level, c.level) << c.what;
        EXPECT_EQ(entries[0].text, c.text) << c.what;
        EXPECT_EQ(Drawn(image) > 0, c.drawn) << c.what;
    }
    // Every OpenCV scaling method is accepted.
    for (uint8_t code : {0, 1, 2, 3, 4, 5, 6}) {
        tarn_msgs::SemanticSegmentation good = Segmentation(768, 512);
        good.interpolation = code;
        cv::Mat image = Overlay(1920, 1080);
        drawer.Draw(image, config, good, true);
        EXPECT_EQ(At(image, 960, 540), cv::Vec4b(3, 2, 1, 4)) << int(code);
    }
    // An overlay without size is logged, not shown as an entry.
    cv::Mat empty = Overlay(10, 0);
    const auto entries = Record(drawer, &ImageSemanticSegmentationUtils::AddImageSemanticSegmentationStatus,
                                &ImageSemanticSegmentationUtils::RemoveImageSemanticSegmentationStatus,
                                [&] { drawer.Draw(empty, config, Segmentation(1, 1), true); });
    EXPECT_TRUE(entries.empty());
}

// ---------------------------------------------------------------- markers

namespace {

// Default colour is opaque red, which appears as BGRA (0, 0, 255, 255). Only x and y of each point
// are set, z stays at its default. The scale fields default to 1.
Marker MakeMarker(int32_t type, std::vector<cv::Point2d> points = {}, double sx = 1, double sy = 1, double sz = 1)
{
    Marker marker;
    marker.type = type;
    marker.scale.x = sx;
    marker.scale.y = sy;
    marker.scale.z = sz;
    marker.color.r = 1.0F;
    marker.color.a = 1.0F;
    for (const cv::Point2d& p : points) {
        geometry_msgs::Point point;
        point.x = p.x;
        point.y = p.y;
        marker.points.push_back(point);
    }
    return marker;
}

// Alpha defaults to opaque; a lower alpha is scaled to 0..255 in the overlay.
std_msgs::ColorRGBA Colour(float r, float g, float b, float a = 1.0F)
{
    std_msgs::ColorRGBA colour;
    colour.r = r;
    colour.g = g;
    colour.b = b;
    colour.a = a;
    return colour;
}

// One DrawMarkerArray call: the overlay it painted, the entries it added, and the names it
// removed.
struct MarkerRun {
    cv::Mat image;
    std::vector<Entry> added;
    std::vector<QString> removed;
};

// Each call paints a fresh transparent 640 x 480 overlay, but the drawer is passed in and reused.
// Removals therefore reflect the entries its previous array left.
MarkerRun DrawMarkers(MarkerArrayUtils& drawer, const std::vector<Marker>& markers, const IppConfig& config = {},
                      bool frameIdMatches = true, cv::Size size = {640, 480})
{
    visualization_msgs::MarkerArray array;
    array.markers = markers;
    MarkerRun run;
    run.image = Overlay(size.width, size.height);
    QSignalSpy added(&drawer, &MarkerArrayUtils::AddMarkerArrayStatus);
    QSignalSpy removed(&drawer, &MarkerArrayUtils::RemoveMarkerArrayStatus);
    drawer.DrawMarkerArray(run.image, config, array, frameIdMatches);
    for (const auto& a : added) {
        run.added.push_back({false, LevelOf(a.at(0)), a.at(1).toString(), a.at(2).toString()});
    }
    for (const auto& r : removed) {
        run.removed.push_back(r.at(0).toString());
    }
    return run;
}

} // namespace

TEST(MarkerOverlay, FiguresAtTheirPixels)
{
    MarkerArrayUtils drawer;
    // CUBE at (100.9, 50.2), scale (10, 4): filled from (95, 48) to (105, 52).
    Marker cube = MakeMarker(Marker::CUBE, {}, 10, 4);
    // Fractional position; the half extents 5 and 2 give 95.9..105.9 and 48.2..52.2. The expected
    // rectangle 95..105 by 48..52 means the corners are truncated, not rounded, since rounding
    // would give 96..106.
    cube.pose.position.x = 100.9;
    cube.pose.position.y = 50.2;
    MarkerRun run = DrawMarkers(drawer, {cube});
    EXPECT_TRUE(run.added.empty());
    cv::Mat expected = Overlay(640, 480);
    cv::rectangle(expected, cv::Point(95, 48), cv::Point(105, 52), cv::Scalar(0, 0, 255, 255), cv::FILLED);
    // NORM_INF of zero means every byte matches, so nothing is drawn outside the rectangle and its
    // edges are not anti-aliased.
    EXPECT_EQ(cv::norm(run.image, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(At(run.image, 95, 48), cv::Vec4b(0, 0, 255, 255));  // colour (1, 0, 0, 1): red opaque
    EXPECT_EQ(At(run.image, 94, 50), cv::Vec4b(0, 0, 0, 0));

    // SPHERE of scale (10, 10): radius 10, about 20 pixels across; the CUBE 10.
    Marker sphere = MakeMarker(Marker::SPHERE, {}, 10, 10);
    sphere.pose.position.x = 300;
    sphere.pose.position.y = 300;
    Marker square = MakeMarker(Marker::CUBE, {}, 10, 10);
    square.pose.position.x = 500;
    square.pose.position.y = 300;
    // Scale x is a radius for SPHERE but a full width for CUBE. Along row 300 the sphere spans
    // 290..310 (21 pixels) and the cube 495..505 (11 pixels). x = 400 separates the two.
    run = DrawMarkers(drawer, {sphere, square});
    cv::Mat row = run.image.row(300);
    int sphereWidth = 0;
    int squareWidth = 0;
    for (int x = 0; x < 640; ++x) {
        if (row.at<cv::Vec4b>(0, x)[3] != 0) {
            (x < 400 ? sphereWidth : squareWidth)++;
        }
    }
    EXPECT_EQ(sphereWidth, 21);
    EXPECT_EQ(squareWidth, 11);

    // LINE_STRIP of 3 points with 3 colours: segments in the colours of points 2 and 3.
    Marker strip = MakeMarker(Marker::LINE_STRIP, {{10, 100}, {200, 100}, {200, 300}}, 3);
    strip.colors = {Colour(1, 1, 1), Colour(0, 1, 0), Colour(0, 0, 1)};
    // The first point's colour (white) is never used. (100, 100) lies on the first segment and
    // shows green, (200, 200) on the second and shows blue.
    run = DrawMarkers(drawer, {strip});
    EXPECT_EQ(At(run.image, 100, 100), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(At(run.image, 200, 200), cv::Vec4b(255, 0, 0, 255));

    // TRIANGLE_LIST of 6 points without colours: two triangles in `color`.
    Marker triangles =
        MakeMarker(Marker::TRIANGLE_LIST, {{10, 10}, {60, 10}, {10, 60}, {300, 300}, {360, 300}, {300, 360}});
    run = DrawMarkers(drawer, {triangles});
    EXPECT_EQ(At(run.image, 20, 20), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(At(run.image, 310, 310), cv::Vec4b(0, 0, 255, 255));
    // (200, 200) lies between the two triangles and stays empty, so each triple is filled on its
    // own rather than as one shape.
    EXPECT_EQ(At(run.image, 200, 200), cv::Vec4b(0, 0, 0, 0));

    // TEXT with a newline: two rows, the second below the first.
    Marker text = MakeMarker(Marker::TEXT_VIEW_FACING, {}, 1, 1, 1.0);
    text.text = "first\nsecond";
    text.pose.position.x = 20;
    text.pose.position.y = 200;
    run = DrawMarkers(drawer, {text});
    int baseline = 0;
    // DUPLEX at scale 1.0, matching scale.z, sizes one row. Each row's band is its height plus the
    // baseline, starting at the position's y, so the text is laid out downward from the position.
    const cv::Size rowSize = cv::getTextSize("first", cv::FONT_HERSHEY_DUPLEX, 1.0, 1, &baseline);
    const cv::Rect firstRow(20, 200, 200, rowSize.height + baseline);
    const cv::Rect secondRow(20, 200 + rowSize.height + baseline, 200, rowSize.height + baseline);
    EXPECT_GT(Drawn(run.image(firstRow)), 0);
    EXPECT_GT(Drawn(run.image(secondRow)), 0);

    // POINTS and LINE_LIST with per-point colours, ARROW.
    Marker points = MakeMarker(Marker::POINTS, {{50, 400}, {100, 400}}, 3);
    points.colors = {Colour(0, 1, 0), Colour(0, 0, 1, 0.5F)};
    // Each pair takes the colour of its first point: x = 400 green and x = 450 blue. The white
    // second-point colours go unused.
    Marker list = MakeMarker(Marker::LINE_LIST, {{400, 10}, {400, 100}, {450, 10}, {450, 100}}, 1);
    list.colors = {Colour(0, 1, 0), Colour(1, 1, 1), Colour(0, 0, 1), Colour(1, 1, 1)};
    // The arrow runs from the first point to the second, so (550, 400) on its shaft shows the
    // default red.
    Marker arrow = MakeMarker(Marker::ARROW, {{500, 400}, {600, 400}}, 2);
    run = DrawMarkers(drawer, {points, list, arrow});
    // All three markers are well formed, so no entry is added.
    EXPECT_TRUE(run.added.empty());
    EXPECT_EQ(At(run.image, 50, 400), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(At(run.image, 100, 400), cv::Vec4b(255, 0, 0, 128));  // 127.5 rounds to even
    EXPECT_EQ(At(run.image, 400, 50), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(At(run.image, 450, 50), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(At(run.image, 550, 400), cv::Vec4b(0, 0, 255, 255));
}

TEST(MarkerOverlay, FaultTableWithEntryPerMarker)
{
    struct Case {
        const char* what;
        Marker marker;
        int level;
        QString text;
    };
    // Two colours for three points, which LINE_STRIP reports as an error.
    Marker stripTwoColours = MakeMarker(Marker::LINE_STRIP, {{1, 1}, {2, 2}, {3, 3}});
    stripTwoColours.colors = {Colour(1, 0, 0), Colour(1, 0, 0)};
    Marker blank = MakeMarker(Marker::TEXT_VIEW_FACING);
    blank.text = "   ";
    Marker textScaleZero = MakeMarker(Marker::TEXT_VIEW_FACING, {}, 1, 1, 0);
    textScaleZero.text = "x";
    // Scale 0 together with a colour count mismatch (1 for 2 points). Only the scale warning is
    // expected, so the scale check comes before the colour check.
    Marker listScaleBeforeColours = MakeMarker(Marker::LINE_LIST, {{1, 1}, {2, 2}}, 0);
    listScaleBeforeColours.colors = {Colour(1, 0, 0)};
    Marker nanPose = MakeMarker(Marker::CUBE, {}, 10, 10);
    nanPose.pose.position.x = kNaN;
    Marker nanPoint = MakeMarker(Marker::POINTS, {{kNaN, 1}}, 3);
    const QString kNotFinite =
        "Current marker contains a coordinate or scale that is not a finite number. Check whether the marker is "
        "correctly set.";
    // Structural faults, non-finite values and unsupported types are errors. Zero, negative or
    // out-of-range scales are warnings.
    const auto E = rviz::StatusProperty::Error;
    const auto W = rviz::StatusProperty::Warn;
    // Thickness truncates to an integer, so 0.5 becomes 0. The upper bound 32767 matches OpenCV's
    // maximum line thickness.
    const std::vector<Case> cases {
        {"arrow with 3 points", MakeMarker(Marker::ARROW, {{1, 1}, {2, 2}, {3, 3}}), E,
         "The marker.points number should be 2, current is 3."},
        {"arrow scale 0", MakeMarker(Marker::ARROW, {{1, 1}, {2, 2}}, 0), W,
         "Scale.x should not be 0.0 for a ARROW marker."},
        {"cube scale y 0", MakeMarker(Marker::CUBE, {}, 1, 0), W, "Scale contains 0.0 in x or y."},
        {"sphere scale x 0", MakeMarker(Marker::SPHERE, {}, 0, 1), W, "Scale contains 0.0 in x or y."},
        {"cube list empty", MakeMarker(Marker::CUBE_LIST), E,
         "Points should not be empty for specified marker type. At least one points are required for a CUBE_LIST "
         "marker."},
        {"sphere list empty", MakeMarker(Marker::SPHERE_LIST), E,
         "Points should not be empty for specified marker type. At least one points are required for a "
         "CIRCLE_LIST marker."},
        {"strip with one point", MakeMarker(Marker::LINE_STRIP, {{1, 1}}), E,
         "At least two points are required for a LINE_STRIP marker."},
        {"strip 2 colours for 3 points", stripTwoColours, E, "Number of colors[2] doesn't match number of points[3]."},
        {"strip scale 0", MakeMarker(Marker::LINE_STRIP, {{1, 1}, {2, 2}}, 0), W,
         "Scale.x should not be 0.0 for a LINE_STRIP marker."},
        {"line list of 5", MakeMarker(Marker::LINE_LIST, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}), E,
         "Number of points should be a multiple of 2 for LINE_LIST marker, current is 5"},
        {"line list empty", MakeMarker(Marker::LINE_LIST), E,
         "Points should not be empty for specified marker type. At least two points are required for a LINE_LIST "
         "marker."},
        {"line list tests scale before colours", listScaleBeforeColours, W,
         "Scale.x should not be 0.0 for a LINE_LIST marker."},
        {"points empty", MakeMarker(Marker::POINTS), E, "Points should not be empty for specified marker type."},
        {"points scale 0", MakeMarker(Marker::POINTS, {{1, 1}}, 0), W, "Scale.x should not be 0.0 for a POINTS marker."},
        {"triangles of 4", MakeMarker(Marker::TRIANGLE_LIST, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}), E,
         "Number of points should be a multiple of 3 for TRIANGLE_LIST marker, current is 4."},
        {"triangles empty", MakeMarker(Marker::TRIANGLE_LIST), E,
         "Points should not be empty for specified marker type. At least three points are required for a "
         "TRIANGLE_LIST marker."},
        {"blank text", blank, E, "Text is empty or only consists of whitespace."},
        {"text scale z 0", textScaleZero, W, "Scale.z should not be 0.0 for a TEXT_VIEW_FACING marker."},
        {"cylinder", MakeMarker(Marker::CYLINDER), E, "Current marker.type[3] is not supported to draw."},
        {"type 12", MakeMarker(12), E, "Current marker.type[12] is not supported to draw."},
        {"type 256", MakeMarker(256), E, "Current marker.type[256] is not supported to draw."},
        // Values OpenCV would refuse with an exception, or that overflow on the way to it.
        {"strip thickness truncating to 0", MakeMarker(Marker::LINE_STRIP, {{1, 1}, {200, 200}}, 0.5), W,
         "Scale.x should be between 1.0 and 32767 for a LINE_STRIP marker."},
        {"list thickness negative", MakeMarker(Marker::LINE_LIST, {{1, 1}, {200, 200}}, -3), W,
         "Scale.x should be between 1.0 and 32767 for a LINE_LIST marker."},
        {"arrow thickness too large", MakeMarker(Marker::ARROW, {{1, 1}, {200, 200}}, 40000), W,
         "Scale.x should be between 1.0 and 32767 for a ARROW marker."},
        {"sphere negative radius", MakeMarker(Marker::SPHERE, {}, -5, 5), W,
         "Scale contains a negative value in x or y for a SPHERE marker."},
        {"points negative radius", MakeMarker(Marker::POINTS, {{1, 1}}, -2), W,
         "Scale.x should not be negative for a POINTS marker."},
        {"NaN position", nanPose, E, kNotFinite},
        {"NaN point", nanPoint, E, kNotFinite},
    };
    // A fresh drawer per case, so entries left by an earlier case can't shift the count.
    for (const Case& c : cases) {
        MarkerArrayUtils drawer;
        // A valid 4 x 4 cube at the origin comes first. The entry must name index 1, the faulty
        // marker's position in the array.
        const MarkerRun run = DrawMarkers(drawer, {MakeMarker(Marker::CUBE, {}, 4, 4), c.marker});
        ASSERT_EQ(run.added.size(), 1U) << c.what;
        EXPECT_EQ(run.added[0].name, "markers[1]") << c.what;
        EXPECT_EQ(run.added[0].level, c.level) << c.what;
        EXPECT_EQ(run.added[0].text, c.text) << c.what;
        // The faulty marker draws nothing; the good one before it is drawn.
        EXPECT_EQ(DrawnPixels(run.image), 3 * 3) << c.what;  // the cube from (-2, -2) to (2, 2)
    }
}

TEST(MarkerOverlay, HugeCoordinatesAreClampedNotOverflowed)
{
    MarkerArrayUtils drawer;
    // Position y stays 0. Half extents of 5e299 are clamped to the frame, so the cube covers every
    // pixel, including (0, 0).
    Marker cube = MakeMarker(Marker::CUBE, {}, 1e300, 1e300);  // covers everything
    cube.pose.position.x = 320;
    // A horizontal line along row 240 through the whole frame, drawn after the cube, so (320, 240)
    // turns green.
    Marker strip = MakeMarker(Marker::LINE_STRIP, {{-1e300, 240}, {1e300, 240}}, 1);
    strip.color = Colour(0, 1, 0);
    Marker far = MakeMarker(Marker::POINTS, {{1e20, 1e20}}, 1e20);  // radius clamped
    // 2000 newlines at scale 1e9 place the only visible glyph far below the frame; the draw must
    // return without an entry.
    Marker text = MakeMarker(Marker::TEXT_VIEW_FACING, {}, 1, 1, 1e9);
    text.text = std::string(2000, '\n') + "x";
    const MarkerRun run = DrawMarkers(drawer, {cube, strip, far, text}, {}, true);
    // All values are finite, so none of the four markers gets an entry.
    EXPECT_TRUE(run.added.empty());
    EXPECT_EQ(At(run.image, 0, 0)[3], 255);
    // The far point and the text come later in the array but leave (320, 240) green, so neither
    // reaches it.
    EXPECT_EQ(At(run.image, 320, 240), cv::Vec4b(0, 255, 0, 255));
}

TEST(MarkerOverlay, EntriesOfTheLastArrayAreRemovedFirst)
{
    MarkerArrayUtils drawer;
    const Marker bad = MakeMarker(Marker::CYLINDER);
    // On a fresh drawer the first draw still removes "MarkerArray" and "markers[0]", then adds one
    // entry per faulty marker, markers[0] to markers[4].
    MarkerRun first = DrawMarkers(drawer, {bad, bad, bad, bad, bad});
    EXPECT_EQ(first.added.size(), 5U);
    EXPECT_EQ(first.removed, (std::vector<QString> {"MarkerArray", "markers[0]"}));
    // The two-marker array removes every entry of the five-marker array before it, index 0 through
    // 4.
    MarkerRun second = DrawMarkers(drawer, {bad, bad});
    EXPECT_EQ(second.removed, (std::vector<QString> {"MarkerArray", "markers[0]", "markers[1]", "markers[2]",
                                                      "markers[3]", "markers[4]"}));
    // An empty array still removes the two entries left by the previous array.
    MarkerRun third = DrawMarkers(drawer, {});
    EXPECT_EQ(third.removed, (std::vector<QString> {"MarkerArray", "markers[0]", "markers[1]"}));
    // A frame id mismatch draws nothing and leaves the per-marker entries alone.
    MarkerRun mismatch = DrawMarkers(drawer, {MakeMarker(Marker::CUBE, {}, 4, 4)}, {}, false);
    EXPECT_TRUE(mismatch.removed.empty());
    ASSERT_EQ(mismatch.added.size(), 1U);
    EXPECT_EQ(mismatch.added[0].name, "MarkerArray");
    EXPECT_EQ(mismatch.added[0].level, rviz::StatusProperty::Warn);
    EXPECT_EQ(mismatch.added[0].text, "The frame_id of the Marker does not match that of the Image. Check whether "
                                      "the Marker frame_id is correctly set.");
    EXPECT_EQ(Drawn(mismatch.image), 0);
}

// ---------------------------------------------------------------- one picture

namespace {

bool SavePng(const cv::Mat& image, const std::string& path)
{
    // Wraps the Mat's bytes without copying. On a little-endian machine ARGB32 pixels lie in
    // memory as B, G, R, A, matching the BGRA Mat. The step is passed so padded rows are read
    // correctly.
    QImage view(image.data, image.cols, image.rows, static_cast<int>(image.step), QImage::Format_ARGB32);
    return view.save(QString::fromStdString(path), "PNG");
}

cv::Mat LoadPng(const std::string& path)
{
    // A missing or unreadable file gives a null QImage and so an empty Mat, which the caller
    // asserts on together with the path.
    QImage loaded(QString::fromStdString(path));
    if (loaded.isNull()) {
        return cv::Mat();
    }
    // Converted so the channel order matches the overlay whatever format the PNG decoded to.
    // clone() copies the pixels out, because the QImage buffer is freed when loaded goes out of
    // scope.
    loaded = loaded.convertToFormat(QImage::Format_ARGB32);
    return cv::Mat(loaded.height(), loaded.width(), CV_8UC4, loaded.bits(), loaded.bytesPerLine()).clone();
}

} // namespace

// Segmentation under freespace under markers, with the markers that used to make
// OpenCV throw or loop (thickness 0.5, huge radius, huge coordinates) among them.
TEST(MaskMarkerPicture, MatchesTheGoldenPicture)
{
    IppConfig config;
    config.semanticSegmentationClassifications[1] = {1, {90, 90, 90, 255}};
    config.semanticSegmentationClassifications[2] = {2, {0, 120, 0, 255}};
    config.freespaceColor = {0, 0, 255, 102};
    // A marker thickness of 2 set in the config applies to the whole array.
    config.markerThickness = 2;
    ImageSemanticSegmentationUtils segmentation;
    ImageFreespaceUtils freespace;
    MarkerArrayUtils markers;
    cv::Mat image = Overlay(640, 480);

    // Scaled ten times to 640 x 480: rows 0..23 (frame 0..239) grey class 1, rows 24..35
    // (240..359) green class 2, rows 36..47 (360..479) class 7, which has no configured colour.
    tarn_msgs::SemanticSegmentation classes = Segmentation(64, 48, 1);
    for (uint32_t y = 24; y < 48; ++y) {
        std::fill_n(classes.classification.begin() + y * 64, 64, y < 36 ? 2 : 7);
    }
    segmentation.Draw(image, config, classes, true);
    // Scaled twenty times. For mask row y the free columns run from 8 + (23 - y) up to 32 - (23 -
    // y), exclusive. Row 23 spans 8..31 (24 columns) and row 14 spans 17..22 (6), a trapezoid that
    // narrows upward.
    tarn_msgs::ImageFreespace free = Freespace(32, 24, 0);
    for (uint32_t y = 14; y < 24; ++y) {
        for (uint32_t x = 8 + (23 - y); x < 24 - (23 - y) + 8; ++x) {
            free.pixelValues[y * 32 + x] = 1;
        }
    }
    // Drawn after the segmentation, so free pixels replace the class colours with BGRA (255, 0, 0,
    // 102).
    freespace.Draw(image, config, free, true);

    Marker arrow = MakeMarker(Marker::ARROW, {{40, 440}, {200, 300}}, 4);
    arrow.color = Colour(1, 1, 0);
    Marker sphere = MakeMarker(Marker::SPHERE, {}, 40, 20);
    sphere.pose.position.x = 520;
    sphere.pose.position.y = 80;
    Marker cubes = MakeMarker(Marker::CUBE_LIST, {{420, 200}, {460, 200}, {500, 200}}, 20, 20);
    cubes.colors = {Colour(1, 0, 0), Colour(0, 1, 0), Colour(0, 0, 1)};
    Marker strip = MakeMarker(Marker::LINE_STRIP, {{300, 420}, {360, 360}, {420, 420}, {480, 360}}, 3);
    strip.color = Colour(1, 0.5F, 0);
    Marker text = MakeMarker(Marker::TEXT_VIEW_FACING, {}, 1, 1, 0.8);
    text.text = "two rows\nof text";
    text.pose.position.x = 40;
    text.pose.position.y = 20;
    text.color = Colour(1, 1, 1);
    Marker triangles = MakeMarker(Marker::TRIANGLE_LIST, {{250, 60}, {330, 60}, {290, 130}});
    triangles.color = Colour(0, 1, 1, 0.8F);
    Marker thin = MakeMarker(Marker::LINE_LIST, {{0, 0}, {639, 479}}, 0.5);      // refused, not thrown
    Marker huge = MakeMarker(Marker::POINTS, {{320, 1e12}}, 5);                 // far away, clamped
    Marker bad = MakeMarker(Marker::SPHERE, {}, -3, 5);                          // refused, not thrown
    // An empty array first puts the drawer's entries in a known state before the spy is attached,
    // so the spy sees only the next call.
    markers.DrawMarkerArray(image, config, visualization_msgs::MarkerArray(), true);
    visualization_msgs::MarkerArray array;
    array.markers = {arrow, sphere, cubes, strip, text, triangles, thin, huge, bad};
    QSignalSpy added(&markers, &MarkerArrayUtils::AddMarkerArrayStatus);
    markers.DrawMarkerArray(image, config, array, true);
    // Exactly two entries are expected, from thin (thickness 0.5) and bad (negative sphere scale).
    // huge is clamped and adds none.
    EXPECT_EQ(added.count(), 2);

    // TARN_SOURCE_ROOT locates the golden PNG; without it the path is relative to the working
    // directory.
    const char* root = std::getenv("TARN_SOURCE_ROOT");
    const std::string golden =
        std::string(root != nullptr ? root : ".") + "/plugin/test/data/vision_mask_marker_golden.png";
    const char* update = std::getenv("TARN_UPDATE_GOLDEN");
    // With TARN_UPDATE_GOLDEN set to 1 the golden file is rewritten before the comparison, which
    // then checks that the picture survives the PNG round trip.
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(SavePng(image, golden));
    }
    const cv::Mat expected = LoadPng(golden);
    ASSERT_FALSE(expected.empty()) << golden;
    ASSERT_EQ(expected.size(), image.size());
    cv::Mat diff;
    // reshape(1) lets the differing channel bytes be counted; up to 199 of them are allowed.
    cv::absdiff(image, expected, diff);
    EXPECT_LT(cv::countNonZero(diff.reshape(1)), 200);
}
