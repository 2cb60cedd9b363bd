#include "common/config_file_tool.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/file_handler.h"
#include "common/logger.h"

namespace Tarn {

namespace {

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A name beside the target that no other writer of this or another process uses.
std::string TemporaryPathFor(const std::string& target)
{
    static std::atomic<unsigned> counter {0};
    return target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
}

}  // namespace

int ConfigFileTool::WriteJsonFile(const std::string& path, const rapidjson::Document& document)
{
    const std::string resolved = FileHander::RelativePathToAbsolutePath(path);

    // Serialise first: a document that cannot be written whole (a number that is
    // not finite) must not touch the file at all.
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    if (!document.Accept(writer)) {
        LogFileHandlerError("Failed to serialize the JSON document for the file \"" + path +
                 "\". Check whether the data is correct.");
        return 1;
    }

    const std::string temporary = TemporaryPathFor(resolved);
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        LogFileHandlerError("Can not find or create the file which named \"" + path + "\".");
        return 1;
    }
    // Keep the permissions of a file that is replaced.
    struct stat old {};
    if (stat(resolved.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        fchmod(fd, old.st_mode & 07777);
    }
    bool ok = WriteAll(fd, buffer.GetString(), buffer.GetSize());
    ok = (fsync(fd) == 0) && ok;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        unlink(temporary.c_str());
        LogFileHandlerError("Failed to write the file which named \"" + path +
                 "\". Check the free space of the disk and the file permission.");
        return 1;
    }
    if (rename(temporary.c_str(), resolved.c_str()) != 0) {
        unlink(temporary.c_str());
        LogFileHandlerError("Can not find or create the file which named \"" + path + "\".");
        return 1;
    }
    return 0;
}

int ConfigFileTool::ReadJsonString(const std::string& text, rapidjson::Document& document)
{
    // Iterative parsing: the nesting depth of a file costs heap, not stack, so a file nested
    // hundreds of thousands of levels deep is read (and then refused by its reader) instead of
    // overflowing the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    if (!document.HasParseError()) {
        return 0;
    }
    LogFileHandlerError("The string '" + text + "' is not a valid JSON");
    LogFileHandlerError("Error(offset " + std::to_string(document.GetErrorOffset()) +
             "): " + rapidjson::GetParseError_En(document.GetParseError()));
    return 1;
}

int ConfigFileTool::ReadJsonFile(const std::string& path, rapidjson::Document& document)
{
    if (!FileHander::IsFileExist(path)) {
        LogFileHandlerError(path + " is not a file.");
        return 1;
    }
    if (!FileHander::IsFileReadable(path)) {
        LogFileHandlerError(path + " cannot be read. Check the file permission.");
        return 1;
    }
    std::string content = FileHander::ReadFile(path);
    if (content.empty()) {
        LogFileHandlerError("Failed to read the file. The file path is " + path + ".");
        return 1;
    }
    return ReadJsonString(content, document);
}

bool ConfigFileTool::IsJsonConsistentWithSchema(const rapidjson::Document& document,
                                                const rapidjson::Document& schema)
{
    rapidjson::SchemaDocument schemaDocument(schema);
    rapidjson::SchemaValidator validator(schemaDocument);
    if (document.Accept(validator)) {
        return true;
    }
    // Report: the failing schema location as a URI fragment, then an error object
    // keyed by the violated keyword with the instance and schema references.
    rapidjson::StringBuffer schemaRef;
    validator.GetInvalidSchemaPointer().StringifyUriFragment(schemaRef);
    rapidjson::StringBuffer instanceRef;
    validator.GetInvalidDocumentPointer().StringifyUriFragment(instanceRef);

    rapidjson::StringBuffer report;
    for (const char* c = schemaRef.GetString(); *c != '\0'; ++c) {
        report.Put(*c);
    }
    rapidjson::Writer<rapidjson::StringBuffer> writer(report);
    const char* keyword = validator.GetInvalidSchemaKeyword();
    writer.StartObject();
    writer.Key(keyword != nullptr ? keyword : "");
    writer.StartObject();
    writer.Key("instanceRef");
    writer.String(instanceRef.GetString());
    writer.Key("schemaRef");
    writer.String(schemaRef.GetString());
    writer.EndObject();
    writer.EndObject();
    LogFileHandlerError(std::string("Error report: ") + report.GetString());
    return false;
}

}  // namespace Tarn
