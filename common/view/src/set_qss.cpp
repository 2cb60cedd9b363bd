#include "common/set_qss.h"

#include <QByteArray>
#include <QFile>
#include <QWidget>

#include "common/logger.h"

void SetQss::SetStyle(QWidget* widget, const QString& fileName) const
{
    QFile file(fileName);
    if (!file.open(QFile::ReadOnly)) {
        Tarn::Logger::GetInstance().WriteLog("OffsetSettings", Tarn::Error,
                                             "Qss load failed. The file name is " + fileName.toStdString());
        return;
    }
    const QByteArray content = file.readAll();
    // The sheet ends at the first zero byte, as a C string would.
    const QString styleSheet = QString::fromUtf8(content.constData());
    if (widget != nullptr) {
        widget->setStyleSheet(styleSheet);
    }
    file.close();
}
