/*
 * Writes the plot panel's settings into an rviz config tree and reads them back into a new
 * PlotConfigData. Saving walks each layout depth first: a splitter writes its orientation, then
 * its two child splitters, then its two plots, and numbered children take their list index as the
 * key suffix. Loading checks every number through ReadNumber, which falls back to the default with
 * a Warn line, and orders numbered children by the number in their key, where a repeated number
 * replaces the earlier entry. The plot and splitter counters are reset only in LoadTemplate, so
 * LoadSplitter or LoadPlotCanvas called on their own continue from the previous layout's counts.
 */
#include "plot_plugin/plot_config.h"

#include <cmath>
#include <map>
#include <utility>

#include <QVariant>

#include "common/logger.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"

namespace tarnview {

namespace {

// What the widgets can take.
constexpr double kMaxBound = 1e19;
constexpr double kMinXRange = 1.0;
constexpr double kMaxXRange = 3600.0;
constexpr double kMaxSize = 16384.0;
constexpr double kMaxPosition = 1e9;

// A missing key gives the fallback; a present one is converted by QVariant::toBool with no range
// check or warning.
bool ReadBool(const rviz::Config& config, const QString& key, bool fallback)
{
    QVariant value;
    return config.mapGetValue(key, &value) ? value.toBool() : fallback;
}

// A missing key gives an empty QString.
QString ReadText(const rviz::Config& config, const QString& key)
{
    QVariant value;
    return config.mapGetValue(key, &value) ? value.toString() : QString();
}

// A number within [low, high]; a text that is no number reads as 0. A value that is not
// finite or lies outside gives the fallback and a Warn line.
double ReadNumber(const rviz::Config& config, const QString& key, double fallback, double low, double high)
{
    QVariant value;
    if (!config.mapGetValue(key, &value)) {
        return fallback;
    }
    bool ok = false;
    double number = value.toDouble(&ok);
    if (!ok) {
        // YAML's own spellings of the non-finite numbers count as such; any other text is 0.
        const QString text = value.toString().trimmed().toLower();
        // Any of these spellings becomes NaN whatever its sign, so it always fails the isfinite
        // test below and gives the fallback.
        const bool nonFinite = text == ".nan" || text == ".inf" || text == "+.inf" || text == "-.inf";
        number = nonFinite ? std::nan("") : 0.0;
    }
    // Example: xRange 7200 is above 3600, so the Warn line names the key, the text read, both
    // bounds and the default, and the default is returned.
    if (!std::isfinite(number) || number < low || number > high) {
        LogPlot(Tarn::Warn, QString("Plot configuration: \"%1\" is %2, outside %3 .. %4; the default %5 is used.")
                 .arg(key, value.toString())
                 .arg(low)
                 .arg(high)
                 .arg(fallback));
        return fallback;
    }
    return number;
}

int ReadInt(const rviz::Config& config, const QString& key, int fallback, double low, double high)
{
    // The bounds are checked before truncation, which rounds toward zero: orientation 1.9 reads as
    // 1, while 2.5 already fails the upper bound of 2.
    return static_cast<int>(std::trunc(ReadNumber(config, key, fallback, low, high)));
}

// A child that is a map with at least one entry.
bool IsFilledMap(const rviz::Config& config)
{
    // For a null record, saving still makes the child for that slot but writes no entries into it;
    // this test keeps such an empty child, or a scalar, from being read as a splitter or plot.
    if (config.getType() != rviz::Config::Map) {
        return false;
    }
    rviz::Config::MapIterator it = config.mapIterator();
    return it.isValid();
}

// The number of a numbered child: its key with every occurrence of the prefix removed,
// read as a decimal integer (0 when it is none).
int ChildNumber(QString key, const QString& prefix)
{
    // Example: "plotTemplate_3" gives 3 and "plotTemplate_plotTemplate_2" gives 2; an unnumbered
    // key such as "other" gives 0 and so collides with entry 0.
    bool ok = false;
    const int number = key.remove(prefix).toInt(&ok);
    return ok ? number : 0;
}

}  // namespace

PlotConfig::PlotConfig(QObject* parent) : QObject(parent) {}

// ---------------------------------------------------------------------------------------
// Saving

void PlotConfig::SaveConfigData(rviz::Config config, const QRect& geometry, const QVector<TemplateEntry>& templates,
                                const PlotTemplateData* current) const
{
    rviz::Config place = config.mapMakeChild("plotGeometry");
    place.mapSetValue("x", geometry.x());
    place.mapSetValue("y", geometry.y());
    place.mapSetValue("width", geometry.width());
    place.mapSetValue("height", geometry.height());
    rviz::Config list = config.mapMakeChild("plotTemplateList");
    // Keys come from the list index, so skipped entries leave gaps (0, 2); loading closes them
    // again.
    for (int i = 0; i < templates.size(); ++i) {
        // A missing entry is skipped; the others keep their numbers.
        if (templates[i].data == nullptr) {
            continue;
        }
        rviz::Config entry = list.mapMakeChild(QString("plotTemplate_%1").arg(i));
        entry.mapSetValue("templateName", templates[i].name);
        SaveTemplate(templates[i].data, entry);
    }
    // A null current layout still makes an empty "currentTemplate" child.
    SaveTemplate(current, config.mapMakeChild("currentTemplate"));
}

void PlotConfig::SaveTemplate(const PlotTemplateData* data, rviz::Config config) const
{
    if (data == nullptr) {
        return;
    }
    // Only the layout tree is written here; the template name is written by the caller for list
    // entries only.
    SaveSplitter(data->splitter.get(), config.mapMakeChild("splitter"));
}

void PlotConfig::SaveSplitter(const SplitterData* data, rviz::Config config) const
{
    if (data == nullptr) {
        return;
    }
    config.mapSetValue("orientation", data->orientation);
    // Each of the four children is made even when its pointer is null, which leaves it empty, and
    // the recursion returns at the null check.
    SaveSplitter(data->firstSplitter.get(), config.mapMakeChild("firstSplitter"));
    SaveSplitter(data->secondSplitter.get(), config.mapMakeChild("secondSplitter"));
    SavePlotCanvas(data->firstPlot.get(), config.mapMakeChild("firstPlot"));
    SavePlotCanvas(data->secondPlot.get(), config.mapMakeChild("secondPlot"));
}

void PlotConfig::SavePlotCanvas(const PlotCanvasData* data, rviz::Config config) const
{
    if (data == nullptr) {
        return;
    }
    const AxisData& axis = data->axisData;
    // Without an X field the whole axisData block is left out; loading then reads every axis field
    // as empty text or false.
    if (!axis.xField.isEmpty()) {
        rviz::Config block = config.mapMakeChild("axisData");
        block.mapSetValue("isMsgPath", axis.isMsgPath);
        block.mapSetValue("xField", axis.xField);
        block.mapSetValue("xFieldType", axis.xFieldType);
        block.mapSetValue("selectedArrayName", axis.selectedArrayName);
        block.mapSetValue("curveName", axis.curveName);
        block.mapSetValue("isArray", axis.isArray);
    }
    rviz::Config lines = config.mapMakeChild("axisLineList");
    // The key uses the list index, so a line without a Y field leaves a gap in the numbering.
    for (int i = 0; i < axis.axisLineList.size(); ++i) {
        const AxisLineData& line = axis.axisLineList[i];
        if (line.yField.isEmpty()) {
            continue;
        }
        rviz::Config block = lines.mapMakeChild(QString("axisLine_%1").arg(i));
        block.mapSetValue("color", line.color);
        block.mapSetValue("yField", line.yField);
        block.mapSetValue("yFieldType", line.yFieldType);
        block.mapSetValue("selectedArrayName", line.selectedArrayName);
        block.mapSetValue("curveName", line.curveName);
        block.mapSetValue("isArray", line.isArray);
    }
    rviz::Config setting = config.mapMakeChild("setting");
    setting.mapSetValue("title", data->setting.title);
    setting.mapSetValue("isYMinAuto", data->setting.isYMinAuto);
    setting.mapSetValue("isYMaxAuto", data->setting.isYMaxAuto);
    setting.mapSetValue("isXRangeAuto", data->setting.isXRangeAuto);
    setting.mapSetValue("yMin", data->setting.yMin);
    setting.mapSetValue("yMax", data->setting.yMax);
    setting.mapSetValue("xRange", data->setting.xRange);
    config.mapMakeChild("max").mapSetValue("isMaximize", data->isMaximize);
    rviz::Config magnifier = config.mapMakeChild("magnifierData");
    magnifier.mapSetValue("delta", data->magnifierData.delta);
    magnifier.mapSetValue("yMin", data->magnifierData.yMin);
    magnifier.mapSetValue("yMax", data->magnifierData.yMax);
    rviz::Config size = config.mapMakeChild("size");
    size.mapSetValue("width", data->size.width());
    size.mapSetValue("height", data->size.height());
    rviz::Config slider = config.mapMakeChild("slider");
    slider.mapSetValue("isSliderMoved", data->slider.isSliderMoved);
    slider.mapSetValue("xMinValue", data->slider.xMinValue);
    slider.mapSetValue("xMaxValue", data->slider.xMaxValue);
    slider.mapSetValue("xMinRange", data->slider.xMinRange);
    slider.mapSetValue("xMaxRange", data->slider.xMaxRange);
}

// ---------------------------------------------------------------------------------------
// Loading

std::unique_ptr<PlotConfigData> PlotConfig::LoadConfigData(const rviz::Config& config)
{
    auto data = std::make_unique<PlotConfigData>();
    const rviz::Config place = config.mapGetChild("plotGeometry");
    // A missing plotGeometry child makes every ReadInt return its fallback, giving QRect(0, 0, 0,
    // 0).
    data->plotGeometry = QRect(ReadInt(place, "x", 0, -kMaxPosition, kMaxPosition),
                               ReadInt(place, "y", 0, -kMaxPosition, kMaxPosition),
                               ReadInt(place, "width", 0, 0, kMaxSize), ReadInt(place, "height", 0, 0, kMaxSize));
    const rviz::Config list = config.mapGetChild("plotTemplateList");
    if (list.getType() == rviz::Config::Map) {
        // The std::map orders templates by number, not by key text: "plotTemplate_10" comes after
        // "plotTemplate_2".
        std::map<int, std::unique_ptr<PlotTemplateData>> numbered;
        for (rviz::Config::MapIterator it = list.mapIterator(); it.isValid(); it.advance()) {
            const int number = ChildNumber(it.currentKey(), "plotTemplate_");
            std::unique_ptr<PlotTemplateData> read = LoadTemplate(it.currentChild());
            std::unique_ptr<PlotTemplateData>& slot = numbered[number];
            // Of two keys with the same number, the one iterated later wins, and the warning names
            // both template names.
            if (slot != nullptr) {
                LogPlot(Tarn::Warn, QString("Plot configuration: the template \"%1\" numbered %2 is replaced by \"%3\" (%4).")
                         .arg(slot->templateName)
                         .arg(number)
                         .arg(read->templateName, it.currentKey()));
            }
            slot = std::move(read);
        }
        // Moving out in number order closes gaps: entries numbered 0 and 2 become list positions 0
        // and 1.
        for (auto& entry : numbered) {
            data->plotTemplateList.push_back(std::move(entry.second));
        }
    }
    const rviz::Config current = config.mapGetChild("currentTemplate");
    if (current.isValid()) {
        data->currentTemplate = LoadTemplate(current);
    }
    return data;
}

std::unique_ptr<PlotTemplateData> PlotConfig::LoadTemplate(const rviz::Config& config)
{
    // The limits apply to each layout separately: every list template and the current layout may
    // each hold kMaxPlots plots and kMaxSplitters splitters.
    plotsRead = 0;
    splittersRead = 0;
    plotsCut = false;
    splittersCut = false;
    auto data = std::make_unique<PlotTemplateData>();
    data->templateName = ReadText(config, "templateName");
    data->splitter = LoadSplitter(config.mapGetChild("splitter"));
    return data;
}

std::unique_ptr<SplitterData> PlotConfig::LoadSplitter(const rviz::Config& config)
{
    auto node = std::make_unique<SplitterData>();
    // This node is counted before its children are checked. The root makes 1; the 64th splitter is
    // read while the count is 63, and the next one finds 64 and is refused, which also bounds the
    // recursion depth.
    ++splittersRead;
    node->orientation = ReadInt(config, "orientation", 0, 0, 2);
    const auto child = [&](const QString& key, std::unique_ptr<SplitterData>& splitter) {
        const rviz::Config block = config.mapGetChild(key);
        if (!IsFilledMap(block)) {
            return;
        }
        // Children are read depth first, and the first splitter's subtree is read before the
        // second one's and before this node's plots, so the parts read first are the ones kept
        // when the cap is reached. The cut is logged once per layout.
        if (splittersRead >= kMaxSplitters) {
            if (!splittersCut) {
                LogPlot(Tarn::Warn, QString("Plot configuration: a layout holds more than %1 splitters; the rest is left out.")
                         .arg(kMaxSplitters));
                splittersCut = true;
            }
            return;
        }
        splitter = LoadSplitter(block);
    };
    const auto plot = [&](const QString& key, std::unique_ptr<PlotCanvasData>& canvas) {
        const rviz::Config block = config.mapGetChild(key);
        if (!IsFilledMap(block)) {
            return;
        }
        // plotsRead is advanced inside LoadPlotCanvas, so the test counts every plot read so far
        // in this layout, in the same depth-first order.
        if (plotsRead >= kMaxPlots) {
            if (!plotsCut) {
                LogPlot(Tarn::Warn, QString("Plot configuration: a layout holds more than %1 plots; the rest is left out.")
                         .arg(kMaxPlots));
                plotsCut = true;
            }
            return;
        }
        canvas = LoadPlotCanvas(block);
    };
    child("firstSplitter", node->firstSplitter);
    child("secondSplitter", node->secondSplitter);
    plot("firstPlot", node->firstPlot);
    plot("secondPlot", node->secondPlot);
    return node;
}

std::unique_ptr<PlotCanvasData> PlotConfig::LoadPlotCanvas(const rviz::Config& config)
{
    ++plotsRead;
    auto data = std::make_unique<PlotCanvasData>();
    LoadAxisData(config, *data);
    // A default-constructed PlotSetting supplies each fallback; without a setting block the
    // record's setting stays as constructed.
    const PlotSetting defaults;
    const rviz::Config setting = config.mapGetChild("setting");
    if (setting.isValid()) {
        // The title is replaced only when its key exists, so an absent title keeps the default
        // instead of becoming empty text.
        data->setting.title = setting.mapGetChild("title").isValid() ? ReadText(setting, "title") : defaults.title;
        data->setting.isYMinAuto = ReadBool(setting, "isYMinAuto", defaults.isYMinAuto);
        data->setting.isYMaxAuto = ReadBool(setting, "isYMaxAuto", defaults.isYMaxAuto);
        data->setting.isXRangeAuto = ReadBool(setting, "isXRangeAuto", defaults.isXRangeAuto);
        // Each bound is checked on its own against +-1e19.
        data->setting.yMin = ReadNumber(setting, "yMin", defaults.yMin, -kMaxBound, kMaxBound);
        data->setting.yMax = ReadNumber(setting, "yMax", defaults.yMax, -kMaxBound, kMaxBound);
        data->setting.xRange = ReadNumber(setting, "xRange", defaults.xRange, kMinXRange, kMaxXRange);
    }
    data->isMaximize = ReadBool(config.mapGetChild("max"), "isMaximize", false);
    const PlotMagnifierData magnifierDefaults;
    const rviz::Config magnifier = config.mapGetChild("magnifierData");
    // A missing magnifierData child gives the defaults of a fresh PlotMagnifierData for all three
    // values.
    data->magnifierData.delta = ReadInt(magnifier, "delta", magnifierDefaults.delta, -1e9, 1e9);
    data->magnifierData.yMin = ReadNumber(magnifier, "yMin", magnifierDefaults.yMin, -kMaxBound, kMaxBound);
    data->magnifierData.yMax = ReadNumber(magnifier, "yMax", magnifierDefaults.yMax, -kMaxBound, kMaxBound);
    const rviz::Config size = config.mapGetChild("size");
    data->size = QSize(ReadInt(size, "width", 0, 0, kMaxSize), ReadInt(size, "height", 0, 0, kMaxSize));
    const PlotSliderData sliderDefaults;
    const rviz::Config slider = config.mapGetChild("slider");
    data->slider.isSliderMoved = ReadBool(slider, "isSliderMoved", sliderDefaults.isSliderMoved);
    data->slider.xMinValue = ReadNumber(slider, "xMinValue", sliderDefaults.xMinValue, -kMaxBound, kMaxBound);
    data->slider.xMaxValue = ReadNumber(slider, "xMaxValue", sliderDefaults.xMaxValue, -kMaxBound, kMaxBound);
    data->slider.xMinRange = ReadNumber(slider, "xMinRange", sliderDefaults.xMinRange, -kMaxBound, kMaxBound);
    data->slider.xMaxRange = ReadNumber(slider, "xMaxRange", sliderDefaults.xMaxRange, -kMaxBound, kMaxBound);
    return data;
}

void PlotConfig::LoadAxisData(const rviz::Config& config, PlotCanvasData& data)
{
    AxisData& axis = data.axisData;
    const rviz::Config block = config.mapGetChild("axisData");
    // A missing axisData block makes every text empty and every flag false.
    axis.isMsgPath = ReadBool(block, "isMsgPath", false);
    axis.xField = ReadText(block, "xField");
    axis.xFieldType = ReadText(block, "xFieldType");
    axis.selectedArrayName = ReadText(block, "selectedArrayName");
    axis.curveName = ReadText(block, "curveName");
    axis.isArray = ReadBool(block, "isArray", false);
    std::map<int, AxisLineData> numbered;
    const rviz::Config lines = config.mapGetChild("axisLineList");
    for (rviz::Config::MapIterator it = lines.mapIterator(); lines.getType() == rviz::Config::Map && it.isValid();
         it.advance()) {
        const int number = ChildNumber(it.currentKey(), "axisLine_");
        const rviz::Config item = it.currentChild();
        AxisLineData line;
        // Without a color key the line keeps AxisLineData's default color rather than an empty
        // one.
        if (item.mapGetChild("color").isValid()) {
            line.color = ReadText(item, "color");
        }
        line.yField = ReadText(item, "yField");
        line.yFieldType = ReadText(item, "yFieldType");
        line.selectedArrayName = ReadText(item, "selectedArrayName");
        line.curveName = ReadText(item, "curveName");
        line.isArray = ReadBool(item, "isArray", false);
        // The warning quotes the Y field of the line being replaced; the line iterated later wins.
        if (numbered.count(number) != 0) {
            LogPlot(Tarn::Warn, QString("Plot configuration: the curve line %1 numbered %2 is replaced by %3 (%4).")
                     .arg(numbered[number].yField)
                     .arg(number)
                     .arg(line.yField, it.currentKey()));
        }
        numbered[number] = line;
    }
    // No cap: a file with more lines than the axis panel adds keeps them all on the next save.
    axis.axisLineList.clear();
    for (const auto& entry : numbered) {
        axis.axisLineList.append(entry.second);
    }
}

}  // namespace tarnview
