/*
 * Defines the six perception inputs of a vision item: objects, traffic lights, road lines,
 * freespace, semantic segmentation and marker array. Each is an InputMessageBase that starts
 * unchecked, with its own texts and MessageId. Five of them gain a drawing-settings child through
 * InitializeInput. Freespace instead gets a display-effects group with colour and alpha, whose
 * slots write into ippParameters->config under its mutex and set changed. Semantic segmentation
 * also overrides load and save, so its settings child is stored under one fixed key whatever name
 * it shows at the time.
 */
#include "qbx_vision/display/perception_properties.h"

#include <mutex>

#include <rviz/config.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>

#include "qbx_vision/classification/display_effects.h"
#include "qbx_vision/classification/setting_properties.h"

namespace tarnview {

namespace {

// The fixed config key for the semantic segmentation settings child, used by load and save below.
const QString kPerceptionSettingKey = "Classification Setting";

// The five texts an input needs. The first two go to the base constructor, and the last three go
// to InputMessageBase::Initialize.
struct InputTexts {
    QString name;
    QString description;
    QString messageType;
    QString topicDescription;
    QString queueSizeDescription;
};

const InputTexts kObjectTexts {
    "Objects",
    "Indicates object information, including the subscription configuration and status of object messages, the "
    "Value setting for each type of object, and the recognition result display effects. The latter includes the "
    "displayed object type and color of the rectangle or polygon that identifies an object. If users deselect "
    "Objects, the images will not display the recognition result.",
    "custom/ObjectArray",
    "Indicates the topic for subscribing to the custom/ObjectArray data, which is obtained after data of the "
    "qbx::visual::ObjectArray type is converted into ROS messages.",
    "Indicates the cache queue size of the node that subscribes to custom/ObjectArray messages in the QBX Vision "
    "plug-in. The default value is 30, and the value range is [5, 10,000]."};

const InputTexts kRectangleTexts {
    "Traffic Lights",
    "Indicates traffic light information, including the subscription configuration and status of traffic light "
    "messages, the Value setting for each type of traffic light, and the recognition result display effects. The "
    "latter includes the displayed traffic light type and color of the rectangle that identifies a traffic light. "
    "If users deselect Traffic Lights, the images will not display the recognition result.",
    "custom/ImageRectangleArray",
    "Indicates the topic for subscribing to the custom/ImageRectangleArray data, which is obtained after data of "
    "the qbx::visual::ImageRectangleArray type is converted into ROS messages.",
    "Indicates the cache queue size of the node that subscribes to custom/ImageRectangleArray messages in the QBX "
    "Vision plug-in. The default value is 30, and the value range is [5, 10,000]."};

const InputTexts kLineTexts {
    "Road Lines",
    "Indicates road line information, including the subscription configuration and status of road line messages, "
    "the Value setting for each type of road line, and the recognition result display effects. The latter includes "
    "the line type and color used in the recognition result. If users deselect Road Lines, the images will not "
    "display the recognition result.",
    "custom/ImageLineArray",
    "Indicates the topic for subscribing to the custom/ImageLineArray data, which is obtained after data of the "
    "qbx::visual::ImageLineArray type is converted into ROS messages.",
    "Indicates the cache queue size of the node that subscribes to custom/ImageLineArray messages in the QBX "
    "Vision plug-in. The default value is 30, and the value range is [5, 10,000]."};

const InputTexts kFreespaceTexts {
    "Freespace",
    "Indicates freespace information, including the subscription configuration and status of freespace messages, "
    "and the recognition result display effects. If users deselect Freespace, the images will not display the "
    "recognition result.",
    "tarn_msgs/ImageFreespace",
    "Indicates the topic for subscribing to the tarn_msgs/ImageFreespace data.",
    "Indicates the cache queue size of the node that subscribes to tarn_msgs/ImageFreespace messages in the QBX "
    "Vision plug-in. The default value is 30, and the value range is [5, 10,000]."};

const InputTexts kSegmentationTexts {
    "Semantic Segmentation",
    "Indicates semantic segmentation information, including subscription configuration, status of semantic "
    "segmentation messages, and display of the recognition results. If 'Semantic Segmentation' is not selected, "
    "recognition results will not be displayed on the images.",
    "tarn_msgs/SemanticSegmentation",
    "Indicates the topic for subscribing to the tarn_msgs/SemanticSegmentation data.",
    "Indicates the cache queue size of the node that subscribes to tarn_msgs/SemanticSegmentation messages in the "
    "QBX Vision plug-in. The default value is 30, and the value range is [5, 10,000]."};

const InputTexts kMarkerTexts {
    "MarkerArray",
    "Indicates MarkerArray information, including the subscription configuration and status of MarkerArray "
    "messages, and the recognition result display effects. If users deselect MarkerArray, the images will not "
    "display the recognition result.",
    "visualization_msgs/MarkerArray",
    "Indicates the topic for subscribing to the visualization_msgs/MarkerArray data.",
    "Indicates the cache queue size of the node that subscribes to visualization_msgs/MarkerArray messages in the "
    "QBX Vision plug-in. The default value is 30, and the value range is [5, 10,000]."};

const QString kFreespaceEffectsDescription =
    "Indicates the display effects of freespace. You can modify the configuration items below Display Effects to "
    "change the way the freespace recognition result is displayed on images.";
const QString kFreespaceColorName = "Freespace Color";
const QString kFreespaceColorDescription =
    "Indicates the color of the freespace. You can modify the value of this parameter to change the color "
    "displayed on images.";
const QString kFreespaceAlphaName = "Freespace Alpha";
const QString kFreespaceAlphaDescription =
    "Indicates the color alpha of the freespace. You can modify the value of this parameter to change the opacity "
    "of the freespace color displayed on images.";
// The starting freespace alpha. Through OnColorAlphaChanged it maps to 102 out of 255.
constexpr float kDefaultFreespaceAlpha = 0.4F;

// The base's set-up with the texts of one input, then the drawing settings as last child.
template <typename Settings>
Settings* InitializeInput(InputMessageBase& input, MessageId id, const InputTexts& texts,
                          const std::unique_ptr<IppParameters>& ippParameters)
{
    input.Initialize(id, texts.messageType, texts.topicDescription, texts.queueSizeDescription);
    // The settings get the same IppParameters, and their own Initialize runs before they are
    // attached.
    auto* settings = new Settings(ippParameters);
    settings->Initialize();
    // Added after Initialize has created status, topic and queue size, so the settings come last
    // in the row.
    input.addChild(settings);
    return settings;
}

} // namespace

ObjectProperty::ObjectProperty(const std::unique_ptr<IppParameters>& parameters)
    : InputMessageBase(parameters, kObjectTexts.name, false, kObjectTexts.description)
{
}
ObjectProperty::~ObjectProperty() = default;
void ObjectProperty::Initialize()
{
    // Every Initialize below must be called once before the row is used, since the base's slots
    // need the children it creates.
    drawingSettings = InitializeInput<ObjectDisplayEffects>(*this, OBJECT_ARRAY, kObjectTexts, ippParameters);
}

ImageRectangleProperty::ImageRectangleProperty(const std::unique_ptr<IppParameters>& parameters)
    : InputMessageBase(parameters, kRectangleTexts.name, false, kRectangleTexts.description)
{
}
ImageRectangleProperty::~ImageRectangleProperty() = default;
void ImageRectangleProperty::Initialize()
{
    drawingSettings =
        InitializeInput<ImgRectDisplayEffects>(*this, IMAGE_RECTANGLE_ARRAY, kRectangleTexts, ippParameters);
}

ImageLineProperty::ImageLineProperty(const std::unique_ptr<IppParameters>& parameters)
    : InputMessageBase(parameters, kLineTexts.name, false, kLineTexts.description)
{
}
ImageLineProperty::~ImageLineProperty() = default;
void ImageLineProperty::Initialize()
{
    drawingSettings = InitializeInput<ImgLineDisplayEffects>(*this, IMAGE_LINE_ARRAY, kLineTexts, ippParameters);
}

ImageFreespaceProperty::ImageFreespaceProperty(const std::unique_ptr<IppParameters>& parameters)
    : InputMessageBase(parameters, kFreespaceTexts.name, false, kFreespaceTexts.description)
{
}
ImageFreespaceProperty::~ImageFreespaceProperty() = default;
void ImageFreespaceProperty::Initialize()
{
    // Freespace skips InitializeInput: it sets up the base directly and then builds its own
    // effects group.
    InputMessageBase::Initialize(IMAGE_FREESPACE, kFreespaceTexts.messageType, kFreespaceTexts.topicDescription,
                                 kFreespaceTexts.queueSizeDescription);
    displayEffects = new FreespaceDisplayEffects(this);
    displayEffects->setDescription(kFreespaceEffectsDescription);
    // IppParameters starts with the same colour and alpha, so nothing is written here.
    colorProperty = new rviz::ColorProperty(kFreespaceColorName, QColor(0, 0, 255), kFreespaceColorDescription,
                                            displayEffects, SLOT(OnColorChanged()), this);
    // Alpha is limited to 0..1 here, which OnColorAlphaChanged scales to 0..255.
    alphaProperty = new rviz::FloatProperty(kFreespaceAlphaName, kDefaultFreespaceAlpha, kFreespaceAlphaDescription,
                                            displayEffects, SLOT(OnColorAlphaChanged()), this);
    alphaProperty->setMin(0.0F);
    alphaProperty->setMax(1.0F);
}

void ImageFreespaceProperty::OnColorChanged()
{
    // The colour is read before the lock, so the mutex is held only for the write.
    const QColor color = colorProperty->getColor();
    std::lock_guard<std::mutex> lock(ippParameters->mutex);
    ClassificationColor& stored = ippParameters->config.freespaceColor;
    // QColor components are 0..255, so each cast to uint8_t keeps its value.
    stored.red = static_cast<uint8_t>(color.red());
    stored.green = static_cast<uint8_t>(color.green());
    stored.blue = static_cast<uint8_t>(color.blue());
    // The changed flag marks the config as new for whoever reads ippParameters.
    ippParameters->changed = true;
}

void ImageFreespaceProperty::OnColorAlphaChanged()
{
    // Cut towards zero: 0.4 gives 102, 0.999 gives 254, 1.0 gives 255.
    const double alpha = static_cast<double>(alphaProperty->getFloat()) * 255.0;
    std::lock_guard<std::mutex> lock(ippParameters->mutex);
    // Going through int truncates toward zero. Because the property keeps alpha within 0..1, the
    // result stays within 0..255.
    ippParameters->config.freespaceColor.alpha = static_cast<uint8_t>(static_cast<int>(alpha));
    ippParameters->changed = true;
}

ImageSemanticSegmentationProperty::ImageSemanticSegmentationProperty(
    const std::unique_ptr<IppParameters>& parameters)
    : InputMessageBase(parameters, kSegmentationTexts.name, false, kSegmentationTexts.description)
{
}
ImageSemanticSegmentationProperty::~ImageSemanticSegmentationProperty() = default;
void ImageSemanticSegmentationProperty::Initialize()
{
    drawingSettings = InitializeInput<SemanticSegmentationSettingProperty>(*this, SEMANTIC_SEGMENTATION,
                                                                           kSegmentationTexts, ippParameters);
}

// rviz::Property::load finds each child's saved entry by the child's current name. Renaming the
// settings child to the fixed key first lets it find the entry that save wrote.
void ImageSemanticSegmentationProperty::load(const rviz::Config& config)
{
    if (drawingSettings != nullptr) {
        drawingSettings->setName(kPerceptionSettingKey);
    }
    rviz::Property::load(config);
}

void ImageSemanticSegmentationProperty::save(rviz::Config config) const
{
    // This mirrors rviz::Property::save, except for how children are keyed.
    const QVariant value = getValue();
    if (value.isValid()) {
        config.mapSetValue("Value", value);
    }
    for (int index = 0; index < numChildren(); ++index) {
        rviz::Property* child = childAt(index);
        if (child == nullptr || !child->shouldBeSaved()) {
            continue;
        }
        // Any child whose name starts with the key is saved under the bare key. For example, a
        // child shown as "Classification Setting 2" is saved as "Classification Setting", so load
        // always finds it.
        const QString key = child->getName().startsWith(kPerceptionSettingKey) ? kPerceptionSettingKey : child->getName();
        // mapMakeChild creates the key's sub-map, and the child writes its own value and children
        // into it.
        child->save(config.mapMakeChild(key));
    }
}

MarkerArrayProperty::MarkerArrayProperty(const std::unique_ptr<IppParameters>& parameters)
    : InputMessageBase(parameters, kMarkerTexts.name, false, kMarkerTexts.description)
{
}
MarkerArrayProperty::~MarkerArrayProperty() = default;
void MarkerArrayProperty::Initialize()
{
    // Marker arrays get their drawing settings the same way as the other inputs, under the
    // MARKER_ARRAY id.
    drawingSettings = InitializeInput<MarkerArrayDisplayEffects>(*this, MARKER_ARRAY, kMarkerTexts, ippParameters);
}

} // namespace tarnview
