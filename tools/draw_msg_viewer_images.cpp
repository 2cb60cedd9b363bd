// Paints the PNG pictures of the message viewer's views with QPainter: the alignment icons,
// the white and black swatches in their three states, check box indicators (checked,
// unchecked, half checked), the warning sign and the two states of the constant-conversion
// button.
// Build and run from the repository root:
//   g++ -fPIC tools/draw_msg_viewer_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_msg_viewer_images
//   QT_QPA_PLATFORM=offscreen /tmp/draw_msg_viewer_images plugin/resources/msg_viewer_views/image
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

namespace {
const QColor kOrange(0xEF, 0x77, 0x48);
const QColor kGrey(0x99, 0x99, 0x99);
const QColor kDark(0x33, 0x33, 0x33);

// Every image starts fully transparent so only painted pixels show; the save(path) calls below
// take the image format from the file suffix.
QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

bool Alignment(const QString& path, int mode)
{
    QImage image = Blank(16, 16);
    QPainter p(&image);
    // Four 2-pixel bars at y = 2, 6, 10 and 14, alternating 14 and 9 wide. 14-wide bars start at x
    // = 1 in every mode; a 9-wide bar starts at 1 in mode 0, at 15 - 9 = 6 in mode 2, and at (16 -
    // 9) / 2 = 3 in mode 1 by integer division.
    const int widths[] = {14, 9, 14, 9};
    for (int i = 0; i < 4; ++i) {
        const int w = widths[i];
        const int x = mode == 0 ? 1 : mode == 1 ? (16 - w) / 2 : 15 - w;
        p.fillRect(x, 2 + i * 4, w, 2, kDark);
    }
    p.end();
    return image.save(path);
}

bool Swatch(const QString& path, const QColor& fill, int state)
{
    QImage image = Blank(28, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // state 0 gives the normal frame, 1 the pressed frame and 2 the selected frame, which is also
    // 2 pixels wide; the 26 x 18 rect at (1, 1) keeps even the 2-pixel pen inside the 28 x 20
    // image.
    const QColor frame = state == 0 ? QColor(0xCC, 0xCC, 0xCC) : state == 1 ? QColor(0xFC, 0x95, 0x65) : kOrange;
    p.setPen(QPen(frame, state == 2 ? 2 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 1, 26, 18), 3, 3);
    p.end();
    return image.save(path);
}

bool Check(const QString& path, int state)
{
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // state 0 draws an empty box whose 1-pixel border sits on half-pixel coordinates for a crisp
    // edge; states 1 and 2 fill a 14 x 14 box without a border and add a tick (1) or a horizontal
    // bar (2).
    if (state == 0) {
        p.setPen(QPen(QColor(0xB3, 0xB3, 0xB3), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 2, 2);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (state == 1) {
            p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(7, 11), QPointF(12, 5)}));
        } else {
            p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        }
    }
    p.end();
    return image.save(path);
}

bool Warning(const QString& path)
{
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0xA6, 0x23));
    // The white bar (x 7.1 to 8.9) and the dot of radius 1 at y = 12.4 are both centred on x = 8,
    // the triangle's apex.
    p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15.5, 14.5), QPointF(0.5, 14.5)}));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7.1, 5, 1.8, 5.5));
    p.drawEllipse(QPointF(8, 12.4), 1.0, 1.0);
    p.end();
    return image.save(path);
}

bool Refresh(const QString& path, bool clicked)
{
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = clicked ? kOrange : kGrey;
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, counted anticlockwise from three o'clock: the
    // arcs cover 30 to 180 and 210 to 360 degrees of a circle of radius 5.5 around (8, 8), leaving
    // 30-degree gaps at the upper right and lower left where the arrowheads go.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({QPointF(13.8, 2.0), QPointF(14.2, 7.0), QPointF(9.6, 5.2)}));
    p.drawPolygon(QPolygonF({QPointF(2.2, 14.0), QPointF(1.8, 9.0), QPointF(6.4, 10.8)}));
    p.end();
    return image.save(path);
}
}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The output directory is required; without it main returns 2 before painting anything.
    if (argc < 2) {
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    // The chained && stops at the first failed save, so later images are not written and main
    // returns 1.
    bool ok = Alignment(dir + "Alignleft.png", 0) && Alignment(dir + "centeralign.png", 1) &&
              Alignment(dir + "Alignright.png", 2);
    const QColor white(Qt::white);
    const QColor black(0x0F, 0x0F, 0x0F);
    ok = ok && Swatch(dir + "white-normal.png", white, 0) && Swatch(dir + "white-press.png", white, 1) &&
         Swatch(dir + "white-select.png", white, 2) && Swatch(dir + "black-normal.png", black, 0) &&
         Swatch(dir + "black-press.png", black, 1) && Swatch(dir + "black-select.png", black, 2);
    ok = ok && Check(dir + "unchecked.png", 0) && Check(dir + "checked.png", 1) && Check(dir + "half_checked.png", 2);
    ok = ok && Warning(dir + "warning.png") && Refresh(dir + "refresh-normal.png", false) &&
         Refresh(dir + "refresh-click.png", true);
    return ok ? 0 : 1;
}
