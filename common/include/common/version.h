#ifndef TARN_COMMON_VERSION_H
#define TARN_COMMON_VERSION_H

namespace Tarn {
// Version string shared by the data server and the plug-in library.
extern const char* const kTarnVersion;
}

#endif
