// Paints the two 16 x 16 PNG pictures of the "res" bundle with QPainter: two bars and an
// arrow pointing right, in blue (arrowNotice.png) and in grey (arrowNoticeGray.png). They
// are drawn without antialiasing, so every painted pixel has the full colour.
// Build and run from the repository root:
//   g++ -fPIC tools/draw_arrow_notice.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_arrow_notice
//   QT_QPA_PLATFORM=offscreen /tmp/draw_arrow_notice plugin/resources/res/icons
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

static bool Paint(const QString& path, const QColor& color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Two bars.
    painter.fillRect(1, 5, 2, 6, color);
    painter.fillRect(4, 5, 2, 6, color);
    // The shaft and the head, row by row (x from, width).
    painter.fillRect(7, 7, 9, 2, color);
    const int head[][3] = {{3, 11, 1}, {4, 11, 2}, {5, 11, 3}, {6, 11, 4}, {9, 11, 4}, {10, 11, 3}, {11, 11, 2}, {12, 11, 1}};
    for (const auto& row : head) {
        painter.fillRect(row[1], row[0], row[2], 1, color);
    }
    painter.end();
    return image.save(path, "PNG");
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString(argv[1]) : QString(".");
    const bool ok = Paint(dir + "/arrowNotice.png", QColor(53, 125, 205)) &&
                    Paint(dir + "/arrowNoticeGray.png", QColor(200, 200, 200));
    return ok ? 0 : 1;
}
