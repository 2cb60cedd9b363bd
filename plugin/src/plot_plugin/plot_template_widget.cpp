/*
 * Implements the template drop-down: a frameless list with Save as Template and Template Settings
 * entries above one clickable item per template, where each item owns its PlotTemplateData.
 * Clicking an item closes the list and hands the item's record to the parent, reached as a
 * PlotTemplateHost, to apply. Save-as asks the host for the current layout and appends it under
 * the name from PlotSaveAsTemplateDialog. The settings dialog's deletes and renames come back by
 * signal and are matched to items by display name. The two top entries are enabled or disabled as
 * the item count reaches zero or kMaxTemplates, and stored changes are announced with
 * SignalConfigChanged.
 */
#include "plot_plugin/plot_template_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "common/logger.h"
#include "plot_plugin/plot_field_widgets.h"
#include "plot_plugin/plot_global.h"
#include "plot_plugin/plot_log.h"
#include "plot_plugin/plot_template_dialogs.h"

namespace tarnview {

namespace {

const char* const kSaveAsIcon = ":/plotqrc/assets/image/save_as_template.png";
const char* const kSettingsIcon = ":/plotqrc/assets/image/template_settings.png";
const char* const kSettingsDisabledIcon = ":/plotqrc/assets/image/template_settings_disabled.png";
const char* const kTemplateIcon = ":/plotqrc/assets/image/default_template.png";
const char* const kDefaultName = "default";
constexpr int kItemHeight = 24;

// One plot record with a title and a single line that draws field on the y axis in the given
// color.
std::unique_ptr<PlotCanvasData> DefaultPlot(const QString& title, const QString& color, const QString& field)
{
    auto plot = std::make_unique<PlotCanvasData>();
    plot->setting.title = title;
    AxisLineData line;
    line.color = color;
    line.yField = field;
    plot->axisData.axisLineList.append(line);
    return plot;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// PlotTemplateItem

PlotTemplateItem::PlotTemplateItem(const QString& icon, const QString& disabledIcon, const QString& text,
                                   std::unique_ptr<PlotTemplateData> data, QWidget* parent)
    : QWidget(parent), normalStyle("QLabel{font-family:Ubuntu;font-size:12px;color:#0F0F0F;font-weight:400;}"),
      disabledStyle("QLabel{font-family:Ubuntu;font-size:12px;color:#CCCCCC;font-weight:400;}"), iconPath(icon),
      disabledIconPath(disabledIcon), displayText(text), data(std::move(data))
{
}

PlotTemplateItem::~PlotTemplateItem() = default;

void PlotTemplateItem::InitTemplateItem()
{
    setFixedSize(162, kItemHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    content = new QWidget(this);
    outer->addWidget(content);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    iconLabel = new QLabel(content);
    iconLabel->setFixedSize(16, 16);
    iconLabel->setPixmap(QPixmap(iconPath));
    displayLabel = new QLabel(content);
    displayLabel->setObjectName("displayLabel");
    layout->addWidget(iconLabel);
    layout->addWidget(displayLabel);
    SetDisplayText(displayText);
}

void PlotTemplateItem::SetDisplayText(const QString& text)
{
    displayText = text;
    // Before InitTemplateItem the text is only stored; InitTemplateItem applies it once the label
    // exists.
    if (displayLabel == nullptr) {
        return;
    }
    displayLabel->setToolTip(text);
    // The label shows at most 130 pixels of the text, elided at the right, while the tooltip keeps
    // the whole text.
    displayLabel->setText(PlotGlobal::GetElidedText(text, displayLabel->font(), 130, Qt::ElideRight));
}

void PlotTemplateItem::SetDisabled(bool value)
{
    // The disabled flag also stops the hover highlight in enterEvent and leaveEvent.
    disabled = value;
    setEnabled(!value);
    if (iconLabel != nullptr) {
        iconLabel->setPixmap(QPixmap(value ? disabledIconPath : iconPath));
    }
    if (displayLabel != nullptr) {
        displayLabel->setStyleSheet(value ? disabledStyle : normalStyle);
    }
}

void PlotTemplateItem::mousePressEvent(QMouseEvent* event)
{
    // A press only arms the item; the click is emitted on release.
    QWidget::mousePressEvent(event);
    pressed = true;
}

void PlotTemplateItem::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Qt delivers the release to the widget that took the press, so a press on the item pairs with
    // this release wherever the mouse ends; pressed keeps a release without a press here from
    // counting.
    if (pressed) {
        pressed = false;
        emit SignalTemplateItemClicked();
    }
}

void PlotTemplateItem::enterEvent(QEvent* event)
{
    if (!disabled) {
        setStyleSheet("QWidget{background: #FFCFB3;}");
    }
    QWidget::enterEvent(event);
}

void PlotTemplateItem::leaveEvent(QEvent* event)
{
    if (!disabled) {
        setStyleSheet("QWidget{background: transparent;}");
    }
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------
// PlotTemplateWidget

PlotTemplateWidget::PlotTemplateWidget(QWidget* parent) : QWidget(parent) {}

PlotTemplateWidget::~PlotTemplateWidget()
{
    // Both dialogs are created without a parent, so the Qt object tree does not delete them and
    // they are deleted here.
    delete saveAsDialog;
    delete settingsDialog;
}

QSize PlotTemplateWidget::sizeHint() const
{
    return QSize(166, 58);
}

std::unique_ptr<PlotTemplateData> PlotTemplateWidget::MakeDefaultTemplate()
{
    auto data = std::make_unique<PlotTemplateData>();
    data->templateName = kDefaultName;
    data->splitter = std::make_unique<SplitterData>();
    // 1 is Qt::Horizontal: the root puts two inner splitters side by side, each holding two plots,
    // four plots in all.
    data->splitter->orientation = 1;
    data->splitter->firstSplitter = std::make_unique<SplitterData>();
    data->splitter->firstSplitter->firstPlot = DefaultPlot("Speed", "#77A0F0", "/TopicVehicleInfo/vehicleSpeed");
    data->splitter->firstSplitter->secondPlot =
        DefaultPlot("Acceleration", "#009DA5", "/TopicVehicleInfo/vehicleAcceleration");
    data->splitter->secondSplitter = std::make_unique<SplitterData>();
    data->splitter->secondSplitter->firstPlot = DefaultPlot("Brake", "#F8CF49", "/TopicVehicleInfo/brake");
    data->splitter->secondSplitter->secondPlot = DefaultPlot("Throttle", "#596077", "/TopicVehicleInfo/throttle");
    return data;
}

void PlotTemplateWidget::InitTemplateWidget()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(164);
    // The order matters: mainWidget, lineLabel and templatesLayout must exist before the default
    // item is appended and the line shown.
    InitMainLayout();
    InitDefaultTemplateItem();
    InitSaveAsDialog();
    InitSettingsDialog();
    LoadPlotStyleSheet(":/plotqrc/assets/qss/plot_template_widget.qss", this);
    // panel is non-null only if the parent implements PlotTemplateHost; otherwise clicking a
    // template only closes the list, and saving one does nothing.
    panel = dynamic_cast<PlotTemplateHost*>(parentWidget());
}

void PlotTemplateWidget::InitMainLayout()
{
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->setSpacing(0);
    mainWidget = new QWidget(this);
    mainWidget->setObjectName("mainWidget");
    mainWidget->setAttribute(Qt::WA_StyledBackground);
    own->addWidget(mainWidget);
    mainLayout = new QVBoxLayout(mainWidget);
    mainLayout->setContentsMargins(0, 6, 0, 6);
    mainLayout->setSpacing(4);
    InitTopLayout();
    InitLineWidget();
    InitTemplatesLayout();
    mainLayout->addLayout(topLayout);
    mainLayout->addLayout(lineLayout);
    mainLayout->addLayout(templatesLayout);
}

void PlotTemplateWidget::InitTopLayout()
{
    topLayout = new QVBoxLayout();
    topLayout->setContentsMargins(1, 0, 1, 0);
    topLayout->setSpacing(0);
    saveAsItem = new PlotTemplateItem(kSaveAsIcon, QString(), "Save as Template", nullptr, mainWidget);
    saveAsItem->InitTemplateItem();
    topLayout->addWidget(saveAsItem);
    settingsItem = new PlotTemplateItem(kSettingsIcon, kSettingsDisabledIcon, "Template Settings", nullptr, mainWidget);
    settingsItem->InitTemplateItem();
    settingsItem->SetDisabled(false);
    topLayout->addWidget(settingsItem);
    connect(saveAsItem, &PlotTemplateItem::SignalTemplateItemClicked, this, &PlotTemplateWidget::SlotSaveAsItemClicked);
    connect(settingsItem, &PlotTemplateItem::SignalTemplateItemClicked, this,
            &PlotTemplateWidget::SlotSettingsItemClicked);
}

void PlotTemplateWidget::InitLineWidget()
{
    lineLayout = new QHBoxLayout();
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLabel = new QLabel(mainWidget);
    lineLabel->setObjectName("lineLabel");
    lineLabel->setFixedSize(148, 1);
    lineLabel->hide();
    lineLayout->addStretch();
    lineLayout->addWidget(lineLabel);
    lineLayout->addStretch();
}

void PlotTemplateWidget::InitTemplatesLayout()
{
    templatesLayout = new QVBoxLayout();
    templatesLayout->setContentsMargins(1, 0, 1, 0);
    templatesLayout->setSpacing(0);
}

PlotTemplateItem* PlotTemplateWidget::AppendTemplate(const QString& name, std::unique_ptr<PlotTemplateData> data)
{
    auto* item = new PlotTemplateItem(kTemplateIcon, QString(), name, std::move(data), mainWidget);
    item->InitTemplateItem();
    templateItems.append(item);
    templatesLayout->addWidget(item);
    connect(item, &PlotTemplateItem::SignalTemplateItemClicked, this, &PlotTemplateWidget::SlotTemplateItemClicked);
    return item;
}

void PlotTemplateWidget::InitDefaultTemplateItem()
{
    // builtInItem marks the item that holds the built-in record, so a loaded "default" can replace
    // it and a delete can forget it.
    builtInItem = AppendTemplate(kDefaultName, MakeDefaultTemplate());
    lineLabel->show();
}

void PlotTemplateWidget::InitSaveAsDialog()
{
    saveAsDialog = new PlotSaveAsTemplateDialog(nullptr);
    saveAsDialog->Initialize();
    connect(saveAsDialog, &PlotSaveAsTemplateDialog::SignalSaveBtnClicked, this,
            &PlotTemplateWidget::SlotSaveAsSaveButtonClicked);
}

void PlotTemplateWidget::InitSettingsDialog()
{
    settingsDialog = new PlotTemplateSettingsDialog(nullptr);
    settingsDialog->Initialize();
    connect(settingsDialog, &PlotTemplateSettingsDialog::SignalDeleteButtonClicked, this,
            &PlotTemplateWidget::SlotDeleteButtonClicked);
    connect(settingsDialog, &PlotTemplateSettingsDialog::SignalSettingsSaveButtonClicked, this,
            &PlotTemplateWidget::SlotSettingsSaveButtonClicked);
}

void PlotTemplateWidget::AddTemplateItem(std::unique_ptr<PlotTemplateData> data)
{
    if (data == nullptr) {
        return;
    }
    // A loaded "default" is the user's own: it takes the built-in one's place.
    if (data->templateName == kDefaultName && builtInItem != nullptr && templateItems.contains(builtInItem)) {
        builtInItem->SetPlotTemplateData(std::move(data));
        builtInItem = nullptr;
        return;
    }
    bool taken = false;
    for (const PlotTemplateItem* item : templateItems) {
        taken = taken || item->GetDisplayText() == data->templateName;
    }
    // The built-in item counts toward kMaxTemplates. A record that is not listed stays owned here
    // in unlistedTemplates instead of being destroyed.
    if (templateItems.size() >= kMaxTemplates || taken) {
        LogPlot(Tarn::Warn,
                QString("The template \"%1\" is not listed (%2); it is kept in the configuration.")
                    .arg(data->templateName,
                         taken ? "its name is listed already" : QString("%1 templates are listed").arg(kMaxTemplates))
                    .toStdString());
        unlistedTemplates.push_back(std::move(data));
        return;
    }
    if (templateItems.isEmpty()) {
        lineLabel->show();
    }
    const QString name = data->templateName;
    AppendTemplate(name, std::move(data));
    // Save as is disabled exactly when the list becomes full, and the first item enables Template
    // Settings again.
    if (templateItems.size() == kMaxTemplates) {
        saveAsItem->SetDisabled(true);
    } else if (templateItems.size() == 1) {
        settingsItem->SetDisabled(false);
    }
}

void PlotTemplateWidget::CloseList()
{
    close();
    emit SignalPlotTemplateClosed();
}

void PlotTemplateWidget::SlotTemplateItemClicked()
{
    // The list closes before the clicked item's record is handed to the host.
    CloseList();
    auto* item = qobject_cast<PlotTemplateItem*>(sender());
    if (item != nullptr && panel != nullptr) {
        panel->SetCurrentPlotTemplate(item->GetPlotTemplateData());
        panel->SetRemoveItemDisabled();
    }
}

void PlotTemplateWidget::SlotSaveAsItemClicked()
{
    if (saveAsDialog == nullptr) {
        return;
    }
    CloseList();
    QStringList names;
    for (const PlotTemplateItem* item : templateItems) {
        names.append(item->GetDisplayText());
    }
    // An empty templateName makes the dialog's close ask as soon as anything has been typed.
    saveAsDialog->SetTemplateName(QString());
    saveAsDialog->SetVerifyNames(names);
    saveAsDialog->ClearWarning();
    // open() returns at once; the chosen name arrives later through SignalSaveBtnClicked.
    saveAsDialog->open();
}

void PlotTemplateWidget::SlotSaveAsSaveButtonClicked(const QString& templateName)
{
    if (lineLabel == nullptr || templatesLayout == nullptr || saveAsItem == nullptr || settingsItem == nullptr ||
        saveAsDialog == nullptr || panel == nullptr) {
        return;
    }
    if (templateItems.isEmpty()) {
        lineLabel->show();
    }
    // The new entry owns the record.
    AppendTemplate(templateName, panel->GetCurrentPlotTemplate());
    if (templateItems.size() == kMaxTemplates) {
        saveAsItem->SetDisabled(true);
    } else if (templateItems.size() == 1) {
        settingsItem->SetDisabled(false);
    }
    // Grows the frameless list by one item's height for the new entry; SlotDeleteButtonClicked
    // takes that height back.
    setFixedHeight(height() + kItemHeight);
    // hide() sends no close event, so the dialog does not ask about the name it just saved.
    saveAsDialog->hide();
    emit SignalConfigChanged();
}

void PlotTemplateWidget::SlotSettingsItemClicked()
{
    CloseList();
    QStringList names;
    for (const PlotTemplateItem* item : templateItems) {
        names.append(item->GetDisplayText());
    }
    if (settingsDialog != nullptr) {
        // The rows are rebuilt from the current display names each time the dialog opens, so edits
        // left unsaved last time are gone.
        settingsDialog->UpdateTemplateNames(names);
        settingsDialog->open();
    }
}

void PlotTemplateWidget::SlotDeleteButtonClicked(const QString& templateName)
{
    if (templatesLayout == nullptr || lineLabel == nullptr || saveAsItem == nullptr || settingsItem == nullptr) {
        return;
    }
    for (int i = 0; i < templateItems.size(); ++i) {
        PlotTemplateItem* item = templateItems[i];
        // Items are matched by display name, which equals the row's original name because renames
        // apply only on the dialog's Save; only the first match is removed.
        if (item->GetDisplayText() != templateName) {
            continue;
        }
        templateItems.remove(i);
        templatesLayout->removeWidget(item);
        if (item == builtInItem) {
            builtInItem = nullptr;
        }
        // The item can be deleted at once, because the click came from the dialog's row and not
        // from this item.
        delete item;
        break;
    }
    if (settingsDialog != nullptr) {
        // The dialog has already dropped its row, so its remaining rows get new forbidden names.
        settingsDialog->UpdateVerifyNames();
    }
    if (templateItems.isEmpty()) {
        lineLabel->hide();
        settingsItem->SetDisabled(true);
    } else if (templateItems.size() == kMaxTemplates - 1) {
        saveAsItem->SetDisabled(false);
    }
    setFixedHeight(height() - kItemHeight);
    emit SignalConfigChanged();
}

void PlotTemplateWidget::SlotSettingsSaveButtonClicked(const QMap<QString, QString>& templateNameMap)
{
    bool changed = false;
    for (PlotTemplateItem* item : templateItems) {
        // Each item is looked up once by its name before it is renamed, so a swap works: with
        // {A→B, B→A}, item A becomes B and item B becomes A.
        auto found = templateNameMap.find(item->GetDisplayText());
        if (found != templateNameMap.end()) {
            item->SetDisplayText(found.value());
        }
    }
    for (auto it = templateNameMap.begin(); it != templateNameMap.end(); ++it) {
        // Only a key that differs from its value counts as a change, so saving unchanged names
        // emits nothing.
        changed = changed || it.key() != it.value();
    }
    if (settingsDialog != nullptr) {
        // The dialog's rows are rebuilt from the map's keys, the names before renaming, in QMap's
        // sorted key order.
        settingsDialog->UpdateTemplateNames(templateNameMap.keys());
    }
    if (changed) {
        emit SignalConfigChanged();
    }
}

}  // namespace tarnview
