#include "common/file_handler.h"

namespace {

// In the plug-in library the file and JSON helpers log under their own module name,
// set while the library loads, before any plug-in is made.
const struct FileHandlerLogModuleSetter {
    FileHandlerLogModuleSetter() { Tarn::SetFileHandlerLogModule("FileHandler"); }
} kFileHandlerLogModuleSetter;

}  // namespace
