// The "Show in Panel" dialog under the harness's display and roscore, with real publishers
// of Imu, Odometry, MarkerArray, ObjectArray and RoadInfo in a child process: resources,
// the row delegate's pixels, header, search dialog and empty page, the selection page's
// reactions, and the controller's lists and signals.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <custom/ObjectArray.h>
#include <custom/RoadInfo.h>
#include <nav_msgs/Odometry.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <sensor_msgs/Imu.h>
#include <visualization_msgs/MarkerArray.h>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/data/msg_record_struct.h"
#include "msg_viewer_panel/data/msg_subscriber.h"
#include "msg_viewer_panel/definition/msg_definition_delegate.h"
#include "msg_viewer_panel/definition/msg_definition_filter_model.h"
#include "msg_viewer_panel/definition/msg_definition_header.h"
#include "msg_viewer_panel/definition/msg_definition_model_mgr.h"
#include "msg_viewer_panel/definition/msg_definition_widget.h"
#include "msg_viewer_panel/definition/msg_empty_widget.h"
#include "msg_viewer_panel/definition/msg_search_dialog.h"
#include "msg_viewer_panel/definition/msg_select_widget.h"
#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/rviz_test_host.h"

using namespace tarnview;

namespace {

// Process id of the forked publisher; stays -1 until SetUp forks, and is 0 inside the child
// itself.
pid_t g_child = -1;
// Stop pipe: the child polls the read end and the parent keeps only the write end, so closing that
// end in TearDown is the signal for the child to exit.
int g_stop[2] = {-1, -1};

// The publishers: one message of each type on its topic at 20 Hz until the pipe closes.
[[noreturn]] void RunPublishers()
{
    // The child drops its inherited copy of the write end; while any writer stays open the read
    // end never reports hang-up, so the parent's close could not stop it.
    close(g_stop[1]);
    int argc = 0;
    // No arguments are passed, and NoSigintHandler keeps roscpp from installing its own SIGINT
    // handler in the child.
    ros::init(argc, nullptr, "msg_definition_publishers", ros::init_options::NoSigintHandler);
    ros::NodeHandle handle;
    ros::Publisher imu = handle.advertise<sensor_msgs::Imu>("/imu", 10);
    ros::Publisher odom = handle.advertise<nav_msgs::Odometry>("/odom", 10);
    ros::Publisher markers = handle.advertise<visualization_msgs::MarkerArray>("/markers", 10);
    ros::Publisher objects = handle.advertise<custom::ObjectArray>("/objects", 10);
    ros::Publisher road = handle.advertise<custom::RoadInfo>("/road", 10);
    visualization_msgs::MarkerArray markerArray;
    // Each MarkerArray carries two default markers and each ObjectArray three default objects, so
    // both array topics publish non-empty arrays.
    markerArray.markers.resize(2);
    custom::ObjectArray objectArray;
    objectArray.objectList.resize(3);
    // Counter written into the Imu header's seq, starting at 1 for the first message, so
    // consecutive Imu messages differ; the test that checks a topic is parsed once relies on this.
    uint32_t tick = 0;
    for (;;) {
        // Waits up to 50 ms on the read end, which sets the 20 Hz rate; poll returns a positive
        // count once the parent closes its end (hang-up) and -1 on error, and both end the loop.
        pollfd stop {g_stop[0], POLLIN, 0};
        if (poll(&stop, 1, 50) != 0) {
            // _exit skips atexit handlers and static destructors copied from the parent, such as
            // gtest's, so the child tears down nothing that belongs to the parent.
            _exit(0);
        }
        sensor_msgs::Imu imuMessage;
        imuMessage.header.seq = ++tick;
        imu.publish(imuMessage);
        odom.publish(nav_msgs::Odometry());
        markers.publish(markerArray);
        objects.publish(objectArray);
        road.publish(custom::RoadInfo());
    }
}

// Starts the publisher child before the parent initialises ROS and Qt, so the child inherits
// neither; TearDown reverses the steps in order.
class RosEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // An ASSERT in an environment's SetUp only returns from SetUp, so a failed pipe or fork
        // skips the remaining steps.
        ASSERT_EQ(0, pipe(g_stop));
        g_child = fork();
        ASSERT_GE(g_child, 0);
        if (g_child == 0) {
            // Never returns, so the child never runs the parent's remaining setup or any test.
            RunPublishers();
        }
        // The parent keeps only the write end, which is the one TearDown closes.
        close(g_stop[0]);
        tarnview_test::EnsureRosAndQt("msg_definition_dialog_test");
    }
    void TearDown() override
    {
        // Closing the last write end makes the child's poll report hang-up within about 50 ms.
        close(g_stop[1]);
        if (g_child > 0) {
            // Reaps the child so it is fully gone before ROS shuts down.
            waitpid(g_child, nullptr, 0);
        }
        // Shuts down the parent's ROS node only after the publishers have exited.
        ros::shutdown();
    }
};

// Registers the environment during static initialisation, before main runs the tests; gtest takes
// ownership of the pointer and the constant itself is never read.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new RosEnvironment);

// Serves the global callback queue and Qt's events, as rviz's GUI thread does, until condition holds.
bool Spin(const std::function<bool()>& condition, int milliseconds = 15000)
{
    // Each pass serves ROS callbacks for up to 5 ms and Qt events for up to 5 ms, then tests the
    // condition; a condition that is always false turns this into a pumped wait of the given
    // length.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        ros::getGlobalCallbackQueue()->callAvailable(ros::WallDuration(0.005));
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (condition()) {
            return true;
        }
    }
    // One final check after the deadline, so a condition that became true during the last pass is
    // still reported.
    return condition();
}

using LogCapture = tarnview_test::CoutCapture;

// The five topics the child publishes, in sorted order; also the pool the random test opens topics
// from.
const QStringList kTopics = {"/imu", "/markers", "/objects", "/odom", "/road"};

QString Name(const QModelIndex& index)
{
    // Tree rows store a JSON object under EditRole; a row without a "name" key yields an empty
    // string.
    return index.data(Qt::EditRole).toJsonObject().value("name").toString();
}

