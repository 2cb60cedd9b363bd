// Overlay drawing and frame conversion of the vision pipeline, per 1080p and 4K
// frame, next to plain OpenCV drawing the same figures and plain swscale doing the
// same conversion. OpenCV runs on one thread, as the budget is one core per vision
// item: a full 1080p overlay should take under a third of a 30 Hz frame (11.1 ms).
//
//   bench_vision_overlay [--benchmark_filter=...]
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "qbx_vision/pipeline/image_line_utils.h"
#include "qbx_vision/pipeline/image_mask_utils.h"
#include "qbx_vision/pipeline/image_object_utils.h"
#include "qbx_vision/pipeline/image_rectangle_utils.h"
#include "qbx_vision/pipeline/texture_data.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using tarnview::IppConfig;

// Inputs for one frame size. The figures are placed in pixels of a width x height frame, while the
// segmentation mask keeps its fixed 768 x 512 grid at every frame size. config holds the per-class
// entries the drawers look up by the classification numbers set below.
struct Scene {
    int width;
    int height;
    IppConfig config;
    custom::ObjectArray objects;
    custom::ImageLineArray lines;
    custom::ImageRectangleArray rectangles;
    tarn_msgs::SemanticSegmentation segmentation;
};

// 100 objects (box, 200-point polygon, labels), 20 lines (half dashed), 50
// rectangles and a 768 x 512 segmentation mask of 8 classes, spread over the frame.
Scene MakeScene(int width, int height)
{
    // The config and the four message members start empty; the loops below fill them.
    Scene s {width, height, {}, {}, {}, {}, {}};
    s.config.objectEffects.showTrackId = true;
    s.config.objectEffects.showTextDisplay = true;
    // Eight classes, 0 to 7, share one colour per class across all four tables. For c = 7 the
    // first two components are 210 and 45, so 30 * c never wraps a uint8_t.
    for (uint32_t c = 0; c < 8; ++c) {
        const tarnview::ClassificationColor colour {static_cast<uint8_t>(30 * c), static_cast<uint8_t>(255 - 30 * c),
                                                   128, 160};
        s.config.objectClassifications[c] = {c, "class" + std::to_string(c), colour};
        s.config.rectangleClassifications[c] = {c, "light" + std::to_string(c), colour};
        s.config.lineClassifications[c] = {c, c % 2 == 0, 3, colour};
        s.config.semanticSegmentationClassifications[c] = {c, colour};
    }
    // The layout is written for 1920 x 1080 and scaled by these factors: 1.0 and 1.0 at 1080p, 2.0
    // and 2.0 at 4K. The figures therefore cover the same part of the frame at both sizes.
    const double sx = width / 1920.0;
    const double sy = height / 1080.0;
    for (int i = 0; i < 100; ++i) {
        custom::Object o;
        o.objectId = i;
        o.trackId = 1000 + i;
        o.classification = static_cast<uint8_t>(i % 8);
        // The confidence runs from 0.5 for object 0 to 0.896 for object 99.
        o.classificationConfidence = 0.5 + i * 0.004;
        // The objects sit on a 10 x 10 grid. At 1080p the centres run from (80, 60) to (1700,
        // 960), each with a 120 x 80 box centred on it.
        const double cx = (80 + (i % 10) * 180) * sx;
        const double cy = (60 + (i / 10) * 100) * sy;
        o.boxImage.x = cx - 60 * sx;
        o.boxImage.y = cy - 40 * sy;
        o.boxImage.width = 120 * sx;
        o.boxImage.height = 80 * sy;
        // Each polygon has 200 points on an ellipse of radii 70 and 45, with a five-lobed ripple
        // of plus or minus 10 % in y. It therefore reaches past its 120 x 80 box.
        for (int k = 0; k < 200; ++k) {
            const double a = 2 * M_PI * k / 200;
            custom::Point2D p;
            p.x = cx + 70 * sx * std::cos(a);
            p.y = cy + 45 * sy * std::sin(a) * (1 + 0.1 * std::sin(5 * a));
            o.boxImagePolygon.push_back(p);
        }
        o.textDisplay = "object number " + std::to_string(i);
        s.objects.objectList.push_back(o);
    }
    for (int i = 0; i < 20; ++i) {
        custom::ImageLine l;
        l.b = (i % 2 == 0 ? 1 : -1) * 0.0004 / sy;
        l.d = (100 + i * 90) * sx;
        l.startPoint.y = height * 0.3;
        l.endPoint.y = height - 1;
        // Both end points are taken from the same curve, so they lie on it.
        l.startPoint.x = l.b * l.startPoint.y * l.startPoint.y + l.d;
        l.endPoint.x = l.b * l.endPoint.y * l.endPoint.y + l.d;
        l.classification = static_cast<uint8_t>(i % 8);
        l.classificationConfidence = 0.9;
        s.lines.imageLines.push_back(l);
    }
    for (int i = 0; i < 50; ++i) {
        custom::ImageRectangle r;
        // There are 50 rectangles on 10 columns and 5 rows. At 1080p their corners run from (20,
        // 30) to (1730, 830).
        r.rectImage.x = (20 + (i % 10) * 190) * sx;
        r.rectImage.y = (30 + (i / 10) * 200) * sy;
        r.rectImage.width = 30 * sx;
        r.rectImage.height = 70 * sy;
        r.classification = static_cast<uint8_t>(i % 8);
        r.classificationConfidence = 0.75;
        s.rectangles.imageRectangleList.push_back(r);
    }
    s.segmentation.width = 768;
    s.segmentation.height = 512;
    // This is the OpenCV nearest-neighbour constant, so the mask's class numbers are meant to be
    // resized without mixing.
    s.segmentation.interpolation = cv::INTER_NEAREST;
    s.segmentation.classification.resize(768 * 512);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 768; ++x) {
            // The classes form diagonal bands: 8 columns of 96 px plus 4 rows of 128 px, taken
            // modulo 8. For example, x = 200 and y = 300 give (2 + 2) % 8 = 4.
            s.segmentation.classification[y * 768 + x] = static_cast<uint8_t>((x / 96 + y / 128) % 8);
        }
    }
    return s;
}

