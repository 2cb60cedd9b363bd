#ifndef TARNVIEW_UI_KIT_STYLE_SHEET_RESOURCE_H
#define TARNVIEW_UI_KIT_STYLE_SHEET_RESOURCE_H

#include <QString>

class QWidget;

// Sets a style sheet compiled into the library as the widget's style sheet.
// The text ends at the first NUL byte; a resource that cannot be read gives
// an empty style sheet.
void SetKitStyleSheet(QWidget* widget, const QString& resourcePath);

#endif  // TARNVIEW_UI_KIT_STYLE_SHEET_RESOURCE_H