DefinitionCheckState State(const QModelIndex& index)
{
    // The raw integer in DefinitionCheckStateRole, cast to the enum without a range check.
    return static_cast<DefinitionCheckState>(index.data(DefinitionCheckStateRole).toInt());
}

// The dialog of one message viewer panel, opened and showing the published topics.
struct Dialog {
    // Owned by the fixture; page and mgr below point into it and are not owned.
    MsgDefinitionWidget widget;
    MsgSelectWidget* page = nullptr;
    MsgDefinitionModelMgr* mgr = nullptr;

    Dialog()
    {
        // Initialize runs before the getters, so page and mgr are read from an initialised widget.
        widget.Initialize(nullptr);
        page = widget.GetSelectWidget();
        mgr = widget.GetModelMgr();
    }
    // Closing in the destructor means no test leaves its dialog open for the next one.
    ~Dialog() { widget.CloseDefinitionDialog(); }

    QSortFilterProxyModel* Topics() const { return page->GetTopicFilterModel(); }
    MsgDefinitionFilterModel* Fields() const { return page->GetFieldFilterModel(); }
    QModelIndex Topic(const QString& name) const
    {
        // Linear scan over the proxy's top-level rows; a topic that is filtered out by a topic
        // search or not yet discovered yields an invalid index.
        for (int row = 0; row < Topics()->rowCount(); ++row) {
            if (Name(Topics()->index(row, 0)) == name) {
                return Topics()->index(row, 0);
            }
        }
        return QModelIndex();
    }
    bool HasAllTopics() const
    {
        for (const QString& topic : kTopics) {
            if (!Topic(topic).isValid()) {
                return false;
            }
        }
        return true;
    }
    QModelIndex Field(const std::string& fullName) const
    {
        // Depth-first search over the filtered field tree, matching the JSON "fullname"; only rows
        // that pass the current field search are visited, and the result is an invalid index if
        // none matches.
        QModelIndex found;
        // A std::function is needed because the lambda calls itself.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            // The loop condition stops every level once a match has been found, so the first match
            // in depth-first order is returned.
            for (int row = 0; row < Fields()->rowCount(parent) && !found.isValid(); ++row) {
                const QModelIndex index = Fields()->index(row, 0, parent);
                if (index.data(Qt::EditRole).toJsonObject().value("fullname").toString().toStdString() == fullName) {
                    found = index;
                }
                walk(index);
            }
        };
        walk(QModelIndex());
        return found;
    }
    // A row of the topic tree clicked: it becomes the current topic.
    void Open(const QString& topic) { page->GetTopicTree()->setCurrentIndex(Topic(topic)); }
    // A check box clicked: the tree's delegate writes the toggled state through the model.
    void Click(const QModelIndex& index)
    {
        // Anything other than Checked, including PartiallyChecked, counts as unchecked and is
        // toggled to Checked.
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // QModelIndex only hands out a const model, so the cast is needed to call setData the way
        // the view's delegate would.
        const_cast<QAbstractItemModel*>(index.model())->setData(index, checked ? Qt::Unchecked : Qt::Checked,
                                                                Qt::CheckStateRole);
    }
    void ClickField(const std::string& fullName) { Click(Field(fullName)); }
    std::string Caption(MsgDefinitionHeader* header) const
    {
        // The header's caption is the text of its child label named "nameLabel".
        return header->findChild<QLabel*>("nameLabel")->text().toStdString();
    }
    // Runs a search through the search dialog opened by the header's button.
    void Search(MsgDefinitionHeader* header, const QString& keyword)
    {
        // Clicking the header's icon button does not return until the search dialog closes, so the
        // keyword entry and the search click are queued on a zero timer that fires inside that
        // dialog's event loop.
        QTimer::singleShot(0, [this, keyword] {
            MsgSearchDialog* dialog = page->GetSearchDialog();
            // This ASSERT leaves only the lambda, not the calling test.
            ASSERT_NE(nullptr, dialog);
            dialog->GetSearchEdit()->setText(keyword);
            dialog->GetSearchBtn()->click();
        });
        header->GetIconButton()->click();
        // A short pumped wait after the dialog has closed lets queued work finish before the
        // caller checks the results.
        Spin([] { return false; }, 20);
    }
};

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size check comes first so text.size() - end.size() cannot wrap around when text is
    // shorter than end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int SearchDialogsAlive()
{
    int count = 0;
    // Counts every MsgSearchDialog that still exists, hidden or not, so a dialog waiting for
    // deferred deletion still counts until events have been processed.
    for (QWidget* widget : QApplication::allWidgets()) {
        count += qobject_cast<MsgSearchDialog*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Resources, delegate, header, search dialog, empty page

TEST(MsgDefinitionResources, EveryPathOpens)
{
    // Called without a name; the global environment has already initialised ROS and Qt by this
    // point.
    tarnview_test::EnsureRosAndQt();
    QFile sheet(":/definitionqrc/qss/msg_definition_main.qss");
    ASSERT_TRUE(sheet.open(QFile::ReadOnly));
    const QString text = QString::fromLatin1(sheet.readAll());
    // The selectors are only looked up as plain text in the style sheet, not applied.
    for (const char* selector : {"QWidget#MsgSelectWidget", "QPushButton#iconBtn[search=\"true\"]",
                                 "QTreeView#topicTree:item", "QDialog#MsgSearchDialog", "QWidget#fieldHeader"}) {
        EXPECT_TRUE(text.contains(selector)) << selector;
    }
    const std::map<QString, QSize> images = {
        {"checked.png", {16, 16}},     {"unchecked.png", {16, 16}},    {"half_checked.png", {16, 16}},
        {"filternormal.png", {16, 16}}, {"filterclick.png", {16, 16}},  {"right-normal.png", {16, 16}},
        {"right-click.png", {16, 16}},  {"down-normal.png", {16, 16}},  {"down-click.png", {16, 16}},
        {"close.png", {16, 16}},        {"search.png", {16, 16}},       {"empty.png", {135, 112}},
    };
    for (const auto& image : images) {
        // Each image must load under both spellings of the resource prefix; an image that fails to
        // load is null with size 0×0 and fails the comparison.
        for (const QString& prefix : {QString(":image/"), QString(":/image/")}) {
            const QImage loaded(prefix + image.first);
            EXPECT_EQ(image.second, loaded.size()) << (prefix + image.first).toStdString();
        }
    }
}

namespace {

// Remembers where the base placed the check box of the last row.
class ProbeDelegate : public MsgDefinitionDelegate {
public:
    // The topicTree flag is passed to the base delegate and selects the topic-tree drawing
    // variant.
    ProbeDelegate(bool topicTree, const char* name) : MsgDefinitionDelegate(nullptr, topicTree)
    {
        setObjectName(name);
    }
    // Mutable because drawCheck is const; it holds the rect from the most recent paint.
    mutable QRect box;

protected:
    void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   Qt::CheckState state) const override
    {
        // Records the rect the base asked for, then draws exactly as the base would.
        box = rect;
        MsgDefinitionDelegate::drawCheck(painter, option, rect, state);
    }
};

QImage PaintRow(const MsgDefinitionDelegate& delegate, const QString& name, int state, bool selected = false)
{
    // Each call builds a one-row model on its own, so no state carries over between paints.
    QStandardItemModel model;
    auto* item = new QStandardItem();
    QJsonObject object;
    object.insert("name", name);
    object.insert("type", "[float64]");
    item->setData(object, Qt::EditRole);
    item->setCheckable(true);
    // The check state is taken from state modulo 7, so MapState always receives a value from 0 to
    // 6, while the unreduced state goes into DefinitionCheckStateRole; a state of 7 therefore
    // pairs the Qt check state of 0 with a custom role of 7.
    item->setData(MsgDefinitionModelMgr::MapState(static_cast<DefinitionCheckState>(state % 7)), Qt::CheckStateRole);
    item->setData(state, DefinitionCheckStateRole);
    model.appendRow(item);
    // 400 by 28 pixels, the row height sizeHint reports, on white, so untouched pixels read back
    // as pure white.
    QImage image(400, 28, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 28);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    // The indicator feature is set so the delegate treats the row as having a check box.
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    delegate.paint(&painter, option, model.index(0, 0));
    // The painter is ended before the image is returned, so all drawing is flushed into it.
    painter.end();
    return image;
}

bool IsColor(const QImage& image, int x, int y, const QColor& color)
{
    return QColor(image.pixel(x, y)) == color;
}

// The right-most column holding text-coloured (dark) pixels.
int RightmostDark(const QImage& image)
{
    // Columns before x = 40 are skipped so the check box is not mistaken for text; a pixel counts
    // as dark when all three channels are below 120, and -1 means no dark pixel was found.
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 40; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() < 120 && c.green() < 120 && c.blue() < 120) {
                right = std::max(right, x);
            }
        }
    }
    return right;
}

}  // namespace

