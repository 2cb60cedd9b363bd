/*
 * Provides one plot of the plot panel. It combines a QwtPlot canvas, a title row with an editable
 * title and axis, setup and more buttons, a range slider under the canvas, and three pop-ups: axis
 * editor, more menu and settings dialog. Curve line i is lines[i], a shared PlotLineStore, drawn
 * by curves[i]. bakCurves[i] optionally keeps the previous loop's curve drawn. SlotUpdateCurve
 * appends samples, trims the store and refits the axes through UpdateCurve. canvasData is the
 * persisted state, and each change to it emits SignalConfigChanged. For time-series plots, slider,
 * zoom, restore and time line moves are also emitted so the panel can mirror them. InitUi must run
 * before use; most methods return early on missing children.
 */
#include "plot_plugin/plot_widget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qwt/qwt_plot.h>
#include <qwt/qwt_plot_canvas.h>
#include <qwt/qwt_plot_grid.h>
#include <qwt/qwt_plot_layout.h>
#include <qwt/qwt_scale_div.h>
#include <qwt/qwt_scale_map.h>
#include <qwt/qwt_scale_widget.h>

#include "common/logger.h"
#include "msg_viewer_panel/common_helper.h"
#include "plot_plugin/plot_axis_widget.h"
#include "plot_plugin/plot_double_slider.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_line_store.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_setting_dialog.h"
#include "plot_plugin/plot_title_widgets.h"


namespace tarnview {

namespace {
// The plot's tolerances are single-precision constants widened to double.
const double kWidgetTolerance = static_cast<double>(0.0001f);
// The nudge used when one slider handle passes the other, and when the X labels are re-laid out
// after a resize.
const double kWidgetNear = static_cast<double>(0.01f);
// The span passed to PlotLineStore::TrimToRange on every update.
const double kHour = 3600.0;
// Room a bottom label needs to show at least an ellipsis and the last digits: a narrow plot
// takes fewer major ticks rather than labels that are drawn over each other.
const int kXLabelRoom = 60;
const int kMaxXMajorTicks = 8;  // Qwt's own default
const char* const kStyleSheet = ":/plotqrc/assets/qss/plot_widget.qss";

// The same one-pixel solid pen is used for a line's live curve and its loop-start copy, so a color
// change keeps the two matched.
QPen CurvePen(const QColor& color)
{
    return QPen(QBrush(color), 1.0, Qt::SolidLine);
}
}  // namespace

PlotWidget::PlotWidget(PlotModel& model, QWidget* parent) : QWidget(parent), model(model) {}

PlotWidget::~PlotWidget()
{
    // The curves of the lines are this widget's; the loop-start copies go with the plot.
    for (PlotCurve* curve : curves) {
        delete curve;
    }
    curves.clear();
    // The overlay draws the member time line: it goes first.
    delete timeLineOverlay;
    timeLineOverlay = nullptr;
    // A QwtPlot deletes items still attached to it when it is destroyed. The member time line is
    // detached so that the plot child, destroyed later by QWidget, does not delete it.
    timeLine.detach();
    // The dialog has no parent, so only this delete frees it.
    delete settingDialog;
    settingDialog = nullptr;
}

// The order matters. InitPlot creates the plot that InitTimeLine attaches to, and the pop-ups
// exist before any button can open them.
void PlotWidget::InitUi()
{
    InitPlot();
    InitAxisWidget();
    InitMoreWidget();
    InitSettingDialog();
    InitTimeLine();
    CommonHelper::SetStyleSheet(kStyleSheet, this);
}

void PlotWidget::InitPlot()
{
    // These minimums also drive CheckPlotWinSize: a split is offered only when the plot is at
    // least twice as large in that direction.
    setMinimumSize(minimumWidth, minimumHeight);
    InitCanvas();
    InitRestoreBtn();
    InitTitleLabel();
    InitButtons();
    InitSlider();
    InitLayout();
}

void PlotWidget::InitCanvas()
{
    plot = new QwtPlot(this);
    plot->setAxisScaleDraw(QwtPlot::xBottom, new PlotScaleDraw(QwtPlot::xBottom));
    plot->setAxisScaleDraw(QwtPlot::yLeft, new PlotScaleDraw(QwtPlot::yLeft));
    plot->setCanvasBackground(QBrush(Qt::white, Qt::SolidPattern));
    // The starting X axis is 0 to the default X range, and the Y axis comes from the default
    // bounds.
    SetAxis(QwtPlot::xBottom, 0.0, canvasData.setting.xRange);
    SetAxis(QwtPlot::yLeft, canvasData.setting.yMin, canvasData.setting.yMax);
    // The bottom axis widget is filtered for its tool-tip events, which show time stamps.
    plot->axisWidget(QwtPlot::xBottom)->installEventFilter(this);
    plot->plotLayout()->setAlignCanvasToScales(true);
    plot->plotLayout()->setSpacing(0);
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
        plot->axisWidget(axisId)->setMargin(0);
        plot->axisWidget(axisId)->setSpacing(0);
    }
    plot->plotLayout()->setCanvasMargin(-1, QwtPlot::xBottom);
    plot->plotLayout()->setCanvasMargin(-1, QwtPlot::yLeft);
    QWidget* canvas = plot->canvas();
    // Tracking makes MouseMove reach the filter without a pressed button, so the time line follows
    // the cursor.
    canvas->setMouseTracking(true);
    canvas->installEventFilter(this);
    magnifier = new PlotMagnifier(canvas);
    connect(magnifier, &PlotMagnifier::SignalRescale, this, &PlotWidget::SlotRescaled);
    picker = new PlotPicker(canvas);
    picker->InitUi();
    auto* grid = new QwtPlotGrid;
    grid->setPen(QColor("#E2E2E2"), 1.0, Qt::DashLine);
    grid->attach(plot);
    plot->show();
}

