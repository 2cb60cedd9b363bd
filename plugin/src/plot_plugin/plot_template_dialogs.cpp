/*
 * Builds the two template dialogs and the row widget the settings dialog lists. The save-as dialog
 * collects one name in a PlotWarnEdit that is checked against the listed names, enables Save only
 * while the edit reports no warning, and emits the name. The settings dialog builds one
 * PlotSettingsItem per name and keeps each row's forbidden names equal to the other rows' current
 * texts. It forwards deletes at once, and on Save it emits a map from each row's original name to
 * its current text. In both dialogs Return acts as Save while Save is enabled, and closing over
 * edited names asks first.
 */
#include "plot_plugin/plot_template_dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "msg_viewer_panel/common_helper.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_warn_edit.h"

namespace tarnview {

namespace {

const char* const kDialogSheet = ":/plotqrc/assets/qss/plot_save_as_template_dialog.qss";
const char* const kRowSheet = ":/plotqrc/assets/qss/plot_template_settings_dialog.qss";

bool IsReturn(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Creates Cancel and Save as children of owner and returns them through the reference arguments;
// the leading stretch pushes both buttons to the right edge.
QHBoxLayout* ButtonRow(QWidget* owner, QPushButton*& cancel, QPushButton*& save)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    cancel = new QPushButton("Cancel", owner);
    cancel->setFixedSize(52, 24);
    save = new QPushButton("Save", owner);
    save->setFixedSize(52, 24);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(save);
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// PlotSaveAsTemplateDialog

PlotSaveAsTemplateDialog::PlotSaveAsTemplateDialog(QWidget* parent) : QDialog(parent) {}

void PlotSaveAsTemplateDialog::Initialize()
{
    setWindowTitle("Save As Template");
    setFixedSize(359, 112);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(17, 24, 16, 16);
    layout->setSpacing(24);
    auto* nameRow = new QHBoxLayout();
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(37);
    nameLabel = new QLabel("Template Name", this);
    nameEdit = new PlotWarnEdit(this);
    nameEdit->Init();
    nameEdit->setFixedSize(203, 24);
    connect(nameEdit, &PlotWarnEdit::SignalWarningStatusChanged, this,
            &PlotSaveAsTemplateDialog::SlotWarningStatusChanged);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(nameEdit);
    layout->addLayout(nameRow);
    layout->addLayout(ButtonRow(this, cancelButton, saveButton));
    connect(cancelButton, &QPushButton::clicked, this, &PlotSaveAsTemplateDialog::close);
    connect(saveButton, &QPushButton::clicked, this, &PlotSaveAsTemplateDialog::SlotSaveBtnClicked);
    // ClearWarning returns early while saveButton is null, so it must come after ButtonRow; the
    // dialog then starts with Save disabled.
    ClearWarning();
    LoadPlotStyleSheet(kDialogSheet, this);
}

void PlotSaveAsTemplateDialog::SetVerifyNames(const QStringList& names)
{
    if (nameEdit != nullptr) {
        nameEdit->SetVerifyNames(names);
    }
}

bool PlotSaveAsTemplateDialog::HasWarning() const
{
    return nameEdit != nullptr && nameEdit->HasWarning();
}

void PlotSaveAsTemplateDialog::ClearWarning()
{
    if (nameEdit == nullptr || saveButton == nullptr) {
        return;
    }
    nameEdit->ClearWarning();
    // After clearing, only the edit's SignalWarningStatusChanged turns Save back on.
    saveButton->setEnabled(false);
}

void PlotSaveAsTemplateDialog::SlotWarningStatusChanged(bool hasWarning)
{
    if (saveButton != nullptr) {
        saveButton->setEnabled(!hasWarning);
    }
}

void PlotSaveAsTemplateDialog::SlotSaveBtnClicked()
{
    if (nameEdit == nullptr) {
        return;
    }
    const QString text = nameEdit->text();
    // An empty name is never emitted; the edit's SetVerifyContent is called instead.
    if (text.isEmpty()) {
        nameEdit->SetVerifyContent();
        return;
    }
    emit SignalSaveBtnClicked(text);
}

void PlotSaveAsTemplateDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape (and every other key) does not reach QDialog, which would close the dialog.
    if (IsReturn(event) && saveButton != nullptr && saveButton->isEnabled()) {
        SlotSaveBtnClicked();
    }
}

void PlotSaveAsTemplateDialog::closeEvent(QCloseEvent* event)
{
    // Asks only when the text differs from templateName, which the list sets to empty before
    // opening: any typed text asks, and an untouched field closes at once. A false answer keeps
    // the dialog open.
    if (nameEdit != nullptr && nameEdit->text() != templateName && !PlotGlobal::ShowMsgBox(*this)) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---------------------------------------------------------------------------------------
// PlotSettingsItem

PlotSettingsItem::PlotSettingsItem(const QString& templateName, QWidget* parent)
    : QWidget(parent), templateName(templateName)
{
}

void PlotSettingsItem::Initialize()
{
    setFixedHeight(26);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* inner = new QHBoxLayout();
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(34);
    auto* label = new QLabel("Template Name", this);
    label->setObjectName("templateLabel");
    label->setFixedSize(90, 26);
    nameEdit = new PlotWarnEdit(this);
    nameEdit->Init();
    nameEdit->setText(templateName);
    nameEdit->setFixedSize(180, 26);
    inner->addWidget(label);
    inner->addWidget(nameEdit);
    deleteButton = new QPushButton(this);
    deleteButton->setObjectName("deleteButton");
    deleteButton->setFixedSize(24, 26);
    layout->addLayout(inner);
    layout->addWidget(deleteButton);
    connect(nameEdit, &PlotWarnEdit::SignalWarningStatusChanged, this, &PlotSettingsItem::SignalWarningStatusChanged);
    // The lambda drops textChanged's argument, because the dialog reads every row's text itself
    // through GetDisplayName.
    connect(nameEdit, &QLineEdit::textChanged, this, [this] { emit SignalTextChanged(); });
    // Emits the name the row was built with, not the edited text, so deleting a renamed row still
    // names the template as it is listed.
    connect(deleteButton, &QPushButton::clicked, this, [this] { emit SignalDeleteButtonClicked(templateName); });
    CommonHelper::SetStyleSheet(kRowSheet, this);
}

QString PlotSettingsItem::GetDisplayName() const
{
    return nameEdit == nullptr ? QString() : nameEdit->text();
}

void PlotSettingsItem::SetDisplayName(const QString& name)
{
    if (nameEdit != nullptr) {
        nameEdit->setText(name);
    }
}

void PlotSettingsItem::SetVerifyNames(const QStringList& names)
{
    if (nameEdit != nullptr) {
        nameEdit->SetVerifyNames(names);
    }
}

bool PlotSettingsItem::HasWarning() const
{
    return nameEdit != nullptr && nameEdit->HasWarning();
}

// ---------------------------------------------------------------------------------------
// PlotTemplateSettingsDialog

PlotTemplateSettingsDialog::PlotTemplateSettingsDialog(QWidget* parent) : QDialog(parent)
{
    // The renaming map travels by signal (and so through QSignalSpy and queued connections).
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
}

void PlotTemplateSettingsDialog::Initialize()
{
    setFixedWidth(359);
    setWindowTitle("Template Settings");
    auto* content = new QWidget(this);
    content->setObjectName("templateSettingsWidget");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 12, 16);
    column->setSpacing(23);
    rowsLayout = new QVBoxLayout();
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(11);
    emptyLabel = new QLabel("No template.", content);
    emptyLabel->hide();
    rowsLayout->addWidget(emptyLabel);
    column->addLayout(rowsLayout);
    column->addLayout(ButtonRow(content, cancelButton, saveButton));
    connect(cancelButton, &QPushButton::clicked, this, &PlotTemplateSettingsDialog::SlotCancelButtonCliked);
    connect(saveButton, &QPushButton::clicked, this, &PlotTemplateSettingsDialog::SlotSaveButtonClicked);
    CommonHelper::SetStyleSheet(kDialogSheet, this);
}

void PlotTemplateSettingsDialog::ClearTemplates()
{
    templateNames.clear();
    // Rows may be rebuilt while one of them delivers an event (Return in its name field).
    for (PlotSettingsItem* row : rows) {
        rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows.clear();
}

void PlotTemplateSettingsDialog::UpdateTemplateNames(const QStringList& names)
{
    if (rowsLayout == nullptr) {
        return;
    }
    ClearTemplates();
    templateNames = names;
    for (const QString& name : names) {
        auto* row = new PlotSettingsItem(name, this);
        row->Initialize();
        QStringList others = names;
        // removeAll drops every copy of the row's own name, so each row is checked only against
        // the other names; two rows with the same name would not flag each other.
        others.removeAll(name);
        row->SetVerifyNames(others);
        rows.append(row);
        rowsLayout->addWidget(row);
        connect(row, &PlotSettingsItem::SignalDeleteButtonClicked, this,
                &PlotTemplateSettingsDialog::SlotDeletedButtonClicked);
        connect(row, &PlotSettingsItem::SignalTextChanged, this, &PlotTemplateSettingsDialog::SlotTextChanged);
        connect(row, &PlotSettingsItem::SignalWarningStatusChanged, this,
                &PlotTemplateSettingsDialog::SlotWarningStatusChanged);
    }
    // The label was added to rowsLayout before any row, so it sits above the rows.
    emptyLabel->setVisible(names.isEmpty());
}

QStringList PlotTemplateSettingsDialog::OtherNames(const PlotSettingsItem* row) const
{
    QStringList names;
    for (const PlotSettingsItem* other : rows) {
        if (other != row) {
            names.append(other->GetDisplayName());
        }
    }
    return names;
}

void PlotTemplateSettingsDialog::UpdateVerifyNames()
{
    for (PlotSettingsItem* row : rows) {
        // Built from the rows' current texts, not from templateNames, so a name typed but not yet
        // saved is forbidden to the other rows.
        row->SetVerifyNames(OtherNames(row));
    }
}

void PlotTemplateSettingsDialog::SlotTextChanged()
{
    const auto* from = qobject_cast<PlotSettingsItem*>(sender());
    // The sender's own list does not depend on its own text, so only the other rows get new lists.
    for (PlotSettingsItem* row : rows) {
        if (row != from) {
            row->SetVerifyNames(OtherNames(row));
        }
    }
}

void PlotTemplateSettingsDialog::SlotWarningStatusChanged(bool hasWarning)
{
    if (saveButton == nullptr) {
        return;
    }
    if (hasWarning) {
        saveButton->setEnabled(false);
        return;
    }
    // A row that reports no warning enables Save only if no other row still warns; the sender is
    // skipped because its report is the newest. For example, if rows A and B both warn and A
    // clears, B still warns and Save stays off.
    const auto* from = qobject_cast<PlotSettingsItem*>(sender());
    bool otherWarning = false;
    for (const PlotSettingsItem* row : rows) {
        otherWarning = otherWarning || (row != from && row->HasWarning());
    }
    saveButton->setEnabled(!otherWarning);
}

void PlotTemplateSettingsDialog::SlotDeletedButtonClicked(const QString& templateName)
{
    auto* row = qobject_cast<PlotSettingsItem*>(sender());
    const int position = rows.indexOf(row);
    // Only a sender that is still one of the rows is handled; a null sender, as from a direct
    // call, returns here.
    if (row == nullptr || position < 0) {
        return;
    }
    rows.remove(position);
    rowsLayout->removeWidget(row);
    row->hide();
    // The row is inside its own button's signal: it goes once that has returned.
    row->deleteLater();
    // templateNames loses the name as well, so closeEvent compares the remaining rows with the
    // remaining names by index.
    templateNames.removeAll(templateName);
    bool warning = false;
    for (const PlotSettingsItem* other : rows) {
        warning = warning || other->HasWarning();
    }
    // Save follows the remaining rows, so deleting the only row with a warning enables it again.
    saveButton->setEnabled(!warning);
    // Emitted after the row has left rows, so a receiver that calls UpdateVerifyNames sees only
    // the remaining rows.
    emit SignalDeleteButtonClicked(templateName);
    emptyLabel->setVisible(rows.isEmpty());
    adjustSize();
    // adjustSize followed by resize to the size hint shrinks the dialog by the removed row.
    resize(sizeHint());
}

void PlotTemplateSettingsDialog::SlotSaveButtonClicked()
{
    QMap<QString, QString> names;
    for (const PlotSettingsItem* row : rows) {
        // Keys are the names the rows were built with and values are the current texts, so an
        // unchanged row maps to itself. QMap keeps one entry per key, so for duplicate original
        // names the last row's text wins.
        names.insert(row->GetTemplateName(), row->GetDisplayName());
    }
    emit SignalSettingsSaveButtonClicked(names);
    // The signal goes out before close(). When its receiver rebuilds the rows from the saved map,
    // the texts match templateNames again and closeEvent does not ask.
    close();
}

void PlotTemplateSettingsDialog::SlotCancelButtonCliked()
{
    close();
}

void PlotTemplateSettingsDialog::keyPressEvent(QKeyEvent* event)
{
    if (IsReturn(event) && saveButton != nullptr && saveButton->isEnabled()) {
        SlotSaveButtonClicked();
    }
}

void PlotTemplateSettingsDialog::closeEvent(QCloseEvent* event)
{
    QStringList texts;
    for (const PlotSettingsItem* row : rows) {
        texts.append(row->GetDisplayName());
    }
    // When the counts differ the close is accepted without asking; otherwise each row's text is
    // compared with the name at its index.
    if (texts.size() != templateNames.size()) {
        event->accept();
        return;
    }
    for (int i = 0; i < texts.size(); ++i) {
        // The first changed name decides: ShowMsgBox's answer accepts the close or keeps the
        // dialog open, and later rows are not checked.
        if (texts[i] != templateNames[i]) {
            if (PlotGlobal::ShowMsgBox(*this)) {
                event->accept();
            } else {
                event->ignore();
            }
            return;
        }
    }
    event->accept();
}

}  // namespace tarnview
