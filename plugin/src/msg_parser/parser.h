#ifndef TARNVIEW_MSG_PARSER_PARSER_H
#define TARNVIEW_MSG_PARSER_PARSER_H

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msg_parser/flat_message.h"

namespace RosMsgParser {

// Takes messages of one type apart into named values, from the type's full message
// definition (the root block, then one block per nested type after a "=" line and
// "MSG: pkg/Type") and the message's serialized bytes.
class Parser {
public:
    static constexpr std::size_t kMaxArraySizeLimit = 10000;

    // Parses the definition; an unknown type, a type containing itself, an odd line
    // or constant, or a layout too large or deep throws std::runtime_error naming it.
    Parser(const std::string& topicName, const ROSType& msgType, const std::string& definition);
    Parser(Parser&&) noexcept = default;
    Parser& operator=(Parser&&) noexcept = default;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    const std::shared_ptr<const MessageSchema>& getSchema() const { return schema; }

    // Arrays up to maxArraySize elements are taken element by element. A longer array
    // of one-byte elements becomes one blob; of other types it keeps its first
    // maxArraySize elements when keepLargeArrays, else it is left out. Above 10000
    // (a negative size widened included) throws std::runtime_error.
    void setMaxArrayPolicy(bool keepLargeArrays, std::size_t maxArraySize);
    bool keepsLargeArrays() const { return keepLarge; }
    std::size_t maxArraySize() const { return maxArray; }

    // Takes the message in bytes apart into flat, reusing flat's storage. The message
    // must use its bytes exactly; any fault throws std::runtime_error and leaves flat
    // as it was.
    void deserializeIntoFlatMsg(Span<uint8_t> bytes, FlatMessage* flat);

private:
    std::shared_ptr<const MessageSchema> schema;
    bool keepLarge = true;
    std::size_t maxArray = 100;
    // Filled by each parse and swapped with the caller's message on success.
    FlatMessage scratch;
};

// One (name, value as double) pair per numeric value of flat, in the same order, so
// that pair i and flat.values[i] are the same value. A 64-bit integer that a double
// cannot hold exactly throws RangeException naming the field and leaves renamed as it was.
void CreateRenamedValues(const FlatMessage& flat, std::vector<std::pair<std::string, double>>& renamed);

}  // namespace RosMsgParser

#endif
