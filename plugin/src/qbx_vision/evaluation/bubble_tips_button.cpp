/*
 * A push button that shows a ToolTip bubble by installing it as its own event filter, plus a
 * helper that applies a style sheet file to a widget.
 */
#include "qbx_vision/evaluation/bubble_tips_button.h"

#include <QDir>

#include "common/logger.h"
#include "common/set_qss.h"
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
    // Repeated calls keep the single bubble.
    if (bubble != nullptr) {
        return;
    }
    bubble = new ToolTip(this);
    installEventFilter(bubble);
}

void LoadEvaluateStyleSheet(QWidget* widget, const QString& resource)
{
    // A relative resource is resolved against the current working directory.
    if (!SetStyleSheet(widget, QDir().absoluteFilePath(resource))) {
        LogVision(Tarn::Error, "Failed to open the file.");
    }
}

} // namespace tarnview
