#include "ui_kit/style_sheet_resource.h"

#include <QWidget>

#include "common/set_qss.h"

void SetKitStyleSheet(QWidget* widget, const QString& resourcePath)
{
    // A sheet that cannot be read leaves the widget without one.
    QString sheet;
    (void)ReadStyleSheet(resourcePath, sheet);
    widget->setStyleSheet(sheet);
}
