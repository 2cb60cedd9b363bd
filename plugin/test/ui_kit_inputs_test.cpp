// Labels with the validation convention, the line edits and the plain text
// edit with its length limit.
#include <QClipboard>
#include <QLabel>
#include <QTextCursor>

#include "support/ui_kit.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icon_label.h"
#include "ui_kit/line_edit.h"
#include "ui_kit/line_edit_with_warn_label.h"
#include "ui_kit/name_label.h"
#include "ui_kit/password_line_edit.h"
#include "ui_kit/plain_text_edit.h"
#include "ui_kit/scroll_bar.h"
#include "ui_kit/text_with_status_color_label.h"
#include "ui_kit/value_label.h"
#include "ui_kit/warn_label.h"

namespace {

// Rejects only empty text. Any non-empty text, spaces included, is accepted.
QString RejectEmpty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("Enter a topic name.") : QString();
}

QString RejectSpaces(const QString& text)
{
    return text.contains(' ') ? QStringLiteral("A topic name has no spaces.") : QString();
}

QString BubbleText(QWidget* owner)
{
    // Reads the text of the QLabel inside the kit tool tip for owner, and gives an empty string
    // when owner has no tool tip.
    ToolTip* tip = KitToolTipOf(owner);
    return tip != nullptr ? ChildOfType<QLabel>(tip)->text() : QString();
}

TEST(WarnLabel, FollowsTheFunctionAndCarriesTheWarningAsToolTip)
{
    QWidget host;
    WarnLabel* warn = new WarnLabel(&host);
    ShowAndWait(&host);
    EXPECT_FALSE(warn->isVisible());
    // The label keeps its 16 × 16 size even while hidden.
    EXPECT_EQ(warn->size(), QSize(16, 16));

    // Without a function nothing happens, whatever the text.
    for (const char* text : {"", "a b", "fine"}) {
        warn->OnTextChanged(text);
        EXPECT_FALSE(warn->isVisible()) << text;
    }

    warn->SetContentVerificationFunction(RejectSpaces);
    // Unlike LineEditWithWarnLabel and PlainTextEdit below, which validate as soon as a function
    // is installed, this label waits for the next OnTextChanged.
    EXPECT_FALSE(warn->isVisible()) << "installing validates nothing";
    warn->OnTextChanged("a b");
    EXPECT_TRUE(warn->isVisible());
    EXPECT_EQ(BubbleText(warn), QString("A topic name has no spaces."));
    // Pixel (4, 12) of the label, as drawn on its parent, must be within 30 of the warning
    // triangle's orange.
    EXPECT_TRUE(Near(GrabOnParent(warn).pixelColor(4, 12), QColor("#DF7241"), 30))
        << "orange warning triangle, not " << GrabOnParent(warn).pixelColor(4, 12).name().toStdString();

    warn->ShowToolTip();
    EXPECT_TRUE(KitToolTipOf(warn)->isVisible());
    // Accepted text hides the label, closes the open bubble and clears its text, all in one call.
    warn->OnTextChanged("ab");
    EXPECT_FALSE(warn->isVisible());
    EXPECT_FALSE(KitToolTipOf(warn)->isVisible()) << "an open bubble closes with the warning";
    EXPECT_TRUE(BubbleText(warn).isEmpty());
}

TEST(Labels, StatusColourNameAndValueStyles)
{
    const struct {
        int status;
        QColor colour;
    } cases[] = {{0, QColor("#4CBF69")}, {1, QColor("#D93030")}, {2, QColor("#D93030")}};
    for (const auto& c : cases) {
        QWidget host;
        host.setObjectName("host");
        host.setStyleSheet("QWidget#host{background: white;}");
        TextWithStatusColorLabel* label = new TextWithStatusColorLabel("pending", &host);
        // The style sheet is already fixed at construction, before any SetText.
        EXPECT_EQ(label->styleSheet(), QString("font-weight: 400"));
        label->SetText("compatible version", static_cast<TextWithStatusColorLabel::Status>(c.status));
        label->resize(label->sizeHint());
        ShowAndWait(&host);
        EXPECT_EQ(label->text(), QString("compatible version"));
        // The colour of the drawn text is measured against the white background and compared with
        // the expected status colour within distance 60.
        const QColor ink = InkColor(GrabOnParent(label), Qt::white);
        EXPECT_LT(ColorDistance(ink, c.colour), 60) << "status " << c.status << " drew " << ink.name().toStdString();
    }

    QWidget host;
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host{background: white;}");
    NameLabel* name = new NameLabel("Host", &host);
    name->resize(name->sizeHint());
    ValueLabel* value = new ValueLabel("192.168.1.2", &host);
    value->move(0, 30);
    ShowAndWait(&host);
    EXPECT_LT(ColorDistance(InkColor(GrabOnParent(name), Qt::white), QColor("#666666")), 40);
    EXPECT_EQ(value->text(), QString("192.168.1.2"));
    // The style sheet string is compared exactly, spaces included.
    EXPECT_EQ(value->styleSheet(), QString("QLabel{    font-weight: 500;}"));
}

