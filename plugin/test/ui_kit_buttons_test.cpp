// The kit's buttons and the loading indicator.
#include <QDir>
#include <QFileDialog>
#include <QMovie>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

#include "support/ui_kit.h"
#include "ui_kit/close_button.h"
#include "ui_kit/dir_browse_button.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/loading_indicator.h"
#include "ui_kit/message_box_button.h"
#include "ui_kit/primary_button.h"
#include "ui_kit/secondary_button.h"
#include "ui_kit/text_button.h"

namespace {

// Four style-sheet image URLs in the order default, disabled, hover, pressed; the tests look for
// the default image's file name to tell which set the button applied.
const QStringList kShowImages = {"url(:/ui_kit_1_5/icons/view_password_default.png)",
                                 "url(:/ui_kit_1_5/icons/view_password_disabled.png)",
                                 "url(:/ui_kit_1_5/icons/view_password_hover.png)",
                                 "url(:/ui_kit_1_5/icons/view_password_pressed.png)"};
// A second set in the same order, so that a switch from the show set to the hide set can be seen
// in the style sheet.
const QStringList kHideImages = {"url(:/ui_kit_1_5/icons/hide_password_default.png)",
                                 "url(:/ui_kit_1_5/icons/hide_password_disabled.png)",
                                 "url(:/ui_kit_1_5/icons/hide_password_hover.png)",
                                 "url(:/ui_kit_1_5/icons/hide_password_pressed.png)"};

TEST(IconButton, SetIconsTakesExactlyFourImagesAndSkipsRepeats)
{
    IconButton button;
    EXPECT_TRUE(button.styleSheet().isEmpty()) << "no images before SetIcons";
    button.SetIcons(kShowImages);
    const QString showStyle = button.styleSheet();
    EXPECT_TRUE(showStyle.contains("view_password_default.png"));

    // Each pass trims or pads the hide list to n entries: 0 empties it, 3 drops the pressed image,
    // 5 appends the default image again; the style sheet must still hold the show set after every
    // pass.
    for (int n : {0, 3, 5}) {
        QStringList list = kHideImages;
        while (list.size() > n) {
            list.removeLast();
        }
        while (list.size() < n) {
            list.append(kHideImages.first());
        }
        button.SetIcons(list);
        EXPECT_EQ(button.styleSheet(), showStyle) << n << " images are ignored";
    }

    // The same images again change nothing, not even a style sheet set
    // behind the button's back.
    button.setStyleSheet("QPushButton{border: none;}");
    // The list equals the last accepted one, so the button keeps the hand-set style sheet instead
    // of rebuilding it; only a different list, as on the next call, rewrites it.
    button.SetIcons(kShowImages);
    EXPECT_EQ(button.styleSheet(), QString("QPushButton{border: none;}"));
    button.SetIcons(kHideImages);
    EXPECT_TRUE(button.styleSheet().contains("hide_password_default.png"));
}

TEST(IconButton, LoadingShowsTheSpinnerAndReturnsToTheImages)
{
    QWidget host;
    IconButton* button = new IconButton(&host);
    // The host must be shown first, because isVisible() on the spinner is false while any ancestor
    // is hidden.
    ShowAndWait(&host);
    LoadingIndicator* spinner = ChildOfType<LoadingIndicator>(button);
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isVisible());

    // Without images, StopLoading goes back to no style sheet at all.
    button->StartLoading();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(spinner->movie()->state(), QMovie::Running);
    // While loading, the button's size hint is fixed at 24 by 24.
    EXPECT_EQ(button->sizeHint(), QSize(24, 24));
    button->StopLoading();
    EXPECT_TRUE(button->styleSheet().isEmpty());

    button->SetIcons(kShowImages);
    const QString icons = button->styleSheet();
    button->StartLoading();
    // During loading the image look is dropped from the style sheet; StopLoading must then restore
    // exactly the earlier sheet.
    EXPECT_FALSE(button->styleSheet().contains("border-image"));
    button->StopLoading();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(spinner->movie()->state(), QMovie::NotRunning);
    EXPECT_EQ(button->styleSheet(), icons);