void PlotWidget::InitRestoreBtn()
{
    // The button is a child of the plot, placed by a layout on the plot in the bottom-left corner,
    // 24 px in and 19 px up.
    restoreBtn = new QPushButton(plot);
    restoreBtn->setObjectName("restoreBtn");
    restoreBtn->setFixedSize(24, 24);
    // Starts hidden and records the wish as false.
    ShowRestoreBtn(false);
    connect(restoreBtn, &QPushButton::clicked, this, &PlotWidget::SlotRestoreBtnClicked);
    auto* column = new QVBoxLayout(plot);
    column->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(restoreBtn);
    row->addStretch();
    row->setContentsMargins(24, 0, 0, 19);
    column->addLayout(row);
    CommonHelper::SetStyleSheet(kStyleSheet, restoreBtn);
}

void PlotWidget::InitTitleLabel()
{
    titleLabel = new PlotEditLabel("Plot", true, this);
    titleLabel->InitUi();
    connect(titleLabel, &PlotEditLabel::SignalEditFinished, this, &PlotWidget::SlotEditFinished);
}

void PlotWidget::InitButtons()
{
    axisBtn = new QPushButton(this);
    axisBtn->setObjectName("axisBtn");
    setupBtn = new QPushButton(this);
    setupBtn->setObjectName("setupBtn");
    moreBtn = new QPushButton(this);
    moreBtn->setObjectName("moreBtn");
    for (QPushButton* button : {axisBtn, setupBtn, moreBtn}) {
        button->setFixedSize(buttonSize, buttonSize);
    }
    axisBtn->setCheckable(true);
    moreBtn->setCheckable(true);
    connect(axisBtn, &QPushButton::clicked, this, &PlotWidget::SlotAxisBtnClicked);
    connect(setupBtn, &QPushButton::clicked, this, [this]() { SlotSetupBtnClicked(); });
    connect(moreBtn, &QPushButton::clicked, this, &PlotWidget::SlotMoreBtnClicked);
}

void PlotWidget::InitSlider()
{
    slider = new PlotDoubleSlider(this);
    slider->InitUi();
    slider->SetRange(canvasData.slider.xMinRange, canvasData.slider.xMaxRange);
    connect(slider, &PlotDoubleSlider::SignalMinValueChanged, this, &PlotWidget::SlotSliderMinValueChanged);
    connect(slider, &PlotDoubleSlider::SignalMaxValueChanged, this, &PlotWidget::SlotSliderMaxValueChanged);
    connect(slider, &PlotDoubleSlider::SignalSetSliderMoved, this, &PlotWidget::SlotSetSliderMoved);
    connect(slider, &PlotDoubleSlider::SignalRangeChanged, this, &PlotWidget::SlotRangeChanged);
    // Page 0 is the slider and page 1 an empty label. Hovering shows the slider, leaving shows the
    // blank page, and the fixed height keeps the layout from jumping.
    sliderStack = new QStackedWidget(this);
    sliderStack->setFixedHeight(16);
    sliderStack->addWidget(slider);
    sliderStack->addWidget(new QLabel(sliderStack));
    sliderStack->setCurrentIndex(1);
    sliderLayout = new QHBoxLayout;
    sliderLayout->addWidget(sliderStack);
    sliderLayout->setContentsMargins(24, 0, 7, 0);
}

