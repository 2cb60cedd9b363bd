// The map offset settings dialog against a private roscore with real publishers.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include <geometry_msgs/PointStamped.h>
#include <nav_msgs/Path.h>
#include <ros/ros.h>
#include <sensor_msgs/Image.h>
#include <std_msgs/String.h>
#include <tf2_msgs/TFMessage.h>
#include <visualization_msgs/Marker.h>

#include <rviz/frame_manager.h>
#include <rviz/visualization_manager.h>
#include <tf2_ros/buffer.h>
#include <tf2_ros/static_transform_broadcaster.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <rviz/tool_manager.h>
#include <rviz/viewport_mouse_event.h>

#include "offset_settings/offset_buttons.h"
#include "offset_settings/offset_settings_plugin.h"
#include "offset_settings/offset_settings_gui.h"
#include "offset_settings/tf_tree.h"
#include "offset_settings/tips.h"
#include "offset_settings/topic_tf_utility.h"
#include "offset_settings/topic_widgets.h"
#include "support/rviz_test_host.h"

namespace {

// Exercises the offset settings widgets against a live ROS master and rviz: topic name parsing,
// the topic list with its type combo, search box and header tick box, the tf frame tree, the whole
// dialog and the rviz tool that opens it. Suite fixtures keep publishers and a static broadcaster
// alive for the whole program, so later suites still see those topics and frames. Dialog tests
// locate their JSON file through the "tarnPath" parameter. They save by Ok or by Save in the close
// prompt, then count the PointStamped messages the dialog sends on TopicRefreshMap.
QStringList ComboItems(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i) {
        items << box.itemText(i);
    }
    return items;
}

// Real publishers of several types, kept for the whole program.
class OffsetTopics : public testing::Test {
protected:
    // The vector is allocated once and never freed, so the topics stay advertised on the master
    // for every later suite, the dialog tests included.
    static void SetUpTestSuite()
    {
        tarnview_test::EnsureRosAndQt();
        ros::NodeHandle node;
        // "/chatter" and "/tf" are there to show which topics the list leaves out or names
        // differently.
        publishers_ = new std::vector<ros::Publisher>{
            node.advertise<visualization_msgs::Marker>("/m", 1),
            node.advertise<nav_msgs::Path>("/route/path", 1),
            node.advertise<geometry_msgs::PointStamped>("/clicked", 1),
            node.advertise<sensor_msgs::Image>("/camera/image", 1),
            node.advertise<std_msgs::String>("/chatter", 1),
            node.advertise<tf2_msgs::TFMessage>("/tf", 1),
        };
    }

    // The button and header are deleted in TearDown while the combo, search box and list are
    // members, so each test starts from fresh widgets.
    void SetUp() override
    {
        searchButton_ = new QPushButton;
        header_ = new QCheckBox("Topic");
        list_.SetTypeComboBox(&typeBox_);
        list_.SetSearchBox(&searchBox_);
        list_.SetSearchButton(searchButton_);
        list_.SetTopicsCheckBox(header_);
        list_.InitTopicListConnection();
    }
    void TearDown() override
    {
        delete searchButton_;
        delete header_;
    }

    // Mirrors a page refresh: the file's topics go to both combo and list before either rebuilds,
    // and the cleared search text makes Refresh show every row.
    void RefreshWith(const QStringList& fileTopics)
    {
        typeBox_.SetTopics(fileTopics);
        list_.SetTopicStatus(fileTopics);
        typeBox_.Refresh();
        searchBox_.clear();
        list_.Refresh();
    }
    // Drives the list filter directly as well as setting the combo text.
    void ChooseType(const QString& type)
    {
        typeBox_.setCurrentText(type);
        list_.TypeFilter(type);
    }
    // Collects every row not Unchecked from the list's stored state, which also holds rows hidden
    // by a filter or search.
    QStringList Ticked()
    {
        QStringList ticked;
        for (const auto& entry : list_.GetTopicListCheckStatus()) {
            if (entry.second != Qt::Unchecked) {
                ticked << entry.first;
            }
        }
        return ticked;
    }

