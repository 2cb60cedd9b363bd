// Paints the pictures of the route planner with QPainter: the images of the "route_planer"
// bundle (fold and unfold arrows, the four header actions in normal and disabled colours, via
// add and delete, the help tip, the combo box arrow, the "Add" button's plus) and the class
// icon of the panel.
// Build and run from the repository root:
//   g++ -fPIC tools/draw_route_icons.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_route_icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw_route_icons plugin/resources/route_planer/image plugin/icons/classes
#include <functional>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const QColor kBlue(0x3D, 0x82, 0xFF);
const QColor kGrey(0x87, 0x8C, 0x92);
const QColor kDisabled(0xCB, 0xCC, 0xCD);
const QColor kRed(0xEB, 0x65, 0x57);

// Paints one image through draw on a transparent ARGB canvas with antialiasing and returns whether
// the PNG save succeeded, which main folds into ok.
bool Paint(const QString& path, int width, int height, const std::function<void(QPainter&)>& draw)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return image.save(path, "PNG");
}

// Round caps and joins make thin strokes end and bend smoothly; Clear, Order, Edit and Delete draw
// all their strokes with this pen at width 1.4.
QPen Pen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Eraser: a tilted block with a line under it.
void Clear(QPainter& p, const QColor& c)
{
    // No brush is set and a fresh painter from Paint has none, so the block is only outlined; the
    // inner line splits it in two and the last line runs under it.
    p.setPen(Pen(c, 1.4));
    QPainterPath block;
    block.moveTo(2.5, 10.5);
    block.lineTo(8.5, 3.5);
    block.lineTo(13.5, 7.5);
    block.lineTo(8.0, 13.5);
    block.lineTo(5.0, 13.5);
    block.closeSubpath();
    p.drawPath(block);
    p.drawLine(QPointF(5.5, 7.0), QPointF(10.5, 11.0));
    p.drawLine(QPointF(9.0, 14.5), QPointF(14.5, 14.5));
}

// Sending: a paper plane.
void Order(QPainter& p, const QColor& c)
{
    p.setPen(Pen(c, 1.4));
    QPainterPath plane;
    plane.moveTo(1.5, 7.5);
    plane.lineTo(14.5, 1.5);
    plane.lineTo(10.5, 14.5);
    plane.lineTo(7.5, 9.0);
    plane.closeSubpath();
    p.drawPath(plane);
    // Fold line from the wing point (7.5, 9) back to the nose at (14.5, 1.5).
    p.drawLine(QPointF(7.5, 9.0), QPointF(14.5, 1.5));
}

// Pencil.
void Edit(QPainter& p, const QColor& c)
{
    p.setPen(Pen(c, 1.4));
    QPainterPath pencil;
    pencil.moveTo(2.0, 14.0);
    pencil.lineTo(3.0, 10.5);
    pencil.lineTo(11.0, 2.5);
    pencil.lineTo(13.5, 5.0);
    pencil.lineTo(5.5, 13.0);
    pencil.closeSubpath();
    p.drawPath(pencil);
    p.drawLine(QPointF(9.5, 4.0), QPointF(12.0, 6.5));
}

// Waste bin.
void Delete(QPainter& p, const QColor& c)
{
    p.setPen(Pen(c, 1.4));
    p.drawLine(QPointF(2.0, 4.0), QPointF(14.0, 4.0));
    p.drawLine(QPointF(6.0, 4.0), QPointF(6.5, 2.0));
    p.drawLine(QPointF(6.5, 2.0), QPointF(9.5, 2.0));
    p.drawLine(QPointF(9.5, 2.0), QPointF(10.0, 4.0));
    // The bin's path is left open at the top, where the lid line at y = 4 closes it; the two inner
    // lines lean slightly inward toward the bottom.
    QPainterPath bin;
    bin.moveTo(3.5, 4.0);
    bin.lineTo(4.5, 14.5);
    bin.lineTo(11.5, 14.5);
    bin.lineTo(12.5, 4.0);
    p.drawPath(bin);
    p.drawLine(QPointF(6.5, 7.0), QPointF(6.8, 12.0));
    p.drawLine(QPointF(9.5, 7.0), QPointF(9.2, 12.0));
}