void PlotWidget::InitLayout()
{
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(axisBtn);
    titleRow->addWidget(setupBtn);
    titleRow->addWidget(moreBtn);
    titleRow->setContentsMargins(0, 0, 3, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    layout->addLayout(titleRow);
    layout->addWidget(plot);
    layout->addLayout(sliderLayout);
}

void PlotWidget::InitAxisWidget()
{
    axisWidget = new PlotAxisWidget(model, this);
    axisWidget->InitUi();
    // Filtered so that hiding the pop-up unchecks the axis button.
    axisWidget->installEventFilter(this);
    connect(axisWidget, &PlotAxisWidget::SignalColorChanged, this, &PlotWidget::SlotColorChanged);
    connect(axisWidget, &PlotAxisWidget::SignalAddLine, this, &PlotWidget::SlotAddLine);
    connect(axisWidget, &PlotAxisWidget::SignalRemoveItem, this, &PlotWidget::SlotRemoveItem);
    connect(axisWidget, &PlotAxisWidget::SignalUpdateCurve, this, &PlotWidget::SlotUpdateCurve);
    connect(axisWidget, &PlotAxisWidget::SignalStartDrawCurve, this, &PlotWidget::SlotStartDrawCurve);
    connect(axisWidget, &PlotAxisWidget::SignalAxisDataChanged, this, &PlotWidget::SlotAxisDataChanged);
    connect(axisWidget, &PlotAxisWidget::SignalResetPlotUi, this, &PlotWidget::SlotResetPlotUi);
    connect(axisWidget, &PlotAxisWidget::SignalClearCurveData, this, &PlotWidget::SlotClearCurveData);
    connect(axisWidget, &PlotAxisWidget::SignalLoopBegin, this, &PlotWidget::SlotLoopBegin);
    connect(axisWidget, &PlotAxisWidget::SignalSetCurveName, this, &PlotWidget::SlotSetCurveName);
}

void PlotWidget::InitMoreWidget()
{
    moreWidget = new PlotMoreWidget(this);
    moreWidget->InitUi();
    moreWidget->installEventFilter(this);
    connect(moreWidget, &PlotMoreWidget::SignalRemovePlot, this, &PlotWidget::SignalRemovePlot);
    connect(moreWidget, &PlotMoreWidget::SignalMaximize, this, &PlotWidget::SlotMaximize);
    connect(moreWidget, &PlotMoreWidget::SignalSplit, this, &PlotWidget::SignalSplit);
}

void PlotWidget::InitSettingDialog()
{
    // A top-level dialog seeded with the current settings. The destructor frees it.
    settingDialog = new PlotSettingDialog(canvasData.setting, nullptr);
    settingDialog->InitUi();
    connect(settingDialog, &PlotSettingDialog::SignalSaveSetting, this, &PlotWidget::SlotSaveSetting);
}

void PlotWidget::InitTimeLine()
{
    timeLine.SetTimeLine(true);
    timeLine.setPen(QColor("#FD4F4F"), 1.0, Qt::SolidLine);
    if (plot != nullptr) {
        timeLine.attach(plot);
        // The line lives on a layer over the cached canvas: moving it redraws no curve.
        timeLine.SetOverlaid(true);
        // The overlay paints the time line over the canvas.
        timeLineOverlay = new PlotTimeLineOverlay(plot->canvas(), timeLine);
        timeLineOverlay->lower();
        timeLineOverlay->show();
    }
    // The line stays hidden until the mouse enters the canvas.
    timeLine.setVisible(false);
}

// ---- state the panel reads and writes ----

void PlotWidget::SetPlotName(const QString& name)
{
    // An empty name is ignored. Unlike SlotEditFinished, no config or title signal is emitted
    // here.
    if (name.isEmpty() || titleLabel == nullptr) {
        return;
    }
    canvasData.setting.title = name;
    titleLabel->SetTitle(name, false);
}

QString PlotWidget::GetPlotName() const
{
    return canvasData.setting.title;
}

QString PlotWidget::GetPlotTitle() const
{
    return titleLabel != nullptr ? titleLabel->GetTitle() : QString();
}

void PlotWidget::SetCanvasData(const PlotCanvasData& data)
{
    // Replaces the whole state, re-decimates the curves for the new axis data, then pushes the
    // state into the children.
    canvasData = data;
    ApplyDecimation();
    UpdatePlotWidget();
}

void PlotWidget::UpdatePlotWidget()
{
    // Before InitUi nothing is pushed, but canvasData is already stored.
    if (titleLabel == nullptr || axisWidget == nullptr || settingDialog == nullptr || magnifier == nullptr ||
        slider == nullptr) {
        return;
    }
    titleLabel->SetTitle(canvasData.setting.title, false);
    axisWidget->SetAxisData(canvasData.axisData);
    settingDialog->SetSettingData(canvasData.setting);
    magnifier->SetMagnifierData(canvasData.magnifierData);
    // The moved flag is restored before the range and values are set. If the slider reports those
    // changes, SliderValueChanged then sees the restored flag.
    SetSliderMoved(canvasData.slider.isSliderMoved);
    // A copy is taken because the slider's signals write canvasData.slider while the range and
    // values are being set.
    const PlotSliderData sliderData = canvasData.slider;
    slider->SetRange(sliderData.xMinRange, sliderData.xMaxRange);
    slider->SetValues(sliderData.xMinValue, sliderData.xMaxValue);
    UpdateRestoreBtn();
    // resizeEvent stores the size again when splitting is enabled.
    resize(canvasData.size);
}

void PlotWidget::SetVerifyName(const QStringList& names)
{
    if (titleLabel == nullptr || settingDialog == nullptr) {
        return;
    }
    titleLabel->SetVerifyName(names);
    settingDialog->SetVerifyNames(names);
}

void PlotWidget::HideAxisWidget()
{
    if (axisWidget != nullptr) {
        axisWidget->hide();
    }
}

void PlotWidget::HideMoreWidget()
{
    if (moreWidget != nullptr) {
        moreWidget->hide();
    }
}

void PlotWidget::HideWidgets()
{
    HideAxisWidget();
    HideMoreWidget();
}

void PlotWidget::SetSplitItemDisabled(bool disabled)
{
    if (moreWidget == nullptr) {
        return;
    }
    moreWidget->SetHorizontalSplitItemDisabled(disabled);
    moreWidget->SetVerticalSplitItemDisabled(disabled);
    // Re-enabling goes through the size check, so a plot that is too small keeps its split entries
    // disabled.
    if (!disabled) {
        CheckPlotWinSize(size());
    }
}

void PlotWidget::SetRemoveItemDisabled(bool disabled)
{
    if (moreWidget != nullptr) {
        moreWidget->SetRemoveItemDisabled(disabled);
    }
}

void PlotWidget::SetMaximize(bool isMaximize)
{
    if (moreWidget != nullptr) {
        moreWidget->SetMaximize(isMaximize);
    }
}

void PlotWidget::OnPlotVisibleChanged(bool visible)
{
    if (axisWidget != nullptr) {
        axisWidget->OnPlotVisibleChanged(visible);
    }
}

// ---- axes ----

void PlotWidget::SetAxis(int axisId, double lower, double upper)
{
    if (plot == nullptr) {
        return;
    }
    plot->setAxisScale(axisId, lower, upper);
    // updateAxes recomputes the scale divisions now, so the GetCurrent getters read the new bounds
    // before any replot.
    plot->updateAxes();
}

double PlotWidget::GetCurrentXMin() const
{
    // These read the axis as it currently stands, including zoom, not the settings. They return 0
    // before the plot exists.
    return plot != nullptr ? plot->axisScaleDiv(QwtPlot::xBottom).lowerBound() : 0.0;
}

double PlotWidget::GetCurrentXMax() const
{
    return plot != nullptr ? plot->axisScaleDiv(QwtPlot::xBottom).upperBound() : 0.0;
}

double PlotWidget::GetCurrentYMin() const
{
    return plot != nullptr ? plot->axisScaleDiv(QwtPlot::yLeft).lowerBound() : 0.0;
}

double PlotWidget::GetCurrentYMax() const
{
    return plot != nullptr ? plot->axisScaleDiv(QwtPlot::yLeft).upperBound() : 0.0;
}

void PlotWidget::UpdateSlider(double min, double max)
{
    if (slider == nullptr) {
        return;
    }
    slider->SetRange(min, max);
    // The slider's range and both handles are set to the same span, so the full span is selected.
    slider->SetValues(min, max);
}

// ---- hover ----

void PlotWidget::enterEvent(QEvent* event)
{
    // Remembered so ShowRestoreBtn shows the button only while the pointer is over the plot.
    mouseInside = true;
    if (sliderStack != nullptr) {
        sliderStack->setCurrentIndex(0);
    }
    if (restoreBtn != nullptr && IsShowRestoreBtn()) {
        restoreBtn->show();
    }
    QWidget::enterEvent(event);
}

void PlotWidget::leaveEvent(QEvent* event)
{
    mouseInside = false;
    if (sliderStack != nullptr) {
        sliderStack->setCurrentIndex(1);
    }
    if (restoreBtn != nullptr) {
        restoreBtn->hide();
    }
    QWidget::leaveEvent(event);
}

// ---- settings ----

void PlotWidget::SlotSetupBtnClicked()
{
    if (settingDialog == nullptr) {
        return;
    }
    // Refreshed from the stored settings on every opening, so edits cancelled last time are not
    // shown.
    settingDialog->UpdateSettingData(canvasData.setting);
    settingDialog->show();
}

void PlotWidget::SlotSaveSetting(const PlotSetting& setting, bool isInit)
{
    if (plot == nullptr || titleLabel == nullptr) {
        return;
    }
    if (isInit) {
        // Initial settings are applied 100 ms later, with this widget as the timer's context. Only
        // the axes and title change: nothing is stored or emitted. An auto Y end keeps the current
        // bound. An auto X range keeps the current span; otherwise the axis runs from the current
        // lower bound to lower plus xRange.
        QTimer::singleShot(100, this, [this, setting]() {
            titleLabel->SetTitle(setting.title, false);
            SetAxis(QwtPlot::yLeft, setting.isYMinAuto ? GetCurrentYMin() : setting.yMin,
                    setting.isYMaxAuto ? GetCurrentYMax() : setting.yMax);
            const double lower = GetCurrentXMin();
            const double upper = setting.isXRangeAuto ? GetCurrentXMax() : lower + setting.xRange;
            SetAxis(QwtPlot::xBottom, lower, upper);
            plot->replot();
            UpdateSlider(lower, upper);
        });
        return;
    }
    // A new title is shown, announced and stored before the axis settings are saved.
    if (setting.title != canvasData.setting.title) {
        titleLabel->SetTitle(setting.title, false);
        emit SignalTitleChanged();
        canvasData.setting.title = setting.title;
        emit SignalConfigChanged();
    }
    SaveSetting(setting);
    // A time series also sends the settings out so the panel can apply them to its other plots.
    if (IsTimeSeries()) {
        emit SignalSaveXRange(setting);
    }
}

void PlotWidget::SaveSetting(const PlotSetting& s)
{
    PlotSetting& stored = canvasData.setting;
    // When nothing about Y changed, the Y axis is left alone and only the X range is checked.
    if (s.isYMinAuto == stored.isYMinAuto && s.isYMaxAuto == stored.isYMaxAuto && s.yMin == stored.yMin &&
        s.yMax == stored.yMax) {
        SaveXRange(s);
        return;
    }
    // An auto end keeps the current axis bound. For example, an auto minimum with a fixed maximum
    // of 10 gives the range [current lower, 10].
    SetAxis(QwtPlot::yLeft, s.isYMinAuto ? GetCurrentYMin() : s.yMin, s.isYMaxAuto ? GetCurrentYMax() : s.yMax);
    stored.isYMinAuto = s.isYMinAuto;
    stored.isYMaxAuto = s.isYMaxAuto;
    stored.yMin = s.yMin;
    stored.yMax = s.yMax;
    emit SignalConfigChanged();
    if (plot != nullptr) {
        plot->replot();
    }
    SaveXRange(s);
}

void PlotWidget::SaveXRange(const PlotSetting& s)
{
    PlotSetting& stored = canvasData.setting;
    // An X range is a positive span: anything else keeps the number stored (the saved
    // configuration refuses it, and the X axis would shrink to nothing).
    const double range = s.xRange > 0.0 ? s.xRange : stored.xRange;
    // When nothing changed, the method returns without a replot or signal.
    if (s.isXRangeAuto == stored.isXRangeAuto && range == stored.xRange) {
        return;
    }
    if (IsTimeSeries() && plot != nullptr) {
        const double upper = GetCurrentXMax();
        // The right edge stays fixed. With upper 100 and range 30 the axis becomes [70, 100]. A
        // plot that is not a time series only stores the value.
        const double lower = s.isXRangeAuto ? GetCurrentXMin() : upper - range;
        SetAxis(QwtPlot::xBottom, lower, upper);
        plot->replot();
        UpdateSlider(lower, upper);
    }
    stored.isXRangeAuto = s.isXRangeAuto;
    stored.xRange = range;
    emit SignalConfigChanged();
}

// ---- range slider ----

void PlotWidget::SlotSliderMinValueChanged(double value)
{
    SliderValueChanged(false, value);
    // The axis is moved before the new value is stored.
    canvasData.slider.xMinValue = value;
}

void PlotWidget::SlotSliderMaxValueChanged(double value)
{
    SliderValueChanged(true, value);
    canvasData.slider.xMaxValue = value;
}

void PlotWidget::SliderValueChanged(bool isMax, double value)
{
    if (isMax) {
        SliderMaxValueChanged(value);
    } else {
        SliderMinValueChanged(value);
    }
    // Only a slider the user has moved, on a time series, is echoed out for the panel to mirror.
    if (slider != nullptr && slider->IsSliderMoved() && IsTimeSeries()) {
        if (isMax) {
            emit SignalSliderMaxValueChanged(value);
        } else {
            emit SignalSliderMinValueChanged(value);
        }
    }
    UpdateRestoreBtn();
}

void PlotWidget::SliderMinValueChanged(double value)
{
    if (plot == nullptr || slider == nullptr) {
        return;
    }
    const double upper = GetCurrentXMax();
    if (value > upper) {
        // A handle past the other end is pulled back. With upper 50 and value 60 the lower bound
        // becomes 49.99. The upper bound is taken from the slider's max handle.
        value = upper - kWidgetNear;
    }
    SetAxis(QwtPlot::xBottom, value, slider->GetMaxValue());
    plot->replot();
}

void PlotWidget::SliderMaxValueChanged(double value)
{
    if (plot == nullptr || slider == nullptr) {
        return;
    }
    const double lower = GetCurrentXMin();
    if (lower > value) {
        value = lower + kWidgetNear;
    }
    SetAxis(QwtPlot::xBottom, slider->GetMinValue(), value);
    plot->replot();
}

void PlotWidget::SlotSetSliderMoved(bool isSliderMoved)
{
    // Emitted before the flag is stored, together with whether the axis data uses a message path.
    emit SignalSetSliderMoved(isSliderMoved, canvasData.axisData.isMsgPath);
    canvasData.slider.isSliderMoved = isSliderMoved;
}

void PlotWidget::SlotRangeChanged(double min, double max)
{
    canvasData.slider.xMinRange = min;
    canvasData.slider.xMaxRange = max;
}

void PlotWidget::SetSliderMoved(bool moved)
{
    if (slider == nullptr) {
        return;
    }
    slider->SetSliderMoved(moved);
    canvasData.slider.isSliderMoved = moved;
}

// Moves one handle to a value from elsewhere. The axis and canvasData change only if the slider
// reports the move through its value signals.
void PlotWidget::OnSliderMoved(bool isMax, double value)
{
    if (slider == nullptr) {
        return;
    }
    if (isMax) {
        slider->SetMaxValue(value);
    } else {
        slider->SetMinValue(value);
    }
}

// ---- zoom and restore ----

void PlotWidget::Rescale(QWheelEvent* event)
{
    if (magnifier != nullptr) {
        magnifier->Rescale(event);
    }
    UpdateRestoreBtn();
}

void PlotWidget::SlotRescaled(QWheelEvent* event)
{
    // Zooming on a time series is sent out so the panel can apply it to its other plots.
    if (IsTimeSeries()) {
        emit SignalRescale(event);
    }
    if (magnifier != nullptr) {
        // The zoom step and Y bounds are stored so SetCanvasData can restore this zoom later.
        canvasData.magnifierData.delta = magnifier->GetDelta();
        canvasData.magnifierData.yMin = GetCurrentYMin();
        canvasData.magnifierData.yMax = GetCurrentYMax();
    }
    UpdateSlider(GetCurrentXMin(), GetCurrentXMax());
    UpdateRestoreBtn();
}

void PlotWidget::UpdateRestoreBtn()
{
    if (magnifier == nullptr || slider == nullptr) {
        return;
    }
    // The button is wanted while the plot is zoomed or the slider has been moved.
    ShowRestoreBtn(magnifier->IsRescaled() || slider->IsSliderMoved());
}

void PlotWidget::ShowRestoreBtn(bool show)
{
    if (restoreBtn == nullptr) {
        return;
    }
    // The wish is kept as a property so IsShowRestoreBtn and enterEvent can read it. The button is
    // shown only while the pointer is inside.
    restoreBtn->setProperty("isShowRestore", show);
    restoreBtn->setVisible(show && mouseInside);
}

bool PlotWidget::IsShowRestoreBtn() const
{
    return restoreBtn != nullptr && restoreBtn->property("isShowRestore").toBool();
}

void PlotWidget::RestorePlot()
{
    if (magnifier == nullptr) {
        return;
    }
    magnifier->Restore();
    canvasData.magnifierData = PlotMagnifierData();
    SetSliderMoved(false);
    // With no lines only the slider goes back to [0, xRange]. With lines, UpdateCurve refits both
    // axes to the data.
    if (canvasData.axisData.axisLineList.isEmpty()) {
        UpdateSlider(0.0, canvasData.setting.xRange);
    } else {
        UpdateCurve(canvasData.axisData.isMsgPath);
    }
    UpdateRestoreBtn();
}

void PlotWidget::SlotRestoreBtnClicked()
{
    RestorePlot();
    // Restoring a time series is sent out so the panel can restore its other plots.
    if (IsTimeSeries()) {
        emit SignalRestoreBtnClicked();
    }
}

void PlotWidget::SlotResetPlotUi()
{
    if (plot != nullptr) {
        // The axes go back to the stored settings before the restore runs.
        SetAxis(QwtPlot::xBottom, 0.0, canvasData.setting.xRange);
        SetAxis(QwtPlot::yLeft, canvasData.setting.yMin, canvasData.setting.yMax);
    }
    SlotRestoreBtnClicked();
}

// ---- time line, tool tip and pop-ups ----

bool PlotWidget::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* canvas = plot != nullptr ? plot->canvas() : nullptr;
    if (canvas != nullptr && watched == canvas) {
        switch (event->type()) {
            case QEvent::MouseMove: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // The pixel x is mapped through the bottom axis's canvas map to a data x.
                UpdateTimeLine(plot->canvasMap(QwtPlot::xBottom).invTransform(mouse->localPos().x()));
                break;
            }
            // The line is re-placed at its current data x, so its ends follow the Y bounds.
            case QEvent::Wheel: UpdateTimeLine(timeLinePoints[0].x()); break;
            case QEvent::Enter: ShowTimeLine(true); break;
            case QEvent::Leave:
                ShowTimeLine(false);
                // Leaving the canvas also asks the panel to hide the time line elsewhere.
                emit SignalHideTimeLine();
                break;
            default: break;
        }
    } else if (axisWidget != nullptr && watched == axisWidget) {
        if (event->type() == QEvent::Hide && axisBtn != nullptr) {
            // However a pop-up is closed, its button is unchecked, so the next click opens it
            // again.
            axisBtn->setChecked(false);
        }
    } else if (moreWidget != nullptr && watched == moreWidget) {
        if (event->type() == QEvent::Hide && moreBtn != nullptr) {
            moreBtn->setChecked(false);
        }
    } else if (plot != nullptr && watched == plot->axisWidget(QwtPlot::xBottom)) {
        if (event->type() == QEvent::ToolTip && IsTimeSeries() && canvas != nullptr) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QPoint at = canvas->mapFromGlobal(help->globalPos());
            const double x = plot->canvasMap(QwtPlot::xBottom).invTransform(at.x());
            // For a time series, the tool tip shows the time stamp of the data x under the cursor.
            QToolTip::showText(help->globalPos(), PlotGlobal::XLabelToTimeStamp(x), this);
        }
    }
    // Every event is passed on, so nothing is swallowed here.
    return QWidget::eventFilter(watched, event);
}

