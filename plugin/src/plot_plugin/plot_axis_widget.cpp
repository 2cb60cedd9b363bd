/*
 * The axis panel of a plot. It holds an X-axis mode combo (timestamp or msg path), an X field
 * editor with an element picker for array fields, a warning icon, and the curve lines
 * (PlotAxisItem) stacked above an "Add Line" button. Each user change is written into axisData and
 * announced with SignalAxisDataChanged. All lines share lineRecord, while xFieldRecord is rebuilt
 * for each X field and only read once, to list an array's elements. InitUi must run before
 * anything else: until it sets initialized, the mode slot, SetItemsXField, UpdateAxisWidget and
 * the frequency check do nothing.
 */
#include "plot_plugin/plot_axis_widget.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/logger.h"
#include "plot_plugin/plot_axis_item.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_model.h"
#include "plot_plugin/plot_record.h"
#include "plot_plugin/plot_warn_edit.h"

namespace tarnview {

namespace {

const char* const kWidgetWarningTip =
    "Please fill the Playback Settings\nand select at least 1 object from\nthe Event list";
// Row height of the pop-up lists. The space below a list's top is divided by it to get how many
// rows fit, so a 480-pixel gap gives 16 rows.
constexpr int kWidgetRowPitch = 30;
// A line is 24 pixels high and takes the column's margin of 8 with it.
constexpr int kLineStep = 32;
// The panel's height with its first line; each further line adds kLineStep.
constexpr int kOneLineHeight = 110;
constexpr int kXFieldWidth = 240;
// Panel width while an array X field waits for its element list; AdjustWidth puts the mode's width
// back.
constexpr int kWaitingWidth = 500;

}  // namespace

// Colour palette in the order lines are added. SlotAddLine picks by the number of lines present,
// so the third line present takes "#F8CF49".
const QStringList& PlotAxisWidget::LineColors()
{
    static const QStringList colors {"#77A0F0", "#009DA5", "#F8CF49", "#596077", "#9C74F2"};
    return colors;
}

// Both records exist from construction on, so lineRecord is there before any line's InitUi
// receives it. xFieldRecord is replaced each time UpdateRecord runs.
PlotAxisWidget::PlotAxisWidget(PlotModel& model, QWidget* parent)
    : QWidget(parent), lineRecord(std::make_unique<PlotRecord>()), xFieldRecord(std::make_unique<PlotRecord>()),
      model(model)
{
}

PlotAxisWidget::~PlotAxisWidget()
{
    // The lines use the line record, a member that ends before Qt deletes the children.
    for (PlotAxisItem* item : items) {
        item->DetachRecord();
        delete item;
    }
    // Emptied so nothing later in destruction walks the deleted lines.
    items.clear();
}

void PlotAxisWidget::InitUi()
{
    // Frameless dialog window, hidden until shown by its owner.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(normalWidth);
    hide();
    // Lets the panel see its own Hide event, which closes the combo's pop-up list.
    installEventFilter(this);
    xLabel = new QLabel("X :", this);
    xLabel->setObjectName("xLabel");
    xLabel->setFixedSize(20, 17);

    // The combo starts on the timestamp text, so a new panel is in timestamp mode.
    comboBox = new PlotComboBox(kTimestampText, this);
    comboBox->InitUi({kTimestampText, kMsgPathText});
    connect(comboBox, &PlotComboBox::SignalTextChanged, this, &PlotAxisWidget::SlotComboBoxTextChanged);

    // X field editor, shown only in msg path mode.
    xFieldLabel = new PlotEditLabel(QString(), false, this);
    xFieldLabel->InitUi();
    xFieldLabel->setFixedWidth(kXFieldWidth);
    xFieldLabel->hide();
    xFieldEdit = xFieldLabel->GetEdit();
    // A press on or the showing of the X edit opens the field list (see eventFilter).
    xFieldEdit->installEventFilter(this);
    connect(xFieldLabel, &PlotEditLabel::SignalEditFinished, this, &PlotAxisWidget::SlotEditFinished);

    // Element picker for an array X field, hidden until ShowExternLabel.
    arrayItemLabel = new PlotEditLabel(QString(), false, this);
    arrayItemLabel->InitUi();
    arrayItemLabel->hide();
    arrayItemEdit = arrayItemLabel->GetEdit();
    arrayItemEdit->installEventFilter(this);
    connect(arrayItemLabel, &PlotEditLabel::SignalEditFinished, this, &PlotAxisWidget::SlotEditFinishedExtern);

    warningLabel = new QLabel(this);
    warningLabel->setObjectName("warningLabel");
    warningLabel->setFixedSize(16, 16);
    warningLabel->setToolTip(kWidgetWarningTip);
    warningLabel->hide();

    addLineBtn = new QPushButton("Add Line", this);
    addLineBtn->setObjectName("addLineBtn");
    addLineBtn->setFixedHeight(24);
    connect(addLineBtn, &QPushButton::clicked, this, &PlotAxisWidget::SlotAddLine);

    InitLayout();
    InitItemView();
    InitFreqTimer();
    LoadPlotStyleSheet(":/plotqrc/assets/qss/plot_axis_widget.qss", this);
    // Set last: the slots and methods that check it stay inert until every widget above exists.
    initialized = true;
}

// Layout: the X controls in one row, then a column holding that row first and addLineBtn last.
// Lines are inserted between them, so the column holds lines + 2 items, which SlotAddLine and
// UpdateAxisWidget rely on.
void PlotAxisWidget::InitLayout()
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(5, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(xLabel);
    row->addWidget(comboBox);
    row->addSpacing(8);
    row->addWidget(xFieldLabel);
    row->addWidget(arrayItemLabel);
    row->addWidget(warningLabel);
    row->addStretch();

    auto* mainWidget = new QWidget(this);
    mainWidget->setObjectName("mainWidget");
    mainWidget->setAttribute(Qt::WA_StyledBackground);
    columnLayout = new QVBoxLayout(mainWidget);
    columnLayout->setContentsMargins(margin, 4, margin, margin);
    columnLayout->addLayout(row);
    columnLayout->addWidget(addLineBtn);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    outer->addWidget(mainWidget);
}

void PlotAxisWidget::InitItemView()
{
    // Two pop-up lists, one per edit. Each refilters on its edit's text changes.
    // SignalUpdateFinished only repositions the list (argument false, no reload), and the
    // label-show and edit-finish requests are ignored while the edit is empty.
    xFieldList = new PlotItemView(QStringList(), xFieldEdit);
    xFieldList->InitUi(xFieldEdit);
    connect(xFieldList, &PlotItemView::SignalItemClicked, this, &PlotAxisWidget::SlotItemClicked);
    connect(xFieldList, &PlotItemView::SignalUpdateFinished, this, [this] { ShowItemView(false); });
    connect(xFieldEdit, &QLineEdit::textChanged, xFieldList, &PlotItemView::SlotLineEditTextChanged);
    connect(xFieldList, &PlotItemView::SignalShowLabel, this, [this] {
        if (!xFieldEdit->text().isEmpty()) {
            xFieldLabel->ShowLabel();
        }
    });
    connect(xFieldList, &PlotItemView::SignalEditFinished, this, [this] {
        if (!xFieldEdit->text().isEmpty()) {
            xFieldLabel->EditFinished();
        }
    });

    arrayItemList = new PlotItemView(QStringList(), arrayItemEdit);
    arrayItemList->InitUi(arrayItemEdit);
    connect(arrayItemList, &PlotItemView::SignalItemClicked, this, &PlotAxisWidget::SlotItemClickedExtern);
    connect(arrayItemList, &PlotItemView::SignalUpdateFinished, this, [this] { ShowExternItemView(false); });
    connect(arrayItemEdit, &QLineEdit::textChanged, arrayItemList, &PlotItemView::SlotLineEditTextChanged);
    connect(arrayItemList, &PlotItemView::SignalShowLabel, this, [this] {
        if (!arrayItemEdit->text().isEmpty()) {
            arrayItemLabel->ShowLabel();
        }
    });
    connect(arrayItemList, &PlotItemView::SignalEditFinished, this, [this] {
        if (!arrayItemEdit->text().isEmpty()) {
            arrayItemLabel->EditFinished();
        }
    });
}

void PlotAxisWidget::InitFreqTimer()
{
    // 1200 ms between frequency checks; the timer runs only in msg path mode.
    freqTimer.setInterval(1200);
    connect(&freqTimer, &QTimer::timeout, this, &PlotAxisWidget::SlotCheckFrequency);
}

// ---------------------------------------------------------------------------------------
// X axis

void PlotAxisWidget::SlotComboBoxTextChanged(const QString& text)
{
    // Ignored for an empty text and before InitUi.
    if (text.isEmpty() || !initialized) {
        return;
    }
    axisData.isMsgPath = text == kMsgPathText;
    if (axisData.isMsgPath) {
        freqTimer.start();
    } else {
        freqTimer.stop();
    }
    AdjustWidth();
    xFieldLabel->setVisible(axisData.isMsgPath);
    // Leaving msg path mode drops the X field from axisData and hides the element picker and icon.
    if (!axisData.isMsgPath) {
        arrayItemLabel->hide();
        warningLabel->hide();
        axisData.xField.clear();
    } else if (isVisible()) {
        xFieldLabel->ClearWarning();
        arrayItemLabel->ClearWarning();
        xFieldEdit->setFocus();
    }
    // Every line follows the new mode.
    for (PlotAxisItem* item : items) {
        item->SetIsMsgPath(axisData.isMsgPath);
    }
    emit SignalAxisDataChanged(axisData);
}

PlotTopicMsg* PlotAxisWidget::XFieldNode()
{
    // Null when no field name is set or the model has no node of that name.
    return xFieldNodeName.empty() ? nullptr : model.GetTopicMsg(xFieldNodeName);
}

// The finished text is taken as a node name. An unknown node clears the X field and warns, which
// also stops every line's curve timer. A plain field goes to the lines at once. An array, or a
// field inside one, first needs an element: the panel widens, subscribes a fresh record and lists
// the elements after a delay.
void PlotAxisWidget::SlotEditFinished(const QString& text)
{
    xFieldNodeName = text.toStdString();
    PlotTopicMsg* node = XFieldNode();
    if (node == nullptr) {
        xFieldNodeName.clear();
        LogPlot(Tarn::Error, "Invalid xFieldMsg");
        ShowWarning(true);
        axisData.xField.clear();
        emit SignalAxisDataChanged(axisData);
        return;
    }
    ShowWarning(false);
    // Plain means neither an array itself nor inside a parent array.
    if (!node->GetArrayProperty() && PlotGlobal::GetParentArrayName(*node).empty()) {
        xFieldLabel->SetTitle(text, false);
        SetItemsXField(text);
        return;
    }
    setFixedWidth(kWaitingWidth);
    UpdateRecord();
    ShowArrayItems();
}

void PlotAxisWidget::ShowArrayItems()
{
    // One second gives the fresh xFieldRecord time to fill its table through the subscription
    // UpdateRecord made. The list offers whatever the table holds by then.
    QTimer::singleShot(1000, this, [this] {
        // Items of an earlier X array are not offered for this one.
        arrayItems.clear();
        PlotGlobal::GetArrayItems(xFieldRecord->DataHandler().GetPlotData().GetTableData(), arrayItems);
        // The items are read once; the record has no further reader.
        xFieldRecord->ShutdownSubscriber();
        ShowExternLabel(arrayItems);
    });
}

// Offers the array's elements in the picker. The X field label is locked (NoEdit) until an element
// is finished, when SlotEditFinishedExtern unlocks it.
void PlotAxisWidget::ShowExternLabel(const QStringList& labelItems)
{
    warningLabel->hide();
    // Shown first, so that the cleared edit can take the focus.
    arrayItemLabel->show();
    arrayItemLabel->ClearWarning();
    arrayItemList->UpdateView(labelItems, false);
    xFieldLabel->SetEditPolicy(NoEdit);
}

void PlotAxisWidget::SlotEditFinishedExtern(const QString& item)
{
    AdjustWidth();
    xFieldLabel->SetEditPolicy(DoubleClickEdit);
    arrayItemLabel->hide();
    // The full X field is the label's title followed by the chosen element text.
    const QString full = xFieldLabel->GetTitle() + item;
    xFieldLabel->SetTitle(PlotGlobal::GetCurveName(full, model), false);
    // A typed element not among the listed items changes only the title: the lines and axisData
    // keep their old X field.
    if (!item.isEmpty() && arrayItems.contains(item)) {
        SetItemsXField(full);
    }
}

// Hands the X field to every line and switches each to msg path without clearing its curve. It
// then rebuilds xFieldRecord and stores the field's type, array flag, array name and curve name in
// axisData. Does nothing without a valid node or before InitUi.
void PlotAxisWidget::SetItemsXField(const QString& field)
{
    PlotTopicMsg* node = XFieldNode();
    if (node == nullptr || !initialized) {
        LogPlot(Tarn::Error, "No x field selected");
        return;
    }
    // Type and array flag come from the tree node, even when field is an element text.
    const std::string type = PlotGlobal::GetFieldType(*node);
    const bool isArray = node->GetArrayProperty();
    for (PlotAxisItem* item : items) {
        item->SetXFieldName(field);
        item->SwitchXAxis(true, false);
    }
    UpdateRecord();
    // The X values reach the lines through the line record; this one has no reader here.
    xFieldRecord->ShutdownSubscriber();
    axisData.xField = field;
    axisData.xFieldType = QString::fromStdString(type);
    axisData.isArray = isArray;
    // Filled by GetArrayNames but not used further.
    std::string elementPath;
    axisData.selectedArrayName = QString::fromStdString(PlotGlobal::GetArrayNames(field, elementPath, model));
    axisData.curveName = PlotGlobal::GetCurveName(field, model);
    emit SignalAxisDataChanged(axisData);
}

void PlotAxisWidget::UpdateRecord()
{
    // Rebuilds xFieldRecord for the current node with the selection topic -> [(full name, type)].
    PlotTopicMsg* node = XFieldNode();
    if (node == nullptr) {
        LogPlot(Tarn::Error, "UpdateRecord, invalid xFieldMsg");
        return;
    }
    const std::string fullName = node->GetFullName();
    const std::string type = PlotGlobal::GetFieldType(*node);
    const std::string topic = PlotGlobal::GetTopic(QString::fromStdString(fullName));
    const PlotRecord::Selection selection {{topic, {{fullName, type}}}};
    // Array name: the field itself if it is an array, else its parent array; empty for a plain
    // field, which makes the record not array-based.
    const std::string arrayName = node->GetArrayProperty() ? fullName : PlotGlobal::GetParentArrayName(*node);
    // A record of its own for each X field: a record keeps the first array it was given.
    xFieldRecord = std::make_unique<PlotRecord>();
    xFieldRecord->UpdateSelectionDataFromDefinition(!arrayName.empty(), arrayName, selection);
    xFieldRecord->UpdateSelection("", "");
}

// ---------------------------------------------------------------------------------------
// Lines

PlotAxisItem* PlotAxisWidget::CreateAxisItem(const QString& name, const QString& color)
{
    auto* item = new PlotAxisItem(name, QColor(color), model, this);
    item->InitUi(lineRecord.get());
    items.append(item);
    connect(item, &PlotAxisItem::SignalColorChanged, this, &PlotAxisWidget::SlotColorChanged);
    connect(item, &PlotAxisItem::SignalRemoveItem, this, &PlotAxisWidget::SlotRemoveItem);
    connect(item, &PlotAxisItem::SignalUpdateCurve, this, &PlotAxisWidget::SignalUpdateCurve);
    connect(item, &PlotAxisItem::SignalStartDrawCurve, this, &PlotAxisWidget::SlotStartDrawCurve);
    connect(item, &PlotAxisItem::SignalClearCurveData, this, &PlotAxisWidget::SignalClearCurveData);
    connect(item, &PlotAxisItem::SignalSelectArray, this, [this] { setFixedWidth(arrayWidth); });
    connect(item, &PlotAxisItem::SignalLoopBegin, this, &PlotAxisWidget::SignalLoopBegin);
    connect(item, &PlotAxisItem::SignalSetCurveName, this, &PlotAxisWidget::SignalSetCurveName);
    return item;
}

void PlotAxisWidget::SlotAddLine()
{
    if (comboBox != nullptr) {
        comboBox->HideItemView();
    }
    // Needs the X edit and the layout from InitUi.
    if (xFieldEdit == nullptr || columnLayout == nullptr || columnLayout->count() < 1) {
        return;
    }
    // Lines present: with two lines the column holds 4 items, so count is 2. The new line gets
    // curve index 2 and colour LineColors()[2], and the click is dropped once count reaches
    // maxLines.
    const int count = columnLayout->count() - 2;
    if (count >= maxLines) {
        return;
    }
    const QString color = LineColors().at(count);
    AxisLineData lineData;
    lineData.color = color;
    // The axisData entry is appended at the same position the line takes in items, keeping both
    // lists aligned.
    axisData.axisLineList.append(lineData);
    emit SignalAxisDataChanged(axisData);
    PlotAxisItem* item = CreateAxisItem(QString(), color);
    // Inserted just above the Add Line button, which stays last.
    columnLayout->insertWidget(columnLayout->count() - 1, item);
    item->SetCurveIndex(count);
    item->SetIsMsgPath(axisData.isMsgPath);
    if (axisData.isMsgPath) {
        item->SetXFieldName(axisData.xField);
    }
    item->SetEditFocus();
    UpdateAddLineBtnStatus();
    // 110 pixels for one line plus 32 for each further one, so three lines give 174.
    setFixedHeight(kOneLineHeight + kLineStep * (items.size() - 1));
    emit SignalAddLine(color);
}

void PlotAxisWidget::SlotRemoveItem()
{
    // Only a line still listed is removed. Its axisData entry goes at the same position.
    auto* item = qobject_cast<PlotAxisItem*>(sender());
    const int position = items.indexOf(item);
    if (item == nullptr || position < 0) {
        return;
    }
    columnLayout->removeWidget(item);
    item->hide();
    if (position < axisData.axisLineList.size()) {
        axisData.axisLineList.remove(position);
    }
    emit SignalAxisDataChanged(axisData);
    items.remove(position);
    // The line lets its fields go now; it is deleted once its own signal has returned.
    item->DetachRecord();
    // Disconnected before the line's index is announced, so late signals from the dying line no
    // longer reach the panel.
    disconnect(item, nullptr, this, nullptr);
    emit SignalRemoveItem(item->GetCurveIndex());
    // Renumbered here as well: a restored line's curve comes only after the restore delay,
    // and the plot renumbers nothing for a line whose curve it does not have yet.
    UpdateItemsIndex();
    item->deleteLater();
    UpdateAddLineBtnStatus();
    // With no lines left the height is 110 - 32 = 78.
    setFixedHeight(items.isEmpty() ? kOneLineHeight - kLineStep : kOneLineHeight + kLineStep * (items.size() - 1));
    if (items.isEmpty()) {
        // The last line is gone: the shared record stops, the width returns to the mode's, and the
        // plot is told to reset.
        lineRecord->ShutdownSubscriber();
        AdjustWidth();
        emit SignalResetPlotUi();
    }
}

void PlotAxisWidget::SlotColorChanged(int32_t index, const QColor& color)
{
    // index is the sending line's curve index and is used as its axisLineList position, so an
    // out-of-range index skips the stored colour.
    auto* item = qobject_cast<PlotAxisItem*>(sender());
    if (item == nullptr || !items.contains(item)) {
        return;
    }
    item->SetCurveColor(color);
    emit SignalColorChanged(index, color);
    if (index >= 0 && index < axisData.axisLineList.size()) {
        axisData.axisLineList[index].color = color.name();
    }
    emit SignalAxisDataChanged(axisData);
}

void PlotAxisWidget::SlotStartDrawCurve(int32_t index, const AxisLineData& lineData)
{
    // Stores the line's data at its index and forwards the curve name to the plot. When only one
    // line exists, that line's curve is reset.
    if (index < 0 || index >= axisData.axisLineList.size()) {
        return;
    }
    axisData.axisLineList[index] = lineData;
    emit SignalAxisDataChanged(axisData);
    emit SignalStartDrawCurve(index, lineData.curveName);
    if (items.size() == 1) {
        items.first()->ResetCurve();
    }
}

void PlotAxisWidget::UpdateAddLineBtnStatus()
{
    if (addLineBtn != nullptr) {
        // The button is disabled once maxLines lines exist.
        addLineBtn->setEnabled(items.size() < maxLines);
    }
}

int PlotAxisWidget::GetUpdateIndex() const
{
    // The first line, in panel order, with a new point; -1 when none has one.
    for (const PlotAxisItem* item : items) {
        if (item->HasNewPoint()) {
            return item->GetCurveIndex();
        }
    }
    return -1;
}

void PlotAxisWidget::UpdateItemsIndex()
{
    for (int i = 0; i < items.size(); ++i) {
        // Curve indexes become 0..n-1 in panel order, matching axisLineList positions.
        items[i]->SetCurveIndex(i);
    }
}

void PlotAxisWidget::OnPlotVisibleChanged(bool visible)
{
    for (PlotAxisItem* item : items) {
        item->OnPlotVisibleChanged(visible);
    }
}

// ---------------------------------------------------------------------------------------
// Restoring

void PlotAxisWidget::SetAxisData(const AxisData& data)
{
    // Replaces all axis data; before InitUi it is only stored, since UpdateAxisWidget returns
    // early.
    axisData = data;
    UpdateAxisWidget();
}

void PlotAxisWidget::UpdateAxisWidget()
{
    if (!initialized) {
        return;
    }
    // Rebuilds lines from axisData, adding them after any existing ones. The mode, title and line
    // rows appear at once. Record setup and each line's configuration wait restoreDelay.
    if (axisData.isMsgPath) {
        comboBox->SetCurrentText(kMsgPathText);
        xFieldLabel->SetTitle(axisData.curveName, true);
        QTimer::singleShot(restoreDelay, this, [this] {
            // The node name comes from the saved X field text.
            xFieldNodeName = PlotGlobal::GetFieldName(axisData.xField);
            UpdateRecord();
            // Nothing reads the restored X field's record (its values reach the lines
            // through the line record).
            xFieldRecord->ShutdownSubscriber();
        });
    } else {
        comboBox->SetCurrentText(kTimestampText);
    }
    const QVector<AxisLineData> lines = axisData.axisLineList;
    for (int i = 0; i < lines.size(); ++i) {
        const AxisLineData lineData = lines[i];
        // QPointer lets the delayed call detect a line deleted during the delay.
        QPointer<PlotAxisItem> item = CreateAxisItem(lineData.curveName, lineData.color);
        columnLayout->insertWidget(columnLayout->count() - 1, item);
        // Height for i + 1 lines.
        setFixedHeight(kOneLineHeight + kLineStep * i);
        item->SetCurveIndex(i);
        QTimer::singleShot(restoreDelay, this, [this, item, lineData] {
            // A line removed during the delay is skipped and no SignalAddLine is sent for it.
            if (item == nullptr || !items.contains(item.data())) {
                return;
            }
            emit SignalAddLine(lineData.color);
            item->SetCurveInfoFromCfg(axisData, lineData);
        });
    }
    UpdateAddLineBtnStatus();
}

// ---------------------------------------------------------------------------------------
// Pop-up lists, warnings and the frequency check

bool PlotAxisWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Every event is passed on to the base class. A press on the X edit reloads the full field
    // list, and its showing does the same after 10 ms with the icon hidden. The panel's own Hide
    // closes the combo list, and the element edit opens its list on show or press.
    const QEvent::Type type = event->type();
    if (watched == xFieldEdit && xFieldEdit != nullptr) {
        if (type == QEvent::MouseButtonPress) {
            ShowItemView(true);
        } else if (type == QEvent::Show) {
            warningLabel->hide();
            QTimer::singleShot(10, this, [this] { ShowItemView(true); });
        }
    } else if (watched == this && type == QEvent::Hide) {
        if (comboBox != nullptr) {
            comboBox->HideItemView();
        }
    } else if (watched == arrayItemEdit && arrayItemEdit != nullptr) {
        if (type == QEvent::Show || type == QEvent::MouseButtonPress) {
            ShowExternItemView(true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Places the X field list under the label and sizes it to the rows that fit on screen. With all
// set, it reloads every field from the model and re-sends the edit's text so the list filters to
// what is typed.
void PlotAxisWidget::ShowItemView(bool all)
{
    if (xFieldList == nullptr || xFieldLabel == nullptr || xFieldEdit == nullptr) {
        return;
    }
    const QPoint global = xFieldLabel->mapToGlobal(QPoint(0, 0));
    xFieldList->move(global + QPoint(0, listOffset));
    xFieldList->SetMaxVisibleItems((QApplication::desktop()->height() - global.y() - listOffset) / kWidgetRowPitch);
    xFieldList->setFixedWidth(xFieldLabel->width());
    if (all) {
        xFieldList->UpdateView(model.GetAllFields(), false);
    }
    xFieldList->show();
    if (all && !xFieldEdit->text().isEmpty()) {
        emit xFieldEdit->textChanged(xFieldEdit->text());
    }
}

void PlotAxisWidget::ShowExternItemView(bool all)
{
    // The element list opens only while its edit has focus.
    if (arrayItemList == nullptr || arrayItemLabel == nullptr || arrayItemEdit == nullptr ||
        !arrayItemEdit->hasFocus()) {
        return;
    }
    const QPoint global = arrayItemLabel->mapToGlobal(QPoint(0, 0));
    arrayItemList->move(global + QPoint(0, listOffset));
    arrayItemList->SetMaxVisibleItems((QApplication::desktop()->height() - global.y() - listOffset) / kWidgetRowPitch);
    arrayItemList->setFixedWidth(arrayItemLabel->width());
    arrayItemList->show();
    if (all && !arrayItemEdit->text().isEmpty()) {
        emit arrayItemEdit->textChanged(arrayItemEdit->text());
    }
}

void PlotAxisWidget::SlotItemClicked(int32_t /*index*/, const QString& text)
{
    if (text.isEmpty() || xFieldEdit == nullptr) {
        return;
    }
    // The edit is disconnected from its list while its text is set, so picking an item does not
    // refilter the list. The edit is then finished as if typed.
    disconnect(xFieldEdit, &QLineEdit::textChanged, xFieldList, &PlotItemView::SlotLineEditTextChanged);
    xFieldEdit->setText(text);
    connect(xFieldEdit, &QLineEdit::textChanged, xFieldList, &PlotItemView::SlotLineEditTextChanged);
    xFieldLabel->EditFinished();
}

void PlotAxisWidget::SlotItemClickedExtern(int32_t /*index*/, const QString& text)
{
    if (text.isEmpty() || arrayItemEdit == nullptr) {
        return;
    }
    disconnect(arrayItemEdit, &QLineEdit::textChanged, arrayItemList, &PlotItemView::SlotLineEditTextChanged);
    arrayItemEdit->setText(text);
    connect(arrayItemEdit, &QLineEdit::textChanged, arrayItemList, &PlotItemView::SlotLineEditTextChanged);
    arrayItemLabel->EditFinished();
}

// A warning also stops every line's curve timer; clearing it restarts them.
void PlotAxisWidget::ShowWarning(bool warning)
{
    if (xFieldLabel == nullptr) {
        return;
    }
    xFieldLabel->ShowWarning(warning);
    ShowWarningLabel(warning);
    for (PlotAxisItem* item : items) {
        item->StartCurveTimer(!warning);
    }
}

void PlotAxisWidget::ShowWarningLabel(bool show)
{
    if (warningLabel == nullptr) {
        return;
    }
    warningLabel->setVisible(show);
    if (show) {
        // The title is refitted when the icon takes room in the row.
        xFieldLabel->AdjustTitle();
    }
}

void PlotAxisWidget::SlotShowWarningLabel(bool hasWarning)
{
    if (warningLabel == nullptr || xFieldEdit == nullptr || arrayItemEdit == nullptr) {
        return;
    }
    // The icon is shown only while neither edit is visible.
    if (!xFieldEdit->isVisible() && !arrayItemEdit->isVisible()) {
        warningLabel->setVisible(hasWarning);
    } else {
        warningLabel->hide();
    }
}

void PlotAxisWidget::SlotCheckFrequency()
{
    // Runs every 1200 ms in msg path mode, and not while the X field carries a warning.
    if (!initialized || !axisData.isMsgPath || xFieldLabel->HasWarning()) {
        return;
    }
    // Not while the user edits (the panel itself may be hidden).
    if (xFieldEdit->isVisibleTo(this) || arrayItemEdit->isVisibleTo(this)) {
        warningLabel->hide();
        return;
    }
    bool anyNewPoint = false;
    for (const PlotAxisItem* item : items) {
        anyNewPoint = anyNewPoint || item->HasNewPoint();
    }
    // The icon shows when no line has a new point, which includes a panel with no lines.
    ShowWarningLabel(!anyNewPoint);
}

void PlotAxisWidget::AdjustWidth()
{
    // Msg path mode needs the wider panel for the X field editor.
    setFixedWidth(axisData.isMsgPath ? msgPathWidth : normalWidth);
}

}  // namespace tarnview
