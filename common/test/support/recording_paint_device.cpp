/*
 * Records what Qt paints instead of producing pixels, so tests can inspect drawing. A
 * RecordingPaintDevice owns a RecordingPaintEngine, and each draw call becomes a PaintRecord. Each
 * record holds the kind, the painter's pen, brush and transform at that moment, and a path, text,
 * or target rectangle. RecordWidget and PictureSignature fill a device by painting into it. Texts,
 * FindTexts, TextBox and CentredIn then query the records. FindPictures renders an SVG to get a
 * reference sequence of records and looks for that sequence placed anywhere in a recording.
 */
#include "support/recording_paint_device.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextItem>
#include <QWidget>

namespace tarnview_test {

// Stores every draw call in `records`. Pen, brush and transform come from `state`, the painter
// state QPaintEngine exposes while painting.
class RecordingPaintEngine : public QPaintEngine {
public:
    // Claims every feature so QPainter hands the primitives to this engine itself rather than
    // emulating ones it lacks.
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // State changes are not tracked here; Current reads the painter state at each draw call
    // instead.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath& path) override { Add(PaintRecord::Kind::Shape, path); }

    // A polygon becomes one Shape path, closed unless drawn as a polyline. A count of 0 still adds
    // a record, with an empty path.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        QPainterPath path;
        if (count > 0) {
            path.moveTo(points[0]);
            for (int i = 1; i < count; ++i) {
                path.lineTo(points[i]);
            }
            if (mode != PolylineMode) {
                path.closeSubpath();
            }
        }
        Add(PaintRecord::Kind::Shape, path);
    }

    // Each line gets its own Line record, a two-element path.
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.moveTo(lines[i].p1());
            path.lineTo(lines[i].p2());
            Add(PaintRecord::Kind::Line, path);
        }
    }

    // Images keep only the rectangle they were drawn into; the pixels are not recorded.
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { AddImage(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { AddImage(r); }
    void drawTiledPixmap(const QRectF& r, const QPixmap&, const QPointF&) override { AddImage(r); }

    // The point is in the painter's coordinates before the transform. The font is kept so TextBox
    // can measure the text later.
    void drawTextItem(const QPointF& p, const QTextItem& textItem) override
    {
        PaintRecord record = Current(PaintRecord::Kind::Text);
        record.text = textItem.text();
        record.point = p;
        record.font = textItem.font();
        records.push_back(record);
    }

    std::vector<PaintRecord> records;

private:
    PaintRecord Current(PaintRecord::Kind kind) const
    {
        PaintRecord record;
        record.kind = kind;
        record.pen = state->pen();
        record.brush = state->brush();
        record.transform = state->transform();
        return record;
    }
    void Add(PaintRecord::Kind kind, const QPainterPath& path)
    {
        PaintRecord record = Current(kind);
        record.path = path;
        records.push_back(record);
    }
    void AddImage(const QRectF& r)
    {
        PaintRecord record = Current(PaintRecord::Kind::Image);
        record.target = r;
        records.push_back(record);
    }
};

// The device owns its engine and deletes it in the destructor.
RecordingPaintDevice::RecordingPaintDevice(int width, int height)
    : width(width), height(height), engine(new RecordingPaintEngine())
{
}

RecordingPaintDevice::~RecordingPaintDevice()
{
    delete engine;
}

QPaintEngine* RecordingPaintDevice::paintEngine() const
{
    return engine;
}

const std::vector<PaintRecord>& RecordingPaintDevice::Records() const
{
    return engine->records;
}

void RecordingPaintDevice::Clear()
{
    engine->records.clear();
}

// Reports a 96 dpi device. Millimetres are pixels / 96 × 25.4, written as × 254 / 960; for
// example, 960 px gives 254 mm. Metrics not listed report 0.
int RecordingPaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
        case PdmWidth:
            return width;
        case PdmHeight:
            return height;
        case PdmWidthMM:
            return width * 254 / 960;
        case PdmHeightMM:
            return height * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
    }
}

// Renders the widget and its children onto a device of the widget's size. The records are returned
// by value because the device ends with this call.
std::vector<PaintRecord> RecordWidget(QWidget& widget)
{
    RecordingPaintDevice device(widget.width(), widget.height());
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.Records();
}

std::vector<PaintRecord> Texts(const std::vector<PaintRecord>& records)
{
    std::vector<PaintRecord> texts;
    for (const PaintRecord& record : records) {
        if (record.kind == PaintRecord::Kind::Text) {
            texts.push_back(record);
        }
    }
    return texts;
}

std::vector<PaintRecord> FindTexts(const std::vector<PaintRecord>& records, const QString& text)
{
    std::vector<PaintRecord> found;
    for (const PaintRecord& record : records) {
        if (record.kind == PaintRecord::Kind::Text && record.text == text) {
            found.push_back(record);
        }
    }
    return found;
}

