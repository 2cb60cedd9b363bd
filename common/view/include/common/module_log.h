#ifndef TARNVIEW_COMMON_MODULE_LOG_H
#define TARNVIEW_COMMON_MODULE_LOG_H

#include <exception>
#include <string>
#include <utility>

#include "common/logger.h"

namespace tarnview {

// The log lines of one module. A plug-in folder declares its module's object once
// (`inline constexpr ModuleLog LogVision{kVisionModule};`) and every source there writes
// `LogVision(Tarn::Error, text)`, instead of each source keeping a module name and helpers.
class ModuleLog {
public:
    explicit constexpr ModuleLog(const char* module) noexcept : module_(module) {}

    void operator()(Tarn::LogLevel level, const std::string& text) const
    {
        Tarn::Logger::GetInstance().WriteLog(module_, level, text);
    }
    void operator()(Tarn::LogLevel level, const char* text) const { (*this)(level, std::string(text)); }
    // Texts with a toStdString() (QString), without this header needing Qt.
    template <typename Text, typename = decltype(std::declval<const Text&>().toStdString())>
    void operator()(Tarn::LogLevel level, const Text& text) const
    {
        (*this)(level, text.toStdString());
    }

    // The line of an unexpected exception: with the exception's message when there is one.
    void Exception(const std::exception* error) const
    {
        if (error != nullptr) {
            (*this)(Tarn::Error, std::string(Tarn::kUnexpectedExceptionWithInfo) + error->what());
        } else {
            (*this)(Tarn::Error, Tarn::kUnexpectedException);
        }
    }

    const char* Module() const noexcept { return module_; }

private:
    const char* module_;
};

// The modules of the plug-in folders and their log lines.
inline constexpr char kVisionModule[] = "QbxVision";
inline constexpr ModuleLog LogVision{kVisionModule};
inline constexpr char kObjectArrayModule[] = "ObjectArray";
inline constexpr ModuleLog LogObjectArray{kObjectArrayModule};
inline constexpr char kMsgViewerModule[] = "MSG Viewer";
inline constexpr ModuleLog LogMsgViewer{kMsgViewerModule};
inline constexpr char kCaptureModule[] = "CaptureMultisensorDataTool";
inline constexpr ModuleLog LogCapture{kCaptureModule};
inline constexpr char kRoutePlannerModule[] = "RoutePlanner";
inline constexpr ModuleLog LogRoutePlanner{kRoutePlannerModule};
inline constexpr char kRemoteCommandsModule[] = "QBX Remote Commands";
inline constexpr ModuleLog LogRemoteCommands{kRemoteCommandsModule};
inline constexpr char kPlotModule[] = "Plot";
inline constexpr ModuleLog LogPlot{kPlotModule};

} // namespace tarnview

#endif
