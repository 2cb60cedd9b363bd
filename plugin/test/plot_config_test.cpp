// The plot panel's part of the rviz configuration, written and read through rviz's own YAML
// writer and reader, and hand-edited files with values the widgets cannot take.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QStringList>
#include <rviz/config.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/yaml_config_writer.h>

#include "plot_plugin/plot_config.h"
#include "support/child_process.h"
#include "support/cout_capture.h"
#include "support/rviz_yaml.h"

using namespace tarnview;

namespace {

using tarnview_test::ThroughYaml;

using LogCapture = tarnview_test::CoutCapture;

// Builds a plot with every setting given explicitly so that a round trip can compare each one.
// yMax of 1e18 and slider bounds with fractional parts check that large and non-integer doubles
// survive the YAML text. An empty xField leaves the plot out of msg path mode and without an X
// field type; any other xField sets msg path and "float64".
std::unique_ptr<PlotCanvasData> Plot(const QString& title, int lines, const QString& xField = QString())
{
    auto plot = std::make_unique<PlotCanvasData>();
    plot->setting.title = title;
    plot->setting.isYMinAuto = false;
    plot->setting.yMin = -2.5;
    plot->setting.yMax = 1e18;
    plot->setting.xRange = 60.0;
    plot->magnifierData.delta = -3;
    plot->size = QSize(300, 182);
    plot->slider.isSliderMoved = true;
    plot->slider.xMinValue = 1765000000.125;
    plot->slider.xMaxValue = 1765000010.5;
    plot->axisData.isMsgPath = !xField.isEmpty();
    plot->axisData.xField = xField;
    plot->axisData.xFieldType = xField.isEmpty() ? QString() : "float64";
    for (int i = 0; i < lines; ++i) {
        AxisLineData line;
        // Each line gets its own color from its index padded to two digits, e.g. i = 7 gives
        // "#000007" and i = 11 gives "#000011", so the order of the lines read back can be checked
        // by color too.
        line.color = QString("#0000%1").arg(i, 2, 10, QChar('0'));
        // The field text joins the plot title and the index, e.g. title "Speed" and i = 3 give
        // "/Speed/value3"; the curve name below is the same text.
        line.yField = QString("/%1/value%2").arg(title).arg(i);
        line.yFieldType = "float64";
        line.curveName = line.yField;
        plot->axisData.axisLineList.append(line);
    }
    return plot;
}

// A hand-written file's content as rviz reads it.
rviz::Config ReadYaml(const QString& yaml)
{
    rviz::Config config;
    rviz::YamlConfigReader reader;
    reader.readString(config, yaml);
    // A parse error fails the test but the config is still returned, so the rest of the test runs
    // on whatever was read.
    EXPECT_FALSE(reader.error()) << reader.errorMessage().toStdString();
    return config;
}

}  // namespace

