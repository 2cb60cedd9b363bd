/*
 * Builds converter setups and map-offset filters for tests and runs a byte body through a
 * converter. ExpectRefused wraps ConvertBody in a log capture so that the one error line a refused
 * body produces can be checked. MakeFilter writes a settings JSON file, has the filter parse it,
 * then applies the offsets, so the file has to be complete before ParseConfigFile runs.
 */
#include "support/converter_support.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace TarnTest {

Tarn::ConverterSetup Setup(Tarn::MapOffsetFilterSettingFile* filter, bool rangeCheck)
{
    Tarn::ConverterSetup setup;
    setup.mapOffsetFilter = filter;
    setup.rangeCheck = rangeCheck;
    return setup;
}

Tarn::ConverterSetup RangeCheck(bool rangeCheck)
{
    return Setup(nullptr, rangeCheck);
}

int ConvertBody(Tarn::PubConverter& converter, const std::vector<uint8_t>& body)
{
    const uint8_t* data = body.data();
    return converter.Convert(data, static_cast<uint32_t>(body.size()));
}

void ExpectRefused(Tarn::PubConverter& converter, const std::vector<uint8_t>& body, const std::string& text)
{
    LogCapture capture;
    EXPECT_EQ(ConvertBody(converter, body), -1) << text;
    const auto entries = capture.Entries();
    // ASSERT ends the helper here, so entries[0] is never read from an empty list; the three field
    // checks run only when exactly one line was logged.
    ASSERT_EQ(entries.size(), 1U) << text;
    EXPECT_EQ(entries[0].module, "Converter");
    EXPECT_EQ(entries[0].level, "Error");
    EXPECT_EQ(entries[0].text, text);
}

namespace {

std::string JsonArray(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        // Only the first name goes without a leading comma: {"a", "b"} gives ["a", "b"], and an
        // empty list gives [].
        text += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    }
    return text + "]";
}

}  // namespace

std::unique_ptr<Tarn::MapOffsetFilterSettingFile> MakeFilter(const std::vector<std::string>& topics,
    const std::vector<std::string>& childFrameIds, double xOffset, double yOffset)
{
    const char* workdir = std::getenv("TARN_TEST_WORKDIR");
    const std::string path =
        std::string(workdir != nullptr ? workdir : ".") + "/map_offset_filter_setting.json";
    {
        std::ofstream file(path, std::ios::trunc);
        file << "{\n    \"topics\": " << JsonArray(topics) << ",\n    \"tf_child_frame_id\": "
             << JsonArray(childFrameIds) << "\n}\n";
    }
    auto filter = std::make_unique<Tarn::MapOffsetFilterSettingFile>();
    filter->SetFilePath(path);
    // A parse failure throws rather than returning null, so the test stops with the path in the
    // message.
    if (!filter->ParseConfigFile()) {
        throw std::runtime_error("cannot read the filter file " + path);
    }
    filter->SetXOffset(xOffset);
    filter->SetYOffset(yOffset);
    return filter;
}

}  // namespace TarnTest
