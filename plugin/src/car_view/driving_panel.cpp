/*
 * Implements the lifecycle shared by the driving panels. onInitialize installs the process-wide
 * memory handler and builds the subclass's subscriptions and widget. Place puts the widget edge to
 * edge in a layout with no margins. The destructor shuts down every subscription.
 */
#include "car_view/driving_panel.h"

#include <new>

#include <QHBoxLayout>

#include "common/utils.h"

namespace tarnview {

DrivingPanel::DrivingPanel(QWidget* parent, const char* module) : rviz::Panel(parent), logModule(module) {}

DrivingPanel::~DrivingPanel()
{
    // Shutting down first means no further message reaches a forwarder that captures this panel.
    for (ros::Subscriber& subscriber : subscribers) {
        subscriber.shutdown();
    }
}

void DrivingPanel::onInitialize()
{
    std::set_new_handler(Tarn::HandleMemoryException);
    Build();
}

void DrivingPanel::Place(QWidget& widget, int minWidth, int minHeight)
{
    // Reparenting gives the panel ownership of the widget, so Qt deletes it with the panel.
    widget.setParent(this);

    auto* layout = new QHBoxLayout();
    layout->addWidget(&widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setMinimumSize(minWidth, minHeight);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kDrivingPanelStyle);
}

}  // namespace tarnview
