#ifndef TARN_BENCH_MSG_VIEWER_SWEEP_H
#define TARN_BENCH_MSG_VIEWER_SWEEP_H

// The rate sweep of a message viewer display panel: the record's selection subscribed and shown
// in a display panel's view of the given type, its received messages counted by the panel.

#include <string>

#include "msg_viewer_panel/msg_record.h"
#include "msg_viewer_panel/structured_data_view.h"
#include "panel_rate_sweep.h"

namespace bench_sweep {

template <typename Message>
void SweepDisplayPanel(RateSweep<Message>& sweep, tarnview::MsgRecord& record,
                       tarnview::StructuredDataView::ViewType type, const std::string& topic,
                       const std::string& label, double seconds)
{
    record.UpdateSelection();
    tarnview::StructuredDataView view(record, nullptr);
    view.CreateStructuredView();
    view.SetViewType(type);
    view.SetStructedDataViewBackgroundColor("white");
    view.resize(900, 600);
    view.show();
    RunRates(sweep, label, seconds, [&record, &topic]() -> long {
        const auto& frames = record.subscriber.dataHandler.msgData.GetDataFrame();
        auto found = frames.find(topic);
        return found == frames.end() ? 0L : static_cast<long>(found->second.second);
    });
    record.ShutdownSubscriber();
}

}  // namespace bench_sweep

#endif
