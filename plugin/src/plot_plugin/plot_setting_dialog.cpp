/*
 * Builds the plot settings dialog: a title field and three number boxes (Y min, Y max, and an X
 * range held to 1–3600), each showing either AUTO or a number. Each box's line edit has a
 * validator that refuses some number forms and anything outside the box's bounds, and the box
 * reports warnings and text changes by signal. The dialog checks the two Y boxes against each
 * other on every text change and enables Save only while no field warns. It holds a copy of the
 * stored setting: Save writes the fields into that copy and emits it. Closing with fields that
 * differ from the copy asks through a message box first. InitUi must run on the dialog and on each
 * box before the other calls; until then most calls return defaults or do nothing.
 */
#include "plot_plugin/plot_setting_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/utils.h"
#include "msg_viewer_panel/common_helper.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_warn_edit.h"

namespace tarnview {

namespace {
// Tolerance for the range check in validate, so a number typed at the very edge of a bound is not
// refused because of floating-point rounding.
const double kMargin = static_cast<double>(0.0001f);
const char* const kSpinSheet = ":/plotqrc/assets/qss/plot_spin_box.qss";
const char* const kSpinWarningSheet = ":/plotqrc/assets/qss/plot_spin_box_warning.qss";

QString WarningText(WarningType type)
{
    switch (type) {
        case MaxNotGreater: return "The maximum value must be greater than the minimum value.";
        case MinNotLess: return "The minimum value must be less than the maximum value.";
        case InvalidInput: return "Invalid input value.";
        // NoWarning falls through to an empty string, which clears the tooltip.
        case NoContent: return kNoContentText;
        case NoWarning: break;
    }
    return QString();
}

// Two numbers are the same when they differ by at most a millionth of a millionth of the smaller.
bool SameNumber(long double a, long double b)
{
    // Both zero gives 0 <= 0 and counts as the same; zero against any non-zero value never does.
    return std::fabs(a - b) * 1e12L <= std::min(std::fabs(a), std::fabs(b));
}
}  // namespace

// ---------------------------------------------------------------------------------------
// PlotDoubleValidator

PlotDoubleValidator::PlotDoubleValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
}

QValidator::State PlotDoubleValidator::validate(QString& input, int& pos) const
{
    // An empty field is allowed while typing; the box itself turns empty text back into AUTO.
    if (input.isEmpty()) {
        return Intermediate;
    }
    // A leading sign other than '-', and a leading exponent, are refused outright.
    if (input.startsWith('e') || input.startsWith('E') || input.startsWith('+')) {
        return Invalid;
    }
    // A '-' anywhere but first is refused, which also rules out negative exponents such as "1e-5".
    if (input.lastIndexOf('-') > 0) {
        return Invalid;
    }
    const State state = QDoubleValidator::validate(input, pos);
    // The AUTO text and its backspaced form "AUT" get only the base validator's verdict and skip
    // the number checks.
    if (input.compare("AUTO", Qt::CaseInsensitive) == 0 || input.compare("AUT", Qt::CaseInsensitive) == 0) {
        return state;
    }
    const std::string text = input.toStdString();
    char* end = nullptr;
    errno = 0;
    const long double number = std::strtold(text.c_str(), &end);
    // Text that does not start with a number (for example "-" or ".") or that overflows long
    // double keeps the base verdict.
    if (end == text.c_str() || errno == ERANGE) {
        return state;
    }
    if (state == Invalid) {
        return Invalid;
    }
    const int dot = input.indexOf('.');
    const QString integerPart = dot < 0 ? input : input.left(dot);
    const QString fractionPart = dot < 0 ? input : input.mid(dot + 1);
    if ((integerPart == "10000000000000000000" || integerPart == "-10000000000000000000") &&
        fractionPart.toInt() > 0) {
        return Invalid;
    }
    // Example for the X range box: 3600.00005 passes because it is within the margin of 3600,
    // while 3600.001 and 0.5 are refused.
    if (number < static_cast<long double>(bottom()) - kMargin || number > static_cast<long double>(top()) + kMargin) {
        return Invalid;
    }
    return state;
}

// ---------------------------------------------------------------------------------------
// PlotSpinBox

PlotSpinBox::PlotSpinBox(bool isTimeRange, QWidget* parent) : QWidget(parent), isTimeRange(isTimeRange) {}