void PlotWidget::UpdateTimeLine(double x)
{
    RefreshTimeLine(x);
    if (axisWidget != nullptr && IsTimeSeries()) {
        // Only a time series sends its time line position out for the panel to mirror.
        emit SignalTimeLineMoved(x);
    }
}

void PlotWidget::RefreshTimeLine(double x)
{
    if (plot == nullptr) {
        return;
    }
    // The line spans the whole current Y range at data x. The stored points are what the wheel and
    // UpdateCurve re-place it from.
    timeLinePoints[0] = QPointF(x, GetCurrentYMin());
    timeLinePoints[1] = QPointF(x, GetCurrentYMax());
    timeLine.setSamples(QVector<QPointF> {timeLinePoints[0], timeLinePoints[1]});
    ShowTimeLine(true);
}

void PlotWidget::ShowTimeLine(bool show)
{
    timeLine.setVisible(show);
    if (timeLineOverlay != nullptr) {
        // Only the strips the line leaves and enters are repainted.
        timeLineOverlay->Refresh();
    } else if (plot != nullptr) {
        plot->replot();
    }
    if (picker != nullptr) {
        picker->SetVisible(show);
    }
}

void PlotWidget::SlotAxisBtnClicked(bool isChecked)
{
    if (axisWidget == nullptr || axisBtn == nullptr) {
        return;
    }
    if (isChecked) {
        // The pop-up opens at the button's screen position plus the offsets. The other pop-up is
        // closed and the panel is asked to hide its template list, so only one is open.
        axisWidget->move(axisBtn->mapToGlobal(QPoint(0, 0)) + QPoint(popupOffsetX, popupOffsetY));
        axisWidget->activateWindow();
        HideMoreWidget();
        emit SignalHideTemplateWidget();
    }
    // Unchecking hides the pop-up. Hiding it any other way unchecks the button through
    // eventFilter.
    axisWidget->setVisible(isChecked);
}

