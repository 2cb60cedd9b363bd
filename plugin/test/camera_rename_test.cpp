// The "Set Name" dialog on a real roscore: the alias table, its combo-box cells and
// their editor, the duplicate and length marks, saving and cancelling.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QStyleOption>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <custom/Video.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <ros/ros.h>

#include "qbx_vision/aliases/rename_table.h"
#include "qbx_vision/aliases/rename_table_delegate.h"
#include "qbx_vision/wall/topic_rename_dialog.h"
#include "support/recording_paint_device.h"
#include "support/rviz_test_host.h"
#include "ui_kit/combo_box_with_verification.h"
#include "ui_kit/label.h"
#include "ui_kit/primary_button.h"
#include "ui_kit/secondary_button.h"
#include "ui_kit/tool_tip.h"

using tarnview::RenameTableDelegate;
using tarnview::RenameTableModel;
using tarnview::TopicRenameDialog;

namespace {

// The warning text the delegate gives a cell whose alias another row also holds; the tests compare
// both Warnings() entries and ValidateInputText results against this exact string.
const QString kDuplicate = "Duplicate name.";
// The warning for an alias over the length bound; FileNamesTheStoreClears… writes a 31-character
// name, one past the 30 in the text, to raise it.
const QString kTooLong = "A custom name cannot exceed 30 characters.";

// An installation root named by "tarnPath", with or without its "config" directory, and
// camera topics advertised on the test's roscore.
class RenameFixture : public testing::Test {
protected:
    // Each test gets its own temporary installation root with "config" already made, so Write can
    // create the alias file there; tarnPath is given with a trailing "/".
    void SetUp() override
    {
        // ROS and the Qt application must be up before publishers are advertised or widgets are
        // built.
        tarnview_test::EnsureRosAndQt();
        // Stops the test at once if the temporary directory could not be created, since every
        // later path hangs on it.
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("config");
        ros::param::set("tarnPath", dir.path().toStdString() + "/");
        ros::NodeHandle handle;
        // The three camera topics are held as members so they stay advertised for the whole test;
        // with "old_cam" from the standard file they give the four rows the tests expect.
        cameraA = handle.advertise<custom::Video>("/cam_a", 1);
        cameraB = handle.advertise<custom::Video>("/cam_b", 1);
        cameraC = handle.advertise<custom::Video>("/cam_c", 1);
    }
    // Removing the parameter keeps one test's root, or the bare root some tests set, from reaching
    // the next test; QTemporaryDir removes the directory itself.
    void TearDown() override { ros::param::del("tarnPath"); }

    // Built from the fixture's directory rather than from tarnPath, so it names the dialog's file
    // only while tarnPath points at that directory.
    std::string FilePath() const { return dir.path().toStdString() + "/config/camera_topic_alias.json"; }
    void Write(const std::string& text) const
    {
        // std::ios::trunc makes a shorter text fully replace a longer earlier one, so no old bytes
        // stay at the end.
        std::ofstream out(FilePath(), std::ios::trunc);
        out << text;
    }
    std::string Read() const
    {
        // Reads the file byte for byte, so tests can check that Cancel, Escape or a disabled Save
        // left it exactly as it was.
        std::ifstream in(FilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    QTemporaryDir dir;
    ros::Publisher cameraA;
    ros::Publisher cameraB;
    ros::Publisher cameraC;
};

// cam_c is on the master and in the file; old_cam only in the file.
const char* const kStandardFile = R"({
    "topic_alias": {"cam_c": "Back", "old_cam": "Front"},
    "default_alias": ["Back", "Front", "Left", "Rear"]
})";

// Column 1 holds the alias only under EditRole; its DisplayRole is invalid, as the first test
// checks, so reading it any other way would give an empty string.
QString Alias(const RenameTableModel& model, int row)
{
    return model.data(model.index(row, 1), Qt::EditRole).toString();
}

// A built and shown dialog, freshly loaded.
struct OpenDialog {
    // Initialize, InitDisplayData and show run in that order, then 100 ms of events let the view
    // paint once, so warnings and the Save button have settled before a test looks at them.
    OpenDialog()
    {
        dialog.Initialize(nullptr);
        dialog.InitDisplayData();
        dialog.show();
        tarnview_test::ProcessEventsFor(100);
    }
    // Hiding on destruction keeps a dialog from staying on screen into the next block of the same
    // test.
    ~OpenDialog() { dialog.hide(); }

