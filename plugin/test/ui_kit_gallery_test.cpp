// A gallery of every kit widget in its main states, with the floating parts
// (tool tip bubble, combo box pop-up, completer pop-up) drawn in where they
// open. The picture is written to $UI_KIT_GALLERY_PNG when that is set, and
// the test checks that the widgets really paint in the kit's colours.
#include <QAbstractItemView>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "support/ui_kit.h"
#include "ui_kit/ui_kit.h"

namespace {

// Returns a warning message for any text containing a space; an empty result means the text is
// accepted.
QString RejectSpaces(const QString& text)
{
    return text.contains(' ') ? QStringLiteral("A topic name has no spaces.") : QString();
}

// The colour and the 10 px font are set directly on the label, so captions stay apart from the kit
// styling of the widgets they describe.
QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color: #999999; font-size: 10px;");
    return label;
}

// A captioned cell of the gallery.
QWidget* Cell(const QString& caption, QWidget* content, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addWidget(Caption(caption, cell));
    content->setParent(cell);
    layout->addWidget(content, 0, Qt::AlignLeft);
    return cell;
}

// A grab of a top-level pop-up together with its offset from the gallery's top-left corner. This
// lets it be painted into the gallery picture where it appeared on screen.
struct Floating {
    QImage image;
    QPoint position;  // relative to the gallery
};

class Gallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        gallery.setObjectName("gallery");
        // The object-name selector limits the white background to the gallery widget itself, so
        // its children keep their own styles.
        gallery.setStyleSheet("QWidget#gallery{background: #FFFFFF;}");
        gallery.setGeometry(40, 60, 960, 640);
        auto* grid = new QGridLayout(&gallery);
        grid->setContentsMargins(12, 12, 12, 12);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(6);
        int row = 0;

        // Buttons.
        auto* icon = new IconButton;
        icon->SetIcons("url(:/ui_kit_1_5/icons/view_password_default.png)",
                       "url(:/ui_kit_1_5/icons/view_password_disabled.png)",
                       "url(:/ui_kit_1_5/icons/view_password_hover.png)",
                       "url(:/ui_kit_1_5/icons/view_password_pressed.png)");
        grid->addWidget(Cell("IconButton", icon, &gallery), row, 0);
        // Kept as a member because the test starts its loading state only after the gallery is
        // shown.
        iconLoading = new IconButton;
        iconLoading->SetIcons("url(:/ui_kit_1_5/icons/close_button.png)", "url(:/ui_kit_1_5/icons/close_button.png)",
                              "url(:/ui_kit_1_5/icons/close_button.png)", "url(:/ui_kit_1_5/icons/close_button.png)");
        grid->addWidget(Cell("IconButton loading", iconLoading, &gallery), row, 1);
        grid->addWidget(Cell("CloseButton", new CloseButton, &gallery), row, 2);
        primary = new PrimaryButton("Confirm");
        grid->addWidget(Cell("PrimaryButton", primary, &gallery), row, 3);
        // Same text as primary, so the two centre samples in the test differ only by the loading
        // state.
        primaryLoading = new PrimaryButton("Confirm");
        grid->addWidget(Cell("PrimaryButton loading", primaryLoading, &gallery), row, 4);
        secondary = new SecondaryButton("Cancel");
        grid->addWidget(Cell("SecondaryButton", secondary, &gallery), row, 5);
        ++row;
        auto* boxButtons = new QWidget;
        auto* boxLayout = new QHBoxLayout(boxButtons);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(new MessageBoxButton("Yes", MessageBoxButton::YES_ICON));
        boxLayout->addWidget(new MessageBoxButton("No", MessageBoxButton::NO_ICON));
        boxLayout->addWidget(new MessageBoxButton("OK", MessageBoxButton::NONE_ICON));
        grid->addWidget(Cell("MessageBoxButton yes / no / none", boxButtons, &gallery), row, 0, 1, 2);
        grid->addWidget(Cell("DirBrowseButton", new DirBrowseButton, &gallery), row, 2);
        auto* texts = new QWidget;
        auto* textLayout = new QHBoxLayout(texts);
        textLayout->setContentsMargins(0, 0, 0, 0);
        textLayout->addWidget(new TextButton("Bright", "bright"));
        textLayout->addWidget(new TextButton("Default", "default"));
        auto* disabledText = new TextButton("Disabled", "bright");
        disabledText->setEnabled(false);
        textLayout->addWidget(disabledText);
        grid->addWidget(Cell("TextButton bright / default / disabled", texts, &gallery), row, 3, 1, 2);
        auto* spinner = new LoadingIndicator(":/ui_kit_1_5/icons/loading_in_white_widget.gif");
        spinner->Start();
        grid->addWidget(Cell("LoadingIndicator", spinner, &gallery), row, 5);
        ++row;

        // Labels.
        grid->addWidget(Cell("IconLabel", new IconLabel("url(:/ui_kit_1_5/icons/info.png)"), &gallery), row, 0);
        auto* warn = new WarnLabel;
        warn->SetContentVerificationFunction(RejectSpaces);
        // Calling OnTextChanged directly puts the label into its warning state without any editor
        // attached.
        warn->OnTextChanged("a b");
        grid->addWidget(Cell("WarnLabel", warn, &gallery), row, 1);
        grid->addWidget(Cell("NameLabel", new NameLabel("Host name"), &gallery), row, 2);
        grid->addWidget(Cell("ValueLabel", new ValueLabel("192.168.1.2"), &gallery), row, 3);
        auto* statuses = new QWidget;
        auto* statusLayout = new QHBoxLayout(statuses);
        statusLayout->setContentsMargins(0, 0, 0, 0);
        auto* good = new TextWithStatusColorLabel("pending");
        good->SetText("Compatible", TextWithStatusColorLabel::STATUS_OK);
        auto* bad = new TextWithStatusColorLabel("pending");
        bad->SetText("Incompatible", TextWithStatusColorLabel::STATUS_ERROR);
        statusLayout->addWidget(good);
        statusLayout->addWidget(bad);
        grid->addWidget(Cell("TextWithStatusColorLabel", statuses, &gallery), row, 4);
        elided = new Label;
        elided->EnableElidedText(true);
        elided->SetText("/front_camera/image_raw/compressed_with_a_long_name");
        elided->setFixedWidth(130);
        elided->SetToolTip("/front_camera/image_raw/compressed_with_a_long_name");
        ++row;

        // Line edits.
        auto* lineEdit = new LineEdit;
        lineEdit->setText("/lidar/points");
        lineEdit->setFixedWidth(140);
        grid->addWidget(Cell("LineEdit", lineEdit, &gallery), row, 0);
        auto* readOnly = new LineEdit;
        readOnly->setText("read-only");
        readOnly->setReadOnly(true);
        readOnly->setFixedWidth(140);
        grid->addWidget(Cell("LineEdit read-only", readOnly, &gallery), row, 1);
        // The validation function is installed only in the test, after showing. The test expects a
        // warning at once for this text with a space, because installing validates the current
        // text.
        warnEdit = new LineEditWithWarnLabel;
        warnEdit->setText("front camera");
        warnEdit->setFixedWidth(140);
        grid->addWidget(Cell("LineEditWithWarnLabel", warnEdit, &gallery), row, 2);
        auto* password = new PasswordLineEdit;
        password->setText("s3cret");
        password->setFixedWidth(140);
        grid->addWidget(Cell("PasswordLineEdit", password, &gallery), row, 3);
        auto* revealed = new PasswordLineEdit;
        revealed->setText("s3cret");
        revealed->setFixedWidth(140);
        // Kept so the test can click its eye button and show the text in clear.
        revealedPassword = revealed;
        grid->addWidget(Cell("PasswordLineEdit shown", revealed, &gallery), row, 4);
        ++row;

        // Text, lists, panels.
        auto* plain = new PlainTextEdit;
        plain->setPlainText("ls -l /opt/tarn\nsystemctl status tarn\njournalctl -u tarn -n 50\n"
                            "cat /opt/tarn/config/settings.json\ndf -h\nfree -m\nuptime\n");
        // The function rejects any text without "rm ". None of the command lines contain it, so
        // this edit shows its warning. The seven lines overflow the 90 px height, which is what
        // brings in the scroll bar named in the caption.
        plain->SetContentVerificationFunction([](const QString& text) {
            return text.contains("rm ") ? QString() : QStringLiteral("Example warning.");
        });
        plain->setFixedSize(200, 90);
        grid->addWidget(Cell("PlainTextEdit (warning, scroll bar)", plain, &gallery), row, 0, 1, 2);
        auto* plainReadOnly = new PlainTextEdit;
        plainReadOnly->setReadOnly(true);
        plainReadOnly->setPlainText("read-only output");
        plainReadOnly->setFixedSize(140, 90);
        grid->addWidget(Cell("PlainTextEdit read-only", plainReadOnly, &gallery), row, 2);
        auto* list = new ListWidget;
        for (int i = 0; i < 12; ++i) {
            list->addItem(QString("command %1").arg(i));
        }
        list->setFixedSize(140, 90);
        grid->addWidget(Cell("ListWidget", list, &gallery), row, 3);
        background = new BackgroundRectangle;
        background->setFixedSize(150, 90);
        // The frameless window is a child placed at (20, 15), 110 × 60 inside the 150 × 90
        // background. The test samples the background's centre (74, 44) offset by (-70, -40),
        // giving (4, 4) outside the window, and by (-45, -20), giving (29, 24) inside it.
        auto* frameless = new FramelessWindow(background);
        // The final assertion expects this named window to paint white.
        frameless->setObjectName("FramelessWindow");
        frameless->setGeometry(20, 15, 110, 60);
        auto* inner = new QVBoxLayout(frameless);
        inner->addWidget(new NameLabel("Frameless"));
        grid->addWidget(Cell("BackgroundRectangle + FramelessWindow", background, &gallery), row, 4);
        auto* bars = new QWidget;
        bars->setFixedSize(120, 90);
        // Both bars are placed by hand in a fixed box. The horizontal page step of 60 on a range
        // of 0 to 100 gives it a wide handle.
        auto* vertical = new ScrollBar(bars);
        vertical->setGeometry(0, 0, 14, 90);
        vertical->setRange(0, 100);
        auto* horizontal = new ScrollBar(bars);
        horizontal->setOrientation(Qt::Horizontal);
        horizontal->setGeometry(24, 80, 96, 8);
        horizontal->setRange(0, 100);
        horizontal->setPageStep(60);
        grid->addWidget(Cell("ScrollBar vertical / horizontal", bars, &gallery), row, 5);
        ++row;

        auto* checks = new QWidget;
        auto* checkLayout = new QHBoxLayout(checks);
        checkLayout->setContentsMargins(0, 0, 0, 0);
        for (Qt::CheckState state : {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked}) {
            auto* box = new CheckBox;
            // Tristate is enabled so that the partly checked state is a real state of the box.
            box->setTristate(true);
            box->setCheckState(state);
            box->setText(state == Qt::Checked ? "on" : state == Qt::Unchecked ? "off" : "partly");
            checkLayout->addWidget(box);
        }
        grid->addWidget(Cell("CheckBox", checks, &gallery), row, 0, 1, 2);
        progress = new ProgressBar;
        progress->setValue(60);
        progress->setFixedWidth(140);
        grid->addWidget(Cell("ProgressBar 60 %", progress, &gallery), row, 2);
        auto* lines = new QWidget;
        lines->setFixedSize(140, 30);
        auto* hLine = new HorizontalLine(lines);
        // The horizontal line runs 100 px at y = 15, and the vertical line sits at x = 120; both
        // fit inside the 140 × 30 box.
        hLine->setGeometry(0, 15, 100, 1);
        auto* vLine = new VerticalLine(lines);
        vLine->setGeometry(120, 0, 1, 30);
        grid->addWidget(Cell("HorizontalLine / VerticalLine", lines, &gallery), row, 3);
        grid->addWidget(Cell("Label, eliding, with its ToolTip", elided, &gallery), row, 4, 1, 2);
        ++row;
        // Combo boxes.
        combo = new ComboBox;
        // These eight items fill the pop-up that the test opens and grabs.
        for (int i = 0; i < 8; ++i) {
            combo->addItem(QString("/camera_%1/image").arg(i));
        }
        combo->setFixedWidth(160);
        grid->addWidget(Cell("ComboBox", combo, &gallery), row, 0);
        auto* disabledCombo = new ComboBox;
        disabledCombo->addItem("disabled");
        disabledCombo->setEnabled(false);
        disabledCombo->setFixedWidth(140);
        grid->addWidget(Cell("ComboBox disabled", disabledCombo, &gallery), row, 1);
        verified = new ComboBoxWithVerification;
        verified->InitComboBox({"front_camera", "rear_camera", "lidar_top"});
        verified->SetContentVerificationFunction(RejectSpaces);
        verified->setFixedWidth(160);
        grid->addWidget(Cell("ComboBoxWithVerification", verified, &gallery), row, 2);
        rejected = new ComboBoxWithVerification;
        rejected->InitComboBox({"front_camera", "rear_camera"});
        rejected->SetContentVerificationFunction(RejectSpaces);
        rejected->setFixedWidth(160);
        // The text is set after the function is installed, so this box starts in the rejected
        // state that the test samples for light red.
        rejected->setEditText("front camera");
        grid->addWidget(Cell("ComboBoxWithVerification warning", rejected, &gallery), row, 3);
        ++row;

        // The stretch goes to the row after the last filled one and takes the spare height, so the
        // cells pack at the top.
        grid->setRowStretch(row, 1);
    }

    // Widgets created with new are owned through their cells. Pointer members are kept only for
    // widgets the test touches after SetUp.
    QWidget gallery;
    IconButton* iconLoading = nullptr;
    PrimaryButton* primary = nullptr;
    PrimaryButton* primaryLoading = nullptr;
    SecondaryButton* secondary = nullptr;
    Label* elided = nullptr;
    LineEditWithWarnLabel* warnEdit = nullptr;
    PasswordLineEdit* revealedPassword = nullptr;
    ComboBox* combo = nullptr;
    ComboBoxWithVerification* verified = nullptr;
    ComboBoxWithVerification* rejected = nullptr;
    BackgroundRectangle* background = nullptr;
    ProgressBar* progress = nullptr;
};

