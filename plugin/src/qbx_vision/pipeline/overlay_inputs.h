#ifndef TARNVIEW_QBX_VISION_PIPELINE_OVERLAY_INPUTS_H
#define TARNVIEW_QBX_VISION_PIPELINE_OVERLAY_INPUTS_H

#include <algorithm>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <custom/ImageLineArray.h>
#include <custom/ImageRectangleArray.h>
#include <custom/ObjectArray.h>
#include <opencv2/core.hpp>
#include <tarn_msgs/ImageFreespace.h>
#include <tarn_msgs/SemanticSegmentation.h>
#include <visualization_msgs/MarkerArray.h>

#include "qbx_vision/pipeline/image_line_utils.h"
#include "qbx_vision/pipeline/image_mask_utils.h"
#include "qbx_vision/pipeline/image_object_utils.h"
#include "qbx_vision/pipeline/image_rectangle_utils.h"
#include "qbx_vision/pipeline/ipp_parameters.h"
#include "qbx_vision/pipeline/marker_array_utils.h"
#include "qbx_vision/pipeline/message_queue.h"

namespace tarnview {

// The perception overlays of a vision item, one entry per overlay type. An entry names
// the input (its MessageId), the ROS message its handler subscribes, what the
// synchronisation node queues for it (Element) and how a matched element is drawn
// (Utils, with the status signals that the item routes to the input's status list).
// The handlers, the node's queues, hand-off and matching, the frequency report and the
// wiring are made from this table; an overlay type of its own needs a MessageId, its
// input property (made by VisionProperty), its Utils and one entry below.

// An entry for a message that is queued as received and drawn by `Utils::Draw`.
template <MessageId Id, typename M, typename U, auto AddStatus, auto RemoveStatus>
struct PlainOverlay {
    static constexpr MessageId kId = Id;
    using Message = M;
    using Element = typename M::ConstPtr;
    using Utils = U;
    static constexpr auto kAddStatus = AddStatus;
    static constexpr auto kRemoveStatus = RemoveStatus;