TEST(MsgDefinitionDelegate, DisabledLooksOffsetsAndElision)
{
    tarnview_test::EnsureRosAndQt();
    ProbeDelegate field(false, "fieldDelegate");
    ProbeDelegate topic(true, "topicDelegate");
    // The height is 28 even for an empty option and an invalid index.
    EXPECT_EQ(28, field.sizeHint(QStyleOptionViewItem(), QModelIndex()).height());

    const QImage disabledUnchecked = PaintRow(field, "x", DisabledUnchecked);
    // The box rect is taken from the probe after painting a field-tree row, and later rows are
    // measured against it.
    const QRect box = field.box;
    ASSERT_FALSE(box.isEmpty());
    // Disabled and unchecked: a light fill at the box centre and a grey pixel at its left edge.
    EXPECT_TRUE(IsColor(disabledUnchecked, box.center().x(), box.center().y(), QColor(237, 234, 229)));
    EXPECT_TRUE(IsColor(disabledUnchecked, box.left(), box.center().y(), QColor(194, 194, 194)));

    const QImage disabledChecked = PaintRow(field, "x", DisabledChecked);
    bool border = false;
    // The grey is searched within one pixel on either side of the left edge, which tolerates where
    // the frame's pen falls.
    for (int x = box.left() - 1; x <= box.left() + 1; ++x) {
        border = border || IsColor(disabledChecked, x, box.center().y(), QColor(194, 194, 194));
    }
    EXPECT_TRUE(border) << "a grey 2-pixel frame";

    // The topic tree's box sits 4 pixels further right.
    const QImage topicRow = PaintRow(topic, "x", DisabledUnchecked);
    // The topic delegate passes drawCheck the same rect as the field delegate; only the pixels
    // land 4 to the right.
    EXPECT_EQ(box, topic.box);
    EXPECT_TRUE(IsColor(topicRow, box.left() + 4, box.center().y(), QColor(194, 194, 194)));
    // With the shift, the unshifted left edge is no longer grey.
    EXPECT_FALSE(IsColor(topicRow, box.left(), box.center().y(), QColor(194, 194, 194)));
    EXPECT_TRUE(IsColor(topicRow, box.right() + 4 - 1, box.center().y(), QColor(237, 234, 229)));
    // Selected: the light orange background and the box again over it.
    const QImage selected = PaintRow(topic, "x", DisabledUnchecked, true);
    // The point (390, 14) is far from the box, so it shows the selection background alone.
    EXPECT_TRUE(IsColor(selected, 390, 14, QColor(255, 207, 179)));
    // A point inside the shifted box, checked to show the box is still drawn on top of the
    // selection colour.
    EXPECT_TRUE(IsColor(selected, 3 + 4 + 8, 6 + 8, QColor(237, 234, 229)));

    // A state outside 0 to 6 draws no box: the row looks as with no check state at all.
    const QImage unknown = PaintRow(field, "x", 7);
    const QImage normal = PaintRow(field, "x", Unchecked);
    bool boxDrawn = false;
    bool nothingDrawn = true;
    for (int x = box.left(); x <= box.right(); ++x) {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            // The normal row must change at least one pixel in the box, while the state-7 row must
            // leave every box pixel white.
            boxDrawn = boxDrawn || normal.pixel(x, y) != qRgb(255, 255, 255);
            nothingDrawn = nothingDrawn && unknown.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_TRUE(boxDrawn);
    EXPECT_TRUE(nothingDrawn);

    // A name crossing x = 334 is elided to 264 pixels from the indent (24 in the field tree).
    const QImage shortName = PaintRow(field, "shortName", Unchecked);
    const QImage longName = PaintRow(field, QString(80, 'W'), Unchecked);
    // A short name ends well before x = 200, so it is never elided.
    EXPECT_LT(RightmostDark(shortName), 200);
    EXPECT_LE(RightmostDark(longName), 24 + 264);
    // The lower bound shows the long name is shortened rather than dropped; the upper bound shows
    // it stops at the elision width.
    EXPECT_GE(RightmostDark(longName), 24 + 200);
}

TEST(MsgDefinitionHeader, SizesNamesAndButton)
{
    tarnview_test::EnsureRosAndQt();
    MsgDefinitionHeader header;
    // The name given here goes to the icon button's parent widget, while the header keeps its own
    // object name; "fieldHeader" is one of the selectors the style sheet test looks for.
    header.SetHeaderObjectName("fieldHeader");
    header.SetHeaderText(QString(200, 'x'));
    // A 200-character caption does not widen the header: it keeps a fixed size of 350 by 27.
    EXPECT_EQ(QSize(350, 27), header.size());
    EXPECT_EQ(QSize(350, 27), header.minimumSize());
    EXPECT_EQ(QSize(350, 27), header.maximumSize());
    EXPECT_EQ("MsgDefinitionHead", header.objectName().toStdString());
    ASSERT_NE(nullptr, header.GetIconButton()->parentWidget());
    EXPECT_EQ("fieldHeader", header.GetIconButton()->parentWidget()->objectName().toStdString());
    EXPECT_TRUE(header.GetIconButton()->isCheckable());
    EXPECT_FALSE(header.GetIconButton()->isChecked());
    EXPECT_EQ(Qt::Unchecked, header.GetCheckBox()->checkState());
    EXPECT_FALSE(header.styleSheet().isEmpty());
}

TEST(MsgSearchDialog, ButtonsSignalsAndOpener)
{
    tarnview_test::EnsureRosAndQt();
    QPushButton opener;
    opener.setCheckable(true);
    // One pass ends with the search button and one with the cancel button; each gets a fresh
    // dialog, deleted at the end of the pass.
    for (bool search : {true, false}) {
        auto* dialog = new MsgSearchDialog();
        EXPECT_EQ(Qt::FramelessWindowHint, dialog->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ("MsgSearchDialog", dialog->objectName().toStdString());
        std::vector<std::string> emitted;
        QObject::connect(dialog, &MsgSearchDialog::SignalSearch, [&] { emitted.push_back("search"); });
        QObject::connect(dialog, &MsgSearchDialog::SignalCloseWin, [&] { emitted.push_back("close"); });
        // The opener is checked before each run so that the dialog unchecking it can be observed.
        opener.setChecked(true);
        QPoint shownAt;
        bool clearShown = false;
        // ExecuteSearchDialog blocks in its own loop, so the checks and the button click run from
        // this zero timer inside that loop.
        QTimer::singleShot(0, [&] {
            shownAt = dialog->pos();
            // With a keyword filled in, the clear action is expected on the edit; triggering it
            // must empty the text and remove the action.
            clearShown = dialog->GetSearchEdit()->actions().contains(dialog->GetClearAction());
            dialog->GetClearAction()->trigger();
            (search ? dialog->GetSearchBtn() : dialog->GetCancelBtn())->click();
        });
        if (search) {
            // Only the search pass sets a point; the cancel pass shows where a new dialog opens
            // without one, at (345, 130).
            dialog->SetWidgetPoint(QPoint(420, 240));
        }
        dialog->ExecuteSearchDialog(&opener, "orientation");
        EXPECT_EQ(search ? QPoint(420, 240) : QPoint(345, 130), shownAt);
        EXPECT_TRUE(clearShown);
        EXPECT_TRUE(dialog->GetSearchEdit()->text().isEmpty());
        EXPECT_FALSE(dialog->GetSearchEdit()->actions().contains(dialog->GetClearAction()));
        EXPECT_FALSE(opener.isChecked());
        // Search emits SignalSearch and then SignalCloseWin; cancel emits only SignalCloseWin.
        EXPECT_EQ(search ? (std::vector<std::string>{"search", "close"}) : std::vector<std::string>{"close"}, emitted);
        delete dialog;
    }
    MsgEmptyWidget empty;
    // The empty page is checked after OnInitialize: its size, both texts and the 135 by 112 icon,
    // the same size as empty.png.
    empty.OnInitialize();
    EXPECT_EQ(QSize(349, 422), empty.size());
    EXPECT_EQ("No data found", empty.findChild<QLabel*>("EmptyDeviceWgt_labelFirst")->text().toStdString());
    EXPECT_EQ("Enter another keyword or \nclear the search criteria",
              empty.findChild<QLabel*>("EmptyDeviceWgt_labelSecond")->text().toStdString());
    EXPECT_EQ(QSize(135, 112), empty.findChild<QLabel*>("EmptyDeviceWgt_labelIcon")->pixmap(Qt::ReturnByValue).size());
}

// ---------------------------------------------------------------------------------------
// The dialog on a live graph

TEST(MsgDefinitionDialog, OpensListsSelectsAndSearches)
{
    Dialog dialog;
    const auto opened = std::chrono::steady_clock::now();
    // Returns at once: the dialog is shown non-modal and the test goes on pumping events itself.
    dialog.widget.ExecuteDefinitionDialog();
    QDialog* window = dialog.widget.GetDisplayDialog();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(QRect(600, 300, 732, 605), window->geometry());
    EXPECT_EQ("Show in Panel", window->windowTitle().toStdString());
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(dialog.widget.GetUpdateTimer().isActive());
    EXPECT_EQ(500, dialog.widget.GetUpdateTimer().interval());
    // Topics appear while Spin serves ROS callbacks and Qt events, the 500 ms update timer
    // included.
    ASSERT_TRUE(Spin([&] { return dialog.HasAllTopics(); }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    EXPECT_LT(seconds, 3.0) << "listed within about a second";
    std::cout << "topics listed after " << seconds << " s" << std::endl;
    // Counts every listed topic row, not just the five, and the topic caption must end with zero
    // selected out of that count.
    const int listed = dialog.Topics()->rowCount();
    EXPECT_TRUE(EndsWith(dialog.Caption(dialog.page->GetTopicHeader()), "(0/" + std::to_string(listed) + ")"))
        << dialog.Caption(dialog.page->GetTopicHeader());
    EXPECT_FALSE(dialog.page->GetSaveButton()->isEnabled());

    // The trees need only each topic's schema: once parsed, a topic's further messages are
    // not parsed again while the dialog is open.
    const MsgParsers::DeserializedMsg* imu = dialog.widget.GetMsgSubscriber()->GetDeserializedMsg().at("/imu");
    const auto seqOf = [imu] {
        for (const auto& value : imu->numericValues) {
            // Searches the flattened numeric values for the seq path and returns -1 if it is
            // absent.
            if (value.first == "/imu/header/seq") {
                return value.second;
            }
        }
        return -1.0;
    };
    const double firstSeq = seqOf();
    // The publisher's seq starts at 1, so a positive value shows that a real message was parsed.
    EXPECT_GT(firstSeq, 0.0);
    // About eight more Imu messages arrive in 400 ms at 20 Hz; an unchanged seq means none of them
    // was parsed.
    Spin([] { return false; }, 400);
    EXPECT_EQ(firstSeq, seqOf()) << "a busy topic is parsed once";

    // One Imu field, then a field of a marker: a table of /markers.
    dialog.Open("/imu");
    EXPECT_EQ("/imu", dialog.page->GetFocusTopic().toStdString());
    // A single key-value field is enough to enable Save.
    dialog.ClickField("/imu/orientation/x");
    EXPECT_TRUE(dialog.page->GetSaveButton()->isEnabled());
    dialog.Open("/markers");
    dialog.page->GetFieldTree()->expandAll();
    // A field inside an array switches to table mode for /markers; every other topic is then
    // disabled and /markers stays enabled.
    dialog.ClickField("/markers/markers/pose/position/x");
    EXPECT_EQ(TableEdit, dialog.mgr->GetCurrentEditMode());
    EXPECT_EQ("/markers/markers", dialog.mgr->GetSelectedArrayName());
    for (const char* topic : {"/imu", "/odom", "/objects", "/road"}) {
        EXPECT_GE(State(dialog.Topic(topic)), DisabledUnchecked) << topic;
    }
    EXPECT_LT(State(dialog.Topic("/markers")), DisabledUnchecked);
    const std::string fieldCaption = dialog.Caption(dialog.page->GetFieldHeader());
    // The field caption counts only the current topic's tree, so the one marker field gives 1.
    EXPECT_EQ(0u, fieldCaption.find("Select Fields [Type](1/")) << fieldCaption;
    window->raise();
    Spin([] { return false; }, 300);
    const QString shot = tarnview_test::OutputPath("msg_definition_dialog.png");
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(window, shot));
    std::cout << "screenshot " << shot.toStdString() << std::endl;

    // A field search for /imu, kept for the topic when it becomes current again.
    dialog.Open("/imu");
    dialog.Search(dialog.page->GetFieldHeader(), "orientation");
    // The keyword is stored per topic, keyed by the topic that was current when the search ran.
    EXPECT_EQ("orientation", dialog.page->GetFieldSearchMap().at("/imu").toStdString());
    dialog.Open("/odom");
    // Switching to a topic with no stored keyword leaves the field filter empty and the icon
    // without its search property.
    EXPECT_TRUE(dialog.Fields()->filterRegExp().pattern().isEmpty());
    EXPECT_FALSE(dialog.page->GetFieldHeader()->GetIconButton()->property("search").toBool());
    dialog.Open("/imu");
    // Returning to /imu restores the filter and the search property, and the icon button is not
    // left checked after its dialog closed.
    EXPECT_EQ("orientation", dialog.Fields()->filterRegExp().pattern().toStdString());
    EXPECT_TRUE(dialog.page->GetFieldHeader()->GetIconButton()->property("search").toBool());
    EXPECT_FALSE(dialog.page->GetFieldHeader()->GetIconButton()->isChecked());

    // A topic search matching nothing: empty page on the left, nothing on the right.
    dialog.Search(dialog.page->GetTopicHeader(), "no such topic");
    // Page 0 of the left stack is the empty page; no topic stays current, so the field model is
    // emptied and both captions read 0/0.
    EXPECT_EQ(0, dialog.page->GetLeftStackedWidget()->currentIndex());
    EXPECT_EQ(0, dialog.mgr->GetModel(FieldModel)->rowCount());
    EXPECT_TRUE(dialog.page->GetFocusTopic().isEmpty());
    EXPECT_TRUE(EndsWith(dialog.Caption(dialog.page->GetTopicHeader()), "(0/0)"));
    EXPECT_TRUE(EndsWith(dialog.Caption(dialog.page->GetFieldHeader()), "(0/0)"));
    dialog.Search(dialog.page->GetTopicHeader(), "");
    // An empty keyword clears the topic search and brings back page 1 of the stack.
    EXPECT_EQ(1, dialog.page->GetLeftStackedWidget()->currentIndex());
    // Each search dialog has been destroyed once it closed.
    EXPECT_EQ(0, SearchDialogsAlive());

    // Return in the name edit neither saves nor closes.
    QSignalSpy added(&dialog.widget, &MsgDefinitionWidget::ChangedToDisplayWindow);
    dialog.page->GetPanelEdit()->setFocus();
    // Both Return and Enter are sent, since Qt reports them as different keys.
    QTest::keyClick(dialog.page->GetPanelEdit(), Qt::Key_Return);
    QTest::keyClick(dialog.page->GetPanelEdit(), Qt::Key_Enter);
    Spin([] { return false; }, 50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(0, added.count());
    EXPECT_EQ(120, dialog.page->GetPanelEdit()->maxLength());

    // Escape closes: timer stopped, subscriptions ended.
    QTest::keyClick(window, Qt::Key_Escape);
    Spin([] { return false; }, 20);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dialog.widget.GetUpdateTimer().isActive());
    for (auto& entry : dialog.widget.GetMsgSubscriber()->subscribers) {
        // Every subscriber object is kept but must report no connected publishers.
        EXPECT_EQ(0u, entry.second.getNumPublishers()) << entry.first << " still subscribed";
    }
}

TEST(MsgDefinitionDialog, EscapeInTheSearchDialogActsAsCancel)
{
    Dialog dialog;
    dialog.widget.ExecuteDefinitionDialog();
    ASSERT_TRUE(Spin([&] { return dialog.HasAllTopics(); }));
    QPushButton* opener = dialog.page->GetTopicHeader()->GetIconButton();
    QPoint shownAt;
    // Clicking the opener blocks inside the search dialog's loop, so the position is read and
    // Escape is sent from this zero timer.
    QTimer::singleShot(0, [&] {
        MsgSearchDialog* search = dialog.page->GetSearchDialog();
        ASSERT_NE(nullptr, search);
        shownAt = search->pos();
        EXPECT_TRUE(opener->isChecked());
        QTest::keyClick(search, Qt::Key_Escape);
    });
    opener->click();
    // Inside the full dialog the search dialog opens 345 to the right of and 140 below the page's
    // mapped position.
    EXPECT_EQ(dialog.page->mapToGlobal(dialog.page->pos()) + QPoint(345, 140), shownAt);
    EXPECT_FALSE(opener->isChecked());
    // Escape acts as cancel: the opener is unchecked and the page no longer holds a search dialog.
    EXPECT_EQ(nullptr, dialog.page->GetSearchDialog());
    Spin([] { return false; }, 50);
    // The dialog is destroyed only after the 50 ms of event processing, hence the count comes
    // after the wait.
    EXPECT_EQ(0, SearchDialogsAlive()) << "no dialog left";
    EXPECT_TRUE(dialog.page->GetTopicKeyword().isEmpty());
}

TEST(MsgDefinitionDialog, TopicHeaderClearsWhatEachTopicShows)
{
    Dialog dialog;
    dialog.widget.ExecuteDefinitionDialog();
    ASSERT_TRUE(Spin([&] { return dialog.HasAllTopics(); }));
    dialog.Open("/imu");
    dialog.ClickField("/imu/orientation/x");
    dialog.ClickField("/imu/header/seq");
    // The search hides /imu/header/seq, so /imu shows only orientation fields while both of its
    // selections stay stored.
    dialog.Search(dialog.page->GetFieldHeader(), "orientation");
    dialog.Open("/road");
    dialog.ClickField("/road/laneId");
    // An empty topic name counts the selections across every topic: two on /imu and one on /road.
    EXPECT_EQ(3, dialog.mgr->GetSelectedFieldCount(""));
    // Taken before the header clicks so that later counts can show no item model is created and
    // left behind.
    const int modelsBefore = dialog.mgr->findChildren<QStandardItemModel*>().size();
    // Partially checked: a click clears what every topic shows.
    QCheckBox* box = dialog.page->GetTopicHeader()->GetCheckBox();
    EXPECT_EQ(Qt::PartiallyChecked, box->checkState());
    box->click();
    MsgDefinitionModelMgr::SavedItemMap selected;
    dialog.mgr->GetSelectedItemMap(selected);
    EXPECT_EQ((MsgDefinitionModelMgr::SavedItemMap{{"/imu", {{"/imu/header/seq", "[uint32]"}}}}), selected)
        << "/imu's hidden field stays, its shown field is cleared";
    EXPECT_EQ(Unchecked, State(dialog.Topic("/imu"))) << "the topic follows what its keyword shows";
    EXPECT_EQ(modelsBefore, dialog.mgr->findChildren<QStandardItemModel*>().size()) << "no model left behind";
    // The manager holds two item models.
    EXPECT_EQ(2, modelsBefore);
    // Unchecked: a click checks every enabled field shown.
    dialog.Open("/imu");
    // Two clicks from the state left after clearing bring the box back to Unchecked with nothing
    // selected on /road.
    box->click();
    box->click();
    EXPECT_EQ(Qt::Unchecked, box->checkState());
    EXPECT_EQ(0, dialog.mgr->GetSelectedFieldCount("/road"));
    // Checks every enabled field that each topic's keyword shows, across all topics, leaving out
    // array fields and stopping at 50.
    box->click();
    // Every enabled field shown, arrays left out, up to the key-value limit.
    const int total = dialog.mgr->GetSelectedFieldCount("");
    EXPECT_LE(total, 50);
    // The total lies between 44 and 50; reaching exactly 50 switches the mode to KeyValueFull.
    EXPECT_GE(total, 44);
    EXPECT_EQ(total < 50 ? KeyValueEdit : KeyValueFull, dialog.mgr->GetCurrentEditMode());
    // The four orientation fields shown under the /imu keyword, plus the hidden seq selected
    // earlier.
    EXPECT_EQ(5, dialog.mgr->GetSelectedFieldCount("/imu")) << "the four shown and the hidden one";
    EXPECT_EQ(Qt::PartiallyChecked, box->checkState());
    EXPECT_EQ(modelsBefore, dialog.mgr->findChildren<QStandardItemModel*>().size());
}

TEST(MsgDefinitionDialog, SaveNamesAndStoresPanels)
{
    Dialog dialog;
    QSignalSpy added(&dialog.widget, &MsgDefinitionWidget::ChangedToDisplayWindow);
    QSignalSpy shown(&dialog.widget, &MsgDefinitionWidget::ShowDisplayWindow);
    QSignalSpy changed(&dialog.widget, &MsgDefinitionWidget::SignalConfigChanged);
    std::vector<std::string> order;
    // Records the order in which the two signals arrive, which the later re-edit steps compare
    // against.
    QObject::connect(&dialog.widget, &MsgDefinitionWidget::SignalConfigChanged, [&] { order.push_back("changed"); });
    QObject::connect(&dialog.widget, &MsgDefinitionWidget::ShowDisplayWindow, [&] { order.push_back("show"); });

    // A new key-value panel without a name.
    dialog.widget.ExecuteDefinitionDialog();
    ASSERT_TRUE(Spin([&] { return dialog.HasAllTopics(); }));
    dialog.Open("/road");
    dialog.ClickField("/road/laneId");
    dialog.ClickField("/road/roadCurvature");
    // Saving closes the dialog, stops the update timer and adds one panel through
    // ChangedToDisplayWindow.
    dialog.page->GetSaveButton()->click();
    EXPECT_FALSE(dialog.widget.GetDisplayDialog()->isVisible());
    EXPECT_FALSE(dialog.widget.GetUpdateTimer().isActive());
    ASSERT_EQ(1, added.count());
    // Without a name, a key-value panel gets the default name.
    EXPECT_EQ("Key-Value Panel", dialog.widget.GetPanelName().toStdString());
    ASSERT_EQ(1u, dialog.widget.GetSelectedItemVec().size());
    const MsgDefinitionWidget::SelectedItemMap roadSelection = {
        {"/road", {{"/road/laneId", "[uint64]"}, {"/road/roadCurvature", "[float64]"}}}};
    EXPECT_EQ(roadSelection, dialog.widget.GetSelectedItemMap(0));
    EXPECT_EQ("isSelectedData", dialog.widget.GetSelectedTypeVec()[0]);

    // A table panel without a name is named after the array's topic; other topics drop out.
    dialog.widget.ExecuteDefinitionDialog();
    ASSERT_TRUE(Spin([&] { return dialog.HasAllTopics(); }));
    dialog.Open("/imu");
    dialog.ClickField("/imu/orientation/x");
    dialog.Open("/objects");
    // Selecting an array field drops the /imu selection, so only /objects is saved.
    dialog.ClickField("/objects/objectList/objectId");
    dialog.page->GetSaveButton()->click();
    ASSERT_EQ(2, added.count());
    EXPECT_EQ("/objects", dialog.widget.GetPanelName().toStdString());
    EXPECT_EQ((MsgDefinitionWidget::SelectedItemMap{{"/objects", {{"/objects/objectList/objectId", "[int32]"}}}}),
              dialog.widget.GetSelectedItemMap(1));
    EXPECT_EQ("isSelectedArray", dialog.widget.GetSelectedTypeVec()[1]);
    EXPECT_EQ("/objects/objectList", dialog.widget.GetSelectedArrayName(1));

    // A third panel, loaded from a configuration.
    MsgRecord record;
    MsgRecordStruct::KeyValuePanelData loaded;
    loaded.panelName = "Loaded";
    loaded.selectedItemMap = roadSelection;
    loaded.fieldSearchResult = {{"/road", "lane"}};
    // A null data pointer adds nothing: after both calls there are three panels, the third being
    // the loaded one.
    dialog.widget.AddSelectedDataByLoadedData(&record, nullptr);
    dialog.widget.AddSelectedDataByLoadedData(&record, &loaded);
    ASSERT_EQ(3u, dialog.widget.GetSelectedItemVec().size());
    // An out-of-range index yields an empty array name, and a negative index yields an empty map.
    EXPECT_EQ("", dialog.widget.GetSelectedArrayName(5));
    EXPECT_TRUE(dialog.widget.GetSelectedItemMap(-1).empty());

    // Re-edit panel 2 unchanged: only ShowDisplayWindow.
    dialog.widget.EditSelectItem(2, "Loaded again");
    EXPECT_EQ("Loaded again", dialog.page->GetPanelName().toStdString());
    ASSERT_TRUE(Spin([&] { return dialog.mgr->GetSelectedFieldCount("") == 2; }));
    EXPECT_EQ("/road", dialog.page->GetFocusTopic().toStdString()) << "the restored topic becomes current";
    EXPECT_EQ("lane", dialog.page->GetFieldSearchMap().at("/road").toStdString());
    // Saving with the fields unchanged emits only ShowDisplayWindow, carrying the panel's index
    // and the new name.
    dialog.page->GetSaveButton()->click();
    ASSERT_EQ(1, shown.count());
    EXPECT_EQ(2, shown.at(0).at(0).toInt());
    EXPECT_EQ("Loaded again", shown.at(0).at(1).toString().toStdString());
    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(2, added.count());

    // Changed: SignalConfigChanged first.
    dialog.widget.EditSelectItem(2, "Loaded again");
    ASSERT_TRUE(Spin([&] { return dialog.mgr->GetSelectedFieldCount("") == 2; }));
    // Unchecks laneId, so the saved selection for panel 2 differs from the stored one.
    dialog.ClickField("/road/laneId");
    dialog.page->GetSaveButton()->click();
    // The first show came from the unchanged save; on this save SignalConfigChanged is emitted
    // before ShowDisplayWindow.
    EXPECT_EQ((std::vector<std::string>{"show", "changed", "show"}), order);
    EXPECT_EQ((MsgDefinitionWidget::SelectedItemMap{{"/road", {{"/road/roadCurvature", "[float64]"}}}}),
              dialog.widget.GetSelectedItemMap(2));

    // Removal by position.
    dialog.widget.RemoveSelectItem(0);
    EXPECT_EQ(2u, dialog.widget.GetSelectedItemVec().size());
    EXPECT_EQ("/objects", dialog.widget.GetPanelNameVec()[0].toStdString());
    EXPECT_EQ("/objects/objectList", dialog.widget.GetSelectedArrayName(0));
    EXPECT_EQ("isSelectedArray", dialog.widget.GetSelectedTypeVec()[0]);
    EXPECT_EQ((MsgDefinitionWidget::SelectedItemMap{{"/objects", {{"/objects/objectList/objectId", "[int32]"}}}}),
              dialog.widget.GetSelectedItemMap(0));
    EXPECT_TRUE(dialog.widget.GetFieldSearchResult(0).empty());
    EXPECT_EQ("lane", dialog.widget.GetFieldSearchResult(1).at("/road").toStdString());
    // An index past the end removes nothing.
    dialog.widget.RemoveSelectItem(7);
    EXPECT_EQ(2u, dialog.widget.GetSelectedItemVec().size());
}


// Random clicks of every kind through the page itself: the limits, the Save button, the
// captions and the shown check boxes agree with the selection after each one.
TEST(MsgDefinitionDialog, RandomClicksThroughThePage)
{
    // Each seed uses a fresh dialog, so one run's selections never reach the next.
    for (unsigned seed : {20261214u, 7u, 99u, 1234u}) {
        Dialog dialog;
        dialog.widget.ExecuteDefinitionDialog();
        ASSERT_TRUE(Spin([&] { return dialog.HasAllTopics(); }));
        std::mt19937 random(seed);
        // The empty keyword appears twice, so clearing the field search is drawn more often than
        // any single keyword.
        const QStringList keywords = {"", "", "x", "pose", "stamp", "lane", "nothing"};
        for (int step = 0; step < 1500; ++step) {
            // Out of 100: 10 open a topic, 60 click a shown field row, 10 click a topic row, 7 the
            // field header box, 5 the topic header box, 6 a field search and 2 a topic search.
            const int kind = static_cast<int>(random() % 100);
            std::string what;
            if (kind < 10) {
                const QString topic = kTopics[static_cast<int>(random() % kTopics.size())];
                what = "open " + topic.toStdString();
                dialog.Open(topic);
            } else if (kind < 70) {
                // Collects every row the filter shows, parent rows included, so clicks land on
                // both leaves and groups.
                std::vector<QModelIndex> shown;
                std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                    for (int row = 0; row < dialog.Fields()->rowCount(parent); ++row) {
                        const QModelIndex index = dialog.Fields()->index(row, 0, parent);
                        shown.push_back(index);
                        walk(index);
                    }
                };
                walk(QModelIndex());
                if (!shown.empty()) {
                    const QModelIndex index = shown[random() % shown.size()];
                    what = "click " +
                           index.data(Qt::EditRole).toJsonObject().value("fullname").toString().toStdString();
                    dialog.Click(index);
                }
            } else if (kind < 80) {
                // Row indices 0 to 6 can exceed the rows listed, in which case the index is
                // invalid and the step does nothing.
                const QModelIndex topic = dialog.Topics()->index(static_cast<int>(random() % 7), 0);
                if (topic.isValid()) {
                    what = "topic click " + Name(topic).toStdString();
                    dialog.Click(topic);
                }
            } else if (kind < 87) {
                QCheckBox* box = dialog.page->GetFieldHeader()->GetCheckBox();
                what = "field header";
                // A disabled header box is never clicked.
                if (box->isEnabled()) {
                    box->click();
                }
            } else if (kind < 92) {
                QCheckBox* box = dialog.page->GetTopicHeader()->GetCheckBox();
                what = "topic header";
                if (box->isEnabled()) {
                    box->click();
                }
            } else if (kind < 98) {
                const QString keyword = keywords[static_cast<int>(random() % keywords.size())];
                what = "field search " + keyword.toStdString();
                dialog.page->SearchField(keyword);
            } else {
                // The topic keyword is either empty, which clears the search, or "o".
                const QString keyword = random() % 2 == 0 ? QString() : QString("o");
                what = "topic search " + keyword.toStdString();
                dialog.page->SearchTopic(keyword);
            }
            const std::string at = "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " + what;
            const int total = dialog.mgr->GetSelectedFieldCount("");
            const std::string arrayTopic = dialog.mgr->GetSelectedArrayTopic();
            const int arrayCount = dialog.mgr->GetSelectedFieldCount(QString::fromStdString(arrayTopic));
            // Without a selected array the limit is 50 fields in total; with one it is 15 fields
            // on the array's topic.
            ASSERT_TRUE(arrayTopic.empty() ? total <= 50 : arrayCount <= 15) << at;
            ASSERT_EQ(total > 0, dialog.page->GetSaveButton()->isEnabled()) << at;
            MsgDefinitionModelMgr::SavedItemMap selected;
            dialog.mgr->GetSelectedItemMap(selected);
            // Only the current topic's tree is shown, so only its stored selection is compared.
            const auto stored = selected.find(dialog.page->GetFocusTopic().toStdString());
            std::function<void(const QModelIndex&)> check = [&](const QModelIndex& parent) {
                for (int row = 0; row < dialog.Fields()->rowCount(parent); ++row) {
                    const QModelIndex index = dialog.Fields()->index(row, 0, parent);
                    // Rows with children have no state of their own to compare, so the check
                    // descends into them and moves on.
                    if (dialog.Fields()->rowCount(index) > 0) {
                        check(index);
                        continue;
                    }
                    const QJsonObject item = index.data(Qt::EditRole).toJsonObject();
                    bool isStored = false;
                    if (stored != selected.end()) {
                        for (const auto& field : stored->second) {
                            // A shown leaf counts as stored only if both its fullname and its
                            // fulltype match a stored pair.
                            isStored = isStored || (field.first == item.value("fullname").toString().toStdString() &&
                                                    field.second == item.value("fulltype").toString().toStdString());
                        }
                    }
                    ASSERT_EQ(isStored, index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                        << at << ", field " << item.value("fullname").toString().toStdString();
                }
            };
            check(QModelIndex());
            int checked = 0;
            int partial = 0;
            int leaves = 0;
            // Counts checked, partially checked and leaf rows in the filtered field tree, the same
            // numbers the field caption must show.
            dialog.mgr->GetModelCount(checked, partial, leaves, dialog.Fields(), QModelIndex());
            ASSERT_TRUE(EndsWith(dialog.Caption(dialog.page->GetFieldHeader()),
                                 "(" + std::to_string(checked + partial) + "/" + std::to_string(leaves) + ")"))
                << at;
        }
    }
}
