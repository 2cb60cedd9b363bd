#ifndef TARN_COMMON_SET_QSS_H
#define TARN_COMMON_SET_QSS_H

#include <QString>

#include "common/module_log.h"

class QWidget;

// Reads a Qt style sheet file, as a rule one compiled in as a resource (":/..."). The text is
// UTF-8 and ends at its first zero byte, as a C string would. False, with `sheet` empty, when
// the file cannot be opened.
bool ReadStyleSheet(const QString& path, QString& sheet);

// Sets the style sheet read from `path` on `widget` (when there is one). False, and the
// widget keeps its style, when the file cannot be opened; what a failure logs is the caller's.
bool SetStyleSheet(QWidget* widget, const QString& path);

// Applies a style sheet and logs a file that cannot be opened under its user's module.
class SetQss {
public:
    explicit SetQss(const tarnview::ModuleLog& log) noexcept : log_(log) {}

    // A file that cannot be opened is logged and the widget keeps its style.
    void SetStyle(QWidget* widget, const QString& fileName) const;

private:
    tarnview::ModuleLog log_;
};

#endif
