/*
 * Builds and wires one vision cell. Initialize creates the shared IppParameters, the settings
 * tree, the renderer, the node, the frequency and running-status monitors, the video handler and
 * one typed message handler per overlay, each given the pieces made before it, then InitConnection
 * links them with signals. Video reaches the node through the video handler, and perception
 * messages reach it through each handler's hand-off. The node's reports go through the two
 * monitors into the global status list. Update, SetTopic, GetGlobalStatusList, ClearImageDisplay,
 * OnEnable, OnDisable and load check their holders for null, so they can run before Initialize;
 * the rest serves rviz's tree view of the row.
 */
#include "qbx_vision/display/qbx_vision_property.h"

#include <new>

#include <QMetaType>
#include <rviz/display_context.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/properties/status_list.h>

#include "common/utils.h"
#include "qbx_vision/decode/video_handler.h"
#include "qbx_vision/display/decoder_property.h"
#include "qbx_vision/display/image_property.h"
#include "qbx_vision/display/perception_properties.h"
#include "qbx_vision/display/vision_property.h"
#include "qbx_vision/pipeline/frequency_tool.h"
#include "qbx_vision/pipeline/image_render.h"
#include "qbx_vision/pipeline/ipp_node.h"
#include "qbx_vision/pipeline/message_handler.h"
#include "qbx_vision/pipeline/overlay_inputs.h"
#include "qbx_vision/pipeline/running_status_tool.h"
#include "qbx_vision/wall/video_control_widget.h"