    // New images while loading replace the loading look at once.
    button->StartLoading();
    button->SetIcons(kHideImages);
    EXPECT_TRUE(button->styleSheet().contains("hide_password_default.png"));
    button->StopLoading();
}

TEST(PrimaryButton, LoadingGreysItAndCentresTheSpinner)
{
    QWidget host;
    host.resize(200, 60);
    PrimaryButton* button = new PrimaryButton("Record", &host);
    button->move(20, 20);
    ShowAndWait(&host);
    // The button takes a fixed 80 by 24 size regardless of its text.
    EXPECT_EQ(button->size(), QSize(80, 24));
    LoadingIndicator* spinner = ChildOfType<LoadingIndicator>(button);
    ASSERT_NE(spinner, nullptr);

    const QImage idle = Grab(button);
    // A pixel near the left edge at mid-height samples the button face rather than its text;
    // orange means red above 200 and blue below 110.
    const QColor idleColor = idle.pixelColor(4, 12);
    EXPECT_GT(idleColor.red(), 200) << "orange";
    EXPECT_LT(idleColor.blue(), 110) << "orange";

    button->StartLoading();
    // A second StartLoading in a row must leave the button in the same state as one call.
    button->StartLoading();
    EXPECT_EQ(button->text(), QString("Record"));
    EXPECT_TRUE(spinner->isVisible());
    // The spinner's geometry is in the button's coordinates, as is rect(), so equal centres mean
    // the spinner sits in the middle of the button.
    EXPECT_EQ(spinner->geometry().center(), button->rect().center());
    EXPECT_TRUE(Near(Grab(button).pixelColor(4, 12), QColor("#BCBCBC")));

    button->StopLoading();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(spinner->movie()->state(), QMovie::NotRunning);
}

TEST(SecondaryAndCloseButtons, Sizes)
{
    QWidget host;
    SecondaryButton* secondary = new SecondaryButton("Cancel", &host);
    CloseButton* close = new CloseButton(&host);
    close->move(100, 0);
    ShowAndWait(&host);
    EXPECT_EQ(secondary->size(), QSize(80, 24));
    EXPECT_EQ(close->size(), QSize(16, 16));
    EXPECT_TRUE(close->isFlat());
    const QImage image = Grab(close);
    // More than five pixels close to the grey, within a distance of 40, count as the cross being
    // drawn.
    EXPECT_GT(CountPixelsNear(image, QColor("#B9BCC2"), 40), 5) << "grey cross drawn";
}

TEST(MessageBoxButton, IconByType)
{
    const struct {
        int type;
        bool icon;
    } cases[] = {{0, false}, {1, true}, {2, true}, {7, false}};
    for (const auto& c : cases) {
        // The ints are cast straight to the icon type; 1 and 2 must yield an icon, while 0 and 7
        // must leave it null.
        MessageBoxButton button("Yes", static_cast<MessageBoxButton::IconType>(c.type));
        EXPECT_EQ(!button.icon().isNull(), c.icon) << "type " << c.type;
        EXPECT_EQ(button.minimumWidth(), 55);
        EXPECT_EQ(button.maximumWidth(), 55);
        EXPECT_EQ(button.maximumHeight(), 24);
        EXPECT_EQ(button.text(), QString("Yes"));
    }
    MessageBoxButton yes("Yes", MessageBoxButton::YES_ICON);
    // A pixel near the top middle of the 16 by 16 icon tells its colour: green for the yes icon,
    // red for the no icon.
    const QImage green = yes.icon().pixmap(16, 16).toImage();
    EXPECT_GT(green.pixelColor(8, 3).green(), 150);
    MessageBoxButton no("No", MessageBoxButton::NO_ICON);
    const QImage red = no.icon().pixmap(16, 16).toImage();
    EXPECT_GT(red.pixelColor(8, 3).red(), 180);
}

