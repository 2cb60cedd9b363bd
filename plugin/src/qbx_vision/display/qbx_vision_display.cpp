/*
 * Runs the camera vision wall as an rviz display. onInitialize builds the AssociatedWidget, wires
 * its cell-created and cell-deleted signals and the title bar buttons, and hands the title bar to
 * rviz's panel when there is one. Each new cell yields a QbxVisionProperty that is both a child in
 * the property tree and an owned entry in visionItems at the same position, and RenumberItems
 * keeps each "(n)" name prefix equal to that position. rviz's per-frame, topic, enable and disable
 * calls fan out to every item. save writes items under their vision names, and load adds one cell
 * per saved name and then renames items in numeric order.
 */
#include "qbx_vision/display/qbx_vision_display.h"

#include <algorithm>
#include <new>
#include <string>

#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <pluginlib/class_list_macros.hpp>
#include <rviz/config.h>
#include <rviz/display_context.h>
#include <rviz/panel_dock_widget.h>
#include <rviz/properties/status_list.h>
#include <rviz/window_manager_interface.h>

#include "common/logger.h"
#include "common/utils.h"
#include "qbx_vision/display/qbx_vision_property.h"
#include "qbx_vision/qbx_vision_log.h"
#include "qbx_vision/wall/title_bar.h"
#include "qbx_vision/wall/total_widget.h"
#include "qbx_vision/wall/video_control_widget.h"

namespace tarnview {

namespace {
// Every item starts with this name; RenumberItems and load replace it with its vision name.
const QString kItemName = "Qbx Vision Property";
const QString kItemDescription = "To configure one certain way for the visualizes recognition data.";
const QString kTitleText = "QBX Vision";
const QString kTitleIcon = ":/videoqrc/assets/image/ic_camera.png";
const char* const kDesktopMissingText = "The desktop cannot be found. The video panel size cannot be displayed properly.";
const char* const kNoContextText = "context_ is nullptr, cannot create pop-up panel.";
const char* const kNoWindowManagerText = "WindowManager is nullptr, cannot create pop-up panel.";
const char* const kNoPanelText =
    "The vision display has no panel of its own, because rviz runs without a window manager: the video wall works "
    "without its title bar and without panel sizes.";
// Vision name layout: position, then the rest of the name, e.g. "(2)front".
const QString kDisplayNameFormat = "(%1)%2";
// Starting panel geometry for the LIST state; the FULL_SCREEN rect comes from the screen in
// onInitialize.
const QRect kListGeometry(0, 0, 234, 182);
const QColor kDisplayColor(40, 120, 197, 255);
// 75 is the bold value on Qt 5's 0 to 99 font weight scale.
constexpr int kBoldWeight = 75;

// Returns the first run of decimal digits as an int, e.g. "(12)front" gives 12. It returns 0 when
// there are no digits, and also when the digits overflow int, e.g. "(99999999999)x".
int FirstNumber(const QString& text)
{
    // Static, so the expression is compiled once and shared by every call.
    static const QRegularExpression digits("\\d+");
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    bool fits = false;
    const int number = match.captured(0).toInt(&fits);
    return fits ? number : 0;
}

// An item without a global status list counts as Ok.
rviz::StatusProperty::Level ItemLevel(const QbxVisionProperty& item)
{
    const rviz::StatusList* list = item.GetGlobalStatusList();
    return list != nullptr ? list->getLevel() : rviz::StatusProperty::Ok;
}
} // namespace

// Numeric rather than text order, so "(9)b" sorts before "(10)a". Keys with equal or no numbers
// compare equal, which leaves their order to the sort.
bool CompareLoadConfigKey(const QString& first, const QString& second)
{
    return FirstNumber(first) < FirstNumber(second);
}

// Both states get an entry here, so every later operator[] lookup finds a rect. The rects stay
// empty until onInitialize finds a screen.
QbxVisionDisplay::QbxVisionDisplay()
    : stateGeometries {{VideosWidget::LIST, QRect()}, {VideosWidget::FULL_SCREEN, QRect()}}
{
}

// Items are destroyed first, while the widgets they were initialized with still exist.
QbxVisionDisplay::~QbxVisionDisplay()
{
    visionItems.clear();
    delete associatedWidget;
    associatedWidget = nullptr;
    // The title bar is deleted here only if no panel received it in onInitialize.
    if (ownsTitleBar) {
        delete titleBar;
    }
    titleBar = nullptr;
}

void QbxVisionDisplay::onInitialize()
{
    // Installs a process-wide handler that operator new calls whenever an allocation fails.
    std::set_new_handler(Tarn::HandleMemoryException);
    associatedWidget = new AssociatedWidget();
    associatedWidget->Init();
    // The grid asks this display for pop-up panels, which go through rviz's window manager.
    Grid()->SetCreatePopupPanelCallback(
        [this](const QString& title, QWidget* widget) { return CreatePopupPanel(title, widget); });
    connect(associatedWidget, &AssociatedWidget::GeneratedNewItemWidget, this,
            &QbxVisionDisplay::OnSendGeneratedNewItemWidget);
    connect(associatedWidget, &AssociatedWidget::DeleteItemWidget, this, &QbxVisionDisplay::OnSendDeleteWidget);
    // Gives the wall to rviz, which puts it in a panel when a window manager is present; Panel()
    // relies on this.
    setAssociatedWidget(associatedWidget);

    titleBar = new TitleBarBase();
    ownsTitleBar = true;
    connect(titleBar, &TitleBarBase::DoubleClick, this, &QbxVisionDisplay::SetFloating);
    titleBar->SetMiniAndMaxIconShow(true);
    titleBar->SetWindowTitle(kTitleText);
    titleBar->SetTitleBarIcon(kTitleIcon);
    // Buttons are looked up by object name, so a button that is not found leaves its action
    // unwired without any message.
    if (auto* button = titleBar->findChild<QPushButton*>("minimizeButton")) {
        connect(button, &QPushButton::clicked, this, &QbxVisionDisplay::OnSendMinimizeScreenSwitch);
    }
    if (auto* button = titleBar->findChild<QPushButton*>("maximizeButton")) {
        connect(button, &QPushButton::clicked, this, &QbxVisionDisplay::OnSendFullScreenSwitch);
    }
    if (auto* button = titleBar->findChild<QPushButton*>("closeButton")) {
        connect(button, &QPushButton::clicked, this, &QbxVisionDisplay::OnSendCloseButtonClicked);
    }
    // Panel() logs the missing-panel warning at most once per display.
    rviz::PanelDockWidget* panel = Panel();
    if (panel != nullptr) {
        panel->setTitleBarWidget(titleBar);
        ownsTitleBar = false;
    }

    // The widget's own screen comes first, and the primary screen is the fallback.
    QScreen* screen = associatedWidget->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        LogVision(Tarn::Error, kDesktopMissingText);
        // Returning here leaves both state rects empty and the panel unsized.
        return;
    }
    stateGeometries[VideosWidget::FULL_SCREEN] = screen->geometry();
    stateGeometries[VideosWidget::LIST] = kListGeometry;
    if (panel != nullptr) {
        panel->setGeometry(stateGeometries[VideosWidget::LIST]);
    }
}

