// The styled combo box and the validated, completing combo box.
#include <QAbstractItemView>
#include <QCompleter>
#include <QFrame>
#include <QLineEdit>

#include <string>
#include <vector>

#include "support/ui_kit.h"
#include "ui_kit/combo_box.h"
#include "ui_kit/combo_box_with_verification.h"
#include "ui_kit/line_edit_with_warn_label.h"
#include "ui_kit/scroll_bar.h"
#include "ui_kit/style_sheet_resource.h"

namespace {

// Returns a warning message for text that contains a space and an empty QString otherwise. The
// verified combo box treats the empty result as acceptance, which the tests below observe through
// the frame colour and HasWarning.
QString RejectSpaces(const QString& text)
{
    return text.contains(' ') ? QStringLiteral("A topic name has no spaces.") : QString();
}

// QComboBox puts its pop-up list view inside a container widget, so the view's parent gives the
// pop-up's on-screen geometry. qobject_cast yields null if that parent is not a QFrame.
QFrame* PopupContainer(QComboBox* combo)
{
    return qobject_cast<QFrame*>(combo->view()->parentWidget());
}

// Rows of the open pop-up that are fully visible.
int VisibleRows(QComboBox* combo)
{
    QAbstractItemView* view = combo->view();
    int rows = 0;
    // Counts a row only when its whole visual rectangle lies inside the viewport. A row cut off at
    // the bottom edge has a bottom beyond the viewport height and is left out, so the result is
    // the number of rows a user fully sees.
    for (int row = 0; row < combo->count(); ++row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        if (rect.top() >= 0 && rect.bottom() < view->viewport()->height()) {
            ++rows;
        }
    }
    return rows;
}

// Items are named "/camera_0" up to "/camera_<count-1>". Ten items are more than either pop-up
// height tested here can show, so a scroll bar is needed.
void AddItems(QComboBox* combo, int count)
{
    for (int i = 0; i < count; ++i) {
        combo->addItem(QString("/camera_%1").arg(i));
    }
}

// Opens a plain QComboBox with the same style and place, to see where Qt
// itself would put the pop-up.
int QtPopupTop(const QRect& geometry, QWidget* host)
{
    // The plain box gets the same style sheet as the kit's normal combo box and the same host, so
    // the only difference from the kit box is the kit's own placement. It is destroyed when the
    // function returns.
    QComboBox plain(host);
    SetKitStyleSheet(&plain, ":/ui_kit_1_5/combobox/style/normal_combo_box.qss");
    AddItems(&plain, 10);
    plain.setGeometry(geometry);
    plain.show();
    plain.showPopup();
    // Read while the pop-up is open, because showPopup is what places the container.
    const int top = PopupContainer(&plain)->geometry().top();
    plain.hidePopup();
    return top;
}

TEST(ComboBox, PopupShowsThreeRowsWithTheKitScrollBar4PxLower)
{
    QWidget host;
    host.setGeometry(100, 100, 300, 200);
    ComboBox* combo = new ComboBox(&host);
    combo->setGeometry(10, 10, 200, 26);
    AddItems(combo, 10);
    ShowAndWait(&host);

    // The expected top is measured against a plain box with the same geometry in the same window,
    // so the +4 check does not depend on screen or window position.
    const int qtTop = QtPopupTop(combo->geometry(), &host);
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(PopupContainer(combo)->geometry().top(), qtTop + 4);
    EXPECT_EQ(VisibleRows(combo), 3);
    // dynamic_cast returns null unless the view's vertical scroll bar is the kit ScrollBar. ASSERT
    // then stops the test before the property and pixel checks use it.
    auto* bar = dynamic_cast<ScrollBar*>(combo->view()->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("visibility").toString(), QString("true"));
    EXPECT_TRUE(bar->isVisible());
    // Passes when more than 10 pixels of the grabbed view lie within distance 30 of the handle
    // colour.
    EXPECT_GT(CountPixelsNear(Grab(combo->view()), QColor("#FC9565"), 30), 10) << "orange handle drawn";
    combo->hidePopup();
}

// host is a member, so it outlives combo, which it owns as a child. SetUp builds a fresh, not yet
// initialised combo box for each test.
class VerifiedComboFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.setGeometry(100, 100, 300, 260);
        combo = new ComboBoxWithVerification(&host);
        combo->setGeometry(10, 10, 220, 26);
    }

    void ShowAndFocus()
    {
        ShowAndWait(&host);
        // The line edit exists only once InitComboBox has made the box editable. Tests must
        // therefore call InitComboBox before ShowAndFocus; otherwise lineEdit() is null.
        combo->lineEdit()->setFocus();
    }

    // Null when the line edit is not a LineEditWithWarnLabel, as before InitComboBox.
    LineEditWithWarnLabel* Editor() { return dynamic_cast<LineEditWithWarnLabel*>(combo->lineEdit()); }

    bool FrameIsRed()
    {
        const QImage image = Grab(combo);
        // Inside the frame, away from text and arrow.
        return Near(image.pixelColor(combo->width() - 40, 3), QColor(250, 228, 228), 20);
    }

    void Retype(const char* text)
    {
        combo->lineEdit()->clear();
        // keyClicks sends real key events, so the completer and the validation react as they would
        // to a user. Clearing first means each case starts from empty text.
        QTest::keyClicks(combo->lineEdit(), text);
    }

    QWidget host;
    ComboBoxWithVerification* combo = nullptr;
};

