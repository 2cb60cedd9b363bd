/*
 * Loads a Qt style sheet from a file and applies it to a widget; SetQss logs the file name when
 * loading fails.
 */
#include "common/set_qss.h"

#include <QByteArray>
#include <QFile>
#include <QWidget>

bool ReadStyleSheet(const QString& path, QString& sheet)
{
    // Cleared first, so a failed open leaves the sheet empty.
    sheet.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray content = file.readAll();
    // The sheet ends at the first zero byte, as a C string would.
    sheet = QString::fromUtf8(content.constData());
    return true;
}

bool SetStyleSheet(QWidget* widget, const QString& path)
{
    QString sheet;
    if (!ReadStyleSheet(path, sheet)) {
        return false;
    }
    // A null widget is skipped, and a readable file still counts as success.
    if (widget != nullptr) {
        widget->setStyleSheet(sheet);
    }
    return true;
}

void SetQss::SetStyle(QWidget* widget, const QString& fileName) const
{
    if (!SetStyleSheet(widget, fileName)) {
        log_(Tarn::Error, "Qss load failed. The file name is " + fileName.toStdString());
    }
}
