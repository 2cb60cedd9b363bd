#include "qbx_vision/pipeline/ipp_parameters.h"

namespace tarnview {

IppConfig::IppConfig()
{
    for (int32_t id = IMAGE; id <= MARKER_ARRAY; ++id) {
        messages.emplace(static_cast<MessageId>(id), Message());
    }
}

IppParameters::IppParameters()
    : messageIds {IMAGE, OBJECT_ARRAY, IMAGE_RECTANGLE_ARRAY, IMAGE_LINE_ARRAY, IMAGE_FREESPACE,
                  SEMANTIC_SEGMENTATION, MARKER_ARRAY}
{
}

bool RefreshConfig(IppParameters& parameters, IppConfig& copy)
{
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
    parameters.changed.store(false);
    return true;
}

} // namespace tarnview
