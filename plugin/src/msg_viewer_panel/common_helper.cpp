#include "msg_viewer_panel/common_helper.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include "common/logger.h"
#include "msg_viewer_panel/msg_viewer_log.h"

namespace tarnview {

void CommonHelper::SetStyleSheet(const QString& path, QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    QFile file(QDir().absoluteFilePath(path));
    if (!file.open(QFile::ReadOnly)) {
        LogMsgViewer(Tarn::Error, "Failed to open the file.");
        return;
    }
    QByteArray content = file.readAll();
    int zero = content.indexOf('\0');
    if (zero >= 0) {
        content.truncate(zero);
    }
    widget->setStyleSheet(QString::fromLatin1(content));
    file.close();
}

}  // namespace tarnview
