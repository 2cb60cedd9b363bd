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
#include "qbx_vision/pipeline/running_status_tool.h"
#include "qbx_vision/wall/video_control_widget.h"

namespace tarnview {

namespace {
const QString noImageTopic = "No Image Topic";
const QString videoType = "custom/Video";
const QString nameFormat = "%1%2";
} // namespace

QbxVisionProperty::QbxVisionProperty(const QString& name, const QVariant& defaultValue, const QString& description,
                                     rviz::Property* parent, const char* changedSlot, QObject* receiver)
    : rviz::Property(name, defaultValue, description, parent, changedSlot, receiver),
      itemColor(colorRed, colorGreen, colorBlue, 255),
      visionName("(1)" + noImageTopic)
{
}

QbxVisionProperty::~QbxVisionProperty() = default;

void QbxVisionProperty::Initialize(VideoControlWidget* videoControlWidget, rviz::DisplayContext* context,
                                   rviz::Display* display, Ogre::SceneNode* /*sceneNode*/,
                                   Ogre::SceneManager* sceneManager)
{
    std::set_new_handler(Tarn::HandleMemoryException);
    ippParameters = std::make_unique<IppParameters>();
    ippParameters->config.messages[IMAGE].enabled = true;
    visionProperty = std::make_unique<VisionProperty>(ippParameters);
    visionProperty->Initialize(this, videoControlWidget, context, display);
    imageRender = std::make_unique<ImageRender>();
    imageRender->Initialize(context, videoControlWidget != nullptr ? videoControlWidget->GetRenderPanelWidget() : nullptr,
                            display, sceneManager, visionProperty->GetVisibleBit());
    ippNode = std::make_unique<IppNode>(*ippParameters, imageRender.get());
    ippNode->Initialize();
    frequencyTool = std::make_unique<FrequencyTool>(ippParameters->messageIds);
    frequencyTool->Start();
    runningStatusTool = std::make_unique<RunningStatusTool>();
    runningStatusTool->Start();
    videoHandler = std::make_unique<VideoHandler>(ippNode, context);
    videoHandler->Initialize();
    objectArrayMessageHandler = std::make_unique<ObjectArrayMessageHandler>();
    objectArrayMessageHandler->Initialize();
    imageRectangleArrayMessageHandler = std::make_unique<ImageRectangleArrayMessageHandler>();
    imageRectangleArrayMessageHandler->Initialize();
    imageLineArrayMessageHandler = std::make_unique<ImageLineArrayMessageHandler>();
    imageLineArrayMessageHandler->Initialize();
    imageFreespaceMessageHandler = std::make_unique<ImageFreespaceMessageHandler>();
    imageFreespaceMessageHandler->Initialize();
    markerArrayMessageHandler = std::make_unique<MarkerArrayMessageHandler>();
    markerArrayMessageHandler->Initialize();
    semanticSegmentationMessageHandler = std::make_unique<SemanticSegmentationMessageHandler>();
    semanticSegmentationMessageHandler->Initialize();
    InitConnection();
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
    if (datatype == videoType && visionProperty) {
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
    if (name == visionName) {
        return;
    }
    visionName = name;
    setName(visionName);
}

void QbxVisionProperty::UpdateVisionName(const QString& topicName)
{
    const int close = visionName.indexOf(')');
    const QString prefix = close < 0 ? QString() : visionName.left(close + 1);
    const QString rest = topicName.isEmpty() ? noImageTopic : topicName;
    SetVisionName(nameFormat.arg(prefix, rest));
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
        imageRender->SetRenderWindowState(true);
    }
    emit EnableDisplay();
}

void QbxVisionProperty::OnDisable()
{
    if (imageRender) {
        imageRender->SetRenderWindowState(false);
        imageRender->Clear();
    }
    emit DisableDisplay();
}

void QbxVisionProperty::ResetDisplay()
{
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
        return column == 0 ? QVariant(visionName) : QVariant();
    case Qt::DecorationRole:
        if (column == 0) {
            return GetDisplayDecoration(list);
        }
        break;
    case Qt::FontRole:
        return GetDisplayFont();
    case Qt::BackgroundRole:
        return GetBackgroundColor();
    case Qt::ForegroundRole:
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
    rviz::Property::load(config);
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
    RegisterAllMetaType();
    InitVisionPropertyConnection();
    InitVideoHandlerConnection();
    InitMessageHandlerConnection();
    InitIppNodeConnection();
    InitSemanticSegmentationIppNodeConnection();
    InitImageRenderConnection();
    InitQbxVisionPropertyConnection();
    InitMarkerArrayPropertyConnection();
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
    connect(image, &InputMessageBase::Subscribe, videoHandler.get(), &VideoHandler::OnSubscribe);
    connect(image, &InputMessageBase::UnSubscribe, videoHandler.get(), &VideoHandler::OnUnsubscribe);
    connect(image, &ImageProperty::SendCroppingStatus, imageRender.get(), &ImageRender::OnSendCroppingStatus);
    connect(image, &ImageProperty::SendCroppingType, imageRender.get(), &ImageRender::OnSendCroppingType);
    connect(image, &ImageProperty::SendZoomFactor, imageRender.get(), &ImageRender::OnSendZoomFactor);
    connect(image, &ImageProperty::SendCroppingPercentage, imageRender.get(),
            &ImageRender::OnSendCroppingPercentage);
    const auto subscription = [](InputMessageBase* input, MessageHandler* handler) {
        connect(input, &InputMessageBase::Subscribe, handler, &MessageHandler::OnSubscribe);
        connect(input, &InputMessageBase::UnSubscribe, handler, &MessageHandler::OnUnsubscribe);
    };
    subscription(visionProperty->GetObjectProperty(), objectArrayMessageHandler.get());
    subscription(visionProperty->GetImageRectangleProperty(), imageRectangleArrayMessageHandler.get());
    subscription(visionProperty->GetImageLineProperty(), imageLineArrayMessageHandler.get());
    subscription(visionProperty->GetImageFreespaceProperty(), imageFreespaceMessageHandler.get());
    subscription(visionProperty->GetImageSemanticSegmentationProperty(), semanticSegmentationMessageHandler.get());
    connect(visionProperty.get(), &VisionProperty::SendVisibilityStatus, imageRender.get(),
            &ImageRender::OnSendVisibilityStatus);
    subscription(visionProperty->GetMarkerArrayProperty(), markerArrayMessageHandler.get());
}

void QbxVisionProperty::InitVideoHandlerConnection() const
{
    ImageProperty* image = visionProperty->GetImageProperty();
    auto* self = const_cast<QbxVisionProperty*>(this);
    connect(videoHandler.get(), &VideoHandler::RequestDisplayReset, self, &QbxVisionProperty::ResetDisplay);
    connect(videoHandler.get(), &VideoHandler::RequestDisplayRenderContext, self, &QbxVisionProperty::RenderContext);
    connect(videoHandler.get(), &VideoHandler::ChangeTopicName, self, &QbxVisionProperty::UpdateVisionName);
    connect(videoHandler.get(), &VideoHandler::SetStatus, image, &InputMessageBase::OnSetStatus);
    connect(videoHandler.get(), &VideoHandler::DeleteStatus, image, &InputMessageBase::OnDeleteStatus);
    connect(videoHandler.get(), &VideoHandler::ChangeDecoderSelectionInternal, image->GetDecoderProperty(),
            &DecoderProperty::OnChangeDecoderSelectionInternal);
    connect(videoHandler.get(), &VideoHandler::UpdateCameraInfo, imageRender.get(), &ImageRender::OnUpdateCameraInfo);
}

namespace {
// The five connections of one perception handler: its messages to the node, its status
// entries to its input, and its reset and render requests to the item.
template <typename Handler, typename Slot>
void ConnectHandler(Handler* handler, IppNode* node, Slot nodeSlot, InputMessageBase* input,
                    QbxVisionProperty* item)
{
    QObject::connect(handler, &Handler::SendMsg, node, nodeSlot);
    QObject::connect(handler, &MessageHandler::SetStatus, input, &InputMessageBase::OnSetStatus);
    QObject::connect(handler, &MessageHandler::DeleteStatus, input, &InputMessageBase::OnDeleteStatus);
    QObject::connect(handler, &MessageHandler::RequestDisplayReset, item, &QbxVisionProperty::ResetDisplay);
    QObject::connect(handler, &MessageHandler::RequestDisplayRenderContext, item, &QbxVisionProperty::RenderContext);
}
} // namespace

void QbxVisionProperty::InitMessageHandlerConnection() const
{
    auto* self = const_cast<QbxVisionProperty*>(this);
    ConnectHandler(objectArrayMessageHandler.get(), ippNode.get(), &IppNode::OnSendObjectArray,
                   visionProperty->GetObjectProperty(), self);
    ConnectHandler(imageRectangleArrayMessageHandler.get(), ippNode.get(), &IppNode::OnSendImgRectArray,
                   visionProperty->GetImageRectangleProperty(), self);
    ConnectHandler(imageLineArrayMessageHandler.get(), ippNode.get(), &IppNode::OnSendImgLineArray,
                   visionProperty->GetImageLineProperty(), self);
    ConnectHandler(imageFreespaceMessageHandler.get(), ippNode.get(), &IppNode::OnSendImgFreespace,
                   visionProperty->GetImageFreespaceProperty(), self);
    ConnectHandler(semanticSegmentationMessageHandler.get(), ippNode.get(), &IppNode::OnSendSemanticSegmentation,
                   visionProperty->GetImageSemanticSegmentationProperty(), self);
}

void QbxVisionProperty::InitIppNodeConnection() const
{
    InitFrequencyToolConnection();
    InitIppNodeSelfConnection();
}

void QbxVisionProperty::InitFrequencyToolConnection() const
{
    FrequencyTool* tool = frequencyTool.get();
    connect(tool, &FrequencyTool::ProcessingTimeChanged, visionProperty.get(),
            &VisionProperty::UpdateSingleFrameProcessingTime);
    connect(tool, &FrequencyTool::DetectedPerformanceProblem, runningStatusTool.get(),
            &RunningStatusTool::OnDetectedPerformanceProblem);
    connect(tool, &FrequencyTool::ImageFrequencyChanged, visionProperty->GetImageProperty(),
            &InputMessageBase::OnFrequencyChanged);
    connect(tool, &FrequencyTool::ObjectArrayFrequencyChanged, visionProperty->GetObjectProperty(),
            &InputMessageBase::OnFrequencyChanged);
    connect(tool, &FrequencyTool::ImageRectangleArrayFrequencyChanged, visionProperty->GetImageRectangleProperty(),
            &InputMessageBase::OnFrequencyChanged);
    connect(tool, &FrequencyTool::ImageLineArrayFrequencyChanged, visionProperty->GetImageLineProperty(),
            &InputMessageBase::OnFrequencyChanged);
    connect(tool, &FrequencyTool::ImageFreespaceFrequencyChanged, visionProperty->GetImageFreespaceProperty(),
            &InputMessageBase::OnFrequencyChanged);
    connect(tool, &FrequencyTool::ImageSemanticSegmentationFrequencyChanged,
            visionProperty->GetImageSemanticSegmentationProperty(), &InputMessageBase::OnFrequencyChanged);
    connect(tool, &FrequencyTool::MarkerArrayFrequencyChanged, visionProperty->GetMarkerArrayProperty(),
            &InputMessageBase::OnFrequencyChanged);
}

void QbxVisionProperty::InitIppNodeSelfConnection() const
{
    IppNode* node = ippNode.get();
    RunningStatusTool* status = runningStatusTool.get();
    connect(node, &IppNode::MessageReceived, frequencyTool.get(), &FrequencyTool::OnMessageReceived);
    connect(node, &IppNode::DetectedSingleFrameProcessingTime, frequencyTool.get(),
            &FrequencyTool::OnDetectedSingleFrameProcessingTime);
    connect(node, &IppNode::DetectedQueueFull, status, &RunningStatusTool::OnDetectedQueueFull);
    connect(node, &IppNode::DetectedDiscardPerceptionData, status, &RunningStatusTool::OnDetectedDiscardPerceptionData);
    connect(node, &IppNode::DetectedDiscardImageData, status, &RunningStatusTool::OnDetectedDiscardImageData);
    connect(node, &IppNode::DetectedDataSend, status, &RunningStatusTool::OnDetectedDataSend);
    connect(node, &IppNode::DetectedQueueEmpty, status, &RunningStatusTool::OnDetectedQueueEmpty);
    connect(status, &RunningStatusTool::RunningStatusChanged, visionProperty.get(), &VisionProperty::SetGlobalStatus);
    connect(node->GetImageObjectUtilsPtr(), &ImageUtils::ImageObjectUtils::AddObjectArrayStatus,
            visionProperty->GetObjectProperty(), &InputMessageBase::OnSetStatus);
    connect(node->GetImageObjectUtilsPtr(), &ImageUtils::ImageObjectUtils::RemoveObjectArrayStatus,
            visionProperty->GetObjectProperty(), &InputMessageBase::OnDeleteStatus);
    connect(node->GetImageRectangleUtilsPtr(), &ImageUtils::ImageRectangleUtils::AddImageRectangleArrayStatus,
            visionProperty->GetImageRectangleProperty(), &InputMessageBase::OnSetStatus);
    connect(node->GetImageRectangleUtilsPtr(), &ImageUtils::ImageRectangleUtils::RemoveImageRectangleArrayStatus,
            visionProperty->GetImageRectangleProperty(), &InputMessageBase::OnDeleteStatus);
    connect(node->GetImageLineUtilsPtr(), &ImageUtils::ImageLineUtils::AddImageLineArrayStatus,
            visionProperty->GetImageLineProperty(), &InputMessageBase::OnSetStatus);
    connect(node->GetImageLineUtilsPtr(), &ImageUtils::ImageLineUtils::RemoveImageLineArrayStatus,
            visionProperty->GetImageLineProperty(), &InputMessageBase::OnDeleteStatus);
    connect(node->GetImageFreespaceUtilsPtr(), &ImageUtils::ImageFreespaceUtils::AddImageFreespaceStatus,
            visionProperty->GetImageFreespaceProperty(), &InputMessageBase::OnSetStatus);
    connect(node->GetImageFreespaceUtilsPtr(), &ImageUtils::ImageFreespaceUtils::RemoveImageFreespaceStatus,
            visionProperty->GetImageFreespaceProperty(), &InputMessageBase::OnDeleteStatus);
    connect(node->GetMarkerArrayUtilsPtr(), &ImageUtils::MarkerArrayUtils::AddMarkerArrayStatus,
            visionProperty->GetMarkerArrayProperty(), &InputMessageBase::OnSetStatus);
    connect(node->GetMarkerArrayUtilsPtr(), &ImageUtils::MarkerArrayUtils::RemoveMarkerArrayStatus,
            visionProperty->GetMarkerArrayProperty(), &InputMessageBase::OnDeleteStatus);
}

void QbxVisionProperty::InitSemanticSegmentationIppNodeConnection() const
{
    IppNode* node = ippNode.get();
    connect(node->GetImageSemanticSegmentationUtils(),
            &ImageUtils::ImageSemanticSegmentationUtils::AddImageSemanticSegmentationStatus,
            visionProperty->GetImageSemanticSegmentationProperty(), &InputMessageBase::OnSetStatus);
    connect(node->GetImageSemanticSegmentationUtils(),
            &ImageUtils::ImageSemanticSegmentationUtils::RemoveImageSemanticSegmentationStatus,
            visionProperty->GetImageSemanticSegmentationProperty(), &InputMessageBase::OnDeleteStatus);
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
    const InputMessageBase* const inputs[] = {visionProperty->GetImageProperty(),
                                              visionProperty->GetObjectProperty(),
                                              visionProperty->GetImageRectangleProperty(),
                                              visionProperty->GetImageLineProperty(),
                                              visionProperty->GetImageFreespaceProperty(),
                                              visionProperty->GetImageSemanticSegmentationProperty(),
                                              visionProperty->GetMarkerArrayProperty()};
    for (const InputMessageBase* input : inputs) {
        connect(this, &QbxVisionProperty::EnableDisplay, input, &InputMessageBase::OnEnableDisplay);
    }
    for (const InputMessageBase* input : inputs) {
        connect(this, &QbxVisionProperty::DisableDisplay, input, &InputMessageBase::OnDisableDisplay);
    }
    connect(this, &QbxVisionProperty::EnableDisplay, ippNode.get(), &IppNode::EnableDisplay);
    connect(this, &QbxVisionProperty::DisableDisplay, ippNode.get(), &IppNode::DisableDisplay);
}

void QbxVisionProperty::InitMarkerArrayPropertyConnection() const
{
    ConnectHandler(markerArrayMessageHandler.get(), ippNode.get(), &IppNode::OnSendMarkerArray,
                   visionProperty->GetMarkerArrayProperty(), const_cast<QbxVisionProperty*>(this));
}

} // namespace tarnview
