// The models behind the "Show in Panel" dialog: definition trees built from the schemas of
// real messages (roscpp-serialized, parsed by the generic parser), the topic and field
// models with their item data, the check-state rules under the selection limits (fixed
// cases and a seeded random click sequence), the restoration of a saved selection, and
// the keyword filter of the field tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QJsonObject>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <custom/ObjectArray.h>
#include <custom/RoadInfo.h>
#include <nav_msgs/Odometry.h>
#include <ros/serialization.h>
#include <sensor_msgs/Imu.h>
#include <std_msgs/ColorRGBA.h>
#include <topic_tools/shape_shifter.h>
#include <visualization_msgs/MarkerArray.h>

#include "msg_viewer_panel/data/msg_parsers.h"
#include "msg_viewer_panel/definition/msg_definition_filter_model.h"
#include "msg_viewer_panel/definition/msg_definition_helper.h"
#include "msg_viewer_panel/definition/msg_definition_model_mgr.h"
#include "msg_viewer_panel/definition/topic_msg.h"
#include "support/child_process.h"

using namespace tarnview;
using SavedItemMap = MsgDefinitionModelMgr::SavedItemMap;

namespace {

template <typename T>
topic_tools::ShapeShifter Shift(const T& message)
{
    // The buffer is sized to exactly the serialized length, so the IStream below hands read()
    // precisely the bytes that serialize() wrote and nothing more.
    std::vector<uint8_t> bytes(ros::serialization::serializationLength(message));
    ros::serialization::OStream out(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ros::serialization::serialize(out, message);
    topic_tools::ShapeShifter shifter;
    // morph comes before read because it gives the shifter the MD5 sum, data type and definition
    // that registerParser and deserializeMessage work from; the empty last argument leaves the
    // latching field empty.
    shifter.morph(ros::message_traits::MD5Sum<T>::value(), ros::message_traits::DataType<T>::value(),
                  ros::message_traits::Definition<T>::value(), "");
    ros::serialization::IStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    shifter.read(in);
    return shifter;
}

// Topics parsed as the definition subscriber parses them.
struct Parsed {
    // map stores the addresses of the objects that deserializeMessage returns by reference, so a
    // Parsed must stay alive and in place for as long as any manager reads from its map.
    MsgParsers parsers;
    TopicToDeserializedMsgType map;

    template <typename T>
    void Add(const std::string& topic, const T& message)
    {
        // The parser for a topic is built from the shifted message's type information, and the
        // same shifted bytes are then deserialized for the map.
        const topic_tools::ShapeShifter shifted = Shift(message);
        parsers.registerParser(topic, shifted, 100);
        // Adding a topic a second time overwrites its map entry.
        map[topic] = &parsers.deserializeMessage(topic, shifted);
    }
};

// Log lines written while an object lives (the logger writes every line to standard output).
class LogCapture {
public:
    // buffer is declared before old, so it is already constructed when its rdbuf() is handed to
    // std::cout; old keeps the original stream buffer for the destructor.
    LogCapture() : old(std::cout.rdbuf(buffer.rdbuf())) {}
    // Restores the original buffer so that later output does not go into the destroyed
    // ostringstream.
    ~LogCapture() { std::cout.rdbuf(old); }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : TarnTest::SplitLines(buffer.str())) {
            // The comparison result adds 0 or 1, so only lines holding both the text and the
            // "[Error][MSG Viewer]" tag count. A line with "Invalid index" but no tag adds 0.
            count += line.find(text) != std::string::npos && line.find("[Error][MSG Viewer]") != std::string::npos;
        }
        return count;
    }

private:
    std::ostringstream buffer;
    std::streambuf* old;
};

QJsonObject Json(const QModelIndex& index)
{
    // Each item keeps its description as a JSON object under Qt::EditRole; an invalid index yields
    // an invalid QVariant and so an empty object.
    return index.data(Qt::EditRole).toJsonObject();
}

std::string FullName(const QModelIndex& index)
{
    // Gives an empty string when the item has no "fullname" key, as topic items do not.
    return Json(index).value("fullname").toString().toStdString();
}

DefinitionCheckState State(const QModelIndex& index)
{
    // The manager's own check state lives in DefinitionCheckStateRole, apart from
    // Qt::CheckStateRole; Broken compares the two through MapState.
    return static_cast<DefinitionCheckState>(index.data(DefinitionCheckStateRole).toInt());
}

// Every index of a model (column 0), depth first.
void Walk(const QAbstractItemModel* model, const QModelIndex& parent, const std::function<void(const QModelIndex&)>& visit)
{
    // rowCount is asked through the given model, so under a filter proxy only the rows the filter
    // currently accepts are visited; each child's subtree is walked before its next sibling.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        visit(child);
        Walk(model, child, visit);
    }
}

QModelIndex Find(const QAbstractItemModel* model, const std::string& fullName)
{
    QModelIndex found;
    Walk(model, QModelIndex(), [&](const QModelIndex& index) {
        // The isValid guard keeps the first match in depth-first order; when nothing matches,
        // found stays invalid, which the callers test with isValid.
        if (!found.isValid() && FullName(index) == fullName) {
            found = index;
        }
    });
    return found;
}

std::vector<std::string> ChildNames(const TopicMsg* node)
{
    std::vector<std::string> names;
    // Names come in the order GetFields returns them, which the tests compare against the schema's
    // field order.
    for (const TopicMsg* child : node->GetFields()) {
        names.push_back(child->GetName());
    }
    return names;
}

const TopicMsg* Child(const TopicMsg* node, const std::string& path)
{
    std::stringstream parts(path);
    std::string part;
    // Each '/'-separated part moves one level down. A missing name sets node to null and ends the
    // loop, so the result is null. An empty path returns the node itself. Example: "header/stamp"
    // goes from the root to header and then to stamp.
    while (node != nullptr && std::getline(parts, part, '/')) {
        const TopicMsg* next = nullptr;
        for (const TopicMsg* child : node->GetFields()) {
            // The loop does not break, so with duplicate names the last matching child is taken.
            if (child->GetName() == part) {
                next = child;
            }
        }
        node = next;
    }
    return node;
}

// A manager fed with the five message types of the dialog tests.
struct Rig {
    // parsed is declared before mgr, so mgr is destroyed first, while the messages its topic map
    // points to still exist.
    Parsed parsed;
    MsgDefinitionModelMgr mgr;

