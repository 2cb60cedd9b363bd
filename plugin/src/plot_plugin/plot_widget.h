#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_WIDGET_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_WIDGET_H

#include <cstdint>
#include <memory>

#include <QColor>
#include <QMap>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "plot_plugin/plot_canvas_parts.h"
#include "plot_plugin/plot_layout_data.h"

class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QWheelEvent;
class QwtPlot;

namespace tarnview {

class PlotAxisWidget;
class PlotDoubleSlider;
class PlotEditLabel;
class PlotLineStore;
class PlotModel;
class PlotMoreWidget;
class PlotSettingDialog;

// One plot of the plot panel: a title row (editable title; axis, settings and menu
// buttons), a Qwt plot with grid, scale draws, picker, magnifier, time line and restore
// button, and a range slider shown while the mouse is over it. It keeps its whole state in
// one PlotCanvasData and announces every X-axis action of a time-series plot, which the
// panel repeats on the other time-series plots. Each curve line's samples are kept for the
// last hour (and at most PlotLineStore::kMaxPoints); the axes follow the data unless the
// plot is zoomed or its slider held. GUI thread only.
class PlotWidget : public QWidget {
    Q_OBJECT

public:
    PlotWidget(PlotModel& model, QWidget* parent);
    ~PlotWidget() override;
    void InitUi();

    void SetPlotName(const QString& name);
    QString GetPlotName() const;
    QString GetPlotTitle() const;
    const PlotCanvasData& GetCanvasData() const { return canvasData; }
    void SetCanvasData(const PlotCanvasData& data);
    void SetVerifyName(const QStringList& names);
    void HideWidgets();
    void HideAxisWidget();
    void HideMoreWidget();
    void SetSplitItemDisabled(bool disabled);
    void SetRemoveItemDisabled(bool disabled);
    // Whether the panel of this plot may still split (it holds fewer than eight plots).
    void SetSplitEnable(bool enable) { splitEnable = enable; }
    void SetMaximize(bool isMaximize);
    void OnPlotVisibleChanged(bool visible);
    void RestorePlot();
    void SaveXRange(const PlotSetting& setting);
    void SetSliderMoved(bool moved);
    void OnSliderMoved(bool isMax, double value);
    void ShowTimeLine(bool show);
    void RefreshTimeLine(double x);
    void Rescale(QWheelEvent* event);

    double GetCurrentXMin() const;
    double GetCurrentXMax() const;
    double GetCurrentYMin() const;
    double GetCurrentYMax() const;
    void UpdateSlider(double min, double max);
    void UpdateRestoreBtn();
    void ShowRestoreBtn(bool show);
    bool IsShowRestoreBtn() const;
    void UpdateTimeLine(double x);
    // Recomputes both axes from the data (the X axis only while the slider is free).
    void UpdateCurve(bool wholeData);
    // Sets an axis and brings the plot's scale divisions up to date at once, so that the
    // current bounds read back what was set.
    void SetAxis(int axisId, double lower, double upper);

