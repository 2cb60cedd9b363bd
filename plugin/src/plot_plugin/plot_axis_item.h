#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_AXIS_ITEM_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_AXIS_ITEM_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include "plot_plugin/plot_layout_data.h"

class QCloseEvent;
class QColorDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnview {

class PlotEditLabel;
class PlotItemView;
class PlotModel;
class PlotRecord;

// The colour dialog of a curve line: a colour picker with "Reset", "Cancel" and
// "Confirm". Application modal, deleted when closed. GUI thread.
class PlotColorWidget : public QDialog {
    Q_OBJECT

public:
    PlotColorWidget(const QColor& color, QWidget* parent);
    void InitUi();

    QColorDialog* GetPicker() const { return picker; }

signals:
    // The user confirmed a colour other than the one the dialog opened with.
    void SignalSelectedColor(const QColor& color);
    // The dialog is closing (by any of its buttons or the window's close button).
    void SignalCloseWin();

public slots:
    void OnResetBtnClicked();
    void OnConfirmBtnClicked();
    void OnColorChanged(const QColor& color);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QColor initialColor;
    QColor selectedColor;  // invalid until the picker's colour changes
    QColorDialog* picker = nullptr;
};

// One curve line of a plot's axis panel: a colour swatch, the field label in which the Y
// field is typed or picked, an element editor shown for arrays, a warning icon and a
// remove button. The line selects its field (and, in "msg path" mode, the X field) in the
// axis panel's shared record, turns each message of the Y topic into one point - (time,
// value) or (X, Y) - and hands the points of each second to the plot.
//
// Field texts: a tree path (/topic/objects/position/x) or an element text, the tree path
// of an array field or of a field inside an array followed by "." and the element index
// (/topic/objects/position/x.2). The topic of a text is the root of its field tree (topic
// names may have several elements); its key is the path after the topic.
//
// Everything runs on the GUI thread; the shared record's subscriber calls SlotUpdateCurve
// directly after it stored a message.
class PlotAxisItem : public QWidget {
    Q_OBJECT

public:
    // The points a line keeps before they are handed over (while the plot is hidden no
    // hand-over happens): the last hour, at most this many.
    static constexpr double kBufferSeconds = 3600.0;
    static constexpr int kBufferPoints = 4000000;

    PlotAxisItem(const QString& name, const QColor& color, PlotModel& model, QWidget* parent);
    ~PlotAxisItem() override;

    // Builds the row; record is the axis panel's shared record (may be null: the line then
    // never subscribes anything and makes no points).
    void InitUi(PlotRecord* record);
    // Takes back every field the line selected in the shared record and forgets the record
    // (the line is being removed; the record may end before the line is deleted).
    void DetachRecord();

    void SetCurveIndex(int index) { curveIndex = index; }
    int GetCurveIndex() const { return curveIndex; }
    bool HasNewPoint() const { return hasNewPoint; }

    void SetIsMsgPath(bool on);
    void SwitchXAxis(bool isMsgPath, bool clear);
    void SetXFieldName(const QString& xField);
    void StartCurveTimer(bool on);
    void OnPlotVisibleChanged(bool visible);
    void ResetCurve();
    void SetCurveInfoFromCfg(const AxisData& axisData, const AxisLineData& lineData);
    void SetCurveColor(const QColor& color);
    void SetEditFocus();
    void SetYFieldName(const QString& yField);

    // The text rules of field texts.
    bool IsArray(const QString& text) const;
    QString GetFieldKey(const QString& text) const;
    int GetArrayIndex(const QString& text) const;
    bool IsValidFieldName(const QString& text);

    // Widget side.
    void ShowItemView(bool update);
    void ShowExternItemView(bool update);
    void ShowExternLabel(const QStringList& items);
    void ShowWarningLabel(bool show);
    void ShowColorWidget();
    void InitColorWidget();

