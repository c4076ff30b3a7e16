/*
 * Beep forwards a sound only while the loud-speaker switch is on and a beeper is installed; both
 * are atomics, so no lock is needed to switch them.
 */
#include "platform/beeper.h"

#include <atomic>

namespace platform
{
namespace
{
std::atomic<CBeeper*> g_beeper{nullptr};
std::atomic<bool> g_loudSpeaker{true};
} // namespace

CBeeper* Beeper()
{
    return g_beeper.load();
}

void SetBeeper(CBeeper* beeper)
{
    g_beeper.store(beeper);
}

bool IsLoudSpeakerOn()
{
    return g_loudSpeaker.load();
}

void SetLoudSpeakerOn(bool on)
{
    g_loudSpeaker.store(on);
}

void Beep(BeepKind kind)
{
    if (!g_loudSpeaker.load())
        return;
    // Loaded once, so the pointer tested is the one called.
    if (CBeeper* beeper = g_beeper.load())
        beeper->Beep(kind);
}

} // namespace platform