void PlotSpinBox::InitUi()
{
    setFixedHeight(24);
    edit = new QLineEdit(this);
    edit->setObjectName("spinEdit");
    edit->installEventFilter(this);
    edit->setValidator(isTimeRange ? new PlotDoubleValidator(1.0, 3600.0, decimals, edit)
                                   : new PlotDoubleValidator(static_cast<double>(lowerRange),
                                                             static_cast<double>(upperRange), decimals, edit));
    // Boxes start in AUTO. The validator is already set, but setText in SetValue bypasses it.
    SetAuto(true);
    connect(edit, &QLineEdit::textChanged, this, &PlotSpinBox::SlotTextChanged);
    // Records whether the user has selected exactly the whole word AUTO. SlotTextChanged uses this
    // to tell typing over AUTO apart from editing inside it.
    connect(edit, &QLineEdit::selectionChanged, this, [this] { wholeAutoSelected = edit->selectedText() == "AUTO"; });
    warningLabel = new QLabel(edit);
    warningLabel->setObjectName("warningLabel");
    warningLabel->setFixedSize(warningIconSize, warningIconSize);
    warningLabel->hide();
    upButton = new QPushButton(edit);
    upButton->setObjectName("upBtn");
    upButton->setFixedSize(16, arrowHeight);
    downButton = new QPushButton(edit);
    downButton->setObjectName("downBtn");
    downButton->setFixedSize(16, arrowHeight);
    connect(upButton, &QPushButton::clicked, this, &PlotSpinBox::SlotUpBtnClicked);
    connect(downButton, &QPushButton::clicked, this, &PlotSpinBox::SlotDownBtnClicked);
    auto* row = new QHBoxLayout(edit);
    row->setContentsMargins(4, 4, 4, 4);
    row->addStretch();
    row->addWidget(warningLabel);
    auto* arrows = new QVBoxLayout();
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(upButton);
    arrows->addWidget(downButton);
    row->addLayout(arrows);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    // The normal sheet is applied here and swapped with the warning sheet in ShowWarning.
    CommonHelper::SetStyleSheet(kSpinSheet, this);
}

void PlotSpinBox::SetValue(const QString& text)
{
    if (edit == nullptr) {
        return;
    }
    // Signals are blocked so that writing AUTO or clearing the field does not re-enter
    // SlotTextChanged.
    edit->blockSignals(true);
    edit->setText(text);
    edit->blockSignals(false);
}

QString PlotSpinBox::FormatValue(long double value)
{
    // The value may come from a configuration file: the text is sized by the call, so
    // 1e300 (three hundred digits) fits.
    const int length = std::snprintf(nullptr, 0, "%Lf", value);
    if (length <= 0) {
        return QString();
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%Lf", value);
    text.resize(static_cast<std::size_t>(length));
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos) {
        // The number is cut to two decimals, not rounded. Example: 2.3456 prints as "2.345600" and
        // becomes "2.34"; -0.005 becomes "-0.00".
        text.resize(std::min(text.size(), dot + 3));
    }
    return QString::fromStdString(text);
}

void PlotSpinBox::SetValue(long double value)
{
    if (edit == nullptr) {
        return;
    }
    // isAuto is cleared before setText, and the text change is not blocked here, so
    // SlotTextChanged runs in the numeric branch and emits SignalTextChanged.
    isAuto = false;
    edit->setText(FormatValue(value));
}

QString PlotSpinBox::GetText() const
{
    return edit == nullptr ? QString() : edit->text();
}

long double PlotSpinBox::GetValue() const
{
    // AUTO and empty text both read as 0, which the step buttons then treat as their starting
    // point.
    if (isAuto || GetText().isEmpty()) {
        return 0;
    }
    return Tarn::UtilsFunctions::StringToNumber<long double>(GetText().toStdString(), "long double", kPlotModule);
}

void PlotSpinBox::SetAuto(bool value)
{
    isAuto = value;
    if (edit == nullptr) {
        return;
    }
    if (value) {
        // The warning is cleared and both step buttons are enabled, because UpdateBtnStatus
        // enables both while isAuto is set.
        SetValue(QString("AUTO"));
        ShowWarning(false, NoWarning);
        UpdateBtnStatus(GetValue());
    } else {
        SetValue(QString());
        // Leaving AUTO empties the field and raises the NoContent warning; through
        // SignalWarningStatusChanged this disables Save until a number is typed.
        ShowWarning(true, NoContent);
    }
}

long double PlotSpinBox::GetMinRange() const
{
    return isTimeRange ? 1.0L : lowerRange;
}

long double PlotSpinBox::GetMaxRange() const
{
    return isTimeRange ? 3600.0L : upperRange;
}

