#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_TEMPLATE_WIDGET_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_TEMPLATE_WIDGET_H

#include <memory>
#include <utility>
#include <vector>

#include <QMap>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include "plot_plugin/plot_layout_data.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tarnview {

class PlotSaveAsTemplateDialog;
class PlotTemplateSettingsDialog;

// What the template list needs of the plot panel that is its parent.
class PlotTemplateHost {
public:
    virtual ~PlotTemplateHost() = default;
    // Rebuilds the plots from the record's tree (copied; the record stays the entry's).
    virtual void SetCurrentPlotTemplate(PlotTemplateData* data) = 0;
    // Disables the remove command when one plot is left.
    virtual void SetRemoveItemDisabled() = 0;
    // The layout on screen as a new record owned by the caller, with an empty name.
    virtual std::unique_ptr<PlotTemplateData> GetCurrentPlotTemplate() const = 0;
};

// One entry of the template list: an icon and a text; a template entry owns its record.
class PlotTemplateItem : public QWidget {
    Q_OBJECT

public:
    PlotTemplateItem(const QString& icon, const QString& disabledIcon, const QString& text,
                     std::unique_ptr<PlotTemplateData> data, QWidget* parent);
    ~PlotTemplateItem() override;
    void InitTemplateItem();

    const QString& GetDisplayText() const { return displayText; }
    void SetDisplayText(const QString& text);
    PlotTemplateData* GetPlotTemplateData() const { return data.get(); }
    void SetPlotTemplateData(std::unique_ptr<PlotTemplateData> value) { data = std::move(value); }
    void SetDisabled(bool value);
    bool IsDisabled() const { return disabled; }
    QLabel* GetDisplayLabel() const { return displayLabel; }
    QLabel* GetIconLabel() const { return iconLabel; }

signals:
    void SignalTemplateItemClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QString normalStyle;
    const QString disabledStyle;
    QWidget* content = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* displayLabel = nullptr;
    QString iconPath;
    QString disabledIconPath;
    QString displayText;
    bool pressed = false;
    bool disabled = false;
    std::unique_ptr<PlotTemplateData> data;
};

// The plot panel's template list: "Save as Template", "Template Settings", a separator and
// the built-in "default" followed by the saved templates (at most 8 listed). It owns the two
// template dialogs. A loaded template that cannot be listed (a ninth, or a name already
// listed) is kept unlisted, named in a Warn line, so that saving writes it back; a loaded
// "default" takes the place of the built-in one. GUI thread.
class PlotTemplateWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxTemplates = 8;

    explicit PlotTemplateWidget(QWidget* parent);
    ~PlotTemplateWidget() override;
    void InitTemplateWidget();

    // Takes over the record in any case.
    void AddTemplateItem(std::unique_ptr<PlotTemplateData> data);
    QVector<PlotTemplateItem*> GetTemplateItems() const { return templateItems; }
    // Loaded templates that are not listed, in loading order; still owned by the list.
    const std::vector<std::unique_ptr<PlotTemplateData>>& GetUnlistedTemplates() const { return unlistedTemplates; }
    QSize sizeHint() const override;

    PlotTemplateItem* GetSaveAsItem() const { return saveAsItem; }
    PlotTemplateItem* GetSettingsItem() const { return settingsItem; }
    QLabel* GetLineLabel() const { return lineLabel; }
    PlotSaveAsTemplateDialog* GetSaveAsDialog() const { return saveAsDialog; }
    PlotTemplateSettingsDialog* GetSettingsDialog() const { return settingsDialog; }
    // The built-in record as the list makes it.
    static std::unique_ptr<PlotTemplateData> MakeDefaultTemplate();

signals:
    void SignalPlotTemplateClosed();
    void SignalConfigChanged();

public slots:
    void SlotTemplateItemClicked();
    void SlotSaveAsItemClicked();
    void SlotSettingsItemClicked();
    void SlotSaveAsSaveButtonClicked(const QString& templateName);
    void SlotDeleteButtonClicked(const QString& templateName);
    void SlotSettingsSaveButtonClicked(const QMap<QString, QString>& templateNameMap);

private:
    void InitMainLayout();
    void InitTopLayout();
    void InitLineWidget();
    void InitTemplatesLayout();
    void InitDefaultTemplateItem();
    void InitSaveAsDialog();
    void InitSettingsDialog();
    PlotTemplateItem* AppendTemplate(const QString& name, std::unique_ptr<PlotTemplateData> data);
    void CloseList();

    QWidget* mainWidget = nullptr;
    QHBoxLayout* lineLayout = nullptr;
    QLabel* lineLabel = nullptr;
    PlotTemplateItem* saveAsItem = nullptr;
    PlotTemplateItem* settingsItem = nullptr;
    QVector<PlotTemplateItem*> templateItems;
    QVBoxLayout* mainLayout = nullptr;
    QVBoxLayout* topLayout = nullptr;
    QVBoxLayout* templatesLayout = nullptr;
    PlotSaveAsTemplateDialog* saveAsDialog = nullptr;
    PlotTemplateSettingsDialog* settingsDialog = nullptr;
    PlotTemplateHost* panel = nullptr;
    // The built-in entry until a loaded "default" took its place or it was deleted.
    PlotTemplateItem* builtInItem = nullptr;
    std::vector<std::unique_ptr<PlotTemplateData>> unlistedTemplates;
};

}  // namespace tarnview

#endif
