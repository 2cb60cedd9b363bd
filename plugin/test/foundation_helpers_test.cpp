// Plug-in helpers against a real rviz visualization manager under the harness's display.
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QVariant>

#include <rviz/config.h>
#include <rviz/display.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/property.h>
#include <rviz/render_panel.h>
#include <rviz/tool.h>
#include <rviz/tool_manager.h>
#include <rviz/visualization_manager.h>
#include <rviz/yaml_config_writer.h>

#include "common/plugin_helpers.h"
#include "common/receive_check.h"
#include "common/set_qss.h"
#include "support/rviz_test_host.h"

namespace {

std::string ToYaml(const rviz::Config& config)
{
    rviz::YamlConfigWriter writer;
    return writer.writeString(config).toStdString();
}

// A property that keeps a value of its own for the configuration, as the
// classification properties do.
class StoredValueProperty : public rviz::Property {
public:
    StoredValueProperty(const QString& name, const QVariant& shown, const QVariant& stored, rviz::Property* parent)
        : rviz::Property(name, shown, QString(), parent), stored_(stored)
    {
    }
    void save(rviz::Config config) const override { tarnview::OverwritePropertySave(this, config, stored_); }

private:
    QVariant stored_;
};

TEST(GetInteractToolButton, FindsAndSelectsInteractAmongRvizTools)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    rviz::ToolManager* tools = host.Tools();
    // rviz's own tool set holds one.
    rviz::Tool* found = tarnview::GetInteractToolButton(tools);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getClassId(), QString("rviz/Interact"));

    tools->removeAll();
    EXPECT_EQ(tarnview::GetInteractToolButton(nullptr), nullptr);
    EXPECT_EQ(tarnview::GetInteractToolButton(tools), nullptr) << "no tools yet";

    rviz::Tool* move = tools->addTool("rviz/MoveCamera");
    ASSERT_NE(move, nullptr);
    ASSERT_NE(tools->addTool("rviz/Select"), nullptr);
    EXPECT_EQ(tarnview::GetInteractToolButton(tools), nullptr) << "only other tools";

    rviz::Tool* interact = tools->addTool("rviz/Interact");
    ASSERT_NE(interact, nullptr);
    ASSERT_EQ(interact->getName(), QString("Interact"));
    ASSERT_NE(tools->addTool("rviz/Measure"), nullptr);
    EXPECT_EQ(tarnview::GetInteractToolButton(tools), interact);

    // What a finished tool does with it: make it the default and hand the mouse back.
    tools->setCurrentTool(move);
    tools->setDefaultTool(tarnview::GetInteractToolButton(tools));
    tools->setCurrentTool(tools->getDefaultTool());
    host.ProcessEvents(50);
    EXPECT_EQ(tools->getCurrentTool(), interact);

    interact->setName("interact");
    EXPECT_EQ(tarnview::GetInteractToolButton(tools), nullptr) << "the name is compared case-sensitively";
}

TEST(OverwritePropertySave, SavesSubstitutedValueAndEveryChild)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    rviz::Property root("Class", QVariant(QString("shown")), QString());
    new rviz::IntProperty("Alpha", 7, QString(), &root);
    auto* nested = new StoredValueProperty("Text", QVariant(QString("shown text")),
                                           QVariant(QString("stored text")), &root);
    new rviz::IntProperty("Width", 3, QString(), nested);

    rviz::Config config;
    tarnview::OverwritePropertySave(&root, config, QVariant(QString("stored")));
    EXPECT_EQ(config.mapGetChild("Value").getValue().toString(), QString("stored"));
    EXPECT_EQ(config.mapGetChild("Alpha").getValue().toInt(), 7);
    // The child's own save override substituted its value again, and saved its child.
    rviz::Config text = config.mapGetChild("Text");
    EXPECT_EQ(text.mapGetChild("Value").getValue().toString(), QString("stored text"));
    EXPECT_EQ(text.mapGetChild("Width").getValue().toInt(), 3);
    EXPECT_EQ(ToYaml(config).find("shown"), std::string::npos) << ToYaml(config);

    // An invalid value writes no "Value" entry but still saves the children.
    rviz::Config noValue;
    tarnview::OverwritePropertySave(&root, noValue, QVariant());
    EXPECT_FALSE(noValue.mapGetChild("Value").isValid());
    EXPECT_EQ(noValue.mapGetChild("Alpha").getValue().toInt(), 7);
    EXPECT_EQ(noValue.mapGetChild("Text").mapGetChild("Value").getValue().toString(), QString("stored text"));

    // A real display's property tree: every sub-property of rviz's grid is written.
    rviz::Display* grid = host.Manager()->createDisplay("rviz/Grid", "Grid", true);
    ASSERT_NE(grid, nullptr);
    rviz::Config gridConfig;
    tarnview::OverwritePropertySave(grid, gridConfig, QVariant(QString("substituted")));
    EXPECT_EQ(gridConfig.mapGetChild("Value").getValue().toString(), QString("substituted"));
    for (int i = 0; i < grid->numChildren(); ++i) {
        EXPECT_TRUE(gridConfig.mapGetChild(grid->childAt(i)->getName()).isValid())
            << grid->childAt(i)->getName().toStdString();
    }
    EXPECT_EQ(gridConfig.mapGetChild("Plane Cell Count").getValue().toInt(), 10);
}