    RenameTableModel& Model() { return *dialog.TableModel(); }
    QModelIndex AliasIndex(int row) { return Model().index(row, 1); }

    // Opens the editor of a row's alias cell and types the text into it.
    ComboBoxWithVerification* Edit(int row, const QString& text)
    {
        // edit() opens the delegate's editor and indexWidget returns it; a null result means no
        // combo-box editor opened, and callers stop on it.
        dialog.TableView()->edit(AliasIndex(row));
        auto* editor = qobject_cast<ComboBoxWithVerification*>(dialog.TableView()->indexWidget(AliasIndex(row)));
        if (editor == nullptr) {
            return nullptr;
        }
        // Clearing first makes the typed text replace the current alias instead of adding to it;
        // an empty text leaves the field empty.
        editor->lineEdit()->clear();
        if (!text.isEmpty()) {
            QTest::keyClicks(editor->lineEdit(), text);
        }
        return editor;
    }
    // Commits and closes the open editor as the view does on Return.
    void Commit(ComboBoxWithVerification* editor)
    {
        // The completer popup is hidden so it does not hold the input; commitData then makes the
        // view write the editor's value into the model through the delegate, and closeEditor
        // removes the editor.
        RenameTableDelegate* delegate = dialog.TableDelegate();
        if (editor->completer() != nullptr) {
            editor->completer()->popup()->hide();
        }
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        // 50 ms of events lets the model reset and the repaint that follow a commit run before the
        // caller checks them.
        tarnview_test::ProcessEventsFor(50);
    }
    bool WaitPainted(const std::function<bool()>& condition)
    {
        // Asks the viewport for a repaint and then polls the condition for up to 3 s, returning
        // whether it became true in that time.
        dialog.TableView()->viewport()->update();
        return tarnview_test::WaitForCondition(condition, 3000);
    }

    TopicRenameDialog dialog;
};

// Reads a Qt resource as UTF-8 so it can be compared with an editor's styleSheet(); a path that
// cannot be opened gives an empty string.
QString KitStyle(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll().constData());
}

} // namespace

// Uses the model on its own, without dialog or view, to pin down rows, roles, headers and flags.
TEST_F(RenameFixture, ModelTableRowsRolesHeadersAndFlags)
{
    // InitConnection comes before InitRenameData, and the spy is attached before loading, so the
    // reset caused by loading is counted.
    Write(kStandardFile);
    RenameTableModel model;
    model.InitConnection();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.InitRenameData();
    EXPECT_GE(resets.count(), 1);

    // Master and file topics merged, in byte order of the keys.
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 2);
    // cam_a and cam_b come from the master only and so have no alias, cam_c is on both, and
    // old_cam comes only from the file.
    const QStringList keys {"cam_a", "cam_b", "cam_c", "old_cam"};
    const QStringList aliases {"", "", "Back", "Front"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(model.data(model.index(row, 0), Qt::DisplayRole).toString(), keys[row]);
        EXPECT_EQ(model.data(model.index(row, 0), Qt::EditRole).toString(), keys[row]);
        // The alias column gives no display text; its cell is drawn by the delegate.
        EXPECT_FALSE(model.data(model.index(row, 1), Qt::DisplayRole).isValid()) << row;
        EXPECT_EQ(Alias(model, row), aliases[row]);
        EXPECT_FALSE(model.data(model.index(row, 0), Qt::ToolTipRole).isValid());
    }
    // Row 4 is one past the last row and yields an invalid QVariant.
    EXPECT_FALSE(model.data(model.index(4, 0), Qt::DisplayRole).isValid());

    // Another role changes nothing and still reports success.
    EXPECT_TRUE(model.setData(model.index(2, 1), "Other", Qt::DisplayRole));
    EXPECT_EQ(Alias(model, 2), "Back");

    // A committed edit sets the alias of the row's topic and resets the model.
    const int before = resets.count();
    EXPECT_TRUE(model.setData(model.index(1, 1), "Left", Qt::EditRole));
    EXPECT_EQ(Alias(model, 1), "Left");
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "cam_b");
    EXPECT_EQ(resets.count(), before + 1);

    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Topics");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Custom Name");
    // Section 2 is past the two columns and yields an invalid QVariant.
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());

    // The topic column is enabled only, so it can be neither selected nor edited.
    EXPECT_EQ(model.flags(model.index(0, 0)), Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(model.index(0, 1)),
              Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
}