    Rig()
    {
        // Initialize runs before any topic is added. The test that only calls TraverseMsgTree
        // builds its manager without it.
        mgr.Initialize();
        parsed.Add("/imu", sensor_msgs::Imu());
        parsed.Add("/odom", nav_msgs::Odometry());
        visualization_msgs::MarkerArray markers;
        // Two default markers give the serialized array elements. The random-click test feeds an
        // empty MarkerArray, and its tree is still built from the schema.
        markers.markers.resize(2);
        parsed.Add("/markers", markers);
        parsed.Add("/objects", custom::ObjectArray());
        parsed.Add("/road", custom::RoadInfo());
    }
    std::unique_ptr<TopicMsg> Tree(const std::string& topic)
    {
        // at() throws for a topic that was never added; rootTree is an optional-like holder whose
        // value() is the schema's root node.
        const auto& root = parsed.map.at(topic)->flatMsg.schema->rootTree;
        // TraverseMsgTree returns a new tree that the caller owns, hence the unique_ptr. The root
        // type passed is the base name of the root message, for example "custom/RoadInfo".
        return std::unique_ptr<TopicMsg>(mgr.TraverseMsgTree(topic, root.value()->type().baseName(), &root));
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Definition tree nodes

TEST(TopicMsg, TimeChildrenFullNamesAndTypes)
{
    struct Case {
        std::string type;
        bool array;
        std::vector<std::string> children;
        std::string fullType;
    };
    // Only a node typed exactly "time" gets the two int32 children, whether it is an array or not.
    // "duration" and the capitalised "Time" stay leaves. A trailing [] marks an array inside the
    // bracketed full type.
    const std::vector<Case> cases = {
        {"time", false, {"nsecs", "secs"}, "[time]"},
        {"time", true, {"nsecs", "secs"}, "[time[]]"},
        {"duration", false, {}, "[duration]"},
        {"Time", false, {}, "[Time]"},
        {"float64", true, {}, "[float64[]]"},
    };
    for (const Case& c : cases) {
        // A fresh root for each case keeps the children of one case out of the next.
        TopicMsg root("/t", "pkg/Root");
        auto* node = new TopicMsg("f", c.type);
        node->SetArray(c.array);
        root.Addfield(node);
        // Children are checked after SetArray and Addfield, so a time node is expected to have
        // nsecs and secs once it sits under a parent, in that order.
        EXPECT_EQ(c.children, ChildNames(node)) << c.type;
        EXPECT_EQ(c.fullType, node->GetFullType()) << c.type;
        for (const TopicMsg* child : node->GetFields()) {
            EXPECT_EQ("int32", child->GetType());
            EXPECT_FALSE(child->GetArrayProperty());
            // Children of a time node report the bare word "time" as their full type, without
            // brackets, unlike every other full type here.
            EXPECT_EQ("time", child->GetFullType()) << "children of a time node";
            // The full name joins the topic, the parent names and the node's own name with '/'.
            EXPECT_EQ("/t/f/" + child->GetName(), child->GetFullName());
            EXPECT_EQ("/t", child->GetTopicName());
        }
    }
    TopicMsg root("/odom", "nav_msgs/Odometry");
    // A root's full name is just its topic, with no type or name added.
    EXPECT_EQ("/odom", root.GetFullName());
    EXPECT_EQ("/odom", root.GetTopicName());
    EXPECT_EQ("[nav_msgs/Odometry]", root.GetFullType());
}

TEST(TopicMsg, ParentTypeRulesAndNullArguments)
{
    TopicMsg root("/m", "visualization_msgs/Marker");
    auto* color = new TopicMsg("color", "std_msgs/ColorRGBA");
    root.Addfield(color);
    auto* r = new TopicMsg("r", "float32");
    color->Addfield(r);
    auto* rs = new TopicMsg("rs", "float32");
    rs->SetArray(true);
    color->Addfield(rs);
    // A child of a ColorRGBA parent gets "(color)" after its bracketed type, and an array child
    // keeps its [] inside the brackets.
    EXPECT_EQ("[float32](color)", r->GetFullType());
    EXPECT_EQ("[float32[]](color)", rs->GetFullType());
    // Substring rules: "time" anywhere in the parent type, ColorRGBA tested first.
    auto* stamped = new TopicMsg("s", "pkg/timeStamped");
    root.Addfield(stamped);
    auto* v = new TopicMsg("v", "uint8");
    stamped->Addfield(v);
    // "pkg/timeStamped" holds "time" inside the word, which is enough to give its child the plain
    // "time" full type.
    EXPECT_EQ("time", v->GetFullType());
    auto* both = new TopicMsg("b", "pkg/ColorRGBAtime");
    root.Addfield(both);
    auto* w = new TopicMsg("w", "uint8");
    both->Addfield(w);
    EXPECT_EQ("[uint8](color)", w->GetFullType());

    const std::size_t before = root.GetFields().size();
    // A null field is ignored, so the field count stays as it was.
    root.Addfield(nullptr);
    EXPECT_EQ(before, root.GetFields().size());
    // SetParent(nullptr) leaves the existing parent in place, so the full name still runs through
    // color.
    r->SetParent(nullptr);
    EXPECT_EQ(color, r->GetParent());
    EXPECT_EQ("/m/color/r", r->GetFullName());
    // The topic name is found from any depth, here two levels below the root.
    EXPECT_EQ("/m", w->GetTopicName());
    EXPECT_TRUE(color->HasChildren());
    EXPECT_FALSE(r->HasChildren());
}

// ---------------------------------------------------------------------------------------
// Trees from real schemas

TEST(MsgDefinitionTree, BuiltFromRealSchemas)
{
    Rig rig;
    auto road = rig.Tree("/road");
    // Constants of the schema are not turned into nodes; only the real fields appear, in
    // declaration order.
    EXPECT_EQ("custom/RoadInfo", road->GetType());
    // 25 constants left out; the fields keep their order.
    EXPECT_EQ((std::vector<std::string>{"header", "laneId", "laneType", "leftLaneType", "rightLaneType",
                                        "canChangeLane", "canDriveByLane", "roadCurvature", "roadGradient",
                                        "distanceToIntersection", "roadResidueLength", "distanceToEnd",
                                        "frontIntersectionType", "laneSpeedLimit"}),
              ChildNames(road.get()));
    EXPECT_EQ((std::vector<std::string>{"seq", "stamp", "frame_id"}), ChildNames(Child(road.get(), "header")));
    // stamp is a time field, so it gets the same nsecs and secs children, in that order, as a
    // hand-built time node.
    EXPECT_EQ((std::vector<std::string>{"nsecs", "secs"}), ChildNames(Child(road.get(), "header/stamp")));
    EXPECT_EQ("time", Child(road.get(), "header/stamp/secs")->GetFullType());

    auto imu = rig.Tree("/imu");
    const TopicMsg* covariance = Child(imu.get(), "orientation_covariance");
    ASSERT_NE(nullptr, covariance);
    // A fixed-size float64 array in the schema becomes a leaf with the array flag set; its full
    // type shows the array as float64[].
    EXPECT_TRUE(covariance->GetArrayProperty());
    EXPECT_EQ("float64", covariance->GetType());
    EXPECT_EQ("[float64[]]", covariance->GetFullType());
    EXPECT_EQ("/imu/orientation/x", Child(imu.get(), "orientation/x")->GetFullName());

    auto markers = rig.Tree("/markers");
    const TopicMsg* marker = Child(markers.get(), "markers");
    ASSERT_NE(nullptr, marker);
    EXPECT_TRUE(marker->GetArrayProperty());
    EXPECT_EQ("visualization_msgs/Marker", marker->GetType());
    EXPECT_EQ("[float32](color)", Child(marker, "color/r")->GetFullType());
    // colors is an array of ColorRGBA, and the fields of its element type still get the "(color)"
    // suffix.
    EXPECT_EQ("[float32](color)", Child(marker, "colors/a")->GetFullType());
    EXPECT_TRUE(Child(marker, "points")->GetArrayProperty());
    EXPECT_EQ("[duration]", Child(marker, "lifetime")->GetFullType());
    // lifetime is a duration, and a duration is a leaf with no children.
    EXPECT_FALSE(Child(marker, "lifetime")->HasChildren());

    auto objects = rig.Tree("/objects");
    // Full names keep the path through a message array (objectList) with no index in it.
    EXPECT_EQ("/objects/objectList/velocity/covariance",
              Child(objects.get(), "objectList/velocity/covariance")->GetFullName());
}

TEST(MsgDefinitionTree, MissingSchemaChildBecomesLeaf)
{
    using RosMsgParser::ROSField;
    using RosMsgParser::ROSType;
    // The expectations below show K and E, the two entries with true in the fifth argument, left
    // out of the tree, and b, with true in the third argument, built as an array.
    RosMsgParser::ROSMessage outer(ROSType("t/Outer"));
    outer.fields().emplace_back("a", ROSType("t/Inner"), false, 1, false, "");
    outer.fields().emplace_back("K", ROSType("int32"), false, 1, true, "3");
    outer.fields().emplace_back("E", ROSType("string"), false, 1, true, "");
    outer.fields().emplace_back("b", ROSType("t/Other"), true, -1, false, "");
    RosMsgParser::ROSMessage other(ROSType("t/Other"));
    other.fields().emplace_back("x", ROSType("int32"), false, 1, false, "");
    // The root tree node has no parent and holds outer; only t/Other gets a child node, so t/Inner
    // has no schema node to expand.
    RosMsgParser::details::TreeNode<const RosMsgParser::ROSMessage*> root(nullptr, &outer);
    root.addChild(&other);  // no node for a's type

    MsgDefinitionModelMgr mgr;
    std::unique_ptr<TopicMsg> tree(mgr.TraverseMsgTree("/t", "t/Outer", &root));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), ChildNames(tree.get()));
    // a keeps its declared type but has no children, because no tree node describes t/Inner.
    EXPECT_FALSE(Child(tree.get(), "a")->HasChildren());
    EXPECT_EQ("t/Inner", Child(tree.get(), "a")->GetType());
    EXPECT_EQ((std::vector<std::string>{"x"}), ChildNames(Child(tree.get(), "b")));
    EXPECT_TRUE(Child(tree.get(), "b")->GetArrayProperty());
    // A null schema root still yields a node, and that node has no children.
    std::unique_ptr<TopicMsg> bare(mgr.TraverseMsgTree("/n", "t/N", nullptr));
    EXPECT_FALSE(bare->HasChildren());
}

// ---------------------------------------------------------------------------------------
// Topic and field models