void PlotSpinBox::ShowWarning(bool show, WarningType type)
{
    if (warningLabel == nullptr) {
        return;
    }
    hasWarning = show;
    warningLabel->setToolTip(WarningText(type));
    warningLabel->setVisible(show);
    // The signal fires on every call, even when the state has not changed, so listeners
    // re-evaluate each time.
    CommonHelper::SetStyleSheet(show ? kSpinWarningSheet : kSpinSheet, this);
    emit SignalWarningStatusChanged(show);
}

void PlotSpinBox::UpdateBtnStatus(long double value)
{
    if (upButton == nullptr || downButton == nullptr) {
        return;
    }
    if (isAuto) {
        upButton->setEnabled(true);
        downButton->setEnabled(true);
        return;
    }
    // A button is disabled within 1 of its bound. Example for the X range: a value of 3599.5
    // disables up, and a value of 1.5 disables down.
    upButton->setEnabled(!(std::fabs(value - GetMaxRange()) < 1));
    downButton->setEnabled(!(std::fabs(value - GetMinRange()) < 1));
}

void PlotSpinBox::SlotUpBtnClicked()
{
    if (isAuto) {
        SetAuto(false);
    }
    // Leaving AUTO empties the field, so GetValue gives 0 and the first step up yields 1.
    const long double v = GetValue() + 1;
    UpdateBtnStatus(v);
    // Stepping past the maximum returns the box to AUTO instead of clamping.
    if (v > GetMaxRange()) {
        SetAuto(true);
    } else {
        SetValue(v);
    }
}

void PlotSpinBox::SlotDownBtnClicked()
{
    if (isAuto) {
        SetAuto(false);
    }
    // Starting from AUTO, v is -1. For the X range box this is below 1, so the box goes straight
    // back to AUTO.
    const long double v = GetValue() - 1;
    UpdateBtnStatus(v);
    if (GetMinRange() > v) {
        SetAuto(true);
    } else {
        SetValue(v);
    }
}

void PlotSpinBox::SlotTextChanged(const QString& text)
{
    // The warning is set from emptiness first; the branches below may then replace it.
    if (text.isEmpty()) {
        ShowWarning(true, NoContent);
    } else {
        ShowWarning(false, NoWarning);
    }
    if (isAuto) {
        // Editing inside the word AUTO (not replacing all of it) puts AUTO back.
        if (!wholeAutoSelected) {
            SetAuto(true);
            return;
        }
        wholeAutoSelected = false;
        // The selected AUTO was typed over: the box leaves AUTO, which empties the field, and a
        // typed number or a lone '-' is put back without blocking signals, so this slot runs again
        // in the numeric branch.
        SetAuto(false);
        bool number = false;
        text.toDouble(&number);
        if (number || text == "-") {
            edit->setText(text);
        }
        return;
    }
    if (text.isEmpty()) {
        // Clearing a numeric field returns the box to AUTO.
        SetAuto(true);
    } else if (text == "-") {
        // A lone '-' warns and is not reported, so the Y boxes are never compared while one holds
        // it.
        ShowWarning(true, InvalidInput);
        return;
    }
    UpdateBtnStatus(GetValue());
    emit SignalTextChanged();
}