TEST(PlotConfig, FourPlotLayoutRoundTrips)
{
    PlotConfig plotConfig(nullptr);
    // Four plots: the root halves side by side, each half two plots stacked; one plot has
    // twelve lines, one a line without a field, one an X field.
    PlotTemplateData current;
    current.splitter = std::make_unique<SplitterData>();
    SplitterData* layout = current.splitter.get();
    // The root is orientation 1 and its first child 2; the second child's orientation is never set
    // and is expected to read back as 0.
    layout->orientation = 1;
    layout->firstSplitter = std::make_unique<SplitterData>();
    layout->firstSplitter->orientation = 2;
    layout->firstSplitter->firstPlot = Plot("Speed", 12);
    layout->firstSplitter->secondPlot = Plot("Acceleration", 3);
    layout->firstSplitter->secondPlot->axisData.axisLineList[1].yField.clear();
    layout->secondSplitter = std::make_unique<SplitterData>();
    layout->secondSplitter->firstPlot = Plot("Brake", 1, "/TopicVehicleInfo/throttle");
    layout->secondSplitter->secondPlot = Plot("Throttle", 1);
    // msg path with no X field: this plot is expected to read back with msg path off and no
    // axisData block.
    layout->secondSplitter->secondPlot->axisData.isMsgPath = true;  // in msg path without an X field
    PlotTemplateData mine;
    mine.splitter = std::make_unique<SplitterData>();
    mine.splitter->firstPlot = Plot("Lonely", 2);

    rviz::Config config;
    // The template list holds a null entry between two real ones, and the current template is the
    // same object as "default". Keys are numbered by list position, so "Mine" is written as
    // plotTemplate_2, no plotTemplate_1 exists, and only two templates load.
    plotConfig.SaveConfigData(config, QRect(10, 20, 300, 200),
                              {{"default", &current}, {"missing", nullptr}, {"Mine", &mine}}, &current);
    QString yaml;
    // ThroughYaml writes the config with rviz's YAML writer, hands back the text in yaml, and
    // reads it back, so the checks below see what a saved file gives.
    const rviz::Config back = ThroughYaml(config, &yaml);
    std::unique_ptr<PlotConfigData> read(plotConfig.LoadConfigData(back));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(QRect(10, 20, 300, 200), read->plotGeometry);
    ASSERT_EQ(2U, read->plotTemplateList.size());
    EXPECT_EQ("default", read->plotTemplateList[0]->templateName);
    EXPECT_EQ("Mine", read->plotTemplateList[1]->templateName);
    EXPECT_TRUE(back.mapGetChild("plotTemplateList").mapGetChild("plotTemplate_2").isValid());
    EXPECT_FALSE(back.mapGetChild("plotTemplateList").mapGetChild("plotTemplate_1").isValid());

    // A one-plot splitter writes only "firstPlot" and reads back so.
    const SplitterData* lonely = read->plotTemplateList[1]->splitter.get();
    ASSERT_NE(nullptr, lonely);
    EXPECT_NE(nullptr, lonely->firstPlot);
    EXPECT_EQ(nullptr, lonely->secondPlot);
    EXPECT_EQ(nullptr, lonely->firstSplitter);
    EXPECT_EQ(nullptr, lonely->secondSplitter);
    const rviz::Config lonelyBlock =
        back.mapGetChild("plotTemplateList").mapGetChild("plotTemplate_2").mapGetChild("splitter");
    EXPECT_TRUE(lonelyBlock.mapGetChild("firstPlot").mapGetChild("setting").isValid());
    for (const char* key : {"secondPlot", "firstSplitter", "secondSplitter"}) {
        // The key may be missing or hold some other type; the check only requires that no map
        // block was written for it.
        EXPECT_NE(rviz::Config::Map, lonelyBlock.mapGetChild(key).getType()) << key;
    }

    ASSERT_NE(nullptr, read->currentTemplate);
    const SplitterData* root = read->currentTemplate->splitter.get();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(1, root->orientation);
    ASSERT_NE(nullptr, root->firstSplitter);
    ASSERT_NE(nullptr, root->secondSplitter);
    EXPECT_EQ(2, root->firstSplitter->orientation);
    EXPECT_EQ(0, root->secondSplitter->orientation);
    const PlotCanvasData* speed = root->firstSplitter->firstPlot.get();
    ASSERT_NE(nullptr, speed);
    const PlotCanvasData* original = layout->firstSplitter->firstPlot.get();
    EXPECT_EQ("Speed", speed->setting.title);
    EXPECT_FALSE(speed->setting.isYMinAuto);
    EXPECT_EQ(-2.5, speed->setting.yMin);
    EXPECT_EQ(1e18, speed->setting.yMax);
    EXPECT_EQ(60.0, speed->setting.xRange);
    EXPECT_EQ(-3, speed->magnifierData.delta);
    EXPECT_EQ(QSize(300, 182), speed->size);
    EXPECT_TRUE(speed->slider.isSliderMoved);
    // The slider bounds are compared against the values set in Plot, so any loss of precision in
    // the YAML text shows up here.
    EXPECT_EQ(original->slider.xMinValue, speed->slider.xMinValue);
    EXPECT_EQ(original->slider.xMaxValue, speed->slider.xMaxValue);
    // Twelve lines written, all twelve come back in numeric order (read in key order,
    // "axisLine_10" and "axisLine_11" would come third and fourth).
    EXPECT_LT(yaml.indexOf("axisLine_10"), yaml.indexOf("axisLine_2"));
    ASSERT_EQ(12, speed->axisData.axisLineList.size());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(original->axisData.axisLineList[i].yField, speed->axisData.axisLineList[i].yField);
        EXPECT_EQ(original->axisData.axisLineList[i].color, speed->axisData.axisLineList[i].color);
    }
    // A line without a field is not written; the others keep their order.
    const PlotCanvasData* acceleration = root->firstSplitter->secondPlot.get();
    ASSERT_EQ(2, acceleration->axisData.axisLineList.size());
    EXPECT_EQ("/Acceleration/value0", acceleration->axisData.axisLineList[0].yField);
    EXPECT_EQ("/Acceleration/value2", acceleration->axisData.axisLineList[1].yField);
    // An X field is written with its block; an empty one without, reading back "timestamp".
    const PlotCanvasData* brake = root->secondSplitter->firstPlot.get();
    EXPECT_TRUE(brake->axisData.isMsgPath);
    EXPECT_EQ("/TopicVehicleInfo/throttle", brake->axisData.xField);
    EXPECT_EQ("float64", brake->axisData.xFieldType);
    const PlotCanvasData* throttle = root->secondSplitter->secondPlot.get();
    EXPECT_FALSE(throttle->axisData.isMsgPath);
    EXPECT_TRUE(throttle->axisData.xField.isEmpty());
    const rviz::Config throttleBlock =
        back.mapGetChild("currentTemplate").mapGetChild("splitter").mapGetChild("secondSplitter").mapGetChild(
            "secondPlot");
    // The plot's lines are written under the plot block itself, and this plot writes no axisData
    // block.
    EXPECT_FALSE(throttleBlock.mapGetChild("axisData").isValid());
    EXPECT_TRUE(throttleBlock.mapGetChild("axisLineList").isValid());
}