    // Null for a message that is never queued.
    static Element ToElement(const typename M::ConstPtr& message) { return message; }
    static const std::string& FrameId(const Element& element) { return element->header.frame_id; }
    static void Draw(Utils& utils, cv::Mat& image, const IppConfig& config, const Element& element,
                     bool frameIdMatches)
    {
        utils.Draw(image, config, *element, frameIdMatches);
    }
};

// "Semantic Segmentation": tarn_msgs/SemanticSegmentation.
struct SemanticSegmentationOverlay
    : PlainOverlay<SEMANTIC_SEGMENTATION, tarn_msgs::SemanticSegmentation, ImageUtils::ImageSemanticSegmentationUtils,
                   &ImageUtils::ImageSemanticSegmentationUtils::AddImageSemanticSegmentationStatus,
                   &ImageUtils::ImageSemanticSegmentationUtils::RemoveImageSemanticSegmentationStatus> {};

// "Freespace": tarn_msgs/ImageFreespace.
struct FreespaceOverlay
    : PlainOverlay<IMAGE_FREESPACE, tarn_msgs::ImageFreespace, ImageUtils::ImageFreespaceUtils,
                   &ImageUtils::ImageFreespaceUtils::AddImageFreespaceStatus,
                   &ImageUtils::ImageFreespaceUtils::RemoveImageFreespaceStatus> {};

// "Traffic Lights": custom/ImageRectangleArray.
struct TrafficLightOverlay
    : PlainOverlay<IMAGE_RECTANGLE_ARRAY, custom::ImageRectangleArray, ImageUtils::ImageRectangleUtils,
                   &ImageUtils::ImageRectangleUtils::AddImageRectangleArrayStatus,
                   &ImageUtils::ImageRectangleUtils::RemoveImageRectangleArrayStatus> {};

// "Road Lines": custom/ImageLineArray.
struct RoadLineOverlay
    : PlainOverlay<IMAGE_LINE_ARRAY, custom::ImageLineArray, ImageUtils::ImageLineUtils,
                   &ImageUtils::ImageLineUtils::AddImageLineArrayStatus,
                   &ImageUtils::ImageLineUtils::RemoveImageLineArrayStatus> {};

// "Objects": custom/ObjectArray.
struct ObjectOverlay
    : PlainOverlay<OBJECT_ARRAY, custom::ObjectArray, ImageUtils::ImageObjectUtils,
                   &ImageUtils::ImageObjectUtils::AddObjectArrayStatus,
                   &ImageUtils::ImageObjectUtils::RemoveObjectArrayStatus> {};

// "MarkerArray": visualization_msgs/MarkerArray, queued with the header of its first
// marker; an array without markers is never queued.
struct MarkerArrayOverlay
    : PlainOverlay<MARKER_ARRAY, visualization_msgs::MarkerArray, ImageUtils::MarkerArrayUtils,
                   &ImageUtils::MarkerArrayUtils::AddMarkerArrayStatus,
                   &ImageUtils::MarkerArrayUtils::RemoveMarkerArrayStatus> {
    using Element = std::shared_ptr<MarkerArrayStamped>;

    static Element ToElement(const Message::ConstPtr& message)
    {
        if (!message || message->markers.empty()) {
            return nullptr;
        }
        return MakeMarkerArrayStamped(message);
    }
    static const std::string& FrameId(const Element& element) { return element->header.frame_id; }
    static void Draw(Utils& utils, cv::Mat& image, const IppConfig& config, const Element& element,
                     bool frameIdMatches)
    {
        if (element->markers) {
            utils.DrawMarkerArray(image, config, *element->markers, frameIdMatches);
        }
    }
};

// The table, in drawing order: each overlay is drawn over the ones before it.
using OverlayInputs = std::tuple<SemanticSegmentationOverlay, FreespaceOverlay, TrafficLightOverlay, RoadLineOverlay,
                                 ObjectOverlay, MarkerArrayOverlay>;

template <typename Overlay>
struct OverlayTag {
    using type = Overlay;
};

namespace overlay_detail {
template <typename... Overlays, typename Function>
void ForEach(std::tuple<Overlays...>* /*table*/, Function& function)
{
    (function(OverlayTag<Overlays>()), ...);
}

template <typename M, typename Table>
struct Find;
template <typename M, typename First, typename... Rest>
struct Find<M, std::tuple<First, Rest...>>
    : std::conditional_t<std::is_same<typename First::Message, M>::value, OverlayTag<First>,
                         Find<M, std::tuple<Rest...>>> {};

template <template <typename> class Per, typename Table>
struct Map;
template <template <typename> class Per, typename... Overlays>
struct Map<Per, std::tuple<Overlays...>> {
    using type = std::tuple<Per<Overlays>...>;
};
} // namespace overlay_detail

// Calls `function(OverlayTag<Overlay>())` for each entry, in the table's order.
template <typename Function>
void ForEachOverlay(Function&& function)
{
    overlay_detail::ForEach(static_cast<OverlayInputs*>(nullptr), function);
}

// The entry whose handler subscribes message type M (no entry: no type).
template <typename M>
using OverlayOf = typename overlay_detail::Find<M, OverlayInputs>::type;

// A tuple with one Per<Overlay> for each entry, in the table's order.
template <template <typename> class Per>
using PerOverlay = typename overlay_detail::Map<Per, OverlayInputs>::type;

template <typename Overlay>
using OverlayQueue = SpecificMessageQueue<typename Overlay::Element>;

// Every input of a vision item in MessageId order: the camera image, then the overlays.
inline std::vector<MessageId> InputMessageIds()
{
    std::vector<MessageId> ids {IMAGE};
    ForEachOverlay([&ids](auto tag) { ids.push_back(decltype(tag)::type::kId); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace tarnview

#endif
