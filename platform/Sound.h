// Warning tones. Beep is the desktop's beep; Tone asks for a tone of a
// frequency and length (played where the machine can, else a beep) and
// returns at once. Tests install a sink to see what was asked for.
#pragma once

#include <functional>

namespace nrv {

void Beep();
void Tone(int frequencyHz, int milliseconds);

struct ToneRecord { int frequency; int milliseconds; }; // frequency 0 = beep
void SetToneSink(std::function<void(const ToneRecord&)> sink); // empty sink = real sound

} // namespace nrv