    // State, for the axis panel and tests.
    QColor GetColor() const { return color; }
    const QString& GetXField() const { return xField; }
    const QString& GetYField() const { return yField; }
    const QStringList& GetElementList() const { return elementList; }
    const std::string& GetXArrayKey() const { return xArrayKey; }
    const std::string& GetYArrayKey() const { return yArrayKey; }
    bool IsMsgPath() const { return isMsgPath; }
    bool IsElementPending() const { return elementPending; }
    int BufferedPoints() const { return pointBuffer.size(); }
    bool IsSending() const { return sendTimer.isActive(); }
    bool IsCheckingFrequency() const { return freqTimer.isActive(); }
    PlotEditLabel* GetFieldLabel() const { return fieldLabel; }
    PlotEditLabel* GetElementEditor() const { return elementEditor; }
    PlotItemView* GetFieldList() const { return fieldList; }
    PlotItemView* GetElementItemList() const { return elementItemList; }
    QLabel* GetSwatch() const { return swatch; }
    QLabel* GetWarningIcon() const { return warningLabel; }
    QPushButton* GetRemoveButton() const { return removeButton; }
    PlotColorWidget* GetColorWidget() const { return colorWidget; }
    // Buffers one point as a message of the Y topic does once its values are read.
    void BufferPoint(double time, const QPointF& point);

signals:
    void SignalColorChanged(int index, const QColor& color);
    void SignalRemoveItem();
    void SignalUpdateCurve(int index, const QVector<QPointF>& point, const QVector<double>& timeStamps);
    void SignalStartDrawCurve(int index, const tarnview::AxisLineData& lineData);
    void SignalClearCurveData(int index);
    void SignalSelectArray();
    void SignalLoopBegin(int index);
    void SignalSetCurveName(int index, const QString& curveName);

public slots:
    void SlotUpdateCurve(const QString& topic);
    void SlotSendPoints();
    void SlotEditFinished(const QString& text);
    void SlotEditFinishedExtern(const QString& text);
    void SlotItemClicked(int index, const QString& text);
    void SlotItemClickedExtern(int index, const QString& text);
    void SlotCheckFrequency();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using SelectionMap = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

    void InitItemView();
    void InitTimer();
    void SetSelectField(const QString& yFieldText, bool force);
    void UpdateCurve(const QString& yFieldText, const QString& yFieldType);
    void ShowArrayItems(const std::string& arrayName, const SelectionMap& selection);
    void ShowWarning();
    void StartUpdateCurve();
    void StopUpdateCurve();
    void StartFreqTimer(bool on);
    bool GetCurvePointTimestamp(double& time, double& x, double& y);
    bool GetCurvePointMsgPath(double& x, double& y);
    bool GetCurvePointMsgPathArray(double& x, double& y);
    bool GetCurvePointMsgPathKey(double& x, double& y);
    // The value of a plain field in the shared record's key-value data; false when the
    // topic's last message did not carry it.
    bool ReadKeyValue(const std::string& topicName, const QString& field, double& value) const;
    bool ReadArrayValue(const std::string& key, double& value) const;
    // Hands the map to the shared record and takes back what the line selected before.
    void SelectInRecord(const SelectionMap& selection);
    void ReleaseRecordSelection();
    // Drops points beyond the buffer's limits.
    void TrimBuffer(bool exact);
    void ClearBuffers();

    QString name;
    QColor color;
    PlotModel& model;
    QTimer sendTimer;
    QTimer freqTimer;
    PlotRecord* record = nullptr;  // the axis panel's, not owned
    // Looks at an array's elements; a fresh one per look-up, so that each look-up follows
    // its own array.
    std::unique_ptr<PlotRecord> ownRecord;
    QVector<QPointF> pointBuffer;
    QVector<double> timeBuffer;
    bool isMsgPath = false;
    bool elementPending = false;
    int curveIndex = 0;
    QString xField;
    QString yField;
    QStringList elementList {QString()};
    std::string xArrayKey;
    std::string yArrayKey;
    std::string yArrayName;
    // The topics the X and Y fields were subscribed under.
    std::string xTopicName;
    std::string yTopicName;
    bool hasNewPoint = false;
    double lastTime = 0.0;
    // What the line has selected in the shared record (topic -> field names).
    std::map<std::string, std::vector<std::string>> recordSelection;
    // The array elements the line has captured in the shared record.
    std::vector<std::string> recordCaptures;

    // Child widgets (Qt children, except the colour dialog, which deletes itself).
    QLabel* swatch = nullptr;
    QPointer<PlotColorWidget> colorWidget;
    PlotEditLabel* fieldLabel = nullptr;
    QLineEdit* fieldEdit = nullptr;
    PlotItemView* fieldList = nullptr;
    PlotEditLabel* elementEditor = nullptr;
    QLineEdit* elementEdit = nullptr;
    PlotItemView* elementItemList = nullptr;
    QLabel* warningLabel = nullptr;
    QPushButton* removeButton = nullptr;
};

}  // namespace tarnview

#endif
