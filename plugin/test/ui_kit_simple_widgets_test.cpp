// The kit's compiled-in resources, its style-sheet loading, the scroll bar and
// the simple widgets (check box, progress bar, lines, list, panels).
#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QResource>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <vector>

#include "support/ui_kit.h"
#include "ui_kit/background_rectangle.h"
#include "ui_kit/check_box.h"
#include "ui_kit/frameless_window.h"
#include "ui_kit/line.h"
#include "ui_kit/list_widget.h"
#include "ui_kit/progress_bar.h"
#include "ui_kit/scroll_bar.h"
#include "ui_kit/style_sheet_resource.h"

namespace {

// Checks the kit's icons, style sheets and simple widgets by reading back what they produce. Icons
// are opened from the ":/ui_kit_1_5" resource tree and their pixels counted, and style sheets are
// opened as files. Most widgets are built as children of a stack-allocated host, shown with
// ShowAndWait, grabbed to an image and compared at chosen pixels. The host owns the children
// created with new and deletes them when the test ends. The pixel helpers WhiteRun, OrangeCount
// and HasOrangeHandle classify colours by fixed channel thresholds or by tolerance against a
// reference colour.
struct ImageCase {
    const char* file;
    int size;
};

// Expected square size in pixels for each icon. The test compares reader.size() with (size, size),
// so file_browse_button.png fails if it is redrawn at 16 instead of 24.
const ImageCase kImages[] = {
    {"checkbox_checked.png", 16},       {"checkbox_unchecked.png", 16},
    {"checkbox_partiallyChecked.png", 16}, {"close_button.png", 16},
    {"file_browse_button.png", 24},     {"warning.png", 16},
    {"info.png", 14},                   {"view_password_default.png", 16},
    {"view_password_disabled.png", 16}, {"view_password_hover.png", 16},
    {"view_password_pressed.png", 16},  {"hide_password_default.png", 16},
    {"hide_password_disabled.png", 16}, {"hide_password_hover.png", 16},
    {"hide_password_pressed.png", 16},  {"yes_button_icon.svg", 16},
    {"no_button_icon.svg", 16},         {"combobox_drop_down_arrow.svg", 16},
    {"delete.svg", 16},                 {"combobox_item_remove.svg", 16},
    {"illustrate.svg", 16},
};

TEST(KitResources, EveryImageLoadsAtItsSizeWithTransparentCorners)
{
    for (const ImageCase& c : kImages) {
        const QString path = QString(":/ui_kit_1_5/icons/") + c.file;
        QImageReader reader(path);
        // ASSERT returns from the whole test, so after the first unreadable icon the later entries
        // go unchecked in that run.
        ASSERT_TRUE(reader.canRead()) << c.file;
        EXPECT_EQ(reader.size(), QSize(c.size, c.size)) << c.file;
        // Converting to ARGB32 gives every source format a real alpha channel, so the alpha reads
        // below mean the same for PNG and SVG entries.
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << c.file;
        // Only the top-left pixel is sampled as background, so an icon whose artwork reaches that
        // corner fails here.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << c.file << " has a transparent background";
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Alpha above 60 counts as drawn, which ignores faint antialiased fringes. More
                // than 8 such pixels means the icon is not blank.
                opaque += image.pixelColor(x, y).alpha() > 60 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 8) << c.file << " draws something";
    }
}

TEST(KitResources, SpinnersAreEightFramesOfAHundredMilliseconds)
{
    for (const char* file :
         {"loading_in_icon_button.gif", "loading_in_primary_button.gif", "loading_in_white_widget.gif"}) {
        QImageReader reader(QString(":/ui_kit_1_5/icons/") + file);
        ASSERT_TRUE(reader.supportsAnimation()) << file;
        // The header's count is checked first. The read loop then counts the frames itself, so a
        // header that claims 8 but yields fewer fails at the size check.
        EXPECT_EQ(reader.imageCount(), 8) << file;
        std::vector<QImage> frames;
        QImage frame;
        while (reader.read(&frame)) {
            EXPECT_EQ(frame.size(), QSize(24, 24)) << file;
            // The delay that follows the frame just read.
            EXPECT_EQ(reader.nextImageDelay(), 100) << file;
            frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
        }
        ASSERT_EQ(frames.size(), 8u) << file;
        // The spinner turns: every frame differs from the one before.
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_NE(frames[i], frames[i - 1]) << file << " frame " << i;
        }
        // Also checks that QMovie, and not only QImageReader, accepts the resource.
        EXPECT_TRUE(QMovie(QString(":/ui_kit_1_5/icons/") + file).isValid()) << file;
    }
}

