/*
 * Watches a counter on a timer and reports after each period whether it moved.
 * MakeDisplayReceiveCheck ties that report to a warning in an rviz display's status, which is
 * shown while nothing arrives and removed when data does.
 */
#include "common/receive_check.h"

#include <utility>

#include <QTimer>
#include <rviz/display.h>
#include <rviz/properties/status_property.h>

namespace tarnview {

const QString kReceiveFailureName = QStringLiteral("Data receiving failure");

QString ReceiveFailureText(const QString& dataName)
{
    if (dataName.isEmpty()) {
        // The text says one second whatever period the check runs at.
        return QStringLiteral("No data was received in the last 1 second.");
    }
    return QStringLiteral("No %1 data was received in the last 1 second.").arg(dataName);
}

ReceiveCheck::ReceiveCheck(QObject* owner, Count count, Report report, int periodMilliseconds)
    : count(std::move(count)), report(std::move(report)), timer(std::make_unique<QTimer>(owner))
{
    // The timer is the lambda's context: no tick outlives the check. Deleting the timer first
    // takes it out of its owner's children.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this]() { Tick(); });
    timer->start(periodMilliseconds);
}

ReceiveCheck::~ReceiveCheck() = default;

void ReceiveCheck::Tick()
{
    // Any change counts as received, wraparound included; an unchanged count means nothing arrived
    // in this period.
    const uint32_t now = count();
    report(now != lastCount);
    lastCount = now;
}

std::unique_ptr<ReceiveCheck> MakeDisplayReceiveCheck(rviz::Display* display, ReceiveCheck::Count count,
                                                      const QString& dataName)
{
    const QString text = ReceiveFailureText(dataName);
    return std::make_unique<ReceiveCheck>(display, std::move(count), [display, text](bool received) {
        if (received) {
            // Removing the warning by name leaves the display's other status entries untouched.
            display->deleteStatus(kReceiveFailureName);
        } else {
            display->setStatus(rviz::StatusProperty::Warn, kReceiveFailureName, text);
        }
    });
}

}  // namespace tarnview