bool PlotSpinBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace && isAuto && edit->cursorPosition() > 0) {
        SetAuto(false);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// PlotSettingDialog

PlotSettingDialog::PlotSettingDialog(const PlotSetting& setting, QWidget* parent)
    : QDialog(parent),
      titleStyle("QLineEdit#titleEdit { background:#FFFFFF;border:1px solid rgba(217,217,217,1); "
                 "border-radius:4px;font-family:Ubuntu; font-size:12px; color:#333333;line-height:16px; "
                 "padding-left:3px; }"),
      setting(setting)
{
    // Registers the type so it can travel in queued signal connections and QVariant.
    qRegisterMetaType<PlotSetting>("PlotSetting");
}

void PlotSettingDialog::InitUi()
{
    setObjectName("settingDialog");
    setWindowTitle("Plot Settings");
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(400, 208);
    auto* titleLabel = new QLabel("Title", this);
    titleEdit = new PlotWarnEdit(this);
    titleEdit->Init();
    titleEdit->setText(setting.title);
    titleEdit->setObjectName("titleEdit");
    titleEdit->setStyleSheet(titleStyle);
    connect(titleEdit, &PlotWarnEdit::SignalWarningStatusChanged, this, &PlotSettingDialog::SlotWarningStatusChanged);
    auto* yMinLabel = new QLabel("Y min", this);
    yMinBox = new PlotSpinBox(false, this);
    yMinBox->InitUi();
    connect(yMinBox, &PlotSpinBox::SignalTextChanged, this, &PlotSettingDialog::SlotYSpinBoxTextChanged);
    connect(yMinBox, &PlotSpinBox::SignalWarningStatusChanged, this, &PlotSettingDialog::SlotWarningStatusChanged);
    auto* yMaxLabel = new QLabel("Y max", this);
    yMaxBox = new PlotSpinBox(false, this);
    yMaxBox->InitUi();
    connect(yMaxBox, &PlotSpinBox::SignalTextChanged, this, &PlotSettingDialog::SlotYSpinBoxTextChanged);
    connect(yMaxBox, &PlotSpinBox::SignalWarningStatusChanged, this, &PlotSettingDialog::SlotWarningStatusChanged);
    auto* xRangeLabel = new QLabel("X range (time series only)", this);
    xRangeBox = new PlotSpinBox(true, this);
    xRangeBox->InitUi();
    // Only the two Y boxes report text changes to the dialog; the X range box is checked only
    // through its own warnings.
    connect(xRangeBox, &PlotSpinBox::SignalWarningStatusChanged, this, &PlotSettingDialog::SlotWarningStatusChanged);
    cancelButton = new QPushButton("Cancel", this);
    cancelButton->setFixedSize(buttonSize);
    saveButton = new QPushButton("Save", this);
    saveButton->setFixedSize(buttonSize);
    connect(cancelButton, &QPushButton::clicked, this, &PlotSettingDialog::SlotCancelBtnClicked);
    connect(saveButton, &QPushButton::clicked, this, &PlotSettingDialog::SlotSaveBtnClicked);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(22);
    grid->setVerticalSpacing(8);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(titleEdit, 0, 1);
    grid->addWidget(yMinLabel, 1, 0);
    grid->addWidget(yMinBox, 1, 1);
    grid->addWidget(yMaxLabel, 2, 0);
    grid->addWidget(yMaxBox, 2, 1);
    grid->addWidget(xRangeLabel, 3, 0);
    grid->addWidget(xRangeBox, 3, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addLayout(grid);
    outer->addSpacing(8);
    outer->addLayout(buttons);
    CommonHelper::SetStyleSheet(":/plotqrc/assets/qss/plot_setting_dialog.qss", this);
}

QString PlotSettingDialog::GetTitle() const
{
    return titleEdit == nullptr ? QString() : titleEdit->text();
}

bool PlotSettingDialog::GetYMinAuto() const
{
    return yMinBox == nullptr || yMinBox->GetAuto();
}

bool PlotSettingDialog::GetYMaxAuto() const
{
    return yMaxBox == nullptr || yMaxBox->GetAuto();
}

bool PlotSettingDialog::GetXRangeAuto() const
{
    return xRangeBox == nullptr || xRangeBox->GetAuto();
}

long double PlotSettingDialog::Reported(const PlotSpinBox* box, bool storedAuto, double stored) const
{
    if (box == nullptr) {
        return 0;
    }
    // Example: stored yMin 5 and not AUTO, box switched to AUTO: storedAuto is false, so GetValue
    // gives 0. If the stored flag was already set to AUTO, the stored 5 is returned instead.
    if (box->GetAuto() && storedAuto) {
        return stored;
    }
    return box->GetValue();
}

long double PlotSettingDialog::GetYMin() const
{
    return Reported(yMinBox, setting.isYMinAuto, setting.yMin);
}

long double PlotSettingDialog::GetYMax() const
{
    return Reported(yMaxBox, setting.isYMaxAuto, setting.yMax);
}

long double PlotSettingDialog::GetXRange() const
{
    return Reported(xRangeBox, setting.isXRangeAuto, setting.xRange);
}

void PlotSettingDialog::SetVerifyNames(const QStringList& names)
{
    if (titleEdit != nullptr) {
        titleEdit->SetVerifyNames(names);
    }
}

void PlotSettingDialog::UpdateSettingData(const PlotSetting& value)
{
    setting = value;
    UpdateSettingDialog();
}

void PlotSettingDialog::UpdateSettingDialog()
{
    if (titleEdit == nullptr) {
        return;
    }
    titleEdit->setText(setting.title);
    // This runs only after InitUi, where the boxes are created together with titleEdit, so the
    // boxes are not null here.
    const struct {
        PlotSpinBox* box;
        bool isAuto;
        double value;
    } boxes[] = {{yMinBox, setting.isYMinAuto, setting.yMin},
                 {yMaxBox, setting.isYMaxAuto, setting.yMax},
                 {xRangeBox, setting.isXRangeAuto, setting.xRange}};
    for (const auto& entry : boxes) {
        if (entry.isAuto) {
            entry.box->SetAuto(true);
        } else {
            // Each numeric SetValue emits a text change, so the Y boxes are compared again and
            // their warnings refreshed.
            entry.box->SetValue(static_cast<long double>(entry.value));
        }
    }
}

void PlotSettingDialog::SetSettingData(const PlotSetting& value)
{
    UpdateSettingData(value);
    // Emits with true, where Save emits with false.
    emit SignalSaveSetting(value, true);
}

void PlotSettingDialog::SlotSaveBtnClicked()
{
    // The flags go into the stored setting first: the numbers are then read against the
    // new flags, so that a bound just switched to AUTO keeps the number it had (a box in
    // the AUTO state shows no number of its own).
    setting.title = GetTitle();
    setting.isYMinAuto = GetYMinAuto();
    setting.isYMaxAuto = GetYMaxAuto();
    setting.isXRangeAuto = GetXRangeAuto();
    setting.yMin = static_cast<double>(GetYMin());
    setting.yMax = static_cast<double>(GetYMax());
    setting.xRange = static_cast<double>(GetXRange());
    emit SignalSaveSetting(setting, false);
    // Because setting already holds the saved fields, closeEvent finds no change and does not ask.
    close();
}

void PlotSettingDialog::SlotCancelBtnClicked()
{
    close();
}

void PlotSettingDialog::SlotYSpinBoxTextChanged()
{
    // The slot returns unless a spin box is the sender, so a direct call does nothing.
    if (qobject_cast<PlotSpinBox*>(sender()) == nullptr || yMinBox == nullptr || yMaxBox == nullptr) {
        return;
    }
    // No comparison while a box is empty; the empty box already warns NoContent.
    if (yMinBox->GetText().isEmpty() || yMaxBox->GetText().isEmpty()) {
        return;
    }
    // Example: min 5 and max 5 fail the strict test, so both boxes warn; AUTO on either side
    // clears both warnings.
    if (yMinBox->GetAuto() || yMaxBox->GetAuto() || yMinBox->GetValue() < yMaxBox->GetValue()) {
        yMinBox->ShowWarning(false, NoWarning);
        yMaxBox->ShowWarning(false, NoWarning);
        return;
    }
    yMinBox->ShowWarning(true, MinNotLess);
    yMaxBox->ShowWarning(true, MaxNotGreater);
}

void PlotSettingDialog::SlotWarningStatusChanged(bool /*hasWarning*/)
{
    if (saveButton == nullptr || titleEdit == nullptr || yMinBox == nullptr || yMaxBox == nullptr ||
        xRangeBox == nullptr) {
        return;
    }
    // Any field still warning keeps Save disabled, including the title field's warnings from its
    // verify names.
    saveButton->setEnabled(!titleEdit->HasWarning() && !yMinBox->HasWarning() && !yMaxBox->HasWarning() &&
                           !xRangeBox->HasWarning());
}

void PlotSettingDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter saves only while Save is enabled. The base QDialog handler is not called, so no key
    // (Escape included) reaches its default handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && saveButton != nullptr &&
        saveButton->isEnabled()) {
        SlotSaveBtnClicked();
    }
}

void PlotSettingDialog::closeEvent(QCloseEvent* event)
{
    bool changed = titleEdit != nullptr && titleEdit->text() != setting.title;
    const struct {
        const PlotSpinBox* box;
        bool storedAuto;
        double stored;
        long double reported;
    } boxes[] = {{yMinBox, setting.isYMinAuto, setting.yMin, GetYMin()},
                 {yMaxBox, setting.isYMaxAuto, setting.yMax, GetYMax()},
                 {xRangeBox, setting.isXRangeAuto, setting.xRange, GetXRange()}};
    for (const auto& entry : boxes) {
        // Once one field differs, the remaining boxes are not checked.
        if (changed || entry.box == nullptr) {
            continue;
        }
        if (entry.storedAuto) {
            // A stored AUTO bound counts as changed when its box has left AUTO.
            changed = !entry.box->GetAuto();
        } else {
            // A stored number counts as changed when the reported value differs beyond
            // SameNumber's tolerance.
            changed = !SameNumber(entry.reported, static_cast<long double>(entry.stored));
        }
    }
    // Only when something changed and the message box returns false is the close refused;
    // otherwise the dialog closes.
    if (changed && !PlotGlobal::ShowMsgBox(*this)) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace tarnview
