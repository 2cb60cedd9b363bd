#ifndef TARN_COMMON_RECEIVE_CHECK_H
#define TARN_COMMON_RECEIVE_CHECK_H

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

class QObject;
class QTimer;

namespace rviz {
class Display;
}  // namespace rviz

namespace tarnview {

// The status entry that a silent period raises.
extern const QString kReceiveFailureName;

// The text of that entry: "No <dataName> data was received in the last 1 second.", or
// "No data was received in the last 1 second." for an empty name.
QString ReceiveFailureText(const QString& dataName);

// Tells once a period whether a message counter moved since the previous tick. The timer is
// a child of `owner` (so it lives on the owner's thread, rviz's GUI thread for every user, and
// `count` and `report` run there); a counter written on another thread must be read atomically
// by `count`. The first tick comes one period after construction. The check must end before
// its owner's QObject part, as a member of the owner does.
class ReceiveCheck {
public:
    using Count = std::function<uint32_t()>;
    // `received` is false when the counter has not moved since the previous tick.
    using Report = std::function<void(bool received)>;

    static constexpr int kPeriodMilliseconds = 1000;

    ReceiveCheck(QObject* owner, Count count, Report report, int periodMilliseconds = kPeriodMilliseconds);
    ~ReceiveCheck();
    ReceiveCheck(const ReceiveCheck&) = delete;
    ReceiveCheck& operator=(const ReceiveCheck&) = delete;

    // Takes `count` as the counter's value at the previous tick: for a counter that starts
    // again, such as one that a new subscription sets back to zero.
    void Restart(uint32_t count = 0) { lastCount = count; }

private:
    void Tick();

    Count count;
    Report report;
    uint32_t lastCount = 0;
    std::unique_ptr<QTimer> timer;
};

// The check of a topic display, owned by it: a silent period sets the display's "Data receiving
// failure" warning with ReceiveFailureText(dataName); the next tick with data removes it. `count`
// is the display's received-message count.
std::unique_ptr<ReceiveCheck> MakeDisplayReceiveCheck(rviz::Display* display, ReceiveCheck::Count count,
                                                      const QString& dataName);

}  // namespace tarnview

#endif
