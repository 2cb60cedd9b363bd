/*
 * Declares the widgets of a plot's settings dialog: a keystroke validator for numbers, a number
 * box with arrow buttons, a warning icon and an AUTO state, and the dialog that holds one title
 * edit and three such boxes (Y minimum, Y maximum and X window). The boxes report edits and
 * warning changes through their signals, and the dialog has slots that accept both. The dialog
 * hands its result out only through SignalSaveSetting.
 */
#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_SETTING_DIALOG_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_SETTING_DIALOG_H

#include <QDialog>
#include <QDoubleValidator>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "plot_plugin/plot_layout_data.h"

// Forward declarations are enough because this header only holds pointers to these widgets.
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnview {

// Only a pointer is kept, so the full type is not needed here.
class PlotWarnEdit;

// Names the warning a box shows. NoWarning has the value 4 and sits after the four real warnings.
enum WarningType { MaxNotGreater = 0, MinNotLess = 1, InvalidInput = 2, NoContent = 3, NoWarning = 4 };

// Filters the keystrokes of a spin box: plain decimal numbers with at most two decimals
// inside the range (a small margin allowed), no leading "e" or "+", a "-" only in front.
class PlotDoubleValidator : public QDoubleValidator {
    Q_OBJECT

public:
    PlotDoubleValidator(double bottom, double top, int decimals, QObject* parent);
    State validate(QString& input, int& pos) const override;
};

// A number box with arrow buttons, a warning icon and an AUTO state.
class PlotSpinBox : public QWidget {
    Q_OBJECT

public:
    PlotSpinBox(bool isTimeRange, QWidget* parent);
    void InitUi();
    void SetValue(const QString& text);
    // Leaves AUTO and shows the number cut (not rounded) to two decimals.
    void SetValue(long double value);
    QString GetText() const;
    long double GetValue() const;
    void SetAuto(bool isAuto);
    bool GetAuto() const { return isAuto; }
    bool HasWarning() const { return hasWarning; }
    void ShowWarning(bool show, WarningType type);
    void UpdateBtnStatus(long double value);
    long double GetMinRange() const;
    long double GetMaxRange() const;

    QLineEdit* GetEdit() const { return edit; }
    QLabel* GetWarningLabel() const { return warningLabel; }
    QPushButton* GetUpButton() const { return upButton; }
    QPushButton* GetDownButton() const { return downButton; }
    // The text SetValue(long double) shows for value.
    static QString FormatValue(long double value);

signals:
    void SignalTextChanged();
    void SignalWarningStatusChanged(bool hasWarning);

public slots:
    void SlotUpBtnClicked();
    void SlotDownBtnClicked();
    void SlotTextChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const int decimals = 2;
    const int warningIconSize = 14;
    const int arrowHeight = 8;
    // Widest value a box is meant to hold, from -1e19 to 1e19. Both bounds are long double like
    // the values themselves.
    const long double lowerRange = -1e19L;
    const long double upperRange = 1e19L;
    QLineEdit* edit = nullptr;
    QLabel* warningLabel = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    // A new box starts in AUTO, and SetValue(long double) leaves that state.
    bool isAuto = true;
    // Set once from the constructor's argument, because a const member cannot be assigned later.
    const bool isTimeRange;
    bool hasWarning = false;
    bool wholeAutoSelected = false;
};

// Edits a plot's title, Y bounds and X window; reports with SignalSaveSetting.
class PlotSettingDialog : public QDialog {
    Q_OBJECT

public:
    PlotSettingDialog(const PlotSetting& setting, QWidget* parent);
    void InitUi();
    QString GetTitle() const;
    bool GetYMinAuto() const;
    bool GetYMaxAuto() const;
    bool GetXRangeAuto() const;
    long double GetYMin() const;
    long double GetYMax() const;
    long double GetXRange() const;
    void SetVerifyNames(const QStringList& names);
    void UpdateSettingData(const PlotSetting& setting);
    void UpdateSettingDialog();
    void SetSettingData(const PlotSetting& setting);

    PlotWarnEdit* GetTitleEdit() const { return titleEdit; }
    PlotSpinBox* GetYMinBox() const { return yMinBox; }
    PlotSpinBox* GetYMaxBox() const { return yMaxBox; }
    PlotSpinBox* GetXRangeBox() const { return xRangeBox; }
    QPushButton* GetSaveButton() const { return saveButton; }
    QPushButton* GetCancelButton() const { return cancelButton; }

signals:
    void SignalSaveSetting(const PlotSetting& setting, bool isInit);

public slots:
    void SlotSaveBtnClicked();
    void SlotCancelBtnClicked();
    void SlotYSpinBoxTextChanged();
    void SlotWarningStatusChanged(bool hasWarning);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    long double Reported(const PlotSpinBox* box, bool storedAuto, double stored) const;

    const QSize buttonSize {52, 24};
    const QString titleStyle;
    // Held by value, so later changes to the caller's PlotSetting never reach the dialog. A new
    // setting comes only through UpdateSettingData or SetSettingData.
    PlotSetting setting;
    PlotWarnEdit* titleEdit = nullptr;
    PlotSpinBox* yMinBox = nullptr;
    PlotSpinBox* yMaxBox = nullptr;
    PlotSpinBox* xRangeBox = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* saveButton = nullptr;
};

}  // namespace tarnview

// Lets PlotSetting be stored in a QVariant. A queued connection of SignalSaveSetting also needs
// qRegisterMetaType at run time.
Q_DECLARE_METATYPE(tarnview::PlotSetting)

#endif
