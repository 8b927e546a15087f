// Warning tones. Beep is the desktop's beep; Tone asks for a tone of a
// frequency and length (played where the machine can, else a beep) and
// returns at once. Tests install a sink to see what was asked for.
#pragma once

#include "platform/nrv_platform_export.h"

#include <functional>

namespace nrv {

NRV_PLATFORM_EXPORT void Beep();
NRV_PLATFORM_EXPORT void Tone(int frequencyHz, int milliseconds);

struct ToneRecord {
    int frequency;
    int milliseconds;
};                                                                                 // frequency 0 = beep
NRV_PLATFORM_EXPORT void SetToneSink(std::function<void(const ToneRecord&)> sink); // empty sink = real sound

} // namespace nrv
