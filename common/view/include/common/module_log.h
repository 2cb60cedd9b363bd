#ifndef TARNVIEW_COMMON_MODULE_LOG_H
#define TARNVIEW_COMMON_MODULE_LOG_H

#include <exception>
#include <string>
#include <utility>

#include "common/logger.h"

namespace tarnview {

// The log lines of one module. A plug-in folder declares its module's object once, in a
// small header of its own (`inline constexpr ModuleLog LogVision{kVisionModule};` in
// qbx_vision/qbx_vision_log.h), and every source there writes `LogVision(Tarn::Error, text)`,
// instead of each source keeping a module name and helpers.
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

} // namespace tarnview

#endif
