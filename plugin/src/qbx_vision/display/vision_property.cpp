/*
 * Builds the settings half of a vision item under a given parent: a global status list, the sync
 * queue size, the camera input followed by the perception inputs, and the Overlay property tied to
 * a visibility bit this object allocates and frees. Queue size edits go into the shared
 * IppParameters under its mutex. Overlay toggles are re-emitted as SendVisibilityStatus, and
 * applied cropping switches Overlay off. Until Initialize runs, the getters return null or empty.
 */
#include "qbx_vision/display/vision_property.h"

#include <mutex>

#include <rviz/bit_allocator.h>
#include <rviz/display_context.h>
#include <rviz/properties/display_group_visibility_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/status_list.h>

#include "qbx_vision/display/image_property.h"
#include "qbx_vision/display/perception_properties.h"

namespace tarnview {

namespace {
const QString kGlobalStatusName = "Global Status";
const QString kGlobalStatusDescription =
    "Displays the status of the camera data cache queue in the recognition result overlay module.";
const QString kProcessingTimeName = "Processing Time";
const QString kProcessingTimeFormat = "%1 ms";
const QString kSyncQueueName = "Time Sync Queue Size";
const QString kSyncQueueDescription =
    "Indicates the length of the message caching queue. Message caching queues are used to match message "
    "timestamps. When the cache reaches the upper limit, earlier data will be discarded. The default value is 30, "
    "and the value must be of the int type. The value range is [5, 10,000].";
const QString kOverlayName = "Overlay";
const QString kOverlayDescription = "Overlay 3D objects on the image.";
// Default 30 and range [5, 10000], enforced through the IntProperty's min and max.
constexpr int kDefaultSyncQueueSize = 30;
constexpr int kMinimumSyncQueueSize = 5;
constexpr int kMaximumSyncQueueSize = 10000;

// Each input is initialized before it joins the tree, unchecking it disables its children, and it
// is appended to inputs, so inputs keeps the order of the calls.
template <typename Input>
Input* AddPerceptionInput(const std::unique_ptr<IppParameters>& ippParameters, rviz::Property* parent,
                          std::vector<InputMessageBase*>& inputs)
{
    auto* input = new Input(ippParameters);
    input->Initialize();
    parent->addChild(input);
    input->setDisableChildrenIfFalse(true);
    inputs.push_back(input);
    return input;
}
} // namespace

// Stores a reference to the caller's holder, not the object, so that holder must outlive this
// object and keep its address.
VisionProperty::VisionProperty(const std::unique_ptr<IppParameters>& parameters)
    : QObject(nullptr), ippParameters(parameters)
{
}

InputMessageBase* VisionProperty::GetInput(MessageId id) const
{
    // Linear search; the first input with the id wins, and an id with no input gives null.
    for (InputMessageBase* input : inputs) {
        if (input->GetMessageId() == id) {
            return input;
        }
    }
    return nullptr;
}

VisionProperty::~VisionProperty()
{
    // The bit is freed only if Initialize reached its end (displayContext is set last) with a
    // non-zero bit; an object never initialized frees nothing.
    if (displayContext != nullptr && visibleBit != 0) {
        displayContext->visibilityBits()->freeBits(visibleBit);
    }
}

void VisionProperty::Initialize(rviz::Property* parent, VideoControlWidget* videoControlWidget,
                                rviz::DisplayContext* context, rviz::Display* display)
{
    InitializedBasicProperties(parent);
    // The camera input is created first, so it is inputs[0].
    imageProperty = new ImageProperty(ippParameters);
    imageProperty->Initialize(videoControlWidget);
    parent->addChild(imageProperty);
    inputs = {imageProperty};
    // In MessageId order, which is also their order in the tree.
    objectProperty = AddPerceptionInput<ObjectProperty>(ippParameters, parent, inputs);
    imageRectangleProperty = AddPerceptionInput<ImageRectangleProperty>(ippParameters, parent, inputs);
    imageLineProperty = AddPerceptionInput<ImageLineProperty>(ippParameters, parent, inputs);
    imageFreespaceProperty = AddPerceptionInput<ImageFreespaceProperty>(ippParameters, parent, inputs);
    imageSemanticSegmentationProperty =
        AddPerceptionInput<ImageSemanticSegmentationProperty>(ippParameters, parent, inputs);
    markerArrayProperty = AddPerceptionInput<MarkerArrayProperty>(ippParameters, parent, inputs);
    // Allocated before the Overlay property because its constructor takes the bit.
    visibleBit = context->visibilityBits()->allocBit();
    overlayProperty = new rviz::DisplayGroupVisibilityProperty(visibleBit, context->getRootDisplayGroup(), display,
                                                               kOverlayName, false, kOverlayDescription, parent,
                                                               SLOT(OnCalibrationStateChange()), this);
    connect(this, &VisionProperty::SendVisibilityStatus, imageProperty, &ImageProperty::OnVisibilityStatusChanged);
    // Applied cropping unchecks Overlay, whose change slot then emits SendVisibilityStatus(false).
    connect(imageProperty, &ImageProperty::SendCroppingStatus, this, &VisionProperty::OnImageCroppingStatusChange);
    // Set last, so the destructor can treat it as proof that the bit was allocated.
    displayContext = context;
}

void VisionProperty::InitializedBasicProperties(rviz::Property* parent)
{
    globalStatusList = new rviz::StatusList(kGlobalStatusName, parent);
    globalStatusList->setDescription(kGlobalStatusDescription);
    timeSyncQueueSizeProperty = new rviz::IntProperty(kSyncQueueName, kDefaultSyncQueueSize, kSyncQueueDescription,
                                                      parent, SLOT(UpdateSyncQueueSize()), this);
    timeSyncQueueSizeProperty->setMax(kMaximumSyncQueueSize);
    timeSyncQueueSizeProperty->setMin(kMinimumSyncQueueSize);
    // Seeds the "Processing Time" entry as "0 ms".
    UpdateSingleFrameProcessingTime(0.0F);
}

void VisionProperty::SetGlobalStatus(rviz::StatusProperty::Level level, const QString& name, const QString& text)
{
    globalStatusList->setStatus(level, name, text);
}

void VisionProperty::DeleteGlobalStatus(const QString& name)
{
    globalStatusList->deleteStatus(name);
}

void VisionProperty::UpdateSyncQueueSize()
{
    // The mutex guards the shared config against concurrent readers; the changed flag marks it for
    // rereading.
    std::lock_guard<std::mutex> lock(ippParameters->mutex);
    // getInt stays within [5, 10000], so the unsigned cast keeps the value.
    ippParameters->config.syncQueueSize = static_cast<uint32_t>(timeSyncQueueSizeProperty->getInt());
    ippParameters->changed = true;
}

void VisionProperty::UpdateSingleFrameProcessingTime(float time)
{
    // Format 'g': 12.5 gives "12.5 ms"; the entry's level is always Ok.
    globalStatusList->setStatus(rviz::StatusProperty::Ok, kProcessingTimeName,
                                kProcessingTimeFormat.arg(static_cast<double>(time), 0, 'g'));
}

void VisionProperty::OnUpdateVisibilityProperty()
{
    // Null before Initialize.
    if (overlayProperty != nullptr) {
        overlayProperty->update();
    }
}

void VisionProperty::OnCalibrationStateChange()
{
    emit SendVisibilityStatus(overlayProperty->getBool());
}

void VisionProperty::OnImageCroppingStatusChange(bool isApplied)
{
    // Cropping only ever turns Overlay off; removing cropping leaves Overlay as it is.
    if (isApplied && overlayProperty != nullptr) {
        overlayProperty->setBool(false);
    }
}

} // namespace tarnview