TEST(MsgDefinitionModels, TopicItemsAndModelChangedOncePerNewBlock)
{
    Rig rig;
    // A model type made from 7 is expected to give the same pointer as TopicModel.
    EXPECT_EQ(rig.mgr.GetModel(TopicModel), rig.mgr.GetModel(static_cast<DefinitionModelType>(7)));
    EXPECT_EQ("fieldModel", rig.mgr.GetModel(FieldModel)->objectName().toStdString());
    EXPECT_EQ("topicModel", rig.mgr.GetModel(TopicModel)->objectName().toStdString());
    QSignalSpy changed(&rig.mgr, &MsgDefinitionModelMgr::SignalModelChanged);
    // The first block leaves out /road, so four topics arrive at once and /road comes later on its
    // own.
    TopicToDeserializedMsgType first = rig.parsed.map;
    first.erase("/road");
    rig.mgr.UpdateTopicMap(first);
    ASSERT_EQ(1, changed.count());
    // Arguments 1 and 2 are the first and last rows of the new block, 0 and 3 for four rows.
    // Argument 3 is empty because no saved selection names a topic.
    EXPECT_EQ(0, changed.at(0).at(1).toInt());
    EXPECT_EQ(3, changed.at(0).at(2).toInt());
    EXPECT_EQ(QString(), changed.at(0).at(3).toString());
    rig.mgr.UpdateTopicMap(first);
    // A map holding only known topics emits no signal.
    EXPECT_EQ(1, changed.count()) << "known topics add nothing";
    rig.mgr.UpdateTopicMap(rig.parsed.map);
    ASSERT_EQ(2, changed.count());
    // /road alone is appended as row 4, so the first and last rows are both 4.
    EXPECT_EQ(4, changed.at(1).at(1).toInt());
    EXPECT_EQ(4, changed.at(1).at(2).toInt());

    QStandardItemModel* topics = rig.mgr.GetModel(TopicModel);
    ASSERT_EQ(5, topics->rowCount());
    const QModelIndex imu = topics->index(0, 0);
    EXPECT_EQ("/imu", Json(imu).value("name").toString().toStdString());
    EXPECT_EQ("[sensor_msgs/Imu]", Json(imu).value("type").toString().toStdString());
    // Topic items carry name and type but no "fullname"; FullName returns an empty string for
    // them.
    EXPECT_FALSE(Json(imu).contains("fullname"));
    // The tooltip joins the topic name and the bracketed type, and the filter text is the topic
    // name alone.
    EXPECT_EQ("/imu[sensor_msgs/Imu]", imu.data(Qt::ToolTipRole).toString().toStdString());
    EXPECT_EQ("/imu", imu.data(DefinitionFilterRole).toString().toStdString());
    EXPECT_FALSE(imu.data(DefinitionDataTypeRole).isValid());
    EXPECT_EQ(Qt::Unchecked, imu.data(Qt::CheckStateRole).toInt());
    EXPECT_EQ(Unchecked, rig.mgr.GetCheckState(imu));
    // Topic items are checkable and auto-tristate, so Qt can show a partial check from their
    // fields.
    EXPECT_TRUE(topics->itemFromIndex(imu)->isCheckable());
    EXPECT_TRUE(topics->itemFromIndex(imu)->isAutoTristate());
    EXPECT_EQ("/road", Json(topics->index(4, 0)).value("name").toString().toStdString());
}

TEST(MsgDefinitionModels, FieldItemsArraysAndNestedArrays)
{
    Rig rig;
    rig.mgr.UpdateTopicMap(rig.parsed.map);
    // RebuildFieldModel fills the single field model with the given topic's tree and returns false
    // for an unknown topic.
    ASSERT_TRUE(rig.mgr.RebuildFieldModel("/markers"));
    QStandardItemModel* fields = rig.mgr.GetModel(FieldModel);
    const QModelIndex markers = Find(fields, "/markers/markers");
    ASSERT_TRUE(markers.isValid());
    EXPECT_EQ(Array, markers.data(DefinitionDataTypeRole).toInt());
    EXPECT_EQ("[visualization_msgs/Marker[]]", Json(markers).value("type").toString().toStdString());
    // Every field item records its topic under the "top" key.
    EXPECT_EQ("/markers", Json(markers).value("top").toString().toStdString());
    EXPECT_TRUE(fields->itemFromIndex(markers)->isAutoTristate());

    const QModelIndex r = Find(fields, "/markers/markers/color/r");
    EXPECT_EQ("[float32](color)", Json(r).value("fulltype").toString().toStdString());
    // The tooltip uses the short name and the bracketed type, without the "(color)" suffix that
    // fulltype carries.
    EXPECT_EQ("r[float32]", r.data(Qt::ToolTipRole).toString().toStdString());
    // The filter text joins the names below the topic without separators: markers, color and r
    // give "markerscolorr".
    EXPECT_EQ("markerscolorr", r.data(DefinitionFilterRole).toString().toStdString());
    EXPECT_EQ(Normal, r.data(DefinitionDataTypeRole).toInt());
    EXPECT_TRUE(fields->itemFromIndex(r)->isCheckable());
    const QModelIndex secs = Find(fields, "/markers/markers/header/stamp/secs");
    EXPECT_EQ("time", Json(secs).value("fulltype").toString().toStdString());
    // secs keeps its own "[int32]" type, while fulltype reports "time" for a child of a time
    // field.
    EXPECT_EQ("[int32]", Json(secs).value("type").toString().toStdString());

    // Arrays inside the array of markers: a message array and a primitive array.
    for (const char* nested : {"/markers/markers/points", "/markers/markers/colors"}) {
        // Both fields are arrays inside the marker array, so they are marked Unsupported, cannot
        // be checked and get no children.
        const QModelIndex index = Find(fields, nested);
        ASSERT_TRUE(index.isValid()) << nested;
        EXPECT_EQ(Unsupported, State(index)) << nested;
        EXPECT_EQ(Qt::Unchecked, index.data(Qt::CheckStateRole).toInt());
        EXPECT_FALSE(fields->itemFromIndex(index)->isCheckable());
        EXPECT_EQ(0, fields->rowCount(index)) << "nothing is built below a nested array";
        EXPECT_EQ("The selection of nested array fields is not supported at present.",
                  index.data(Qt::ToolTipRole).toString().toStdString());
    }
    ASSERT_TRUE(rig.mgr.RebuildFieldModel("/objects"));
    const QModelIndex covariance = Find(fields, "/objects/objectList/velocity/covariance");
    // covariance is a primitive array under the objectList message array, so it is Unsupported
    // like the marker's nested arrays.
    EXPECT_EQ(Unsupported, State(covariance)) << "a primitive array inside a message array";
    EXPECT_EQ(Unsupported, State(Find(fields, "/objects/objectList/boxPolygon/points")));
    // A parent whose only child is unsupported is disabled.
    rig.mgr.RecoverFields(fields, QModelIndex());
    EXPECT_EQ(DisabledUnchecked, State(Find(fields, "/objects/objectList/boxPolygon")));

    ASSERT_TRUE(rig.mgr.RebuildFieldModel("/imu"));
    const QModelIndex imuCovariance = Find(fields, "/imu/orientation_covariance");
    EXPECT_EQ(Array, imuCovariance.data(DefinitionDataTypeRole).toInt());
    EXPECT_EQ("[float64[]]", Json(imuCovariance).value("type").toString().toStdString());
    EXPECT_EQ("[float64[]]", Json(imuCovariance).value("fulltype").toString().toStdString());
    // A primitive array at the top level has no child rows and is selected as one leaf.
    EXPECT_EQ(0, fields->rowCount(imuCovariance));
    EXPECT_EQ(Unchecked, State(imuCovariance)) << "a primitive array at the top is checkable";

    // The capture starts here, so it counts only the error lines of the calls below.
    LogCapture log;
    EXPECT_FALSE(rig.mgr.RebuildFieldModel("/nothing"));
    EXPECT_EQ(nullptr, rig.mgr.BuildFieldModel("/nothing"));
    EXPECT_EQ(1, log.Count("Invalid topic name"));
    EXPECT_FALSE(rig.mgr.CreateFieldTree(nullptr, fields, nullptr));
    EXPECT_EQ(1, log.Count("Invalid field message or model"));
    EXPECT_EQ(nullptr, rig.mgr.GetItem(QModelIndex()));
    EXPECT_EQ(1, log.Count("Invalid index"));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(fields);
    // GetItem maps an index of one proxy level back to the source model's item.
    EXPECT_EQ(fields->itemFromIndex(imuCovariance), rig.mgr.GetItem(proxy.mapFromSource(imuCovariance)));
    QSortFilterProxyModel second;
    second.setSourceModel(&proxy);
    // With two proxies stacked, the direct source of the index is not the item model, so GetItem
    // gives null and logs.
    EXPECT_EQ(nullptr, rig.mgr.GetItem(second.index(0, 0)));
    EXPECT_EQ(1, log.Count("Invalid source model or index"));
}

TEST(MsgDefinitionModels, FilterTextStartsBelowTheTopic)
{
    Parsed parsed;
    parsed.Add("/a/b", sensor_msgs::Imu());
    MsgDefinitionModelMgr mgr;
    mgr.Initialize();
    mgr.UpdateTopicMap(parsed.map);
    ASSERT_TRUE(mgr.RebuildFieldModel("/a/b"));
    QStandardItemModel* fields = mgr.GetModel(FieldModel);
    // The filter text starts below the topic: "/a/b/orientation/x" gives "orientationx", with no
    // part of the topic name.
    EXPECT_EQ("orientationx", Find(fields, "/a/b/orientation/x").data(DefinitionFilterRole).toString().toStdString());
    MsgDefinitionFilterModel filter;
    filter.setSourceModel(fields);
    filter.setFilterKeyColumn(0);
    filter.setFilterRole(DefinitionFilterRole);
    // "b" occurs in the topic name "/a/b" but not in any filter text below it, so the whole tree
    // is hidden.
    filter.SetKeyword("b");
    // Only names holding a "b" stay (none of Imu's fields does).
    std::vector<std::string> shown;
    Walk(&filter, QModelIndex(), [&](const QModelIndex& index) { shown.push_back(FullName(index)); });
    EXPECT_TRUE(shown.empty()) << shown.size() << " rows shown, first " << (shown.empty() ? "" : shown[0]);
    filter.SetKeyword("stamp");
    shown.clear();
    Walk(&filter, QModelIndex(), [&](const QModelIndex& index) { shown.push_back(FullName(index)); });
    // A match keeps its ancestors (header) and its descendants (nsecs and secs) visible, besides
    // stamp itself.
    EXPECT_EQ((std::vector<std::string>{"/a/b/header", "/a/b/header/stamp", "/a/b/header/stamp/nsecs",
                                        "/a/b/header/stamp/secs"}),
              shown);
}

