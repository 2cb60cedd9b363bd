#ifndef TARNVIEW_MSG_PARSER_INBOX_PACER_H
#define TARNVIEW_MSG_PARSER_INBOX_PACER_H

#include <functional>
#include <utility>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace RosMsgParser {

// Paces the taking of a TopicInbox's messages on its owner's (GUI) thread: when messages
// arrive, take runs at once if the last take is at least the interval ago, otherwise when the
// interval ends; so a topic of any rate is taken at most once per interval. GUI thread only.
class InboxPacer {
public:
    InboxPacer(int intervalMs, std::function<void()> take) : interval(intervalMs), take(std::move(take))
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] { this->take(); });
    }

    // The inbox has messages.
    void Arrived()
    {
        if (timer.isActive()) {
            return;
        }
        const qint64 since = sinceTake.isValid() ? sinceTake.elapsed() : interval;
        if (since >= interval) {
            take();
        } else {
            timer.start(static_cast<int>(interval - since));
        }
    }
    // A take begins (paced or not).
    void Taking()
    {
        timer.stop();
        sinceTake.start();
    }
    void Stop() { timer.stop(); }

private:
    const int interval;
    const std::function<void()> take;
    QTimer timer;
    QElapsedTimer sinceTake;
};

}  // namespace RosMsgParser

#endif
