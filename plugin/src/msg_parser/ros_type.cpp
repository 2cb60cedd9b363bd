/*
 * Maps builtin type IDs to their definition names and wire sizes through one table indexed by the
 * enum, and splits a type name into base, package and message parts.
 */
#include "msg_parser/ros_type.h"

namespace RosMsgParser {

namespace {
struct BuiltinInfo {
    const char* name;
    uint32_t size;
};
// Indexed by BuiltinType.
constexpr BuiltinInfo kBuiltins[] = {
    {"bool", 1},    {"byte", 1},    {"char", 1},     {"uint8", 1},    {"uint16", 2},   {"uint32", 4},
    {"uint64", 8},  {"int8", 1},    {"int16", 2},    {"int32", 4},    {"int64", 8},    {"float32", 4},
    {"float64", 8}, {"time", 8},    {"duration", 8}, {"string", 0},   {"", 0},
};
}  // namespace

uint32_t builtinWireSize(BuiltinType type)
{
    // Values past OTHER fall outside the table and get 0.
    return type <= OTHER ? kBuiltins[type].size : 0;
}

const char* builtinName(BuiltinType type)
{
    return type <= OTHER ? kBuiltins[type].name : "";
}

BuiltinType builtinFromName(const std::string& name)
{
    // Stops before OTHER, so OTHER's own table entry is never matched by name.
    for (int i = 0; i < OTHER; ++i) {
        if (name == kBuiltins[i].name) {
            return static_cast<BuiltinType>(i);
        }
    }
    return OTHER;
}

ROSType::ROSType(const std::string& name)
{
    std::string::size_type bracket = name.find('[');
    // "uint8[3]" gives base "uint8"; everything from the first bracket is dropped.
    base = bracket == std::string::npos ? name : name.substr(0, bracket);
    id = builtinFromName(base);
    if (id != OTHER) {
        // A builtin keeps an empty package.
        msg = base;
        return;
    }
    std::string::size_type slash = base.find('/');
    if (slash == std::string::npos) {
        msg = base;
    } else {
        // Splits at the first slash: "geometry_msgs/Point" gives package "geometry_msgs" and
        // message "Point".
        pkg = base.substr(0, slash);
        msg = base.substr(slash + 1);
    }
}

}  // namespace RosMsgParser
