// Draws the raster images of the UI kit (PNG icons and GIF spinners) into
// plugin/resources/ui_kit/icons/. The SVG icons beside them are written by hand.
//
// Not part of the build; run it by hand after changing a drawing:
//   g++ -std=c++17 -fPIC draw_kit_images.cpp -o /tmp/draw_kit_images \
//       $(pkg-config --cflags --libs Qt5Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/draw_kit_images plugin/resources/ui_kit/icons
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

// Set once in main before any drawing; SavePng and SaveGif both resolve file names against it.
QString g_outDir;

// The image starts uninitialised, so it is filled transparent first. The painter is ended before
// saving so that every stroke is in the saved image.
void SavePng(const QString& name, int size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    image.save(QDir(g_outDir).filePath(name), "PNG");
}

// Cuts each corner cut units along both edges, giving an octagon; with QRectF(1, 1, 14, 14) and
// cut 1.5 the top edge runs from x 2.5 to 13.5.
QPainterPath CutCornerSquare(const QRectF& r, qreal cut)
{
    QPainterPath path;
    path.moveTo(r.left() + cut, r.top());
    path.lineTo(r.right() - cut, r.top());
    path.lineTo(r.right(), r.top() + cut);
    path.lineTo(r.right(), r.bottom() - cut);
    path.lineTo(r.right() - cut, r.bottom());
    path.lineTo(r.left() + cut, r.bottom());
    path.lineTo(r.left(), r.bottom() - cut);
    path.lineTo(r.left(), r.top() + cut);
    path.closeSubpath();
    return path;
}

// The gradient runs in pixel coordinates from y 1 to y 15, the top and bottom of the 14-pixel
// checkbox squares, so each box shades across its full height.
QBrush OrangeFill()
{
    QLinearGradient gradient(0, 1, 0, 15);
    gradient.setColorAt(0, QColor("#E37948"));
    gradient.setColorAt(1, QColor("#CF5724"));
    return QBrush(gradient);
}

QPen RoundPen(const QColor& color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void DrawCheckBoxes()
{
    SavePng("checkbox_checked.png", 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(OrangeFill());
        p.drawPath(CutCornerSquare(QRectF(1, 1, 14, 14), 1.5));
        p.setPen(RoundPen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(4.3, 8.2), QPointF(6.9, 10.7), QPointF(11.7, 5.4)}));
    });
    SavePng("checkbox_unchecked.png", 16, [](QPainter& p) {
        p.setPen(QPen(QColor("#C4C4C4"), 1));
        p.setBrush(Qt::white);
        // Offset by half a pixel so that the 1-pixel outline lies on whole pixels 1 and 14,
        // covering the same area as the filled squares of the other two states.
        p.drawPath(CutCornerSquare(QRectF(1.5, 1.5, 13, 13), 1.5));
    });
    SavePng("checkbox_partiallyChecked.png", 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(OrangeFill());
        p.drawPath(CutCornerSquare(QRectF(1, 1, 14, 14), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 7, 8, 2));
    });
}

void DrawCloseAndBrowse()
{
    SavePng("close_button.png", 16, [](QPainter& p) {
        p.setPen(RoundPen(QColor("#B9BCC2"), 1.5));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
    SavePng("file_browse_button.png", 24, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#F5F4F3"));
        p.drawPath(CutCornerSquare(QRectF(0, 0, 24, 24), 3));
        // Folder: a tab on the back sheet, then the front sheet.
        QColor glyph("#959595");
        QPainterPath back;
        back.moveTo(5, 7.5);
        back.lineTo(10, 7.5);
        back.lineTo(11.5, 9);
        back.lineTo(19, 9);
        back.lineTo(19, 17.5);
        back.lineTo(5, 17.5);
        back.closeSubpath();
        p.setPen(QPen(glyph, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(back);
        // The filled front sheet covers the lower part of the outlined back sheet, so only the tab
        // and the top edge stay as outline.
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        p.drawRect(QRectF(5, 11, 14, 6.5));
    });
}

void DrawWarningAndInfo()
{
    SavePng("warning.png", 16, [](QPainter& p) {
        QPainterPath triangle;
        triangle.moveTo(8, 1.5);
        triangle.lineTo(15, 14.2);
        triangle.lineTo(1, 14.2);
        triangle.closeSubpath();
        // Stroking the triangle in its own fill colour with round joins rounds off its three
        // corners.
        p.setPen(QPen(QColor("#DF7241"), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor("#DF7241"));
        p.drawPath(triangle);
        p.setPen(RoundPen(Qt::white, 1.6));
        p.drawLine(QPointF(8, 6), QPointF(8, 9.6));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 12), 0.95, 0.95);
    });
    SavePng("info.png", 14, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#DD6F3D"));
        p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(7, 4), 0.9, 0.9);
        p.drawRect(QRectF(6.25, 5.9, 1.5, 4.6));
    });
}

