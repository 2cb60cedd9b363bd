// The image textures, render rectangles and the image renderer of a vision item, in a
// real rviz render panel under the test display: frames handed over from another
// thread are converted, uploaded and drawn, and read back as pixels.
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMovableObject.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreTextureManager.h>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <rviz/visualization_manager.h>

#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/image_texture.h"
#include "qbx_vision/pipeline/render_rectangle.h"
#include "support/rviz_test_host.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace tarnview;

namespace {

struct Yuv {
    uint8_t y;
    uint8_t u;
    uint8_t v;
};
const Yuv kRed {81, 90, 240};
const Yuv kWhite {235, 128, 128};
const Yuv kBlack {16, 128, 128};

// A yuv420p frame of one colour, with a border of `borderFraction` of each side in
// `border` (luma and chroma), as a decoder hands it over.
std::shared_ptr<YuvTextureData> MakeFrame(int width, int height, Yuv inner, Yuv border = {0, 0, 0},
                                          double borderFraction = 0.0, const std::string& frameId = "camera")
{
    auto payload = std::make_shared<YuvTextureData>();
    AVFrame* frame = payload->GetAvFrame();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(av_frame_get_buffer(frame, 32), 0);
    const auto inBorder = [&](int x, int y) {
        return x < width * borderFraction || x >= width * (1.0 - borderFraction) || y < height * borderFraction ||
               y >= height * (1.0 - borderFraction);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame->data[0][y * frame->linesize[0] + x] = inBorder(x, y) ? border.y : inner.y;
        }
    }
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            const bool b = inBorder(x * 2, y * 2);
            frame->data[1][y * frame->linesize[1] + x] = b ? border.u : inner.u;
            frame->data[2][y * frame->linesize[2] + x] = b ? border.v : inner.v;
        }
    }
    std_msgs::Header header;
    header.stamp = ros::Time(10, 0);
    header.frame_id = frameId;
    payload->SetFrameHeader(header);
    return payload;
}

// A transparent BGRA overlay with one opaque green square in its centre.
std::shared_ptr<RgbaTextureData> MakeOverlay(int width, int height, int square)
{
    auto image = boost::make_shared<sensor_msgs::Image>();
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    image->encoding = "bgra8";
    image->step = image->width * 4U;
    image->data.assign(image->step * image->height, 0U);
    for (int y = (height - square) / 2; y < (height + square) / 2; ++y) {
        for (int x = (width - square) / 2; x < (width + square) / 2; ++x) {
            uint8_t* p = &image->data[static_cast<std::size_t>(y) * image->step + static_cast<std::size_t>(x) * 4U];
            p[0] = 0;
            p[1] = 255;
            p[2] = 0;
            p[3] = 255;
        }
    }
    return std::make_shared<RgbaTextureData>(image);
}

bool IsRed(QRgb c)
{
    return qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool IsGreen(QRgb c)
{
    return qGreen(c) > 170 && qRed(c) < 90 && qBlue(c) < 90;
}
bool IsWhite(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}
bool IsDark(QRgb c)
{
    return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
}
std::string Describe(QRgb c)
{
    return "(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)) + ")";
}

uint32_t Suffix(const std::string& name, const std::string& prefix)
{
    EXPECT_EQ(name.rfind(prefix, 0), 0U) << name;
    return static_cast<uint32_t>(std::stoul(name.substr(prefix.size())));
}