TEST(KitResources, StyleSheetsArePresentAndTheScrollBarsIsCompressed)
{
    for (const char* path : {":/ui_kit_1_5/combobox/style/normal_combo_box.qss",
                             ":/ui_kit_1_5/combobox/style/warning_combo_box.qss",
                             ":/ui_kit_1_5/combobox/style/completer_popup.qss",
                             ":/ui_kit_1_5/text_edit/style/plain_text_edit.qss",
                             ":/ui_kit_1_5/scroll_bar/style/scroll_bar.qss"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        EXPECT_GT(file.size(), 100) << path;
    }
    QResource scrollBar(":/ui_kit_1_5/scroll_bar/style/scroll_bar.qss");
    // Only the scroll-bar sheet must be stored compressed. Compression is decided when the
    // resources are compiled, so this fails if that entry is stored plain.
    EXPECT_NE(scrollBar.compressionAlgorithm(), QResource::NoCompression);
}

TEST(KitStyleSheet, StopsAtTheFirstNulAndGivesEmptyForAMissingResource)
{
    const QString path = QString::fromLocal8Bit(qgetenv("TARN_TEST_WORKDIR")) + "/nul.qss";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The explicit length of 42 keeps the bytes after the NUL, which a C-string constructor
        // would cut off. That is 20 bytes for the red rule, one NUL and 21 bytes for the blue
        // rule.
        file.write(QByteArray("QWidget{color: red;}\0QWidget{color: blue;}", 42));
    }
    QWidget widget;
    SetKitStyleSheet(&widget, path);
    EXPECT_EQ(widget.styleSheet(), QString("QWidget{color: red;}"));
    // A missing resource must clear the sheet rather than leave the earlier red rule in place.
    SetKitStyleSheet(&widget, ":/ui_kit_1_5/no/such.qss");
    EXPECT_TRUE(widget.styleSheet().isEmpty());
}

bool HasOrangeHandle(QWidget* bar)
{
    // Needs more than 10 pixels within tolerance 30 of #FC9565, so a few antialiased pixels of
    // similar colour do not count as a handle.
    return CountPixelsNear(Grab(bar), QColor("#FC9565"), 30) > 10;
}

TEST(ScrollBar, HandleShowsOnlyWhileThereIsSomethingToScroll)
{
    QWidget host;
    host.resize(100, 220);
    ScrollBar* vertical = new ScrollBar(&host);
    vertical->setGeometry(10, 10, 14, 200);
    ScrollBar* horizontal = new ScrollBar(&host);
    horizontal->setOrientation(Qt::Horizontal);
    horizontal->setGeometry(30, 10, 60, 8);
    ShowAndWait(&host);

    // Before the first range change only the plain rules apply.
    EXPECT_FALSE(vertical->property("visibility").isValid());
    EXPECT_TRUE(HasOrangeHandle(vertical));
    EXPECT_FALSE(HasOrangeHandle(horizontal));

    for (ScrollBar* bar : {vertical, horizontal}) {
        // With nothing to scroll, the bar sets its "visibility" property to the string "false".
        // The range (0, 50) sets it back to "true", and the handle's pixels come and go with it.
        bar->setRange(0, 0);
        EXPECT_EQ(bar->property("visibility").toString(), QString("false"));
        EXPECT_FALSE(HasOrangeHandle(bar));
        bar->setRange(0, 50);
        EXPECT_EQ(bar->property("visibility").toString(), QString("true"));
        EXPECT_TRUE(HasOrangeHandle(bar));
        // Covers an empty range whose bounds are not zero.
        bar->setRange(5, 5);
        EXPECT_FALSE(HasOrangeHandle(bar));
    }
    // The expected thicknesses equal the geometries set above, 14 and 8.
    EXPECT_EQ(vertical->sizeHint().width(), 14);
    EXPECT_EQ(horizontal->sizeHint().height(), 8);
}

