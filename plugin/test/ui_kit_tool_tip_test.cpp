// The kit tool tip (placement, arrow, event handling) and the base button and
// label that carry it, including the label's eliding.
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>

#include "support/ui_kit.h"
#include "ui_kit/button.h"
#include "ui_kit/label.h"
#include "ui_kit/tool_tip.h"

namespace {

// Exercises the kit ToolTip as a top-level bubble tied to an owner widget. UpdatePosition places
// it above the owner. Painting re-fits it to its QLabel child and places it again. Help and leave
// events sent to a Button, or direct calls on a Label, show and hide it. Placement is checked
// numerically, and the arrow is located by scanning alpha along one row of the grab. The Label
// tests cover eliding, where each resize replaces the shown text while SetText shows the full text
// until the next resize.
struct PlacementCase {
    const char* name;
    int parentX;
    int parentWidth;
    int expectedX;
    // Arrow position as a fraction of the 100 px bubble width. In the centred case, the owner's
    // centre is 500 + 40 / 2 = 520, so the bubble starts at 520 − 50 = 470 with its arrow at 0.5.
    double expectedArrowRatio;
};

// The Xvfb screen of the test harness is 1920 px wide; the tool tip 100 px.
const PlacementCase kPlacementCases[] = {
    // Would stick out on the left: pinned to x = 0, arrow 30 px in.
    {"left edge", 10, 40, 0, 0.3},
    // Would stick out on the right: pinned to 1920 - 100, arrow at 90 px.
    {"right edge", 1900, 20, 1820, 0.9},
    // Well inside: centred over the parent.
    {"centred", 500, 40, 470, 0.5},
};

class ToolTipPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ToolTipPlacement, BubbleAndArrowFollowTheParent)
{
    const PlacementCase& c = GetParam();
    // The owner is a frameless top-level, so its geometry is its screen position, and the bubble's
    // x and y compare against it directly.
    QWidget owner(nullptr, Qt::FramelessWindowHint);
    owner.setGeometry(c.parentX, 300, c.parentWidth, 20);
    ToolTip tip(&owner);
    tip.SetText("tip");
    // The width is pinned to the 100 px the expected positions assume. adjustSize then settles the
    // height.
    tip.setFixedWidth(100);
    tip.adjustSize();

    tip.UpdatePosition();
    EXPECT_EQ(tip.x(), c.expectedX) << c.name;
    EXPECT_EQ(tip.y(), 300 - tip.height()) << c.name << ": the arrow tip touches the parent's top edge";

    // The painted arrow sits at the expected fraction of the width: find the
    // most opaque column in the arrow's rows, below the bubble.
    const QImage image = Grab(&tip);
    // Three rows above the bottom cut through the arrow below the bubble. The most opaque column
    // there marks the arrow's position.
    const int row = image.height() - 3;
    int bestX = -1;
    int bestAlpha = -1;
    for (int x = 0; x < image.width(); ++x) {
        int alpha = image.pixelColor(x, row).alpha();
        if (alpha > bestAlpha) {
            bestAlpha = alpha;
            bestX = x;
        }
    }
    EXPECT_GT(bestAlpha, 150) << c.name << ": an arrow is drawn below the bubble";
    // A tolerance of 1.5 lets the found column sit one pixel either side: 29 to 31 for the
    // left-edge case.
    EXPECT_NEAR(bestX, 100 * c.expectedArrowRatio, 1.5) << c.name;
    EXPECT_TRUE(Near(image.pixelColor(50, image.height() / 2), QColor("#F3F4F8"))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Examples, ToolTipPlacement, ::testing::ValuesIn(kPlacementCases));

TEST(ToolTip, PaintFitsTheBubbleToTheTextWithItsMargins)
{
    QWidget owner(nullptr, Qt::FramelessWindowHint);
    owner.setGeometry(800, 400, 60, 24);
    ToolTip tip(&owner);
    tip.SetText("A longer tool tip text");
    Grab(&tip);  // paints, which re-fits and re-places the bubble
    QLabel* label = ChildOfType<QLabel>(&tip);
    ASSERT_NE(label, nullptr);
    // The margins are 14 px at the sides and 10 px at top and bottom, so a label hint of 120×16
    // gives a 148×36 bubble.
    EXPECT_EQ(tip.width(), label->sizeHint().width() + 2 * 14);
    EXPECT_EQ(tip.height(), label->sizeHint().height() + 2 * 10);
    EXPECT_EQ(tip.y(), 400 - tip.height());
    // The owner spans 800 to 860, so its centre is 830. A 148 px bubble therefore starts at 800 −
    // (74 − 30) = 756. The cast truncates half pixels from odd widths.
    EXPECT_EQ(tip.x(), static_cast<int>(800 - (tip.width() * 0.5 - 30))) << "centred over the owner";
    EXPECT_TRUE(tip.windowFlags().testFlag(Qt::ToolTip));
}

TEST(ToolTip, EventsOfTheOwnerShowAndHideTheBubbleOnlyWithText)
{
    QWidget host;
    host.setGeometry(200, 200, 200, 100);
    Button* button = new Button("Go", &host);
    button->move(50, 50);
    ShowAndWait(&host);
    ToolTip* tip = KitToolTipOf(button);
    ASSERT_NE(tip, nullptr);

    // Empty kit text: the owner behaves like a plain widget, so Qt's native
    // tool tip shows the text given through QWidget::setToolTip.
    button->setToolTip("native");
    // Sending the ToolTip help event directly avoids waiting for Qt's hover timer.
    QHelpEvent nativeHelp(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &nativeHelp);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString("native"));
    // Hides the native tip so it does not linger into the kit-text half of the test.
    QToolTip::hideText();