void PlotWidget::SlotMoreBtnClicked(bool isChecked)
{
    if (moreWidget == nullptr || moreBtn == nullptr) {
        return;
    }
    if (isChecked) {
        moreWidget->move(moreBtn->mapToGlobal(QPoint(0, 0)) + QPoint(popupOffsetX, popupOffsetY));
        moreWidget->activateWindow();
        HideAxisWidget();
        emit SignalHideTemplateWidget();
    }
    moreWidget->setVisible(isChecked);
}

// ---- size, maximise and title ----

void PlotWidget::CheckPlotWinSize(const QSize& size)
{
    // While maximized, the entries stay as SetMaximize set them. The horizontal entry depends on
    // height and the vertical entry on width.
    if (canvasData.isMaximize || moreWidget == nullptr) {
        return;
    }
    moreWidget->SetHorizontalSplitItemDisabled(size.height() < 2 * minimumHeight);
    moreWidget->SetVerticalSplitItemDisabled(size.width() < 2 * minimumWidth);
}

void PlotWidget::SlotMaximize(bool isMaximize)
{
    // A repeated state does nothing and emits nothing.
    if (isMaximize == canvasData.isMaximize) {
        return;
    }
    canvasData.isMaximize = isMaximize;
    emit SignalMaximize(isMaximize);
    CheckPlotWinSize(size());
    emit SignalConfigChanged();
}

void PlotWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event == nullptr || plot == nullptr) {
        return;
    }
    HideWidgets();
    // Each major tick gets 60 px of width: width 300 gives 5 ticks, 90 gives 1 which is raised to
    // 2, and 1000 gives 16 which is capped at 8.
    plot->setAxisMaxMajor(QwtPlot::xBottom, std::clamp(event->size().width() / kXLabelRoom, 2, kMaxXMajorTicks));
    if (isVisible()) {
        // The X labels are laid out again for the new width.
        const double lower = GetCurrentXMin();
        const double upper = GetCurrentXMax();
        // The upper bound is nudged by 0.01 and then put back, each with a replot, so the X labels
        // are laid out again for the new width.
        SetAxis(QwtPlot::xBottom, lower, upper + kWidgetNear);
        plot->replot();
        SetAxis(QwtPlot::xBottom, lower, upper);
        plot->replot();
    }
    // While maximized the size is not stored, so the saved size stays the unmaximized one.
    if (canvasData.isMaximize && moreWidget != nullptr) {
        moreWidget->SetHorizontalSplitItemDisabled(true);
        moreWidget->SetVerticalSplitItemDisabled(true);
        return;
    }
    if (splitEnable) {
        CheckPlotWinSize(event->size());
        canvasData.size = event->size();
    }
}

void PlotWidget::SlotEditFinished(const QString& text)
{
    if (text == canvasData.setting.title) {
        return;
    }
    // The label already shows the text, so only the state and signals change.
    canvasData.setting.title = text;
    emit SignalEditFinished();
    emit SignalConfigChanged();
}

void PlotWidget::SlotAxisDataChanged(const AxisData& axisData)
{
    // New axis data can change whether the plot is a time series, so decimation is applied again.
    canvasData.axisData = axisData;
    ApplyDecimation();
    emit SignalConfigChanged();
}