// Paints one cell into a recording device and checks the geometry of what was drawn, the editor's
// place, and the names the editor offers.
TEST_F(RenameFixture, CellGeometryEditorPlaceAndOfferedNames)
{
    Write(kStandardFile);
    RenameTableModel model;
    model.InitConnection();
    model.InitRenameData();
    RenameTableDelegate delegate;
    QSignalSpy paints(&delegate, &RenameTableDelegate::PaintComboBox);
    QSignalSpy icons(&delegate, &RenameTableDelegate::WarningIconShow);

    // A warned cell of 200 x 32 at 0, 0.
    delegate.SetFileWarnings({{2, kDuplicate}}, {});
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 32);
    tarnview_test::RecordingPaintDevice device(200, 32);
    {
        QPainter painter(&device);
        delegate.paint(&painter, option, model.index(2, 1));
    }
    EXPECT_EQ(paints.count(), 1);
    ASSERT_EQ(icons.count(), 1);
    const auto positions = icons.takeFirst().at(0).value<tarnview::WarningIconMap>();
    // The icon's x of 141 is 200 − 59, the same offset from the right edge that the hover test
    // below aims at.
    EXPECT_EQ(positions.at(2).first, QPoint(141, 7));
    EXPECT_EQ(positions.at(2).second, kDuplicate);

    // Counts the shapes whose mapped bounds are the frame (9, 5, 176, 20), inset from the 200 × 32
    // cell, and looks among them for the red pen and fill.
    int frames = 0;
    bool redFrame = false;
    bool image = false;
    for (const auto& record : device.Records()) {
        if (record.kind == tarnview_test::PaintRecord::Kind::Shape &&
            record.transform.map(record.path).boundingRect() == QRectF(9, 5, 176, 20)) {
            ++frames;
            if (record.pen.color() == QColor("#D92220") && record.brush.color() == QColor("#FAE4E4")) {
                redFrame = true;
            }
        }
        if (record.kind == tarnview_test::PaintRecord::Kind::Image) {
            EXPECT_EQ(record.transform.mapRect(record.target), QRectF(141, 7, 16, 16));
            image = true;
        }
    }
    EXPECT_EQ(frames, 2);  // the grey frame, then the red one over it
    EXPECT_TRUE(redFrame);
    EXPECT_TRUE(image);
    // One drop-down arrow, 16 wide at x 163, so it ends at 179, inside the frame's right edge at 9
    // + 176 = 185.
    const auto arrows = tarnview_test::FindPictures(device.Records(), ":/ui_kit_1_5/icons/combobox_drop_down_arrow.svg");
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_NEAR(arrows[0].target.x(), 163, 0.5);
    EXPECT_NEAR(arrows[0].target.y(), 9, 0.5);
    EXPECT_NEAR(arrows[0].target.width(), 16, 0.5);
    // The alias is drawn once, starting at x 15, six pixels inside the frame's left edge.
    const auto texts = tarnview_test::FindTexts(device.Records(), "Back");
    ASSERT_EQ(texts.size(), 1u);
    const QRectF box = tarnview_test::TextBox(texts[0]);
    EXPECT_NEAR(box.left(), 15, 0.5);
    EXPECT_NEAR(box.top(), 7, 1.0);

    // An alias longer than the text rectangle is cut at 15 + 120, not elided.
    {
        // The 31-character label is drawn by ComboBoxStyle alone; finding the whole string in the
        // records shows it was not replaced by an elided one.
        tarnview_test::RecordingPaintDevice device2(200, 32);
        QStyleOptionComboBox comboOption;
        comboOption.rect = QRect(0, 0, 200, 32);
        comboOption.currentText = "Side-Right Front-Medium Focus!!";
        tarnview::ComboBoxStyle style;
        QPainter painter(&device2);
        style.drawControl(QStyle::CE_ComboBoxLabel, &comboOption, &painter);
        painter.end();
        EXPECT_EQ(tarnview_test::FindTexts(device2.Records(), comboOption.currentText).size(), 1u);
    }

    // The editor sits at 8, 4 with 178 x 22.
    QWidget parent;
    // The editor sits one pixel outside the painted frame on every side: 8 = 9 − 1, 4 = 5 − 1, 178
    // = 176 + 2 and 22 = 20 + 2.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model.index(0, 1)));
    delegate.updateEditorGeometry(editor.get(), option, model.index(0, 1));
    EXPECT_EQ(editor->geometry(), QRect(8, 4, 178, 22));
    auto* combo = qobject_cast<ComboBoxWithVerification*>(editor.get());
    ASSERT_NE(combo, nullptr);
    // Five items: the empty first item, then the four "default_alias" names in file order.
    ASSERT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(0), "");
    EXPECT_EQ(combo->itemText(4), "Rear");

    // Offered names: none without "default_alias", the 34 built-in ones for an empty list.
    struct Case {
        const char* file;
        int items;
    };
    // Without "default_alias" only the empty item is offered; an empty list gives the 34 built-in
    // names after the empty item, 35 in all.
    for (const Case& item : {Case {R"({"topic_alias": {}})", 1}, Case {R"({"topic_alias": {}, "default_alias": []})", 35}}) {
        Write(item.file);
        RenameTableModel fresh;
        fresh.InitConnection();
        fresh.InitRenameData();
        std::unique_ptr<QWidget> names(delegate.createEditor(&parent, option, fresh.index(0, 1)));
        auto* box = qobject_cast<ComboBoxWithVerification*>(names.get());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->count(), item.items) << item.file;
        EXPECT_EQ(box->itemText(0), "");
        if (item.items == 35) {
            EXPECT_EQ(box->itemText(1), "Front-Left-Short Focus");
            EXPECT_EQ(box->itemText(34), "Rear-Right-Long Focus");
        }
    }
}