    static std::vector<ros::Publisher>* publishers_;
    TypeComboBox typeBox_;
    SearchBox searchBox_;
    TopicList list_;
    QPushButton* searchButton_ = nullptr;
    QCheckBox* header_ = nullptr;
};
std::vector<ros::Publisher>* OffsetTopics::publishers_ = nullptr;

// One leading slash is cut, and so is everything from the first '['. For example, "//a/b" gives
// "/a/b", "a/b[c[d]" gives "a/b" and "/" gives "".
TEST(OffsetTopicNames, ParseTopicCutsTypeAndOneSlash)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"/m[visualization_msgs/Marker]", "m"}, {"//a/b", "/a/b"}, {"tf", "tf"}, {"", ""}, {"/", ""},
        {"[x]", ""}, {"a/b[c[d]", "a/b"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TopicTfUtility::ParseTopic(c.first), c.second) << c.first.toStdString();
    }
}

TEST_F(OffsetTopics, FileTopicsUnknownCameraAndTfAreShownAsTheyMust)
{
    RefreshWith({"absent/topic", "camera/image", "tf", "m"});

    // The first two entries are fixed as "All" and "unknown"; the type names after them must be in
    // sorted order.
    const QStringList items = ComboItems(typeBox_);
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0], "All");
    EXPECT_EQ(items[1], "unknown");
    EXPECT_TRUE(items.contains("sensor_msgs/Image"));           // the file lists the camera
    EXPECT_TRUE(items.contains("visualization_msgs/Marker"));
    EXPECT_FALSE(items.contains("std_msgs/String"));            // not offsettable, not in the file
    EXPECT_FALSE(items.contains("tf2_msgs/TFMessage"));         // "/tf" is never listed by its type
    QStringList sorted = items.mid(2);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(items.mid(2), sorted);

    // A file topic with no publisher is listed as unknown, ticked and still editable.
    QCheckBox* absent = list_.RowCheckBox("absent/topic");
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(absent->text(), "absent/topic[unknown]");
    EXPECT_TRUE(absent->isChecked());
    EXPECT_TRUE(absent->isEnabled());

    // The camera is in the file, but its image type is not offsettable: it is shown unticked and
    // disabled with a tooltip.
    QCheckBox* camera = list_.RowCheckBox("camera/image");
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(camera->isChecked());
    EXPECT_FALSE(camera->isEnabled());
    EXPECT_EQ(camera->toolTip(), "Not 3D visualized data, so cannot be offset.");

    QCheckBox* tf = list_.RowCheckBox("tf");
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->text(), "tf[unknown]");
    EXPECT_TRUE(tf->isChecked());

    EXPECT_EQ(list_.RowCheckBox("chatter"), nullptr);
    ASSERT_NE(list_.RowCheckBox("m"), nullptr);
    EXPECT_EQ(list_.RowCheckBox("m")->text(), "m[visualization_msgs/Marker]");
    EXPECT_FALSE(list_.IsTopicModified());

    // Every offsettable row but "route/path" and "clicked" is ticked: the header is partial.
    EXPECT_EQ(header_->checkState(), Qt::PartiallyChecked);
    // Disabled rows are left out of the header's tick-all, so the camera stays unticked.
    header_->click();  // partial -> checked ticks every enabled row, never the camera
    EXPECT_TRUE(list_.RowCheckBox("route/path")->isChecked());
    EXPECT_FALSE(camera->isChecked());
    EXPECT_EQ(header_->checkState(), Qt::Checked);
    // Unticking everything drops the file's own topics, so the list now differs from the file.
    header_->click();
    EXPECT_FALSE(list_.RowCheckBox("m")->isChecked());
    EXPECT_EQ(header_->checkState(), Qt::Unchecked);
    EXPECT_TRUE(list_.IsTopicModified());
}