TEST(IconLabel, ShowsItsImage)
{
    QWidget host;
    host.setObjectName("host");
    host.setStyleSheet("QWidget#host{background: white;}");
    IconLabel* icon = new IconLabel("url(:/ui_kit_1_5/icons/info.png)", &host);
    ShowAndWait(&host);
    EXPECT_EQ(icon->size(), QSize(16, 16));
    EXPECT_TRUE(Near(GrabOnParent(icon).pixelColor(3, 7), QColor("#DD6F3D"), 30));
}

// Each case gives the starting text, the function to install or null, the expected warning right
// after installing, the text typed at the end, and the expected warning after typing.
struct LineEditCase {
    const char* name;
    const char* initialText;
    QString (*function)(const QString&);
    bool warningAtOnce;
    const char* typed;
    bool warningAfterTyping;
};

// "empty text rejected at installation": "" with RejectEmpty warns at once, and typing "front"
// clears the warning. "valid text, then a space": "front" plus " camera" gives "front camera",
// which warns. Without a function, "a b c" never warns.
const LineEditCase kLineEditCases[] = {
    {"invalid text warns before any typing", "front camera", RejectSpaces, true, "x", true},
    {"empty text rejected at installation", "", RejectEmpty, true, "front", false},
    {"valid text, then a space", "front", RejectSpaces, false, " camera", true},
    {"no function", "a b", nullptr, false, " c", false},
};

class LineEditWarnings : public ::testing::TestWithParam<LineEditCase> {};

TEST_P(LineEditWarnings, IconFollowsTheText)
{
    const LineEditCase& c = GetParam();
    QWidget host;
    host.resize(220, 40);
    LineEditWithWarnLabel* edit = new LineEditWithWarnLabel(&host);
    edit->setGeometry(10, 5, 200, 26);
    edit->setText(c.initialText);
    ShowAndWait(&host);
    if (c.function != nullptr) {
        edit->SetContentVerificationFunction(c.function);
    }
    EXPECT_EQ(edit->HasWarning(), c.warningAtOnce) << c.name;
    edit->setFocus();
    // Moves the cursor to the end without selecting, so the typed text is appended to the initial
    // text.
    edit->end(false);
    QTest::keyClicks(edit, c.typed);
    EXPECT_EQ(edit->HasWarning(), c.warningAfterTyping) << c.name;
    if (edit->HasWarning()) {
        WarnLabel* warn = ChildOfType<WarnLabel>(edit);
        // The icon sits at the right end inside the frame; the text stops short of it.
        EXPECT_EQ(warn->geometry().right(), edit->contentsRect().right() - 4) << c.name;
        EXPECT_EQ(edit->textMargins().right(), 24);
        edit->ShowWarning();
        EXPECT_TRUE(KitToolTipOf(warn)->isVisible());
        KitToolTipOf(warn)->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineEditWarnings, ::testing::ValuesIn(kLineEditCases));

TEST(LineEdit, ReadOnlyAndDisabledAreGrey)
{
    QWidget host;
    host.resize(300, 40);
    LineEdit* normal = new LineEdit(&host);
    normal->setGeometry(0, 0, 90, 26);
    LineEdit* readOnly = new LineEdit(&host);
    readOnly->setGeometry(100, 0, 90, 26);
    readOnly->setReadOnly(true);
    LineEdit* disabled = new LineEdit(&host);
    disabled->setGeometry(200, 0, 90, 26);
    disabled->setEnabled(false);
    ShowAndWait(&host);
    EXPECT_TRUE(Near(Grab(normal).pixelColor(45, 13), Qt::white));
    EXPECT_TRUE(Near(Grab(readOnly).pixelColor(45, 13), QColor("#F2F2F2")));
    EXPECT_TRUE(Near(Grab(disabled).pixelColor(45, 13), QColor("#F2F2F2")));
}

TEST(PasswordLineEdit, EyeRevealsAndMasksThePassword)
{
    QWidget host;
    host.resize(220, 40);
    PasswordLineEdit* edit = new PasswordLineEdit(&host);
    edit->setGeometry(10, 5, 200, 26);
    ShowAndWait(&host);
    edit->setFocus();
    QTest::keyClicks(edit, "s3cret");
    EXPECT_EQ(edit->text(), QString("s3cret"));
    EXPECT_NE(edit->displayText(), QString("s3cret")) << "masked";

    IconButton* eye = ChildOfType<IconButton>(edit);
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->size(), QSize(16, 16));
    // With a 200 px wide edit, the icon's right edge is at x = 191, 8 px from the right edge.
    EXPECT_EQ(eye->geometry().right(), edit->width() - 1 - 8) << "8 px from the right edge";
    EXPECT_EQ(eye->cursor().shape(), Qt::ArrowCursor);
    // The icon style sheet names the open-eye image while the text is masked and the hide image
    // while it is shown. Each click toggles both the image and the masking.
    EXPECT_TRUE(eye->styleSheet().contains("view_password_default.png")) << "open eye while hidden";

    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(edit->displayText(), QString("s3cret"));
    EXPECT_TRUE(eye->styleSheet().contains("hide_password_default.png")) << "closed eye while shown";

    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_NE(edit->displayText(), QString("s3cret"));
    EXPECT_TRUE(eye->styleSheet().contains("view_password_default.png"));
}