TEST_F(RenameFixture, DuplicateSequenceMarksBothRowsAndHoldsSave)
{
    Write(kStandardFile);
    OpenDialog open;
    TopicRenameDialog& dialog = open.dialog;
    ASSERT_EQ(open.Model().rowCount(), 4);
    // With the standard file nothing is marked at first, so Save becomes enabled after the first
    // paint.
    EXPECT_TRUE(open.WaitPainted([&] { return dialog.SaveButton()->isEnabled(); }));

    // Typing another row's alias: warning look and "Duplicate name." while typing.
    ComboBoxWithVerification* editor = open.Edit(0, "Back");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->styleSheet(), KitStyle(":/ui_kit_1_5/combobox/style/warning_combo_box.qss"));
    EXPECT_EQ(dialog.TableDelegate()->Warnings().at(0), kDuplicate);
    EXPECT_EQ(dialog.TableDelegate()->ValidateInputText("Back", open.AliasIndex(0)), kDuplicate);
    // An empty text validates to an empty warning: an empty alias is never counted as a duplicate.
    EXPECT_EQ(dialog.TableDelegate()->ValidateInputText("", open.AliasIndex(0)), "");
    EXPECT_EQ(editor->styleSheet(), KitStyle(":/ui_kit_1_5/combobox/style/warning_combo_box.qss"));
    // Clearing the field puts back the normal style, so the style follows each change of the text.
    editor->lineEdit()->clear();
    EXPECT_EQ(editor->styleSheet(), KitStyle(":/ui_kit_1_5/combobox/style/normal_combo_box.qss"));
    QTest::keyClicks(editor->lineEdit(), "Back");

    // Committed: both cells marked, Save disabled.
    open.Commit(editor);
    EXPECT_EQ(Alias(open.Model(), 0), "Back");
    EXPECT_TRUE(open.WaitPainted([&] { return !dialog.SaveButton()->isEnabled(); }));
    EXPECT_EQ(dialog.TableDelegate()->Warnings().at(0), kDuplicate);
    EXPECT_EQ(dialog.TableDelegate()->Warnings().at(2), kDuplicate);
    // Row 1 keeps an empty alias and stays unmarked.
    EXPECT_TRUE(dialog.TableDelegate()->Warnings().at(1).isEmpty());
    tarnview_test::ProcessEventsFor(100);
    // The screenshot is only checked to have been written.
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(&dialog, tarnview_test::OutputPath("rename_dialog_duplicate.png")));

    // The warning text shows over the icon of a marked row, not over an unmarked one.
    auto hover = [&](int row) {
        const QRect cell = dialog.TableView()->visualRect(open.AliasIndex(row));
        const QPoint icon(cell.x() + cell.width() - 59 + 8, cell.y() + 7 + 8);
        QMouseEvent move(QEvent::MouseMove, icon, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.TableView()->viewport(), &move);
        auto* tip = dialog.TableView()->HoverLabel()->findChild<ToolTip*>();
        return tip != nullptr && tip->isVisible();
    };
    EXPECT_TRUE(hover(2));
    EXPECT_FALSE(hover(1));
    // Leaving the viewport hides the tip; the check after it assumes hover(2) created the ToolTip
    // child.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dialog.TableView()->viewport(), &leave);
    EXPECT_FALSE(dialog.TableView()->HoverLabel()->findChild<ToolTip*>()->isVisible());

    // Renaming one of the two clears both marks and enables Save.
    editor = open.Edit(2, "Rear");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->styleSheet(), KitStyle(":/ui_kit_1_5/combobox/style/normal_combo_box.qss"));
    open.Commit(editor);
    EXPECT_TRUE(open.WaitPainted([&] { return dialog.SaveButton()->isEnabled(); }));
    EXPECT_TRUE(dialog.TableDelegate()->Warnings().at(0).isEmpty());
    EXPECT_TRUE(dialog.TableDelegate()->Warnings().at(2).isEmpty());

    // Choosing the empty first item and committing clears the alias; empty never warns.
    editor = open.Edit(0, "");
    ASSERT_NE(editor, nullptr);
    editor->setCurrentIndex(0);
    EXPECT_TRUE(dialog.TableDelegate()->Warnings().at(0).isEmpty());
    open.Commit(editor);
    EXPECT_EQ(Alias(open.Model(), 0), "");
}

