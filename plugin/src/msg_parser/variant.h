#ifndef TARNVIEW_MSG_PARSER_VARIANT_H
#define TARNVIEW_MSG_PARSER_VARIANT_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "msg_parser/ros_type.h"

namespace RosMsgParser {

// A value that a double cannot hold exactly (a 64-bit integer beyond 2^53 with
// low bits set); the text names the field.
class RangeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Seconds and nanoseconds of a time or duration as the message carries them.
struct TimeValue {
    int64_t sec = 0;
    int64_t nsec = 0;
};

// One numeric value of a message, exactly as received, with its builtin type.
class Variant {
public:
    Variant() = default;

    static Variant fromSigned(BuiltinType type, int64_t value)
    {
        Variant v;
        v.id = type;
        v.data.i = value;
        return v;
    }
    static Variant fromUnsigned(BuiltinType type, uint64_t value)
    {
        Variant v;
        v.id = type;
        v.data.u = value;
        return v;
    }
    static Variant fromFloat32(float value)
    {
        Variant v;
        v.id = FLOAT32;
        v.data.d = value;
        return v;
    }
    static Variant fromFloat64(double value)
    {
        Variant v;
        v.id = FLOAT64;
        v.data.d = value;
        return v;
    }
    // type is TIME (seconds read unsigned) or DURATION (signed).
    static Variant fromTime(BuiltinType type, int64_t sec, int64_t nsec)
    {
        Variant v;
        v.id = type;
        v.data.i = sec;
        v.nsec = static_cast<int32_t>(nsec);
        return v;
    }

    // Sets every member in place (the parser's per-value path).
    void assign(BuiltinType type, uint64_t bits, int32_t nanoseconds)
    {
        data.u = bits;
        nsec = nanoseconds;
        id = type;
    }

    BuiltinType getTypeID() const { return static_cast<BuiltinType>(id); }
    bool isSignedInteger() const { return id == INT8 || id == INT16 || id == INT32 || id == INT64 || id == BYTE; }
    bool isUnsignedInteger() const
    {
        return id == BOOL || id == CHAR || id == UINT8 || id == UINT16 || id == UINT32 || id == UINT64;
    }
    bool isFloat() const { return id == FLOAT32 || id == FLOAT64; }
    bool isTime() const { return id == TIME || id == DURATION; }

    // Exact accessors; each is meaningful for its own kind of type only.
    int64_t asInt64() const { return data.i; }
    uint64_t asUInt64() const { return data.u; }
    double asDouble() const { return data.d; }
    TimeValue asTime() const { return TimeValue {data.i, nsec}; }

    // Whether convertToDouble succeeds.
    bool fitsDouble() const;
    // The value as a double: times and durations in seconds. A 64-bit integer that a
    // double cannot hold exactly throws RangeException.
    double convertToDouble() const;
    // The exact value as decimal text (integers in full, times as seconds.nanoseconds).
    std::string toExactText() const;

private:
    // Integers, floats (float32 widened exactly) and the seconds of a time. The members
    // fill all 16 bytes, so that a copy is two plain moves.
    union Storage {
        int64_t i;
        uint64_t u;
        double d;
    };
    Storage data {};
    int32_t nsec = 0;
    uint32_t id = OTHER;
};

}  // namespace RosMsgParser

#endif