// A vision item's panel and renderer on the host's scene manager.
struct RenderedItem {
    RenderedItem(int width, int height)
    {
        auto& host = tarnview_test::RvizTestHost::Get();
        panel = std::make_unique<NonInteractiveRenderPanel>();
        panel->resize(width, height);
        panel->show();
        render = std::make_unique<ImageRender>();
        rviz::VisualizationManager* manager = host.Manager();
        render->Initialize(manager, panel.get(), nullptr, manager->getSceneManager(),
                           manager->visibilityBits()->allocBit());
        render->SetRenderWindowState(true);
        host.ProcessEvents(200);
    }
    ~RenderedItem()
    {
        render.reset();
        panel.reset();
    }
    // Hands the pair over from a thread of its own, as the synchronisation node does,
    // then lets the GUI thread convert, upload and render it.
    void HandOver(std::shared_ptr<YuvTextureData> frame, std::shared_ptr<RgbaTextureData> overlay = nullptr)
    {
        std::thread producer([&] { render->UpdateImageTexture(frame, overlay); });
        producer.join();
        Show();
    }
    void Show()
    {
        render->UpdateImageDisplay();
        tarnview_test::RvizTestHost::Get().ProcessEvents(50);
        render->UpdateImageDisplay();
    }
    QImage Grab() const { return tarnview_test::GrabWidget(panel.get()); }

    std::unique_ptr<NonInteractiveRenderPanel> panel;
    std::unique_ptr<ImageRender> render;
};

} // namespace

// ---------------------------------------------------------------- image texture

TEST(ImageTexture, SingleSlotKeepsTheNewestOfferAndReleasesTheReplacedOne)
{
    tarnview_test::RvizTestHost::Get();
    ImageTexture texture;
    const uint32_t placeholderWidth = texture.GetWidth();
    const uint32_t placeholderHeight = texture.GetHeight();
    EXPECT_GT(placeholderWidth, 0U);
    EXPECT_TRUE(texture.IsEmptyTexture());

    // Nothing pending: no upload even after a conversion.
    texture.ConvertImageTexture();
    EXPECT_FALSE(texture.Update(false));

    // A second offer while one waits replaces it, bound and all; the replaced
    // payload is released at once, not kept until the next upload.
    auto first = MakeFrame(320, 240, kRed);
    const std::weak_ptr<YuvTextureData> firstAlive = first;
    texture.AddMessage(std::move(first), 320, 240);
    texture.AddMessage(MakeFrame(64, 48, kRed), 64, 48);
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_TRUE(texture.IsNewTexture());
    texture.ConvertImageTexture();
    EXPECT_TRUE(texture.Update(false));
    EXPECT_EQ(texture.GetWidth(), 64U);
    EXPECT_EQ(texture.GetHeight(), 48U);
    EXPECT_EQ(texture.GetTexture()->getWidth(), 64U);
    EXPECT_FALSE(texture.IsNewTexture());
    EXPECT_EQ(texture.GetTextureHeader().frame_id, "camera");

    // After the upload the next offer is accepted, bounded by its size.
    texture.AddMessage(MakeFrame(640, 480, kRed), 100, 100);
    texture.ConvertImageTexture();
    EXPECT_TRUE(texture.Update(false));
    EXPECT_EQ(texture.GetWidth(), 100U);
    EXPECT_EQ(texture.GetHeight(), 75U);

    // Clear: placeholder size; the held payload is converted again but not uploaded.
    texture.Clear();
    EXPECT_EQ(texture.GetWidth(), placeholderWidth);
    EXPECT_EQ(texture.GetHeight(), placeholderHeight);
    texture.ConvertImageTexture();
    EXPECT_EQ(texture.GetWidth(), 100U);
    EXPECT_FALSE(texture.Update(false));

    // An empty payload is accepted like any other and uploads nothing.
    texture.AddMessage(nullptr, 100, 100);
    EXPECT_TRUE(texture.IsEmptyTexture());
    texture.ConvertImageTexture();
    EXPECT_FALSE(texture.Update(false));
    EXPECT_FALSE(texture.IsNewTexture());
}

