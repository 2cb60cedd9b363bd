// Paints the pictures of the data capture tool with QPainter: the tip icons (success,
// exception, export, close), the check-box states, the preview's play, pause, search,
// delete, folder and empty-result pictures, the capture button's camera icon and the class
// icon of the tool.
// Build and run from the repository root:
//   g++ -fPIC tools/draw_capture_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_capture_images
//   QT_QPA_PLATFORM=offscreen /tmp/draw_capture_images plugin/resources/capture plugin/icons/classes
#include <cstdio>
#include <functional>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

// The shared palette used by the lambdas below and by Camera; changing one value recolours every
// picture that names it, e.g. kOrange appears in exception, export, checked, half_checked and
// capture.
const QColor kOrange(0xEF, 0x77, 0x48);
const QColor kGreen(0x2B, 0xB6, 0x73);
const QColor kRed(0xE8, 0x4C, 0x3D);
const QColor kGrey(0x88, 0x88, 0x88);
const QColor kDark(0x33, 0x33, 0x33);

// Renders one picture: a width x height ARGB image is cleared, handed to paint, then saved as PNG
// at path. On a failed save it prints the path and returns false.
bool Draw(const QString& path, int width, int height, const std::function<void(QPainter&)>& paint)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // QImage does not initialise its pixels, so without this fill every pixel that paint leaves
    // untouched would hold arbitrary bytes instead of transparency.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Antialiasing is on for every picture, so the half-pixel coordinates used below (1.5, 6.5,
    // ...) matter: a 1 px stroke centred on x = 1.5 covers exactly pixel column 1.
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    // Painting is finished before the image is saved, so everything drawn is in the pixels written
    // out.
    painter.end();
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

