/*
 * Builds the capture settings dialog, in which the user ticks the data types to capture and picks
 * a frame count. Ui_CenterWidget::setupUi lays out the fixed frame, and CenterWidget adds one
 * OptionWidget row per type at run time into optionVerticalLayout. CenterWidget keeps a committed
 * copy of the choices in savedStates and savedFrameCount. Save copies the live widgets into that
 * copy, while Cancel, the close button and the window's close event copy it back onto the widgets.
 * SettingWidget is a QObject that owns the dialog by value and forwards each call. Init must run
 * before any type is added, because AddOptionWidget does nothing while form is null.
 */
#include "capture_multisensor_data/setting_widget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The #name selectors match the setObjectName calls in setupUi, so renaming an object silently
// drops its styling. The image URLs point into the Qt resource system.
const char* const kDialogStyle = R"(
#CenterWidget { background-color: #F2F1F0; }
QLabel { font-size: 12px; color: #888888; }
#framesLabel { color: rgb(136, 136, 136); }
#indicatorLabel { font-size: 11pt; color: #141414; font-weight: 400; }
#cancelButton {
    border-radius: 4px; border: 1px solid #959595; font-size: 12px; color: #333333;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0.2 #FFFEFE, stop:1 #F2F1F0);
}
#cancelButton:hover { background: #D6D6D6; }
#saveButton {
    border-radius: 4px; border: none; font-size: 12px; color: white;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0.2 #EC7A47, stop:1 #D74E18);
}
#saveButton:hover { background: #EC7A47; }
#saveButton:disabled { background: #BCBCBC; }
QComboBox { background: white; border: 1px solid #D9D9D9; border-radius: 4px; padding-left: 8px; }
QComboBox::drop-down { border: none; }
QComboBox::down-arrow { image: url(:/qss/images/down-arrow.svg); }
QComboBox QAbstractItemView { background: white; selection-background-color: #FFCFB3; selection-color: black; }
QCheckBox::indicator:unchecked { image: url(:/qss/images/unchecked.png); }
QCheckBox::indicator:unchecked:hover { image: url(:/qss/images/half_checked.png); }
QCheckBox::indicator:checked { image: url(:/qss/images/checked.png); }
)";

// Returns a flat horizontal rule owned by parent. Its colour comes from the widget's own style
// sheet, which sits on top of the dialog's style sheet.
QFrame* Line(const char* name, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(0);
    line->setStyleSheet("color: rgb(233, 235, 240);");
    return line;
}

// Sets the given sides (-1: keep the layout's default).
void SetMargins(QLayout* layout, int left, int top, int right, int bottom)
{
    // Example: SetMargins(layout, 12, 17, -1, -1) sets left 12 and top 17 and keeps the current
    // right and bottom values.
    const QMargins current = layout->contentsMargins();
    layout->setContentsMargins(left < 0 ? current.left() : left, top < 0 ? current.top() : top,
                               right < 0 ? current.right() : right, bottom < 0 ? current.bottom() : bottom);
}

} // namespace