namespace {

// A decoded frame that counts its conversions.
class CountingFrame : public YuvTextureData {
public:
    bool ConvertToTextureImage(std::vector<uint8_t>& out, std_msgs::Header& header, TransformCore& core) override
    {
        ++conversions;
        return YuvTextureData::ConvertToTextureImage(out, header, core);
    }
    int conversions = 0;
};

std::shared_ptr<CountingFrame> MakeCountingFrame(int width, int height)
{
    auto payload = std::make_shared<CountingFrame>();
    AVFrame* frame = payload->GetAvFrame();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(av_frame_get_buffer(frame, 32), 0);
    for (int plane = 0; plane < 3; ++plane) {
        std::fill_n(frame->data[plane], frame->linesize[plane] * (plane == 0 ? height : height / 2),
                    plane == 0 ? kRed.y : (plane == 1 ? kRed.u : kRed.v));
    }
    return payload;
}

} // namespace

TEST(ImageTexture, HeldFrameIsConvertedAgainOnlyWhenItOrItsBoundChanged)
{
    tarnview_test::RvizTestHost::Get();
    ImageTexture texture;
    auto frame = MakeCountingFrame(320, 240);
    texture.AddMessage(frame, 320, 240);
    texture.ConvertImageTexture();
    texture.ConvertImageTexture();
    EXPECT_EQ(frame->conversions, 1);
    EXPECT_TRUE(texture.Update(false));
    // Display updates with nothing new neither convert nor upload.
    for (int i = 0; i < 3; ++i) {
        texture.ConvertImageTexture();
        EXPECT_FALSE(texture.Update(false));
    }
    EXPECT_EQ(frame->conversions, 1);

    // The same frame offered again with another bound is converted to that bound.
    texture.AddMessage(frame, 160, 160);
    texture.ConvertImageTexture();
    EXPECT_EQ(frame->conversions, 2);
    EXPECT_TRUE(texture.Update(false));
    EXPECT_EQ(texture.GetWidth(), 160U);
    EXPECT_EQ(texture.GetHeight(), 120U);

    // A frame offered after the conversion is not lost by the upload of the older one:
    // it stays waiting and goes up with the next update.
    auto newer = MakeCountingFrame(200, 100);
    auto newest = MakeCountingFrame(100, 50);
    texture.AddMessage(newer, 400, 400);
    texture.ConvertImageTexture();
    texture.AddMessage(newest, 400, 400);
    EXPECT_TRUE(texture.Update(false));
    EXPECT_EQ(texture.GetWidth(), 200U);
    EXPECT_TRUE(texture.IsNewTexture());
    texture.ConvertImageTexture();
    EXPECT_TRUE(texture.Update(false));
    EXPECT_EQ(texture.GetWidth(), 100U);
    EXPECT_FALSE(texture.IsNewTexture());
    EXPECT_EQ(newer->conversions, 1);
    EXPECT_EQ(newest->conversions, 1);

    // Clear makes the next conversion run again (for the size), without an upload.
    texture.Clear();
    texture.ConvertImageTexture();
    EXPECT_EQ(newest->conversions, 2);
    EXPECT_EQ(texture.GetWidth(), 100U);
    EXPECT_FALSE(texture.Update(false));
}

TEST(ImageTexture, FailedConversionIsNotUploadedLater)
{
    tarnview_test::RvizTestHost::Get();
    ImageTexture texture;
    auto broken = std::make_shared<YuvTextureData>();  // no picture in it
    texture.AddMessage(broken, 100, 100);
    texture.ConvertImageTexture();
    EXPECT_FALSE(texture.Update(false));
    EXPECT_FALSE(texture.IsNewTexture());
    texture.ConvertImageTexture();
    EXPECT_FALSE(texture.Update(false));
}

TEST(ImageTexture, NamesCountUpAndDestroyedTexturesLeaveOgre)
{
    tarnview_test::RvizTestHost::Get();
    std::vector<std::string> names;
    {
        ImageTexture a;
        ImageTexture b;
        ImageTexture c;
        names = {a.GetName(), b.GetName(), c.GetName()};
        for (const auto& name : names) {
            EXPECT_TRUE(Ogre::TextureManager::getSingleton().resourceExists(name)) << name;
        }
    }
    const uint32_t first = Suffix(names[0], "QBXImageTexture");
    EXPECT_EQ(Suffix(names[1], "QBXImageTexture"), first + 1);
    EXPECT_EQ(Suffix(names[2], "QBXImageTexture"), first + 2);
    for (const auto& name : names) {
        EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists(name)) << name;
    }
    ImageTexture d;
    EXPECT_EQ(Suffix(d.GetName(), "QBXImageTexture"), first + 3);
}

