#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_AXIS_WIDGET_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_AXIS_WIDGET_H

#include <cstdint>
#include <memory>
#include <string>

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include "plot_plugin/plot_layout_data.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tarnview {

class PlotAxisItem;
class PlotComboBox;
class PlotEditLabel;
class PlotItemView;
class PlotModel;
class PlotRecord;
class PlotTopicMsg;

// The axis panel of one plot, a frameless pop-up: the X axis ("timestamp" or "msg path"
// with its X field and, for a field in an array, the array item) and up to five curve
// lines. It keeps the plot's AxisData and reports the whole record after every change,
// forwards the curve signals of its lines to the plot widget, and checks in "msg path"
// mode every 1200 ms that the lines still receive points. The lines select their fields
// in the panel's line record; the X field record is used only to find the elements of an
// X array. GUI thread only.
class PlotAxisWidget : public QWidget {
    Q_OBJECT

public:
    PlotAxisWidget(PlotModel& model, QWidget* parent);
    ~PlotAxisWidget() override;

    void InitUi();
    // Restores the panel (mode, X field and lines) from a saved record.
    void SetAxisData(const AxisData& data);
    void OnPlotVisibleChanged(bool visible);
    // The curve index of the first line that had new points; -1 when none had.
    int GetUpdateIndex() const;
    // Gives the lines the curve indices 0, 1, 2 ... in display order.
    void UpdateItemsIndex();

    // State, for the plot widget and tests.
    const AxisData& GetAxisData() const { return axisData; }
    const QVector<PlotAxisItem*>& GetItems() const { return items; }
    PlotComboBox* GetComboBox() const { return comboBox; }
    PlotEditLabel* GetXFieldLabel() const { return xFieldLabel; }
    PlotEditLabel* GetArrayItemLabel() const { return arrayItemLabel; }
    PlotItemView* GetXFieldList() const { return xFieldList; }
    PlotItemView* GetArrayItemList() const { return arrayItemList; }
    QPushButton* GetAddLineButton() const { return addLineBtn; }
    QLabel* GetWarningLabel() const { return warningLabel; }
    const QStringList& GetArrayItems() const { return arrayItems; }
    PlotRecord& GetLineRecord() { return *lineRecord; }
    bool IsCheckingFrequency() const { return freqTimer.isActive(); }

    static const QStringList& LineColors();

signals:
    void SignalColorChanged(int32_t index, const QColor& color);
    void SignalAddLine(const QString& color);
    void SignalRemoveItem(int32_t index);
    void SignalUpdateCurve(int32_t index, const QVector<QPointF>& points, const QVector<double>& timeStamps);
    void SignalStartDrawCurve(int32_t index, const QString& curveName);
    void SignalAxisDataChanged(const tarnview::AxisData& axisData);
    void SignalResetPlotUi();
    void SignalClearCurveData(int32_t index);
    void SignalLoopBegin(int32_t index);
    void SignalSetCurveName(int32_t index, const QString& curveName);

public slots:
    void SlotAddLine();
    void SlotRemoveItem();
    void SlotColorChanged(int32_t index, const QColor& color);
    void SlotComboBoxTextChanged(const QString& text);
    void SlotItemClicked(int32_t index, const QString& text);
    void SlotItemClickedExtern(int32_t index, const QString& text);
    void SlotStartDrawCurve(int32_t index, const tarnview::AxisLineData& lineData);
    void SlotEditFinished(const QString& text);
    void SlotEditFinishedExtern(const QString& text);
    void SlotShowWarningLabel(bool hasWarning);
    void SlotCheckFrequency();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitLayout();
    void InitItemView();
    void InitFreqTimer();
    PlotAxisItem* CreateAxisItem(const QString& name, const QString& color);
    void UpdateAxisWidget();
    void UpdateRecord();
    void SetItemsXField(const QString& field);
    void ShowItemView(bool all);
    void ShowExternItemView(bool all);
    void ShowExternLabel(const QStringList& labelItems);
    void ShowArrayItems();
    void ShowWarning(bool warning);
    void ShowWarningLabel(bool show);
    void AdjustWidth();
    void UpdateAddLineBtnStatus();
    // The X field's node, looked up by its full name now (field trees are rebuilt whenever
    // a topic appears, which frees the nodes of the previous trees); null when unknown.
    PlotTopicMsg* XFieldNode();

    const int normalWidth = 306;
    const int msgPathWidth = 386;
    const int arrayWidth = 404;
    const int margin = 8;
    const int listOffset = 26;
    const int maxLines = 5;
    const int restoreDelay = 1500;

    QLabel* xLabel = nullptr;
    QPushButton* addLineBtn = nullptr;
    PlotComboBox* comboBox = nullptr;
    PlotEditLabel* xFieldLabel = nullptr;
    QLineEdit* xFieldEdit = nullptr;
    PlotItemView* xFieldList = nullptr;
    PlotEditLabel* arrayItemLabel = nullptr;
    QLineEdit* arrayItemEdit = nullptr;
    PlotItemView* arrayItemList = nullptr;
    QVBoxLayout* columnLayout = nullptr;
    QVector<PlotAxisItem*> items;
    QLabel* warningLabel = nullptr;
    QTimer freqTimer;
    std::unique_ptr<PlotRecord> lineRecord;
    // A fresh one per X field, so that each look-up follows its own array.
    std::unique_ptr<PlotRecord> xFieldRecord;
    PlotModel& model;
    AxisData axisData;
    // The full name of the X field's node; empty until an X field has been looked up.
    std::string xFieldNodeName;
    QStringList arrayItems;
    bool initialized = false;
};

}  // namespace tarnview

#endif
