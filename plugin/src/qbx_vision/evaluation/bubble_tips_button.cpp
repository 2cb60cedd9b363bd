#include "qbx_vision/evaluation/bubble_tips_button.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"
#include "ui_kit/tool_tip.h"

namespace tarnview {

BubbleTipsButton::BubbleTipsButton(QWidget* parent) : QPushButton(parent)
{
}

BubbleTipsButton::~BubbleTipsButton()
{
    delete bubble;
    bubble = nullptr;
}

void BubbleTipsButton::Initialize()
{
    if (bubble != nullptr) {
        return;
    }
    bubble = new ToolTip(this);
    installEventFilter(bubble);
}

void LoadEvaluateStyleSheet(QWidget* widget, const QString& resource)
{
    QFile file(QDir().absoluteFilePath(resource));
    if (!file.open(QFile::ReadOnly)) {
        LogVision(Tarn::Error, "Failed to open the file.");
        return;
    }
    const QByteArray content = file.readAll();
    // The sheet ends at the first zero byte, as a C string would.
    widget->setStyleSheet(QString::fromLatin1(content.constData()));
    file.close();
}

} // namespace tarnview
