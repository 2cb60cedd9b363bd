// Drawing basics, objects, image lines and image rectangles: pixels of the overlay
// and the status entries each drawer reports.
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "qbx_vision/pipeline/image_line_utils.h"
#include "qbx_vision/pipeline/image_object_utils.h"
#include "qbx_vision/pipeline/image_rectangle_utils.h"
#include "qbx_vision/pipeline/image_utils.h"

using namespace ImageUtils;
using tarnview::IppConfig;

namespace {

// NaN and infinity feed the drawers' finiteness checks; every comparison with NaN is false, so
// they need their own fault codes rather than falling into a range check.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A blank BGRA canvas with all four channels zero, so any byte a drawer writes counts as non-zero;
// the 640x480 default matches the sizes passed to the placement helpers below.
cv::Mat Overlay(int width = 640, int height = 480)
{
    return cv::Mat(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 0));
}

// cv::Mat::at takes row then column, so the x, y arguments are swapped here.
cv::Vec4b At(const cv::Mat& image, int x, int y)
{
    return image.at<cv::Vec4b>(y, x);
}

// Only an untouched pixel passes: a pixel drawn in white with alpha 0 has non-zero colour channels
// and is not transparent by this test.
bool Transparent(const cv::Mat& image, int x, int y)
{
    return At(image, x, y) == cv::Vec4b(0, 0, 0, 0);
}

// The level argument of a status signal as QSignalSpy recorded it.
rviz::StatusProperty::Level LevelOf(const QVariant& argument)
{
    // The check records a failure when the spy stored the argument under another type; the cast on
    // the next line reads the stored data either way.
    EXPECT_EQ(argument.userType(), QMetaType::type("rviz::StatusProperty::Level"));
    return *static_cast<const rviz::StatusProperty::Level*>(argument.constData());
}

// Counts differing channel bytes, not pixels: reshape(1) makes each of the four channels its own
// element, so one pixel differing in every channel counts 4, while a result of 0 still means
// identical images.
int DifferentPixels(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    return cv::countNonZero(diff.reshape(1));
}

// Saves a BGRA overlay as PNG through Qt (its byte order on this machine is BGRA).
bool SavePng(const cv::Mat& image, const std::string& path)
{
    // QImage wraps the Mat's buffer without copying it, so the Mat must outlive the save; passing
    // image.step keeps any row padding in line.
    QImage view(image.data, image.cols, image.rows, static_cast<int>(image.step), QImage::Format_ARGB32);
    return view.save(QString::fromStdString(path), "PNG");
}

cv::Mat LoadPng(const std::string& path)
{
    QImage loaded(QString::fromStdString(path));
    // A missing or unreadable file gives an empty Mat, which the golden test asserts against.
    if (loaded.isNull()) {
        return cv::Mat();
    }
    // Converting to ARGB32 puts the bytes in the same BGRA order the drawers write, whatever
    // format the PNG was stored in.
    loaded = loaded.convertToFormat(QImage::Format_ARGB32);
    cv::Mat view(loaded.height(), loaded.width(), CV_8UC4, loaded.bits(), loaded.bytesPerLine());
    // The view points into the QImage's buffer, which is freed when it goes out of scope, so the
    // pixels are cloned.
    return view.clone();
}

std::string TestDataPath(const std::string& name)
{
    // The checkout the test was built from (compiled paths are relative: see tools/tarn.sh).
    const char* root = std::getenv("TARN_SOURCE_ROOT");
    // Without the variable the path is relative to the working directory the test runs in.
    return std::string(root != nullptr ? root : ".") + "/plugin/test/data/" + name;
}

tarnview::ClassificationColor Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    // The alpha of 200 stays in the config; the tests below expect classified pixels to come out
    // with alpha 255, and with the red and blue channels swapped into BGR order.
    return tarnview::ClassificationColor {r, g, b, 200};
}

// Confidence 0.85 shows up as the label number "0.85" in the label-row tests.
custom::ImageRectangle Rectangle(double x, double y, double w, double h, uint8_t classification = 1)
{
    custom::ImageRectangle r;
    r.rectImage.x = x;
    r.rectImage.y = y;
    r.rectImage.width = w;
    r.rectImage.height = h;
    r.classification = classification;
    r.classificationConfidence = 0.85;
    return r;
}

// A vertical line at column d: both end points get x = d so they lie on the curve, and the other
// coefficients keep their defaults.
custom::ImageLine Line(double d, double y0, double y1, uint8_t classification = 1)
{
    custom::ImageLine line;
    line.d = d;
    line.startPoint.x = d;
    line.startPoint.y = y0;
    line.endPoint.x = d;
    line.endPoint.y = y1;
    line.classification = classification;
    line.classificationConfidence = 0.85;
    return line;
}

// Ids 7 and 9 appear in the labels as "ObjectID: 7" and "TrackID: 9"; confidence 0.5 as "0.5".
custom::Object Object(double x, double y, double w, double h, uint8_t classification = 1)
{
    custom::Object object;
    object.objectId = 7;
    object.trackId = 9;
    object.boxImage.x = x;
    object.boxImage.y = y;
    object.boxImage.width = w;
    object.boxImage.height = h;
    object.classification = classification;
    object.classificationConfidence = 0.5;
    return object;
}

custom::Point2D P(double x, double y)
{
    custom::Point2D p;
    p.x = x;
    p.y = y;
    return p;
}

// The one status entry a drawer reported for a message: its text, or "" when it
// removed the entry.
template <typename Drawer, typename AddSignal, typename RemoveSignal>
struct StatusRecorder {
    // The spies record only from construction on, so building a fresh recorder before each Draw
    // limits the count to that one call.
    StatusRecorder(const Drawer& drawer, AddSignal add, RemoveSignal remove)
        : added(&drawer, add), removed(&drawer, remove)
    {
    }
    QString Text() const
    {
        // Arguments of the add signal are level, entry name and text at indexes 0, 1 and 2; only
        // the text is compared here.
        return added.isEmpty() ? QString() : added.last().at(2).toString();
    }
    // The tables expect exactly one report per Draw: either an add with the new text or a remove.
    int Reports() const { return added.count() + removed.count(); }
    QSignalSpy added;
    QSignalSpy removed;
};

