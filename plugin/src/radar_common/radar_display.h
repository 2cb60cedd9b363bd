#ifndef TARNVIEW_RADAR_COMMON_RADAR_DISPLAY_H
#define TARNVIEW_RADAR_COMMON_RADAR_DISPLAY_H

#include <QString>
#include <QTimer>
#include <boost/shared_ptr.hpp>
#include <rviz/message_filter_display.h>
#include <rviz/properties/bool_property.h>

namespace tarnview {

// Shared frame of the radar displays: keeps the latest message, runs a receive check
// once a second (the derived display connects the timer to its slot) and hands each
// message to the detail panel and to the visual through the two hooks. GUI thread only.
template <class T>
class RadarDisplay : public rviz::MessageFilterDisplay<T> {
public:
    RadarDisplay() = default;
    ~RadarDisplay() override
    {
        latestMsg.reset();
        delete dataRecvStatusUpdateTimer;
    }

    void onInitialize() override
    {
        delete dataRecvStatusUpdateTimer;
        dataRecvStatusUpdateTimer = new QTimer();
        dataRecvStatusUpdateTimer->start(1000);
        this->unreliable_property_->setHidden(true);
        rviz::MessageFilterDisplay<T>::onInitialize();
    }

    void reset() override
    {
        rviz::MessageFilterDisplay<T>::reset();
        latestMsg.reset();
    }

protected:
    void processMessage(const boost::shared_ptr<const T>& msg) override { latestMsg = msg; }
    virtual void ShowMsgInPanel(const boost::shared_ptr<const T>& /*msg*/) {}
    virtual void ShowMsgInVisual(const boost::shared_ptr<const T>& /*msg*/) {}

    // The receive check, run by the derived display's timer slot.
    void CheckReceived()
    {
        if (this->messages_received_ == lastRecvCount) {
            this->setStatus(rviz::StatusProperty::Warn, dataRecvStatusName, dataRecvStatusText);
        } else {
            this->deleteStatus(dataRecvStatusName);
        }
        lastRecvCount = this->messages_received_;
    }

    QTimer* dataRecvStatusUpdateTimer = nullptr;  // owned; fires on the GUI thread
    boost::shared_ptr<const T> latestMsg;
    uint32_t lastRecvCount = 0;
    QString dataRecvStatusName = "Data receiving failure";
    QString dataRecvStatusText = "No Radar data was received in the last 1 second.";
};

}  // namespace tarnview

#endif
