/*
 * Hands the shared image post-processing configuration from its writer to a reader's private copy.
 * IppConfig starts with one default Message for each input id. RefreshConfig copies the shared
 * fields into the caller's copy, under the parameters' mutex, only when the changed flag is set.
 */
#include "qbx_vision/ipp_parameters.h"

#include "qbx_vision/overlay_inputs.h"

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
    // Nothing has changed since the last copy: the caller's copy is left as it is, and no lock is
    // taken.
    if (!parameters.changed.load()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(parameters.mutex);
    const IppConfig& source = parameters.config;
    copy.syncQueueSize = source.syncQueueSize;
    copy.messages = source.messages;
    copy.objectEffects = source.objectEffects;
    copy.objectClassifications = source.objectClassifications;
    copy.rectangleEffects = source.rectangleEffects;
    copy.rectangleClassifications = source.rectangleClassifications;
    copy.lineEffects = source.lineEffects;
    copy.lineClassifications = source.lineClassifications;
    copy.freespaceColor = source.freespaceColor;
    copy.semanticSegmentationClassifications = source.semanticSegmentationClassifications;
    copy.markerThickness = source.markerThickness;
    // The flag is cleared only after every field is copied, so a second call with no change in
    // between returns false.
    parameters.changed.store(false);
    return true;
}

} // namespace tarnview