    // Parts, for the panel and for tests.
    QwtPlot* GetPlot() const { return plot; }
    PlotMagnifier* GetMagnifier() const { return magnifier; }
    PlotPicker* GetPicker() const { return picker; }
    const PlotTimeLine& GetTimeLine() const { return timeLine; }
    const QVector<PlotCurve*>& GetCurves() const { return curves; }
    const QMap<int, PlotCurve*>& GetBakCurves() const { return bakCurves; }
    // The samples of a line; null for an index out of range.
    const PlotLineStore* GetLine(int index) const;
    QPushButton* GetRestoreButton() const { return restoreBtn; }
    QPushButton* GetAxisButton() const { return axisBtn; }
    QPushButton* GetMoreButton() const { return moreBtn; }
    PlotDoubleSlider* GetSlider() const { return slider; }
    QStackedWidget* GetSliderStack() const { return sliderStack; }
    PlotMoreWidget* GetMoreWidget() const { return moreWidget; }
    PlotAxisWidget* GetAxisWidget() const { return axisWidget; }
    PlotSettingDialog* GetSettingDialog() const { return settingDialog; }
    PlotEditLabel* GetTitleLabel() const { return titleLabel; }
    bool IsMouseInside() const { return mouseInside; }

signals:
    void SignalRemovePlot();
    void SignalMaximize(bool isMaximize);
    void SignalSplit(Qt::Orientation orientation);
    void SignalSliderMinValueChanged(double value);
    void SignalSliderMaxValueChanged(double value);
    void SignalTimeLineMoved(double posX);
    void SignalHideTimeLine();
    void SignalEditFinished();
    void SignalHideTemplateWidget();
    void SignalRescale(QWheelEvent* event);
    void SignalRestoreBtnClicked();
    void SignalTitleChanged();
    void SignalSaveXRange(const PlotSetting& setting);
    void SignalSetSliderMoved(bool isSliderMoved, bool isMsgPath);
    void SignalConfigChanged();

public slots:
    void SlotAxisBtnClicked(bool isChecked);
    void SlotSetupBtnClicked();
    void SlotMoreBtnClicked(bool isChecked);
    void SlotColorChanged(int32_t index, const QColor& color);
    void SlotAddLine(const QString& color);
    void SlotRemoveItem(int32_t index);
    void SlotSliderMinValueChanged(double value);
    void SlotSliderMaxValueChanged(double value);
    void SlotSetSliderMoved(bool isSliderMoved);
    void SlotRangeChanged(double min, double max);
    void SlotUpdateCurve(int32_t index, const QVector<QPointF>& points, const QVector<double>& timeStamps);
    void SlotStartDrawCurve(int32_t index, const QString& curveName);
    void SlotSaveSetting(const PlotSetting& setting, bool isInit);
    void SlotRestoreBtnClicked();
    void SlotRescaled(QWheelEvent* event);
    void SlotAxisDataChanged(const AxisData& axisData);
    void SlotMaximize(bool isMaximize);
    void SlotEditFinished(const QString& text);
    void SlotResetPlotUi();
    void SlotClearCurveData(int32_t index);
    void SlotLoopBegin(int32_t index);
    void SlotSetCurveName(int32_t index, const QString& curveName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The samples of one curve line. A line that starts over gets a new store; the
    // curve keeps showing the old one until its next update.
    struct CurveLine {
        std::shared_ptr<PlotLineStore> store;
        bool capWarned = false;
    };

    void InitPlot();
    void InitCanvas();
    void InitRestoreBtn();
    void InitTitleLabel();
    void InitButtons();
    void InitSlider();
    void InitLayout();
    void InitAxisWidget();
    void InitMoreWidget();
    void InitSettingDialog();
    void InitTimeLine();
    void SaveSetting(const PlotSetting& setting);
    void SliderValueChanged(bool isMax, double value);
    void SliderMinValueChanged(double value);
    void SliderMaxValueChanged(double value);
    void CheckPlotWinSize(const QSize& size);
    void UpdatePlotWidget();
    bool IsTimeSeries() const { return !canvasData.axisData.isMsgPath; }
    void ApplyDecimation();

    void UpdateDataVectors(int index, const QVector<QPointF>& points, const QVector<double>& timeStamps);
    void RemoveBakCurve(int index);
    void GetXAxisRange(double& min, double& max, bool wholeData) const;
    void GetYAxisRange(double& min, double& max) const;
    void SetCurveStore(PlotCurve* curve, const std::shared_ptr<PlotLineStore>& store);

    const int buttonSize = 24;
    const int minimumWidth = 200;
    const int minimumHeight = 182;
    const int popupOffsetX = 22;
    const int popupOffsetY = 30;
    const int margin = 1;
    QwtPlot* plot = nullptr;
    PlotMagnifier* magnifier = nullptr;
    PlotPicker* picker = nullptr;
    PlotTimeLine timeLine;
    // Draws the time line over the canvas (a Qt child of the canvas).
    PlotTimeLineOverlay* timeLineOverlay = nullptr;
    QPointF timeLinePoints[2];
    QVector<PlotCurve*> curves;
    QMap<int, PlotCurve*> bakCurves;
    QVector<CurveLine> lines;
    PlotModel& model;
    bool mouseInside = false;
    bool splitEnable = true;
    QPushButton* axisBtn = nullptr;
    QPushButton* setupBtn = nullptr;
    QPushButton* moreBtn = nullptr;
    QPushButton* restoreBtn = nullptr;
    PlotEditLabel* titleLabel = nullptr;
    PlotAxisWidget* axisWidget = nullptr;
    PlotSettingDialog* settingDialog = nullptr;
    PlotMoreWidget* moreWidget = nullptr;
    PlotDoubleSlider* slider = nullptr;
    PlotCanvasData canvasData;
    QHBoxLayout* sliderLayout = nullptr;
    QStackedWidget* sliderStack = nullptr;
};

}  // namespace tarnview

#endif
