/*
 * Beep and Tone go to the sink installed by SetToneSink, or to the desktop beep when none is
 * installed. toSink copies the sink under the mutex and calls the copy outside it, so a sink that
 * calls SetToneSink does not deadlock.
 */
#include "platform/Sound.h"

#include <QApplication>

#include <mutex>

namespace nrv {

namespace {

std::mutex sinkMutex;
std::function<void(const ToneRecord&)>& sink()
{
    static std::function<void(const ToneRecord&)> s;
    return s;
}

bool toSink(const ToneRecord& r)
{
    std::function<void(const ToneRecord&)> s;
    {
        std::lock_guard lock(sinkMutex);
        s = sink();
    }
    if (!s)
        return false;
    s(r);
    return true;
}

void desktopBeep()
{
    // Only a widgets QApplication can beep; under a plain QCoreApplication or with no application
    // nothing sounds.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

} // namespace

void Beep()
{
    if (!toSink({0, 0}))
        desktopBeep();
}

void Tone(int frequencyHz, int milliseconds)
{
    // No tone generator is assumed on the machine: the desktop's beep stands in.
    if (!toSink({frequencyHz, milliseconds}))
        desktopBeep();
}

void SetToneSink(std::function<void(const ToneRecord&)> s)
{
    std::lock_guard lock(sinkMutex);
    sink() = std::move(s);
}

} // namespace nrv