// ---------------------------------------------------------------------------------------
// The selection page's use of the manager, without widgets: filter models over the two
// item models, a current topic, and the page's reactions to clicks and header changes.
class PageDriver {
public:
    // Both filters read DefinitionFilterRole in column 0. Only the field filter is the
    // keyword-aware MsgDefinitionFilterModel; topics use a plain proxy.
    explicit PageDriver(MsgDefinitionModelMgr& manager) : mgr(manager)
    {
        topicFilter.setSourceModel(mgr.GetModel(TopicModel));
        topicFilter.setFilterKeyColumn(0);
        topicFilter.setFilterRole(DefinitionFilterRole);
        fieldFilter.setSourceModel(mgr.GetModel(FieldModel));
        fieldFilter.setFilterKeyColumn(0);
        fieldFilter.setFilterRole(DefinitionFilterRole);
    }

    // A linear search over the proxy's top rows by JSON "name"; the result is invalid when the
    // topic is absent or filtered out.
    QModelIndex TopicIndex(const QString& topic) const
    {
        for (int row = 0; row < topicFilter.rowCount(); ++row) {
            const QModelIndex index = topicFilter.index(row, 0);
            if (Json(index).value("name").toString() == topic) {
                return index;
            }
        }
        return QModelIndex();
    }
    // Invalid until a topic has been opened, because focus starts empty.
    QModelIndex Current() const { return TopicIndex(focus); }

    void Open(const QString& topic)
    {
        // Reopening the current topic rebuilds nothing, so its tree, keyword and item states stay
        // as they are.
        if (topic == focus) {
            return;
        }
        focus = topic;
        // ASSERT_TRUE returns from this void function on failure, leaving focus already changed.
        ASSERT_TRUE(mgr.RebuildFieldModel(topic));
        // count is checked first so that operator[] does not insert an empty keyword for topics
        // that never had one.
        fieldFilter.SetKeyword(fieldKeywords.count(topic) ? fieldKeywords[topic] : QString());
        // Item states are restored for the new tree under the topic's disable type before
        // RecoverFields recomputes the parents from those items; the reverse order would derive
        // parents from a freshly built tree.
        mgr.RecoverFieldItems(focus, mgr.GetDisableType(focus), &fieldFilter, QModelIndex());
        mgr.RecoverFields(&fieldFilter, QModelIndex());
    }

    // A click on a field's check box as the tree delivers it: an enabled item toggles.
    void ClickField(const QModelIndex& proxyIndex)
    {
        // Disabled items take no click, as a tree would ignore a click on a disabled check box.
        if (!mgr.IsItemEnable(&fieldFilter, proxyIndex)) {
            return;
        }
        // The toggle reads the Qt state: Checked becomes Unchecked, and anything else, a partial
        // check included, becomes Checked.
        DefinitionCheckState state =
            proxyIndex.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Unchecked : Checked;
        // The mode is captured before any state changes and passed to UpdateAllTopicState
        // afterwards, as every handler in this class does.
        const DefinitionEditMode mode = mgr.GetCurrentEditMode();
        // Rows are counted through the filter, so a parent whose children are all filtered out is
        // set as a leaf.
        if (fieldFilter.rowCount(proxyIndex) > 0) {
            // A partially checked parent clears instead of filling. For example, a
            // /markers/markers with some leaves checked is cleared by one click.
            if (state == Checked && State(proxyIndex) == PartiallyChecked) {
                state = Unchecked;
            }
            mgr.SetSubFieldState(focus, state, &fieldFilter, proxyIndex);
        } else {
            mgr.SetFieldState(focus, state, &fieldFilter, proxyIndex);
        }
        // The current topic item follows its field tree first, then every topic item is updated
        // for the resulting mode.
        mgr.SetTopicItemState(Current(), &fieldFilter);
        mgr.UpdateAllTopicState(&topicFilter, mode, Current());
    }
    // The name is looked up in the source model and mapped into the filter; a filtered-out field
    // gives an invalid proxy index.
    void ClickField(const std::string& fullName) { ClickField(fieldFilter.mapFromSource(Find(mgr.GetModel(FieldModel), fullName))); }

    void ClickTopic(const QString& topic)
    {
        const QModelIndex index = TopicIndex(topic);
        if (!mgr.IsItemEnable(&topicFilter, index)) {
            return;
        }
        // The state is read from the topic item before Open changes the field tree.
        DefinitionCheckState state = index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Unchecked : Checked;
        // Open makes the field filter show this topic's tree, which SetAllSubFieldState then
        // changes.
        Open(topic);
        if (state == Checked && State(index) == PartiallyChecked) {
            state = Unchecked;
        }
        const DefinitionEditMode mode = mgr.GetCurrentEditMode();
        // SetAllSubFieldState returns the state the topic ends in, and that becomes the topic
        // item's state.
        mgr.SetTopicItemState(Current(), mgr.SetAllSubFieldState(focus, state, &fieldFilter));
        mgr.UpdateAllTopicState(&topicFilter, mode, Current());
    }

    // The header check boxes: unchecked checks everything shown, otherwise clears it.
    void FieldHeader(bool check)
    {
        const DefinitionEditMode mode = mgr.GetCurrentEditMode();
        // The bulk change works through fieldFilter, so it reaches the rows the current keyword
        // shows.
        mgr.SetTopicItemState(Current(), mgr.SetAllSubFieldState(focus, check ? Checked : Unchecked, &fieldFilter));
        mgr.UpdateAllTopicState(&topicFilter, mode, Current());
    }
    void TopicHeader(bool check)
    {
        const DefinitionEditMode mode = mgr.GetCurrentEditMode();
        for (int row = 0; row < topicFilter.rowCount(); ++row) {
            const QModelIndex index = topicFilter.index(row, 0);
            const QString name = Json(index).value("name").toString();
            // The focused topic uses the visible field filter; any other topic gets a temporary
            // model, so the open tree is not replaced.
            mgr.SetTopicItemState(index, RecoverFieldForTopic(name, name != focus, check ? Checked : Unchecked));
        }
        mgr.UpdateAllTopicState(&topicFilter, mode, Current());
        // The current field tree follows a mode that changed while other topics were handled.
        if (mgr.GetCurrentEditMode() != mode) {
            mgr.UpdateAllFieldStateForce(&fieldFilter);
        }
    }
    DefinitionCheckState RecoverFieldForTopic(const QString& topic, bool temporary, DefinitionCheckState state)
    {
        if (!temporary) {
            // The open topic's tree is brought up to date before the bulk change runs on the
            // shared field filter.
            mgr.RecoverFieldItems(topic, mgr.GetDisableType(topic), &fieldFilter, QModelIndex());
            mgr.RecoverFields(&fieldFilter, QModelIndex());
            return mgr.SetAllSubFieldState(topic, state, &fieldFilter);
        }
        // A throwaway field model for a topic that is not open; the unique_ptr frees it, and the
        // filter using it, when the function returns.
        std::unique_ptr<QStandardItemModel> model(mgr.BuildFieldModel(topic));
        MsgDefinitionFilterModel filter;
        filter.setSourceModel(model.get());
        filter.setFilterKeyColumn(0);
        filter.setFilterRole(DefinitionFilterRole);
        // The topic's saved keyword is applied, so the bulk change covers the same rows as when
        // that topic is open.
        filter.SetKeyword(fieldKeywords.count(topic) ? fieldKeywords[topic] : QString());
        mgr.RecoverFieldItems(topic, mgr.GetDisableType(topic), &filter, QModelIndex());
        mgr.RecoverFields(&filter, QModelIndex());
        return mgr.SetAllSubFieldState(topic, state, &filter);
    }
    void SetFieldKeyword(const QString& keyword)
    {
        // The keyword is kept per topic, so Open and TopicHeader can apply it again later.
        fieldKeywords[focus] = keyword;
        fieldFilter.SetKeyword(keyword);
        mgr.RecoverFieldItems(focus, mgr.GetDisableType(focus), &fieldFilter, QModelIndex());
        mgr.RecoverFields(&fieldFilter, QModelIndex());
        // Changing the keyword changes which rows are shown, so the topic item's state is
        // recomputed from the filtered tree.
        mgr.SetTopicItemState(Current(), &fieldFilter);
    }