// ---------------------------------------------------------------- render rectangle

TEST(RenderRectangle, MaterialsCountUpAndAreRemovedWithTheRectangle)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    Ogre::SceneManager* scene = host.Manager()->getSceneManager();
    std::vector<std::string> materials;
    std::vector<std::string> textures;
    {
        auto first = std::make_unique<RenderRectangle>(scene);
        auto second = std::make_unique<RenderRectangle>(scene);
        materials = {first->GetMaterialName(), second->GetMaterialName()};
        textures = {first->GetTextureName(), second->GetTextureName()};
        first.reset();
        RenderRectangle third(scene);
        materials.push_back(third.GetMaterialName());
        EXPECT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists(materials[1]));
    }
    const uint32_t base = Suffix(materials[0], "VideoDisplayObjectMaterial");
    EXPECT_EQ(Suffix(materials[1], "VideoDisplayObjectMaterial"), base + 1);
    EXPECT_EQ(Suffix(materials[2], "VideoDisplayObjectMaterial"), base + 2);
    for (const auto& name : materials) {
        EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists(name)) << name;
    }
    for (const auto& name : textures) {
        EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists(name)) << name;
    }
}

// ---------------------------------------------------------------- image renderer

TEST(ImageRender, FrameFromAnotherThreadAppearsFittedWithItsOverlay)
{
    RenderedItem item(1000, 1000);
    ASSERT_EQ(item.panel->getRenderWindow()->getWidth(), 1000U);
    item.HandOver(MakeFrame(1920, 1080, kRed), MakeOverlay(1920, 1080, 400));

    // 1920x1080 is bounded to 1000x562 and letter-boxed: bars at top and bottom.
    EXPECT_NEAR(item.render->GetZoomX(), 1.0F, 1e-6);
    EXPECT_NEAR(item.render->GetZoomY(), 0.5625F, 1e-3);
    const QImage image = item.Grab();
    ASSERT_EQ(image.width(), 1000);
    ASSERT_EQ(image.height(), 1000);
    tarnview_test::GrabWidgetToPng(item.panel.get(), tarnview_test::OutputPath("render_fit.png"));
    // Picture rows span about 219 to 781 (1000 x (1 - 0.5625) / 2).
    EXPECT_TRUE(IsRed(image.pixel(100, 300))) << Describe(image.pixel(100, 300));
    EXPECT_TRUE(IsRed(image.pixel(900, 700))) << Describe(image.pixel(900, 700));
    EXPECT_FALSE(IsRed(image.pixel(500, 150))) << Describe(image.pixel(500, 150));
    EXPECT_FALSE(IsRed(image.pixel(500, 850))) << Describe(image.pixel(500, 850));
    // The overlay's opaque square covers the centre: 400 of 1920 columns.
    EXPECT_TRUE(IsGreen(image.pixel(500, 500))) << Describe(image.pixel(500, 500));
    EXPECT_TRUE(IsRed(image.pixel(350, 500))) << Describe(image.pixel(350, 500));

    // The rectangles are shown only while the item's own panel renders.
    EXPECT_FALSE(item.render->GetFrameRectangle()->GetSceneNode()->getAttachedObject(0)->isVisible());
}