// ---- plain text edit ---------------------------------------------------

class PlainTextEditFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(320, 200);
        edit = new PlainTextEdit(&host);
        edit->setGeometry(10, 10, 300, 180);
        ShowAndWait(&host);
    }

    void SetText(const QString& text, int cursorPosition)
    {
        // Text is set first and the cursor is placed afterwards; cursorPosition counts characters
        // from the start of the new text.
        edit->setPlainText(text);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(cursorPosition);
        edit->setTextCursor(cursor);
    }

    void Paste(const QString& text)
    {
        // Goes through the clipboard and paste(), the path a user paste takes, rather than
        // setPlainText.
        QApplication::clipboard()->setText(text);
        edit->paste();
    }

    QWidget host;
    PlainTextEdit* edit = nullptr;
};

struct PasteCase {
    const char* name;
    int existing;      // 'a' characters already in the edit
    int position;      // cursor position of the paste
    int pasted;        // 'b' characters pasted
    QString expected;  // resulting text
    int cursor;        // resulting cursor position
};

// The limit is 4000 characters, and only the pasted text is shortened. In "at the end", 3995 + 10
// leaves room for 5 'b', so the cursor ends at 4000. In "in the middle", the text becomes 2000
// 'a', 5 'b', 1995 'a', with the cursor at 2005. Into full text nothing is inserted and the cursor
// stays at 1234.
const PasteCase kPasteCases[] = {
    {"fits", 100, 50, 10, QString(50, 'a') + QString(10, 'b') + QString(50, 'a'), 60},
    {"fills exactly", 3990, 3990, 10, QString(3990, 'a') + QString(10, 'b'), 4000},
    // The pasted text loses its end; what the user had stays.
    {"at the end", 3995, 3995, 10, QString(3995, 'a') + QString(5, 'b'), 4000},
    {"at the start", 3995, 0, 10, QString(5, 'b') + QString(3995, 'a'), 5},
    {"in the middle", 3995, 2000, 10, QString(2000, 'a') + QString(5, 'b') + QString(1995, 'a'), 2005},
    {"into a full text", 4000, 1234, 10, QString(4000, 'a'), 1234},
};

class PlainTextEditPaste : public PlainTextEditFixture, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PlainTextEditPaste, KeepsExistingTextAndShortensThePaste)
{
    const PasteCase& c = GetParam();
    SetText(QString(c.existing, 'a'), c.position);
    Paste(QString(c.pasted, 'b'));
    EXPECT_EQ(edit->toPlainText().length(), c.expected.length()) << c.name;
    EXPECT_TRUE(edit->toPlainText() == c.expected) << c.name;
    EXPECT_EQ(edit->textCursor().position(), c.cursor) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainTextEditPaste, ::testing::ValuesIn(kPasteCases));

TEST_F(PlainTextEditFixture, TypingBeyondTheLimitIsRefused)
{
    // 3999 characters leave room for one. "x" goes in at position 10, "y" and "z" are refused, and
    // the cursor stops at 11. The Return key is then refused as well, so the length stays 4000.
    SetText(QString(3999, 'a'), 10);
    QTest::keyClicks(edit->viewport(), "xyz");
    EXPECT_EQ(edit->toPlainText(), QString(10, 'a') + "x" + QString(3989, 'a'));
    EXPECT_EQ(edit->textCursor().position(), 11);
    QTest::keyClick(edit->viewport(), Qt::Key_Return);
    EXPECT_EQ(edit->toPlainText().length(), 4000);
}