// Class 1 is configured for all three drawers; line class 2 has false in its second field, and the
// line tests treat class 1 as solid and class 2 as dashed. Every other class, 9 in the tests, is
// unconfigured.
IppConfig ConfigWithClasses()
{
    IppConfig config;
    config.rectangleClassifications[1] = {1, "red", Rgb(255, 0, 0)};
    config.objectClassifications[1] = {1, "car", Rgb(0, 255, 0)};
    config.lineClassifications[1] = {1, true, 2, Rgb(0, 0, 255)};
    config.lineClassifications[2] = {2, false, 2, Rgb(255, 255, 0)};
    return config;
}

} // namespace

// ---------------------------------------------------------------- basics

TEST(DrawingBasics, NumberFormatKeepsFourDecimalsAndAtLeastOne)
{
    // Digits past the fourth decimal are cut, not rounded (0.123456 gives 0.1234, 0.00015 gives
    // 0.0001); trailing zeros are trimmed but one decimal stays (1.0, and 2.0000004 gives "2.0").
    const std::vector<std::pair<double, std::string>> cases {
        {0.5, "0.5"}, {0.123456, "0.1234"}, {0.12305, "0.123"}, {1.0, "1.0"}, {2.0000004, "2.0"},
        {0.00015, "0.0001"}, {0.85, "0.85"}, {-3.25, "-3.25"}, {kNaN, "nan"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetLabelNumberForDouble(c.first), c.second) << c.first;
    }
}

TEST(DrawingBasics, SplitKeepsEmptyPieces)
{
    using V = std::vector<std::string>;
    // A leading, trailing or doubled separator yields an empty piece, but an empty input yields no
    // pieces at all, while a string without the separator comes back whole.
    EXPECT_EQ(Split("a\nb", "\n"), (V {"a", "b"}));
    EXPECT_EQ(Split("a\n", "\n"), (V {"a", ""}));
    EXPECT_EQ(Split("\na", "\n"), (V {"", "a"}));
    EXPECT_EQ(Split("a\n\nb", "\n"), (V {"a", "", "b"}));
    EXPECT_EQ(Split("", "\n"), V {});
    EXPECT_EQ(Split("abc", "--"), V {"abc"});
}

TEST(DrawingBasics, ContrastOfLabelText)
{
    // Scalars are in BGR order: (0, 0, 128) is a dark red; the fourth value plays no part, as
    // white with alpha 0 is still not dark.
    EXPECT_FALSE(IsDarkLabel(cv::Scalar(255, 255, 255, 255)));
    EXPECT_TRUE(IsDarkLabel(cv::Scalar(0, 0, 128, 255)));
    EXPECT_FALSE(IsDarkLabel(cv::Scalar(255, 255, 255, 0)));
    // 0.587 * 222 = 130.3: the threshold lies between these two greens.
    EXPECT_FALSE(IsDarkLabel(cv::Scalar(0, 222, 0)));
    // 0.587 * 221 = 129.7, just below the level that 222 reaches, so this green counts as dark.
    EXPECT_TRUE(IsDarkLabel(cv::Scalar(0, 221, 0)));
}

TEST(DrawingBasics, StatusKeepsTheHighestCode)
{
    // A fault replaces the valid starting value, and among faults the higher code stays: -3, then
    // -1, then -2 leaves -1.
    int8_t status = kStatusValid;
    RefreshImageUtilStatus(status, -3);
    RefreshImageUtilStatus(status, -1);
    RefreshImageUtilStatus(status, -2);
    EXPECT_EQ(status, -1);
}

TEST(DrawingBasics, OverlapRectClipsOrRefuses)
{
    cv::Rect clipped;
    // The box from x -20 to 40 is cut at the left border: x becomes 0 and the width 60 - 20 = 40.
    ASSERT_EQ(GetOverlapRect(640, 480, cv::Rect(-20, 10, 60, 40), clipped), 0);
    EXPECT_EQ(clipped, cv::Rect(0, 10, 40, 40));
    // The far edge of a box cut by the border is the last index.
    ASSERT_EQ(GetOverlapRect(640, 480, cv::Rect(600, 450, 100, 100), clipped), 0);
    // 639 - 600 = 39 and 479 - 450 = 29: the right and bottom edges land on the last column and
    // row.
    EXPECT_EQ(clipped, cv::Rect(600, 450, 39, 29));
    EXPECT_EQ(GetOverlapRect(640, 480, cv::Rect(-1, -1, 700, 500), clipped), -1);  // covers the image
    // A box starting at column 640 or row 480, or ending exactly at column or row 0, has no
    // overlap with the image.
    EXPECT_EQ(GetOverlapRect(640, 480, cv::Rect(640, 10, 10, 10), clipped), -1);
    EXPECT_EQ(GetOverlapRect(640, 480, cv::Rect(10, 480, 10, 10), clipped), -1);
    EXPECT_EQ(GetOverlapRect(640, 480, cv::Rect(-10, 10, 10, 10), clipped), -1);
    EXPECT_EQ(GetOverlapRect(640, 480, cv::Rect(10, -10, 10, 10), clipped), -1);
}