TEST_F(OffsetTopics, TicksSurviveTypeFilterAndSearch)
{
    RefreshWith({});
    EXPECT_EQ(header_->checkState(), Qt::Unchecked);
    list_.RowCheckBox("m")->setChecked(true);
    // The type filter removes the rows that don't match, so RowCheckBox returns null for "m" and
    // the header reflects only the visible "route/path".
    ChooseType("nav_msgs/Path");
    EXPECT_EQ(list_.RowCheckBox("m"), nullptr);
    ASSERT_NE(list_.RowCheckBox("route/path"), nullptr);
    EXPECT_EQ(header_->checkState(), Qt::Unchecked);
    list_.RowCheckBox("route/path")->setChecked(true);
    EXPECT_EQ(header_->checkState(), Qt::Checked);

    ChooseType("All");
    EXPECT_TRUE(list_.RowCheckBox("m")->isChecked());  // the first tick came back
    // The search matches row text such as "clicked[geometry_msgs/PointStamped]", so a type
    // fragment finds the topic.
    searchBox_.setText("Point");                        // found through the type in the row text
    searchButton_->click();
    ASSERT_NE(list_.RowCheckBox("clicked"), nullptr);
    EXPECT_EQ(list_.RowCheckBox("m"), nullptr);
    list_.RowCheckBox("clicked")->setChecked(true);
    EXPECT_TRUE(list_.IsTopicModified());

    searchBox_.setText("point");  // case-sensitive: nothing
    // Return in the search box runs the same search as the button.
    emit searchBox_.returnPressed();
    EXPECT_EQ(list_.count(), 0);
    EXPECT_EQ(header_->checkState(), Qt::Unchecked);

    // Ticks made under the filter and the search are all kept, listed in name order.
    EXPECT_EQ(Ticked(), QStringList({"clicked", "m", "route/path"}));
    EXPECT_TRUE(list_.IsTopicModified());
}

// "Modified" compares the ticks with the file's topics, so unticking and ticking back leaves no
// change.
TEST_F(OffsetTopics, UntickingAndTickingBackIsNoChange)
{
    RefreshWith({"m"});
    list_.RowCheckBox("m")->setChecked(false);
    EXPECT_TRUE(list_.IsTopicModified());
    ChooseType("unknown");
    EXPECT_TRUE(list_.IsTopicModified());  // the untick is kept while hidden
    ChooseType("All");
    EXPECT_FALSE(list_.RowCheckBox("m")->isChecked());
    list_.RowCheckBox("m")->setChecked(true);
    EXPECT_FALSE(list_.IsTopicModified());
}


// Identity transform; w = 1 makes the quaternion a unit one, where an all-zero rotation would not
// be.
geometry_msgs::TransformStamped Link(const std::string& parent, const std::string& child)
{
    geometry_msgs::TransformStamped t;
    t.header.frame_id = parent;
    t.child_frame_id = child;
    t.transform.rotation.w = 1.0;
    return t;
}

// rviz's own tf2 buffer, fed by a real static broadcaster: a chain R -> A -> B -> C with
// a second child D of A, and two frames X and Y named as each other's parent.
class OffsetTfTree : public testing::Test {
protected:
    // The broadcast is sent once for the program. SetUpTestSuite blocks until C, D and X are in
    // rviz's buffer; each frame name is listed once, so a sum of 3 means all three arrived.
    static void SetUpTestSuite()
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        broadcaster_ = new tf2_ros::StaticTransformBroadcaster;
        broadcaster_->sendTransform(std::vector<geometry_msgs::TransformStamped>{
            Link("R", "A"), Link("A", "B"), Link("B", "C"), Link("A", "D"), Link("X", "Y"), Link("Y", "X")});
        auto buffer = host.Manager()->getFrameManager()->getTF2BufferPtr();
        ASSERT_TRUE(host.WaitFor(
            [&] {
                std::vector<std::string> frames;
                buffer->_getFrameStrings(frames);
                return std::count(frames.begin(), frames.end(), "C") + std::count(frames.begin(), frames.end(), "D") +
                           std::count(frames.begin(), frames.end(), "X") == 3;
            },
            10000));
    }
    // The tree reads frames from the manager's tf2 buffer.
    void SetUp() override
    {
        tree_.SetDisplayContext(tarnview_test::RvizTestHost::Get().Manager());
        tree_.SetTfTreeStyle();
    }
    void RefreshWith(const QStringList& fileFrames)
    {
        tree_.SetTf(fileFrames);
        tree_.Refresh();
    }
    static tf2_ros::StaticTransformBroadcaster* broadcaster_;
    TfTree tree_;
};
tf2_ros::StaticTransformBroadcaster* OffsetTfTree::broadcaster_ = nullptr;