// Builds the text's box from its baseline point: top at y − ascent, width the advance, height
// ascent + descent. The box is mapped through the recorded transform and divided by `scale`. For
// example, point (10, 20), ascent 8, descent 2, advance 30, identity transform and scale 2 give
// (5, 6, 15, 5).
QRectF TextBox(const PaintRecord& text, double scale)
{
    const QFontMetricsF metrics(text.font);
    const QRectF local(text.point.x(), text.point.y() - metrics.ascent(), metrics.horizontalAdvance(text.text),
        metrics.ascent() + metrics.descent());
    const QRectF device = text.transform.mapRect(local);
    return QRectF(device.x() / scale, device.y() / scale, device.width() / scale, device.height() / scale);
}

// Each axis is checked on its own: centres may differ by up to `tolerance` in x and in y.
bool CentredIn(const PaintRecord& text, const QRectF& rect, double scale, double tolerance)
{
    const QRectF box = TextBox(text, scale);
    return std::abs(box.center().x() - rect.center().x()) <= tolerance &&
           std::abs(box.center().y() - rect.center().y()) <= tolerance;
}

// Paints the SVG at its default size. The device is at least 1×1 so its metrics are never zero.
std::vector<PaintRecord> PictureSignature(const QString& svgPath)
{
    QSvgRenderer renderer(svgPath);
    const QSize size = renderer.defaultSize();
    RecordingPaintDevice device(std::max(1, size.width()), std::max(1, size.height()));
    QPainter painter(&device);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return device.Records();
}

namespace {

// Compares kind, brush and pen colour and style, and then the text for Text records. For other
// records it compares the element count and the first three path elements within 0.01. Coordinates
// are local, before the transform.
bool SameShape(const PaintRecord& a, const PaintRecord& b)
{
    if (a.kind != b.kind || a.brush.color() != b.brush.color() || a.brush.style() != b.brush.style() ||
        a.pen.color() != b.pen.color() || a.pen.style() != b.pen.style()) {
        return false;
    }
    if (a.kind == PaintRecord::Kind::Text) {
        return a.text == b.text;
    }
    if (a.path.elementCount() != b.path.elementCount()) {
        return false;
    }
    for (int i = 0; i < a.path.elementCount() && i < 3; ++i) {
        if (std::abs(a.path.elementAt(i).x - b.path.elementAt(i).x) > 0.01 ||
            std::abs(a.path.elementAt(i).y - b.path.elementAt(i).y) > 0.01) {
            return false;
        }
    }
    return true;
}

// All nine matrix entries must agree within 1e-6, relative to the entry's size when that is above
// 1.
bool SameTransform(const QTransform& a, const QTransform& b)
{
    const double av[] = {a.m11(), a.m12(), a.m13(), a.m21(), a.m22(), a.m23(), a.m31(), a.m32(), a.m33()};
    const double bv[] = {b.m11(), b.m12(), b.m13(), b.m21(), b.m22(), b.m23(), b.m31(), b.m32(), b.m33()};
    for (int i = 0; i < 9; ++i) {
        if (std::abs(av[i] - bv[i]) > 1e-6 * std::max(1.0, std::abs(av[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Slides the signature over the records. `placement` is the transform that maps the signature's
// first record onto record i. Every following record must equal its signature record under that
// same placement.
std::vector<PicturePlacement> FindPictures(const std::vector<PaintRecord>& records, const QString& svgPath,
    double scale)
{
    std::vector<PicturePlacement> found;
    const std::vector<PaintRecord> signature = PictureSignature(svgPath);
    if (signature.empty()) {
        return found;
    }
    const QSize size = QSvgRenderer(svgPath).defaultSize();
    for (size_t i = 0; i + signature.size() <= records.size(); ++i) {
        // Every record of the picture is placed the same way relative to the reference
        // (texts of a picture carry transforms of their own).
        const QTransform placement = signature[0].transform.inverted() * records[i].transform;
        bool match = true;
        for (size_t j = 0; j < signature.size() && match; ++j) {
            match = SameShape(records[i + j], signature[j]) &&
                    SameTransform(signature[j].transform * placement, records[i + j].transform);
        }
        if (!match) {
            continue;
        }
        PicturePlacement place;
        place.firstRecord = i;
        place.placement = placement;
        // The picture's default-size rectangle, placed and divided by `scale` as in TextBox.
        const QRectF device = place.placement.mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
        place.target = QRectF(device.x() / scale, device.y() / scale, device.width() / scale, device.height() / scale);
        found.push_back(place);
        // Skips past the matched run so matches never overlap; the loop's ++i adds the last step.
        i += signature.size() - 1;
    }
    return found;
}

}  // namespace tarnview_test