// Round caps extend each line by half the pen width past its end points, e.g. the close cross with
// width 1.6 reaches 0.8 beyond (4, 4) and (12, 12); round joins soften the tick corners.
QPen Pen(const QColor& colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A camera body with lens and a small lidar ring beside it, in the given box.
void Camera(QPainter& p, double size, const QColor& body)
{
    // Coordinates below are laid out on a 16-unit grid and scaled by s, so size 16 gives s = 1 and
    // the body spans x 1..12, y 4..13; size 32 would double everything.
    const double s = size / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1 * s, 4 * s, 11 * s, 9 * s), 1.5 * s, 1.5 * s);
    p.drawRect(QRectF(4 * s, 2.5 * s, 4 * s, 2 * s));
    // The white disc of radius 2.8, followed by a body-coloured disc of radius 1.6 at the same
    // centre, leaves a white lens ring 1.2 wide.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(6.5 * s, 8.5 * s), 2.8 * s, 2.8 * s);
    p.setBrush(body);
    p.drawEllipse(QPointF(6.5 * s, 8.5 * s), 1.6 * s, 1.6 * s);
    p.setPen(Pen(body, 1.2 * s));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock; start -60
    // with span 120 draws the right-hand arc from -60 to +60 degrees, and the next, wider
    // rectangle gives an outer arc from -50 to +50.
    p.drawArc(QRectF(11.5 * s, 5 * s, 4 * s, 7 * s), -60 * 16, 120 * 16);
    p.drawArc(QRectF(10 * s, 3 * s, 6 * s, 11 * s), -50 * 16, 100 * 16);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Both folders are required; with fewer arguments nothing is drawn and the exit code is 2,
    // distinct from 1 for a failed save.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <resource folder> <class icon folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString classes = QString::fromLocal8Bit(argv[2]);
    // Each Draw result is folded in with &= rather than &&, so a failed save does not stop the
    // remaining pictures from being written; main returns 1 if any failed.
    bool ok = true;

    // Tips, 24 x 24 icons and the 16 x 16 close cross.
    ok &= Draw(out + "/succeed.png", 24, 24, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setPen(Pen(Qt::white, 2.2));
        QPainterPath tick;
        tick.moveTo(7, 12.5);
        tick.lineTo(10.5, 16);
        tick.lineTo(17, 8.5);
        p.drawPath(tick);
    });
    ok &= Draw(out + "/exception.png", 24, 24, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setPen(Pen(Qt::white, 2.4));
        p.drawLine(QPointF(12, 7), QPointF(12, 13.5));
        // With the round-capped 2.4 pen, a single point renders as a disc about 2.4 across below
        // the bar.
        p.drawPoint(QPointF(12, 17));
    });
    ok &= Draw(out + "/export.png", 24, 24, [](QPainter& p) {
        p.setPen(Pen(kOrange, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(4, 9, 16, 11), 2, 2);
        p.drawLine(QPointF(12, 3), QPointF(12, 14));
        p.drawLine(QPointF(8.5, 6.5), QPointF(12, 3));
        p.drawLine(QPointF(15.5, 6.5), QPointF(12, 3));
    });
    ok &= Draw(out + "/close.png", 16, 16, [](QPainter& p) {
        p.setPen(Pen(kGrey, 1.6));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });

    // Check boxes, 16 x 16.
    ok &= Draw(out + "/unchecked.png", 16, 16, [](QPainter& p) {
        p.setPen(Pen(QColor(0xB9, 0xBC, 0xC2), 1));
        p.setBrush(Qt::white);
        // The 13 x 13 box at 1.5 puts the 1 px outline on whole pixels 1 and 14; the filled
        // checked box uses integer edges 1..15 because it has no stroke.
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    });
    ok &= Draw(out + "/checked.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 2, 2);
        p.setPen(Pen(Qt::white, 1.8));
        QPainterPath tick;
        tick.moveTo(4, 8.2);
        tick.lineTo(6.8, 11);
        tick.lineTo(12, 5);
        p.drawPath(tick);
    });
    ok &= Draw(out + "/half_checked.png", 16, 16, [](QPainter& p) {
        p.setPen(Pen(kOrange, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        // The bar spans x 4.5..11.5 and y 7..9, centred in the 16 px box at 8.
        p.drawRect(QRectF(4.5, 7, 7, 2));
    });
    ok &= Draw(out + "/disable.png", 16, 16, [](QPainter& p) {
        p.setPen(Pen(QColor(0xD9, 0xD9, 0xD9), 1));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    });

    // Preview: play and pause 16 x 16 in white (they sit on a dark button), search,
    // delete and folder 16 x 16, the empty result 80 x 80.
    ok &= Draw(out + "/play.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath triangle;
        triangle.moveTo(5, 3);
        // The tip sits at y 8, halfway between the base corners at 3 and 13.
        triangle.lineTo(13, 8);
        triangle.lineTo(5, 13);
        triangle.closeSubpath();
        p.drawPath(triangle);
    });
    ok &= Draw(out + "/pause.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 3, 3, 10), 1, 1);
        p.drawRoundedRect(QRectF(9, 3, 3, 10), 1, 1);
    });
    ok &= Draw(out + "/search.png", 16, 16, [](QPainter& p) {
        p.setPen(Pen(kGrey, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 9, 9));
        // The lens centre is (6.5, 6.5) with radius 4.5; the handle starts about 4.95 from the
        // centre, just outside the ring, and runs to (14, 14).
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
    });
    // 17 x 17 so that the circle 1.5..15.5 and the cross 6..11 share the centre 8.5.
    ok &= Draw(out + "/delete.png", 17, 17, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC4, 0xC6, 0xCC));
        p.drawEllipse(QRectF(1.5, 1.5, 14, 14));
        p.setPen(Pen(Qt::white, 1.5));
        p.drawLine(QPointF(6, 6), QPointF(11, 11));
        p.drawLine(QPointF(11, 6), QPointF(6, 11));
    });
    ok &= Draw(out + "/file.png", 16, 16, [](QPainter& p) {
        p.setPen(Pen(kDark, 1.2));
        p.setBrush(QColor(0xFF, 0xD8, 0x8A));
        QPainterPath folder;
        folder.moveTo(1.5, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5);
        folder.lineTo(14.5, 5);
        folder.lineTo(14.5, 13);
        folder.lineTo(1.5, 13);
        folder.closeSubpath();
        p.drawPath(folder);
    });
    ok &= Draw(out + "/empty.png", 80, 80, [](QPainter& p) {
        p.setPen(Pen(QColor(0xB9, 0xBC, 0xC2), 3));
        p.setBrush(QColor(0xE9, 0xEB, 0xF0));
        p.drawRoundedRect(QRectF(12, 22, 50, 40), 6, 6);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(40, 38, 24, 24));
        // The lens circle centres on (52, 50) with radius 12; the handle starts 8 px right of and
        // below the centre, about 11.3 away, so it meets the ring.
        p.drawLine(QPointF(60, 58), QPointF(70, 68));
        p.setPen(Pen(QColor(0xB9, 0xBC, 0xC2), 2));
        p.drawLine(QPointF(20, 32), QPointF(40, 32));
        p.drawLine(QPointF(20, 40), QPointF(34, 40));
    });

    // The capture button and the tool's class icon.
    ok &= Draw(out + "/capture.png", 16, 16, [](QPainter& p) { Camera(p, 16, kOrange); });
    ok &= Draw(classes + "/CaptureMultisensorDataTool.png", 16, 16, [](QPainter& p) { Camera(p, 16, kDark); });
    return ok ? 0 : 1;
}