TEST_F(OffsetTfTree, TickingLocksTheLineAndCountersReleaseIt)
{
    RefreshWith({});
    ASSERT_NE(tree_.FrameItem("R"), nullptr);
    // A frame with no parent has no tick box and shows as a label.
    EXPECT_EQ(tree_.FrameCheckBox("R"), nullptr);  // a root is a label
    EXPECT_EQ(tree_.FrameItem("R")->parent(), nullptr);
    ASSERT_NE(tree_.FrameCheckBox("B"), nullptr);
    EXPECT_EQ(tree_.FrameItem("C")->parent(), tree_.FrameItem("B"));

    // Ticking B disables its parent A and its child C; the sibling branch D stays editable.
    tree_.FrameCheckBox("B")->setChecked(true);
    EXPECT_FALSE(tree_.FrameCheckBox("A")->isEnabled());
    EXPECT_FALSE(tree_.FrameCheckBox("C")->isEnabled());
    EXPECT_TRUE(tree_.FrameCheckBox("D")->isEnabled());
    EXPECT_TRUE(tree_.IsTfModified());
    tree_.FrameCheckBox("B")->setChecked(false);
    for (const char* frame : {"A", "B", "C", "D"}) {
        EXPECT_TRUE(tree_.FrameCheckBox(frame)->isEnabled()) << frame;
    }
    EXPECT_FALSE(tree_.IsTfModified());

    // Two ticked children of A: A stays locked until both are unticked.
    tree_.FrameCheckBox("B")->setChecked(true);
    tree_.FrameCheckBox("D")->setChecked(true);
    tree_.FrameCheckBox("D")->setChecked(false);
    EXPECT_FALSE(tree_.FrameCheckBox("A")->isEnabled());
    tree_.FrameCheckBox("B")->setChecked(false);
    EXPECT_TRUE(tree_.FrameCheckBox("A")->isEnabled());
}

TEST_F(OffsetTfTree, FileFramesAreTickedAndAbsentOnesKept)
{
    // B is ticked from the file, so nothing is modified yet. R is a root and gets no tick box. The
    // unknown "gone_frame" is added as a top-level row, ticked and editable.
    RefreshWith({"B", "R", "gone_frame"});
    EXPECT_TRUE(tree_.FrameCheckBox("B")->isChecked());
    EXPECT_FALSE(tree_.FrameCheckBox("A")->isEnabled());
    EXPECT_FALSE(tree_.FrameCheckBox("C")->isEnabled());
    TfTreeItemCheckBox* gone = tree_.FrameCheckBox("gone_frame");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(tree_.FrameItem("gone_frame")->parent(), nullptr);
    EXPECT_TRUE(gone->isChecked());
    EXPECT_TRUE(gone->isEnabled());
    EXPECT_FALSE(tree_.IsTfModified());

    std::vector<std::string> ticked;
    for (const auto& entry : tree_.GetTfTreeCheckStatus()) {
        if (entry.second == Qt::Checked) {
            ticked.push_back(entry.first);
        }
    }
    // Only frames with a tick box are reported as Checked, so the file's root R is not written
    // back.
    EXPECT_EQ(ticked, (std::vector<std::string>{"B", "gone_frame"}));  // the root R is dropped

    gone->setChecked(false);
    EXPECT_TRUE(tree_.IsTfModified());
    EXPECT_EQ(tree_.GetTfTreeCheckStatus()["gone_frame"], Qt::Unchecked);
}

TEST_F(OffsetTfTree, ParentCycleEndsWithLabels)
{
    // X and Y name each other as parent and neither reaches a root, so X ends as a parentless
    // label even though the file lists it.
    RefreshWith({"X"});
    ASSERT_NE(tree_.FrameItem("X"), nullptr);
    ASSERT_NE(tree_.FrameItem("Y"), nullptr);
    EXPECT_EQ(tree_.FrameItem("X")->parent(), nullptr);
    EXPECT_EQ(tree_.FrameCheckBox("X"), nullptr);
    EXPECT_EQ(tree_.GetTfTreeCheckStatus()["X"], Qt::Unchecked);
    // A second refresh clears the tree before rebuilding, so Y is still found once.
    RefreshWith({});  // refreshing again clears and rebuilds
    EXPECT_NE(tree_.FrameItem("Y"), nullptr);
}


