/*
 * Implements one curve row of a plot panel: a colour swatch, an editable field name with a
 * drop-down of known fields, a second editor for choosing an array element, a warning icon and a
 * remove button. Choosing a field becomes a selection of topic fields held in a shared PlotRecord.
 * Each message on the Y topic yields a point read from that record, buffered with its time and
 * handed out once a second through SignalUpdateCurve. A second timer re-subscribes restored fields
 * whose topic has become known, and shows the warning when no point arrived. PlotColorWidget is
 * the modal colour picker the swatch opens.
 */
#include "plot_plugin/plot_axis_item.h"

#include <algorithm>
#include <limits>

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/logger.h"
#include "common/utils.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_record.h"
#include "plot_plugin/plot_warn_edit.h"

namespace tarnview {

namespace {

// Time going back by more than this (the single-precision 0.0001, widened) starts a new loop.
constexpr double kLoopTolerance = -9.999999747378752e-05;
// Pixels from the editor's top to where its pop-up list starts. kRowPitch is the row height used
// to count how many list rows fit on the screen below.
constexpr int kListOffset = 26;
constexpr int kRowPitch = 30;
// While nothing is handed over the buffer may exceed its limits by this much before the
// oldest points are dropped in one go; the hand-over itself keeps the limits exactly.
constexpr int kBufferPointSlack = PlotAxisItem::kBufferPoints / 8;
// Time slack, in seconds, added to kBufferSeconds in the same way the point slack is added to
// kBufferPoints.
constexpr double kBufferSecondSlack = 60.0;

const char* const kWarningTip =
    "Please fill the Playback Settings\nand select at least 1 object from\nthe Event list";

double ToNumber(const std::string& text)
{
    // Converts a stored field text to a double; the type name and module are passed along to the
    // converter.
    return Tarn::UtilsFunctions::StringToNumber<double>(text, "double", kPlotModule);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// PlotColorWidget

PlotColorWidget::PlotColorWidget(const QColor& color, QWidget* parent) : QDialog(parent), initialColor(color) {}

void PlotColorWidget::InitUi()
{
    setWindowTitle("PlotColorWidget");
    // ApplicationModal blocks input to other windows. With WA_DeleteOnClose, any close (Cancel,
    // Confirm or the window button) deletes the dialog, so PlotAxisItem drops its pointer on
    // SignalCloseWin.
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    picker = new QColorDialog(this);
    // Empty window flags make the colour dialog a child widget embedded here rather than its own
    // window, and NoButtons leaves the buttons to this dialog.
    picker->setWindowFlags(Qt::WindowFlags());
    picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    picker->setCurrentColor(initialColor);
    auto* reset = new QPushButton("Reset", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* confirm = new QPushButton("Confirm", this);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(reset);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picker);
    layout->addLayout(buttons);
    connect(reset, &QPushButton::clicked, this, &PlotColorWidget::OnResetBtnClicked);
    connect(cancel, &QPushButton::clicked, this, &PlotColorWidget::close);
    connect(confirm, &QPushButton::clicked, this, &PlotColorWidget::OnConfirmBtnClicked);
    connect(picker, &QColorDialog::currentColorChanged, this, &PlotColorWidget::OnColorChanged);
}

void PlotColorWidget::OnResetBtnClicked()
{
    if (picker != nullptr) {
        picker->setCurrentColor(initialColor);
    }
}

void PlotColorWidget::OnConfirmBtnClicked()
{
    // selectedColor starts invalid, so Confirm without any colour change just closes. After Reset
    // it holds the initial colour whenever the reset changed the picker's colour.
    if (selectedColor.isValid()) {
        emit SignalSelectedColor(selectedColor);
    }
    close();
}

void PlotColorWidget::OnColorChanged(const QColor& value)
{
    selectedColor = value;
}

void PlotColorWidget::closeEvent(QCloseEvent* event)
{
    // Sent on every close, Confirm included, so the owner forgets its pointer before the dialog
    // deletes itself.
    emit SignalCloseWin();
    // A plain widget's close: the dialog's own reject handling does not run.
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------
// PlotAxisItem: construction and the row

PlotAxisItem::PlotAxisItem(const QString& name, const QColor& color, PlotModel& model, QWidget* parent)
    : QWidget(parent), name(name), color(color), model(model)
{
}

PlotAxisItem::~PlotAxisItem()
{
    // Gives back the fields held in the shared record. The colour dialog has no parent, so it is
    // deleted explicitly.
    ReleaseRecordSelection();
    if (colorWidget != nullptr) {
        colorWidget->deleteLater();
    }
}

// sharedRecord may be null; then no field is selected and no point is read. The field and element
// edits are filtered here, so clicks and show events open their pop-up lists.
void PlotAxisItem::InitUi(PlotRecord* sharedRecord)
{
    setObjectName("axisItem");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(24);

    swatch = new QLabel(this);
    swatch->setFixedSize(16, 16);
    swatch->setStyleSheet(QString("QLabel{background-color:%1;}").arg(color.name()));
    swatch->installEventFilter(this);

    fieldLabel = new PlotEditLabel(name, false, this);
    fieldLabel->InitUi();
    fieldEdit = fieldLabel->GetEdit();
    fieldEdit->installEventFilter(this);
    connect(fieldLabel, &PlotEditLabel::SignalEditFinished, this, &PlotAxisItem::SlotEditFinished);

    elementEditor = new PlotEditLabel(QString(), false, this);
    elementEditor->InitUi();
    elementEditor->hide();
    elementEdit = elementEditor->GetEdit();
    elementEdit->installEventFilter(this);
    connect(elementEditor, &PlotEditLabel::SignalEditFinished, this, &PlotAxisItem::SlotEditFinishedExtern);

    warningLabel = new QLabel(this);
    warningLabel->setObjectName("warningLabel");
    warningLabel->setFixedSize(16, 16);
    warningLabel->setToolTip(kWarningTip);
    // The icon starts hidden; SlotCheckFrequency and ShowWarning show it later.
    ShowWarningLabel(false);

    removeButton = new QPushButton(this);
    removeButton->setObjectName("removeBtn");
    removeButton->setFixedSize(24, 24);
    connect(removeButton, &QPushButton::clicked, this, [this] { emit SignalRemoveItem(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(swatch);
    layout->addWidget(fieldLabel);
    layout->addWidget(elementEditor);
    layout->addWidget(warningLabel);
    layout->addWidget(removeButton);

    InitTimer();
    InitItemView();
    LoadPlotStyleSheet(":/plotqrc/assets/qss/plot_axis_widget.qss", this);

    if (name.isEmpty()) {
        // A row created without a name opens straight into editing.
        fieldLabel->ShowEdit();
    }
    if (sharedRecord != nullptr) {
        record = sharedRecord;
        // Every topic the subscriber reports reaches SlotUpdateCurve, which keeps only the Y
        // topic.
        connect(&record->Subscriber(), &PlotSubscriber::SignalUpdateData, this, &PlotAxisItem::SlotUpdateCurve);
    }
}

void PlotAxisItem::InitTimer()
{
    // sendTimer hands out buffered points every second and is started by UpdateCurve. freqTimer
    // checks every 1.2 seconds whether points arrived and runs from the start.
    sendTimer.setInterval(1000);
    freqTimer.setInterval(1200);
    connect(&sendTimer, &QTimer::timeout, this, &PlotAxisItem::SlotSendPoints);
    connect(&freqTimer, &QTimer::timeout, this, &PlotAxisItem::SlotCheckFrequency);
    freqTimer.start();
}

void PlotAxisItem::InitItemView()
{
    // Builds the same pop-up list for the field edit and the element edit; only the click and show
    // slots differ. Assigning through the reference stores each new list in fieldList or
    // elementItemList.
    struct Wiring {
        PlotItemView*& list;
        QLineEdit* edit;
        PlotEditLabel* label;
        void (PlotAxisItem::*clicked)(int, const QString&);
        void (PlotAxisItem::*show)(bool);
    };
    for (const Wiring& wiring :
         {Wiring {fieldList, fieldEdit, fieldLabel, &PlotAxisItem::SlotItemClicked, &PlotAxisItem::ShowItemView},
          Wiring {elementItemList, elementEdit, elementEditor, &PlotAxisItem::SlotItemClickedExtern,
                  &PlotAxisItem::ShowExternItemView}}) {
        PlotItemView* list = new PlotItemView(QStringList(), wiring.edit);
        list->InitUi(wiring.edit);
        list->hide();
        wiring.list = list;
        QLineEdit* edit = wiring.edit;
        // The lambdas copy these pointers because the Wiring values exist only for the loop.
        PlotEditLabel* label = wiring.label;
        connect(list, &PlotItemView::SignalItemClicked, this, wiring.clicked);
        const auto show = wiring.show;
        // After the list updates it is re-placed without refilling its contents.
        connect(list, &PlotItemView::SignalUpdateFinished, this, [this, show] { (this->*show)(false); });
        connect(edit, &QLineEdit::textChanged, list, &PlotItemView::SlotLineEditTextChanged);
        // Empty text leaves the editor open.
        connect(list, &PlotItemView::SignalShowLabel, this, [edit, label] {
            if (!edit->text().isEmpty()) {
                label->ShowLabel();
            }
        });
        connect(list, &PlotItemView::SignalEditFinished, this, [edit, label] {
            if (!edit->text().isEmpty()) {
                label->EditFinished();
            }
        });
    }
}

void PlotAxisItem::DetachRecord()
{
    // The selection is released before the pointer is dropped because releasing needs the record.
    // Afterwards no points are read, both timers are stopped and the buffers are empty.
    ReleaseRecordSelection();
    if (record != nullptr) {
        disconnect(&record->Subscriber(), nullptr, this, nullptr);
    }
    record = nullptr;
    sendTimer.stop();
    freqTimer.stop();
    ClearBuffers();
}

// ---------------------------------------------------------------------------------------
// Events and pop-up lists

bool PlotAxisItem::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == swatch && type == QEvent::MouseButtonPress) {
        ShowColorWidget();
    } else if (watched == fieldEdit && fieldEdit != nullptr) {
        if (type == QEvent::MouseButtonPress) {
            ShowItemView(true);
        } else if (type == QEvent::Show) {
            if (warningLabel != nullptr) {
                warningLabel->hide();
            }
            // ShowItemView returns early unless the edit has focus, so opening the list is
            // deferred by 10 ms. The warning icon hides while editing.
            QTimer::singleShot(10, this, [this] { ShowItemView(true); });
        }
    } else if (watched == elementEdit && elementEdit != nullptr) {
        if (type == QEvent::MouseButtonPress || type == QEvent::Show) {
            ShowExternItemView(true);
        }
    }
    // Events are never consumed; they always pass on.
    return QWidget::eventFilter(watched, event);
}

// Places the list 26 pixels below the label in global coordinates and limits its visible rows to
// what fits below. For example, a 1080-pixel screen with the label at y 500 gives (1080-500-26)/30
// = 18 rows. When update is set, the list is refilled from all model fields and textChanged is
// re-emitted, so it filters by the typed text.
void PlotAxisItem::ShowItemView(bool update)
{
    if (fieldList == nullptr || fieldLabel == nullptr || fieldEdit == nullptr || !fieldEdit->hasFocus()) {
        return;
    }
    const QPoint global = mapToGlobal(fieldLabel->pos());
    fieldList->move(global + QPoint(0, kListOffset));
    fieldList->setFixedWidth(fieldEdit->width());
    if (update) {
        fieldList->UpdateView(model.GetAllFields(), false);
    }
    fieldList->SetMaxVisibleItems((QApplication::desktop()->height() - global.y() - kListOffset) / kRowPitch);
    fieldList->show();
    if (update && !fieldEdit->text().isEmpty()) {
        emit fieldEdit->textChanged(fieldEdit->text());
    }
}

// The element list is never refilled here; ShowExternLabel fills it with the collected elements.
void PlotAxisItem::ShowExternItemView(bool update)
{
    if (elementItemList == nullptr || elementEditor == nullptr || elementEdit == nullptr || !elementEdit->hasFocus()) {
        return;
    }
    const QPoint global = mapToGlobal(elementEditor->pos());
    elementItemList->move(global + QPoint(0, kListOffset));
    elementItemList->setFixedWidth(elementEditor->width());
    elementItemList->SetMaxVisibleItems((QApplication::desktop()->height() - global.y() - kListOffset) / kRowPitch);
    elementItemList->show();
    if (update && !elementEdit->text().isEmpty()) {
        emit elementEdit->textChanged(elementEdit->text());
    }
}

void PlotAxisItem::SlotItemClicked(int /*index*/, const QString& text)
{
    if (fieldEdit == nullptr || text.isEmpty()) {
        return;
    }
    // textChanged is disconnected while the chosen text is set, so the list does not refilter to
    // the choice. Then the label finishes the edit.
    disconnect(fieldEdit, &QLineEdit::textChanged, fieldList, &PlotItemView::SlotLineEditTextChanged);
    fieldEdit->setText(text);
    connect(fieldEdit, &QLineEdit::textChanged, fieldList, &PlotItemView::SlotLineEditTextChanged);
    fieldLabel->EditFinished();
}

void PlotAxisItem::SlotItemClickedExtern(int /*index*/, const QString& text)
{
    if (elementEdit == nullptr || text.isEmpty()) {
        return;
    }
    disconnect(elementEdit, &QLineEdit::textChanged, elementItemList, &PlotItemView::SlotLineEditTextChanged);
    elementEdit->setText(text);
    connect(elementEdit, &QLineEdit::textChanged, elementItemList, &PlotItemView::SlotLineEditTextChanged);
    elementEditor->EditFinished();
}

void PlotAxisItem::ShowExternLabel(const QStringList& items)
{
    if (elementEditor == nullptr || elementItemList == nullptr || fieldLabel == nullptr) {
        return;
    }
    // Shown first, so that the cleared edit can take the focus.
    elementEditor->show();
    elementEditor->ClearWarning();
    elementItemList->UpdateView(items, false);
    // The field title is locked while an element is chosen; SlotEditFinishedExtern restores
    // double-click editing.
    fieldLabel->SetEditPolicy(NoEdit);
}

void PlotAxisItem::ShowWarningLabel(bool show)
{
    if (warningLabel != nullptr) {
        // The icon never shows while the element list is still being collected.
        warningLabel->setVisible(show && !elementPending);
    }
}

void PlotAxisItem::ShowColorWidget()
{
    if (colorWidget == nullptr) {
        InitColorWidget();
    }
    colorWidget->show();
}

void PlotAxisItem::InitColorWidget()
{
    // Without a parent the dialog is a top-level window. A confirmed colour is stored and reported
    // with curveIndex, but the swatch changes only through SetCurveColor.
    colorWidget = new PlotColorWidget(color, nullptr);
    colorWidget->InitUi();
    connect(colorWidget, &PlotColorWidget::SignalSelectedColor, this, [this](const QColor& selected) {
        color = selected;
        emit SignalColorChanged(curveIndex, selected);
    });
    connect(colorWidget, &PlotColorWidget::SignalCloseWin, this, [this] { colorWidget = nullptr; });
}

void PlotAxisItem::SetCurveColor(const QColor& value)
{
    if (swatch != nullptr) {
        // rgba keeps the alpha, which color.name() in InitUi leaves out.
        swatch->setStyleSheet(QString("QLabel{background-color:rgba(%1,%2,%3,%4);}")
                                  .arg(value.red())
                                  .arg(value.green())
                                  .arg(value.blue())
                                  .arg(value.alpha()));
    }
    color = value;
}

void PlotAxisItem::SetEditFocus()
{
    if (fieldEdit != nullptr) {
        fieldEdit->setFocus(Qt::OtherFocusReason);
    }
}

// ---------------------------------------------------------------------------------------
// Field texts

bool PlotAxisItem::IsArray(const QString& text) const
{
    // A '.' at index 1 or later marks an array element, so "a/b.3" is an element and ".x" is not.
    return text.indexOf('.', 1) >= 1;
}

QString PlotAxisItem::GetFieldKey(const QString& text) const
{
    // Strips the topic prefix. The text comes back whole when the topic is empty, not shorter than
    // the text, or not its prefix.
    const QString topic = QString::fromStdString(PlotGlobal::GetTopic(text));
    if (topic.isEmpty() || topic.size() >= text.size() || !text.startsWith(topic)) {
        return text;
    }
    return text.mid(topic.size());
}

int PlotAxisItem::GetArrayIndex(const QString& text) const
{
    // For "a/b.12x" the dot is at 3 and the digits "12" give 12. "a/b.x" has no digits, so toUInt
    // fails and the result is -1; so does a value above the int range.
    const int dot = text.indexOf('.', 1);
    if (dot < 1) {
        return -1;
    }
    int end = dot + 1;
    while (end < text.size() && text[end].isDigit()) {
        ++end;
    }
    bool ok = false;
    const uint value = text.mid(dot + 1, end - dot - 1).toUInt(&ok);
    return ok && value <= static_cast<uint>(std::numeric_limits<int>::max()) ? static_cast<int>(value) : -1;
}

bool PlotAxisItem::IsValidFieldName(const QString& text)
{
    return model.GetTopicMsg(PlotGlobal::GetFieldName(text)) != nullptr;
}

void PlotAxisItem::SetYFieldName(const QString& value)
{
    if (value != yField) {
        yField = value;
    }
}

// ---------------------------------------------------------------------------------------
// Choosing the field

void PlotAxisItem::SlotEditFinished(const QString& text)
{
    PlotTopicMsg* node = model.GetTopicMsg(text.toStdString());
    if (node == nullptr) {
        ShowWarning();
        return;
    }
    fieldLabel->ShowWarning(false);
    const std::string parentArray = PlotGlobal::GetParentArrayName(*node);
    if (!node->GetArrayProperty() && parentArray.empty()) {
        fieldLabel->SetTitle(text, false);
        SetSelectField(text, false);
        return;
    }
    emit SignalSelectArray();
    const SelectionMap selection {
        {node->GetTopicName(), {{text.toStdString(), PlotGlobal::GetFieldType(*node)}}}};
    ShowArrayItems(node->GetArrayProperty() ? text.toStdString() : parentArray, selection);
}

void PlotAxisItem::ShowArrayItems(const std::string& arrayName, const SelectionMap& selection)
{
    if (arrayName.empty() || selection.empty()) {
        return;
    }
    // A private PlotRecord subscribes to the array for one second. Its table then fills the
    // element list, and that subscription is shut down. elementPending keeps the warning icon
    // hidden meanwhile.
    ownRecord = std::make_unique<PlotRecord>();
    ownRecord->UpdateSelectionDataFromDefinition(true, arrayName, selection);
    ownRecord->UpdateSelection("", "");
    elementPending = true;
    QTimer::singleShot(1000, this, [this] {
        if (ownRecord != nullptr) {
            PlotGlobal::GetArrayItems(ownRecord->DataHandler().GetPlotData().GetTableData(), elementList);
        }
        ShowExternLabel(elementList);
        elementPending = false;
        if (ownRecord != nullptr) {
            ownRecord->ShutdownSubscriber();
        }
    });
}

void PlotAxisItem::SlotEditFinishedExtern(const QString& text)
{
    if (elementEditor == nullptr || fieldLabel == nullptr) {
        return;
    }
    fieldLabel->SetEditPolicy(DoubleClickEdit);
    elementEditor->hide();
    // The element text is appended to the field title to form the full path. The title is updated
    // either way, but only an element from the collected list is selected; anything else, empty
    // text included, shows the warning.
    const QString full = fieldLabel->GetTitle() + text;
    fieldLabel->SetTitle(PlotGlobal::GetCurveName(full, model), false);
    if (!text.isEmpty() && elementList.contains(text)) {
        SetSelectField(full, false);
    } else {
        ShowWarning();
    }
}

// Y goes under its topic. X is added when it is set and known, either under its own topic or
// beside Y when both share one: X "/odom/x" with Y "/odom/y" gives a single "/odom" entry holding
// both. GetArrayNames fills the array keys. The curve restarts only when the Y text changes or
// force is set; otherwise only the selection is renewed.
void PlotAxisItem::SetSelectField(const QString& yFieldText, bool force)
{
    if (record == nullptr) {
        return;
    }
    const std::string yName = PlotGlobal::GetFieldName(yFieldText);
    PlotTopicMsg* node = model.GetTopicMsg(yName);
    if (node == nullptr) {
        return;
    }
    const std::string yTopic = PlotGlobal::GetTopic(yFieldText);
    yTopicName = yTopic;
    const std::string yType = PlotGlobal::GetFieldType(*node);
    const std::pair<std::string, std::string> yPair {yName, yType};
    SelectionMap selection {{yTopic, {yPair}}};
    yArrayName = PlotGlobal::GetArrayNames(yFieldText, yArrayKey, model);
    xArrayKey.clear();
    if (!xField.isEmpty() && IsValidFieldName(xField)) {
        const std::string xName = PlotGlobal::GetFieldName(xField);
        PlotTopicMsg* xNode = model.GetTopicMsg(xName);
        // xNode is non-null here because IsValidFieldName made the same lookup.
        const std::pair<std::string, std::string> xPair {xName, PlotGlobal::GetFieldType(*xNode)};
        const std::string xTopic = PlotGlobal::GetTopic(xField);
        xTopicName = xTopic;
        if (xTopic != yTopic) {
            selection[xTopic] = {xPair};
        } else {
            selection[yTopic] = {xPair, yPair};
        }
        PlotGlobal::GetArrayNames(xField, xArrayKey, model);
    }
    SelectInRecord(selection);
    if (yFieldText != yField || force) {
        ClearBuffers();
        UpdateCurve(yFieldText, QString::fromStdString(yType));
    }
}

void PlotAxisItem::SelectInRecord(const SelectionMap& selection)
{
    if (record == nullptr) {
        return;
    }
    // The array flag is set whenever there is a Y array name.
    record->UpdateSelectionDataFromDefinition(!yArrayName.empty(), yArrayName, selection);
    record->UpdateSelection(xArrayKey, yArrayKey);
    // The new fields are held before the old ones are let go, so a field the line keeps
    // keeps its subscription.
    ReleaseRecordSelection();
    for (const auto& entry : selection) {
        for (const auto& field : entry.second) {
            // What is requested is kept per topic, so ReleaseRecordSelection can hand back exactly
            // that.
            recordSelection[entry.first].push_back(field.first);
        }
    }
    for (const std::string* path : {&xArrayKey, &yArrayKey}) {
        if (!path->empty()) {
            recordCaptures.push_back(*path);
        }
    }
}

void PlotAxisItem::ReleaseRecordSelection()
{
    // Without a record there is nothing to release to, so the lists are only emptied.
    if (record == nullptr || (recordSelection.empty() && recordCaptures.empty())) {
        recordSelection.clear();
        recordCaptures.clear();
        return;
    }
    const auto released = std::move(recordSelection);
    const auto capturesReleased = std::move(recordCaptures);
    // Moved-from containers are cleared so that the item holds nothing before the record is
    // called.
    recordSelection.clear();
    recordCaptures.clear();
    record->ReleaseSelection(released, capturesReleased);
}

void PlotAxisItem::UpdateCurve(const QString& yFieldText, const QString& yFieldType)
{
    yField = yFieldText;
    // Clears the old line before announcing the new one and starts both timers, so points begin to
    // flow.
    emit SignalClearCurveData(curveIndex);
    if (!sendTimer.isActive()) {
        sendTimer.start();
    }
    if (!freqTimer.isActive()) {
        freqTimer.start();
    }
    AxisLineData lineData;
    lineData.color = color.name();
    lineData.yField = yFieldText;
    lineData.yFieldType = yFieldType;
    lineData.selectedArrayName = QString::fromStdString(yArrayName);
    // The element key and the array flag follow from the array the field is or lies in,
    // which also holds for a restored field the field tree does not know yet.
    lineData.curveName = yArrayKey.empty() ? yFieldText : QString::fromStdString(yArrayKey);
    // isArray is set only when the field is itself the array, not an element inside it.
    lineData.isArray = !yArrayKey.empty() && yArrayName == PlotGlobal::GetFieldName(yFieldText);
    emit SignalStartDrawCurve(curveIndex, lineData);
}

// Restores a line from saved data. The field types come from the saved data instead of the model,
// so this works before the field tree knows the topic. The Y array key comes from the saved array
// flag, or else from the saved selected array name. X is restored only in message-path mode. The
// curve always restarts.
void PlotAxisItem::SetCurveInfoFromCfg(const AxisData& axisData, const AxisLineData& lineData)
{
    if (record == nullptr || lineData.yField.isEmpty()) {
        return;
    }
    isMsgPath = axisData.isMsgPath;
    yField = lineData.yField;
    const std::string yTopic = PlotGlobal::GetTopic(yField);
    yTopicName = yTopic;
    const std::pair<std::string, std::string> yPair {PlotGlobal::GetFieldName(yField),
                                                     lineData.yFieldType.toStdString()};
    SelectionMap selection {{yTopic, {yPair}}};
    yArrayName.clear();
    yArrayKey.clear();
    if (lineData.isArray) {
        yArrayName = PlotGlobal::GetFieldName(yField);
        yArrayKey = yField.toStdString();
    }
    if (yArrayName.empty()) {
        yArrayName = lineData.selectedArrayName.toStdString();
        if (!yArrayName.empty()) {
            yArrayKey = PlotGlobal::GetArrayName(yArrayName, yField);
        }
    }
    if (isMsgPath) {
        xField = axisData.xField;
        xArrayKey.clear();
        if (!xField.isEmpty()) {
            const std::pair<std::string, std::string> xPair {PlotGlobal::GetFieldName(xField),
                                                             axisData.xFieldType.toStdString()};
            const std::string xTopic = PlotGlobal::GetTopic(xField);
            xTopicName = xTopic;
            if (xTopic != yTopic) {
                selection[xTopic] = {xPair};
            } else {
                selection[yTopic] = {xPair, yPair};
            }
            std::string xArrayName;
            if (axisData.isArray) {
                xArrayName = PlotGlobal::GetFieldName(xField);
                xArrayKey = xField.toStdString();
            }
            // xArrayName is set only for a saved array field; otherwise the key is derived from
            // the saved selected array.
            if (xArrayName.empty() && !axisData.selectedArrayName.isEmpty()) {
                xArrayKey = PlotGlobal::GetArrayName(axisData.selectedArrayName.toStdString(), xField);
            }
        }
    }
    SelectInRecord(selection);
    ClearBuffers();
    UpdateCurve(lineData.yField, lineData.yFieldType);
    emit SignalSetCurveName(curveIndex, lineData.curveName);
}

// ---------------------------------------------------------------------------------------
// Points

void PlotAxisItem::SlotUpdateCurve(const QString& topic)
{
    // The topic the Y field was subscribed under.
    if (record == nullptr || yField.isEmpty() || yTopicName != topic.toStdString()) {
        return;
    }
    // The message's own time: its header stamp, else its arrival.
    double time = record->DataHandler().GetMsgTime(yTopicName);
    // A step back beyond the tolerance counts as a new loop. The buffer is handed out first, so
    // each batch has rising times. For example, lastTime 100.5 followed by 3.0 starts a loop,
    // while a step back of 0.00005 does not.
    if (time - lastTime < kLoopTolerance) {
        SlotSendPoints();
        emit SignalLoopBegin(curveIndex);
    }
    double x = 0.0;
    double y = 0.0;
    // In timestamp mode the point's x is the message time.
    const bool read = isMsgPath ? GetCurvePointMsgPath(x, y) : GetCurvePointTimestamp(time, x, y);
    if (read) {
        BufferPoint(time, QPointF(x, y));
    }
}

void PlotAxisItem::BufferPoint(double time, const QPointF& point)
{
    // Read by SlotCheckFrequency to decide whether points are arriving.
    hasNewPoint = true;
    timeBuffer.append(time);
    pointBuffer.append(point);
    lastTime = time;
    TrimBuffer(false);
}

// When not exact, trimming starts only past the limit plus slack and then drops straight back to
// the limit, so trims come in batches. The count rule drops the oldest count - kBufferPoints
// points. The time rule keeps points from the first time at or after newest - kBufferSeconds,
// found by binary search.
void PlotAxisItem::TrimBuffer(bool exact)
{
    const int count = pointBuffer.size();
    if (count == 0) {
        return;
    }
    int drop = 0;
    if (count > (exact ? kBufferPoints : kBufferPoints + kBufferPointSlack)) {
        drop = count - kBufferPoints;
    }
    const double newest = timeBuffer.last();
    if (newest - timeBuffer[drop] > (exact ? kBufferSeconds : kBufferSeconds + kBufferSecondSlack)) {
        // The times rise (a step back hands the buffer over first).
        drop = static_cast<int>(
            std::lower_bound(timeBuffer.begin() + drop, timeBuffer.end(), newest - kBufferSeconds) -
            timeBuffer.begin());
    }
    if (drop > 0) {
        pointBuffer.remove(0, drop);
        timeBuffer.remove(0, drop);
    }
}

void PlotAxisItem::ClearBuffers()
{
    pointBuffer.clear();
    timeBuffer.clear();
}

bool PlotAxisItem::ReadKeyValue(const std::string& topicName, const QString& field, double& value) const
{
    if (record == nullptr) {
        return false;
    }
    const auto& keyValues = record->DataHandler().GetPlotData().GetKeyValueData();
    auto topic = keyValues.find(topicName);
    const std::string text = field.toStdString();
    // The field must start with the topic name and be longer than it. The key is the rest: topic
    // "/odom" with field "/odom/pose/x" gives "/pose/x".
    if (topic == keyValues.end() || text.size() <= topicName.size() || text.compare(0, topicName.size(), topicName) != 0) {
        return false;
    }
    // The field's key: its path after the topic.
    const std::string key = text.substr(topicName.size());
    for (const auto& pair : topic->second) {
        if (pair.first == key) {
            value = ToNumber(pair.second);
            return true;
        }
    }
    // The topic's last message did not carry the field: no value, no point.
    return false;
}

bool PlotAxisItem::ReadArrayValue(const std::string& key, double& value) const
{
    if (record == nullptr) {
        return false;
    }
    const std::string text = record->DataHandler().GetPlotData().GetArrayData(key);
    // An empty text means the array had no value for this key, so no point is made.
    if (text.empty()) {
        return false;
    }
    value = ToNumber(text);
    return true;
}

bool PlotAxisItem::GetCurvePointTimestamp(double& time, double& x, double& y)
{
    if (record == nullptr) {
        return false;
    }
    // In timestamp mode x is the message time and only y is read.
    x = time;
    return IsArray(yField) ? ReadArrayValue(yArrayKey, y) : ReadKeyValue(yTopicName, yField, y);
}

bool PlotAxisItem::GetCurvePointMsgPath(double& x, double& y)
{
    // Both fields must be known to the model. The shape of X decides which reader runs.
    if (!IsValidFieldName(xField) || !IsValidFieldName(yField) || record == nullptr) {
        return false;
    }
    return IsArray(xField) ? GetCurvePointMsgPathArray(x, y) : GetCurvePointMsgPathKey(x, y);
}

bool PlotAxisItem::GetCurvePointMsgPathArray(double& x, double& y)
{
    if (!ReadArrayValue(xArrayKey, x)) {
        return false;
    }
    return IsArray(yField) ? ReadArrayValue(yArrayKey, y) : ReadKeyValue(yTopicName, yField, y);
}

bool PlotAxisItem::GetCurvePointMsgPathKey(double& x, double& y)
{
    if (!ReadKeyValue(xTopicName, xField, x)) {
        return false;
    }
    return IsArray(yField) ? ReadArrayValue(yArrayKey, y) : ReadKeyValue(yTopicName, yField, y);
}

void PlotAxisItem::SlotSendPoints()
{
    // An empty buffer clears hasNewPoint. After points stop, the next send clears the flag and the
    // next frequency check shows the warning.
    if (pointBuffer.isEmpty()) {
        hasNewPoint = false;
        return;
    }
    // The exact trim makes every handed-out batch keep the limits.
    TrimBuffer(true);
    emit SignalUpdateCurve(curveIndex, pointBuffer, timeBuffer);
    ClearBuffers();
}

void PlotAxisItem::SlotCheckFrequency()
{
    if (fieldEdit == nullptr || elementEdit == nullptr) {
        return;
    }
    // A restored field whose topic was not known when it was subscribed (topic names may
    // have several elements): once the field tree knows the topic, subscribe it again.
    if (!hasNewPoint && record != nullptr && !yField.isEmpty()) {
        const std::string topic = PlotGlobal::GetTopic(yField);
        if (topic != yTopicName && model.HasTopic(topic)) {
            SetSelectField(yField, false);
        }
    }
    // Not while the user edits (the row may itself be hidden with its panel).
    if (fieldEdit->isVisibleTo(this) || elementEdit->isVisibleTo(this) || fieldLabel->HasWarning()) {
        return;
    }
    // hasNewPoint is cleared only by an empty send, so the icon appears once a full send period
    // has passed without points.
    ShowWarningLabel(!hasNewPoint);
}

// ---------------------------------------------------------------------------------------
// States

void PlotAxisItem::ShowWarning()
{
    if (fieldLabel == nullptr || warningLabel == nullptr) {
        return;
    }
    // With yField empty, SlotUpdateCurve ignores messages until a field is chosen again. Only
    // sendTimer stops, so the frequency check keeps running.
    yField.clear();
    // The line plots nothing now: its fields are let go.
    ReleaseRecordSelection();
    fieldLabel->ShowWarning(true);
    ShowWarningLabel(true);
    sendTimer.stop();
    emit SignalClearCurveData(curveIndex);
}

void PlotAxisItem::SetIsMsgPath(bool on)
{
    // Only a change switches the axis.
    if (on != isMsgPath) {
        isMsgPath = on;
        SwitchXAxis(on, true);
    }
}

// Entering message-path mode with clear drops the time curve and stops both timers. Without clear,
// both timers restart. Leaving message-path mode forgets X and re-selects Y with force, which
// restarts the time curve.
void PlotAxisItem::SwitchXAxis(bool msgPath, bool clear)
{
    if (msgPath) {
        if (clear) {
            sendTimer.stop();
            // Points of the time curve not yet handed over must not follow the clear.
            ClearBuffers();
            emit SignalClearCurveData(curveIndex);
        } else {
            StartUpdateCurve();
        }
        StartFreqTimer(!clear);
        return;
    }
    xField.clear();
    SetSelectField(yField, true);
}

void PlotAxisItem::SetXFieldName(const QString& value)
{
    if (value != xField) {
        xField = value;
        // force restarts the curve so the new X takes effect.
        SetSelectField(yField, true);
    }
}

void PlotAxisItem::StartCurveTimer(bool on)
{
    if (on) {
        StartUpdateCurve();
        StartFreqTimer(true);
        return;
    }
    StopUpdateCurve();
    StartFreqTimer(false);
    // Switching off also forgets the X field.
    xField.clear();
}

void PlotAxisItem::OnPlotVisibleChanged(bool visible)
{
    // When hidden, pending points are dropped and sending stops, but the frequency check keeps
    // running. Showing again only restarts sending.
    if (!visible) {
        ClearBuffers();
        sendTimer.stop();
        emit SignalClearCurveData(curveIndex);
        return;
    }
    StartUpdateCurve();
}

void PlotAxisItem::ResetCurve()
{
    ClearBuffers();
}

void PlotAxisItem::StartUpdateCurve()
{
    if (!sendTimer.isActive()) {
        sendTimer.start();
    }
}

void PlotAxisItem::StopUpdateCurve()
{
    if (sendTimer.isActive()) {
        sendTimer.stop();
    }
}

void PlotAxisItem::StartFreqTimer(bool on)
{
    // Each branch acts only when the timer's state differs, so repeated calls change nothing.
    if (on && !freqTimer.isActive()) {
        freqTimer.start();
    } else if (!on && freqTimer.isActive()) {
        freqTimer.stop();
    }
}

}  // namespace tarnview
