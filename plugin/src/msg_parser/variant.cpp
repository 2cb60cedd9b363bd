/*
 * Gives the numeric Variant its conversions: whether and how a value becomes a double, and its
 * exact decimal text. Only the 64-bit integer types can miss an exact double. FitsMantissa decides
 * that, and convertToDouble throws RangeException on a miss, so fitsDouble lets a caller check
 * first.
 */
#include "msg_parser/variant.h"

#include <cstdio>

namespace RosMsgParser {

namespace {
// A double holds an integer exactly when its significant bits fit the 53-bit mantissa.
bool FitsMantissa(uint64_t magnitude)
{
    // Every integer up to 2^53 is exact. Above it, trailing zero bits only scale the exponent, so
    // they are stripped and the rest must stay below 2^53. For example, 2^60 reduces to 1 and
    // fits, while 2^53 + 1 is odd and does not.
    if (magnitude <= (uint64_t(1) << 53)) {
        return true;
    }
    while ((magnitude & 1U) == 0) {
        magnitude >>= 1U;
    }
    return magnitude < (uint64_t(1) << 53);
}

uint64_t Magnitude(int64_t value)
{
    // Negating in unsigned arithmetic keeps INT64_MIN defined: it yields 2^63, which FitsMantissa
    // reduces to 1.
    return value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}
}  // namespace

bool Variant::fitsDouble() const
{
    if (id == INT64) {
        return FitsMantissa(Magnitude(data.i));
    }
    if (id == UINT64) {
        return FitsMantissa(data.u);
    }
    return true;
}

double Variant::convertToDouble() const
{
    switch (id) {
        case BOOL:
        case CHAR:
        case UINT8:
        case UINT16:
        case UINT32:
            return static_cast<double>(data.u);
        case UINT64:
            if (!FitsMantissa(data.u)) {
                throw RangeException("the uint64 value " + std::to_string(data.u) + " has no exact double");
            }
            return static_cast<double>(data.u);
        case BYTE:
        case INT8:
        case INT16:
        case INT32:
            return static_cast<double>(data.i);
        case INT64:
            if (!FitsMantissa(Magnitude(data.i))) {
                throw RangeException("the int64 value " + std::to_string(data.i) + " has no exact double");
            }
            return static_cast<double>(data.i);
        case FLOAT32:
        case FLOAT64:
            return data.d;
        case TIME:
        case DURATION:
            return static_cast<double>(data.i) + static_cast<double>(nsec) * 1e-9;
        default:
            return 0.0;
    }
}

std::string Variant::toExactText() const
{
    if (isSignedInteger()) {
        return std::to_string(data.i);
    }
    if (isUnsignedInteger()) {
        return std::to_string(data.u);
    }
    if (isTime()) {
        // sec + nsec * 1e-9 with the sign of the whole value.
        int64_t totalSec = data.i;
        int64_t n = nsec;
        bool negative = totalSec < 0 || (totalSec == 0 && n < 0);
        // A negative value with positive nanoseconds is borrowed into the fraction: sec -2 and
        // nsec 500000000 become -1 and 500000000, printed as -1.500000000.
        if (negative && n > 0) {
            totalSec += 1;
            n = 1000000000 - n;
        }
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%s%lld.%09lld", negative ? "-" : "",
                      static_cast<long long>(Magnitude(totalSec)), static_cast<long long>(n < 0 ? -n : n));
        return buffer;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.17g", data.d);
    return buffer;
}

}  // namespace RosMsgParser