    // A reference to the manager: the driver must not outlive it.
    MsgDefinitionModelMgr& mgr;
    QSortFilterProxyModel topicFilter;
    MsgDefinitionFilterModel fieldFilter;
    QString focus;
    std::map<QString, QString> fieldKeywords;
};

namespace {

// The checked leaves of the field model (full name to full type).
std::map<std::string, std::string> CheckedLeaves(const QAbstractItemModel* model)
{
    std::map<std::string, std::string> leaves;
    Walk(model, QModelIndex(), [&](const QModelIndex& index) {
        // Only fully checked leaves count. Leaves are judged through the given model, so through a
        // filter only the shown ones are returned.
        if (model->rowCount(index) == 0 && index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            leaves[FullName(index)] = Json(index).value("fulltype").toString().toStdString();
        }
    });
    return leaves;
}

std::map<std::string, std::string> Stored(const MsgDefinitionModelMgr& mgr, const std::string& topic)
{
    SavedItemMap saved;
    mgr.GetSelectedItemMap(saved);
    auto found = saved.find(topic);
    // The map is built from the saved range, so a repeated field name keeps its first entry; a
    // topic with no entry gives an empty map.
    return found == saved.end() ? std::map<std::string, std::string>()
                                : std::map<std::string, std::string>(found->second.begin(), found->second.end());
}

// Checks every rule that must hold after any operation; returns the first broken one.
std::string Broken(PageDriver& page, const std::map<std::string, DefinitionCheckState>& unsupported)
{
    MsgDefinitionModelMgr& mgr = page.mgr;
    const QAbstractItemModel* fields = mgr.GetModel(FieldModel);
    // The tree is accurate for the rows the keyword shows; every stored field is a leaf of it.
    const std::map<std::string, std::string> stored = Stored(mgr, page.focus.toStdString());
    const std::map<std::string, std::string> shown = CheckedLeaves(&page.fieldFilter);
    // Every stored field of the open topic must exist in the source tree as a leaf with the stored
    // full type; if the filter shows it, it must be checked.
    for (const auto& field : stored) {
        const QModelIndex index = Find(fields, field.first);
        if (!index.isValid() || fields->rowCount(index) > 0 ||
            Json(index).value("fulltype").toString().toStdString() != field.second) {
            return "stored field " + field.first + " is no leaf of its type";
        }
        if (page.fieldFilter.mapFromSource(index).isValid() && shown.count(field.first) == 0) {
            return "stored field " + field.first + " is shown unchecked";
        }
    }
    // The other direction: every checked leaf that is shown must be stored.
    for (const auto& field : shown) {
        if (stored.count(field.first) == 0) {
            return "checked field " + field.first + " is not stored";
        }
    }
    const std::string arrayTopic = mgr.GetSelectedArrayTopic();
    // An empty topic counts fields over all topics, as the tests use it: at most 50 without a
    // selected array, and at most 15 in the array's topic when one is selected.
    if (arrayTopic.empty() && mgr.GetSelectedFieldCount("") > 50) {
        return "more than 50 fields without array";
    }
    if (!arrayTopic.empty() && mgr.GetSelectedFieldCount(QString::fromStdString(arrayTopic)) > 15) {
        return "more than 15 fields in the array's topic";
    }
    // The array topic and the array name are set and cleared together.
    if (arrayTopic.empty() != mgr.GetSelectedArrayName().empty()) {
        return "array topic and name disagree";
    }
    if (!arrayTopic.empty()) {
        bool found = false;
        for (const auto& field : Stored(mgr, arrayTopic)) {
            const std::string& array = mgr.GetSelectedArrayName();
            // The prefix check needs a '/' or the end after the array name, so "/markers/markers"
            // matches "/markers/markers/ns" and itself but not "/markers/markersX".
            found = found || (field.first.compare(0, array.size(), array) == 0 &&
                              (field.first.size() == array.size() || field.first[array.size()] == '/'));
        }
        if (!found) {
            return "an array is selected without any of its fields";
        }
    }
    std::string broken;
    const DefinitionEditMode mode = mgr.GetCurrentEditMode();
    Walk(&page.fieldFilter, QModelIndex(), [&](const QModelIndex& index) {
        const std::string name = FullName(index);
        const DefinitionCheckState state = State(index);
        const int qtState = index.data(Qt::CheckStateRole).toInt();
        // Every item's Qt check state must equal MapState of its own state.
        if (broken.empty() && qtState != MsgDefinitionModelMgr::MapState(state)) {
            broken = "Qt check state does not follow the state of " + name;
        }
        auto wasUnsupported = unsupported.find(name);
        // No item may gain or lose Unsupported: the set must equal the one recorded when the topic
        // was first opened.
        if (broken.empty() && (wasUnsupported != unsupported.end()) != (state == Unsupported)) {
            broken = "unsupported state changed at " + name;
        }
        const int rows = page.fieldFilter.rowCount(index);
        if (rows > 0) {
            bool hasChecked = false;
            bool hasUnchecked = false;
            int disabled = 0;
            // The parent rule uses the manager's own AnalysisItemState and DecideParentState over
            // the children shown through the filter, so hidden children do not count.
            for (int row = 0; row < rows; ++row) {
                MsgDefinitionModelMgr::AnalysisItemState(State(page.fieldFilter.index(row, 0, index)), hasChecked,
                                                         hasUnchecked, disabled);
            }
            if (broken.empty() && state != MsgDefinitionModelMgr::DecideParentState(hasChecked, hasUnchecked, rows,
                                                                                     disabled)) {
                broken = "parent rule broken at " + name;
            }
        } else if (broken.empty() && state != Unsupported) {
            // States ordered before DisabledUnchecked are taken as enabled here.
            const bool enabled = state < DisabledUnchecked;
            const bool unchecked = qtState == Qt::Unchecked;
            const bool inArray = mgr.GetSelectedArrayIdx(index).isValid();
            bool expectDisabled = false;
            bool expectEnabled = false;
            const bool ownTopic = page.focus.toStdString() == arrayTopic;
            // The expected enablement of a leaf per mode: FreeEdit enables all; KeyValueEdit
            // disables leaves with a valid array index; KeyValueFull disables unchecked leaves;
            // TableEdit disables other topics; TableFull enables only checked leaves of the
            // array's topic.
            switch (mode) {
                case FreeEdit:
                    expectEnabled = true;
                    break;
                case KeyValueEdit:
                    expectDisabled = inArray;
                    expectEnabled = !inArray;
                    break;
                case KeyValueFull:
                    expectDisabled = unchecked;
                    expectEnabled = !unchecked;
                    break;
                case TableEdit:
                    // In TableEdit the array's own topic has no expectation, so either state
                    // passes there.
                    expectDisabled = !ownTopic;
                    break;
                case TableFull:
                    expectDisabled = !ownTopic || unchecked;
                    expectEnabled = ownTopic && !unchecked;
                    break;
            }
            if (expectDisabled && enabled) {
                broken = "enabled leaf " + name + " in mode " + std::to_string(mode);
            } else if (expectEnabled && !enabled) {
                broken = "disabled leaf " + name + " in mode " + std::to_string(mode);
            }
        }
    });
    return broken;
}

std::map<std::string, DefinitionCheckState> UnsupportedOf(const QAbstractItemModel* model)
{
    std::map<std::string, DefinitionCheckState> found;
    Walk(model, QModelIndex(), [&](const QModelIndex& index) {
        if (State(index) == Unsupported) {
            found[FullName(index)] = Unsupported;
        }
    });
    return found;
}

// Leaves of the open field model, by full name.
std::vector<std::string> LeafNames(const QAbstractItemModel* model, const std::string& below = std::string())
{
    std::vector<std::string> names;
    Walk(model, QModelIndex(), [&](const QModelIndex& index) {
        const std::string name = FullName(index);
        // A compare of zero characters returns 0, so the default empty prefix accepts every leaf.
        // Unsupported leaves are never listed.
        if (model->rowCount(index) == 0 && State(index) != Unsupported && name.compare(0, below.size(), below) == 0) {
            names.push_back(name);
        }
    });
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Selection rules

TEST(MsgDefinitionSelection, KeyValueLimits)
{
    Parsed parsed;
    for (const char* topic : {"/o1", "/o2", "/o3"}) {
        parsed.Add(topic, nav_msgs::Odometry());
    }
    MsgDefinitionModelMgr mgr;
    mgr.Initialize();
    mgr.UpdateTopicMap(parsed.map);
    PageDriver page(mgr);
    page.Open("/o1");
    QStandardItemModel* fields = mgr.GetModel(FieldModel);
    std::vector<std::string> plain;
    // The two covariance arrays are dropped from the list, leaving the 18 plain leaves of an
    // Odometry.
    for (const std::string& name : LeafNames(fields)) {
        if (name.find("covariance") == std::string::npos) {
            plain.push_back(name);
        }
    }
    ASSERT_EQ(18u, plain.size());
    // Fourteen checked fields stay in FreeEdit.
    for (int i = 0; i < 14; ++i) {
        page.ClickField(plain[i]);
    }
    EXPECT_EQ(FreeEdit, mgr.GetCurrentEditMode());
    EXPECT_EQ(Unchecked, State(Find(fields, "/o1/pose/covariance")));
    page.ClickField(plain[14]);
    EXPECT_EQ(KeyValueEdit, mgr.GetCurrentEditMode()) << "the 15th field";
    // Reaching 15 fields moves to KeyValueEdit, which disables both covariance arrays while plain
    // leaves stay usable.
    EXPECT_EQ(DisabledUnchecked, State(Find(fields, "/o1/pose/covariance")));
    EXPECT_EQ(DisabledUnchecked, State(Find(fields, "/o1/twist/covariance")));
    EXPECT_EQ(Unchecked, State(Find(fields, plain[15])));
    // Unchecking the 15th returns to FreeEdit and enables the arrays; checking it again leaves 15
    // fields selected on /o1.
    page.ClickField(plain[14]);
    EXPECT_EQ(FreeEdit, mgr.GetCurrentEditMode());
    EXPECT_EQ(Unchecked, State(Find(fields, "/o1/pose/covariance"))) << "enabled again";
    page.ClickField(plain[14]);

    // 18 + 18 + 14: the 50th field fills the key-value panel.
    page.ClickTopic("/o2");
    // 15 fields of /o1 plus the 18 plain leaves of /o2 give 33; the topic click skipped the two
    // arrays.
    EXPECT_EQ(33, mgr.GetSelectedFieldCount(""));
    EXPECT_EQ(PartiallyChecked, State(page.TopicIndex("/o2"))) << "its arrays are left out";
    page.Open("/o3");
    for (int i = 0; i < 16; ++i) {
        page.ClickField("/o3" + plain[i].substr(3));
    }
    // 16 more from /o3 give 49, one below the key-value limit.
    EXPECT_EQ(49, mgr.GetSelectedFieldCount(""));
    page.ClickField("/o3" + plain[16].substr(3));
    EXPECT_EQ(KeyValueFull, mgr.GetCurrentEditMode());
    // At 50 the mode is KeyValueFull, and unchecked leaves are disabled.
    EXPECT_EQ(DisabledUnchecked, State(Find(fields, "/o3" + plain[17].substr(3))));
    EXPECT_EQ(Checked, State(Find(fields, "/o3" + plain[0].substr(3)))) << "checked fields can be unchecked";
    page.ClickField("/o3" + plain[17].substr(3));
    EXPECT_EQ(50, mgr.GetSelectedFieldCount("")) << "a disabled field does not take a click";

    // A bulk check larger than what is left stops at the limit.
    page.ClickField("/o3" + plain[0].substr(3));
    page.ClickField("/o3" + plain[1].substr(3));
    page.ClickField("/o3" + plain[2].substr(3));
    EXPECT_EQ(KeyValueEdit, mgr.GetCurrentEditMode());
    page.FieldHeader(true);
    // The header would check 15 fields of /o3 but only 3 fit, so the total stops at 50.
    EXPECT_EQ(50, mgr.GetSelectedFieldCount(""));
    EXPECT_EQ(KeyValueFull, mgr.GetCurrentEditMode());
    EXPECT_EQ("", Broken(page, UnsupportedOf(fields)));

    LogCapture log;
    // PartiallyChecked is not accepted by SetFieldState; the call logs once and returns Unchecked.
    EXPECT_EQ(Unchecked, mgr.SetFieldState("/o3", PartiallyChecked, &page.fieldFilter,
                                           page.fieldFilter.mapFromSource(Find(fields, plain[0]))));
    EXPECT_EQ(1, log.Count("Invalid index, check state or model"));
    EXPECT_EQ(Unchecked, mgr.SetSubFieldState("/o3", Checked, nullptr, QModelIndex()));
    // A null model and a disabled target state are both rejected with the same message, which
    // counts twice.
    EXPECT_EQ(Unchecked, mgr.SetAllSubFieldState("/o3", DisabledChecked, &page.fieldFilter));
    EXPECT_EQ(2, log.Count("Invalid data model, index or check state"));
    // An invalid index reads as DisabledUnchecked and logs.
    EXPECT_EQ(DisabledUnchecked, mgr.GetCheckState(QModelIndex()));
    EXPECT_EQ(1, log.Count("Invalid model or index"));
}

TEST(MsgDefinitionSelection, TableModeAroundAnArray)
{
    Rig rig;
    rig.mgr.UpdateTopicMap(rig.parsed.map);
    PageDriver page(rig.mgr);
    MsgDefinitionModelMgr& mgr = rig.mgr;
    QStandardItemModel* fields = mgr.GetModel(FieldModel);
    page.Open("/imu");
    // A plain field outside any array keeps FreeEdit.
    page.ClickField("/imu/orientation/x");
    EXPECT_EQ(FreeEdit, mgr.GetCurrentEditMode());
    page.Open("/markers");
    // The Unsupported set is recorded while /markers is open, for the Broken checks in this test.
    const auto unsupported = UnsupportedOf(fields);
    // Checking a leaf inside the marker array selects that array and moves to TableEdit.
    page.ClickField("/markers/markers/pose/position/x");
    EXPECT_EQ(TableEdit, mgr.GetCurrentEditMode());
    EXPECT_EQ("/markers", mgr.GetSelectedArrayTopic());
    EXPECT_EQ("/markers/markers", mgr.GetSelectedArrayName());
    EXPECT_EQ(PartiallyChecked, State(Find(fields, "/markers/markers")));
    for (const char* topic : {"/imu", "/odom", "/objects", "/road"}) {
        EXPECT_GE(State(page.TopicIndex(topic)), DisabledUnchecked) << topic;
    }
    // /imu keeps its partial check but in the disabled form.
    EXPECT_EQ(DisabledPartiallyChecked, State(page.TopicIndex("/imu")));
    EXPECT_EQ(PartiallyChecked, State(page.TopicIndex("/markers")));
    // Other topics open with everything disabled; the array's own topic with other arrays disabled.
    page.Open("/odom");
    // The fields of another topic open disabled while the table's array belongs to /markers.
    EXPECT_EQ(DisabledUnchecked, State(Find(fields, "/odom/pose/pose/position/x")));
    page.Open("/imu");
    EXPECT_EQ(DisabledChecked, State(Find(fields, "/imu/orientation/x")));
    page.ClickField("/imu/orientation/x");
    // The click on the disabled /imu field is ignored, so the count stays 2.
    EXPECT_EQ(2, mgr.GetSelectedFieldCount(""));
    page.Open("/markers");
    EXPECT_EQ("", Broken(page, unsupported));

    // 15 fields of the array's topic: full, its unchecked leaves disabled.
    std::vector<std::string> leaves = LeafNames(fields, "/markers/markers/");
    // The count starts at 1 because pose/position/x is already checked; the loop skips it and
    // stops at 15.
    int checked = 1;
    for (const std::string& leaf : leaves) {
        if (checked == 15) {
            break;
        }
        if (leaf != "/markers/markers/pose/position/x") {
            page.ClickField(leaf);
            ++checked;
        }
    }
    EXPECT_EQ(15, mgr.GetSelectedFieldCount("/markers"));
    EXPECT_EQ(TableFull, mgr.GetCurrentEditMode());
    // The last leaf in the list was never clicked, so in TableFull it is disabled.
    EXPECT_EQ(DisabledUnchecked, State(Find(fields, leaves.back())));
    EXPECT_EQ("", Broken(page, unsupported));
    // Unchecking every leaf of the array releases it; the other topics are usable again.
    page.ClickField("/markers/markers");
    EXPECT_EQ(Unchecked, State(Find(fields, "/markers/markers")));
    EXPECT_EQ("", mgr.GetSelectedArrayTopic());
    EXPECT_EQ(FreeEdit, mgr.GetCurrentEditMode());
    // With the array released, /imu is enabled again and keeps its partial check.
    EXPECT_EQ(PartiallyChecked, State(page.TopicIndex("/imu")));
    EXPECT_EQ(Unchecked, State(page.TopicIndex("/road")));
    EXPECT_EQ("", Broken(page, unsupported));

    // A bulk check of a field skips the arrays below it; the field ends partially checked.
    page.ClickTopic("/imu");
    // /imu was partially checked, so the first click clears it.
    EXPECT_EQ(0, mgr.GetSelectedFieldCount("")) << "a click on a partially checked topic clears it";
    page.ClickTopic("/imu");
    // A topic click fills only the 14 plain leaves of Imu; its three covariance arrays are skipped
    // and leave the topic partial.
    EXPECT_EQ(14, mgr.GetSelectedFieldCount("/imu"));
    EXPECT_EQ(PartiallyChecked, State(page.TopicIndex("/imu")));
    EXPECT_EQ(Unchecked, State(Find(fields, "/imu/orientation_covariance")));
    EXPECT_EQ("", mgr.GetSelectedArrayTopic());
    // A primitive array as the table's array: the 15th field fills the table; unchecking the
    // array then releases it although the mode change disabled it first.
    page.ClickTopic("/imu");
    EXPECT_EQ(0, mgr.GetSelectedFieldCount(""));
    // Checking a top-level primitive array makes it the table's array.
    page.ClickField("/imu/orientation_covariance");
    EXPECT_EQ("/imu/orientation_covariance", mgr.GetSelectedArrayName());
    page.FieldHeader(true);
    // The header adds plain fields until the array's topic holds 15, which fills the table.
    EXPECT_EQ(15, mgr.GetSelectedFieldCount("/imu"));
    EXPECT_EQ(TableFull, mgr.GetCurrentEditMode());
    // The array is unchecked although TableFull disabled the unchecked leaves, and that releases
    // the table.
    page.ClickField("/imu/orientation_covariance");
    EXPECT_EQ("", mgr.GetSelectedArrayName());
    EXPECT_EQ(FreeEdit, mgr.GetCurrentEditMode());
    EXPECT_EQ("", Broken(page, UnsupportedOf(fields)));
}

// Thousands of clicks of every kind over three topics; the rules hold after each one.
TEST(MsgDefinitionSelection, RandomClicksKeepTheRules)
{
    const unsigned seeds[] = {1u, 20261214u, 77u};
    // Modes are gathered across all seeds, and the final check needs each of the five.
    std::set<DefinitionEditMode> modesSeen;
    for (unsigned seed : seeds) {
        Parsed parsed;
        parsed.Add("/imu", sensor_msgs::Imu());
        visualization_msgs::MarkerArray markers;
        // An empty marker array still yields the full definition tree from the schema.
        parsed.Add("/markers", markers);
        parsed.Add("/odom", nav_msgs::Odometry());
        parsed.Add("/odom2", nav_msgs::Odometry());
        parsed.Add("/road", custom::RoadInfo());
        MsgDefinitionModelMgr mgr;
        mgr.Initialize();
        mgr.UpdateTopicMap(parsed.map);
        PageDriver page(mgr);
        std::mt19937 random(seed);
        const QStringList topics = {"/imu", "/markers", "/odom", "/odom2", "/road"};
        // The empty keyword appears three times, so three of the seven picks clear the filter.
        const QStringList keywords = {"", "", "", "x", "pose", "stamp", "covariance"};
        std::map<QString, std::map<std::string, DefinitionCheckState>> unsupported;
        page.Open("/imu");
        for (int step = 0; step < 3000; ++step) {
            // kind selects the action by range: 0 to 7 opens a topic, 8 to 69 clicks a shown
            // field, 70 to 79 clicks a topic, 80 to 87 uses the field header, 88 to 93 the topic
            // header, and the rest sets a keyword.
            const int kind = static_cast<int>(random() % 100);
            std::string what;
            if (kind < 8) {
                const QString topic = topics[static_cast<int>(random() % topics.size())];
                what = "open " + topic.toStdString();
                page.Open(topic);
            } else if (kind < 70) {
                std::vector<QModelIndex> shown;
                // Any shown row can be picked, parents and disabled items included, so ignored
                // clicks are exercised too.
                Walk(&page.fieldFilter, QModelIndex(), [&](const QModelIndex& index) { shown.push_back(index); });
                if (!shown.empty()) {
                    const QModelIndex index = shown[random() % shown.size()];
                    what = "click " + FullName(index);
                    page.ClickField(index);
                }
            } else if (kind < 80) {
                const QString topic = topics[static_cast<int>(random() % topics.size())];
                what = "topic click " + topic.toStdString();
                page.ClickTopic(topic);
            } else if (kind < 88) {
                const bool check = random() % 2 == 0;
                what = std::string("field header ") + (check ? "check" : "clear");
                page.FieldHeader(check);
            } else if (kind < 94) {
                const bool check = random() % 2 == 0;
                what = std::string("topic header ") + (check ? "check" : "clear");
                page.TopicHeader(check);
            } else {
                const QString keyword = keywords[static_cast<int>(random() % keywords.size())];
                what = "field keyword \"" + keyword.toStdString() + "\"";
                page.SetFieldKeyword(keyword);
            }
            // A topic's Unsupported set is taken the first time it is focused; every later step
            // must keep it unchanged.
            if (unsupported.count(page.focus) == 0) {
                unsupported[page.focus] = UnsupportedOf(mgr.GetModel(FieldModel));
            }
            const std::string broken = Broken(page, unsupported[page.focus]);
            // ASSERT ends the test at the first broken rule, and the message names the seed, step,
            // action and topic.
            ASSERT_EQ("", broken) << "seed " << seed << ", step " << step << ": " << what << " in topic "
                                  << page.focus.toStdString();
            modesSeen.insert(mgr.GetCurrentEditMode());
        }
    }
    EXPECT_EQ(5u, modesSeen.size()) << "the clicks reach every edit mode";
}

// ---------------------------------------------------------------------------------------
// Restoring a saved selection

TEST(MsgDefinitionRestore, SavedSelectionComesBackUnchanged)
{
    // objs_count is met before the array whose name begins its own.
    const char* objectsDefinition = "int32 objs_count\nObj[] objs\nfloat64 value\n=====\nMSG: t/Obj\nint32 id\n";
    Parsed parsed;
    {
        // The serialized body is read as given for the definition passed to morph; "*" is ROS's
        // wildcard MD5 sum.
        std::vector<uint8_t> bytes = {3, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        topic_tools::ShapeShifter shifter;
        shifter.morph("*", "t/Objects", objectsDefinition, "");
        ros::serialization::IStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        shifter.read(in);
        // Registered by hand with the same steps as Parsed::Add, because t/Objects exists only as
        // a definition string.
        parsed.parsers.registerParser("/t", shifter, 100);
        parsed.map["/t"] = &parsed.parsers.deserializeMessage("/t", shifter);
    }
    parsed.Add("/imu", sensor_msgs::Imu());
    parsed.Add("/road", custom::RoadInfo());

    MsgDefinitionModelMgr mgr;
    mgr.Initialize();
    // The saved map mixes entries that should stay with a field whose type changed, a field listed
    // twice with two types, and a topic that never arrives.
    SavedItemMap saved = {
        {"/imu", {{"/imu/orientation/x", "[float64]"}, {"/imu/orientation/y", "[float32]"}}},  // y changed type
        {"/t", {{"/t/objs_count", "[int32]"}, {"/t/objs/id", "[int32]"}, {"/t/value", "[float64]"}}},
        {"/road", {{"/road/laneId", "[uint64]"}, {"/road/laneId", "[int8]"}}},
        {"/gone", {{"/gone/x", "[float64]"}}},
    };
    // ResetModel takes the saved map and the array name before any topic is known; restoring
    // happens as topics arrive.
    mgr.ResetModel(saved, "/t/objs");
    QSignalSpy changed(&mgr, &MsgDefinitionModelMgr::SignalModelChanged);
    TopicToDeserializedMsgType firstBlock = {{"/t", parsed.map["/t"]}};
    mgr.UpdateTopicMap(firstBlock);
    ASSERT_EQ(1, changed.count());
    // The first block that brings a saved topic reports it in argument 3.
    EXPECT_EQ(QString("/t"), changed.at(0).at(3).toString()) << "the first restored topic is reported";
    mgr.UpdateTopicMap(parsed.map);
    ASSERT_EQ(2, changed.count());
    // Later blocks report an empty string, even when they restore more topics.
    EXPECT_EQ(QString(), changed.at(1).at(3).toString()) << "reported once";

    SavedItemMap restored;
    mgr.GetSelectedItemMap(restored);
    const SavedItemMap expected = {
        {"/imu", {{"/imu/orientation/x", "[float64]"}}},
        {"/road", {{"/road/laneId", "[uint64]"}}},
        {"/t", {{"/t/objs/id", "[int32]"}, {"/t/objs_count", "[int32]"}, {"/t/value", "[float64]"}}},
    };
    // y is dropped for its changed type, /gone is absent and /road keeps one entry. '/' sorts
    // before '_', so /t/objs/id comes before /t/objs_count.
    EXPECT_EQ(expected, restored);
    EXPECT_EQ("/t", mgr.GetSelectedArrayTopic());
    EXPECT_EQ("/t/objs", mgr.GetSelectedArrayName());
    // Five fields: one from /imu, one from /road and three from /t.
    EXPECT_EQ(5, mgr.GetSelectedFieldCount(""));
    EXPECT_EQ(0, mgr.GetSelectedFieldCount("/gone"));
    EXPECT_EQ(3u, mgr.GetSelectedTopicCount());

    // The restored map opens as checked items.
    PageDriver page(mgr);
    page.Open("/t");
    EXPECT_EQ((std::map<std::string, std::string>{{"/t/objs/id", "[int32]"},
                                                  {"/t/objs_count", "[int32]"},
                                                  {"/t/value", "[float64]"}}),
              CheckedLeaves(mgr.GetModel(FieldModel)));

    // Saved again and restored once more, it is the same.
    mgr.ResetModel(restored, mgr.GetSelectedArrayName());
    mgr.UpdateTopicMap(parsed.map);
    SavedItemMap again;
    mgr.GetSelectedItemMap(again);
    EXPECT_EQ(restored, again);

    // A saved array name that is no array field here: what lies in it stays out.
    Parsed withoutArray;
    withoutArray.Add("/imu", sensor_msgs::Imu());
    mgr.ResetModel({{"/imu", {{"/imu/orientation_covariance", "[float64[]]"}, {"/imu/orientation/w", "[float64]"}}}},
                   "/imu/orientation");
    mgr.UpdateTopicMap(withoutArray.map);
    SavedItemMap partial;
    mgr.GetSelectedItemMap(partial);
    EXPECT_EQ((SavedItemMap{{"/imu", {{"/imu/orientation_covariance", "[float64[]]"}}}}), partial);
    EXPECT_EQ("", mgr.GetSelectedArrayTopic());
    mgr.ResetModel({{"/imu", {{"/imu/orientation_covariance", "[float64[]]"}}}}, "/imu/orientation_covariance");
    mgr.UpdateTopicMap(withoutArray.map);
    // A top-level primitive array is taken back as the selected array.
    EXPECT_EQ("/imu/orientation_covariance", mgr.GetSelectedArrayName());
    EXPECT_EQ(1, mgr.GetSelectedFieldCount("/imu"));
    // A new panel: nothing restored, nothing reported.
    mgr.ResetModel({}, "");
    // ResetModel with an empty map also removes the topic rows.
    EXPECT_EQ(0, mgr.GetModel(TopicModel)->rowCount());
    mgr.UpdateTopicMap(parsed.map);
    EXPECT_EQ(0, mgr.GetSelectedFieldCount(""));
}

// ---------------------------------------------------------------------------------------
// Keyword filter and the check-state relay

TEST(MsgDefinitionFilter, AncestorsOfADeepMatchAreRecorded)
{
    Rig rig;
    rig.mgr.UpdateTopicMap(rig.parsed.map);
    ASSERT_TRUE(rig.mgr.RebuildFieldModel("/odom"));
    QStandardItemModel* fields = rig.mgr.GetModel(FieldModel);
    MsgDefinitionFilterModel first;
    MsgDefinitionFilterModel second;
    EXPECT_NE(first.GetFilterKey(), second.GetFilterKey());
    // Each filter gets its own key, and consecutive instances get consecutive keys.
    EXPECT_EQ(first.GetFilterKey() + 1, second.GetFilterKey());
    for (MsgDefinitionFilterModel* filter : {&first, &second}) {
        filter->setSourceModel(fields);
        filter->setFilterKeyColumn(0);
        filter->setFilterRole(DefinitionFilterRole);
    }
    // Only /odom/header/stamp/nsecs holds "nsecs".
    first.SetKeyword("nsecs");
    std::vector<std::string> shown;
    Walk(&first, QModelIndex(), [&](const QModelIndex& index) { shown.push_back(FullName(index)); });
    // The match is shown with its ancestors but not with unrelated branches.
    EXPECT_EQ((std::vector<std::string>{"/odom/header", "/odom/header/stamp", "/odom/header/stamp/nsecs"}), shown);
    std::vector<QModelIndex> expand = {QModelIndex()};
    first.GetExpandList(expand);
    // GetExpandList appends to the vector, so the invalid index placed first stays at position 0.
    ASSERT_EQ(3u, expand.size()) << "appended, not cleared";
    std::set<std::string> expanded = {FullName(expand[1]), FullName(expand[2])};
    EXPECT_EQ((std::set<std::string>{"/odom/header", "/odom/header/stamp"}), expanded);
    // The recorded indexes belong to the source field model, not to the filter.
    EXPECT_EQ(fields, expand[1].model()) << "source-model indexes";

    second.SetKeyword("angular");
    // Asking the filter for rows runs the match; angular lies under twist/twist, so one top row
    // remains.
    EXPECT_EQ(1, second.rowCount()) << "filtering runs as the rows are asked for";
    std::vector<QModelIndex> secondExpand;
    second.GetExpandList(secondExpand);
    std::set<std::string> secondNames;
    for (const QModelIndex& index : secondExpand) {
        secondNames.insert(FullName(index));
    }
    EXPECT_EQ((std::set<std::string>{"/odom/twist", "/odom/twist/twist"}), secondNames);
    std::vector<QModelIndex> firstAgain;
    first.GetExpandList(firstAgain);
    // Records are kept per filter key, so the second filter's keyword does not add to the first
    // one's list.
    EXPECT_EQ(2u, firstAgain.size()) << "the records do not mix";

    first.SetKeyword("child_frame_id");
    std::vector<QModelIndex> afterReset;
    first.GetExpandList(afterReset);
    // A new keyword drops the old records, and a match at the top level has no ancestors to
    // record.
    EXPECT_TRUE(afterReset.empty()) << "a top-level match records nothing; the old records are gone";
    first.SetKeyword("");
    // An empty keyword shows every top row of the source.
    EXPECT_EQ(fields->rowCount(), first.rowCount());
    std::vector<QModelIndex> none;
    // An unknown key yields nothing and leaves the vector empty.
    MsgDefinitionHelper::Get()->GetExpandList(999999, none);
    EXPECT_TRUE(none.empty());

    MsgDefinitionHelper::Get()->SaveItemCheckState(Find(fields, "/odom/child_frame_id"));
    // A field that was never changed reads back as Unchecked.
    EXPECT_EQ(Unchecked, MsgDefinitionHelper::Get()->GetItemCheckState());
    rig.mgr.SetCheckState(fields, Find(fields, "/odom/child_frame_id"), DisabledChecked);
    MsgDefinitionHelper::Get()->SaveItemCheckState(Find(fields, "/odom/child_frame_id"));
    EXPECT_EQ(DisabledChecked, MsgDefinitionHelper::Get()->GetItemCheckState());
    MsgDefinitionHelper::Get()->SaveItemCheckState(QModelIndex());
    // Saving from an invalid index resets the saved state to Unchecked.
    EXPECT_EQ(Unchecked, MsgDefinitionHelper::Get()->GetItemCheckState());
}

TEST(MsgDefinitionSelection, StateWritesAreBlockedAndUnsupportedNeverChanges)
{
    Rig rig;
    rig.mgr.UpdateTopicMap(rig.parsed.map);
    ASSERT_TRUE(rig.mgr.RebuildFieldModel("/markers"));
    QStandardItemModel* fields = rig.mgr.GetModel(FieldModel);
    std::vector<bool> blockedAtChange;
    // Records whether state-changed events are blocked at each itemChanged, that is, at every
    // write to an item.
    QObject::connect(fields, &QStandardItemModel::itemChanged,
                     [&](QStandardItem*) { blockedAtChange.push_back(rig.mgr.IsBlockStateChangedEvent()); });
    const QModelIndex points = Find(fields, "/markers/markers/points");
    // SetCheckState leaves an Unsupported item as it is, and writing the state an item already has
    // emits nothing.
    rig.mgr.SetCheckState(fields, points, Checked);
    EXPECT_EQ(Unsupported, State(points));
    rig.mgr.SetCheckState(fields, Find(fields, "/markers/markers/ns"), Unchecked);
    EXPECT_TRUE(blockedAtChange.empty()) << "nothing written for an unsupported item or an equal state";
    PageDriver page(rig.mgr);
    page.Open("/markers");
    page.ClickField("/markers/markers/ns");
    page.ClickField("/markers/markers");
    EXPECT_FALSE(blockedAtChange.empty());
    // Every item write caused by the clicks happens while the block counter is raised.
    EXPECT_EQ(std::count(blockedAtChange.begin(), blockedAtChange.end(), true),
              static_cast<long>(blockedAtChange.size()))
        << "every state write inside the block counter";
    EXPECT_FALSE(rig.mgr.IsBlockStateChangedEvent());
    rig.mgr.BlockStateChangedEvent(true);
    // Blocks nest like a counter: two raises and one release still leave it blocked, and the
    // second release frees it.
    rig.mgr.BlockStateChangedEvent(true);
    rig.mgr.BlockStateChangedEvent(false);
    EXPECT_TRUE(rig.mgr.IsBlockStateChangedEvent()) << "blocks nest";
    rig.mgr.BlockStateChangedEvent(false);
    LogCapture log;
    // Null items, invalid indexes and a null model are each refused with one error line;
    // RecoverFields returns Unchecked for a null model.
    rig.mgr.SyncCheckState(nullptr);
    rig.mgr.SetCheckState(static_cast<QStandardItem*>(nullptr), Checked);
    EXPECT_EQ(2, log.Count("Invalid item"));
    rig.mgr.UpdateParentState(QModelIndex());
    EXPECT_EQ(1, log.Count("Invalid index"));
    EXPECT_EQ(Unchecked, rig.mgr.RecoverFields(nullptr, QModelIndex()));
    EXPECT_EQ(1, log.Count("Invalid model"));
    rig.mgr.SetTopicItemState(QModelIndex(), fields);
    EXPECT_EQ(1, log.Count("Invalid model of index"));
}
