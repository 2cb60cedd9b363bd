// Draws the video wall's images into the directory given as the only argument.
// Build: g++ -fPIC draw_wall_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o draw_wall_images
// Run:   QT_QPA_PLATFORM=offscreen ./draw_wall_images ../image
#include <functional>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

// Every canvas is 32 by 32 pixels unless a call passes other sizes, and every coordinate below is
// laid out on that square.
const int kSize = 32;
// The normal colour of each icon; the _hover and _disable files repeat the same shape in the next
// two colours.
const QColor kDark("#4E5155");
const QColor kHover("#FF6A00");
const QColor kDisabled("#B4B6B8");

// Renders one icon. A new canvas is handed to draw, and the result is written under dir in the
// format QImage picks from the file name's extension. A failed save is not reported, and main
// still returns 0.
void Save(const QString& dir, const QString& name, const std::function<void(QPainter&)>& draw, int width = kSize,
          int height = kSize)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage does not clear its pixels, so the canvas is filled with transparency before anything
    // is drawn. The icons then have no background.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(painter);
    // Painting is ended before the image is read for saving.
    painter.end();
    image.save(dir + "/" + name);
}

// The pen for every line icon. Round caps and joins soften the open stroke ends. The width is 3 by
// default; some icons pass 2.5 or 3.5.
QPen Stroke(const QColor& colour, double width = 3.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Two diagonals, (9,9) to (23,23) and (23,9) to (9,23), crossing at the canvas centre (16,16).
void Cross(QPainter& p, const QColor& colour)
{
    p.setPen(Stroke(colour));
    p.drawLine(QPointF(9, 9), QPointF(23, 23));
    p.drawLine(QPointF(23, 9), QPointF(9, 23));
}

// Four corner brackets pointing outwards (zoom in) or inwards (zoom out).
void Corners(QPainter& p, const QColor& colour, bool outwards)
{
    // The outward brackets have 7-pixel arms meeting at (6,6) and the other canvas corners. The
    // inward ones have 6-pixel arms meeting at (12,12) and its mirrors, so they sit nearer the
    // centre.
    p.setPen(Stroke(colour));
    QPainterPath path;
    if (outwards) {
        path.moveTo(6, 13); path.lineTo(6, 6); path.lineTo(13, 6);
        path.moveTo(19, 6); path.lineTo(26, 6); path.lineTo(26, 13);
        path.moveTo(26, 19); path.lineTo(26, 26); path.lineTo(19, 26);
        path.moveTo(13, 26); path.lineTo(6, 26); path.lineTo(6, 19);
    } else {
        path.moveTo(6, 12); path.lineTo(12, 12); path.lineTo(12, 6);
        path.moveTo(20, 6); path.lineTo(20, 12); path.lineTo(26, 12);
        path.moveTo(26, 20); path.lineTo(20, 20); path.lineTo(20, 26);
        path.moveTo(12, 26); path.lineTo(12, 20); path.lineTo(6, 20);
    }
    // With no brush the open sub-paths are only stroked. A brush would also fill the areas they
    // enclose.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A bar at the bottom with a chevron above: pointing down (tuck away) or up (expand).
void Fold(QPainter& p, const QColor& colour, bool down)
{
    p.setPen(Stroke(colour));
    // The bar stays at y 25 in both directions; only the chevron flips, between y 9 and y 17.
    p.drawLine(QPointF(7, 25), QPointF(25, 25));
    QPainterPath chevron;
    if (down) {
        chevron.moveTo(9, 9); chevron.lineTo(16, 17); chevron.lineTo(23, 9);
    } else {
        chevron.moveTo(9, 17); chevron.lineTo(16, 9); chevron.lineTo(23, 17);
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}

void Chevron(QPainter& p, const QColor& colour, bool left)
{
    // A thicker 3.5 pen. The two forms mirror each other about x 16 (20 and 11 against 12 and 21)
    // and both span y 7 to 25.
    p.setPen(Stroke(colour, 3.5));
    QPainterPath path;
    if (left) {
        path.moveTo(20, 7); path.lineTo(11, 16); path.lineTo(20, 25);
    } else {
        path.moveTo(12, 7); path.lineTo(21, 16); path.lineTo(12, 25);
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void Magnifier(QPainter& p, const QColor& colour, bool plus)
{
    p.setPen(Stroke(colour));
    p.setBrush(Qt::NoBrush);
    // A lens of radius 8 centred at (14,14). The handle starts at (20,20), about 8.5 pixels from
    // the centre, just outside the rim. With plus set, a thinner cross fills the lens.
    p.drawEllipse(QPointF(14, 14), 8, 8);
    p.drawLine(QPointF(20, 20), QPointF(27, 27));
    if (plus) {
        p.setPen(Stroke(colour, 2.5));
        p.drawLine(QPointF(10, 14), QPointF(18, 14));
        p.drawLine(QPointF(14, 10), QPointF(14, 18));
    }
}

void Camera(QPainter& p, const QColor& colour)
{
    // The body and the lens trapezoid share one solid brush. The white circle drawn last shows as
    // a hole in the body.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(3, 9, 19, 15), 3, 3);
    QPolygonF lens;
    lens << QPointF(23, 14) << QPointF(30, 9) << QPointF(30, 24) << QPointF(23, 19);
    p.drawPolygon(lens);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12.5, 16.5), 3.5, 3.5);
}

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before any painting. Without a directory argument the
    // program exits with 1 and writes nothing.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        return 1;
    }
    // The directory is read in the local 8-bit encoding and is not created here, so it must
    // already exist.
    const QString dir = QString::fromLocal8Bit(argv[1]);
    Save(dir, "ic_close.png", [](QPainter& p) { Cross(p, kDark); });
    Save(dir, "ic_close_hover.png", [](QPainter& p) { Cross(p, kHover); });
    Save(dir, "ic_delete.png", [](QPainter& p) {
        // A bin: lid, handle and body with two ribs.
        p.setPen(Stroke(kDark, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(6, 9), QPointF(26, 9));
        p.drawLine(QPointF(13, 9), QPointF(13, 5));
        p.drawLine(QPointF(13, 5), QPointF(19, 5));
        p.drawLine(QPointF(19, 5), QPointF(19, 9));
        QPainterPath body;
        body.moveTo(8, 12); body.lineTo(10, 27); body.lineTo(22, 27); body.lineTo(24, 12);
        p.drawPath(body);
        p.drawLine(QPointF(14, 15), QPointF(14, 23));
        p.drawLine(QPointF(18, 15), QPointF(18, 23));
    });
    Save(dir, "ic_zoom in.png", [](QPainter& p) { Corners(p, kDark, true); });
    Save(dir, "ic_zoom_in_hover.png", [](QPainter& p) { Corners(p, kHover, true); });
    Save(dir, "ic_zoom out.png", [](QPainter& p) { Corners(p, kDark, false); });
    Save(dir, "ic_zoom_out_hover.png", [](QPainter& p) { Corners(p, kHover, false); });
    // Reuses the outward brackets and adds a filled 8-by-8 square spanning 12 to 20 in both
    // directions.
    Save(dir, "ic_full screen.png", [](QPainter& p) {
        Corners(p, kDark, true);
        p.setPen(Qt::NoPen);
        p.setBrush(kDark);
        p.drawRect(QRectF(12, 12, 8, 8));
    });
    Save(dir, "ic_tucked.png", [](QPainter& p) { Fold(p, kDark, true); });
    Save(dir, "ic_tucked_hover.png", [](QPainter& p) { Fold(p, kHover, true); });
    Save(dir, "ic_tucked_disable.png", [](QPainter& p) { Fold(p, kDisabled, true); });
    Save(dir, "ic_expand.png", [](QPainter& p) { Fold(p, kDark, false); });
    Save(dir, "ic_expand_hover.png", [](QPainter& p) { Fold(p, kHover, false); });
    Save(dir, "ic_left.png", [](QPainter& p) { Chevron(p, kDark, true); });
    Save(dir, "ic_left_disable.png", [](QPainter& p) { Chevron(p, kDisabled, true); });
    Save(dir, "ic_right.png", [](QPainter& p) { Chevron(p, kDark, false); });
    Save(dir, "ic_right_disable.png", [](QPainter& p) { Chevron(p, kDisabled, false); });
    Save(dir, "ic_magnifu.png", [](QPainter& p) {
        // Pop out: a window with an arrow leaving it at the top right.
        p.setPen(Stroke(kDark, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 9, 18, 18), 2, 2);
        p.drawLine(QPointF(15, 17), QPointF(27, 5));
        p.drawLine(QPointF(19, 5), QPointF(27, 5));
        p.drawLine(QPointF(27, 5), QPointF(27, 13));
    });
    Save(dir, "ic_magnify.png", [](QPainter& p) { Magnifier(p, kDark, true); });
    Save(dir, "ic_camera.png", [](QPainter& p) { Camera(p, kDark); });
    // The only canvas that is not square. The camera's shapes end at y 24, so it fits in 28 rows.
    Save(dir, "ic_background.png", [](QPainter& p) { Camera(p, QColor("#9A9DA1")); }, 32, 28);
    Save(dir, "ic_caution.png", [](QPainter& p) {
        QPolygonF triangle;
        triangle << QPointF(16, 3) << QPointF(30, 28) << QPointF(2, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#F5A623"));
        p.drawPolygon(triangle);
        // drawPoint uses this round-capped 3-pixel pen, so the dot under the white bar shows as a
        // round spot.
        p.setPen(Stroke(Qt::white, 3));
        p.drawLine(QPointF(16, 11), QPointF(16, 19));
        p.drawPoint(QPointF(16, 24));
    });
    return 0;
}