TEST_F(PlainTextEditFixture, UndoRevertsATruncatedPasteInOneStep)
{
    // The shortened paste is a single undo step: undo restores the 3995 'a', and redo puts back
    // exactly the 5 'b' that fit.
    SetText(QString(3995, 'a'), 0);
    Paste(QString(10, 'b'));
    ASSERT_EQ(edit->toPlainText().length(), 4000);
    edit->undo();
    EXPECT_EQ(edit->toPlainText(), QString(3995, 'a'));
    edit->redo();
    EXPECT_EQ(edit->toPlainText(), QString(5, 'b') + QString(3995, 'a'));
}

TEST_F(PlainTextEditFixture, ProgrammaticTextIsCutAtItsEnd)
{
    // Text set in code is cut to its first 4000 characters, so "tail" is lost.
    edit->setPlainText(QString(4000, 'a') + "tail");
    EXPECT_EQ(edit->toPlainText(), QString(4000, 'a'));
}

TEST_F(PlainTextEditFixture, LoweredMaximumCutsAtTheNextChange)
{
    const QString twenty = "abcdefghijklmnopqrst";
    SetText(twenty, 20);
    // Lowering the maximum leaves the 20 characters in place. The next edit, typing "u" at
    // position 20, cuts the text to its first 10 characters, and the "u" is lost with the rest.
    edit->SetMaxTextLength(10);
    EXPECT_EQ(edit->toPlainText(), twenty) << "unchanged until the next edit";
    QTest::keyClicks(edit->viewport(), "u");
    EXPECT_EQ(edit->toPlainText(), twenty.left(10));

    edit->SetMaxTextLength(4000);
    SetText(twenty, 5);
    edit->SetMaxTextLength(10);
    // Installing a function validates the current text, and that alone applies the lowered limit
    // of 10.
    edit->SetContentVerificationFunction(RejectSpaces);
    EXPECT_EQ(edit->toPlainText(), twenty.left(10)) << "installing a function validates and cuts at once";
}

TEST_F(PlainTextEditFixture, WarningIconInTheLowerRightCorner)
{
    // The edit is empty, so RejectEmpty warns as soon as it is installed.
    edit->SetContentVerificationFunction(RejectEmpty);
    EXPECT_TRUE(edit->HasWarning());
    WarnLabel* warn = ChildOfType<WarnLabel>(edit);
    ASSERT_NE(warn, nullptr);
    // 12 px inside the frame (the layout works in the frame's contents rectangle).
    EXPECT_EQ(warn->geometry().right(), edit->contentsRect().right() - 12);
    EXPECT_EQ(warn->geometry().bottom(), edit->contentsRect().bottom() - 12);
    edit->ShowWarning();
    EXPECT_TRUE(KitToolTipOf(warn)->isVisible());
    // Typing accepted text removes the warning and closes the bubble opened by ShowWarning.
    QTest::keyClicks(edit->viewport(), "ls -l");
    EXPECT_FALSE(edit->HasWarning());
    EXPECT_FALSE(KitToolTipOf(warn)->isVisible());
    // Both scroll bars of the edit are the kit ScrollBar.
    EXPECT_NE(dynamic_cast<ScrollBar*>(edit->verticalScrollBar()), nullptr);
    EXPECT_NE(dynamic_cast<ScrollBar*>(edit->horizontalScrollBar()), nullptr);
}

TEST(PlainTextEdit, ReadOnlyBeforeFirstShowIsGrey)
{
    QWidget host;
    host.resize(220, 120);
    PlainTextEdit* readOnly = new PlainTextEdit(&host);
    // Read-only is set before the first show; the grey fill must still appear at the centre while
    // the normal edit paints white.
    readOnly->setReadOnly(true);
    readOnly->setGeometry(0, 0, 100, 100);
    PlainTextEdit* normal = new PlainTextEdit(&host);
    normal->setGeometry(110, 0, 100, 100);
    ShowAndWait(&host);
    EXPECT_TRUE(Near(Grab(readOnly).pixelColor(50, 50), QColor("#F2F2F2")));
    EXPECT_TRUE(Near(Grab(normal).pixelColor(50, 50), Qt::white));
}

}  // namespace

UI_KIT_TEST_MAIN()