    // SetToolTip sets the kit text, which is separate from the QWidget::setToolTip text used
    // above.
    button->SetToolTip("kit text");
    QHelpEvent kitHelp(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &kitHelp);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(ChildOfType<QLabel>(tip)->text(), QString("kit text"));

    // A Leave event on the owner is enough to hide the bubble.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(tip->isVisible());
}

TEST(ToolTip, DisabledButtonsShowTheBubbleToo)
{
    QWidget host;
    Button* button = new Button("Off", &host);
    button->SetToolTip("Why it is off");
    button->setEnabled(false);
    ShowAndWait(&host);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    // The help event goes to the disabled button directly, and the kit bubble must still react to
    // it.
    QApplication::sendEvent(button, &help);
    EXPECT_TRUE(KitToolTipOf(button)->isVisible());
    // Hides the top-level bubble so it does not stay visible after the test.
    KitToolTipOf(button)->hide();
}

TEST(Button, SizeAndPolicy)
{
    Button button("Text");
    EXPECT_EQ(button.text(), QString("Text"));
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    EXPECT_EQ(button.sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    // SetSize fixes both the minimum and the maximum, so a layout can neither shrink nor grow the
    // button.
    button.SetSize(70, 30);
    EXPECT_EQ(button.minimumSize(), QSize(70, 30));
    EXPECT_EQ(button.maximumSize(), QSize(70, 30));
}

TEST(Label, ElidesOnResizeAndRestoresWhenWidened)
{
    QWidget host;
    host.resize(600, 60);
    Label* label = new Label(&host);
    label->EnableElidedText(true);
    const QString full = "front_camera_with_a_really_long_topic_name_for_eliding";
    label->SetText(full);
    // At 500 px the text fits, so no ellipsis is added.
    label->resize(500, 20);
    ShowAndWait(&host);
    EXPECT_EQ(label->text(), full) << "shown whole while it fits";

    label->resize(80, 20);
    const QString narrow = label->text();
    EXPECT_NE(narrow, full);
    // U+2026 is the ellipsis character. Everything before it must be a prefix of the full text, so
    // cutting happens at the right end.
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    EXPECT_TRUE(full.startsWith(narrow.left(narrow.size() - 1)));
    // The elided text, ellipsis included, fits the 80 px width in the label's own font.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(narrow), 80);

    label->resize(200, 20);
    const QString wider = label->text();
    EXPECT_GT(wider.size(), narrow.size()) << "widening brings hidden characters back";

    label->resize(550, 20);
    EXPECT_EQ(label->text(), full);
}

TEST(Label, SetTextShowsTheWholeTextUntilTheNextResize)
{
    QWidget host;
    Label* label = new Label("short", &host);
    label->resize(60, 20);
    // Eliding is enabled after the size is set. The text set next stays whole until a resize
    // arrives.
    label->EnableElidedText(true);
    ShowAndWait(&host);
    const QString full = "a text much too long for sixty pixels";
    label->SetText(full);
    EXPECT_EQ(label->text(), full);
    // A one-pixel resize is enough to elide again.
    label->resize(61, 20);
    EXPECT_NE(label->text(), full);
}

TEST(Label, WithoutElidingTheTextStaysWhole)
{
    QWidget host;
    const QString full = "a text much too long for sixty pixels";
    Label* label = new Label(full, &host);
    label->resize(60, 20);
    ShowAndWait(&host);
    // Without EnableElidedText, a resize leaves the text untouched.
    label->resize(50, 20);
    EXPECT_EQ(label->text(), full);
}

TEST(Label, ShowAndHideToolTipDirectly)
{
    QWidget host;
    host.setGeometry(300, 300, 200, 80);
    Label* label = new Label("value", &host);
    label->move(40, 40);
    label->SetToolTip("explains the value");
    ShowAndWait(&host);
    ToolTip* tip = KitToolTipOf(label);
    // ShowToolTip shows the bubble without any help event.
    label->ShowToolTip();
    EXPECT_TRUE(tip->isVisible());
    QTest::qWait(50);  // painted: fitted and placed above the label
    // The bubble's bottom edge equals the label's top in global coordinates, so the arrow tip
    // touches the label.
    EXPECT_EQ(tip->y() + tip->height(), label->mapToGlobal(QPoint(0, 0)).y());
    label->HideToolTip();
    EXPECT_FALSE(tip->isVisible());
}

}  // namespace

UI_KIT_TEST_MAIN()