void PlotWidget::ApplyDecimation()
{
    // Only a time series is decimated; a "msg path" curve keeps Qwt's own point filter.
    for (PlotCurve* curve : curves) {
        curve->SetDecimation(IsTimeSeries());
    }
    for (PlotCurve* curve : bakCurves) {
        curve->SetDecimation(IsTimeSeries());
    }
}

// ---- curve lines ----

const PlotLineStore* PlotWidget::GetLine(int index) const
{
    // The returned pointer stays valid only while the line keeps that store; StartDrawCurve,
    // LoopBegin and ClearCurveData replace it.
    if (index < 0 || index >= lines.size()) {
        return nullptr;
    }
    return lines[index].store.get();
}

void PlotWidget::SetCurveStore(PlotCurve* curve, const std::shared_ptr<PlotLineStore>& store)
{
    // Each curve gets a new series wrapper that shares the store. The curve owns the wrapper and
    // deletes the previous one.
    curve->setData(new PlotSeriesData(store));
}

void PlotWidget::SlotAddLine(const QString& color)
{
    if (plot == nullptr) {
        return;
    }
    // lines and curves grow together, so index i of each refers to the same line.
    auto* curve = new PlotCurve;
    curve->setPen(CurvePen(QColor(color)));
    curve->SetDecimation(IsTimeSeries());
    CurveLine line;
    line.store = std::make_shared<PlotLineStore>();
    SetCurveStore(curve, line.store);
    lines.append(line);
    curve->attach(plot);
    curves.append(curve);
    plot->replot();
}

void PlotWidget::SlotStartDrawCurve(int32_t index, const QString& curveName)
{
    if (index < 0 || index >= curves.size() || index >= lines.size() || curveName.isEmpty()) {
        return;
    }
    curves[index]->SetName(curveName);
    // The curve keeps showing the old samples until the next update hands it the new store.
    lines[index].store = std::make_shared<PlotLineStore>();
}

void PlotWidget::SlotSetCurveName(int32_t index, const QString& curveName)
{
    if (index < 0 || index >= curves.size() || curves[index] == nullptr || curveName.isEmpty()) {
        return;
    }
    curves[index]->SetName(curveName);
}

void PlotWidget::SlotColorChanged(int32_t index, const QColor& color)
{
    if (plot == nullptr || index < 0 || index >= curves.size() || curves[index] == nullptr) {
        return;
    }
    PlotCurve* curve = curves[index];
    curve->setPen(CurvePen(color));
    // A curve that shows a symbol has it set again after the pen change.
    if (curve->symbol() != nullptr) {
        curve->SetSymbol();
    }
    // The line's loop-start copy, if any, is recolored too.
    if (PlotCurve* copy = bakCurves.value(index, nullptr)) {
        copy->setPen(CurvePen(color));
        if (copy->symbol() != nullptr) {
            copy->SetSymbol();
        }
    }
    plot->replot();
}

void PlotWidget::SlotUpdateCurve(int32_t index, const QVector<QPointF>& points, const QVector<double>& timeStamps)
{
    if (plot == nullptr || magnifier == nullptr || index < 0 || index >= curves.size() || curves[index] == nullptr) {
        return;
    }
    // The samples go into the line's store first. The curve then has to point at that store.
    UpdateDataVectors(index, points, timeStamps);
    PlotCurve* curve = curves[index];
    if (index < lines.size()) {
        const auto* shown = dynamic_cast<const PlotSeriesData*>(curve->data());
        // The store was replaced since the curve last showed it, so a new wrapper is set.
        if (shown == nullptr || shown->SharedStore() != lines[index].store) {
            SetCurveStore(curve, lines[index].store);
        } else {
            // Same store, new samples: Qwt keeps no copy to refresh, only the bounds.
            curve->itemChanged();
        }
    }
    curve->UpdateSymbol();
    // While zoomed, the user's view is kept: the plot only redraws and does not refit.
    if (magnifier->IsRescaled()) {
        plot->replot();
        return;
    }
    // Only the index the axis widget names triggers a refit, so several lines updated in one round
    // refit once.
    if (axisWidget != nullptr && index == axisWidget->GetUpdateIndex()) {
        UpdateCurve(canvasData.axisData.isMsgPath);
    }
}

void PlotWidget::UpdateDataVectors(int index, const QVector<QPointF>& points, const QVector<double>& timeStamps)
{
    if (index < 0 || index >= lines.size()) {
        return;
    }
    CurveLine& line = lines[index];
    line.store->Append(points, timeStamps);
    line.store->TrimToRange(kHour);
    // The cap warning is logged once per line. The flag lives on the CurveLine, not its store, so
    // it survives store replacements.
    if (line.store->TrimToCap() > 0 && !line.capWarned) {
        line.capWarned = true;
        LogPlot(Tarn::Warn,
                QString("Curve line %1 holds %2 points; its oldest points are dropped.")
                    .arg(index)
                    .arg(static_cast<qulonglong>(PlotLineStore::kMaxPoints))
                    .toStdString());
    }
}

void PlotWidget::UpdateCurve(bool wholeData)
{
    if (plot == nullptr) {
        return;
    }
    double yLower = 0.0;
    double yUpper = 0.0;
    GetYAxisRange(yLower, yUpper);
    SetAxis(QwtPlot::yLeft, yLower, yUpper);
    // While a slider handle is pressed or has been moved, the X axis and slider are left as the
    // user set them. Y is refit in every case.
    const bool sliderHeld = slider != nullptr && (slider->IsSliderPressed() || slider->IsSliderMoved());
    if (!sliderHeld) {
        double xLower = 0.0;
        double xUpper = 0.0;
        GetXAxisRange(xLower, xUpper, wholeData);
        if (xUpper - xLower < kWidgetTolerance) {
            // A span under 0.0001 is widened to 10 units.
            xUpper = xLower + 10.0;
        }
        SetAxis(QwtPlot::xBottom, xLower, xUpper);
        UpdateSlider(xLower, xUpper);
    }
    // A visible time line is re-placed so it spans the new Y range.
    if (timeLine.isVisible()) {
        UpdateTimeLine(timeLinePoints[0].x());
    }
    plot->replot();
}

