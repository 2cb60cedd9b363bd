#include "ui_kit/style_sheet_resource.h"

#include <QByteArray>
#include <QFile>
#include <QWidget>

void SetKitStyleSheet(QWidget* widget, const QString& resourcePath)
{
    QFile file(resourcePath);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    widget->setStyleSheet(QString::fromUtf8(bytes.constData()));
    file.close();
}
