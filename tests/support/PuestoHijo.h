// A workstation in a forked child that is killed with SIGKILL, for tests
// of what a crashed workstation leaves behind. The child runs trabajo,
// which takes what it is to hold and then calls listo(); listo never
// returns: the child waits there, holding it all, until it is killed. A
// trabajo that returns or throws first tells the parent it failed.
#pragma once

#include <functional>
#include <sys/types.h>

namespace nrvtest {

class PuestoHijo {
public:
    using Listo = std::function<void()>;
    // Forks and returns once the child holds its part or has failed.
    explicit PuestoHijo(const std::function<void(const Listo& listo)>& trabajo);
    ~PuestoHijo(); // kills the child when it still runs
    PuestoHijo(const PuestoHijo&) = delete;
    PuestoHijo& operator=(const PuestoHijo&) = delete;

    // True when the child called listo().
    bool sujeta() const { return sujeta_; }
    // Kills the child and waits for it; true when it died by SIGKILL.
    bool mata();

private:
    pid_t pid_ = -1;
    bool sujeta_ = false;
};

} // namespace nrvtest
