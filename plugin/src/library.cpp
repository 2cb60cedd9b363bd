#include "common/version.h"

namespace tarnview {
// Version of the plug-in library, the same as the data server's.
const char* LibraryVersion()
{
    return Tarn::kTarnVersion;
}
}  // namespace tarnview
