#ifndef TARNVIEW_MSG_VIEWER_PANEL_DATA_COLUMN_KINDS_H
#define TARNVIEW_MSG_VIEWER_PANEL_DATA_COLUMN_KINDS_H

#include <iterator>

#include <QMap>
#include <QString>
#include <QVector>

namespace tarnview {

// The column kinds of the message viewer: how a selected field is shown as a table column or
// as a key-value item. The kind is read from the field's type text, which the definition tree
// makes once (TopicMsg::GetFullType, definition/topic_msg.cpp: "[float64]", "[uint8[]]" for an
// array, "[float32](color)", "time"), the record keeps per field (MsgRecord::topicsFieldsTypes,
// handed out by MsgRecord::GetFieldsTypes) and the configuration saves as "fieldType"
// (MsgDataConfig, panel/msg_data_config.cpp). The table keeps the types of its columns in
// TableModel::GetTitleTypes, the key-value grid those of its items in KeyValueGrid::GetTypes,
// both keyed by topic and field path.
//
// - Colour member, "[type](color)": one of the four fields r, g, b, a of a std_msgs/ColorRGBA.
//   Made by TopicMsg::GetFullType below a node whose type contains kColorMessageType. Four
//   members of one colour, all selected, become one colour column or item (below); a member
//   whose colour is not complete stays a number column. Found by IsColorMemberType in
//   TableModel::SetColorTitles and KeyValueGrid::ConvertColorItems; a saved table or key-value
//   panel merges its members again on restore (SavedTitles and SavedItemFields in
//   panel/msg_data_panel.cpp).
// - Colour, "[COLOR]" (kColorColumnType): the four members merged, titled by the colour's path
//   (ColorGroupOf), the channels found by ColorChannelSlot. Made by TableModel::ParseColorInfo
//   and KeyValueGrid::ConvertColorItemsDetail, which also name the group after its "/r" member
//   (its nickname is the colour's). Drawn as a swatch: the table cell's background and tool tip
//   (TableModel::ProcessBackgroundColorRole, ProcessToolTipRole) and the key-value item's value
//   (KeyValueItem::SetValueColor), both from ChannelColor and ColorToolTip (views/table_model.h).
//   Saved as its four members, each with the type text kSavedColorMemberType
//   (MsgDataConfig::HandleArrayColors, MsgDataConfig::SaveKeyValuePanel); never saved itself.
// - Integer, a type text with "int", "long" or "time" (IsIntegerType): shown as the number, or
//   as the name of a constant of the topic's definition once the user chose "Convert Constants"
//   (TableModel::ProcessDisplayRoleExtern, KeyValueItem::SetValueText). Its column menu offers
//   sorting, blank lines and constant conversion (TableHeaderView::InitMenuType), its key-value
//   item constant conversion (KeyValueGrid::UpdateData).
// - Time, "time" (kTimeType): a ROS time, shown as its two integer parts kTimeNanoseconds and
//   kTimeSeconds (TopicMsg's constructor adds them, each "[int32]" with the type text "time");
//   the data handler stores both parts exactly from the message's own integers
//   (MsgDataHandler::IsStampProperties, MsgDataHandler::TimeFieldBases). An integer kind.
// - Floating, a type text with "float" or "double" (IsFloatType): shown as the value text; its
//   column menu offers sorting only.
// - Text, every other type text (string, bool, ...): shown as the value text; its column menu
//   offers neither sorting nor blank lines nor conversion.
// Whatever its kind, a cell or item without a value shows kMissingValue, and a text is cut to
// kMaxShownText characters (views/view_constants.h).
//
// Adding a column kind:
// 1. Here: its type text or mark (a constant), a predicate beside IsIntegerType, and a line in
//    the list above.
// 2. Where it is made: a kind of the message definition in TopicMsg::GetFullType
//    (definition/topic_msg.cpp); a kind made of several fields where the colour is merged
//    (TableModel::ParseColorInfo, KeyValueGrid::ConvertColorItemsDetail).
// 3. Where its values come from, if they are not the flat value texts: the data handler
//    (data/msg_data_handler.cpp), as for time.
// 4. Where it is drawn: the table model's roles (TableModel::data, views/table_model.cpp) and
//    the key-value item (KeyValueItem::SetValueText or a setter of its own, called from
//    KeyValueGrid::UpdateData); the menu entries it allows (TableHeaderView::InitMenuType,
//    KeyValueItem::SetIsNeedConvertConstants).
// 5. Where it is saved and restored, if it stands for other fields than its own:
//    MsgDataConfig (panel/msg_data_config.cpp) and SavedTitles, SavedItemFields
//    (panel/msg_data_panel.cpp).
// 6. A case in the table and key-value tests (plugin/test/msg_viewer_table_test.cpp,
//    plugin/test/msg_viewer_keyvalue_test.cpp) and, for a saved kind, the panel test's
//    save and load round trip (plugin/test/msg_data_panel_test.cpp).

// The ROS message type whose fields are colour members (std_msgs/ColorRGBA).
constexpr const char* kColorMessageType = "ColorRGBA";
// The mark behind a colour member's type text.
constexpr const char* kColorMemberMark = "(color)";
// The type text saved for each member of a colour column or item.
constexpr const char* kSavedColorMemberType = "[float64](color)";
// The type text of a colour column or item.
constexpr const char* kColorColumnType = "[COLOR]";
// The members of a colour below its path, in channel order.
constexpr const char* kColorChannels[] = {"/r", "/g", "/b", "/a"};
// The type text of a ROS time and of its two parts (and the ROS type name of a time).
constexpr const char* kTimeType = "time";
constexpr const char* kTimeSeconds = "secs";
constexpr const char* kTimeNanoseconds = "nsecs";
// What a cell or item without a value shows.
constexpr const char* kMissingValue = "-";

inline bool IsColorMemberType(const QString& type)
{
    return type.contains(kColorMemberMark);
}

inline bool IsColorColumnType(const QString& type)
{
    return type.contains(kColorColumnType);
}

inline bool IsIntegerType(const QString& type)
{
    return type.contains("int") || type.contains("long") || type.contains(kTimeType);
}

inline bool IsFloatType(const QString& type)
{
    return type.contains("float") || type.contains("double");
}

// The path of the colour a member belongs to ("/color/r" -> "/color"; "" for the members of
// a topic that is itself a colour, "/r" -> ""); a name without "/" is its own.
inline QString ColorGroupOf(const QString& member)
{
    const int slash = member.lastIndexOf('/');
    return slash < 0 ? member : member.left(slash);
}

// 0 to 3 for a member ending in r, g, b, a (the order of kColorChannels); -1 otherwise.
inline int ColorChannelSlot(const QString& member)
{
    const QString channel = member.mid(member.lastIndexOf('/') + 1);
    return channel == "r" ? 0 : channel == "g" ? 1 : channel == "b" ? 2 : channel == "a" ? 3 : -1;
}

// The colours among the given members: per colour path its members, in the order given, for
// the colours of which exactly four members are given.
inline QMap<QString, QVector<QString>> ColorGroups(const QVector<QString>& members)
{
    QMap<QString, QVector<QString>> groups;
    for (const QString& member : members) {
        QVector<QString>& group = groups[ColorGroupOf(member)];
        if (!group.contains(member)) {
            group.append(member);
        }
    }
    for (auto it = groups.begin(); it != groups.end();) {
        it = it->size() == 4 ? std::next(it) : groups.erase(it);
    }
    return groups;
}

}  // namespace tarnview

#endif
