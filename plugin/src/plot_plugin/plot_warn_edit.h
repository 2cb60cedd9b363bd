#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_WARN_EDIT_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_WARN_EDIT_H

#include <QString>
#include <QStringList>

#include "plot_plugin/plot_global.h"
#include "ui_kit/line_edit_with_warn_label.h"

namespace tarnview {

// The plot's line edit for names and field texts: it must not be empty and must not
// repeat one of a list of names, turns red with a warning icon while a check fails and
// reports that by SignalWarningStatusChanged. Its text weighs at most 120, a Chinese
// character counting three; a longer text (pasted) keeps its longest prefix within that.
class PlotWarnEdit : public LineEditWithWarnLabel {
    Q_OBJECT

public:
    explicit PlotWarnEdit(QWidget* parent = nullptr);
    void Init();

    void SetVerifyNames(const QStringList& names);
    void SetVerifyContent();
    bool HasWarning() const { return warning; }
    // Empties the edit without a warning and takes the focus.
    void ClearWarning();

    // The text's weight: Chinese characters 3, others 1.
    static int TextWeight(const QString& text);

signals:
    void SignalWarningStatusChanged(bool hasWarning);

public slots:
    void SlotWarningStatusChanged(bool hasWarning);
    void SlotTextChanged(const QString& text);

private:
    void InstallNameCheck();

    const QString normalStyle;
    const QString warningStyle;
    PlotGlobal global;
    bool warning = false;
    bool checkInstalled = false;
    QStringList names {QString()};
};

}  // namespace tarnview

#endif
