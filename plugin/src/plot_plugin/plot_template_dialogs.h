#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_TEMPLATE_DIALOGS_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_TEMPLATE_DIALOGS_H

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tarnview {

class PlotWarnEdit;

// Asks for the name under which the panel's layout is saved as a new template. A name must
// not be empty nor one of the listed templates' names; Save stays disabled meanwhile.
// Escape does not close it; closing after typing asks first. GUI thread.
class PlotSaveAsTemplateDialog : public QDialog {
    Q_OBJECT

public:
    explicit PlotSaveAsTemplateDialog(QWidget* parent);
    void Initialize();

    void SetTemplateName(const QString& name) { templateName = name; }
    void SetVerifyNames(const QStringList& names);
    bool HasWarning() const;
    void ClearWarning();

    PlotWarnEdit* GetNameEdit() const { return nameEdit; }
    QPushButton* GetSaveButton() const { return saveButton; }
    QPushButton* GetCancelButton() const { return cancelButton; }

signals:
    void SignalSaveBtnClicked(const QString& templateName);

public slots:
    void SlotSaveBtnClicked();
    void SlotWarningStatusChanged(bool hasWarning);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* nameLabel = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* saveButton = nullptr;
    QString templateName;
    PlotWarnEdit* nameEdit = nullptr;
};

// One row of the template settings: a template's name, editable, and its delete button.
class PlotSettingsItem : public QWidget {
    Q_OBJECT

public:
    PlotSettingsItem(const QString& templateName, QWidget* parent);
    void Initialize();

    QString GetTemplateName() const { return templateName; }
    QString GetDisplayName() const;
    void SetDisplayName(const QString& name);
    void SetVerifyNames(const QStringList& names);
    bool HasWarning() const;

    PlotWarnEdit* GetNameEdit() const { return nameEdit; }
    QPushButton* GetDeleteButton() const { return deleteButton; }

signals:
    void SignalDeleteButtonClicked(const QString& templateName);
    void SignalWarningStatusChanged(bool isWarning);
    void SignalTextChanged();

private:
    QPushButton* deleteButton = nullptr;
    const QString templateName;
    PlotWarnEdit* nameEdit = nullptr;
};

// Renames and deletes templates: one row per listed template. Deleting takes effect at once
// (the list is told by SignalDeleteButtonClicked); Save reports every row's old and new name.
// Escape does not close it; closing with edited names asks first. GUI thread.
class PlotTemplateSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit PlotTemplateSettingsDialog(QWidget* parent);
    void Initialize();

    void UpdateTemplateNames(const QStringList& names);
    void UpdateVerifyNames();
    void ClearTemplates();

    const QVector<PlotSettingsItem*>& GetRows() const { return rows; }
    const QStringList& GetTemplateNames() const { return templateNames; }
    QLabel* GetEmptyLabel() const { return emptyLabel; }
    QPushButton* GetSaveButton() const { return saveButton; }
    QPushButton* GetCancelButton() const { return cancelButton; }

signals:
    void SignalDeleteButtonClicked(const QString& templateName);
    void SignalSettingsSaveButtonClicked(const QMap<QString, QString>& templateNameMap);

public slots:
    void SlotDeletedButtonClicked(const QString& templateName);
    void SlotSaveButtonClicked();
    void SlotCancelButtonCliked();
    void SlotWarningStatusChanged(bool hasWarning);
    void SlotTextChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The current texts of every row but the given one.
    QStringList OtherNames(const PlotSettingsItem* row) const;

    QVBoxLayout* rowsLayout = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* saveButton = nullptr;
    QLabel* emptyLabel = nullptr;
    QVector<PlotSettingsItem*> rows;
    QStringList templateNames;
};

}  // namespace tarnview

#endif
