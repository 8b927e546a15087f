// The fault seam: one counter, armed by tests, checked before each storage call.
#include "engine/FaultInjection.h"

#include "engine/DatabaseError.h"

#include <atomic>

namespace eng::faults {

namespace {
std::atomic<int> armed{0};
std::atomic<int> firedCount{0};
} // namespace

void failIoAfter(int n)
{
    armed = n;
}

void checkpoint(const char* where)
{
    if (armed.load() <= 0)
        return;
    if (--armed == 0) {
        ++firedCount;
        throw EDatabaseError(ErrKind::Io, QStringLiteral("I/O error"), QStringLiteral("disk I/O error (injected)"),
                             QString::fromLatin1(where));
    }
}

int fired()
{
    return firedCount.load();
}

} // namespace eng::faults