void PlotWidget::GetYAxisRange(double& min, double& max) const
{
    const PlotSetting& s = canvasData.setting;
    const double inf = std::numeric_limits<double>::infinity();
    double lowest = inf;
    double highest = -inf;
    for (const CurveLine& line : lines) {
        const PlotLineStore::Bounds b = line.store->GetBounds();
        if (b.valid) {
            lowest = std::min(lowest, b.minY);
            highest = std::max(highest, b.maxY);
        }
    }
    for (const PlotCurve* copy : bakCurves) {
        const QRectF r = copy->boundingRect();
        // Copies with no samples or a rect of negative size add nothing.
        if (copy->dataSize() > 0 && r.width() >= 0.0 && r.height() >= 0.0) {
            lowest = std::min(lowest, r.top());
            highest = std::max(highest, r.top() + r.height());
        }
    }
    // With no data at all both bounds fall back to 0.
    if (lowest == inf) {
        lowest = 0.0;
    }
    if (highest == -inf) {
        highest = 0.0;
    }
    // Auto ends are padded by margin. If the result is inverted, the fixed end is kept and the
    // other moves one unit away. For example, a fixed minimum of 5 and an auto maximum of 3 plus
    // margin gives 6. When both ends are fixed the pair is left as set.
    min = s.isYMinAuto ? lowest - margin : s.yMin;
    max = s.isYMaxAuto ? highest + margin : s.yMax;
    if (max <= min) {
        if (!s.isYMinAuto) {
            max = min + 1;
        } else if (!s.isYMaxAuto) {
            min = max - 1;
        }
    }
}

void PlotWidget::GetXAxisRange(double& min, double& max, bool wholeData) const
{
    const PlotSetting& s = canvasData.setting;
    const double inf = std::numeric_limits<double>::infinity();
    double oldest = inf;
    double newest = -inf;
    for (const CurveLine& line : lines) {
        const PlotLineStore::Bounds b = line.store->GetBounds();
        if (b.valid) {
            oldest = std::min(oldest, b.minX);
            newest = std::max(newest, b.maxX);
        }
    }
    for (const PlotCurve* copy : bakCurves) {
        const QRectF r = copy->boundingRect();
        if (copy->dataSize() > 0 && r.width() >= 0.0 && r.height() >= 0.0) {
            oldest = std::min(oldest, r.left());
            newest = std::max(newest, r.left() + r.width());
        }
    }
    if (oldest == inf) {
        oldest = 0.0;
    }
    if (newest == -inf) {
        newest = 0.0;
    }
    // Whole-data and auto modes span every sample. Otherwise the window ends at the newest x:
    // newest 100 with xRange 30 gives [70, 100], and newest 20 gives -10, so the range becomes [0,
    // 30].
    if (wholeData || s.isXRangeAuto) {
        min = oldest;
        max = newest;
    } else {
        max = newest;
        min = newest - s.xRange;
        if (min < 0) {
            min = 0;
            max = s.xRange;
        }
    }
    // A single sample gives the range [x - margin, x].
    if (max <= min) {
        min = max - margin;
    }
}

void PlotWidget::SlotLoopBegin(int32_t index)
{
    if (index < 0 || index >= lines.size() || index >= curves.size() || plot == nullptr) {
        return;
    }
    // An older copy at this index is deleted, so each index has at most one copy.
    RemoveBakCurve(index);
    // The live curve stays attached and keeps drawing the finished loop as the copy. A new curve
    // with the same color and name takes a fresh store.
    PlotCurve* copy = curves[index];
    bakCurves.insert(index, copy);
    lines[index].store = std::make_shared<PlotLineStore>();
    auto* curve = new PlotCurve;
    curve->setPen(CurvePen(copy->pen().color()));
    curve->SetName(copy->GetName());
    curve->SetDecimation(IsTimeSeries());
    SetCurveStore(curve, lines[index].store);
    curve->attach(plot);
    curves[index] = curve;
    plot->replot();
}

void PlotWidget::RemoveBakCurve(int index)
{
    // take removes the key and returns nullptr when there is none.
    PlotCurve* copy = bakCurves.take(index);
    if (copy != nullptr) {
        copy->detach();
        delete copy;
    }
}

void PlotWidget::SlotClearCurveData(int32_t index)
{
    if (plot == nullptr || index < 0 || index >= lines.size() || index >= curves.size() || curves[index] == nullptr) {
        return;
    }
    RemoveBakCurve(index);
    // Unlike StartDrawCurve, the fresh empty store is handed to the curve at once, so the line
    // disappears on this replot.
    lines[index].store = std::make_shared<PlotLineStore>();
    SetCurveStore(curves[index], lines[index].store);
    plot->replot();
}

void PlotWidget::SlotRemoveItem(int32_t index)
{
    if (index < 0 || index >= curves.size() || curves[index] == nullptr || plot == nullptr || axisWidget == nullptr) {
        return;
    }
    // This index's copy is removed first, so re-keying below cannot make two copies collide.
    RemoveBakCurve(index);
    PlotCurve* curve = curves[index];
    curve->detach();
    plot->replot();
    delete curve;
    curves.remove(index);
    if (index < lines.size()) {
        lines.remove(index);
    }
    // The axis widget renumbers its items to match the shrunk vectors.
    axisWidget->UpdateItemsIndex();
    QMap<int, PlotCurve*> moved;
    for (auto it = bakCurves.constBegin(); it != bakCurves.constEnd(); ++it) {
        // Copies above the removed index shift down by one: removing 1 with copies at 0 and 2
        // leaves copies at 0 and 1.
        moved.insert(it.key() > index ? it.key() - 1 : it.key(), it.value());
    }
    bakCurves = moved;
}

}  // namespace tarnview
