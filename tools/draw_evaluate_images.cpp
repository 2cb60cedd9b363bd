// Paints the PNG pictures of the decoder evaluation's resource bundle with QPainter:
// the notice icon, the button and help-mark icons, the three status badges, the check
// boxes, the decoder icons and the entrance button's states.
// Build and run from the repository root:
//   g++ -fPIC tools/draw_evaluate_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_evaluate_images
//   QT_QPA_PLATFORM=offscreen /tmp/draw_evaluate_images plugin/resources/evaluate/assets/image
#include <functional>

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

// The folder every picture is saved into; main must set it before the first Paint call, since
// Paint prepends it to each name.
QString g_dir;

// Same render path for each picture: a transparent width x height ARGB image, antialiased drawing
// by draw, then a PNG saved as g_dir/name. The result is only whether the save succeeded.
bool Paint(const QString& name, int width, int height, const std::function<void(QPainter&)>& draw)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return image.save(g_dir + "/" + name, "PNG");
}

// Draws text centred in rect using the pen colour. If the named family is not installed, Qt's font
// matching substitutes another, so glyph shapes can vary between machines. The painter's font and
// pen stay changed for later drawing.
void Letter(QPainter& p, const QRectF& rect, const QString& text, const QColor& color, int pixelSize)
{
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, text);
}

// A circular badge 80 wide, centred in the 80 x 84 picture.
void Badge(QPainter& p, const QColor& ring, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    // The ring disc spans 2..78 by 4..80 with centre (40, 42); the fill disc is inset 6 px on each
    // side, leaving a ring 6 wide.
    p.drawEllipse(QRectF(2, 4, 76, 76));
    p.setBrush(fill);
    p.drawEllipse(QRectF(8, 10, 64, 64));
}

void Gauge(QPainter& p)
{
    Badge(p, QColor("#D5F2E0"), QColor("#2DB772"));
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The dial centre (40, 44) is 2 px below the badge centre. Angles are in sixteenths of a
    // degree: starting at 200 and sweeping -220 runs clockwise over the top to -20, leaving the
    // gap at the bottom.
    p.drawArc(QRectF(20, 24, 40, 40), 200 * 16, -220 * 16);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 44), QPointF(52, 32));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // The hub disc of radius 4 covers the needle's root at the dial centre; the needle runs to
    // (52, 32), about 17 long, inside the arc of radius 20.
    p.drawEllipse(QPointF(40, 44), 4, 4);
}

void Tick(QPainter& p, const QRectF& r, const QColor& color, double width)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    // The three points are fractions of r, so the tick scales with any box; for the 14 x 14 OK
    // button they are (2.52, 7.28), (5.88, 10.64) and (11.76, 3.92).
    path.moveTo(r.left() + r.width() * 0.18, r.top() + r.height() * 0.52);
    path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.76);
    path.lineTo(r.left() + r.width() * 0.84, r.top() + r.height() * 0.28);
    p.drawPath(path);
}

