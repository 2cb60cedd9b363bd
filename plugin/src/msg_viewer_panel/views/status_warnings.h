#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_STATUS_WARNINGS_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_STATUS_WARNINGS_H

#include <memory>

#include <QPair>
#include <QString>
#include <QVector>

namespace tarnview {

class PanelStatusDialog;

// The warning list of a display panel's title bar or of a key-value panel's status bar and
// the "Status" dialog that shows it. The owner checks its data at every refresh (a silent
// topic, values that are too long) and hands the result to Update; the parse errors of the
// data side arrive through CatchError. The dialog is created by Initialize, without a parent,
// and refilled only when the list changes. GUI thread only.
class StatusWarnings {
public:
    // (what the warning concerns, the warning), in the order shown.
    using Warnings = QVector<QPair<QString, QString>>;

    StatusWarnings();
    ~StatusWarnings();
    StatusWarnings(const StatusWarnings&) = delete;
    StatusWarnings& operator=(const StatusWarnings&) = delete;

    void Initialize();
    // Runs the dialog modally (nothing before Initialize).
    void ExecDialog();
    // A parse error of the topic: kept once under name; an empty error (a message decoded
    // without fault) clears all kept errors.
    void CatchError(const QString& name, const QString& error);
    // The list: only "The data receiving frequency is 0 Hz." under silentName when the topic
    // is silent, otherwise the length warnings followed by the kept parse errors. Returns
    // whether there is anything to warn of (the warning button shows then).
    bool Update(bool silent, const QString& silentName, const Warnings& lengths);

    PanelStatusDialog* GetDialog() const { return dialog.get(); }
    // The list last handed to the dialog.
    const Warnings& GetWarnings() const { return warnings; }
    const Warnings& GetCaughtErrors() const { return caughtErrors; }

private:
    std::unique_ptr<PanelStatusDialog> dialog;
    Warnings caughtErrors;
    Warnings warnings;
    bool warningsSent = false;
};

}  // namespace tarnview

#endif