Floating GrabFloating(QWidget* window, QWidget* gallery)
{
    // The offset is the difference between the two global top-left corners. This gives the
    // pop-up's place relative to the gallery even though, as a top-level window, it has no common
    // parent to map through.
    return {window->grab().toImage(), window->mapToGlobal(QPoint(0, 0)) - gallery->mapToGlobal(QPoint(0, 0))};
}

QColor CentreOf(const QImage& image, QWidget* widget, QWidget* gallery, QPoint offset = QPoint())
{
    // The sample point is the widget centre plus offset, mapped into gallery coordinates, so it
    // can be read from the whole-gallery picture.
    const QPoint p = widget->mapTo(gallery, widget->rect().center() + offset);
    return image.pixelColor(p);
}

TEST_F(Gallery, EveryWidgetPaintsInTheKitStyle)
{
    ShowAndWait(&gallery);
    // Loading, validation and the eye click all happen after showing, so the grab captures states
    // changed on a live widget. qWait lets the resulting repaints run first.
    iconLoading->StartLoading();
    primaryLoading->StartLoading();
    warnEdit->SetContentVerificationFunction(RejectSpaces);
    QTest::mouseClick(ChildOfType<IconButton>(revealedPassword), Qt::LeftButton);
    QTest::qWait(150);

    QImage image = Grab(&gallery);
    std::vector<Floating> floating;

    // The completer pop-up of the validated combo box.
    verified->lineEdit()->setFocus();
    verified->lineEdit()->clear();
    QTest::keyClicks(verified->lineEdit(), "cam");
    QAbstractItemView* completerPopup = verified->completer()->popup();
    ASSERT_TRUE(completerPopup->isVisible());
    QTest::qWait(50);
    floating.push_back(GrabFloating(completerPopup, &gallery));
    completerPopup->hide();

    // The pop-up of the plain combo box, 4 px below it.
    combo->showPopup();
    // The view's parent is the frame that QComboBox shows as the pop-up, so grabbing it includes
    // the frame.
    QWidget* container = combo->view()->parentWidget();
    ASSERT_TRUE(container->isVisible());
    QTest::qWait(50);
    floating.push_back(GrabFloating(container, &gallery));
    combo->hidePopup();

    // The tool tip bubble of the eliding label.
    elided->ShowToolTip();
    ToolTip* tip = KitToolTipOf(elided);
    QTest::qWait(50);
    floating.push_back(GrabFloating(tip, &gallery));
    elided->HideToolTip();

    QPainter painter(&image);
    // The floating images are drawn in the order they were grabbed, so a later one covers an
    // earlier one where they overlap. end() finishes painting before the image is saved.
    for (const Floating& f : floating) {
        painter.drawImage(f.position, f.image);
    }
    painter.end();

    const QString out = QString::fromLocal8Bit(qgetenv("UI_KIT_GALLERY_PNG"));
    // UI_KIT_GALLERY_PNG wins when set; otherwise the picture goes to gallery.png under the
    // directory named by TARN_TEST_WORKDIR.
    const QString path =
        out.isEmpty() ? QString::fromLocal8Bit(qgetenv("TARN_TEST_WORKDIR")) + "/gallery.png" : out;
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();

    // What a person would check first: the colours of the kit.
    const QColor primaryColour = CentreOf(image, primary, &gallery, QPoint(-34, 0));
    EXPECT_GT(primaryColour.red(), 200);
    EXPECT_LT(primaryColour.blue(), 110) << "orange primary button";
    EXPECT_TRUE(Near(CentreOf(image, primaryLoading, &gallery, QPoint(-34, 0)), QColor("#BCBCBC")))
        << "loading primary button is grey";
    // Both verified boxes are sampled at the same offset from their centres, so only the
    // validation state separates light red from white.
    EXPECT_TRUE(Near(CentreOf(image, rejected, &gallery, QPoint(20, -9)), QColor(250, 228, 228), 20))
        << "rejected text: light red combo box";
    EXPECT_TRUE(Near(CentreOf(image, verified, &gallery, QPoint(20, -9)), Qt::white, 20));
    EXPECT_TRUE(Near(CentreOf(image, background, &gallery, QPoint(-70, -40)), QColor("#F2F1F0")));
    EXPECT_TRUE(Near(CentreOf(image, background, &gallery, QPoint(-45, -20)), Qt::white))
        << "named frameless window is white";
    // Point (10, 2) is near the left end of the bar, inside the part that a left-to-right bar at
    // 60 fills.
    EXPECT_TRUE(Near(image.pixelColor(progress->mapTo(&gallery, QPoint(10, 2))), QColor("#2DB772"), 20));
    EXPECT_TRUE(warnEdit->HasWarning());
    EXPECT_EQ(revealedPassword->echoMode(), QLineEdit::Normal);
    // One grab each for the completer pop-up, the combo box pop-up and the tool tip bubble.
    EXPECT_EQ(floating.size(), 3u);
}

}  // namespace

UI_KIT_TEST_MAIN()