TEST(ImageRender, FitsTheTextureAspectIntoTheWindow)
{
    struct Case {
        int frameWidth, frameHeight, windowWidth, windowHeight;
        float zoomX, zoomY;
    };
    const std::vector<Case> cases {
        {1280, 960, 1600, 900, 0.75F, 1.0F},
        {1920, 1080, 1280, 720, 1.0F, 1.0F},
    };
    for (const Case& c : cases) {
        RenderedItem item(c.windowWidth, c.windowHeight);
        item.HandOver(MakeFrame(c.frameWidth, c.frameHeight, kRed));
        EXPECT_NEAR(item.render->GetZoomX(), c.zoomX, 1e-3) << c.frameWidth << "x" << c.frameHeight;
        EXPECT_NEAR(item.render->GetZoomY(), c.zoomY, 1e-3) << c.frameWidth << "x" << c.frameHeight;
        const QImage image = item.Grab();
        if (c.zoomX < 1.0F) {
            // Side bars of (1 - 0.75) / 2 of the width each.
            EXPECT_FALSE(IsRed(image.pixel(100, c.windowHeight / 2)));
            EXPECT_TRUE(IsRed(image.pixel(300, c.windowHeight / 2)));
        } else {
            EXPECT_TRUE(IsRed(image.pixel(5, 5))) << Describe(image.pixel(5, 5));
        }
    }
}

TEST(ImageRender, CroppingAndZoomShowPartsOfThePicture)
{
    RenderedItem item(640, 360);
    // White border of 25 % on each side around a black centre.
    auto frame = MakeFrame(1280, 720, kBlack, kWhite, 0.25);
    item.HandOver(frame);
    QImage image = item.Grab();
    EXPECT_TRUE(IsWhite(image.pixel(20, 180))) << Describe(image.pixel(20, 180));
    EXPECT_TRUE(IsDark(image.pixel(320, 180))) << Describe(image.pixel(320, 180));

    // Zoom 200 about the centre: only the black centre is left.
    item.render->OnSendCroppingType(true);
    item.render->OnSendZoomFactor(200);
    item.render->OnSendCroppingStatus(true);
    item.Show();
    image = item.Grab();
    EXPECT_TRUE(IsDark(image.pixel(20, 180))) << Describe(image.pixel(20, 180));
    EXPECT_TRUE(IsDark(image.pixel(620, 20))) << Describe(image.pixel(620, 20));
    EXPECT_NEAR(item.render->GetZoomY(), 1.0F, 1e-3);  // the fit uses the whole texture

    // Free cropping: 25 % off the left and nothing else: the black centre starts at
    // the left edge of the picture, which is narrower now (960 of 1280 columns).
    item.render->OnSendCroppingType(false);
    item.render->OnSendCroppingPercentage(25, 2);
    item.Show();
    image = item.Grab();
    EXPECT_NEAR(item.render->GetZoomX(), 0.75F, 1e-2);
    const int left = static_cast<int>(640 * (1.0 - 0.75) / 2.0);
    EXPECT_TRUE(IsDark(image.pixel(left + 10, 180))) << Describe(image.pixel(left + 10, 180));
    EXPECT_TRUE(IsWhite(image.pixel(640 - left - 10, 180))) << Describe(image.pixel(640 - left - 10, 180));

    // Cropping off: the whole picture again, whatever is stored.
    item.render->OnSendCroppingStatus(false);
    item.Show();
    image = item.Grab();
    EXPECT_TRUE(IsWhite(image.pixel(20, 180))) << Describe(image.pixel(20, 180));
}

TEST(ImageRender, RegionOfInterestAndClear)
{
    RenderedItem item(640, 360);
    auto info = boost::make_shared<sensor_msgs::CameraInfo>();
    info->width = 1920;
    info->height = 1080;
    info->roi.x_offset = 480;
    info->roi.y_offset = 270;
    info->roi.width = 960;
    info->roi.height = 540;
    item.render->OnUpdateCameraInfo(info);
    item.HandOver(MakeFrame(1280, 720, kRed));
    // Corners (-0.5, 0.5, 0.5, -0.5): the picture fills the middle half each way.
    const QImage image = item.Grab();
    EXPECT_TRUE(IsRed(image.pixel(320, 180)));
    EXPECT_TRUE(IsRed(image.pixel(170, 100)));
    EXPECT_FALSE(IsRed(image.pixel(140, 180))) << Describe(image.pixel(140, 180));
    EXPECT_FALSE(IsRed(image.pixel(320, 70))) << Describe(image.pixel(320, 70));

    item.render->Clear();
    EXPECT_EQ(item.panel->getCamera()->getRealPosition(), Ogre::Vector3(999999, 999999, 999999));
    EXPECT_EQ(item.render->GetFrameRectangle()->GetTextureWidth(), 420U);  // the placeholder
}