// The test host that the plug-in tests share: rviz renders under the harness's display
// and a screenshot of the render panel shows what it drew.
TEST(RvizTestHost, ScreenshotShowsTheRenderedGrid)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    host.Reset();
    const QImage empty = tarnview_test::GrabWidget(host.Panel());
    ASSERT_NE(host.Manager()->createDisplay("rviz/Grid", "Grid", true), nullptr);
    host.ProcessEvents(700);
    const QString path = tarnview_test::OutputPath("rviz_grid.png");
    ASSERT_TRUE(tarnview_test::GrabWidgetToPng(host.Panel(), path));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), host.Panel()->size());
    // rviz's dark background with the light grid lines on it, and the lines are new.
    const QRgb background = image.pixel(2, 2);
    int differing = 0;
    int changed = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            differing += image.pixel(x, y) != background ? 1 : 0;
            changed += (empty.size() == image.size() && empty.pixel(x, y) != image.pixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 200);
    EXPECT_GT(changed, 200);
    host.Reset();
}

TEST(SplitStringToVector, CutsFixedWidthPieces)
{
    const std::string sixty(60, 'a');
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {sixty, 25, {std::string(25, 'a'), std::string(25, 'a'), std::string(10, 'a')}},
        {std::string(50, 'b'), 25, {std::string(25, 'b'), std::string(25, 'b')}},
        {std::string(24, 'c'), 25, {std::string(24, 'c')}},
        {std::string(25, 'd'), 25, {std::string(25, 'd')}},
        {"", 25, {}},
        {"abcdefg", 3, {"abc", "def", "g"}},
        {"abc", 1, {"a", "b", "c"}},
        // Bytes, not characters: a two-byte "ä" may be split.
        {"x\xc3\xa4y", 2, {"x\xc3", "\xa4y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarnview::SplitStringToVector(c.text, c.width), c.expected) << c.text << " / " << c.width;
    }
}

TEST(SplitStringToVector, WidthBelowOneDoesNotLoop)
{
    EXPECT_EQ(tarnview::SplitStringToVector("abc", 0), std::vector<std::string>{"abc"});
    EXPECT_EQ(tarnview::SplitStringToVector("abc", -5), std::vector<std::string>{"abc"});
}

// The shared reader: what a path yields, and whether setting it changes the widget's sheet.
TEST(ReadStyleSheet, ReadsUpToTheFirstZeroByteAndFailsOnMissingFiles)
{
    tarnview_test::EnsureRosAndQt();
    const QString zeroPath = tarnview_test::OutputPath("reader_zero.qss");
    {
        std::ofstream file(zeroPath.toStdString(), std::ios::binary);
        const char content[] = "QLabel { margin: 1px; }\0QLabel { color: red; }";
        file.write(content, sizeof(content) - 1);
    }
    struct Case {
        QString path;
        bool opens;
        QString sheet;
    };
    const QString kept = "QLabel { color: blue; }";
    const std::vector<Case> cases = {
        {":/tarnview_test/test_style.qss", true, "QLabel { color: #123456; }"},
        {zeroPath, true, "QLabel { margin: 1px; }"},
        {":/tarnview_test/no_such.qss", false, QString()},
        {tarnview_test::OutputPath("no_such_dir/none.qss"), false, QString()},
    };
    for (const Case& c : cases) {
        QString sheet = "left over";
        EXPECT_EQ(ReadStyleSheet(c.path, sheet), c.opens) << c.path.toStdString();
        EXPECT_EQ(sheet.trimmed(), c.sheet) << c.path.toStdString();

        QLabel label;
        label.setStyleSheet(kept);
        EXPECT_EQ(SetStyleSheet(&label, c.path), c.opens) << c.path.toStdString();
        EXPECT_EQ(label.styleSheet().trimmed(), c.opens ? c.sheet : kept) << c.path.toStdString();
        // Without a widget only the answer remains.
        EXPECT_EQ(SetStyleSheet(nullptr, c.path), c.opens) << c.path.toStdString();
    }
}

TEST(SetQssSetStyle, LoadsResourceAndFileSheets)
{
    tarnview_test::EnsureRosAndQt();
    const SetQss qss{tarnview::ModuleLog{"QssTest"}};
    QLabel label;
    qss.SetStyle(&label, ":/tarnview_test/test_style.qss");
    EXPECT_EQ(label.styleSheet().trimmed(), QString("QLabel { color: #123456; }"));

    // A sheet ends at its first zero byte; UTF-8 text is kept.
    const std::string path = tarnview_test::OutputPath("zero.qss").toStdString();
    {
        std::ofstream file(path, std::ios::binary);
        const char content[] = "QLabel { font-family: \"N\xc3\xbc\"; }\0QLabel { color: red; }";
        file.write(content, sizeof(content) - 1);
    }
    qss.SetStyle(&label, QString::fromStdString(path));
    EXPECT_EQ(label.styleSheet(), QString::fromUtf8("QLabel { font-family: \"N\xc3\xbc\"; }"));
}

// The failure line goes under the module its user gives.
TEST(SetQssSetStyle, MissingSheetIsLoggedAndStyleKept)
{
    tarnview_test::EnsureRosAndQt();
    const SetQss qss{tarnview::ModuleLog{"QssTest"}};
    QLabel label;
    label.setStyleSheet("QLabel { color: blue; }");
    testing::internal::CaptureStdout();
    qss.SetStyle(&label, ":/tarnview_test/no_such.qss");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(label.styleSheet(), QString("QLabel { color: blue; }"));
    EXPECT_NE(out.find("[Error][QssTest] Qss load failed. The file name is :/tarnview_test/no_such.qss"),
              std::string::npos)
        << out;
}

// The receive check reports each tick whether the counter moved, runs on its owner's thread
// with its timer among the owner's children, and after Restart takes a counter that starts
// again for one that did not move.
TEST(ReceiveCheck, ReportsEachTickWhetherTheCounterMoved)
{
    tarnview_test::EnsureRosAndQt();
    EXPECT_EQ(tarnview::kReceiveFailureName, QString("Data receiving failure"));
    EXPECT_EQ(tarnview::ReceiveFailureText("Radar"), QString("No Radar data was received in the last 1 second."));
    EXPECT_EQ(tarnview::ReceiveFailureText(QString()), QString("No data was received in the last 1 second."));

    QObject owner;
    uint32_t counter = 0;
    std::vector<bool> reports;
    auto check = std::make_unique<tarnview::ReceiveCheck>(
        &owner, [&counter]() { return counter; }, [&reports](bool received) { reports.push_back(received); }, 20);
    const QTimer* timer = owner.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 20);
    EXPECT_TRUE(reports.empty());
    // Waits for the next report after changing the counter as `step` does.
    const auto next = [&](const std::function<void()>& step) {
        step();
        const size_t before = reports.size();
        EXPECT_TRUE(tarnview_test::WaitForCondition([&]() { return reports.size() > before; }, 5000));
        return reports.size() > before ? reports[before] : true;
    };
    EXPECT_FALSE(next([] {}));
    EXPECT_TRUE(next([&] { counter = 3; }));
    EXPECT_FALSE(next([] {}));
    // A counter that starts again (a new subscription): without Restart 3 -> 0 would count as data.
    EXPECT_FALSE(next([&] {
        counter = 0;
        check->Restart();
    }));
    EXPECT_TRUE(next([&] { ++counter; }));

    check.reset();
    EXPECT_EQ(owner.findChild<QTimer*>(), nullptr);
    const size_t ended = reports.size();
    tarnview_test::ProcessEventsFor(100);
    EXPECT_EQ(reports.size(), ended);
}

}  // namespace
