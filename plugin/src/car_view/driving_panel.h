#ifndef TARNVIEW_CAR_VIEW_DRIVING_PANEL_H
#define TARNVIEW_CAR_VIEW_DRIVING_PANEL_H

// What the driving-information panels share: each subscribes to its topics, range-checks
// every message and hands the ones that pass to the one painted widget that fills the
// panel. A subclass names its topics, its signals, its widget and its minimum size. Nothing
// is kept in the rviz configuration.

#include <vector>

#include <boost/function.hpp>
#include <ros/ros.h>
#include <rviz/panel.h>

#include <QMetaType>

#include "car_view/driving_resources.h"

class QWidget;

namespace tarnview {

class DrivingPanel : public rviz::Panel {
    Q_OBJECT
public:
    ~DrivingPanel() override;

    // Sets the process's memory handler, then builds the panel.
    void onInitialize() final;

protected:
    // `logModule` names the log lines of what a subscription callback throws.
    DrivingPanel(QWidget* parent, const char* logModule);

    // Subscribes, installs the widget and connects the signals to it; once, from onInitialize.
    virtual void Build() = 0;

    // Subscribes to `topic`; every message that `Checker` accepts goes to `forward`. The
    // callbacks run on rviz's GUI thread (the default callback queue). Registers the
    // message's metatype, also under `typeName`, so that its signals may be queued.
    template <typename Message, typename Checker, typename Forward>
    void Subscribe(const char* topic, const char* typeName, Forward forward);

    // Reads the widget's configuration, then makes it the panel's only child, edge to edge,
    // on the driving panels' background; the panel is at least minWidth x minHeight.
    template <typename Widget>
    Widget* Install(Widget* widget, int minWidth, int minHeight)
    {
        widget->ReadConf();
        Place(*widget, minWidth, minHeight);
        return widget;
    }

private:
    void Place(QWidget& widget, int minWidth, int minHeight);

    ros::NodeHandle nodeHandle;
    std::vector<ros::Subscriber> subscribers;
    const char* const logModule;
};

template <typename Message, typename Checker, typename Forward>
void DrivingPanel::Subscribe(const char* topic, const char* typeName, Forward forward)
{
    qRegisterMetaType<Message>();
    qRegisterMetaType<Message>(typeName);
    const char* const module = logModule;
    const boost::function<void(const Message&)> callback = [module, forward](const Message& msg) {
        RunGuarded(module, [&] {
            const Checker checker(msg);
            if (checker.IsMsgValid()) {
                forward(msg);
            }
        });
    };
    subscribers.push_back(nodeHandle.subscribe<Message>(topic, 1000, callback));
}

}  // namespace tarnview

#endif
