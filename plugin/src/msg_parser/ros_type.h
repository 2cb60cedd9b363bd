#ifndef TARNVIEW_MSG_PARSER_ROS_TYPE_H
#define TARNVIEW_MSG_PARSER_ROS_TYPE_H

#include <cstdint>
#include <string>

namespace RosMsgParser {

// The primitive types of the ROS message format; OTHER is a message type.
enum BuiltinType : uint8_t {
    BOOL,
    BYTE,
    CHAR,
    UINT8,
    UINT16,
    UINT32,
    UINT64,
    INT8,
    INT16,
    INT32,
    INT64,
    FLOAT32,
    FLOAT64,
    TIME,
    DURATION,
    STRING,
    OTHER,
};

// Bytes one value of the type takes on the wire; 0 for STRING and OTHER, whose size
// depends on the data.
uint32_t builtinWireSize(BuiltinType type);
// The name used in message definitions ("float64", "time"); "" for OTHER.
const char* builtinName(BuiltinType type);
// The builtin named so, OTHER for any other name.
BuiltinType builtinFromName(const std::string& name);

// A field's type without array brackets: a builtin ("uint8") or a message type
// ("geometry_msgs/Point"; a bare "Point" keeps an empty package).
class ROSType {
public:
    ROSType() = default;
    // Takes "pkg/Name", "Name" or a builtin name; array brackets are dropped.
    explicit ROSType(const std::string& name);

    const std::string& baseName() const { return base; }
    const std::string& pkgName() const { return pkg; }
    const std::string& msgName() const { return msg; }
    bool isBuiltin() const { return id != OTHER; }
    BuiltinType typeID() const { return id; }
    // Wire size of one value (0 for strings and message types).
    uint32_t typeSize() const { return builtinWireSize(id); }

    bool operator==(const ROSType& other) const { return base == other.base; }
    bool operator!=(const ROSType& other) const { return base != other.base; }

private:
    std::string base;
    std::string pkg;
    std::string msg;
    BuiltinType id = OTHER;
};

}  // namespace RosMsgParser

#endif