void Ui_CenterWidget::setupUi(QWidget* dialog)
{
    dialog->setObjectName("CenterWidget");
    dialog->resize(400, 189);
    dialog->setMinimumSize(400, 0);
    // 16777215 is Qt's QWIDGETSIZE_MAX. Together with the 400 minimum, this fixes the width at 400
    // and leaves the height unbounded.
    dialog->setMaximumSize(400, 16777215);
    dialog->setStyleSheet(kDialogStyle);

    verticalLayout_3 = new QVBoxLayout(dialog);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);

    titleLine = Line("titleLine", dialog);
    verticalLayout_3->addWidget(titleLine);

    typeHorizontalLayout = new QHBoxLayout();
    typeHorizontalLayout->setObjectName("typeHorizontalLayout");
    typeHorizontalLayout->setSpacing(6);
    SetMargins(typeHorizontalLayout, 12, 17, -1, -1);
    indicatorLabel = new QLabel("Capture Multisensor Data Type", dialog);
    indicatorLabel->setObjectName("indicatorLabel");
    typeHorizontalLayout->addWidget(indicatorLabel);
    typeSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    typeHorizontalLayout->addItem(typeSpacer);
    verticalLayout_3->addLayout(typeHorizontalLayout);

    // Left empty here; AddOptionWidget appends one row per type, between the header and the bottom
    // section.
    optionVerticalLayout = new QVBoxLayout();
    optionVerticalLayout->setObjectName("optionVerticalLayout");
    optionVerticalLayout->setSpacing(15);
    SetMargins(optionVerticalLayout, 12, 15, -1, 12);
    verticalLayout_3->addLayout(optionVerticalLayout);

    bottomVerticalLayout = new QVBoxLayout();
    bottomVerticalLayout->setObjectName("bottomVerticalLayout");
    bottomVerticalLayout->setSpacing(15);
    bottomVerticalLayout->setContentsMargins(12, 0, 12, 24);
    bottomLine = Line("bottomLine", dialog);
    bottomVerticalLayout->addWidget(bottomLine);

    frameHorizontalLayout = new QHBoxLayout();
    frameHorizontalLayout->setObjectName("frameHorizontalLayout");
    frameHorizontalLayout->setSpacing(6);
    SetMargins(frameHorizontalLayout, 0, -1, 0, 12);
    framesLabel = new QLabel("Number of Frames", dialog);
    framesLabel->setObjectName("framesLabel");
    frameHorizontalLayout->addWidget(framesLabel);
    frameSpacer = new QSpacerItem(17, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    frameHorizontalLayout->addItem(frameSpacer);
    typeComboBox = new QComboBox(dialog);
    typeComboBox->setObjectName("typeComboBox");
    typeComboBox->setFixedSize(159, 24);
    typeComboBox->setFrame(true);
    frameHorizontalLayout->addWidget(typeComboBox);
    bottomVerticalLayout->addLayout(frameHorizontalLayout);

    bottomHorizontalLayout = new QHBoxLayout();
    bottomHorizontalLayout->setObjectName("bottomHorizontalLayout");
    bottomHorizontalLayout->setSpacing(6);
    SetMargins(bottomHorizontalLayout, -1, -1, 0, -1);
    bottomSpacer = new QSpacerItem(17, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    bottomHorizontalLayout->addItem(bottomSpacer);
    cancelButton = new QPushButton("Cancel", dialog);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setFixedSize(52, 24);
    bottomHorizontalLayout->addWidget(cancelButton);
    saveButton = new QPushButton("Save", dialog);
    saveButton->setObjectName("saveButton");
    saveButton->setFixedSize(52, 24);
    saveButton->setToolTip("Select at least one data type");
    bottomHorizontalLayout->addWidget(saveButton);
    bottomVerticalLayout->addLayout(bottomHorizontalLayout);
    verticalLayout_3->addLayout(bottomVerticalLayout);
}

namespace tarnview {

OptionWidget::OptionWidget(QWidget* parent) : QWidget(parent)
{
}

void OptionWidget::Init()
{
    label = new QLabel(this);
    label->setObjectName("Option_label");
    label->setFixedSize(217, 17);
    checkBox = new QCheckBox(this);
    checkBox->setObjectName("Option_checkBox");
    checkBox->setFixedSize(16, 16);
    checkBox->setTristate(false);
    layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(checkBox);
    // The trailing stretch takes the spare width, so the fixed-size label and checkbox stay packed
    // on the left.
    layout->addStretch();
    setMinimumSize(minimumSize);
    // Relays the checkbox's stateChanged as this widget's own signal, so CenterWidget never has to
    // reach into the row to listen.
    connect(checkBox, &QCheckBox::stateChanged, this, &OptionWidget::SignalStateChanged);
}

CenterWidget::CenterWidget(QWidget* parent) : QDialog(parent)
{
}

CenterWidget::~CenterWidget()
{
    // form is allocated by Init. Its widgets are children of this dialog and are freed by Qt, so
    // only the struct itself is deleted here. If Init never ran, this deletes whatever form was
    // initialised to.
    delete form;
}

void CenterWidget::Init()
{
    form = new Ui_CenterWidget();
    form->setupUi(this);
    adjustSize();
    // setWindowFlags replaces all of the window's flags, leaving only the close-button hint.
    setWindowFlags(Qt::WindowCloseButtonHint);
    // The delegate is parented to the combo box and is deleted with it.
    form->typeComboBox->setItemDelegate(new QStyledItemDelegate(form->typeComboBox));
    // Item i stands for count minFrameCount + i; SetCurrentCount, Restore and the Save handler all
    // rely on this. Example: with a minimum of 1 and a maximum of 5, the items are "1" to "5", and
    // count 3 sits at index 2.
    for (int count = minFrameCount; count <= maxFrameCount; ++count) {
        form->typeComboBox->addItem(QString("%1").arg(count));
    }
    // No rows exist yet, so IsOptionsUnchecked returns true and Save starts out disabled.
    ChangeSaveButtonEnabled();
    connect(form->cancelButton, &QPushButton::clicked, this, &CenterWidget::OnSendCancelButtonClicked);
    connect(form->saveButton, &QPushButton::clicked, this, &CenterWidget::OnSendSaveButtonClicked);
}

void CenterWidget::AddOptionWidget(const QString& type, const QString& description)
{
    // Skips the call before Init and for a type that is already present, so a second add cannot
    // replace or duplicate a row.
    if (form == nullptr || rows.contains(type)) {
        return;
    }
    auto* row = new OptionWidget(this);
    row->Init();
    rows.insert(type, row);
    row->setObjectName(type);
    row->Label()->setText(description);
    row->CheckBox()->setChecked(true);
    // Connected after the initial setChecked(true), so that tick does not reach SlotStateChanged;
    // the explicit ChangeSaveButtonEnabled call covers it instead.
    connect(row, &OptionWidget::SignalStateChanged, this, &CenterWidget::SlotStateChanged);
    ChangeSaveButtonEnabled();
    form->optionVerticalLayout->addWidget(row);
    descriptions.insert(type, description);
    // A new type counts as committed and ticked, so a later Restore leaves it ticked.
    savedStates.insert(type, true);
    // Locks the dialog to the size needed now that the new row is added.
    setFixedSize(sizeHint());
}

void CenterWidget::DeleteOptionWidget(const QString& type)
{
    // take removes the entry and yields null for an unknown type. Rows only exist once form is
    // set, so form needs no check below.
    OptionWidget* row = rows.take(type);
    if (row == nullptr) {
        return;
    }
    form->optionVerticalLayout->removeWidget(row);
    delete row;
    descriptions.remove(type);
    savedStates.remove(type);
    ChangeSaveButtonEnabled();
}

void CenterWidget::SetChecked(const QString& type, bool checked)
{
    OptionWidget* row = rows.value(type, nullptr);
    if (row == nullptr) {
        return;
    }
    row->CheckBox()->setChecked(checked);
    // Updates the committed state as well as the checkbox, so a later Cancel or close keeps this
    // value. The checkbox change also updates Save through the row's signal.
    savedStates[type] = checked;
}

void CenterWidget::SetFrameMaxCount(int max)
{
    maxFrameCount = max;
    if (form == nullptr) {
        return;
    }
    // Rebuilds the items from minFrameCount to the new maximum. savedFrameCount is left unchanged.
    form->typeComboBox->clear();
    for (int count = minFrameCount; count <= maxFrameCount; ++count) {
        form->typeComboBox->addItem(QString("%1").arg(count));
    }
}

void CenterWidget::SetCurrentCount(int count)
{
    // A capture of fewer than one frame cannot end; a configuration may still hold one.
    if (count > maxFrameCount || count < 1) {
        return;
    }
    // Sets the committed count as well as the combo box, so Restore returns to it.
    savedFrameCount = count;
    if (form != nullptr) {
        form->typeComboBox->setCurrentIndex(count - minFrameCount);
    }
}

bool CenterWidget::GetIsCheckedByType(const QString& type) const
{
    OptionWidget* row = rows.value(type, nullptr);
    // Reads the live checkbox, not the committed state, so an unsaved tick counts. An unknown type
    // gives false.
    return row != nullptr && row->CheckBox()->isChecked();
}

bool CenterWidget::IsOptionsUnchecked() const
{
    // Returns true when no row is ticked, and also when no rows exist.
    for (OptionWidget* row : rows) {
        if (row->CheckBox()->isChecked()) {
            return false;
        }
    }
    return true;
}

void CenterWidget::ChangeSaveButtonEnabled()
{
    if (form != nullptr) {
        form->saveButton->setEnabled(!IsOptionsUnchecked());
    }
}

void CenterWidget::SlotStateChanged()
{
    ChangeSaveButtonEnabled();
}

void CenterWidget::Restore()
{
    if (form != nullptr) {
        form->typeComboBox->setCurrentIndex(savedFrameCount - minFrameCount);
    }
    // A type missing from savedStates is unticked. Each setChecked fires the row's signal, which
    // updates Save.
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        it.value()->CheckBox()->setChecked(savedStates.value(it.key(), false));
    }
}

void CenterWidget::OnSendCloseButtonClicked()
{
    Restore();
    hide();
}

void CenterWidget::OnSendCancelButtonClicked()
{
    Restore();
    // Emitted after Restore, so any receiver sees the committed values already back on the
    // widgets.
    emit SendCancelButtonClicked();
    hide();
}

void CenterWidget::OnSendSaveButtonClicked()
{
    // Turns the combo box index back into a count, the inverse of the mapping used in Init.
    savedFrameCount = form->typeComboBox->currentIndex() + minFrameCount;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        savedStates[it.key()] = it.value()->CheckBox()->isChecked();
    }
    // Commits without emitting any signal. Hiding the dialog ends the exec() call in
    // SettingWidget::Show, and callers then read the result through the getters.
    hide();
}

