// Paints the images of the "Show in Panel" dialog's resource bundle with QPainter: the check
// box indicators, the header's filter button, the tree's branch arrows, the search edit's
// clear and search icons (all 16 x 16) and the empty page's picture (135 x 112).
// Build and run from the repository root:
//   g++ -fPIC tools/draw_msg_definition_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_msg_definition_images
//   QT_QPA_PLATFORM=offscreen /tmp/draw_msg_definition_images plugin/resources/msg_definition/image
#include <functional>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const QColor kOrange(236, 122, 71);
const QColor kOrangeDark(215, 78, 24);
const QColor kGrey(149, 149, 149);
const QColor kLightGrey(217, 217, 217);
const QColor kDark(102, 102, 102);

// Paints one image through draw on a transparent ARGB canvas with antialiasing and saves it as
// PNG, returning false when the save fails; the painter is ended first so every stroke is in the
// image when it is written.
bool Paint(const QString& path, int width, int height, const std::function<void(QPainter&)>& draw)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(painter);
    painter.end();
    return image.save(path, "PNG");
}

// The rect starts at 0.5 and is 15 wide, so the 1-pixel pen's centre line runs through pixel
// centres 0.5 and 15.5 and the border fills exactly the outer rows and columns of the 16 x 16
// image instead of smearing over two pixels.
void Box(QPainter& p, const QColor& fill, const QColor& border)
{
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
}

void Funnel(QPainter& p, const QColor& color)
{
    QPainterPath path;
    path.moveTo(2, 3);
    path.lineTo(14, 3);
    path.lineTo(9.5, 8.5);
    path.lineTo(9.5, 13.5);
    path.lineTo(6.5, 12);
    path.lineTo(6.5, 8.5);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

void Triangle(QPainter& p, const QColor& color, bool down)
{
    QPainterPath path;
    // down puts the tip at (8, 11) below an 8-wide base; otherwise the tip is at (11, 8) right of
    // a base at x = 6, both roughly centred on (8, 8).
    if (down) {
        path.moveTo(4, 6);
        path.lineTo(12, 6);
        path.lineTo(8, 11);
    } else {
        path.moveTo(6, 4);
        path.lineTo(11, 8);
        path.lineTo(6, 12);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

// The handle starts 0.72 * radius along each axis, about 1.02 * radius from the centre, so it
// leaves just outside the ring; for search.png (radius 4.5 at (7, 7)) it runs from about (10.2,
// 10.2) to (13.6, 13.6), inside the canvas even with the round cap.
void Magnifier(QPainter& p, const QColor& color, const QPointF& centre, double radius, double width)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    const QPointF start = centre + QPointF(radius * 0.72, radius * 0.72);
    p.drawLine(start, start + QPointF(radius * 0.75, radius * 0.75));
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString(argv[1]) : QString(".");
    bool ok = true;
    // ok &= keeps painting the remaining images after a failed save; main returns 1 if any save
    // failed.
    ok &= Paint(dir + "/checked.png", 16, 16, [](QPainter& p) {
        Box(p, kOrange, kOrangeDark);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(7, 11), QPointF(12, 5)}));
    });
    ok &= Paint(dir + "/unchecked.png", 16, 16, [](QPainter& p) { Box(p, Qt::white, kGrey); });
    ok &= Paint(dir + "/half_checked.png", 16, 16, [](QPainter& p) {
        Box(p, kOrange, kOrangeDark);
        // A white bar 8 by 2 centred in the box, covering columns 4 to 11 and rows 7 and 8.
        p.fillRect(QRectF(4, 7, 8, 2), Qt::white);
    });
    ok &= Paint(dir + "/filternormal.png", 16, 16, [](QPainter& p) { Funnel(p, kDark); });
    ok &= Paint(dir + "/filterclick.png", 16, 16, [](QPainter& p) { Funnel(p, kOrange); });
    ok &= Paint(dir + "/right-normal.png", 16, 16, [](QPainter& p) { Triangle(p, kGrey, false); });
    ok &= Paint(dir + "/right-click.png", 16, 16, [](QPainter& p) { Triangle(p, kOrange, false); });
    ok &= Paint(dir + "/down-normal.png", 16, 16, [](QPainter& p) { Triangle(p, kGrey, true); });
    ok &= Paint(dir + "/down-click.png", 16, 16, [](QPainter& p) { Triangle(p, kOrange, true); });
    ok &= Paint(dir + "/close.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(191, 191, 191));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    });
    ok &= Paint(dir + "/search.png", 16, 16, [](QPainter& p) { Magnifier(p, QColor(51, 51, 51), QPointF(7, 7), 4.5, 1.6); });
    ok &= Paint(dir + "/empty.png", 135, 112, [](QPainter& p) {
        // A sheet with a few grey lines, and a magnifier over its corner.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(242, 241, 240));
        p.drawEllipse(QRectF(12, 88, 111, 18));
        p.setPen(QPen(kLightGrey, 2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(30, 10, 62, 80), 6, 6);
        p.setPen(QPen(kLightGrey, 4, Qt::SolidLine, Qt::RoundCap));
        // Lines at y = 28, 42, 56 and 70 from x = 42; even rows end at 80 and odd rows at 70, so
        // their lengths alternate.
        for (int row = 0; row < 4; ++row) {
            p.drawLine(QPointF(42, 28 + row * 14), QPointF(row % 2 == 0 ? 80 : 70, 28 + row * 14));
        }
        // The lens is drawn after the lines with a white fill of alpha 200, so the lines under it
        // show faintly. Its handle starts at (104, 74), about 17 pixels from the centre (92, 62),
        // just past the 16 radius.
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(QPen(QColor(252, 149, 101), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(92, 62), 16, 16);
        p.drawLine(QPointF(104, 74), QPointF(116, 86));
    });
    return ok ? 0 : 1;
}
