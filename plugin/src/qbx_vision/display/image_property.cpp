/*
 * Builds the always-checked "Image" input of a vision item from the base's status list, topic and
 * queue size. It adds a decoder group placed between status and topic, and a "Cropping" group. The
 * topic is kept in step both ways with the topic combo box of the item's video cell. Cropping is
 * not applied here: each slot reads its property and emits the value as a signal, giving on/off,
 * Zoom or Free, the zoom factor, or an edge percentage with its EdgePosition. Initialize must run
 * first. It calls the base Initialize, which in turn calls the overriding
 * InitializeBasicProperties below.
 */
#include "qbx_vision/display/image_property.h"

#include <rviz/properties/bool_property.h>
#include <rviz/properties/enum_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/ros_topic_property.h>
#include <rviz/properties/status_list.h>

#include "common/receive_check.h"
#include "qbx_vision/display/decoder_property.h"
#include "qbx_vision/wall/video_control_widget.h"

namespace tarnview {

namespace {
const QString kImageName = "Image";
const QString kImageDescription = "Allows users to configure the topic used for subscribing to camera data, and the "
                                 "cache queue size of the ROS subscription node.";
const QString kImageVideoType = "custom/Video";
const QString kTopicDescription = "Indicates the topic for subscribing to the custom/Video data, which is obtained "
                                 "after data of the qbx::visual::Image type is converted into ROS messages.";
const QString kQueueDescription = "Indicates the cache queue size of the node that subscribes to custom/Video "
                                 "messages in the QBX Vision plug-in. The default value is 30, and the value range "
                                 "is [5, 10,000].";
const QString kCroppingName = "Cropping";
const QString kCroppingDescription = "Allows you to crop the image to adjust its display.";
const QString kCroppingTypeName = "Cropping Type";
const QString kCroppingTypeDescription =
    "The way an image is cropped. Currently, there are two types of cropping. One is Free, in which the percentage "
    "of pixels on each edge of the image can be cropped as needed. The other is Zoom, in which the edge of the image "
    "is cropped according to a preset proportion. In this mode, the proportion of the image remains unchanged before "
    "and after the cropping, and the image seems only scaled in.";
const QString kZoomName = "Zoom";
const QString kFreeName = "Free";
const QString kZoomFactorName = "Zoom Factor(%)";
const QString kZoomFactorDescription =
    "Scale, by which you can adjust the number of pixels that are cropped at the four edges of the image. The length "
    "and width of the cropped image is the reciprocal of the preset proportion. For example, if Zoom Factor is set "
    "to 200%, the length and width of the cropped image becomes 1/2 (100%/200%) of that of the original image. The "
    "value range of Zoom Factor is [100, 200]. ";
const QString kDecoderStatusName = "Decoder Status";
const QString kDecoderStatusText = "No decoder is available.";
// Option ints of "Cropping Type"; OnZoomChange compares getOptionInt against kZoomOption.
constexpr int kZoomOption = 0;
constexpr int kFreeOption = 1;
// Upper bound of each edge property, in percent.
constexpr int kEdgeMaximum = 40;
// Sent as the position argument of SendCroppingPercentage, telling the receiver which edge the
// percentage belongs to.
enum EdgePosition : int32_t { TOP = 0, DOWN = 1, LEFT = 2, RIGHT = 3 };
} // namespace

// Starts unchecked; Initialize then turns it on for good.
ImageProperty::ImageProperty(const std::unique_ptr<IppParameters>& parameters)
    : InputMessageBase(parameters, kImageName, false, kImageDescription)
{
}

ImageProperty::~ImageProperty() = default;

// A null cell is allowed; the topic then has no combo box to sync with.
void ImageProperty::Initialize(VideoControlWidget* cell)
{
    videoControlWidget = cell;
    if (videoControlWidget != nullptr) {
        connect(videoControlWidget, &VideoControlWidget::TopicComboboxTextChanged, this,
                &ImageProperty::OnSendTopicComboboxTextChanged);
    }
    // Before the base connects its change slot: reaches no slot.
    setBool(true);
    // The base connects its change slot, then calls the virtual InitializeBasicProperties, which
    // reaches the override below and builds the children.
    InputMessageBase::Initialize(IMAGE, kImageVideoType, kTopicDescription, kQueueDescription);
    // The status list exists only after the base Initialize, so the starting entries can be set
    // only here. Receiving starts as a warning, and the decoder entry starts as Ok with the
    // no-decoder text.
    statusList->setStatus(rviz::StatusProperty::Warn, kReceiveFailureName, ReceiveFailureText(QString()));
    statusList->setStatus(rviz::StatusProperty::Ok, kDecoderStatusName, kDecoderStatusText);
}

void ImageProperty::InitializeBasicProperties(const QString& messageType, const QString& topicText,
                                              const QString& queueSizeText)
{
    // The decoder group stands between the status list and the topic.
    AddStatusList();
    // setParent makes this property the QObject owner of the decoder object. Initialize(this) then
    // hangs its rviz properties under "Image", between status and topic.
    decoderProperty = new DecoderProperty();
    decoderProperty->setParent(this);
    decoderProperty->Initialize(this);
    AddTopicAndQueueSize(messageType, topicText, queueSizeText);
    // Added last, so the cropping group sits below "Queue Size".
    InitCroppingProperties();
}

void ImageProperty::InitCroppingProperties()
{
    croppingProperty = new rviz::BoolProperty(kCroppingName, false, kCroppingDescription, this,
                                              SLOT(OnCroppingChange()), this);
    // When "Cropping" is unchecked, all its children are greyed out.
    croppingProperty->setDisableChildrenIfFalse(true);
    croppingTypeProperty = new rviz::EnumProperty(kCroppingTypeName, "", kCroppingTypeDescription, croppingProperty,
                                                  SLOT(OnZoomChange()), this);
    croppingTypeProperty->addOption(kZoomName, kZoomOption);
    croppingTypeProperty->addOption(kFreeName, kFreeOption);
    // Starts at the minimum, 100, and stays hidden until the type is Zoom.
    zoomFactorProperty = new rviz::IntProperty(kZoomFactorName, zoomFactorMin, kZoomFactorDescription,
                                               croppingProperty, SLOT(OnZoomFactorChange()), this);
    zoomFactorProperty->setMin(zoomFactorMin);
    zoomFactorProperty->setMax(zoomFactorMax);
    zoomFactorProperty->hide();
    // Each edge starts at 0 and is limited to 0..kEdgeMaximum under "Cropping", with its own
    // change slot.
    const auto makeEdge = [this](const QString& name, const QString& description, const char* slot) {
        auto* edge = new rviz::IntProperty(name, 0, description, croppingProperty, slot, this);
        edge->setMin(0);
        edge->setMax(kEdgeMaximum);
        return edge;
    };
    topCroppingProperty =
        makeEdge("Top(%)", "Percentage of pixels cropped at the top edge.", SLOT(OnTopCroppingChange()));
    downCroppingProperty =
        makeEdge("Down(%)", "Percentage of pixels cropped at the bottom edge.", SLOT(OnDownCroppingChange()));
    leftCroppingProperty =
        makeEdge("Left(%)", "Percentage of pixels cropped at the left edge.", SLOT(OnLeftCroppingChange()));
    rightCroppingProperty =
        makeEdge("Right(%)", "Percentage of pixels cropped at the right edge.", SLOT(OnRightCroppingChange()));
    // Changing from the empty string to "Free" fires OnZoomChange. That shows the four edges,
    // hides the zoom factor and emits SendCroppingType(false).
    croppingTypeProperty->setString(kFreeName);
}

void ImageProperty::OnSendTopicComboboxTextChanged(const QString& text)
{
    // The equality test breaks the loop. Setting the topic reaches OnSubscriptionInfoChanged,
    // which writes the combo box text, and that can come back here with the same text.
    if (topicProperty != nullptr && topicProperty->getTopic() != text) {
        topicProperty->setString(text);
    }
}

void ImageProperty::OnSubscriptionInfoChanged()
{
    if (videoControlWidget != nullptr) {
        // Brings the combo box in line first. The base then resubscribes, but only while the input
        // is checked.
        videoControlWidget->SetComboboxCurrentText(topicProperty->getTopic());
    }
    InputMessageBase::OnSubscriptionInfoChanged();
}

void ImageProperty::OnCroppingChange()
{
    emit SendCroppingStatus(croppingProperty->getBool());
}

void ImageProperty::OnZoomChange()
{
    const int type = croppingTypeProperty->getOptionInt();
    const bool isZoom = type == kZoomOption;
    // Zoom shows only the zoom factor and Free shows only the four edges; the receiver gets true
    // for Zoom.
    zoomFactorProperty->setHidden(!isZoom);
    topCroppingProperty->setHidden(isZoom);
    downCroppingProperty->setHidden(isZoom);
    leftCroppingProperty->setHidden(isZoom);
    rightCroppingProperty->setHidden(isZoom);
    emit SendCroppingType(isZoom);
}

void ImageProperty::OnZoomFactorChange()
{
    emit SendZoomFactor(zoomFactorProperty->getInt());
}

void ImageProperty::OnTopCroppingChange()
{
    emit SendCroppingPercentage(topCroppingProperty->getInt(), TOP);
}

void ImageProperty::OnDownCroppingChange()
{
    emit SendCroppingPercentage(downCroppingProperty->getInt(), DOWN);
}

void ImageProperty::OnLeftCroppingChange()
{
    emit SendCroppingPercentage(leftCroppingProperty->getInt(), LEFT);
}

void ImageProperty::OnRightCroppingChange()
{
    emit SendCroppingPercentage(rightCroppingProperty->getInt(), RIGHT);
}

void ImageProperty::OnVisibilityStatusChanged(bool isVisibilityApplied)
{
    if (!isVisibilityApplied) {
        return;
    }
    // If cropping is already off, setBool changes nothing and OnCroppingChange is not reached. The
    // explicit emit makes sure the receiver always hears "off".
    croppingProperty->setBool(false);
    emit SendCroppingStatus(false);
}

Qt::ItemFlags ImageProperty::getViewFlags(int column) const
{
    // Column 1 holds the value, which for this BoolProperty is its check box.
    if (column != 1) {
        return rviz::Property::getViewFlags(column);
    }
    // Only selectable, plus enabled unless the parent disables its children. Without the checkable
    // flag, the always-on input cannot be unchecked from the tree.
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    rviz::Property* parentProperty = getParent();
    if (parentProperty == nullptr || !parentProperty->getDisableChildren()) {
        flags |= Qt::ItemIsEnabled;
    }
    return flags;
}

QVariant ImageProperty::getViewData(int column, int role) const
{
    if (column == 1) {
        // An empty value in column 1 shows no check box; column 0 keeps the base's status colour
        // and icon.
        return QVariant();
    }
    return InputMessageBase::getViewData(column, role);
}

} // namespace tarnview
