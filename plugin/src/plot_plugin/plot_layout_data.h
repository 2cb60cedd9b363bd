#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_LAYOUT_DATA_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_LAYOUT_DATA_H

#include <memory>
#include <vector>

#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

namespace tarnview {

// One curve line of a plot (the Y side of one curve).
struct AxisLineData {
    QString color = "#77A0F0";
    QString yField;
    QString yFieldType;
    QString selectedArrayName;
    QString curveName;
    bool isArray = false;
};

// The X side of a plot and its curve lines.
struct AxisData {
    bool isMsgPath = false;
    QString xField;
    QString xFieldType;
    QString selectedArrayName;
    QString curveName;
    bool isArray = false;
    QVector<AxisLineData> axisLineList;
};

// Title and ranges of a plot as the settings dialog edits them.
struct PlotSetting {
    QString title = "Plot";
    bool isYMinAuto = true;
    bool isYMaxAuto = true;
    bool isXRangeAuto = true;
    double yMin = 0.0;
    double yMax = 10.0;
    double xRange = 10.0;
};

// Wheel-zoom state of a plot.
struct PlotMagnifierData {
    int delta = 0;
    double yMin = 0.0;
    double yMax = 10.0;
};

// Range slider state of a plot.
struct PlotSliderData {
    bool isSliderMoved = false;
    double xMinValue = 0.0;
    double xMaxValue = 10.0;
    double xMinRange = 0.0;
    double xMaxRange = 10.0;
};

// The whole state of one plot widget; a plain value, copied field by field.
struct PlotCanvasData {
    AxisData axisData;
    PlotSetting setting;
    bool isMaximize = false;
    PlotMagnifierData magnifierData;
    QSize size {0, 0};
    PlotSliderData slider;
};

// One splitter of a layout and its at most two children (index 0 first, any higher index
// second); a node owns what it points to.
struct SplitterData {
    int orientation = 0;  // Qt::Orientation's value: 1 horizontal, 2 vertical
    std::unique_ptr<SplitterData> firstSplitter;
    std::unique_ptr<SplitterData> secondSplitter;
    std::unique_ptr<PlotCanvasData> firstPlot;
    std::unique_ptr<PlotCanvasData> secondPlot;
};

// A named layout; owns its tree.
struct PlotTemplateData {
    QString templateName;
    std::unique_ptr<SplitterData> splitter;
};

// The panel's part of the rviz configuration after reading. The templates are handed on
// to their list, which keeps them; the current template is released with the record.
struct PlotConfigData {
    std::unique_ptr<PlotTemplateData> currentTemplate;
    std::vector<std::unique_ptr<PlotTemplateData>> plotTemplateList;
    QRect plotGeometry;
};

}  // namespace tarnview

// Carried by the axis panel's and the curve lines' signals (and so by QSignalSpy and queued
// connections).
Q_DECLARE_METATYPE(tarnview::AxisLineData)
Q_DECLARE_METATYPE(tarnview::AxisData)

#endif