TEST(DrawingBasics, LabelPlacementAroundARectangle)
{
    struct Case {
        const char* what;
        cv::Rect box;
        cv::Size label;
        cv::Point expected;
    };
    // Placement is tried above with left edges aligned, then right of the box, then left, then
    // below, then inside the top-left corner. E.g. the box at row 5 leaves no room for a 20-row
    // label above, and 150 + 40 fits on the right; the box ending at 610 has no room for 60
    // columns on the right, so 560 - 60 = 500. A label wider than the box that would pass column
    // 640 is aligned on right edges: 500 - 450 = 50. A label wider than the image goes above even
    // though it leaves the image.
    const std::vector<Case> cases {
        {"above, left edges aligned", {100, 100, 50, 50}, {40, 20}, {100, 80}},
        {"right of the box at the top", {100, 5, 50, 50}, {40, 20}, {150, 5}},
        {"left of the box at the top", {560, 5, 50, 50}, {60, 20}, {500, 5}},
        {"below the box", {20, 5, 600, 50}, {60, 20}, {20, 55}},
        {"above, right edges aligned", {200, 100, 300, 50}, {450, 20}, {50, 80}},
        {"inside at the top-left corner", {10, 10, 620, 460}, {60, 20}, {10, 10}},
        {"above, leaving the image", {10, 10, 620, 460}, {700, 20}, {10, -10}},
        {"clipped before the search", {-20, 10, 60, 40}, {30, 20}, {40, 10}},
    };
    for (const Case& c : cases) {
        cv::Rect label(0, 0, c.label.width, c.label.height);
        ASSERT_EQ(GetLabelPositionForRectangle(640, 480, c.box, label), 0) << c.what;
        EXPECT_EQ(label.tl(), c.expected) << c.what;
    }
    // A box wholly outside the image gives -1.
    cv::Rect label(0, 0, 10, 10);
    EXPECT_EQ(GetLabelPositionForRectangle(640, 480, cv::Rect(700, 10, 10, 10), label), -1);
}

TEST(DrawingBasics, TwoRowLabelIsAsWideAsTheWiderRow)
{
    DisplayProperties properties;
    properties.fontScale = 0.7;
    int width = 0;
    int rowHeight = 0;
    // The width is that of the widest row; each row's height adds two baselines to the text
    // height, and the baseline is also stored in the properties.
    GetMultiRowsLabelSize({"ab", "a much longer row"}, width, rowHeight, properties);
    int baseline = 0;
    const cv::Size wide = cv::getTextSize("a much longer row", cv::FONT_HERSHEY_DUPLEX, 0.7, 1, &baseline);
    EXPECT_EQ(width, wide.width);
    EXPECT_EQ(rowHeight, wide.height + 2 * baseline);
    EXPECT_EQ(properties.baseline, baseline);
    cv::Rect label;
    // The background spans the given width and two stacked rows.
    GetMultiRowsLabelBackgroundSize(width, rowHeight, 2, label);
    EXPECT_EQ(label.size(), cv::Size(wide.width, 2 * rowHeight));
}

// ---------------------------------------------------------------- rectangles

TEST(RectangleOverlay, BoxIsRoundedHalfToEvenAndOutlinedTwoPixelsThick)
{
    IppConfig config = ConfigWithClasses();
    config.rectangleEffects.showText = false;
    config.rectangleEffects.showConfidence = false;
    ImageRectangleUtils drawer;
    custom::ImageRectangleArray message;
    // 10.5 and 20.5 round half to even to 10 and 20, not 11 and 21; width 30.4 rounds to 30 and
    // height 40.6 to 41. The two off-by-one references below prove neither the height nor the
    // origin is rounded another way.
    message.imageRectangleList.push_back(Rectangle(10.5, 20.5, 30.4, 40.6));
    cv::Mat image = Overlay();
    drawer.Draw(image, config, message, true);

    const cv::Scalar red(0, 0, 255, 255);
    const auto reference = [&](cv::Rect box) {
        cv::Mat expected = Overlay();
        // The reference uses the same thickness 2 and anti-aliasing, so a match must be exact to
        // the byte.
        cv::rectangle(expected, box, red, 2, cv::LINE_AA);
        return expected;
    };
    EXPECT_EQ(DifferentPixels(image, reference(cv::Rect(10, 20, 30, 41))), 0);
    EXPECT_GT(DifferentPixels(image, reference(cv::Rect(10, 20, 30, 40))), 0);
    EXPECT_GT(DifferentPixels(image, reference(cv::Rect(11, 21, 30, 41))), 0);
    EXPECT_EQ(At(image, 25, 20), cv::Vec4b(0, 0, 255, 255));  // top edge, opaque classification colour
    EXPECT_TRUE(Transparent(image, 25, 40));                   // inside
}

TEST(RectangleOverlay, FaultTableAndStatusTexts)
{
    const IppConfig config = ConfigWithClasses();
    ImageRectangleUtils drawer;
    const auto& texts = drawer.GetStatusTexts();
    struct Case {
        const char* what;
        std::vector<custom::ImageRectangle> rectangles;
        bool frameIdMatches;
        QString text;  // empty: entry removed
        bool drawsSomething;
    };
    // Each case runs on the same drawer, so a valid message must actively remove the entry left by
    // the case before. In this table drawsSomething false only skips the pixel check, unlike the
    // line and object tables, where it must match exactly.
    const std::vector<Case> cases {
        {"width 0.01 passes", {Rectangle(10, 10, 0.01, 20)}, true, "", false},
        {"width 0.0099 is refused", {Rectangle(10, 10, 0.0099, 20)}, true, texts.at(IMAGE_RECTANGLE_SIZE_INVALID),
         false},
        {"negative height", {Rectangle(10, 10, 20, -5)}, true, texts.at(IMAGE_RECTANGLE_SIZE_INVALID), false},
        {"unconfigured class is drawn", {Rectangle(10, 10, 50, 50, 9)}, true,
         texts.at(IMAGE_RECTANGLE_CLASSIFICATION_INVALID), true},
        {"-1 wins over -2, unconfigured still drawn", {Rectangle(100, 100, 50, 50, 9), Rectangle(10, 10, 0, 5)},
         true, texts.at(IMAGE_RECTANGLE_SIZE_INVALID), true},
        {"frame id mismatch draws nothing", {Rectangle(10, 10, 50, 50)}, false,
         texts.at(IMAGE_RECTANGLE_FRAME_ID_INVALID), false},
        {"empty list removes the entry", {}, true, "", false},
        {"NaN x", {Rectangle(kNaN, 10, 50, 50)}, true, texts.at(IMAGE_RECTANGLE_VALUE_NOT_FINITE), false},
        {"infinite height", {Rectangle(10, 10, 50, kInf)}, true, texts.at(IMAGE_RECTANGLE_VALUE_NOT_FINITE), false},
        {"huge but finite box is clamped and drawn", {Rectangle(-1e300, -1e300, 2e300, 2e300)}, true, "", false},
    };
    // The recorder is built before Draw so that it sees only this call's reports.
    for (const Case& c : cases) {
        StatusRecorder<ImageRectangleUtils, decltype(&ImageRectangleUtils::AddImageRectangleArrayStatus),
                       decltype(&ImageRectangleUtils::RemoveImageRectangleArrayStatus)>
            spy(drawer, &ImageRectangleUtils::AddImageRectangleArrayStatus,
                &ImageRectangleUtils::RemoveImageRectangleArrayStatus);
        custom::ImageRectangleArray message;
        message.imageRectangleList = c.rectangles;
        cv::Mat image = Overlay();
        drawer.Draw(image, config, message, c.frameIdMatches);
        EXPECT_EQ(spy.Reports(), 1) << c.what;
        EXPECT_EQ(spy.Text(), c.text) << c.what;
        // Adds are always at Warn level under the entry name "ImageRectangleArray"; a remove
        // carries only that name.
        if (!spy.added.isEmpty()) {
            EXPECT_EQ(LevelOf(spy.added.last().at(0)), rviz::StatusProperty::Warn);
            EXPECT_EQ(spy.added.last().at(1).toString(), "ImageRectangleArray");
        } else {
            EXPECT_EQ(spy.removed.last().at(0).toString(), "ImageRectangleArray") << c.what;
        }
        if (c.drawsSomething) {
            EXPECT_GT(cv::countNonZero(image.reshape(1)), 0) << c.what;
        }
    }
}

