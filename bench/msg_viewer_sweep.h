#ifndef TARN_BENCH_MSG_VIEWER_SWEEP_H
#define TARN_BENCH_MSG_VIEWER_SWEEP_H

// The rate sweep of a message viewer display panel: the record's selection subscribed and shown
// in a display panel's view of the given type, its received messages counted by the panel.
// "before" is the earlier road of the same code, kept switchable here only: every message
// handed to the record's subscriber on rviz's GUI thread from the global callback queue (queue
// of 10), and the table's cells painted by Qt's default delegate through the style sheets.

#include <string>

#include <QStyledItemDelegate>
#include <boost/make_shared.hpp>
#include <ros/subscribe_options.h>
#include <ros/subscription_callback_helper.h>

#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/structured_data_view.h"
#include "msg_viewer_panel/views/table_view.h"
#include "panel_rate_sweep.h"

namespace bench_sweep {

// A subscription of topic on the global callback queue that hands every message to deliver.
inline ros::Subscriber SubscribeOnGuiThread(ros::NodeHandle& handle, const std::string& topic,
                                            const std::function<void(const topic_tools::ShapeShifter&)>& deliver)
{
    using Event = const boost::shared_ptr<const topic_tools::ShapeShifter>&;
    boost::function<void(Event)> callback = [deliver](Event message) {
        try {
            deliver(*message);
        } catch (...) {
        }
    };
    ros::SubscribeOptions options;
    options.topic = topic;
    options.queue_size = 10;
    options.md5sum = "*";
    options.datatype = "*";
    options.helper = boost::make_shared<ros::SubscriptionCallbackHelperT<Event>>(callback);
    return handle.subscribe(options);
}

template <typename Message>
void SweepDisplayPanel(RateSweep<Message>& sweep, const std::function<void(tarnview::MsgRecord&)>& select,
                       tarnview::StructuredDataView::ViewType type, const std::string& topic,
                       const std::string& label, double seconds, bool before)
{
    tarnview::MsgRecord record;
    select(record);
    record.UpdateSelection();
    ros::NodeHandle handle;
    ros::Subscriber old;
    if (before) {
        record.ShutdownSubscriber();
        old = SubscribeOnGuiThread(handle, topic, [&record, topic](const topic_tools::ShapeShifter& message) {
            record.subscriber.TopicCallbackDisplay(message, topic);
        });
    }
    tarnview::StructuredDataView view(record, nullptr);
    view.CreateStructuredView();
    view.SetViewType(type);
    view.SetStructedDataViewBackgroundColor("white");
    if (before && type == tarnview::StructuredDataView::Table) {
        QTableView* table = view.GetTableView()->GetTable();
        table->setItemDelegate(new QStyledItemDelegate(table));
    }
    view.resize(900, 600);
    view.show();
    RunRates(sweep, label + (before ? " before" : ""), seconds, [&record, &topic]() -> long {
        const auto& frames = record.subscriber.dataHandler.msgData.GetDataFrame();
        auto found = frames.find(topic);
        return found == frames.end() ? 0L : static_cast<long>(found->second.second);
    });
    old.shutdown();
    record.ShutdownSubscriber();
}

}  // namespace bench_sweep

#endif
