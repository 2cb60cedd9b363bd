/*
 * Holds the help strings that the vision display's property tree shows on classification rows and
 * their children, on the "Classification Setting" groups and on the "Display Effects" groups. Each
 * is a constexpr pointer to a string literal, so the header needs no separate definition and every
 * pointer stays valid for the whole run. A row's own text and its "Value" and "Color" texts are
 * handed together as one ClassificationRowTexts; the other texts go straight to the child or group
 * that uses them. Nothing checks these strings against the code, so a changed default or range has
 * to be mirrored here by hand.
 */
#ifndef TARNVIEW_QBX_VISION_CLASSIFICATION_CLASSIFICATION_TEXTS_H
#define TARNVIEW_QBX_VISION_CLASSIFICATION_CLASSIFICATION_TEXTS_H

// Help texts of the classification rows, the "Classification Setting" groups and the
// "Display Effects" groups of the vision display.
namespace tarnview {
namespace ClassificationTexts {

// Object rows.
constexpr const char* kObjectRow =
    "Allows users to set the text and color of the rectangle or polygon that identifies an object, which "
    "correspond to Value under Classification. Eight color pairs are preset for objects, and users can define "
    "the color values. The default value of Text under Classification is not_configured. After adding a "
    "Classification record, change the value of Text.";
// Shown on the "Value" child of an object row. The row keeps the uniqueness promised here: it puts
// the child back to its current key when the typed value is already filed.
constexpr const char* kObjectValue =
    "Indicates the value of the classification field in the Object structure. The value can range from 0 to 255, "
    "and must be different from those configured under other Classification records.";
// Shown on the "Color" child. A change writes only red, green and blue into the row's entry and
// leaves the stored alpha as it is.
constexpr const char* kObjectColor =
    "Indicates the color of the rectangle or polygon that identifies a type of object. The color corresponds to "
    "Value under Classification. All objects of this type are displayed in this color. Each value in the RGB "
    "color model can range from 0 to 255.";
// Shown on the "Text" child, which the object row adds after "Value" and "Color". The stored text
// goes through CutClassificationText first.
constexpr const char* kObjectText =
    "Indicates the text that corresponds to Value under Classification. It displays the object type on images. A "
    "maximum of 20 characters can be displayed. Extra characters will be truncated and replaced with an ellipsis "
    "(...).";

// Traffic-light (image rectangle) rows.
constexpr const char* kTrafficRow =
    "Allows users to set the text and color of the rectangle that identifies a traffic light, which correspond "
    "to Value under Classification. Four color pairs are preset for traffic lights, and users can define the "
    "color values. The default value of Text under Classification is not_configured. After adding a "
    "Classification record, change the value of Text.";
// Traffic-light counterpart of kObjectValue, shown on the "Value" child of the rectangle rows.
constexpr const char* kTrafficValue =
    "Indicates the value of the classification field in the ImageRectangle structure. The value can range from 0 "
    "to 255, and must be different from those configured under other Classification records.";
// Shown on the "Color" child of a traffic-light row. It follows the same rules as the object
// colour.
constexpr const char* kTrafficColor =
    "Indicates the color of the rectangle that identifies a type of traffic light. The color corresponds to Value "
    "under Classification. All traffic lights of this type are displayed in this color. Each value in the RGB "
    "color model can range from 0 to 255.";
// Shown on the "Text" child of a traffic-light row. It is handed to TextClassifications in the
// same way as kObjectText.
constexpr const char* kTrafficText =
    "Indicates the text that corresponds to Value under Classification. It displays the traffic light type on "
    "images. A maximum of 20 characters can be displayed. Extra characters will be truncated and replaced with an "
    "ellipsis (...).";

// Semantic-segmentation rows.
constexpr const char* kSegmentationRow =
    "Allows users to set the color and alpha to identify an object. The color and alpha correspond to 'Value' "
    "under 'Classification'. Eight color pairs are preset for objects, and users can define color values.";
// Shown on the "Value" child of a segmentation row. These texts quote their field names, unlike
// those of the other inputs.
constexpr const char* kSegmentationValue =
    "Indicates the value of the classification field in the 'Semantic Segmentation' structure. The value can "
    "range from 0 to 255, and must be different from those configured under other 'Classification' records.";
// Shown on the "Color" child of a segmentation row. That child's alpha is not stored; the stored
// alpha comes from the "Alpha" child.
constexpr const char* kSegmentationColor =
    "Indicates the color that identifies the object type. The color corresponds to 'Value' under "
    "'Classification'. All objects of this type are displayed in this color. Each value in the RGB color model "
    "ranges from 0 to 255.";
// Shown on the "Alpha" child. It is a float property bounded to 0..1 that starts at 0.4 and is
// stored scaled to 0..255.
constexpr const char* kSegmentationAlpha =
    "Indicates the alpha that identifies the object type. The alpha corresponds to 'Value' under "
    "'Classification'. All objects of this type are displayed in this alpha";

// Road-line (image line) rows.
constexpr const char* kLineRow =
    "Allows users to set the road line recognition result color, line thickness, and line type that all "
    "correspond to Value under Classification. Two color pairs are preset for road lines, and users can define "
    "the color values.";
// Shown on the "Value" child of a road-line row.
constexpr const char* kLineValue =
    "Indicates the value of the classification field in the ImageLine structure. The value can range from 0 to "
    "255, and must be different from those configured under other Classification records.";
// Shown on the "Color" child of a road-line row.
constexpr const char* kLineColor =
    "Indicates the road line color that corresponds to Value under Classification. All road lines of this type "
    "are displayed in this color. Each value in the RGB color model can range from 0 to 255.";
// Shown on the "Is Solid" child. The row text shows its state as "solid" or "dash".
constexpr const char* kLineSolid =
    "Indicates the line type used in the road line recognition result. If you select Is Solid, solid lines are "
    "displayed. Otherwise, dashed lines are adopted.";
// The default and range stated here match the line row's own constants: thickness 2, bounds 1 to
// 100. Change them together.
constexpr const char* kLineThickness =
    "Indicates the line thickness in the road line recognition result. The default value is 2, and the value "
    "must be of the int type. The value range is [1, 100].";

// "Classification Setting" groups.
constexpr const char* kObjectSetting =
    "Allows users to set the text and color of the rectangle or polygon that identifies an object, which "
    "correspond toValue under Classification. To create a Classification record, click Add. A maximum of 256 "
    "records can be configured.";
// Shown on the traffic-light settings group, whose editor carries only the "Add" button.
constexpr const char* kTrafficSetting =
    "Allows users to set the text and color of the rectangle that identifies a traffic light, which correspond "
    "to Value under Classification. To create a Classification record, click Add. A maximum of 256 records can "
    "be configured.";
// Shown on the road-line settings group.
constexpr const char* kLineSetting =
    "Allows users to set the road line recognition result color, line thickness, and line type that all "
    "correspond to Value under Classification. To create a Classification record, click Add. A maximum of 256 "
    "records can be configured.";
// Shown on the semantic-segmentation settings group.
constexpr const char* kSegmentationSetting =
    "Allows users to set the color and alpha that identify an object, which correspond to the 'Value' attribute "
    "under 'Classification'. To create a 'Classification' record, click 'Add'. A maximum of 256 records can be "
    "configured.";

// "Display Effects" groups.
constexpr const char* kObjectEffects =
    "Indicates the display effects of object data. You can modify the configuration items below Display Effects "
    "to change the way the object recognition result is displayed on images.";
// Group texts for the traffic-light display effects.
constexpr const char* kTrafficEffects =
    "Indicates the display effects of traffic light data. You can modify the configuration items below Display "
    "Effects to change the way the traffic light recognition result is displayed on images.";
// Group text for the road-line display effects.
constexpr const char* kLineEffects =
    "Indicates the display effects of road line data. You can modify the configuration items below Display "
    "Effects to change the way the road line recognition result is displayed on images.";
// Group text for the MarkerArray display effects.
constexpr const char* kMarkerEffects =
    "Indicates the display effects of MarkerArray. You can modify the configuration items below Display Effects "
    "to change the way the MarkerArray is displayed on images.";
// Group text for the freespace display effects.
constexpr const char* kFreespaceEffects =
    "Indicates the display effects of freespace. You can modify the configuration items below Display Effects to "
    "change the way the freespace recognition result is displayed on images.";
// Help text for the custom label text shown on images.
constexpr const char* kTextDisplay = "Displays custom data that you want to view in Label.";

// The defaults and ranges given for the object text scale and thickness are help only. A change to
// the values used elsewhere needs a matching edit here.
constexpr const char* kObjectTextScale =
    "Indicates the scaling ratio of the type text in the object recognition result. The default value is 0.7, "
    "and the value must be of the double type. The value range is (0, 100].";
constexpr const char* kObjectTextThickness =
    "Indicates the line thickness of the type text in the object recognition result. The default value is 1, "
    "and the value must be of the int type. The value range is [1, 100].";
// Help texts for the toggles of the object display effects.
constexpr const char* kObjectConfidence = "Displays the classification confidence in the object recognition result.";
constexpr const char* kObjectShowText = "Displays the type in the object recognition result.";
constexpr const char* kObjectId = "Displays the object ID in the object recognition result.";
constexpr const char* kObjectTrackId = "Displays the track ID in the object recognition result.";

// Traffic-light text scale. It states the same default and range as the object text scale.
constexpr const char* kTrafficTextScale =
    "Indicates the scaling ratio of the type text in the traffic light recognition result. The default value is "
    "0.7, and the value must be of the double type. The value range is (0, 100].";
// Traffic-light text thickness. It states the same default and range as the object text thickness.
constexpr const char* kTrafficTextThickness =
    "Indicates the line thickness of the type text in the traffic light recognition result. The default value "
    "is 1, and the value must be of the int type. The value range is [1, 100].";
// Help texts for the toggles of the traffic-light display effects.
constexpr const char* kTrafficConfidence =
    "Displays the classification confidence in the traffic light recognition result.";
constexpr const char* kTrafficShowText = "Displays the type in the traffic light recognition result.";

// Road-line text scale. Here the text is the confidence text, not a type text.
constexpr const char* kLineTextScale =
    "Indicates the scaling ratio of the confidence text in the road line recognition result. The default value "
    "is 0.7, and the value must be of the double type. The value range is (0, 100].";
// Road-line text thickness, which also applies to the confidence text.
constexpr const char* kLineTextThickness =
    "Indicates the line thickness of the confidence text in the road line recognition result. The default value "
    "is 1, and the value must be of the int type. The value range is [1, 100].";
// Toggle for showing confidence on road-line results.
constexpr const char* kLineConfidence = "Displays the classification confidence in the road line recognition result.";

// Text size of TEXT_VIEW_FACING markers.
constexpr const char* kMarkerThickness = "Indicates the size of the text in the Marker of the TEXT_VIEW_FACING type.";

} // namespace ClassificationTexts
} // namespace tarnview

#endif
