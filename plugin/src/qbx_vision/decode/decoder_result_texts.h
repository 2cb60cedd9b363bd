#ifndef TARNVIEW_QBX_VISION_DECODE_DECODER_RESULT_TEXTS_H
#define TARNVIEW_QBX_VISION_DECODE_DECODER_RESULT_TEXTS_H

#include <cstdint>
#include <map>

#include <QString>
#include <custom/DecoderInfo.h>

namespace tarnview {
namespace qbx_vision {

// The texts of a decoder's creation result (custom::DecoderInfo's result codes): the vision
// display's items show them as their decoder status, and the decoder switch's detail box
// repeats them for each item it switched.
inline const std::map<int32_t, QString>& DecoderResultTexts()
{
    static const std::map<int32_t, QString> texts {
        {custom::DecoderInfo::INIT_NVIDIA_HARDWARE_DECODER_FAILURE,
         " Failed to create the NVIDIA hardware decoder. Check whether the NVIDIA video card meets the H.265 "
         "video decoding requirements and whether the NVIDIA video card driver of a proper version are "
         "installed."},
        {custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_FAILURE,
         " Failed to create the Intel hardware decoder. Check whether the Intel CPU meets the requirements for "
         "H.265 video decoding and whether the driver for the Intel hardware decoder is installed "
         "successfully."},
        {custom::DecoderInfo::INIT_SOFTWARE_DECODER_FAILURE,
         " Failed to create the software decoder. The system memory may be insufficient. Release the memory "
         "and restart the Tarn."},
        {custom::DecoderInfo::NO_DECODER_EXIST, "No decoder is available."},
        {custom::DecoderInfo::INIT_SOFTWARE_DECODER_SUCCESS, " A software decoder is successfully created."},
        {custom::DecoderInfo::INIT_INTEL_HARDWARE_DECODER_SUCCESS,
         " An Intel hardware decoder is successfully created."},
        {custom::DecoderInfo::INIT_NVIDIA_HARDWARE_DECODER_SUCCESS,
         " An NVIDIA hardware decoder is successfully created."},
    };
    return texts;
}

} // namespace qbx_vision
} // namespace tarnview

#endif