void DrawEyes()
{
    const std::vector<std::pair<QString, QColor>> states = {
        {"default", QColor("#9A9A9A")},
        {"disabled", QColor("#DADADA")},
        {"hover", QColor("#E67D4D")},
        {"pressed", QColor("#E55D28")},
    };
    for (const auto& state : states) {
        const QColor color = state.second;
        // Each of the four states writes one view icon and one hide icon in that state's colour,
        // for example view_password_hover.png.
        SavePng("view_password_" + state.first + ".png", 16, [color](QPainter& p) {
            QPainterPath eye;
            eye.moveTo(1.5, 8);
            eye.quadTo(8, 0.5, 14.5, 8);
            eye.quadTo(8, 15.5, 1.5, 8);
            eye.closeSubpath();
            p.setPen(RoundPen(color, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(eye);
            p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
        });
        SavePng("hide_password_" + state.first + ".png", 16, [color](QPainter& p) {
            // A closed lid: the lower arc of the eye with four lashes under it.
            QPainterPath lid;
            lid.moveTo(1.5, 6);
            lid.quadTo(8, 13, 14.5, 6);
            p.setPen(RoundPen(color, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(lid);
            p.drawLine(QPointF(3.6, 8.6), QPointF(2.4, 10.4));
            p.drawLine(QPointF(6.4, 9.9), QPointF(5.9, 12));
            p.drawLine(QPointF(9.6, 9.9), QPointF(10.1, 12));
            p.drawLine(QPointF(12.4, 8.6), QPointF(13.6, 10.4));
        });
    }
}

// ---- GIF writing ---------------------------------------------------------

// LZW coder of the GIF format: variable code width, a clear code when the
// table is full.
class LzwWriter {
public:
    // The clear code is 1 << minCodeSize and codes start one bit wider; SaveGif passes 8, which
    // gives clear code 256, end code 257 and nine-bit codes.
    explicit LzwWriter(int minCodeSize) : m_minCodeSize(minCodeSize) {}

    // prefix holds the code of the longest string matched so far. When prefix plus the next byte
    // is not in the table, prefix is emitted, that string gets the next code, and the byte starts
    // a new string. With a minimum code size of 8, each byte is its own code, so single bytes need
    // no entry. The output and the bit buffer are kept between calls, so SaveGif builds a new
    // writer for each frame.
    std::vector<uint8_t> Encode(const std::vector<uint8_t>& indices)
    {
        const int clearCode = 1 << m_minCodeSize;
        const int endCode = clearCode + 1;
        ResetTable(clearCode);
        Put(clearCode);
        int prefix = -1;
        for (uint8_t k : indices) {
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            // Codes stay below 4096 and bytes below 256, so shifting by 8 bits gives each
            // prefix-and-byte pair a distinct key.
            const int key = (prefix << 8) | k;
            auto found = m_table.find(key);
            if (found != m_table.end()) {
                prefix = found->second;
                continue;
            }
            Put(prefix);
            if (m_nextCode < 4096) {
                m_table[key] = m_nextCode++;
                // Starting at 9 bits with the next code at 258, assigning code 512 makes
                // m_nextCode 513 and the width 10; the width stops at 12.
                if (m_nextCode > (1 << m_codeWidth) && m_codeWidth < 12) {
                    ++m_codeWidth;
                }
            } else {
                // Once all 4096 codes are taken, the clear code goes out at the current width, and
                // the table and the width start over.
                Put(clearCode);
                ResetTable(clearCode);
            }
            prefix = k;
        }
        if (prefix >= 0) {
            Put(prefix);
        }
        Put(endCode);
        // Fewer than 8 bits remain after the end code; they go out as one last byte padded with
        // zero bits.
        if (m_bitCount > 0) {
            m_bytes.push_back(static_cast<uint8_t>(m_bitBuffer & 0xFF));
        }
        return m_bytes;
    }

private:
    void ResetTable(int clearCode)
    {
        m_table.clear();
        m_nextCode = clearCode + 2;
        m_codeWidth = m_minCodeSize + 1;
    }

    // Packs codes least significant bit first. At most 7 bits wait between calls, so with a code
    // of up to 12 bits the buffer never holds more than 19.
    void Put(int code)
    {
        m_bitBuffer |= static_cast<uint32_t>(code) << m_bitCount;
        m_bitCount += m_codeWidth;
        while (m_bitCount >= 8) {
            m_bytes.push_back(static_cast<uint8_t>(m_bitBuffer & 0xFF));
            m_bitBuffer >>= 8;
            m_bitCount -= 8;
        }
    }

    int m_minCodeSize;
    std::map<int, int> m_table;
    int m_nextCode = 0;
    int m_codeWidth = 0;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    std::vector<uint8_t> m_bytes;
};

// Frames are grey on a matte colour (GIF has no partial transparency): a
// pixel less than a quarter covered is transparent, the others are blended
// onto the matte. Palette index 0 is transparent, index g (1..255) is grey g.
void SaveGif(const QString& name, const std::vector<QImage>& frames, int delayMs, const QColor& matte)
{
    // Every frame is written at the first frame's size, so frames must be non-empty and all the
    // same size.
    const int w = frames.front().width();
    const int h = frames.front().height();
    QByteArray out("GIF89a");
    auto put16 = [&out](int v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>((v >> 8) & 0xFF));
    };
    put16(w);
    put16(h);
    out.append(static_cast<char>(0xF7));  // global table of 256 entries
    out.append('\0');                     // background index
    out.append('\0');                     // aspect ratio
    // Entry i is grey (i, i, i), so a pixel's index is its grey level and index 0 doubles as the
    // transparent one.
    for (int i = 0; i < 256; ++i) {
        out.append(static_cast<char>(i));
        out.append(static_cast<char>(i));
        out.append(static_cast<char>(i));
    }
    // Loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    put16(0);
    out.append('\0');
    for (const QImage& frame : frames) {
        out.append("\x21\xF9\x04", 3);
        out.append(static_cast<char>(0x09));  // restore to background, transparent index used
        // Delays are stored in hundredths of a second, so 100 ms becomes 10.
        put16(delayMs / 10);
        out.append('\0');  // transparent index
        out.append('\0');
        out.append(static_cast<char>(0x2C));
        put16(0);
        put16(0);
        put16(w);
        put16(h);
        out.append('\0');
        std::vector<uint8_t> indices;
        indices.reserve(w * h);
        // Non-premultiplied ARGB gives the unscaled colour, which the blend below weights by alpha
        // itself.
        QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                QColor c = QColor::fromRgba(argb.pixel(x, y));
                double a = c.alphaF();
                if (a < 0.25) {
                    indices.push_back(0);
                    continue;
                }
                // Example: grey 85 at alpha 0.5 on a white matte gives 85 * 0.5 + 255 * 0.5 = 170.
                // The result is held at 1 or above, so black never takes transparent index 0.
                double g = qGray(c.rgb()) * a + qGray(matte.rgb()) * (1.0 - a);
                indices.push_back(static_cast<uint8_t>(qBound(1, qRound(g), 255)));
            }
        }
        out.append(static_cast<char>(8));  // minimum code size
        std::vector<uint8_t> data = LzwWriter(8).Encode(indices);
        // The LZW stream goes out in sub-blocks of at most 255 bytes, each led by its length; 600
        // bytes become blocks of 255, 255 and 90, then the empty block that ends the frame.
        for (size_t i = 0; i < data.size(); i += 255) {
            size_t n = std::min<size_t>(255, data.size() - i);
            out.append(static_cast<char>(n));
            out.append(reinterpret_cast<const char*>(data.data() + i), static_cast<int>(n));
        }
        out.append('\0');
    }
    out.append(';');
    QFile file(QDir(g_outDir).filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(out);
}

// Eight dots on a circle; the lit dot walks round one step per frame and the
// ones behind it fade.
std::vector<QImage> SpinnerFrames(const QColor& color)
{
    std::vector<QImage> frames;
    for (int f = 0; f < 8; ++f) {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            // age counts how many frames ago dot i was lit: in frame 0, dot 0 has age 0 and dot 1
            // has age 7.
            int age = (f - i + 8) % 8;
            QColor c = color;
            // Alpha falls by 0.11 and the radius by 0.12 per step of age, so the oldest dot has
            // alpha 0.23 and radius 1.56, below SaveGif's 0.25 cutoff, and it drops out of the
            // GIF.
            c.setAlphaF(1.0 - age * 0.11);
            p.setBrush(c);
            // Dots start at the top (-90 degrees) and, because y grows downwards, step 45 degrees
            // clockwise on a circle of radius 8 around (12, 12).
            double angle = qDegreesToRadians(-90.0 + i * 45.0);
            double radius = 2.4 - age * 0.12;
            p.drawEllipse(QPointF(12 + 8 * std::cos(angle), 12 + 8 * std::sin(angle)), radius, radius);
        }
        frames.push_back(image);
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication exists before any painting; the offscreen platform from the header lets it
    // start without a display. Without an argument, output goes to the current directory.
    QGuiApplication app(argc, argv);
    g_outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    DrawCheckBoxes();
    DrawCloseAndBrowse();
    DrawWarningAndInfo();
    DrawEyes();
    // Eight frames at 100 ms make one turn in 0.8 s; the matte is the grey that partly covered
    // pixels are blended onto.
    SaveGif("loading_in_icon_button.gif", SpinnerFrames(QColor("#555555")), 100, QColor("#FFFFFF"));
    SaveGif("loading_in_primary_button.gif", SpinnerFrames(QColor("#FFFFFF")), 100, QColor("#BCBCBC"));
    SaveGif("loading_in_white_widget.gif", SpinnerFrames(QColor("#4D4D4D")), 100, QColor("#FFFFFF"));
    return 0;
}