TEST(RectangleOverlay, UnconfiguredLabelIsWhiteWithAlphaZeroAndBlackText)
{
    IppConfig config = ConfigWithClasses();
    config.rectangleEffects.showConfidence = false;
    ImageRectangleUtils drawer;
    custom::ImageRectangleArray message;
    message.imageRectangleList.push_back(Rectangle(100, 100, 200, 100, 9));
    cv::Mat image = Overlay();
    drawer.Draw(image, config, message, true);
    // Outline in white with alpha 0.
    EXPECT_EQ(At(image, 200, 100), cv::Vec4b(255, 255, 255, 0));
    // The label "not_configured" sits above the box, left edges aligned; its
    // background is white with alpha 0 and its text opaque black.
    DisplayProperties properties;
    properties.fontScale = 0.7;
    int width = 0;
    int rowHeight = 0;
    GetMultiRowsLabelSize({"not_configured"}, width, rowHeight, properties);
    // The label row sits directly above the box: its bottom is the box's top row 100.
    const cv::Rect label(100, 100 - rowHeight, width, rowHeight);
    int background = 0;
    int text = 0;  // dark, nearly opaque: the anti-aliased black strokes
    for (int y = label.y; y < label.y + label.height; ++y) {
        for (int x = label.x; x < label.x + label.width; ++x) {
            const cv::Vec4b p = At(image, x, y);
            background += p == cv::Vec4b(255, 255, 255, 0) ? 1 : 0;
            // A dark stroke pixel here has a low blue channel and high alpha; the blue channel
            // alone stands in for black since the background is white.
            text += (p[0] < 64 && p[3] > 192) ? 1 : 0;
        }
    }
    EXPECT_GT(background, label.area() / 2);
    EXPECT_GT(text, 20);
    // Three rows above the label's top stay untouched, so the label background reaches no higher
    // than one row height.
    EXPECT_TRUE(Transparent(image, label.x + 2, label.y - 3));
}

TEST(RectangleOverlay, LabelRows)
{
    IppConfig config = ConfigWithClasses();
    // Class 2 is configured with an empty name, so its first row holds only the confidence.
    config.rectangleClassifications[2] = {2, "", Rgb(1, 2, 3)};
    config.rectangleEffects.showTextDisplay = true;
    ImageRectangleUtils drawer;
    using V = std::vector<std::string>;
    const auto rows = [&](const custom::ImageRectangle& r, bool useDefault) {
        V out;
        drawer.GetImageRectangleLabels(config, r, useDefault, out);
        return out;
    };
    custom::ImageRectangle r = Rectangle(0, 0, 1, 1);
    r.textDisplay = "lane 2";
    EXPECT_EQ(rows(r, false), (V {"red 0.85", "lane 2"}));
    // With useDefault set, "not_configured" replaces the configured name.
    EXPECT_EQ(rows(r, true), (V {"not_configured 0.85", "lane 2"}));
    r.textDisplay = std::string(60, 'x');
    // Text display is cut into rows of at most 25 characters: 60 characters give 25, 25 and 10.
    EXPECT_EQ(rows(r, false), (V {"red 0.85", std::string(25, 'x'), std::string(25, 'x'), std::string(10, 'x')}));
    custom::ImageRectangle empty = Rectangle(0, 0, 1, 1, 2);
    empty.classificationConfidence = 1.0;
    // The confidence goes through the number format, so 1.0 shows as "1.0".
    EXPECT_EQ(rows(empty, false), (V {"1.0"}));
    config.rectangleEffects.showText = false;
    EXPECT_EQ(rows(r, false).front(), "0.85");
    config.rectangleEffects.showConfidence = false;
    config.rectangleEffects.showTextDisplay = false;
    // With text, confidence and text display all off, no rows are produced.
    EXPECT_TRUE(rows(r, false).empty());
}

// ---------------------------------------------------------------- image lines

