/*
 * Implements the shared helpers of the driving widgets: the compiled-in resource paths and the
 * style-sheet loader, which rewrites three-component rgba() colours as rgb(). It also holds the
 * pixel fonts, the uniform fit scale, the exception logger behind RunGuarded and the lazily filled
 * picture cache.
 */
#include "car_view/driving_resources.h"

#include <algorithm>
#include <string>

#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QWidget>

#include "common/logger.h"
#include "common/module_log.h"
#include "common/set_qss.h"

namespace tarnview {

const char* const kPanelIniPath = ":/config/panel.ini";
const char* const kWheelQssPath = ":/config/wheel.qss";
// The panels' opaque dark background. (Written as rgba: Qt warns at every polish about
// rgb() with an alpha component, though it means the same colour.)
const char* const kDrivingPanelStyle = "background-color:rgba(20,21,24,255);";

void ApplyDrivingStyleSheet(QWidget& widget, const QString& path)
{
    QString text;
    if (!ReadStyleSheet(path, text)) {
        return;
    }
    // The pattern matches exactly three comma-separated components without nested parentheses, so
    // a four-component rgba() is left as it is. Example: rgba(20, 21, 24) becomes rgb(20, 21, 24).
    // The static compiles it only once.
    static const QRegularExpression threeComponentRgba(
        QStringLiteral("rgba\\(\\s*([^,()]+),\\s*([^,()]+),\\s*([^,()]+)\\)"));
    text.replace(threeComponentRgba, QStringLiteral("rgb(\\1, \\2, \\3)"));
    widget.setStyleSheet(text);
}

QFont PixelFont(int pixelSize)
{
    QFont font;
    // Without this check a zero size from an unset property would be passed to setPixelSize.
    if (pixelSize > 0) {
        font.setPixelSize(pixelSize);
    }
    return font;
}

double FitScale(const QWidget& widget, int canvasWidth, int canvasHeight)
{
    // The tighter direction wins, so the canvas is never stretched out of proportion. Callers keep
    // the canvas size non-zero, and paintEvent checks it before scaling.
    return std::min(static_cast<double>(widget.width()) / canvasWidth,
        static_cast<double>(widget.height()) / canvasHeight);
}

void ScalePainter(QPainter& painter, double factor)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.scale(factor, factor);
}

void LogUnexpectedException(const char* module, const std::exception* exception)
{
    ModuleLog{module}.Exception(exception);
}

IconRendererCache::IconRendererCache() = default;
IconRendererCache::~IconRendererCache() = default;

QSvgRenderer& IconRendererCache::Get(const QString& path)
{
    auto found = renderers.find(path);
    // The renderer is made once per path even when the file fails to load, so a missing picture is
    // not parsed again at each paint.
    if (found == renderers.end()) {
        found = renderers.emplace(path, std::make_unique<QSvgRenderer>(path)).first;
    }
    // The reference stays valid for the cache's whole life, because each renderer lives on the
    // heap and no entry is ever erased.
    return *found->second;
}

}  // namespace tarnview