TEST_F(VerifiedComboFixture, NotEditableUntilInitialised)
{
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 0);
    combo->InitComboBox({"front_camera", "rear_camera", u8"\u524d\u65b9\u30ab\u30e1\u30e9"});
    EXPECT_TRUE(combo->isEditable());
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), QString::fromUtf8(u8"\u524d\u65b9\u30ab\u30e1\u30e9"));
}

TEST_F(VerifiedComboFixture, TheThirtyFirstCharacterIsRefused)
{
    combo->InitComboBox({"front_camera"});
    ShowAndFocus();
    combo->lineEdit()->clear();
    // 31 keystrokes leave only 30 characters, so the 31st is refused.
    QTest::keyClicks(combo->lineEdit(), QString(31, 'x'));
    EXPECT_EQ(combo->lineEdit()->text(), QString(30, 'x'));
}

TEST_F(VerifiedComboFixture, CompleterMatchesAnywhereIgnoringCase)
{
    combo->InitComboBox({"front_camera", "rear_camera", "lidar_top"});
    ShowAndFocus();
    const struct {
        const char* typed;
        int offered;
    } cases[] = {{"CAM", 2}, {"cam", 2}, {"rear", 1}, {"TOP", 1}, {"radar", 0}};
    for (const auto& c : cases) {
        Retype(c.typed);
        QCompleter* completer = combo->completer();
        ASSERT_NE(completer, nullptr);
        EXPECT_EQ(completer->completionCount(), c.offered) << c.typed;
        if (c.offered > 0) {
            EXPECT_TRUE(completer->popup()->isVisible()) << c.typed;
        }
    }
    Retype("CAM");
    QStringList offered;
    QCompleter* completer = combo->completer();
    // setCurrentRow returns false once i passes the last completion, which ends the loop. With
    // "CAM" it stops after two rows.
    for (int i = 0; completer->setCurrentRow(i); ++i) {
        offered << completer->currentCompletion();
    }
    EXPECT_EQ(offered, QStringList({"front_camera", "rear_camera"}));
    completer->popup()->hide();
}

TEST_F(VerifiedComboFixture, PopupShowsSixRows)
{
    std::vector<std::string> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back("/camera_" + std::to_string(i));
    }
    combo->InitComboBox(items);
    ShowAndWait(&host);
    combo->showPopup();
    // Six rows, compared with three for the plain ComboBox, and with the kit scroll bar as well.
    EXPECT_EQ(VisibleRows(combo), 6);
    EXPECT_TRUE(combo->view()->verticalScrollBar()->isVisible());
    EXPECT_NE(dynamic_cast<ScrollBar*>(combo->view()->verticalScrollBar()), nullptr);
    combo->hidePopup();
}

TEST_F(VerifiedComboFixture, RejectedTextTurnsTheFrameRedAndShowsTheIcon)
{
    combo->InitComboBox({"front_camera", "rear_camera"});
    ShowAndFocus();
    combo->SetContentVerificationFunction(RejectSpaces);
    // Before any typing, the installed function has produced no warning for the current text.
    EXPECT_FALSE(FrameIsRed());
    EXPECT_FALSE(Editor()->HasWarning());

    Retype("front camera");
    EXPECT_TRUE(FrameIsRed());
    EXPECT_TRUE(Editor()->HasWarning());

    Retype("front_camera");
    EXPECT_FALSE(FrameIsRed());
    EXPECT_FALSE(Editor()->HasWarning());
}

TEST_F(VerifiedComboFixture, WithoutAFunctionTheFrameNeverTurnsRed)
{
    combo->InitComboBox({"front_camera"});
    ShowAndFocus();
    // The empty text is included: without a function, no text warns.
    for (const char* text : {"front camera", "", "!!", "a b c"}) {
        Retype(text);
        EXPECT_FALSE(FrameIsRed()) << text;
        EXPECT_FALSE(Editor()->HasWarning()) << text;
    }
}

TEST_F(VerifiedComboFixture, EmptyItemListGivesAnEditableComboThatOffersNothing)
{
    combo->InitComboBox({});
    ShowAndFocus();
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->count(), 0);
    Retype("a");
    // The completer exists even for an empty item list, so it can be used without a null check; it
    // offers nothing.
    EXPECT_EQ(combo->completer()->completionCount(), 0);
}

}  // namespace

UI_KIT_TEST_MAIN()