rviz::PanelDockWidget* QbxVisionDisplay::Panel()
{
    rviz::PanelDockWidget* panel = getAssociatedWidgetPanel();
    if (panel == nullptr && !noPanelLogged) {
        noPanelLogged = true;
        LogVision(Tarn::Warn, kNoPanelText);
    }
    return panel;
}

VideosWidget* QbxVisionDisplay::Grid() const
{
    // Dereferences associatedWidget without a check, so it must not be called before onInitialize.
    return associatedWidget->GetTotalWidget()->GetVideosWidget();
}

void QbxVisionDisplay::setName(const QString& name)
{
    // Calls made before initialization are dropped, so the panel and title bar never see them.
    if (!initialized()) {
        return;
    }
    rviz::Property::setName(name);
    if (rviz::PanelDockWidget* panel = getAssociatedWidgetPanel()) {
        panel->setWindowTitle(name);
        panel->setObjectName(name);
    }
    if (titleBar != nullptr) {
        titleBar->SetWindowTitle(name);
    }
}

// ---------------------------------------------------------------------------------------------
// Items.

void QbxVisionDisplay::OnSendGeneratedNewItemWidget(int32_t indexNumber, VideoControlWidget* videoControlWidget)
{
    auto item = std::make_unique<QbxVisionProperty>(kItemName, QVariant(), kItemDescription);
    item->Initialize(videoControlWidget, context_, this, scene_node_, scene_manager_);
    QbxVisionProperty* raw = item.get();
    // A press on a cell's control widget expands that cell's item and collapses the others.
    connect(videoControlWidget, &VideoControlWidget::MousePressSignal, this,
            [this, raw]() { SetQbxVisionPropertyExpend(raw); }, Qt::DirectConnection);
    // Clamps the index to [0, size]. For example, with 3 items an index of 7 becomes 3 (append)
    // and -1 becomes 0.
    const int position = std::max(0, std::min<int>(indexNumber, static_cast<int>(visionItems.size())));
    // The tree child and the visionItems entry share a position, so tree order matches wall order.
    addChild(raw, position);
    raw->OnEnable();
    connect(raw, &QbxVisionProperty::ResetDisplaySignal, this, &QbxVisionDisplay::ResetPluginDisplay);
    connect(raw, &QbxVisionProperty::RenderContextSignal, this, &QbxVisionDisplay::RenderPluginContext);
    visionItems.insert(visionItems.begin() + position, std::move(item));
    RenumberItems();
}

