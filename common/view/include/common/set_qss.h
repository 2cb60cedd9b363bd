#ifndef TARN_COMMON_SET_QSS_H
#define TARN_COMMON_SET_QSS_H

#include <QString>

class QWidget;

// Applies a Qt style sheet, as a rule one compiled in as a resource (":/..."), to a widget.
class SetQss {
public:
    // A file that cannot be opened is logged and the widget keeps its style.
    void SetStyle(QWidget* widget, const QString& fileName) const;
};

#endif
