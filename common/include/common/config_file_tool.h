#ifndef TARN_COMMON_CONFIG_FILE_TOOL_H
#define TARN_COMMON_CONFIG_FILE_TOOL_H

#include <string>

#include <rapidjson/document.h>

namespace Tarn {

// Reading, writing and schema checking of JSON files and texts. Results: 0 success,
// 1 failure (every failure is logged at level Error); the schema check true when
// the document conforms.
class ConfigFileTool {
public:
    // Writes the document indented by 4 blanks. The new content goes to a temporary
    // file beside the target that then replaces it, so the target holds either its
    // old or its new content, never a part.
    static int WriteJsonFile(const std::string& path, const rapidjson::Document& document);
    // Strict JSON up to the first NUL; on failure the document keeps its value.
    static int ReadJsonString(const std::string& text, rapidjson::Document& document);
    static int ReadJsonFile(const std::string& path, rapidjson::Document& document);
    static bool IsJsonConsistentWithSchema(const rapidjson::Document& document, const rapidjson::Document& schema);
};

}  // namespace Tarn

#endif