// Strokes both diagonals of r, so the cross spans r corner to corner, and the round caps add half
// the pen width past each corner.
void Cross(QPainter& p, const QRectF& r, const QColor& color, double width)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// A chip: a square with pins on every side and a label.
void Chip(QPainter& p, const QColor& body, const QString& label)
{
    p.setPen(QPen(body, 1.2));
    for (int i = 0; i < 3; ++i) {
        // c takes 8, 12 and 16, giving three pins per side; each pin reaches from near the image
        // edge to 5 or 19, where the body square 5..19 begins, so the pins touch the body.
        const double c = 8 + i * 4;
        p.drawLine(QPointF(c, 1), QPointF(c, 5));
        p.drawLine(QPointF(c, 19), QPointF(c, 23));
        p.drawLine(QPointF(1, c), QPointF(5, c));
        p.drawLine(QPointF(19, c), QPointF(23, c));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
    // The label is drawn last so the body fill does not hide it; Letter leaves the pen white
    // afterwards.
    Letter(p, QRectF(5, 5, 14, 14), label, Qt::white, 8);
}

void Speedometer(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The same dial as Gauge, scaled to 24 px: centre (12, 13), radius 9.5, swept clockwise from
    // 200 to -20 degrees.
    p.drawArc(QRectF(2.5, 3.5, 19, 19), 200 * 16, -220 * 16);
    p.drawLine(QPointF(12, 13), QPointF(17, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Leaves the brush set to color and the pen off.
    p.drawEllipse(QPointF(12, 13), 2.2, 2.2);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Exactly one argument, the output folder, is accepted; otherwise the program exits with 2
    // without drawing.
    if (argc != 2) {
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    // Each result is folded in with &=, so every picture is attempted even after a failed save,
    // and the exit code is 1 if any failed.
    bool ok = true;
    ok &= Paint("information.png", 48, 48, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#2F7BEA"));
        p.drawEllipse(QRectF(2, 2, 44, 44));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(24, 14), 3.2, 3.2);
        // The dot at (24, 14) and the bar 21..27 are both centred on x 24, the middle of the 48 px
        // circle.
        p.drawRoundedRect(QRectF(21, 20, 6, 17), 2, 2);
    });
    ok &= Paint("ic_dialog_okButton.png", 14, 14, [](QPainter& p) { Tick(p, QRectF(0, 0, 14, 14), QColor("#2DB772"), 2); });
    ok &= Paint("ic_dialog_cancelButton.png", 14, 14,
                [](QPainter& p) { Cross(p, QRectF(3, 3, 8, 8), QColor("#E5484D"), 2); });
    ok &= Paint("ic_illustrate.png", 14, 14, [](QPainter& p) {
        p.setPen(QPen(QColor("#8A8A8A"), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1, 1, 12, 12));
        Letter(p, QRectF(1, 1, 12, 12), "?", QColor("#8A8A8A"), 9);
    });
    ok &= Paint("ic_evaluate_inprogress.png", 80, 84, [](QPainter& p) { Gauge(p); });
    ok &= Paint("ic_evaluate_success.png", 80, 84, [](QPainter& p) {
        Badge(p, QColor("#D5F2E0"), QColor("#2DB772"));
        // With this box the tick points are (25.92, 44.88), (36.48, 55.44) and (54.96, 34.32).
        Tick(p, QRectF(18, 22, 44, 44), Qt::white, 6);
    });
    ok &= Paint("ic_evaluate_fail.png", 80, 84, [](QPainter& p) {
        Badge(p, QColor("#FADBDC"), QColor("#E5484D"));
        // The cross box 28..52 by 30..54 is centred on (40, 42), the badge centre.
        Cross(p, QRectF(28, 30, 24, 24), Qt::white, 6);
    });
    ok &= Paint("ic_evaluate_checkbox_checked.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#EC7A47"));
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 2, 2);
        Tick(p, QRectF(1, 1, 14, 14), Qt::white, 1.8);
    });
    ok &= Paint("ic_evaluate_checkbox_unchecked.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor("#959595"), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    });
    ok &= Paint("ic_evaluate_checkbox_partiallyChecked.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#EC7A47"));
        p.drawRoundedRect(QRectF(1, 1, 14, 14), 2, 2);
        p.setBrush(Qt::white);
        // The white bar spans x 4..12, centred on 8 in the 16 px box.
        p.drawRect(QRectF(4, 7, 8, 2));
    });
    ok &= Paint("ic_software_decoder.png", 24, 24, [](QPainter& p) {
        // A monitor with code brackets.
        p.setPen(QPen(QColor("#4A6CF7"), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(2, 4, 20, 13), 2, 2);
        p.drawLine(QPointF(8, 21), QPointF(16, 21));
        p.drawLine(QPointF(12, 17), QPointF(12, 21));
        p.drawLine(QPointF(9, 8), QPointF(6.5, 10.5));
        p.drawLine(QPointF(6.5, 10.5), QPointF(9, 13));
        p.drawLine(QPointF(15, 8), QPointF(17.5, 10.5));
        p.drawLine(QPointF(17.5, 10.5), QPointF(15, 13));
    });
    ok &= Paint("ic_intel_hardware_decoder.png", 24, 24, [](QPainter& p) { Chip(p, QColor("#0071C5"), "i"); });
    ok &= Paint("ic_nvidia_hardware_decoder.png", 24, 24, [](QPainter& p) { Chip(p, QColor("#76B900"), "N"); });
    ok &= Paint("ic_evaluate_entrance_normal.png", 24, 24, [](QPainter& p) { Speedometer(p, QColor("#555555")); });
    ok &= Paint("ic_evaluate_entrance_hover.png", 24, 24, [](QPainter& p) { Speedometer(p, QColor("#EC7A47")); });
    ok &= Paint("ic_evaluate_entrance_disable.png", 24, 24, [](QPainter& p) { Speedometer(p, QColor("#C4C4C4")); });
    ok &= Paint("ic_evaluate_entrance_hint.png", 16, 16, [](QPainter& p) {
        // A small speech bubble with an exclamation mark.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#EC7A47"));
        p.drawRoundedRect(QRectF(1, 1, 14, 11), 3, 3);
        QPainterPath tail;
        tail.moveTo(4, 11);
        // The tail starts at y 11, inside the bubble whose bottom edge is at 12, so the two shapes
        // join without a gap.
        tail.lineTo(4, 15);
        tail.lineTo(8, 11);
        p.drawPath(tail);
        p.setBrush(Qt::white);
        // The bar and the dot below it both span x 7.2..8.8, centred on 8.
        p.drawRect(QRectF(7.2, 3, 1.6, 5));
        p.drawRect(QRectF(7.2, 9, 1.6, 1.6));
    });
    return ok ? 0 : 1;
}