// An unreadable or missing file gives an empty string, so comparisons against it fail by mismatch.
QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// The whole dialog with "tarnPath" naming a temporary installation root; the
// topics and frames of the fixtures above are on the master and in rviz's tf2.
class OffsetDialog : public testing::Test {
protected:
    // The subscriber counts every refresh message and clears allZero_ if any carries a sequence
    // number, frame id or non-zero point.
    void SetUp() override
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        ros::NodeHandle node;
        refresh_ = node.advertise<geometry_msgs::PointStamped>("TopicRefreshMap", 1);
        received_ = 0;
        subscriber_ = node.subscribe<geometry_msgs::PointStamped>(
            "TopicRefreshMap", 10, [this](const geometry_msgs::PointStamped::ConstPtr& message) {
                ++received_;
                allZero_ = allZero_ && message->header.seq == 0 && message->header.frame_id.empty() &&
                           message->point.x == 0.0 && message->point.y == 0.0 && message->point.z == 0.0;
            });
        // Waiting for the connection keeps the dialog's first message from being lost.
        ASSERT_TRUE(host.WaitFor([&] { return refresh_.getNumSubscribers() > 0; }, 5000));
        // The trailing slash lets the file path be built by plain concatenation.
        root_ = root_dir_.path() + "/";
        filePath_ = root_ + "config/map_offset_filter_setting.json";
        ASSERT_TRUE(QDir(root_).mkpath("config"));
        ros::param::set("tarnPath", root_.toStdString());
        // offsetY is removed, so the Y display falls back to 0.00 while X shows 4412345.67.
        ros::param::set("offsetX", 4412345.67);
        ros::param::del("offsetY");
    }
    void TearDown() override
    {
        delete gui_;
        ros::param::del("tarnPath");
        ros::param::del("offsetX");
    }
    // The dialog is built once per test; each call refreshes and shows it again, as reopening it
    // in rviz would.
    void Open()
    {
        if (gui_ == nullptr) {
            gui_ = new tarnview::OffsetSettingsGui;
            gui_->SetPublisher(refresh_);
            gui_->SetContext(tarnview_test::RvizTestHost::Get().Manager());
            gui_->Init();
            gui_->setWindowTitle("Offset Settings");
            gui_->setMinimumSize(500, 700);
        }
        gui_->RefreshPage();
        gui_->show();
        tarnview_test::RvizTestHost::Get().ProcessEvents(50);
    }
    void ChooseType(const QString& type)
    {
        gui_->GetTypeBox()->setCurrentText(type);
        gui_->GetTopicList()->TypeFilter(type);
    }
    bool WaitForMessages(int count)
    {
        return tarnview_test::RvizTestHost::Get().WaitFor([&] { return received_ >= count; }, 5000);
    }
    // Answers the next modal prompt with the given button once it is up.
    void AnswerPrompt(QMessageBox::StandardButton button)
    {
        // A zero-time shot fires when an event loop next runs, which is inside the prompt's modal
        // loop. It must therefore be queued before the call that opens the prompt.
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                box->button(button)->click();
            }
        });
    }

    QTemporaryDir root_dir_;
    QString root_;
    QString filePath_;
    ros::Publisher refresh_;
    ros::Subscriber subscriber_;
    int received_ = 0;
    bool allZero_ = true;
    tarnview::OffsetSettingsGui* gui_ = nullptr;
};

