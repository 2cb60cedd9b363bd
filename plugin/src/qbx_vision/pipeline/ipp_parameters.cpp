/*
 * Builds the settings record and its node copies with one default message entry per input id, and
 * copies the record into a node when it is marked changed.
 */
#include "qbx_vision/pipeline/ipp_parameters.h"

#include "qbx_vision/pipeline/overlay_inputs.h"

namespace tarnview {

IppConfig::IppConfig()
{
    for (const MessageId id : InputMessageIds()) {
        messages.emplace(id, Message());
    }
}

IppParameters::IppParameters()
    : messageIds(InputMessageIds())
{
}

bool RefreshConfig(IppParameters& parameters, IppConfig& copy)
{
    // Tested without the mutex, so an unchanged record costs no locking.
    if (!parameters.changed.load()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(parameters.mutex);
    copy = parameters.config;
    // Cleared while the mutex is held, so a writer's later change sets the mark again.
    parameters.changed.store(false);
    return true;
}

} // namespace tarnview