// The drawers are built once per benchmark, outside the timed loop. Any state a drawer keeps
// between calls therefore carries from one iteration to the next.
struct Drawers {
    ImageUtils::ImageObjectUtils objects;
    ImageUtils::ImageLineUtils lines;
    ImageUtils::ImageRectangleUtils rectangles;
    ImageUtils::ImageSemanticSegmentationUtils segmentation;
};

// The whole overlay as the synchronisation node makes it: a zeroed BGRA buffer,
// then segmentation, rectangles, lines and objects in that order.
void BM_Overlay(benchmark::State& state)
{
    // Range 0 is the width and range 1 the height, as set by Sizes.
    const Scene scene = MakeScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Drawers drawers;
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        // Clearing is inside the timed loop, as in the node. That is 8,294,400 bytes at 1080p and
        // 33,177,600 at 4K. After the first pass the capacity already fits, so no reallocation
        // follows.
        buffer.assign(static_cast<std::size_t>(scene.width) * scene.height * 4, 0);
        // The Mat wraps the buffer without copying, so the drawers write straight into it.
        cv::Mat image(scene.height, scene.width, CV_8UC4, buffer.data());
        drawers.segmentation.Draw(image, scene.config, scene.segmentation, true);
        drawers.rectangles.Draw(image, scene.config, scene.rectangles, true);
        drawers.lines.Draw(image, scene.config, scene.lines, true);
        drawers.objects.Draw(image, scene.config, scene.objects, true);
        // This keeps the written buffer alive, so the drawing cannot be dropped as dead code.
        benchmark::DoNotOptimize(buffer.data());
    }
}