TEST(LineOverlay, VerticalLineIsSampledFromItsFirstRow)
{
    const IppConfig config = ConfigWithClasses();
    ImageLineUtils drawer;
    custom::ImageLineArray message;
    // Rows 50 to 300 in class 1, blue in the config, which appears as BGR (255, 0, 0).
    message.imageLines.push_back(Line(100, 50, 300));
    cv::Mat image = Overlay();
    IppConfig noLabel = config;
    noLabel.lineEffects.showConfidence = false;
    drawer.Draw(image, noLabel, message, true);

    cv::Mat expected = Overlay();
    std::vector<int> rows;
    // The reference draws chunks of 12 rows from the first row: 50, 62, ... up to 290, whose chunk
    // ends at row 300.
    for (int y = 50; y < 300;) {
        const int next = std::min(y + 12, 300);
        cv::line(expected, {100, y}, {100, next}, cv::Scalar(255, 0, 0, 255), 2, cv::LINE_AA);
        rows.push_back(y);
        y = next;
    }
    EXPECT_EQ(rows.back(), 290);
    EXPECT_EQ(DifferentPixels(image, expected), 0);
    EXPECT_EQ(At(image, 100, 50), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(At(image, 100, 300), cv::Vec4b(255, 0, 0, 255));
    // Five rows past either end stay untouched: the thickness of 2 does not reach them.
    EXPECT_TRUE(Transparent(image, 100, 45));
    EXPECT_TRUE(Transparent(image, 100, 305));
}

TEST(LineOverlay, DashesOfFiftyRowsWithGapsOfFifty)
{
    IppConfig config = ConfigWithClasses();
    config.lineEffects.showConfidence = false;
    ImageLineUtils drawer;
    // Class 2 is dashed; each call draws a fresh vertical line from row 0 to y1.
    const auto column = [&](double y1) {
        custom::ImageLineArray message;
        message.imageLines.push_back(Line(100, 0, y1, 2));
        cv::Mat image = Overlay();
        drawer.Draw(image, config, message, true);
        return image;
    };
    const cv::Mat dashed = column(230);
    for (int y = 0; y <= 240; ++y) {
        // From row 0 to 230: dashes 0-50, 100-150 and 200-230, each 50 rows with gaps of 50.
        const bool drawn = (y <= 50) || (y >= 100 && y <= 150) || (y >= 200 && y <= 230);
        // Rows within a few of each dash end are skipped: anti-aliased caps make them partly
        // drawn.
        const bool edge = (y >= 48 && y <= 53) || (y >= 97 && y <= 102) || (y >= 148 && y <= 153) ||
                          (y >= 197 && y <= 202) || (y >= 228 && y <= 233);
        if (!edge) {
            EXPECT_EQ(!Transparent(dashed, 100, y), drawn) << "row " << y;
        }
    }
    const cv::Mat shortDash = column(30);
    EXPECT_FALSE(Transparent(shortDash, 100, 30));
    // A line ending inside its first dash at row 30 stops there.
    EXPECT_TRUE(Transparent(shortDash, 100, 33));
}

// Reference sampling of the whole curve, row by row from its first row, as a
// drawer without any shortcut would do it.
cv::Mat NaiveCurve(const custom::ImageLine& line, bool solid, int thickness, const cv::Scalar& colour)
{
    cv::Mat image = Overlay();
    // The column is the cubic evaluated at each integer row and rounded with lrint.
    const auto X = [&](int y) {
        return static_cast<int>(std::lrint(line.a * std::pow(y, 3) + line.b * y * y + line.c * y + line.d));
    };
    const int first = static_cast<int>(std::lrint(std::min(line.startPoint.y, line.endPoint.y)));
    const int last = static_cast<int>(std::lrint(std::max(line.startPoint.y, line.endPoint.y)));
    int y = first;
    int dashEnd = solid ? last : std::min(first + 50, last);
    while (y < last) {
        const int y0 = y;
        y = std::min(y0 + 12, dashEnd);
        cv::line(image, {X(y0), y0}, {X(y), y}, colour, thickness, cv::LINE_AA);
        // When the next chunk would reach the dash end, the end moves 100 rows on and y jumps a
        // 50-row gap. Trace from 0: chunks to 12, ..., 48, then 48 + 12 >= 50, so the chunk stops
        // at 50, the dash end becomes 150 and y jumps to 100.
        if (!solid && y0 + 12 >= dashEnd) {
            dashEnd = std::min(dashEnd + 100, last);
            y = std::min(y + 50, dashEnd);
        }
    }
    return image;
}

TEST(LineOverlay, CurvesReachingFarBeyondTheImageDrawTheSamePixels)
{
    IppConfig config = ConfigWithClasses();
    config.lineEffects.showConfidence = false;
    ImageLineUtils drawer;
    for (uint8_t classification : {1, 2}) {
        // All starts lie far above the image and the end far below; the starts differ so the
        // 12-row chunks and the dashes fall in different phases, and equality with the reference
        // means any skipping of invisible rows keeps the phase of sampling from the first row.
        for (double start : {-1003.0, -5000.0, -977.0}) {
            custom::ImageLine line = Line(0, start, 3001.0, classification);
            line.b = 0.0004;
            line.c = 0.3;
            line.d = 120;
            // End points are put on the curve so no off-curve report interferes.
            line.startPoint.x = line.b * start * start + line.c * start + line.d;
            line.endPoint.x = line.b * 3001.0 * 3001.0 + line.c * 3001.0 + line.d;
            custom::ImageLineArray message;
            message.imageLines.push_back(line);
            cv::Mat image = Overlay();
            drawer.Draw(image, config, message, true);
            // Class 1 is blue and solid, class 2 yellow (BGR 0, 255, 255) and dashed.
            const cv::Scalar colour = classification == 1 ? cv::Scalar(255, 0, 0, 255) : cv::Scalar(0, 255, 255, 255);
            EXPECT_EQ(DifferentPixels(image, NaiveCurve(line, classification == 1, 2, colour)), 0)
                << int(classification) << " from row " << start;
            EXPECT_GT(cv::countNonZero(image.reshape(1)), 0);
        }
    }
}

TEST(LineOverlay, RunawayRowsAndColumnsFinishQuickly)
{
    IppConfig config = ConfigWithClasses();
    config.lineEffects.showConfidence = false;
    ImageLineUtils drawer;
    custom::ImageLineArray message;
    // A vertical line from row -1e9 to 1e9 must still cover every image row.
    message.imageLines.push_back(Line(100, -1e9, 1e9));
    custom::ImageLine steep = Line(0, -1e9, 1e9);
    steep.a = 1e20;  // x = 1e20 y^3: columns far beyond any int
    steep.startPoint.x = steep.a * std::pow(-1e9, 3);
    steep.endPoint.x = steep.a * std::pow(1e9, 3);
    message.imageLines.push_back(steep);
    cv::Mat image = Overlay();
    const auto begin = std::chrono::steady_clock::now();
    drawer.Draw(image, config, message, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // 10^8 sampling steps would take many seconds; the visible part takes microseconds.
    EXPECT_LT(seconds, 1.0);
    for (int y = 0; y < image.rows; ++y) {
        // Every row of column 100 is fully coloured, so no chunk of the visible part was dropped.
        ASSERT_EQ(At(image, 100, y), cv::Vec4b(255, 0, 0, 255)) << y;
    }
    // The steep curve's chords cross the image columns only between rows -4 and 8,
    // at row -2.7: nothing of it can be seen.
    EXPECT_TRUE(Transparent(image, 300, 0));
    EXPECT_TRUE(Transparent(image, 300, 240));
}

TEST(LineOverlay, FaultTableAndStatusTexts)
{
    const IppConfig config = ConfigWithClasses();
    ImageLineUtils drawer;
    const auto& texts = drawer.GetStatusTexts();
    // Line(0, ...) has every coefficient zero, including d.
    custom::ImageLine zero = Line(0, 10, 100);
    custom::ImageLine samePoints = Line(100, 10, 10);
    // 10.4 and 10.2 both round to row 10.
    custom::ImageLine sameRow = Line(100, 10.4, 10.2);
    custom::ImageLine startOff = Line(100, 10, 100);
    // A start point 0.2 columns off the curve is enough to be reported, though the line is still
    // drawn.
    startOff.startPoint.x = 100.2;
    custom::ImageLine endOff = Line(100, 10, 100);
    endOff.endPoint.x = 99.8;
    custom::ImageLine nanCoefficient = Line(100, 10, 100);
    nanCoefficient.c = kNaN;
    custom::ImageLine infPoint = Line(100, 10, 100);
    infPoint.endPoint.y = kInf;
    struct Case {
        const char* what;
        std::vector<custom::ImageLine> lines;
        bool frameIdMatches;
        QString text;
        bool drawsSomething;
    };
    // Reports rank as in the rectangle table: the coefficient fault outranks the classification
    // fault of the second line, which is still drawn. Here drawsSomething must match the pixels
    // exactly.
    const std::vector<Case> cases {
        {"all coefficients 0", {zero}, true, texts.at(IMAGE_LINE_COEFFICIENTS_ZERO), false},
        {"start equals end", {samePoints}, true, texts.at(IMAGE_LINE_POINTS_EQUAL), false},
        {"rows 10.4 and 10.2 round to one row", {sameRow}, true, texts.at(IMAGE_LINE_SAME_ORDINATE), false},
        {"start 0.2 off the curve is still drawn", {startOff}, true, texts.at(IMAGE_LINE_START_POINT_OFF_CURVE), true},
        {"end off the curve", {endOff}, true, texts.at(IMAGE_LINE_END_POINT_OFF_CURVE), true},
        {"unconfigured is drawn", {Line(100, 10, 100, 9)}, true, texts.at(IMAGE_LINE_CLASSIFICATION_INVALID), true},
        {"-1 wins, unconfigured still drawn", {zero, Line(100, 10, 100, 9)}, true,
         texts.at(IMAGE_LINE_COEFFICIENTS_ZERO), true},
        {"frame id mismatch", {Line(100, 10, 100)}, false, texts.at(IMAGE_LINE_FRAME_ID_INVALID), false},
        {"valid line removes the entry", {Line(100, 10, 100)}, true, "", true},
        {"NaN coefficient", {nanCoefficient}, true, texts.at(IMAGE_LINE_VALUE_NOT_FINITE), false},
        {"infinite end row", {infPoint}, true, texts.at(IMAGE_LINE_VALUE_NOT_FINITE), false},
    };
    for (const Case& c : cases) {
        StatusRecorder<ImageLineUtils, decltype(&ImageLineUtils::AddImageLineArrayStatus),
                       decltype(&ImageLineUtils::RemoveImageLineArrayStatus)>
            spy(drawer, &ImageLineUtils::AddImageLineArrayStatus, &ImageLineUtils::RemoveImageLineArrayStatus);
        custom::ImageLineArray message;
        message.imageLines = c.lines;
        cv::Mat image = Overlay();
        drawer.Draw(image, config, message, c.frameIdMatches);
        EXPECT_EQ(spy.Reports(), 1) << c.what;
        EXPECT_EQ(spy.Text(), c.text) << c.what;
        EXPECT_EQ(cv::countNonZero(image.reshape(1)) > 0, c.drawsSomething) << c.what;
    }
}

TEST(LineOverlay, UnconfiguredLineIsWhiteWithAlphaZeroAndLabelShowsConfidence)
{
    const IppConfig config = ConfigWithClasses();
    ImageLineUtils drawer;
    custom::ImageLineArray message;
    message.imageLines.push_back(Line(100, 100, 300, 9));
    cv::Mat image = Overlay();
    drawer.Draw(image, config, message, true);
    // (100, 150) lies on the line between its rows 100 and 300.
    EXPECT_EQ(At(image, 100, 150), cv::Vec4b(255, 255, 255, 0));
    // Label "0.85" to the upper right of the middle point (100, 200).
    DisplayProperties properties;
    properties.fontScale = 0.7;
    int width = 0;
    int rowHeight = 0;
    GetMultiRowsLabelSize({"0.85"}, width, rowHeight, properties);
    // The middle point is (100, (100 + 300) / 2 = 200); the label's left edge is 10 columns right
    // of it and its bottom 10 rows above.
    const cv::Rect label(110, 190 - rowHeight, width, rowHeight);
    EXPECT_EQ(At(image, label.x + 1, label.y + 1), cv::Vec4b(255, 255, 255, 0));
    // Two columns past the label's right edge is untouched, so the label is no wider than its
    // text.
    EXPECT_TRUE(Transparent(image, label.x + width + 2, label.y + 1));

    cv::Rect placed(0, 0, width, rowHeight);
    LineParameters p;
    p.d = 630;
    p.startPoint.y = 100;
    p.endPoint.y = 300;
    // At column 630 the label no longer fits on the right, so it goes to the lower left: x = 630 -
    // 10 - width, y = 200 + 10.
    drawer.GetLabelPositionForLine(640, p, placed);
    EXPECT_EQ(placed.tl(), cv::Point(620 - width, 210));  // lower left at the border
}

// ---------------------------------------------------------------- objects

TEST(ObjectOverlay, LabelRows)
{
    IppConfig config = ConfigWithClasses();
    ImageObjectUtils drawer;
    using V = std::vector<std::string>;
    const auto rows = [&](const custom::Object& o, bool useDefault) {
        V out;
        drawer.GetObjectLabels(config, o, useDefault, out);
        return out;
    };
    custom::Object o = Object(0, 0, 1, 1);
    // Name and confidence share the first row.
    EXPECT_EQ(rows(o, false), (V {"car 0.5"}));
    EXPECT_EQ(rows(o, true), (V {"not_configured 0.5"}));
    config.objectEffects.showText = false;
    config.objectEffects.showTrackId = true;
    // With text off the confidence stays alone on the first row, and the track id gets its own.
    EXPECT_EQ(rows(o, false), (V {"0.5", "TrackID: 9"}));
    config.objectEffects.showObjectId = true;
    config.objectEffects.showTextDisplay = true;
    o.textDisplay = std::string(60, 'y');
    // Object and track ids share one row, then the text display is cut into rows of 25 characters
    // as for rectangles.
    EXPECT_EQ(rows(o, false),
              (V {"0.5", "ObjectID: 7 TrackID: 9", std::string(25, 'y'), std::string(25, 'y'), std::string(10, 'y')}));
    // Every boolean flag off gives no rows at all.
    config.objectEffects = tarnview::BoxAndTextEffects {0.7F, 1, false, false, false, false, false};
    EXPECT_TRUE(rows(o, false).empty());
}

TEST(ObjectOverlay, FaultTableAndStatusTexts)
{
    const IppConfig config = ConfigWithClasses();
    ImageObjectUtils drawer;
    const auto& texts = drawer.GetStatusTexts();
    // A box 0.005 columns wide, with a valid triangle as its polygon.
    custom::Object thinBox = Object(10, 10, 0.005, 30);
    thinBox.boxImagePolygon = {P(300, 300), P(400, 300), P(350, 400)};
    custom::Object twoPoints = Object(10, 10, 50, 50);
    twoPoints.boxImagePolygon = {P(300, 300), P(400, 300)};
    custom::Object unconfigured = Object(10, 10, 50, 50, 9);
    unconfigured.boxImagePolygon = {P(300, 300), P(400, 300), P(350, 400)};
    custom::Object emptyUnconfigured = Object(10, 10, 50, 50, 9);
    custom::Object nanPolygon = Object(10, 10, 50, 50);
    nanPolygon.boxImagePolygon = {P(300, 300), P(kNaN, 300), P(350, 400)};
    custom::Object infBox = Object(kInf, 10, 50, 50);
    custom::Object hugePolygon = Object(10, 10, 50, 50);
    // Vertices far outside the image must be clamped without a report and still produce pixels.
    hugePolygon.boxImagePolygon = {P(-1e30, 200), P(1e30, 210), P(320, 1e30)};
    struct Case {
        const char* what;
        std::vector<custom::Object> objects;
        bool frameIdMatches;
        QString text;
        bool drawsSomething;
    };
    // The box fault outranks the polygon-size and classification faults in the same message; a
    // frame id mismatch draws nothing even for faulty objects. A NaN vertex is reported while the
    // box is still drawn, but an infinite box with no polygon leaves the image empty.
    const std::vector<Case> cases {
        {"thin box skipped, polygon drawn", {thinBox}, true, texts.at(OBJECT_BOX_INVALID), true},
        {"two-point polygon", {twoPoints}, true, texts.at(OBJECT_POLYGON_SIZE_INVALID), true},
        {"unconfigured box and polygon", {unconfigured}, true, texts.at(OBJECT_BOX_CLASSIFICATION_INVALID), true},
        {"unconfigured with empty polygon", {emptyUnconfigured}, true, texts.at(OBJECT_BOX_CLASSIFICATION_INVALID),
         true},
        {"-1 wins over -2 and -3", {unconfigured, twoPoints, thinBox}, true, texts.at(OBJECT_BOX_INVALID), true},
        {"frame id mismatch, faulty objects", {thinBox, twoPoints}, false, texts.at(OBJECT_FRAME_ID_INVALID), false},
        {"valid object", {Object(10, 10, 50, 50)}, true, "", true},
        {"NaN polygon vertex", {nanPolygon}, true, texts.at(OBJECT_COORDINATE_NOT_FINITE), true},
        {"infinite box", {infBox}, true, texts.at(OBJECT_COORDINATE_NOT_FINITE), false},
        {"huge polygon is clamped and drawn", {hugePolygon}, true, "", true},
    };
    for (const Case& c : cases) {
        StatusRecorder<ImageObjectUtils, decltype(&ImageObjectUtils::AddObjectArrayStatus),
                       decltype(&ImageObjectUtils::RemoveObjectArrayStatus)>
            spy(drawer, &ImageObjectUtils::AddObjectArrayStatus, &ImageObjectUtils::RemoveObjectArrayStatus);
        custom::ObjectArray message;
        message.objectList = c.objects;
        cv::Mat image = Overlay();
        drawer.Draw(image, config, message, c.frameIdMatches);
        EXPECT_EQ(spy.Reports(), 1) << c.what;
        EXPECT_EQ(spy.Text(), c.text) << c.what;
        EXPECT_EQ(cv::countNonZero(image.reshape(1)) > 0, c.drawsSomething) << c.what;
    }
}

TEST(ObjectOverlay, ThinBoxSkipsTheBoxButDrawsThePolygon)
{
    const IppConfig config = ConfigWithClasses();
    ImageObjectUtils drawer;
    custom::Object object = Object(100, 100, 0.005, 100);
    object.boxImagePolygon = {P(300, 300), P(400, 300), P(350, 400)};
    custom::ObjectArray message;
    message.objectList.push_back(object);
    cv::Mat image = Overlay();
    drawer.Draw(image, config, message, true);
    // Nothing at the box's left edge, while the polygon's top edge from (300, 300) to (400, 300)
    // is drawn in the car's green.
    EXPECT_TRUE(Transparent(image, 100, 150));
    EXPECT_EQ(At(image, 350, 300), cv::Vec4b(0, 255, 0, 255));
}

TEST(ObjectOverlay, VertexClassificationAroundTheCentroid)
{
    ImageObjectUtils drawer;
    // Centroid (100, 100): integer means of the four vertices.
    const std::vector<cv::Point> polygon {{100, 50}, {150, 100}, {100, 150}, {50, 100}};
    // Vertices on the centroid's column go to the right side, above or below by row; on its row,
    // (150, 100) counts as upper right and (50, 100) as lower left.
    VertexClassification v;
    drawer.ClassifyPolygonVertexes(640, 480, polygon, v);
    EXPECT_EQ(v.upperRight, (std::vector<cv::Point> {{100, 50}, {150, 100}}));  // column and row of the centroid
    EXPECT_EQ(v.lowerRight, (std::vector<cv::Point> {{100, 150}}));
    EXPECT_EQ(v.lowerLeft, (std::vector<cv::Point> {{50, 100}}));
    EXPECT_TRUE(v.upperLeft.empty());

    cv::Rect label(0, 0, 40, 20);
    ASSERT_EQ(drawer.GetLabelPositionForPolygon(640, 480, polygon, label), 0);
    // The first upper-right vertex is (100, 50); the 20-row label's bottom sits on it: 50 - 20 =
    // 30.
    EXPECT_EQ(label.tl(), cv::Point(100, 30));  // above-right of the first upper-right vertex
}

TEST(ObjectOverlay, PolygonLabelOnACrossingEdgeOrNone)
{
    ImageObjectUtils drawer;
    // No vertex inside; the edge from (-100, 240) to (740, 240) crosses the whole
    // image: the label goes next to the midpoint (319, 240) of its crossings.
    const std::vector<cv::Point> crossing {{-100, 240}, {740, 240}, {740, -500}, {-100, -500}};
    cv::Rect label(0, 0, 40, 20);
    ASSERT_EQ(drawer.GetLabelPositionForPolygon(640, 480, crossing, label), 0);
    // The midpoint row 240 minus the label height 20 gives 220.
    EXPECT_EQ(label.tl(), cv::Point(319, 220));

    const std::vector<cv::Point> outside {{700, 10}, {800, 10}, {750, 100}};
    cv::Rect none(0, 0, 40, 20);
    // The triangle lies right of column 639 and none of its edges crosses the image, so there is
    // no position.
    EXPECT_EQ(drawer.GetLabelPositionForPolygon(640, 480, outside, none), -1);

    // The edge from (900, 2000) to (-100, -100), y = 2.1 x + 110, crosses the left
    // border at (0, 110) and the bottom row at (176, 479): midpoint (88, 294);
    // positive slope, label above-right.
    const std::vector<cv::Point> diagonal {{-100, -100}, {900, 900}, {900, 2000}};
    cv::Rect onDiagonal(0, 0, 40, 20);
    ASSERT_EQ(drawer.GetLabelPositionForPolygon(640, 480, diagonal, onDiagonal), 0);
    // 294 - 20 = 274 puts the label's bottom on the midpoint.
    EXPECT_EQ(onDiagonal.tl(), cv::Point(88, 274));
}

// ---------------------------------------------------------------- one picture

// Everything at once, including the values that used to run away or throw; the
// golden picture shows at a glance what the numbers above check piece by piece.
TEST(OverlayPicture, MatchesTheGoldenPicture)
{
    // Track ids and line text display are switched on so those rows appear in the picture too.
    IppConfig config = ConfigWithClasses();
    config.objectEffects.showTrackId = true;
    config.lineEffects.showTextDisplay = true;
    ImageObjectUtils objects;
    ImageLineUtils lines;
    ImageRectangleUtils rectangles;
    cv::Mat image = Overlay();

    custom::ImageRectangleArray rectangleMessage;
    // The half-to-even box, an unconfigured box at the right border and a box cut by the left
    // border.
    rectangleMessage.imageRectangleList = {Rectangle(10.5, 20.5, 30.4, 40.6), Rectangle(560, 5, 78, 50, 9),
                                           Rectangle(-20, 300, 60, 40)};
    rectangles.Draw(image, config, rectangleMessage, true);

    custom::ImageLineArray lineMessage;
    // A dashed column and a vertical line reaching a billion rows beyond both image borders.
    lineMessage.imageLines = {Line(100, 0, 230, 2), Line(140, -1e9, 1e9, 1)};
    custom::ImageLine curve = Line(0, 200, 470, 1);
    curve.b = 0.002;
    curve.d = 300;
    // The parabola's end points are put on the curve so it is drawn without an off-curve report.
    curve.startPoint.x = curve.b * 200 * 200 + 300;
    curve.endPoint.x = curve.b * 470 * 470 + 300;
    curve.textDisplay = "left lane";
    lineMessage.imageLines.push_back(curve);
    lines.Draw(image, config, lineMessage, true);

    custom::ObjectArray objectMessage;
    custom::Object car = Object(380, 60, 120, 80);
    car.boxImagePolygon = {P(390, 150), P(490, 150), P(500, 220), P(380, 220)};
    objectMessage.objectList.push_back(car);
    // An unconfigured object with no polygon: only its box and label are drawn.
    custom::Object unknown = Object(200, 330, 90, 60, 9);
    objectMessage.objectList.push_back(unknown);
    objects.Draw(image, config, objectMessage, true);

    const std::string golden = TestDataPath("vision_overlay_golden.png");
    const char* update = std::getenv("TARN_UPDATE_GOLDEN");
    // Only the value "1" rewrites the golden file; it is written before loading, so that run
    // compares the picture with itself.
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(SavePng(image, golden));
    }
    // The golden PNG is read back into BGRA so it compares byte for byte with the overlay.
    const cv::Mat expected = LoadPng(golden);
    ASSERT_FALSE(expected.empty()) << golden;
    ASSERT_EQ(expected.size(), image.size());
    // Text is anti-aliased; allow a few pixels of difference between OpenCV builds.
    EXPECT_LT(DifferentPixels(image, expected), 200);
}
