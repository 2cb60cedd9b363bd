// Paints the two 16 x 16 PNG pictures of the "res" bundle with QPainter: a small arrow
// pointing right, in cyan (arrowNotice.png) and in grey (arrowNoticeGray.png).
// Build and run from the repository root:
//   g++ -fPIC tools/draw_arrow_notice.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_arrow_notice
//   QT_QPA_PLATFORM=offscreen /tmp/draw_arrow_notice plugin/resources/res/icons
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QString>

static bool Paint(const QString& path, const QColor& color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(12, 8), QPointF(5, 13)}));
    painter.end();
    return image.save(path, "PNG");
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString(argv[1]) : QString(".");
    const bool ok = Paint(dir + "/arrowNotice.png", QColor(0, 223, 255)) &&
                    Paint(dir + "/arrowNoticeGray.png", QColor(152, 153, 158));
    return ok ? 0 : 1;
}