void CenterWidget::closeEvent(QCloseEvent* event)
{
    // A close from the title bar discards unsaved changes, in the same way as Cancel.
    Restore();
    event->accept();
}

SettingWidget::SettingWidget(QObject* parent) : QObject(parent), dialog(nullptr)
{
    dialog.setWindowTitle("Setting");
}

void SettingWidget::Init()
{
    // Must come before AddSettingType, because the dialog ignores new rows until its form exists.
    dialog.Init();
}

void SettingWidget::AddSettingType(const QString& type, const QString& description)
{
    dialog.AddOptionWidget(type, description);
}

void SettingWidget::DeleteSettingType(const QString& type)
{
    dialog.DeleteOptionWidget(type);
}

void SettingWidget::SetChecked(const QString& type, bool checked)
{
    dialog.SetChecked(type, checked);
}

void SettingWidget::SetCurrentCount(int count)
{
    dialog.SetCurrentCount(count);
}

int SettingWidget::GetCaptureNumber() const
{
    return dialog.GetCurrentCount();
}

bool SettingWidget::GetIsCheckedByType(const QString& type) const
{
    return dialog.GetIsCheckedByType(type);
}

QList<QString> SettingWidget::GetSelectedTypes() const
{
    QList<QString> types;
    // Collects the keys whose flag is true from the dialog's type-to-checked map, in that map's
    // iteration order.
    const auto& states = dialog.GetTypeCheckedMap();
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (it.value()) {
            types.append(it.key());
        }
    }
    return types;
}

QList<QString> SettingWidget::GetAllTypes() const
{
    return dialog.GetTypeCheckedMap().keys();
}

void SettingWidget::Show()
{
    // Runs the dialog modally and blocks until Save, Cancel or close hides it.
    dialog.exec();
}

} // namespace tarnview
