/*
 * Implements the shared configuration and painting of the driving-element widgets. ReadConf
 * applies the style sheet, then reads the reference canvas size from the size group. Next it has
 * the subclass load its pictures, and last it hands the subclass the layout group. paintEvent
 * scales the painter so that the canvas fits the widget, then calls the subclass's Paint.
 */
#include "car_view/driving_elements_widget.h"

#include <QPainter>
#include <QSettings>
#include <QSvgRenderer>

namespace tarnview {

DrivingElementsWidget::DrivingElementsWidget(const char* sizeGroupName, const char* layoutGroupName,
    const char* module)
    : QWidget(nullptr), sizeGroup(sizeGroupName), layoutGroup(layoutGroupName), logModule(module)
{
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

DrivingElementsWidget::~DrivingElementsWidget() = default;

void DrivingElementsWidget::ReadConf()
{
    QSettings settings(kPanelIniPath, QSettings::IniFormat);
    settings.setIniCodec("UTF8");
    ApplyDrivingStyleSheet(*this, kWheelQssPath);

    settings.beginGroup(sizeGroup);
    // A missing key reads as 0, and with a zero size paintEvent paints nothing.
    referenceWidth = settings.value("minWidth").toInt();
    referenceHeight = settings.value("minHeight").toInt();
    settings.endGroup();

    LoadPictures();

    settings.beginGroup(layoutGroup);
    ReadLayout(settings);
    settings.endGroup();
}

void DrivingElementsWidget::ReadInts(const QSettings& settings, std::initializer_list<IntSetting> keys)
{
    // Each key fills the int it points to; a missing key writes 0.
    for (const IntSetting& key : keys) {
        *key.value = settings.value(key.key).toInt();
    }
}

double DrivingElementsWidget::ScaleFactor() const
{
    // Subclasses may override this; the default is the largest uniform scale that fits, e.g. a 752
    // x 178 widget over a 376 x 178 canvas gives min(2.0, 1.0) = 1.0.
    return FitScale(*this, referenceWidth, referenceHeight);
}

void DrivingElementsWidget::SetScale(QPainter& painter) const
{
    ScalePainter(painter, ScaleFactor());
}

void DrivingElementsWidget::paintEvent(QPaintEvent* /*event*/)
{
    // Without a canvas size there is nothing to scale to (and nothing to divide by).
    if (referenceWidth <= 0 || referenceHeight <= 0) {
        return;
    }
    QPainter painter(this);
    SetScale(painter);
    Paint(painter);
}

void DrivingElementsWidget::DrawScaled(QPainter& painter, QSvgRenderer& renderer, double x, double y, double ratio)
{
    // Example: a 40 x 20 picture at ratio 0.5 fills a 20 x 10 rect starting at (x, y).
    const QSizeF size = QSizeF(renderer.defaultSize()) * ratio;
    renderer.render(&painter, QRectF(QPointF(x, y), size));
}

}  // namespace tarnview