namespace tarnview {

namespace {
// Label text used when there is no topic; with the "(1)" prefix it is the row's starting name.
const QString kNoImageTopic = "No Image Topic";
// The only datatype SetTopic acts on.
const QString kPropertyVideoType = "custom/Video";
// Joins the kept "(n)" prefix with the topic text in UpdateVisionName.
const QString kPropertyNameFormat = "%1%2";
} // namespace

QbxVisionProperty::QbxVisionProperty(const QString& name, const QVariant& defaultValue, const QString& description,
                                     rviz::Property* parent, const char* changedSlot, QObject* receiver)
    : rviz::Property(name, defaultValue, description, parent, changedSlot, receiver),
      itemColor(colorRed, colorGreen, colorBlue, 255),
      visionName("(1)" + kNoImageTopic)
{
}

QbxVisionProperty::~QbxVisionProperty() = default;

void QbxVisionProperty::Initialize(VideoControlWidget* videoControlWidget, rviz::DisplayContext* context,
                                   rviz::Display* display, Ogre::SceneNode* /*sceneNode*/,
                                   Ogre::SceneManager* sceneManager)
{
    // Installs Tarn::HandleMemoryException process-wide as the handler operator new calls when an
    // allocation fails; it stays in force for every later allocation in the process, not just this
    // cell's.
    std::set_new_handler(Tarn::HandleMemoryException);
    // Parameters come first: VisionProperty keeps a reference to this holder and the node takes
    // the object, so the holder must exist and keep its address while they live.
    ippParameters = std::make_unique<IppParameters>();
    // The camera image message is switched on from the start.
    ippParameters->config.messages[IMAGE].enabled = true;
    visionProperty = std::make_unique<VisionProperty>(ippParameters);
    // Must run before the renderer is built: it allocates the visibility bit that GetVisibleBit
    // hands to ImageRender below (0 before this call).
    visionProperty->Initialize(this, videoControlWidget, context, display);
    imageRender = std::make_unique<ImageRender>();
    // Without a video control widget the renderer is given a null panel widget.
    imageRender->Initialize(context, videoControlWidget != nullptr ? videoControlWidget->GetRenderPanelWidget() : nullptr,
                            display, sceneManager, visionProperty->GetVisibleBit());
    // The node is given the renderer, so the renderer has to exist first.
    ippNode = std::make_unique<IppNode>(*ippParameters, imageRender.get());
    ippNode->Initialize();
    frequencyTool = std::make_unique<FrequencyTool>(ippParameters->messageIds);
    frequencyTool->Start();
    runningStatusTool = std::make_unique<RunningStatusTool>();
    runningStatusTool->Start();
    // The video handler is given the node's holder, so the node must already be built.
    videoHandler = std::make_unique<VideoHandler>(ippNode, context);
    videoHandler->Initialize();
    // One handler per overlay type, stored with that overlay's kId so the wiring can find the
    // matching input by id.
    ForEachOverlay([this](auto tag) {
        using Message = typename decltype(tag)::type::Message;
        auto handler = std::make_unique<TypedMessageHandler<Message>>();
        handler->Initialize();
        // Both live on the GUI thread, where the handler's callbacks run: a direct call.
        IppNode* node = ippNode.get();
        handler->SetHandOff([node](const typename Message::ConstPtr& message) { node->OnSendMessage(message); });
        messageHandlers.emplace_back(decltype(tag)::type::kId, std::move(handler));
    });
    // Wiring runs only once every component exists, because the connect calls dereference all the
    // holders.
    InitConnection();
    // Runs after the wiring, so any signal the decoder property emits on its decoder connections
    // already reaches the video handler.
    visionProperty->GetImageProperty()->GetDecoderProperty()->UpdateDecoderSelectionMode();
}

void QbxVisionProperty::Update()
{
    // A panel drawn for a frame that arrived since the last update needs no second
    // drawing now; whatever changed meanwhile shows with the next frame or update.
    if (imageRender && !imageRender->TakeShownSinceTick()) {
        imageRender->UpdateImageDisplay();
    }
}

void QbxVisionProperty::SetTopic(const QString& topic, const QString& datatype)
{
    // Any other datatype is ignored, as is a call made before Initialize.
    if (datatype == kPropertyVideoType && visionProperty) {
        visionProperty->GetImageProperty()->GetTopicProperty()->setString(topic);
    }
}

rviz::StatusList* QbxVisionProperty::GetGlobalStatusList() const
{
    return visionProperty ? visionProperty->GetGlobalStatusList() : nullptr;
}

QColor QbxVisionProperty::GetBackgroundColor() const
{
    return Qt::white;
}

QColor QbxVisionProperty::GetForegroundColor(const rviz::StatusList* list) const
{
    // A non-Ok level colours the label with rviz's status colour; Ok, or no list before
    // Initialize, gives itemColor.
    if (list != nullptr && list->getLevel() != rviz::StatusProperty::Ok) {
        return rviz::StatusProperty::statusColor(list->getLevel());
    }
    return itemColor;
}

QFont QbxVisionProperty::GetDisplayFont() const
{
    return QFont();
}

QIcon QbxVisionProperty::GetDisplayDecoration(const rviz::StatusList* list) const
{
    // Same rule for the icon: the list's status icon for a non-Ok level, the property's own icon
    // otherwise.
    if (list != nullptr && list->getLevel() != rviz::StatusProperty::Ok) {
        return list->statusIcon(list->getLevel());
    }
    return getIcon();
}

QString QbxVisionProperty::GetVisionName()
{
    return visionName;
}

void QbxVisionProperty::SetVisionName(const QString& name)
{
    // setName is skipped when the label would not change.
    if (name == visionName) {
        return;
    }
    visionName = name;
    setName(visionName);
}

void QbxVisionProperty::UpdateVisionName(const QString& topicName)
{
    // Example: name "(1)No Image Topic" and topic "/cam/front" give close 2, prefix "(1)" and the
    // result "(1)/cam/front". An empty topic gives "(1)No Image Topic" back, and a name with no
    // ')' gets no prefix.
    const int close = visionName.indexOf(')');
    const QString prefix = close < 0 ? QString() : visionName.left(close + 1);
    const QString rest = topicName.isEmpty() ? kNoImageTopic : topicName;
    SetVisionName(kPropertyNameFormat.arg(prefix, rest));
}

void QbxVisionProperty::ClearImageDisplay()
{
    if (imageRender) {
        imageRender->Clear();
    }
}

void QbxVisionProperty::OnEnable()
{
    if (imageRender) {
        // The render window is switched on before EnableDisplay reaches the inputs and the node.
        imageRender->SetRenderWindowState(true);
    }
    emit EnableDisplay();
}

void QbxVisionProperty::OnDisable()
{
    if (imageRender) {
        // The window is switched off and the image cleared before DisableDisplay goes out.
        imageRender->SetRenderWindowState(false);
        imageRender->Clear();
    }
    emit DisableDisplay();
}

void QbxVisionProperty::ResetDisplay()
{
    // ResetDisplay and RenderContext only re-emit, passing on the reset and render requests of the
    // video and message handlers to listeners of this item.
    emit ResetDisplaySignal();
}

void QbxVisionProperty::RenderContext() const
{
    emit RenderContextSignal();
}

QVariant QbxVisionProperty::getViewData(int column, int role) const
{
    const rviz::StatusList* list = GetGlobalStatusList();
    switch (role) {
    case Qt::DisplayRole:
        // Label only in column 0; other columns get an empty value, not the base class's.
        return column == 0 ? QVariant(visionName) : QVariant();
    case Qt::DecorationRole:
        // Other columns fall through to the base class.
        if (column == 0) {
            return GetDisplayDecoration(list);
        }
        break;
    case Qt::FontRole:
        return GetDisplayFont();
    case Qt::BackgroundRole:
        return GetBackgroundColor();
    case Qt::ForegroundRole:
        // Status colours apply only to enabled rows; disabled rows keep the base class's
        // foreground.
        if (getViewFlags(column) & Qt::ItemIsEnabled) {
            return GetForegroundColor(list);
        }
        break;
    default:
        break;
    }
    return rviz::Property::getViewData(column, role);
}

void QbxVisionProperty::load(const rviz::Config& config)
{
    // Base load runs first, so the loaded child values are in place before the node is told to
    // refresh.
    rviz::Property::load(config);
    // Before Initialize there is no node to refresh.
    if (ippParameters && ippNode) {
        ippParameters->changed = true;
        // Safe on the GUI thread: the node draws from a copy of its own.
        ippNode->RefreshConfig();
    }
}

// ---------------------------------------------------------------------------------------------
// Wiring. Every connection is made once; Qt removes it with its sender or receiver.

void QbxVisionProperty::InitConnection() const
{
    // Types are registered before any connection that might carry them queued.
    RegisterAllMetaType();
    InitVisionPropertyConnection();
    InitVideoHandlerConnection();
    InitMessageHandlerConnection();
    InitIppNodeConnection();
    InitImageRenderConnection();
    InitQbxVisionPropertyConnection();
}

void QbxVisionProperty::RegisterAllMetaType() const
{
    // Queued deliveries (the node's and the decoders' threads) copy these arguments.
    qRegisterMetaType<MessageId>("MessageId");
    qRegisterMetaType<rviz::StatusProperty::Level>("rviz::StatusProperty::Level");
}

void QbxVisionProperty::InitVisionPropertyConnection() const
{
    ImageProperty* image = visionProperty->GetImageProperty();
    DecoderProperty* decoder = image->GetDecoderProperty();
    connect(decoder, &DecoderProperty::SendDecoderSelectionMode, videoHandler.get(),
            &VideoHandler::OnSendDecoderSelectionMode);
    connect(decoder, &DecoderProperty::SendDecoderInformation, videoHandler.get(),
            &VideoHandler::OnSendDecoderInformation);
    // The camera input's subscribe requests go to the video handler; each perception input's go to
    // its own message handler in the loop below.
    connect(image, &InputMessageBase::Subscribe, videoHandler.get(), &VideoHandler::OnSubscribe);
    connect(image, &InputMessageBase::UnSubscribe, videoHandler.get(), &VideoHandler::OnUnsubscribe);
    connect(image, &ImageProperty::SendCroppingStatus, imageRender.get(), &ImageRender::OnSendCroppingStatus);
    connect(image, &ImageProperty::SendCroppingType, imageRender.get(), &ImageRender::OnSendCroppingType);
    connect(image, &ImageProperty::SendZoomFactor, imageRender.get(), &ImageRender::OnSendZoomFactor);
    connect(image, &ImageProperty::SendCroppingPercentage, imageRender.get(),
            &ImageRender::OnSendCroppingPercentage);
    for (const auto& entry : messageHandlers) {
        // The input is looked up by the handler's overlay id.
        InputMessageBase* input = visionProperty->GetInput(entry.first);
        connect(input, &InputMessageBase::Subscribe, entry.second.get(), &MessageHandler::OnSubscribe);
        connect(input, &InputMessageBase::UnSubscribe, entry.second.get(), &MessageHandler::OnUnsubscribe);
    }
    // Overlay visibility toggles reach the renderer here and the image property through
    // VisionProperty's own connection.
    connect(visionProperty.get(), &VisionProperty::SendVisibilityStatus, imageRender.get(),
            &ImageRender::OnSendVisibilityStatus);
}

void QbxVisionProperty::InitVideoHandlerConnection() const
{
    ImageProperty* image = visionProperty->GetImageProperty();
    auto* self = const_cast<QbxVisionProperty*>(this);
    connect(videoHandler.get(), &VideoHandler::RequestDisplayReset, self, &QbxVisionProperty::ResetDisplay);
    connect(videoHandler.get(), &VideoHandler::RequestDisplayRenderContext, self, &QbxVisionProperty::RenderContext);
    // The row label follows the topic name the video handler reports.
    connect(videoHandler.get(), &VideoHandler::ChangeTopicName, self, &QbxVisionProperty::UpdateVisionName);
    // The video handler's status entries appear under the camera input.
    connect(videoHandler.get(), &VideoHandler::SetStatus, image, &InputMessageBase::OnSetStatus);
    connect(videoHandler.get(), &VideoHandler::DeleteStatus, image, &InputMessageBase::OnDeleteStatus);
    connect(videoHandler.get(), &VideoHandler::ChangeDecoderSelectionInternal, image->GetDecoderProperty(),
            &DecoderProperty::OnChangeDecoderSelectionInternal);
    connect(videoHandler.get(), &VideoHandler::UpdateCameraInfo, imageRender.get(), &ImageRender::OnUpdateCameraInfo);
}

// Each perception handler's status entries go to its input, its reset and render
// requests to the item (its messages go to the node through the hand-off set in Initialize).
void QbxVisionProperty::InitMessageHandlerConnection() const
{
    auto* self = const_cast<QbxVisionProperty*>(this);
    for (const auto& entry : messageHandlers) {
        MessageHandler* handler = entry.second.get();
        InputMessageBase* input = visionProperty->GetInput(entry.first);
        connect(handler, &MessageHandler::SetStatus, input, &InputMessageBase::OnSetStatus);
        connect(handler, &MessageHandler::DeleteStatus, input, &InputMessageBase::OnDeleteStatus);
        connect(handler, &MessageHandler::RequestDisplayReset, self, &QbxVisionProperty::ResetDisplay);
        connect(handler, &MessageHandler::RequestDisplayRenderContext, self, &QbxVisionProperty::RenderContext);
    }
}

void QbxVisionProperty::InitIppNodeConnection() const
{
    InitFrequencyToolConnection();
    InitIppNodeSelfConnection();
}

void QbxVisionProperty::InitFrequencyToolConnection() const
{
    FrequencyTool* tool = frequencyTool.get();
    // The per-frame processing time becomes the "Processing Time" entry of the global status list.
    connect(tool, &FrequencyTool::ProcessingTimeChanged, visionProperty.get(),
            &VisionProperty::UpdateSingleFrameProcessingTime);
    connect(tool, &FrequencyTool::DetectedPerformanceProblem, runningStatusTool.get(),
            &RunningStatusTool::OnDetectedPerformanceProblem);
    // Each input's frequency to that input (the tool's timer runs on the GUI thread).
    const VisionProperty* vision = visionProperty.get();
    // The vision object is the lambda's context, so the connection ends when it is destroyed; ids
    // with no input are skipped.
    connect(tool, &FrequencyTool::FrequencyChanged, vision, [vision](MessageId id, unsigned int hz) {
        if (InputMessageBase* input = vision->GetInput(id)) {
            input->OnFrequencyChanged(hz);
        }
    });
}

void QbxVisionProperty::InitIppNodeSelfConnection() const
{
    IppNode* node = ippNode.get();
    RunningStatusTool* status = runningStatusTool.get();
    // Node reports go to the frequency tool (rates, processing time) and to the running status
    // tool, whose summary lands in the global status list below.
    connect(node, &IppNode::MessageReceived, frequencyTool.get(), &FrequencyTool::OnMessageReceived);
    connect(node, &IppNode::DetectedSingleFrameProcessingTime, frequencyTool.get(),
            &FrequencyTool::OnDetectedSingleFrameProcessingTime);
    connect(node, &IppNode::DetectedQueueFull, status, &RunningStatusTool::OnDetectedQueueFull);
    connect(node, &IppNode::DetectedDiscardPerceptionData, status, &RunningStatusTool::OnDetectedDiscardPerceptionData);
    connect(node, &IppNode::DetectedDiscardImageData, status, &RunningStatusTool::OnDetectedDiscardImageData);
    connect(node, &IppNode::DetectedDataSend, status, &RunningStatusTool::OnDetectedDataSend);
    connect(node, &IppNode::DetectedQueueEmpty, status, &RunningStatusTool::OnDetectedQueueEmpty);
    connect(status, &RunningStatusTool::RunningStatusChanged, visionProperty.get(), &VisionProperty::SetGlobalStatus);
    // Each overlay's drawing reports to its input.
    const VisionProperty* vision = visionProperty.get();
    ForEachOverlay([node, vision](auto tag) {
        using Overlay = typename decltype(tag)::type;
        InputMessageBase* input = vision->GetInput(Overlay::kId);
        // kAddStatus and kRemoveStatus are signal pointers each overlay type supplies for its
        // overlay utils object.
        connect(node->GetOverlayUtils<Overlay>(), Overlay::kAddStatus, input, &InputMessageBase::OnSetStatus);
        connect(node->GetOverlayUtils<Overlay>(), Overlay::kRemoveStatus, input, &InputMessageBase::OnDeleteStatus);
    });
}

void QbxVisionProperty::InitImageRenderConnection() const
{
    // Direct: the overlay list is brought up to date inside the render pass, before it draws.
    connect(imageRender.get(), &ImageRender::UpdateVisibilityProperty, visionProperty.get(),
            &VisionProperty::OnUpdateVisibilityProperty, Qt::DirectConnection);
    connect(imageRender.get(), &ImageRender::SendRenderStatus, visionProperty->GetImageProperty(),
            &InputMessageBase::OnSetStatus);
}

void QbxVisionProperty::InitQbxVisionPropertyConnection() const
{
    const std::vector<InputMessageBase*>& inputs = visionProperty->GetInputs();
    // The inputs are connected before the node, and Qt calls slots in connection order, so each
    // input handles EnableDisplay or DisableDisplay before the node does.
    for (const InputMessageBase* input : inputs) {
        connect(this, &QbxVisionProperty::EnableDisplay, input, &InputMessageBase::OnEnableDisplay);
    }
    for (const InputMessageBase* input : inputs) {
        connect(this, &QbxVisionProperty::DisableDisplay, input, &InputMessageBase::OnDisableDisplay);
    }
    connect(this, &QbxVisionProperty::EnableDisplay, ippNode.get(), &IppNode::EnableDisplay);
    connect(this, &QbxVisionProperty::DisableDisplay, ippNode.get(), &IppNode::DisableDisplay);
}

} // namespace tarnview
