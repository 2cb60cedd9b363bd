/*
 * Keeps a vision item's decoder choice in two rviz properties: a visible enum listing the three
 * decoders and a hidden integer "Global Setting" that is saved with the configuration. A user pick
 * in the enum is forwarded as SendDecoderSelectionMode. A mode reported back by the video handler
 * updates the enum without being sent out again. A mode published on the selection topic sets both
 * properties and the static globalSettingNum shared by all instances, then emits
 * SendDecoderInformation. Initialize must run before any slot, because every slot dereferences the
 * property pointers it creates; modes missing from decoderNames are logged and ignored.
 */
#include "qbx_vision/display/decoder_property.h"

#include <exception>
#include <string>

#include <rviz/properties/enum_property.h>
#include <rviz/properties/int_property.h>

#include "common/logger.h"
#include "qbx_vision/qbx_vision_log.h"

namespace tarnview {

namespace {
const char* const kSelectionTopic = "/decoder_selection_mode";
const QString kGlobalSettingName = "Global Setting";
const QString kGlobalSettingDescription = "The global decoder selection setting for each QBX Vision";
const QString kDecoderSelectionName = "Decoder Selection";
const QString kDecoderSelectionDescription =
    "Decoder used by the QBX Vision plug-in, which can be software decoder, Intel hardware decoder, and NVIDIA "
    "hardware decoder. Software decoding features high compatibility while hardware decoding users fewer CPU "
    "resources. ";

// "what" names where the refused value came from and is placed right after the number. For
// example, mode 7 with "of \"Global Setting\"" logs: The decoder mode 7 of "Global Setting" is
// unknown and is ignored.
void WarnRefused(const std::string& what, int32_t mode)
{
    LogVision(Tarn::Warn,
              "The decoder mode " + std::to_string(mode) + " " + what +
                  " is unknown and is ignored. Use 0 (software), 1 (Intel) or 2 "
                  "(NVIDIA).");
}
} // namespace

// One value shared by every DecoderProperty. It starts at 0, the software decoder, so the first
// item begins with "Software Decoder" unless a setting is loaded or received.
int32_t DecoderProperty::globalSettingNum = 0;

// The keys are the mode numbers used on the topic and as the enum's option ints. IsKnownMode tests
// membership in this map, so these three keys alone make up the accepted range 0..2.
DecoderProperty::DecoderProperty()
    : decoderNames {{0, "Software Decoder"}, {1, "Intel Hardware Decoder"}, {2, "NVIDIA Hardware Decoder"}}
{
}

DecoderProperty::~DecoderProperty()
{
    // Stops ROS callbacks into this object before its properties and members go away.
    decoderSelectionSubscriber.shutdown();
}

void DecoderProperty::Initialize(rviz::Property* parent)
{
    // Created with 0 and hidden. Its slot copies any accepted value into globalSettingNum, so a
    // loaded configuration becomes the start mode for later items.
    globalSettingProperty = new rviz::IntProperty(kGlobalSettingName, 0, kGlobalSettingDescription, parent,
                                                  SLOT(UpdateGlobalSelectionModeSetting()), this);
    globalSettingProperty->hide();
    decoderSelectionProperty = new rviz::EnumProperty(kDecoderSelectionName, "", kDecoderSelectionDescription, parent,
                                                      SLOT(UpdateDecoderSelectionMode()), this);
    for (const auto& entry : decoderNames) {
        decoderSelectionProperty->addOption(entry.second, entry.first);
    }
    // Starts from the shared last-chosen mode and falls back to key 0 if that mode is not in the
    // map.
    decoderSelectionProperty->setString(decoderNames.at(IsKnownMode(globalSettingNum) ? globalSettingNum : 0));
    decoderSelectionSubscriber = nodeHandle.subscribe(kSelectionTopic, static_cast<uint32_t>(subscriberQueueSize),
                                                      &DecoderProperty::ReceiveDecoderSelectionModeSetting, this);
}

void DecoderProperty::UpdateDecoderSelectionMode()
{
    // Set by OnChangeDecoderSelectionInternal, so a mode the handler has just reported is not sent
    // back to it as a new request.
    if (isInternalChange) {
        return;
    }
    // getOptionInt yields the map key of the chosen entry; for example, "Intel Hardware Decoder"
    // gives 1.
    emit SendDecoderSelectionMode(decoderSelectionProperty->getOptionInt());
}

void DecoderProperty::UpdateGlobalSelectionModeSetting()
{
    const int32_t value = globalSettingProperty->getInt();
    if (IsKnownMode(value)) {
        globalSettingNum = value;
        return;
    }
    // The setInt below re-enters this slot. The flag keeps that nested call from warning or
    // restoring a second time.
    if (isRestoringGlobalSetting) {
        return;
    }
    // A loaded or edited value without a decoder: put the last good one back, so that
    // neither later items nor a saved configuration take it over.
    WarnRefused("of \"Global Setting\"", value);
    isRestoringGlobalSetting = true;
    globalSettingProperty->setInt(globalSettingNum);
    isRestoringGlobalSetting = false;
}

void DecoderProperty::OnChangeDecoderSelectionInternal(int32_t currSelection)
{
    // An unknown reported mode leaves the current enum entry unchanged.
    if (!IsKnownMode(currSelection)) {
        WarnRefused("reported by the video handler", currSelection);
        return;
    }
    isInternalChange = true;
    decoderSelectionProperty->setString(decoderNames.at(currSelection));
    isInternalChange = false;
}

void DecoderProperty::ReceiveDecoderSelectionModeSetting(const custom::DecoderInfo& message)
{
    try {
        const int32_t mode = message.targetMode;
        if (!IsKnownMode(mode)) {
            WarnRefused("received on \"/decoder_selection_mode\"", mode);
            return;
        }
        // setInt re-enters UpdateGlobalSelectionModeSetting, which also stores the mode. The
        // setString after it is not marked internal, so a changed entry reaches
        // UpdateDecoderSelectionMode and requests the switch before SendDecoderInformation is
        // emitted.
        globalSettingProperty->setInt(mode);
        globalSettingNum = mode;
        decoderSelectionProperty->setString(decoderNames.at(globalSettingNum));
        emit SendDecoderInformation();
    } catch (const std::exception& exception) {
        // Exceptions are caught and logged here so they do not leave the subscriber callback.
        LogVision(Tarn::Error,
                  std::string(Tarn::kUnexpectedExceptionWithInfo) + exception.what());
    } catch (...) {
        LogVision(Tarn::Error, Tarn::kUnexpectedException);
    }
}

} // namespace tarnview
