#ifndef TARNVIEW_TEST_SUPPORT_RECORDING_PAINT_DEVICE_H
#define TARNVIEW_TEST_SUPPORT_RECORDING_PAINT_DEVICE_H

// A paint device whose engine records what a widget paints instead of rasterising it:
// texts with their baseline point, font and pen; shapes (paths, polygons, lines) in the
// coordinates the painter was given, each with the world transform, pen and brush of the
// moment. A widget paints into it through QWidget::render(&device).
//
// Pictures drawn by QSvgRenderer arrive as shapes under the transform that maps the
// picture's view box onto its target. FindPictures recognises a picture by comparing the
// recorded shapes with those of the same SVG rendered alone (PictureSignature), and gives
// back where it was placed.

#include <vector>

#include <QBrush>
#include <QFont>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

class QWidget;

namespace tarnview_test {

struct PaintRecord {
    enum class Kind { Text, Shape, Line, Image };
    Kind kind = Kind::Shape;
    QString text;      // Text
    QPointF point;     // Text: start of the baseline (painter coordinates)
    QFont font;        // Text
    QPainterPath path; // Shape and Line, painter coordinates
    QRectF target;     // Image
    QPen pen;
    QBrush brush;
    QTransform transform;  // painter coordinates -> device
};

class RecordingPaintEngine;

class RecordingPaintDevice : public QPaintDevice {
public:
    RecordingPaintDevice(int width, int height);
    ~RecordingPaintDevice() override;

    QPaintEngine* paintEngine() const override;
    const std::vector<PaintRecord>& Records() const;
    void Clear();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int width;
    int height;
    RecordingPaintEngine* engine;
};

// Renders the widget (at its current size) into a fresh device and returns the records.
std::vector<PaintRecord> RecordWidget(QWidget& widget);

// Texts in painting order.
std::vector<PaintRecord> Texts(const std::vector<PaintRecord>& records);
// The records of the texts equal to `text` (one per line drawn).
std::vector<PaintRecord> FindTexts(const std::vector<PaintRecord>& records, const QString& text);
// The line box of a text record in canvas coordinates (device coordinates divided by
// `scale`): left at the baseline start, ascent above and descent below the baseline.
QRectF TextBox(const PaintRecord& text, double scale = 1.0);
// True when the text's line box lies centred in `rect` (canvas coordinates) within
// `tolerance` on both axes.
bool CentredIn(const PaintRecord& text, const QRectF& rect, double scale = 1.0, double tolerance = 1.5);

// The records of one SVG picture drawn alone into (0, 0, default size).
std::vector<PaintRecord> PictureSignature(const QString& svgPath);

struct PicturePlacement {
    QRectF target;          // the view box's place in canvas coordinates (device / scale)
    QTransform placement;   // reference device -> device
    size_t firstRecord = 0;
};

// Every place where the picture's shapes appear in `records`, in order.
std::vector<PicturePlacement> FindPictures(const std::vector<PaintRecord>& records, const QString& svgPath,
    double scale = 1.0);

}  // namespace tarnview_test

#endif
