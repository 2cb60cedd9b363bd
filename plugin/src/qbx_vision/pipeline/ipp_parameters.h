#ifndef TARNVIEW_QBX_VISION_PIPELINE_IPP_PARAMETERS_H
#define TARNVIEW_QBX_VISION_PIPELINE_IPP_PARAMETERS_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qbx_vision/pipeline/message_queue.h"

namespace tarnview {

struct ClassificationColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
};

// How the labels of objects and image rectangles are built and drawn.
struct BoxAndTextEffects {
    float textScale = 0.7F;
    int32_t textThickness = 1;
    bool showText = true;
    bool showConfidence = true;
    bool showObjectId = false;
    bool showTrackId = false;
    bool showTextDisplay = false;
};

// How the labels of road lines are built and drawn.
struct LineEffects {
    float textScale = 0.7F;
    int32_t textThickness = 1;
    bool showConfidence = true;
    bool showTextDisplay = false;
};

struct BoxAndTextClassification {
    uint32_t value = 0;
    std::string text;
    ClassificationColor color;
};

struct LineClassification {
    uint32_t value = 0;
    bool isSolid = true;
    int32_t scale = 1;
    ClassificationColor color;
};

struct ValueAndColorClassification {
    uint32_t value = 0;
    ClassificationColor color;
};

// The configuration of one overlay: the node's private copy and the argument of
// every drawer.
struct IppConfig {
    IppConfig();

    uint32_t syncQueueSize = 30;
    std::map<MessageId, Message> messages;
    BoxAndTextEffects objectEffects;
    std::map<uint32_t, BoxAndTextClassification> objectClassifications;
    BoxAndTextEffects rectangleEffects;
    std::map<uint32_t, BoxAndTextClassification> rectangleClassifications;
    LineEffects lineEffects;
    std::map<uint32_t, LineClassification> lineClassifications;
    ClassificationColor freespaceColor {0, 0, 255, 102};
    std::map<uint32_t, ValueAndColorClassification> semanticSegmentationClassifications;
    int32_t markerThickness = 1;
};

// The overlay settings of one vision item. Writers (GUI thread) lock `mutex`, change
// `config`, set `changed` and unlock; the node copies the record with RefreshConfig.
// `changed` is atomic so that the copier may test it without the lock.
struct IppParameters {
    IppParameters();

    std::vector<MessageId> messageIds;
    IppConfig config;
    std::atomic<bool> changed {false};
    std::mutex mutex;
};

// The copy step of the node's RefreshConfig: when the record is marked changed,
// copies its whole configuration into `copy` under the record's mutex and clears
// the mark. Returns whether anything was copied. The caller holds the node's mutex
// (lock order: node mutex, then the record's mutex).
bool RefreshConfig(IppParameters& parameters, IppConfig& copy);

} // namespace tarnview

#endif