TEST_F(OffsetDialog, OkWritesEveryTickSortedAndAsksForReload)
{
    Open();
    EXPECT_EQ(gui_->GetXDisplay()->text(), "4412345.67");
    EXPECT_EQ(gui_->GetYDisplay()->text(), "0.00");
    EXPECT_FALSE(gui_->GetPathNotice()->isVisible());
    TopicList* list = gui_->GetTopicList();
    list->RowCheckBox("m")->setChecked(true);
    ChooseType("nav_msgs/Path");
    list->RowCheckBox("route/path")->setChecked(true);
    ChooseType("All");
    gui_->GetSearchBox()->setText("clicked");
    gui_->GetSearchButton()->click();
    list->RowCheckBox("clicked")->setChecked(true);
    gui_->GetTfTree()->FrameCheckBox("B")->setChecked(true);

    // Ok hides the dialog, writes the topics in name order with four-space indentation, then sends
    // one all-zero refresh message.
    gui_->GetOkButton()->click();
    EXPECT_FALSE(gui_->isVisible());
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_TRUE(allZero_);
    const QString expected =
        "{\n    \"topics\": [\n        \"clicked\",\n        \"m\",\n        \"route/path\"\n    ],\n"
        "    \"tf_child_frame_id\": [\n        \"B\"\n    ]\n}";
    EXPECT_EQ(ReadText(filePath_), expected);

    // The next opening shows the file; Ok without changes writes the same text again.
    Open();
    EXPECT_TRUE(gui_->GetTopicList()->RowCheckBox("route/path")->isChecked());
    EXPECT_TRUE(gui_->GetTfTree()->FrameCheckBox("B")->isChecked());
    EXPECT_FALSE(gui_->GetTopicList()->IsTopicModified());
    gui_->GetOkButton()->click();
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(ReadText(filePath_), expected);
    // The extra 200 ms of events shows that exactly one message came per Ok.
    tarnview_test::RvizTestHost::Get().ProcessEvents(200);
    EXPECT_EQ(received_, 2);
}

TEST_F(OffsetDialog, AbsentFileFrameSurvivesSaveAndNothingTickedGivesEmptyArrays)
{
    QFile file(filePath_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file's "/m" loses its slash and ticks row "m". "later_frame" is absent from tf2 yet
    // stays in the tree.
    file.write(R"({"topics": ["/m"], "tf_child_frame_id": ["later_frame"]})");
    file.close();
    Open();
    ASSERT_NE(gui_->GetTfTree()->FrameCheckBox("later_frame"), nullptr);
    gui_->GetOkButton()->click();
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_TRUE(ReadText(filePath_).contains("\"later_frame\""));
    Open();
    EXPECT_TRUE(gui_->GetTfTree()->FrameCheckBox("later_frame")->isChecked());
    gui_->GetTfTree()->FrameCheckBox("later_frame")->setChecked(false);
    gui_->GetTopicList()->RowCheckBox("m")->setChecked(false);
    gui_->GetOkButton()->click();
    ASSERT_TRUE(WaitForMessages(2));
    // With nothing ticked, both arrays are written empty.
    EXPECT_EQ(ReadText(filePath_), "{\n    \"topics\": [],\n    \"tf_child_frame_id\": []\n}");
}

TEST_F(OffsetDialog, FailedWriteWarnsAndSendsNothing)
{
    // With "config" removed, the write fails: a warning names the file, the dialog stays open and
    // no refresh message is sent.
    ASSERT_TRUE(QDir(root_ + "config").removeRecursively());
    Open();
    gui_->GetTopicList()->RowCheckBox("m")->setChecked(true);
    gui_->GetOkButton()->click();
    auto* warning = gui_->findChild<QMessageBox*>("offsetSaveWarning");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text().contains(filePath_));
    EXPECT_TRUE(gui_->isVisible());
    tarnview_test::RvizTestHost::Get().ProcessEvents(300);
    EXPECT_EQ(received_, 0);
    warning->close();
}

TEST_F(OffsetDialog, UnsetTarnPathDisablesOkAndWritesNothing)
{
    ros::param::del("tarnPath");
    Open();
    EXPECT_TRUE(gui_->GetPathNotice()->isVisible());
    EXPECT_EQ(gui_->GetPathNotice()->text(),
              "The data server has not set tarnPath; the offset settings cannot be saved.");
    EXPECT_FALSE(gui_->GetOkButton()->isEnabled());
    EXPECT_TRUE(gui_->GetRefreshButton()->isEnabled());
    EXPECT_FALSE(gui_->GetOkButton()->WriteJson());
    // Neither the root's file nor one relative to the current directory may be written.
    EXPECT_FALSE(QFile::exists("config/map_offset_filter_setting.json"));
    EXPECT_FALSE(QFile::exists(filePath_));
}