void QbxVisionDisplay::OnSendDeleteWidget(int index)
{
    // Indexes out of range are ignored.
    if (index < 0 || index >= static_cast<int>(visionItems.size())) {
        return;
    }
    visionItems.erase(visionItems.begin() + index);
    RenumberItems();
}

void QbxVisionDisplay::RenumberItems()
{
    for (size_t position = 0; position < visionItems.size(); ++position) {
        QbxVisionProperty& item = *visionItems[position];
        const QString name = item.GetVisionName();
        // Everything after the first ')' is kept, and a name without ')' is kept whole. At
        // position 0, "(3)front" and "front" both become "(1)front".
        const int close = name.indexOf(')');
        const QString rest = close < 0 ? name : name.mid(close + 1);
        // Numbering starts at 1.
        item.SetVisionName(kDisplayNameFormat.arg(position + 1).arg(rest));
        item.setName(item.GetVisionName());
    }
}

void QbxVisionDisplay::SetQbxVisionPropertyExpend(QbxVisionProperty* qbxVisionProperty)
{
    // Accordion behaviour: only the given item stays expanded. A pointer that matches no item
    // collapses them all.
    for (const auto& item : visionItems) {
        if (item.get() == qbxVisionProperty) {
            item->expand();
        } else {
            item->collapse();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// rviz's calls.

void QbxVisionDisplay::setTopic(const QString& topic, const QString& datatype)
{
    if (!initialized()) {
        return;
    }
    // Each call adds one cell to the wall before every existing item gets the topic and type.
    associatedWidget->AddVideoWidget();
    for (const auto& item : visionItems) {
        item->SetTopic(topic, datatype);
    }
}

void QbxVisionDisplay::update(float /*wallDt*/, float /*rosDt*/)
{
    if (!initialized()) {
        return;
    }
    for (const auto& item : visionItems) {
        item->Update();
    }
}

void QbxVisionDisplay::reset()
{
    // Item images are cleared before the base reset.
    for (const auto& item : visionItems) {
        item->ClearImageDisplay();
    }
    rviz::Display::reset();
}

// Unlike reset, this leaves the items' images in place.
void QbxVisionDisplay::ResetPluginDisplay()
{
    rviz::Display::reset();
}

void QbxVisionDisplay::RenderPluginContext() const
{
    if (context_ != nullptr) {
        context_->queueRender();
    }
}

void QbxVisionDisplay::onEnable()
{
    for (const auto& item : visionItems) {
        item->OnEnable();
    }
    // Grid() needs the widget, so pop-up panels are only touched once it exists.
    if (associatedWidget != nullptr) {
        Grid()->SetPopupPanelsVisible(true);
    }
}

void QbxVisionDisplay::onDisable()
{
    for (const auto& item : visionItems) {
        item->OnDisable();
    }
    if (associatedWidget != nullptr) {
        Grid()->SetPopupPanelsVisible(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Row in the display tree.

QColor QbxVisionDisplay::GetBackgroundColor() const
{
    return Qt::white;
}

QColor QbxVisionDisplay::GetForegroundColor() const
{
    // A disabled display is always black. Otherwise the first Error item decides at once, any Warn
    // item gives the warn colour, and all Ok gives kDisplayColor.
    if (!isEnabled()) {
        return Qt::black;
    }
    bool warn = false;
    for (const auto& item : visionItems) {
        const rviz::StatusProperty::Level level = ItemLevel(*item);
        if (level == rviz::StatusProperty::Error) {
            return rviz::StatusProperty::statusColor(rviz::StatusProperty::Error);
        }
        warn = warn || level == rviz::StatusProperty::Warn;
    }
    return warn ? rviz::StatusProperty::statusColor(rviz::StatusProperty::Warn) : kDisplayColor;
}

QIcon QbxVisionDisplay::GetDisplayDecoration() const
{
    if (!isEnabled()) {
        return getIcon();
    }
    // Holds the status list of the first item whose level is not Ok; its icons stand for the whole
    // display.
    const rviz::StatusList* remembered = nullptr;
    bool warn = false;
    for (const auto& item : visionItems) {
        const rviz::StatusProperty::Level level = ItemLevel(*item);
        // This is set before the Error check in the same pass, so it is never null when an Error
        // is returned.
        if (level != rviz::StatusProperty::Ok && remembered == nullptr) {
            remembered = item->GetGlobalStatusList();
        }
        if (level == rviz::StatusProperty::Error) {
            return remembered->statusIcon(rviz::StatusProperty::Error);
        }
        warn = warn || level == rviz::StatusProperty::Warn;
    }
    // With no warning, the display's own icon is used.
    return warn && remembered != nullptr ? remembered->statusIcon(rviz::StatusProperty::Warn) : getIcon();
}

QFont QbxVisionDisplay::GetDisplayFont() const
{
    QFont font;
    if (isEnabled()) {
        font.setWeight(kBoldWeight);
    }
    return font;
}

QVariant QbxVisionDisplay::getViewData(int column, int role) const
{
    // Background and font apply to every column, the decoration only to column 0, and the
    // foreground only to enabled columns. Everything else falls to the base class.
    switch (role) {
    case Qt::BackgroundRole:
        return GetBackgroundColor();
    case Qt::DecorationRole:
        if (column == 0) {
            return GetDisplayDecoration();
        }
        break;
    case Qt::FontRole:
        return GetDisplayFont();
    case Qt::ForegroundRole:
        if (getViewFlags(column) & Qt::ItemIsEnabled) {
            return GetForegroundColor();
        }
        break;
    default:
        break;
    }
    return rviz::Display::getViewData(column, role);
}

// ---------------------------------------------------------------------------------------------
// Configuration.

void QbxVisionDisplay::save(rviz::Config config) const
{
    // With no children, the value is stored directly, or the node becomes an empty map when the
    // value is invalid. With children, the value goes under "Value".
    if (numChildren() == 0) {
        const QVariant value = getValue();
        if (value.isValid()) {
            config.setValue(value);
        } else {
            config.setType(rviz::Config::Map);
        }
    } else {
        const QVariant value = getValue();
        if (value.isValid()) {
            config.mapSetValue("Value", value);
        }
        for (int index = 0; index < numChildren(); ++index) {
            rviz::Property* child = childAt(index);
            auto* item = dynamic_cast<QbxVisionProperty*>(child);
            // Children that are not vision items, or that opt out of saving, are skipped.
            if (item == nullptr || !child->shouldBeSaved()) {
                continue;
            }
            // Items are keyed by vision name, e.g. "(1)front". The distinct "(n)" prefixes keep
            // keys from colliding, and load looks for the leading "(".
            child->save(config.mapMakeChild(item->GetVisionName()));
        }
    }
    config.mapSetValue("Class", getClassId());
    config.mapSetValue("Name", getName());
    config.mapSetValue("Enabled", getBool());
}

void QbxVisionDisplay::load(const rviz::Config& config)
{
    QStringList keys;
    // Before initialization no cells are added and keys stays empty, so no item is renamed.
    if (initialized()) {
        for (rviz::Config::MapIterator it = config.mapIterator(); it.isValid(); it.advance()) {
            const QString key = it.currentKey();
            if (key.startsWith("(")) {
                // One cell per saved item, recognised by the "(" that every vision name starts
                // with.
                associatedWidget->AddVideoWidget();
                keys.push_back(key);
            }
        }
    }
    // Puts keys in numeric order: "(10)a", "(2)b" become "(2)b", "(10)a".
    std::stable_sort(keys.begin(), keys.end(), CompareLoadConfigKey);
    // Only as many keys as there are items can be applied. For example, 5 keys and 4 items rename
    // 4 items and warn about the fifth.
    const int named = std::min(keys.size(), static_cast<int>(visionItems.size()));
    for (int position = 0; position < named; ++position) {
        visionItems[static_cast<size_t>(position)]->SetVisionName(keys[position]);
    }
    if (keys.size() > named) {
        // The wall is full: say which entries are dropped, since the next save loses them.
        LogVision(Tarn::Warn,
                  "The video wall holds at most " + std::to_string(named) +
                      " videos; these saved vision items are not loaded and will be lost at the next save: " +
                      keys.mid(named).join(", ").toStdString() + ".");
    }
    rviz::Display::load(config);
    // Pushes the display's current name to the panel and title bar again after the base load.
    setName(getName());
}

// ---------------------------------------------------------------------------------------------
// Panel.

rviz::PanelDockWidget* QbxVisionDisplay::CreatePopupPanel(const QString& title, QWidget* widget)
{
    if (context_ == nullptr) {
        LogVision(Tarn::Error, kNoContextText);
        return nullptr;
    }
    rviz::WindowManagerInterface* windowManager = context_->getWindowManager();
    if (windowManager == nullptr) {
        LogVision(Tarn::Error, kNoWindowManagerText);
        return nullptr;
    }
    // The pane opens in the left dock area, and the last argument asks for it to float.
    return windowManager->addPane(title, widget, Qt::LeftDockWidgetArea, true);
}

int QbxVisionDisplay::GetCurrentVideosWidgetState() const
{
    if (!initialized() || associatedWidget == nullptr) {
        // Returns 0 before initialization or without a widget.
        return 0;
    }
    return static_cast<int>(Grid()->CurrentVideosWidgetState());
}

void QbxVisionDisplay::SetPopButtonsVisible()
{
    if (!initialized()) {
        return;
    }
    // Pop buttons are shown only in the LIST state.
    Grid()->SetPopButtonsVisible(Grid()->CurrentVideosWidgetState() == VideosWidget::LIST);
}

void QbxVisionDisplay::EmbedPanels()
{
    if (!initialized()) {
        return;
    }
    Grid()->EmbedPanels();
}

void QbxVisionDisplay::RecordGeometryOfState()
{
    rviz::PanelDockWidget* panel = Panel();
    // Stores the rect only for a visible, floating panel in the LIST state, so full-screen or
    // docked geometry never overwrites the list size.
    if (panel != nullptr && panel->isFloating() && Grid()->CurrentVideosWidgetState() == VideosWidget::LIST &&
        associatedWidget->isVisible()) {
        stateGeometries[VideosWidget::LIST] = panel->geometry();
    }
}

void QbxVisionDisplay::RestoreGeometryOfState()
{
    rviz::PanelDockWidget* panel = Panel();
    if (panel != nullptr && panel->isFloating() && associatedWidget->isVisible()) {
        // Applies the stored rect for the current state, but only to a visible floating panel.
        panel->setGeometry(stateGeometries[Grid()->CurrentVideosWidgetState()]);
    }
}

void QbxVisionDisplay::OnSendMinimizeScreenSwitch()
{
    // Records first, so the stored rect belongs to the state being left.
    RecordGeometryOfState();
    if (associatedWidget->isHidden()) {
        associatedWidget->show();
        RestoreGeometryOfState();
    } else {
        associatedWidget->hide();
    }
}

void QbxVisionDisplay::OnSendFullScreenSwitch()
{
    RecordGeometryOfState();
    associatedWidget->show();
    // Toggles between LIST and FULL_SCREEN, starting from the current state.
    const VideosWidget::VideosWidgetState next = Grid()->CurrentVideosWidgetState() == VideosWidget::LIST
                                                     ? VideosWidget::FULL_SCREEN
                                                     : VideosWidget::LIST;
    associatedWidget->GetTotalWidget()->SwitchDisplayMode(next);
    if (titleBar != nullptr) {
        titleBar->UpdateMinimizeIcon();
    }
    // Runs after the mode switch, so the new state's rect is applied.
    RestoreGeometryOfState();
    if (next == VideosWidget::FULL_SCREEN) {
        // Entering full screen embeds the pop-up panels back into the grid.
        EmbedPanels();
    }
    SetPopButtonsVisible();
}

void QbxVisionDisplay::OnSendCloseButtonClicked()
{
    if (rviz::PanelDockWidget* panel = Panel()) {
        panel->close();
    }
}

void QbxVisionDisplay::SetFloating()
{
    RecordGeometryOfState();
    if (rviz::PanelDockWidget* panel = Panel()) {
        // The floating toggle sits between record and restore, so the LIST rect is taken while
        // still floating.
        panel->setFloating(!panel->isFloating());
    }
    RestoreGeometryOfState();
    if (Grid()->CurrentVideosWidgetState() == VideosWidget::FULL_SCREEN) {
        EmbedPanels();
    }
    SetPopButtonsVisible();
}

} // namespace tarnview

// Registers the class with pluginlib as an rviz::Display.
PLUGINLIB_EXPORT_CLASS(tarnview::QbxVisionDisplay, rviz::Display)
