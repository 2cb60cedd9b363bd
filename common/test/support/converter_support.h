#ifndef TARN_TEST_SUPPORT_CONVERTER_SUPPORT_H
#define TARN_TEST_SUPPORT_CONVERTER_SUPPORT_H

// Helpers for driving converters in tests.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/map_offset_filter_setting_file.h"
#include "converter/pub_converter.h"

namespace TarnTest {

// The setup of a converter made outside the connection table: with the map-offset filter (not
// owned; null for none) and the range-verification switch.
Tarn::ConverterSetup Setup(Tarn::MapOffsetFilterSettingFile* filter, bool rangeCheck = true);
// Without a filter, the verification switched on or off.
Tarn::ConverterSetup RangeCheck(bool rangeCheck);

// Calls Convert with the bytes of the vector as the body and its size as the length.
int ConvertBody(Tarn::PubConverter& converter, const std::vector<uint8_t>& body);

// Converts the body and expects it refused: -1 and exactly one Error line of the module
// "Converter" with the given text.
void ExpectRefused(Tarn::PubConverter& converter, const std::vector<uint8_t>& body, const std::string& text);

// A map-offset filter whose lists come from a real "map_offset_filter_setting.json" written
// into the test's work directory (TARN_TEST_WORKDIR, else the current directory), with the
// given offsets.
std::unique_ptr<Tarn::MapOffsetFilterSettingFile> MakeFilter(const std::vector<std::string>& topics,
    const std::vector<std::string>& childFrameIds, double xOffset, double yOffset);

}  // namespace TarnTest

#endif