TEST(PlotConfig, HandEditedValuesGiveDefaultsWithWarnLines)
{
    // Each value below is one the widgets cannot take: a negative width, an orientation of 7, NaN
    // and infinite limits, a tiny xRange, an oversized height, a non-numeric slider value, unknown
    // keys, and two template keys and two line keys that share a number.
    const QString yaml = R"(
plotGeometry: {x: 10, y: 20, width: -5, height: 200}
plotTemplateList:
  plotTemplate_1: {templateName: first}
  plotTemplate_01: {templateName: second}
  plotTemplate_x: {templateName: third}
currentTemplate:
  splitter:
    orientation: 7
    firstPlot:
      setting: {title: P, yMin: nan, yMax: 1e300, xRange: 0.5, isYMinAuto: false}
      size: {width: -5, height: 99999}
      magnifierData: {delta: 2, yMin: -.inf, yMax: 4, bogus: 1}
      slider2: {}
      slider: {xMinValue: nonsense}
      axisLineList:
        axisLine_3: {yField: /a/b}
        axisLine_03: {yField: /a/c}
)";
    const rviz::Config config = ReadYaml(yaml);
    PlotConfig plotConfig(nullptr);
    LogCapture log;
    std::unique_ptr<PlotConfigData> read(plotConfig.LoadConfigData(config));
    // Only the negative width is replaced, by 0; x, y and height are kept.
    EXPECT_EQ(QRect(10, 20, 0, 200), read->plotGeometry);
    // "plotTemplate_1" and "plotTemplate_01" share number 1: the replaced record goes, with a line.
    ASSERT_EQ(2U, read->plotTemplateList.size());
    // The key with no number still loads, ahead of the numbered template that survives.
    EXPECT_EQ("third", read->plotTemplateList[0]->templateName);
    // (rviz keeps a map's keys in text order: "plotTemplate_01" comes before "plotTemplate_1".)
    EXPECT_EQ("first", read->plotTemplateList[1]->templateName);
    EXPECT_EQ(1, log.Count("[Warn][Plot] Plot configuration: the template \"second\" numbered 1 is replaced"));
    const SplitterData* root = read->currentTemplate->splitter.get();
    // Orientation 7 falls back to 0.
    EXPECT_EQ(0, root->orientation);
    const PlotCanvasData* plot = root->firstPlot.get();
    ASSERT_NE(nullptr, plot);
    const PlotSetting defaults;
    // yMin NaN, yMax 1e300 and xRange 0.5 are each replaced by the default of a fresh PlotSetting,
    // while isYMinAuto false is kept.
    EXPECT_EQ(defaults.yMin, plot->setting.yMin);
    EXPECT_EQ(defaults.yMax, plot->setting.yMax);
    EXPECT_EQ(defaults.xRange, plot->setting.xRange);
    EXPECT_FALSE(plot->setting.isYMinAuto);
    // A width of -5 and a height of 99999 together give a size of (0, 0).
    EXPECT_EQ(QSize(0, 0), plot->size);
    // The -.inf yMin falls back to the default, yMax 4 and delta 2 are kept, and the unknown
    // "bogus" key and "slider2" block are skipped.
    EXPECT_EQ(PlotMagnifierData().yMin, plot->magnifierData.yMin);
    EXPECT_EQ(4.0, plot->magnifierData.yMax);
    EXPECT_EQ(2, plot->magnifierData.delta);
    // A text that is no number reads as 0, which the slider can take.
    EXPECT_EQ(0.0, plot->slider.xMinValue);
    // "axisLine_3" and "axisLine_03" both have number 3, so one line remains and one Warn line
    // names the curve line.
    ASSERT_EQ(1, plot->axisData.axisLineList.size());
    EXPECT_EQ(1, log.Count("the curve line"));
    for (const char* key : {"\"width\" is -5", "\"orientation\" is 7", "\"yMin\" is nan", "\"yMax\" is 1e300",
                            "\"xRange\" is 0.5", "\"height\" is 99999", "\"yMin\" is -.inf"}) {
        // "\"width\" is -5" is expected twice, once for the window geometry and once for the plot
        // size; each other rejected value gives exactly one line.
        EXPECT_EQ(key == std::string("\"width\" is -5") ? 2 : 1, log.Count(key)) << key << "\n" << log.Text();
    }
}