void Circle(QPainter& p, const QColor& c, double size)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Without arguments both output directories are relative paths, resolved against the working
    // directory.
    const QString dir = argc > 1 ? QString(argv[1]) : QString("plugin/resources/route_planer/image");
    const QString classes = argc > 2 ? QString(argv[2]) : QString("plugin/icons/classes");
    bool ok = true;
    // Fold: arrow to the right; unfold: arrow down (12 x 12).
    ok &= Paint(dir + "/fold.png", 12, 12, [](QPainter& p) {
        p.setPen(Pen(kGrey, 1.6));
        p.drawPolyline(QPolygonF({QPointF(4.0, 2.5), QPointF(8.0, 6.0), QPointF(4.0, 9.5)}));
    });
    ok &= Paint(dir + "/unfold.png", 12, 12, [](QPainter& p) {
        p.setPen(Pen(kGrey, 1.6));
        p.drawPolyline(QPolygonF({QPointF(2.5, 4.0), QPointF(6.0, 8.0), QPointF(9.5, 4.0)}));
    });
    // Each of the four actions yields two 16 x 16 files, for example clear_normal.png in kGrey and
    // clear_disabled.png in kDisabled, eight in total. The lambdas capture action by reference,
    // which holds because Paint calls them before it returns.
    const struct {
        const char* name;
        void (*draw)(QPainter&, const QColor&);
    } actions[] = {{"clear", Clear}, {"order", Order}, {"edit", Edit}, {"delete", Delete}};
    for (const auto& action : actions) {
        ok &= Paint(dir + "/" + action.name + "_normal.png", 16, 16, [&](QPainter& p) { action.draw(p, kGrey); });
        ok &= Paint(dir + "/" + action.name + "_disabled.png", 16, 16,
                    [&](QPainter& p) { action.draw(p, kDisabled); });
    }
    ok &= Paint(dir + "/viapoint_add.png", 15, 15, [](QPainter& p) {
        Circle(p, kBlue, 15);
        p.setPen(Pen(Qt::white, 1.6));
        // Plus centred on (7.5, 7.5), the middle of the 15 x 15 disc, with each arm 3.5 long.
        p.drawLine(QPointF(4.0, 7.5), QPointF(11.0, 7.5));
        p.drawLine(QPointF(7.5, 4.0), QPointF(7.5, 11.0));
    });
    ok &= Paint(dir + "/viapoint_delete.png", 15, 15, [](QPainter& p) {
        Circle(p, kRed, 15);
        p.setPen(Pen(Qt::white, 1.6));
        p.drawLine(QPointF(4.0, 7.5), QPointF(11.0, 7.5));
    });
    ok &= Paint(dir + "/tip.png", 15, 15, [](QPainter& p) {
        p.setPen(Pen(kGrey, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.0, 1.0, 13.0, 13.0));
        QFont font("Liberation Sans");
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        // The text box is the whole 15 x 15 image moved 0.5 down, and AlignCenter centres the
        // question mark in it.
        p.drawText(QRectF(0.0, 0.5, 15.0, 15.0), Qt::AlignCenter, "?");
    });
    ok &= Paint(dir + "/combobox.png", 10, 6, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGrey);
        // Downward triangle filling the 10 x 6 image, with its tip at (5, 5.5).
        p.drawPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(9.5, 0.5), QPointF(5.0, 5.5)}));
    });
    ok &= Paint(dir + "/add.png", 12, 12, [](QPainter& p) {
        p.setPen(Pen(Qt::white, 2.0));
        p.drawLine(QPointF(2.0, 6.0), QPointF(10.0, 6.0));
        p.drawLine(QPointF(6.0, 2.0), QPointF(6.0, 10.0));
    });
    // Class icon: a dashed route between a blue via flag and a red end flag.
    ok &= Paint(classes + "/RoutePlannerPanel.png", 16, 16, [](QPainter& p) {
        QPen dash = Pen(kGrey, 1.2);
        // Dash lengths are in units of the pen width, so {1.5, 1.5} at width 1.2 gives dashes and
        // gaps of 1.8 pixels. The route joins the feet of the two poles at x = 3 and 12.5, rising
        // to (8, 10) between them.
        dash.setDashPattern({1.5, 1.5});
        p.setPen(dash);
        p.drawPolyline(QPolygonF({QPointF(3.0, 14.5), QPointF(8.0, 10.0), QPointF(12.5, 14.5)}));
        p.setPen(Pen(QColor(70, 70, 80), 1.2));
        p.drawLine(QPointF(3.0, 14.5), QPointF(3.0, 2.0));
        p.drawLine(QPointF(12.5, 14.5), QPointF(12.5, 2.0));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        // Blue triangular flag pointing right from the left pole; the red flag at x 8.5 to 12
        // hangs on the left of the right pole.
        p.drawPolygon(QPolygonF({QPointF(3.5, 2.0), QPointF(8.0, 4.0), QPointF(3.5, 6.0)}));
        p.setBrush(kRed);
        p.drawRect(QRectF(8.5, 2.0, 3.5, 4.0));
    });
    return ok ? 0 : 1;
}