TEST_F(OffsetDialog, CloseButtonAsksAboutUnsavedChanges)
{
    Open();
    gui_->GetTopicList()->RowCheckBox("m")->setChecked(true);
    // Cancel in the prompt keeps the dialog open, Discard closes it without writing, and Save
    // writes and sends one message.
    AnswerPrompt(QMessageBox::Cancel);
    gui_->reject();
    EXPECT_TRUE(gui_->isVisible());
    EXPECT_FALSE(QFile::exists(filePath_));

    AnswerPrompt(QMessageBox::Discard);
    gui_->reject();
    EXPECT_FALSE(gui_->isVisible());
    EXPECT_FALSE(QFile::exists(filePath_));

    Open();
    gui_->GetTopicList()->RowCheckBox("m")->setChecked(true);
    AnswerPrompt(QMessageBox::Save);
    gui_->reject();
    EXPECT_FALSE(gui_->isVisible());
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_TRUE(ReadText(filePath_).contains("\"m\""));

    // The Cancel button closes without a prompt and keeps the saved file as it was.
    Open();  // Cancel never asks
    gui_->GetTopicList()->RowCheckBox("m")->setChecked(false);
    gui_->GetCancelButton()->click();
    EXPECT_FALSE(gui_->isVisible());
    EXPECT_TRUE(ReadText(filePath_).contains("\"m\""));
}

TEST_F(OffsetDialog, QuestionMarksShowTheirTipsWhileHovered)
{
    Open();
    const QList<CustomQLabel*> marks = gui_->findChildren<CustomQLabel*>();
    // The dialog has exactly three question-mark labels, and each has its own tip.
    ASSERT_EQ(marks.size(), 3);
    for (CustomQLabel* mark : marks) {
        ASSERT_NE(mark->Tips(), nullptr);
        EXPECT_FALSE(mark->Tips()->isVisible());
        // A tooltip help event shows the tip and a Leave event hides it.
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), mark->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(mark, &hover);
        EXPECT_TRUE(mark->Tips()->isVisible());
        EXPECT_FALSE(mark->Tips()->size().isEmpty());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(mark, &leave);
        EXPECT_FALSE(mark->Tips()->isVisible());
    }
    // A shown tip, for the record.
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), marks[1]->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(marks[1], &hover);
    tarnview_test::RvizTestHost::Get().ProcessEvents(200);
    tarnview_test::GrabWidgetToPng(gui_, tarnview_test::OutputPath("offset_settings_dialog.png"));
}


TEST(OffsetSettingsTool, ActivationShowsTheRefreshedDialogAndMouseReturnsToInteract)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    rviz::ToolManager* tools = host.Tools();
    // Created as rviz creates a tool; loading by class name is checked in the real rviz program.
    auto tool = std::make_unique<tarnview::OffsetSettingsPlugin>();
    tool->initialize(host.Manager());
    tarnview::OffsetSettingsPlugin* offsetTool = tool.get();
    ASSERT_NE(offsetTool, nullptr);
    tarnview::OffsetSettingsGui* gui = offsetTool->GetConfigurationGui();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->windowTitle(), "Offset Settings");
    EXPECT_EQ(gui->minimumSize(), QSize(500, 700));

    bool shownModal = false;
    int rows = 0;
    // activate blocks in the dialog's modal loop, so this timer reads its state, then presses
    // Cancel to let activate return.
    QTimer::singleShot(200, [&] {
        shownModal = gui->isVisible() && gui->isModal();
        rows = gui->GetTopicList()->count();
        gui->GetCancelButton()->click();
    });
    tool->activate();  // returns when the dialog has closed
    EXPECT_TRUE(shownModal);
    EXPECT_GT(rows, 0);
    EXPECT_FALSE(gui->isVisible());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    rviz::ViewportMouseEvent event(host.Panel(), nullptr, &press, 5, 5);
    // A press in the viewport ends the tool with a render request, and the default tool is then
    // Interact.
    EXPECT_EQ(tool->processMouseEvent(event), rviz::Tool::Render | rviz::Tool::Finished);
    ASSERT_NE(tools->getDefaultTool(), nullptr);
    EXPECT_EQ(tools->getDefaultTool()->getName(), "Interact");
}

}  // namespace