TEST(TextButton, SchemeColourIsExactlyBrightOrDefault)
{
    const struct {
        const char* scheme;
        bool enabled;
        QColor text;
    } cases[] = {
        {"bright", true, QColor("#EF7748")},
        {"Bright", true, QColor("#333333")},
        {"default", true, QColor("#333333")},
        {"", true, QColor("#333333")},
        {"bright", false, QColor("#CCCCCC")},
    };
    // Only the exact lower-case "bright" gives orange text; "Bright", "default" and the empty
    // scheme fall back to #333333, and a disabled button draws grey even with "bright".
    for (const auto& c : cases) {
        QWidget host;
        host.setObjectName("host");
        // A white background lets the text's ink be picked out from its surroundings.
        host.setStyleSheet("QWidget#host{background: #FFFFFF;}");
        TextButton* button = new TextButton("Open the log", c.scheme, &host);
        button->setEnabled(c.enabled);
        button->resize(button->sizeHint());
        ShowAndWait(&host);
        const QColor ink = InkColor(GrabOnParent(button), Qt::white);
        // Anti-aliased text never matches exactly, so a colour distance under 40 is accepted.
        EXPECT_LT(ColorDistance(ink, c.text), 40)
            << "scheme '" << c.scheme << "' drew " << ink.name().toStdString();
        EXPECT_TRUE(button->isFlat());
    }
}

// Acts on the next modal file dialog once it is open.
void OnNextDirectoryDialog(const std::function<void(QFileDialog*)>& action)
{
    // click() runs the modal dialog in a nested event loop and returns only once the dialog
    // closes, so the action must be armed before the click and is driven by this timer firing
    // every 20 ms inside that loop.
    QTimer* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The active modal widget can exist before it is shown, so polling goes on until the
        // dialog is visible.
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // The timer stops and deletes itself later, so each call acts on exactly one dialog.
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start(20);
}

TEST(DirBrowseButton, ReportsChosenDirectoriesOnlyAndRemembersTheLast)
{
    // The test needs a writable directory from the environment; HOME is pointed at it so the
    // dialog's start directory resolves to that directory's Downloads folder.
    const QString home = QString::fromLocal8Bit(qgetenv("TARN_TEST_WORKDIR"));
    ASSERT_FALSE(home.isEmpty());
    qputenv("HOME", home.toLocal8Bit());
    // Both folders must exist on disk for the dialog to open in them.
    ASSERT_TRUE(QDir(home).mkpath("Downloads"));
    ASSERT_TRUE(QDir(home).mkpath("records/first"));
    const QString chosen = QDir(home).filePath("records/first");

    QWidget host;
    DirBrowseButton* button = new DirBrowseButton(&host);
    ShowAndWait(&host);
    EXPECT_EQ(button->size(), QSize(24, 24));
    // The spy counts every SendFilePath emission with its path argument.
    QSignalSpy reported(button, &DirBrowseButton::SendFilePath);
    QString startDirectory;
    QString title;

    // Cancelled at once: nothing chosen, nothing reported.
    OnNextDirectoryDialog([&](QFileDialog* dialog) {
        startDirectory = dialog->directory().absolutePath();
        title = dialog->windowTitle();
        dialog->reject();
    });
    // Returns only after the polled action has rejected the dialog.
    button->click();
    EXPECT_EQ(startDirectory, home + "/Downloads");
    EXPECT_EQ(title, QString("Obtain the file path"));
    EXPECT_EQ(reported.count(), 0);

    // A chosen directory is reported and starts the next dialog.
    OnNextDirectoryDialog([&](QFileDialog* dialog) {
        dialog->setDirectory(chosen);
        // The dialog is accepted with the chosen directory set, which should make the button emit
        // that path once.
        static_cast<QDialog*>(dialog)->accept();
    });
    button->click();
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(reported.at(0).at(0).toString(), chosen);

    OnNextDirectoryDialog([&](QFileDialog* dialog) {
        startDirectory = dialog->directory().absolutePath();
        dialog->reject();
    });
    button->click();
    // The next dialog opens in the last chosen directory, not in Downloads, and cancelling it
    // emits nothing.
    EXPECT_EQ(startDirectory, chosen);
    EXPECT_EQ(reported.count(), 1) << "a cancelled dialog reports no path";
}

}  // namespace

UI_KIT_TEST_MAIN()