TEST(ImageRender, HiddenPanelKeepsTheNewestWaitingFrame)
{
    RenderedItem item(320, 180);
    item.panel->hide();
    int statuses = 0;
    QString windowSize;
    QString resolution;
    QObject::connect(item.render.get(), &ImageRender::SendRenderStatus,
                     [&](rviz::StatusProperty::Level, const QString& name, const QString& text) {
                         ++statuses;
                         (name == "Window size" ? windowSize : resolution) = text;
                     });
    std::thread producer([&] {
        item.render->UpdateImageTexture(MakeFrame(320, 180, kRed), nullptr);
        item.render->UpdateImageTexture(MakeFrame(640, 360, kWhite), nullptr);
    });
    producer.join();
    EXPECT_EQ(statuses, 4);
    // The size the GUI thread last saw, read by the handing thread without touching the widget.
    EXPECT_EQ(windowSize.toStdString(), "320 x 180");
    EXPECT_EQ(resolution.toStdString(), "640 x 360");
    item.render->UpdateImageDisplay();  // hidden: nothing converted
    EXPECT_TRUE(item.render->GetFrameRectangle()->IsNewTexture());
    item.panel->show();
    tarnview_test::RvizTestHost::Get().ProcessEvents(100);
    item.Show();
    const QImage image = item.Grab();
    EXPECT_TRUE(IsWhite(image.pixel(160, 90))) << Describe(image.pixel(160, 90));
}

TEST(ImageRender, BurstHandedOverWhileOneWaitsLeavesTheNewestOnScreen)
{
    RenderedItem item(320, 180);
    item.HandOver(MakeFrame(320, 180, kBlack));
    ASSERT_TRUE(IsDark(item.Grab().pixel(160, 90)));

    // Frame and overlay of each pair go together: the last pair's overlay has a square
    // of its own size (and only it has one).
    const std::vector<Yuv> colours {kWhite, kBlack, kWhite, kBlack, kWhite, kBlack, kRed};
    std::vector<std::weak_ptr<YuvTextureData>> handed;
    std::thread producer([&] {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            auto frame = MakeFrame(320, 180, colours[i]);
            handed.push_back(frame);
            const bool last = i + 1 == colours.size();
            item.render->UpdateImageTexture(std::move(frame), last ? MakeOverlay(320, 180, 60) : nullptr);
        }
    });
    producer.join();
    // Only the newest pair is still held; every replaced frame is gone already.
    for (std::size_t i = 0; i + 1 < handed.size(); ++i) {
        EXPECT_TRUE(handed[i].expired()) << i;
    }
    EXPECT_FALSE(handed.back().expired());
    item.Show();
    EXPECT_EQ(item.render->GetFrameRectangle()->GetTextureWidth(), 320U);
    const QImage image = item.Grab();
    EXPECT_TRUE(IsRed(image.pixel(40, 40))) << Describe(image.pixel(40, 40));
    EXPECT_TRUE(IsGreen(image.pixel(160, 90))) << Describe(image.pixel(160, 90));
}

TEST(NonInteractiveRenderPanel, SwallowsMouseAndKeys)
{
    RenderedItem item(320, 240);
    Ogre::Camera* camera = item.panel->getCamera();
    const Ogre::Vector3 before = camera->getRealPosition();
    QTest::mousePress(item.panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(item.panel.get(), QPoint(200, 200));
    QTest::mouseRelease(item.panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::keyClick(item.panel.get(), Qt::Key_W);
    tarnview_test::RvizTestHost::Get().ProcessEvents(100);
    EXPECT_EQ(camera->getRealPosition(), before);
}
