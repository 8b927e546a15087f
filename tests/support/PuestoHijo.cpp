/*
 * Forks a child that runs trabajo and tells the parent over a pipe whether it reached listo. listo
 * writes 'y' and then sleeps in pause until killed; a return or an exception writes 'n' and exits.
 * The constructor blocks until that one byte arrives. mata sends SIGKILL and reaps the child once,
 * after which pid_ is -1 and further calls return false.
 */
#include "tests/support/PuestoHijo.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace nrvtest {

PuestoHijo::PuestoHijo(const std::function<void(const Listo& listo)>& trabajo)
{
    int pipa[2];
    if (::pipe(pipa) != 0)
        return;
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(pipa[0]);
        ::close(pipa[1]);
        return;
    }
    if (pid_ == 0) {
        ::close(pipa[0]);
        auto dice = [&](char c) {
            if (::write(pipa[1], &c, 1) != 1)
                ::_exit(3);
        };
        try {
            trabajo([&] {
                dice('y');
                for (;;)
                    ::pause();
            });
        } catch (...) {
        }
        dice('n');
        ::_exit(1);
    }
    ::close(pipa[1]);
    char c = 0;
    sujeta_ = ::read(pipa[0], &c, 1) == 1 && c == 'y';
    ::close(pipa[0]);
}

PuestoHijo::~PuestoHijo()
{
    mata();
}

bool PuestoHijo::mata()
{
    if (pid_ <= 0)
        return false;
    ::kill(pid_, SIGKILL);
    int estado = 0;
    const pid_t fin = ::waitpid(pid_, &estado, 0);
    pid_ = -1;
    return fin > 0 && WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL;
}

} // namespace nrvtest
