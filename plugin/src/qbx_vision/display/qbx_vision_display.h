#ifndef TARNVIEW_QBX_VISION_DISPLAY_QBX_VISION_DISPLAY_H
#define TARNVIEW_QBX_VISION_DISPLAY_QBX_VISION_DISPLAY_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <rviz/display.h>

#include "qbx_vision/wall/videos_widget.h"

namespace rviz {
class PanelDockWidget;
}

namespace tarnview {

class AssociatedWidget;
class QbxVisionProperty;
class TitleBarBase;
class VideoControlWidget;

// Whether the first decimal number in `first` is smaller than the first in `second`
// (0 for a text without one, or with one that does not fit).
bool CompareLoadConfigKey(const QString& first, const QString& second);

// The camera vision display: a paged video wall in a panel of rviz's main window, one
// vision item per cell (also the display's children in the property tree, in the cells'
// order, numbered by position), the items' per-frame update, and the items kept in the
// configuration under their vision names. GUI thread only.
class QbxVisionDisplay : public rviz::Display {
    Q_OBJECT
public:
    QbxVisionDisplay();
    ~QbxVisionDisplay() override;

    void setName(const QString& name) override;
    QVariant getViewData(int column, int role) const override;
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;
    void setTopic(const QString& topic, const QString& datatype) override;
    void update(float wallDt, float rosDt) override;
    void reset() override;

    rviz::PanelDockWidget* CreatePopupPanel(const QString& title, QWidget* widget);
    int GetCurrentVideosWidgetState() const;
    void SetPopButtonsVisible();
    void RecordGeometryOfState();
    void RestoreGeometryOfState();
    QColor GetBackgroundColor() const;
    QColor GetForegroundColor() const;
    QFont GetDisplayFont() const;
    QIcon GetDisplayDecoration() const;

    // For tests and the benchmark.
    AssociatedWidget* GetAssociatedWidget() const { return associatedWidget; }
    TitleBarBase* GetTitleBar() const { return titleBar; }
    const std::vector<std::unique_ptr<QbxVisionProperty>>& GetVisionItems() const { return visionItems; }
    QRect GetStateGeometry(VideosWidget::VideosWidgetState state) { return stateGeometries[state]; }

public slots:
    void OnSendGeneratedNewItemWidget(int32_t indexNumber, tarnview::VideoControlWidget* videoControlWidget);
    void OnSendDeleteWidget(int index);
    void ResetPluginDisplay();
    void RenderPluginContext() const;
    void OnSendMinimizeScreenSwitch();
    void OnSendFullScreenSwitch();
    void OnSendCloseButtonClicked();
    void SetFloating();
    void SetQbxVisionPropertyExpend(tarnview::QbxVisionProperty* qbxVisionProperty);
    void EmbedPanels();

protected:
    void onInitialize() override;
    void onEnable() override;
    void onDisable() override;

private:
    void RenumberItems();
    VideosWidget* Grid() const;
    // The panel rviz made for the wall; none without a window manager, which is
    // logged once per display.
    rviz::PanelDockWidget* Panel();

    TitleBarBase* titleBar = nullptr;
    // Kept by the display while no panel took it over.
    bool ownsTitleBar = false;
    AssociatedWidget* associatedWidget = nullptr;
    std::vector<std::unique_ptr<QbxVisionProperty>> visionItems;
    std::map<VideosWidget::VideosWidgetState, QRect> stateGeometries;
    bool noPanelLogged = false;
};

} // namespace tarnview

#endif