TEST_F(RenameFixture, SaveWritesCancelDoesNotAndFailedWriteKeepsTheDialog)
{
    Write(kStandardFile);
    {
        OpenDialog open;
        TopicRenameDialog& dialog = open.dialog;
        EXPECT_TRUE(open.WaitPainted([&] { return dialog.SaveButton()->isEnabled(); }));
        // The editor returned by Edit is passed on unchecked here.
        open.Commit(open.Edit(0, "Left"));
        QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
        // Save accepts the dialog and hides it.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
    const std::string saved = Read();
    // The positions of the two keys show that "topic_alias" is written before "default_alias".
    EXPECT_LT(saved.find("\"topic_alias\""), saved.find("\"default_alias\""));
    rapidjson::Document document;
    document.Parse(saved.c_str());
    ASSERT_TRUE(document.IsObject());
    const auto& aliases = document["topic_alias"];
    EXPECT_STREQ(aliases["cam_a"].GetString(), "Left");
    // Every row is written, even one with an empty alias.
    EXPECT_STREQ(aliases["cam_b"].GetString(), "");
    EXPECT_STREQ(aliases["cam_c"].GetString(), "Back");
    EXPECT_STREQ(aliases["old_cam"].GetString(), "Front");  // file-only topics are kept
    // The four offered names are written back unchanged.
    EXPECT_EQ(document["default_alias"].Size(), 4u);

    // Cancel writes nothing; the next opening shows the file's names.
    {
        OpenDialog open;
        TopicRenameDialog& dialog = open.dialog;
        open.Commit(open.Edit(1, "Right"));
        EXPECT_EQ(Alias(open.Model(), 1), "Right");
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(Read(), saved);
        // Reloading after Cancel shows the file: row 1 is empty again, and row 0 keeps "Left" from
        // the earlier Save.
        dialog.InitDisplayData();
        EXPECT_EQ(Alias(open.Model(), 1), "");
        EXPECT_EQ(Alias(open.Model(), 0), "Left");
        // Escape rejects as well.
        dialog.show();
        open.Commit(open.Edit(1, "Right"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(Read(), saved);
    }

    // An installation root without "config": the write fails, the dialog stays open and says so.
    QTemporaryDir bare;
    // Points tarnPath at a root with no "config" directory; the fixture's TearDown still removes
    // the parameter.
    ros::param::set("tarnPath", bare.path().toStdString() + "/");
    {
        OpenDialog open;
        TopicRenameDialog& dialog = open.dialog;
        EXPECT_TRUE(open.WaitPainted([&] { return dialog.SaveButton()->isEnabled(); }));
        open.Commit(open.Edit(0, "Left"));
        QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.SaveFailureLabel()->isVisible());
        EXPECT_TRUE(dialog.SaveFailureLabel()->text().contains("camera_topic_alias.json"));
        EXPECT_EQ(Alias(open.Model(), 0), "Left");
        // A failed Save creates no "config" directory.
        EXPECT_FALSE(QFileInfo::exists(bare.path() + "/config"));
    }
}

TEST_F(RenameFixture, FileNamesTheStoreClearsAreShownMarkedAndNeverErased)
{
    // 31 characters, one past the 30 allowed.
    const std::string longName(31, 'x');
    // cam_a and cam_b share "Same", and cam_c gets the long name, so three rows are marked as the
    // dialog opens.
    const std::string file = R"({"topic_alias": {"cam_a": "Same", "cam_b": "Same", "cam_c": ")" + longName +
                             R"("}, "default_alias": ["Same"]})";
    Write(file);
    OpenDialog open;
    TopicRenameDialog& dialog = open.dialog;
    // The model shows the names from the file as they are, even the marked ones.
    EXPECT_EQ(Alias(open.Model(), 0), "Same");
    EXPECT_EQ(Alias(open.Model(), 1), "Same");
    EXPECT_EQ(Alias(open.Model(), 2), QString::fromStdString(longName));
    EXPECT_TRUE(open.WaitPainted([&] { return !dialog.SaveButton()->isEnabled(); }));
    tarnview_test::ProcessEventsFor(100);
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());
    EXPECT_EQ(dialog.TableDelegate()->Warnings().at(0), kDuplicate);
    EXPECT_EQ(dialog.TableDelegate()->Warnings().at(1), kDuplicate);
    EXPECT_EQ(dialog.TableDelegate()->Warnings().at(2), kTooLong);
    // Clicking a disabled Save does nothing, so the file stays byte for byte as written.
    QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
    EXPECT_EQ(Read(), file);

    // Every other user of the store still treats them as no alias.
    tarnview::RenameData store;
    store.ReadAliasFromFile();
    EXPECT_EQ(store.topicAlias["cam_a"], "");
    EXPECT_EQ(store.topicAlias["cam_c"], "");

    // Resolving both duplicates and the long name lets Save write.
    open.Commit(open.Edit(0, "Left"));
    EXPECT_TRUE(open.WaitPainted([&] { return dialog.TableDelegate()->Warnings().at(1).isEmpty(); }));
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());
    open.Commit(open.Edit(2, "Long"));
    EXPECT_TRUE(open.WaitPainted([&] { return dialog.SaveButton()->isEnabled(); }));
    QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
    // After the save cam_b keeps "Same", which is now unique, and the store reads it back.
    store.ReadAliasFromFile();
    EXPECT_EQ(store.topicAlias["cam_a"], "Left");
    EXPECT_EQ(store.topicAlias["cam_b"], "Same");
    EXPECT_EQ(store.topicAlias["cam_c"], "Long");
}

TEST_F(RenameFixture, IdleDialogPaintsAHandfulOfTimes)
{
    Write(kStandardFile);
    OpenDialog open;
    // 300 ms let the opening paints pass before counting starts, so only idle paints are counted.
    tarnview_test::ProcessEventsFor(300);
    int paints = 0;
    // Each PaintComboBox emission counts as one cell paint; fewer than 40 in an idle second is
    // required.
    QObject::connect(open.dialog.TableDelegate(), &RenameTableDelegate::PaintComboBox, [&paints] { ++paints; });
    tarnview_test::ProcessEventsFor(1000);
    EXPECT_LT(paints, 40);
}

int main(int argc, char** argv)
{
    // InitGoogleTest runs first so it takes its own flags out of argv before ROS and Qt start
    // under the node name given here.
    testing::InitGoogleTest(&argc, argv);
    tarnview_test::EnsureRosAndQt("camera_rename_test");
    return RUN_ALL_TESTS();
}
