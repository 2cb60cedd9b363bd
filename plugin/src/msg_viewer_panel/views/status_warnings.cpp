/*
 * Keeps a panel's warning list and pushes it into its status dialog; CatchError collects unique
 * parse errors or clears them, and Update composes each tick's list.
 */
#include "msg_viewer_panel/views/status_warnings.h"

#include "msg_viewer_panel/views/panel_status_dialog.h"

namespace tarnview {

namespace {
const char* const kZeroWarning = "The data receiving frequency is 0 Hz.";
}  // namespace

StatusWarnings::StatusWarnings() = default;

StatusWarnings::~StatusWarnings() = default;

void StatusWarnings::Initialize()
{
    // Parentless, so the unique_ptr, not Qt, deletes it.
    dialog = std::make_unique<PanelStatusDialog>(nullptr);
    dialog->OnInitialize();
}

void StatusWarnings::ExecDialog()
{
    if (dialog != nullptr) {
        dialog->exec();
    }
}

void StatusWarnings::CatchError(const QString& name, const QString& error)
{
    if (error.isEmpty()) {
        caughtErrors.clear();
        return;
    }
    const QPair<QString, QString> pair(name, error);
    if (!caughtErrors.contains(pair)) {
        caughtErrors.append(pair);
    }
}

bool StatusWarnings::Update(bool silent, const QString& silentName, const Warnings& lengths)
{
    // A silent topic hides every other warning, kept parse errors included.
    const Warnings list = silent ? Warnings {qMakePair(silentName, QString(kZeroWarning))} : lengths + caughtErrors;
    // The dialog's table is rebuilt only when the list changed, not at every tick.
    if (dialog != nullptr && (!warningsSent || list != warnings)) {
        warnings = list;
        warningsSent = true;
        dialog->UpdateStatus(warnings);
    }
    return !list.isEmpty();
}

}  // namespace tarnview