// A hand-written plot of twelve lines numbered from 1, listed out of order: all twelve load in
// numeric order ("axisLine_10" after "axisLine_9"), without a Warn line, and all twelve are
// saved again.
TEST(PlotConfig, TwelveLinesLoadInNumericOrderAndSaveAgain)
{
    // The YAML is built as text so that the keys sit in the file in the shuffled order of the loop
    // below.
    QString yaml = "currentTemplate:\n  splitter:\n    firstPlot:\n      axisLineList:\n";
    for (int number : {12, 3, 10, 1, 7, 11, 2, 9, 5, 4, 8, 6}) {
        // The number fills both placeholders, the second padded to two digits, e.g. 7 gives
        // "axisLine_7: {yField: /t/f7, color: \"#000007\"}".
        yaml += QString("        axisLine_%1: {yField: /t/f%1, color: \"#0000%2\"}\n").arg(number).arg(number, 2, 10, QChar('0'));
    }
    const rviz::Config config = ReadYaml(yaml);
    PlotConfig plotConfig(nullptr);
    LogCapture log;
    std::unique_ptr<PlotConfigData> read(plotConfig.LoadConfigData(config));
    ASSERT_NE(nullptr, read->currentTemplate);
    const PlotCanvasData* plot = read->currentTemplate->splitter->firstPlot.get();
    ASSERT_NE(nullptr, plot);
    QStringList fields;
    QStringList colors;
    for (const AxisLineData& line : plot->axisData.axisLineList) {
        fields.append(line.yField);
        colors.append(line.color);
    }
    QStringList expected;
    QStringList expectedColors;
    for (int number = 1; number <= 12; ++number) {
        expected.append(QString("/t/f%1").arg(number));
        expectedColors.append(QString("#0000%1").arg(number, 2, 10, QChar('0')));
    }
    EXPECT_EQ(expected, fields);
    EXPECT_EQ(expectedColors, colors);
    // Numbering from 1 instead of 0 is expected to load without any Warn line.
    EXPECT_EQ(0, log.Count("[Warn]")) << log.Text();

    rviz::Config saved;
    // Saved with an empty geometry and no template list, only the current template is under test.
    plotConfig.SaveConfigData(saved, QRect(), {}, read->currentTemplate.get());
    const rviz::Config lines = ThroughYaml(saved)
                                   .mapGetChild("currentTemplate")
                                   .mapGetChild("splitter")
                                   .mapGetChild("firstPlot")
                                   .mapGetChild("axisLineList");
    for (int i = 0; i < 12; ++i) {
        QString field;
        // Saving numbers the lines again from 0, so "axisLine_0" holds "/t/f1" and "axisLine_11"
        // holds "/t/f12".
        EXPECT_TRUE(lines.mapGetChild(QString("axisLine_%1").arg(i)).mapGetString("yField", &field)) << i;
        EXPECT_EQ(expected[i], field);
    }
    int written = 0;
    // Counting every key shows that exactly twelve lines were written, with no old keys left over.
    for (rviz::Config::MapIterator it = lines.mapIterator(); it.isValid(); it.advance()) {
        ++written;
    }
    EXPECT_EQ(12, written);
}