TEST(ListWidget, UsesTheKitScrollBarWithoutFrame)
{
    ListWidget list;
    // dynamic_cast confirms the view's vertical bar is the kit ScrollBar subclass, not a plain
    // QScrollBar.
    EXPECT_NE(dynamic_cast<ScrollBar*>(list.verticalScrollBar()), nullptr);
    EXPECT_EQ(list.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(list.spacing(), 2);
    EXPECT_EQ(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
}

// Longest run of white pixels in one row of the indicator.
int WhiteRun(const QImage& image, const QRect& rect, int row)
{
    int best = 0;
    int run = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        const QColor c = image.pixelColor(x, row);
        // White means all three channels exceed 235. Any other pixel resets the run, so the result
        // is the longest unbroken stretch: white, white, dark, white gives 2.
        run = (c.red() > 235 && c.green() > 235 && c.blue() > 235) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

int OrangeCount(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Orange here means red above 180, green from 61 to 149 and blue below 100. So (240,
            // 100, 50) counts, while (240, 160, 50) does not.
            count += (c.red() > 180 && c.green() > 60 && c.green() < 150 && c.blue() < 100) ? 1 : 0;
        }
    }
    return count;
}

TEST(CheckBox, EachStateShowsItsImage)
{
    struct {
        Qt::CheckState state;
        bool orange;
        bool whiteBarAcrossTheMiddle;
    } const cases[] = {
        {Qt::Unchecked, false, true},  // white body
        {Qt::PartiallyChecked, true, true},
        {Qt::Checked, true, false},  // the tick crosses the middle row diagonally only
    };
    for (const auto& c : cases) {
        // A fresh host per state, so nothing painted for one state carries into the next grab.
        QWidget host;
        host.setObjectName("host");
        host.setStyleSheet("QWidget#host{background: #202020;}");
        host.resize(60, 30);
        CheckBox* box = new CheckBox(&host);
        box->setTristate(true);
        box->setCheckState(c.state);
        box->move(5, 5);
        ShowAndWait(&host);
        QStyleOptionButton option;
        option.initFrom(box);
        // The indicator rect comes from the box's own style with an option built from the box. Its
        // coordinates are widget-local and match Grab(box).
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage image = Grab(box);
        // More than 40 orange pixels inside the indicator marks a filled state.
        EXPECT_EQ(OrangeCount(image, indicator) > 40, c.orange) << "state " << c.state;
        // A white run of 5 or more on the middle row is expected for the white unchecked body and
        // for the partial state's bar, and not for the tick.
        EXPECT_EQ(WhiteRun(image, indicator, indicator.center().y()) >= 5, c.whiteBarAcrossTheMiddle)
            << "state " << c.state;
    }
}

TEST(ProgressBar, StaysFourPixelsHighWithoutText)
{
    QWidget host;
    // In a layout, the bar's 4 px height comes from its own size constraints, not from a geometry
    // set here.
    auto* layout = new QVBoxLayout(&host);
    ProgressBar* bar = new ProgressBar(&host);
    bar->setValue(50);
    layout->addWidget(bar);
    host.resize(200, 80);
    ShowAndWait(&host);
    EXPECT_EQ(bar->height(), 4);
    EXPECT_FALSE(bar->isTextVisible());
    const QImage image = Grab(bar);
    // Row 2 is mid-height of the 4 px bar. At value 50, x = 20 falls in the filled part and width
    // − 20 in the unfilled part.
    EXPECT_TRUE(Near(image.pixelColor(20, 2), QColor("#2DB772"), 20)) << "done part green";
    EXPECT_TRUE(Near(image.pixelColor(bar->width() - 20, 2), QColor("#ADAFB4"), 20))
        << "rest grey, not " << image.pixelColor(bar->width() - 20, 2).name().toStdString();
}

TEST(Lines, AreOnePixelLightGrey)
{
    QWidget host;
    host.resize(100, 100);
    VerticalLine* vertical = new VerticalLine(&host);
    vertical->setGeometry(10, 10, 1, 80);
    HorizontalLine* horizontal = new HorizontalLine(&host);
    horizontal->setGeometry(20, 50, 70, 1);
    ShowAndWait(&host);
    // A maximum of 1 keeps any layout from stretching the line thicker than one pixel.
    EXPECT_EQ(vertical->maximumWidth(), 1);
    EXPECT_EQ(horizontal->maximumHeight(), 1);
    EXPECT_TRUE(Near(Grab(vertical).pixelColor(0, 40), QColor("#E6E6E6")));
    EXPECT_TRUE(Near(Grab(horizontal).pixelColor(35, 0), QColor("#E6E6E6")));
}

TEST(Panels, BackgroundRectangleAndNamedFramelessWindowPaintTheirBackground)
{
    QWidget host;
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host{background: #203040;}");
    host.resize(300, 100);
    BackgroundRectangle* panel = new BackgroundRectangle(&host);
    panel->setGeometry(10, 10, 80, 80);
    FramelessWindow* named = new FramelessWindow(&host);
    // Only the window with this object name is expected to paint white. The unnamed one at x 210
    // shows the host colour at its centre.
    named->setObjectName("FramelessWindow");
    named->setGeometry(110, 10, 80, 80);
    FramelessWindow* unnamed = new FramelessWindow(&host);
    unnamed->setGeometry(210, 10, 80, 80);
    ShowAndWait(&host);
    // One grab of the host covers all three panels in host coordinates. For example, (150, 50) is
    // 40 px into the named window that starts at x 110.
    const QImage image = Grab(&host);
    EXPECT_TRUE(Near(image.pixelColor(50, 50), QColor("#F2F1F0")));
    EXPECT_TRUE(Near(image.pixelColor(150, 50), QColor("#FFFFFF")));
    EXPECT_TRUE(Near(image.pixelColor(250, 50), QColor("#203040")))
        << "no white background without the object name";
    // Rounded corners: the very corner keeps the host's colour.
    EXPECT_TRUE(Near(image.pixelColor(10, 10), QColor("#203040"), 60));
    EXPECT_TRUE(named->windowFlags().testFlag(Qt::FramelessWindowHint));
}

}  // namespace

UI_KIT_TEST_MAIN()
