/*
 * Defines the single version string constant that the version header declares.
 */
#include "common/version.h"

namespace Tarn {
const char* const kTarnVersion = "2.1.003-T0000000.B011";
}