TEST(PlotConfig, DeepAndCrowdedLayoutsAreCut)
{
    // 10,000 splitters nested in each other, each with two plots.
    rviz::Config config;
    // The config is built in memory without YAML: each level gets an orientation alternating
    // between 1 and 2, two titled plots, and the next level under "firstSplitter".
    rviz::Config node = config.mapMakeChild("currentTemplate").mapMakeChild("splitter");
    for (int i = 0; i < 10000; ++i) {
        node.mapSetValue("orientation", 1 + i % 2);
        node.mapMakeChild("firstPlot").mapMakeChild("setting").mapSetValue("title", QString("P%1").arg(i));
        node.mapMakeChild("secondPlot").mapMakeChild("setting").mapSetValue("title", QString("Q%1").arg(i));
        node = node.mapMakeChild("firstSplitter");
    }
    PlotConfig plotConfig(nullptr);
    LogCapture log;
    std::unique_ptr<PlotConfigData> read(plotConfig.LoadConfigData(config));
    ASSERT_NE(nullptr, read->currentTemplate);
    int splitters = 0;
    int plots = 0;
    // Only the firstSplitter chain is followed, since that is the only place the input nests
    // splitters.
    for (const SplitterData* at = read->currentTemplate->splitter.get(); at != nullptr; at = at->firstSplitter.get()) {
        ++splitters;
        plots += (at->firstPlot != nullptr) + (at->secondPlot != nullptr);
    }
    // Loading stops at kMaxSplitters splitters and kMaxPlots plots in all; the log texts give
    // these as 64 and 8.
    EXPECT_EQ(PlotConfig::kMaxSplitters, splitters);
    EXPECT_EQ(PlotConfig::kMaxPlots, plots);
    // Each limit logs one Warn line for the whole layout, not one per dropped item.
    EXPECT_EQ(1, log.Count("[Warn][Plot] Plot configuration: a layout holds more than 64 splitters"));
    EXPECT_EQ(1, log.Count("[Warn][Plot] Plot configuration: a layout holds more than 8 plots"));
    // Depth first, splitters before plots: the eight plots are the deepest ones read.
}

TEST(PlotConfig, MissingBlocksReadAsNothing)
{
    PlotConfig plotConfig(nullptr);
    rviz::Config empty;
    // An empty config still gives a data object, with no templates and a null current template.
    std::unique_ptr<PlotConfigData> read(plotConfig.LoadConfigData(empty));
    EXPECT_TRUE(read->plotTemplateList.empty());
    EXPECT_EQ(nullptr, read->currentTemplate);
    // A template without "splitter" gives a node without children.
    rviz::Config config;
    // A key numbered 0 with only a template name is enough for the template to load.
    config.mapMakeChild("plotTemplateList").mapMakeChild("plotTemplate_0").mapSetValue("templateName", "bare");
    std::unique_ptr<PlotConfigData> bare(plotConfig.LoadConfigData(config));
    ASSERT_EQ(1U, bare->plotTemplateList.size());
    ASSERT_NE(nullptr, bare->plotTemplateList[0]->splitter);
    EXPECT_EQ(nullptr, bare->plotTemplateList[0]->splitter->firstPlot);
}