// One drawer alone on a zeroed overlay (range 2: 0 segmentation, 1 rectangles,
// 2 lines, 3 objects).
void BM_OverlayPart(benchmark::State& state)
{
    const Scene scene = MakeScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Drawers drawers;
    // Unlike BM_Overlay, the buffer is zeroed once only. Each iteration draws over the previous
    // one's output, and clearing stays out of the timing.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(scene.width) * scene.height * 4, 0);
    cv::Mat image(scene.height, scene.width, CV_8UC4, buffer.data());
    const char* names[] = {"segmentation", "rectangles", "lines", "objects"};
    // Range 2 comes from PartSizes as 0 to 3, so it always indexes names in range.
    state.SetLabel(names[state.range(2)]);
    for (auto _ : state) {
        switch (state.range(2)) {
        case 0:
            drawers.segmentation.Draw(image, scene.config, scene.segmentation, true);
            break;
        case 1:
            drawers.rectangles.Draw(image, scene.config, scene.rectangles, true);
            break;
        case 2:
            drawers.lines.Draw(image, scene.config, scene.lines, true);
            break;
        default:
            drawers.objects.Draw(image, scene.config, scene.objects, true);
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}

// Plain OpenCV drawing the same figures with fixed label positions and no checks:
// what the drawing itself costs.
void BM_PlainOpenCvOverlay(benchmark::State& state)
{
    // The scene is the same, but only its geometry and the segmentation colours are used. Every
    // figure gets one fixed colour and fixed label texts, with no per-class lookup.
    const Scene scene = MakeScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<uint8_t> buffer;
    const cv::Scalar colour(128, 200, 60, 255);
    // Each label is a filled box sized by getTextSize, with black text drawn on it. The box starts
    // height + baseline above the anchor and is height + 2 * baseline tall.
    const auto label = [&](cv::Mat& image, const std::string& text, cv::Point at) {
        int baseline = 0;
        const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_DUPLEX, 0.7, 1, &baseline);
        cv::rectangle(image, cv::Rect(at.x, at.y - size.height - baseline, size.width, size.height + 2 * baseline),
                      colour, cv::FILLED, cv::LINE_AA);
        cv::putText(image, text, at, cv::FONT_HERSHEY_DUPLEX, 0.7, cv::Scalar(0, 0, 0, 255), 1, cv::LINE_AA);
    };
    for (auto _ : state) {
        buffer.assign(static_cast<std::size_t>(scene.width) * scene.height * 4, 0);
        cv::Mat image(scene.height, scene.width, CV_8UC4, buffer.data());
        // The const_cast only lets the Mat wrap the mask; the mask is read and never written.
        const cv::Mat mask(512, 768, CV_8UC1, const_cast<uint8_t*>(scene.segmentation.classification.data()));
        cv::Mat scaled;
        // Nearest-neighbour scaling to the frame: 768 x 512 to 1920 x 1080 is a factor of 2.5
        // across and about 2.11 down.
        cv::resize(mask, scaled, image.size(), 0, 0, cv::INTER_NEAREST);
        // The table has 256 entries, so any class byte indexes it. Classes without an entry stay
        // transparent zeros. Building the table is inside the timing, and its colour order is BGRA
        // to match CV_8UC4.
        std::vector<cv::Vec4b> table(256, cv::Vec4b(0, 0, 0, 0));
        for (const auto& row : scene.config.semanticSegmentationClassifications) {
            const auto& c = row.second.color;
            table[row.first] = cv::Vec4b(c.blue, c.green, c.red, c.alpha);
        }
        // Every pixel is overwritten from the table, so this pass repaints the whole frame, zeros
        // included.
        for (int r = 0; r < image.rows; ++r) {
            const uint8_t* classes = scaled.ptr<uint8_t>(r);
            auto* pixels = image.ptr<cv::Vec4b>(r);
            for (int c = 0; c < image.cols; ++c) {
                pixels[c] = table[classes[c]];
            }
        }
        for (const auto& r : scene.rectangles.imageRectangleList) {
            const cv::Rect box(cvRound(r.rectImage.x), cvRound(r.rectImage.y), cvRound(r.rectImage.width),
                               cvRound(r.rectImage.height));
            cv::rectangle(image, box, colour, 2, cv::LINE_AA);
            label(image, "light 0.75", box.tl());
        }
        for (const auto& l : scene.lines.imageLines) {
            const int y0 = cvRound(l.startPoint.y);
            const int y1 = cvRound(l.endPoint.y);
            // The parabola is drawn as solid chords of 12 rows each. At 1080p a line spans rows
            // 324 to 1079, which gives 63 chords, the last one 11 rows long.
            for (int y = y0; y < y1; y += 12) {
                const int next = std::min(y + 12, y1);
                cv::line(image, {cvRound(l.b * y * y + l.d), y}, {cvRound(l.b * next * next + l.d), next}, colour, 3,
                         cv::LINE_AA);
            }
            label(image, "0.9", {cvRound(l.d), (y0 + y1) / 2});
        }
        // The polygon vector is cleared for each object rather than rebuilt, so it keeps its
        // capacity across objects.
        std::vector<cv::Point> polygon;
        for (const auto& o : scene.objects.objectList) {
            const cv::Rect box(cvRound(o.boxImage.x), cvRound(o.boxImage.y), cvRound(o.boxImage.width),
                               cvRound(o.boxImage.height));
            cv::rectangle(image, box, colour, 2, cv::LINE_AA);
            polygon.clear();
            for (const auto& p : o.boxImagePolygon) {
                polygon.emplace_back(cvRound(p.x), cvRound(p.y));
            }
            cv::polylines(image, polygon, true, colour, 2, cv::LINE_AA);
            // Three labels go at the box corner and three at the first polygon point. That makes
            // six per object, 600 per frame, on top of the 70 rectangle and line labels.
            for (const cv::Point at : {box.tl(), polygon.front()}) {
                label(image, "class1 0.5", at);
                label(image, "TrackID: 1001", at + cv::Point(0, 24));
                label(image, "object number 1", at + cv::Point(0, 48));
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}

// Builds a YUV420P frame of the given size with 32-byte aligned planes. Chroma planes have half
// the rows, for example 540 at 1080p.
std::shared_ptr<tarnview::YuvTextureData> MakeFrame(int width, int height)
{
    auto payload = std::make_shared<tarnview::YuvTextureData>();
    AVFrame* frame = payload->GetAvFrame();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 32);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : height / 2;
        for (int y = 0; y < rows; ++y) {
            // The fill runs up to linesize, so the row padding is written too. The cast wraps the
            // pattern modulo 256.
            for (int x = 0; x < frame->linesize[plane]; ++x) {
                frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(x + y * 3 + plane * 40);
            }
        }
    }
    return payload;
}

// The texture conversion of a decoded frame at full size: a new SWS_POINT context
// per frame, straight into the upload buffer.
void BM_FrameToBgr(benchmark::State& state)
{
    const auto frame = MakeFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    tarnview::TransformCore core;
    // The bounding size equals the frame, so the conversion runs at full size with no downscale.
    core.boundingWidth = static_cast<uint32_t>(state.range(0));
    core.boundingHeight = static_cast<uint32_t>(state.range(1));
    std::vector<uint8_t> out;
    std_msgs::Header header;
    for (auto _ : state) {
        if (!frame->ConvertToTextureImage(out, header, core)) {
            // On a failed conversion the benchmark is marked as an error and stops, so no time is
            // reported for it.
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// Plain FFmpeg: one swscale context made once and reused for every frame.
void BM_PlainSwscaleToBgr(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto frame = MakeFrame(width, height);
    const AVFrame* f = frame->GetAvFrame();
    // Same size, nearest-neighbour (SWS_POINT), to packed BGR. The context is made once outside
    // the loop, unlike the pipeline's conversion.
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGR24,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    // BGR24 takes 3 bytes a pixel, which is 6,220,800 bytes at 1080p.
    std::vector<uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    // The output is a single packed plane, so only the first pointer and stride are used.
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {width * 3, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(context, f->data, f->linesize, 0, height, dst, stride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(context);
}

// Plain OpenCV: the I420 to BGR conversion of the same picture (planes packed).
void BM_PlainOpenCvToBgr(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    // I420 packed in one Mat: the Y plane, then the quarter-size U and V planes. That gives height
    // * 3 / 2 rows, or 1620 at 1080p.
    cv::Mat i420(height * 3 / 2, width, CV_8UC1);
    // Random content of the same size. The pixel values differ from MakeFrame, but the amount of
    // work is the same.
    cv::randu(i420, 0, 255);
    cv::Mat bgr;
    for (auto _ : state) {
        cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
        benchmark::DoNotOptimize(bgr.data);
    }
}

// The overlay's own conversion (bilinear resize of BGRA) to a panel half the size.
void BM_OverlayToTexture(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto image = boost::make_shared<sensor_msgs::Image>();
    image->width = width;
    image->height = height;
    image->step = width * 4;
    // A uniform BGRA image with every byte set to 7 and rows packed without padding (step = width
    // * 4).
    image->data.assign(static_cast<std::size_t>(width) * height * 4, 7);
    tarnview::RgbaTextureData overlay(image);
    tarnview::TransformCore core;
    // The target panel is half the frame in each direction: 960 x 540 at 1080p.
    core.boundingWidth = width / 2;
    core.boundingHeight = height / 2;
    std::vector<uint8_t> out;
    std_msgs::Header header;
    for (auto _ : state) {
        overlay.ConvertToTextureImage(out, header, core);
        benchmark::DoNotOptimize(out.data());
    }
}

// Registers 1080p and 4K, and reports times in milliseconds.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
}

void PartSizes(benchmark::internal::Benchmark* b)
{
    // Each drawer is timed alone at 1080p only.
    for (int part = 0; part < 4; ++part) {
        b->Args({1920, 1080, part});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Overlay)->Apply(Sizes);
BENCHMARK(BM_PlainOpenCvOverlay)->Apply(Sizes);
BENCHMARK(BM_OverlayPart)->Apply(PartSizes);
BENCHMARK(BM_FrameToBgr)->Apply(Sizes);
BENCHMARK(BM_PlainSwscaleToBgr)->Apply(Sizes);
BENCHMARK(BM_PlainOpenCvToBgr)->Apply(Sizes);
BENCHMARK(BM_OverlayToTexture)->Apply(Sizes);

} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);  // one core, as the node's thread has
    // Initialize takes the --benchmark_ flags, such as the filter, out of argc and argv before the
    // selected benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
