#include "common/file_handler.h"

namespace Tarn {

// In the plug-in library the file and JSON helpers log under their own module name;
// this definition replaces the data server's default at link time.
const char* FileHandlerLogModule()
{
    return "FileHandler";
}

}  // namespace Tarn
