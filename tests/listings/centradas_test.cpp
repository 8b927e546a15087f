// Where the listings' dialogs open: those their windows' descriptions call
// centred stand in the middle of the screen, at the size they show with.
#include "listings/ImpMutuas.h"
#include "listings/ImpRotacion.h"
#include "listings/Impreso.h"
#include "tests/listings/InformesFixture.h"

#include <QApplication>
#include <QScreen>
#include <cstdlib>
#include <functional>

using namespace informestest;

namespace {

class CentradasTest : public InformesTest {};

TEST_F(CentradasTest, DialogsOpenInTheMiddleOfTheScreen)
{
    const struct {
        const char* nombre;
        std::function<nrv::TForm*()> crea;
    } casos[] = {
        {"printed forms", [] { return static_cast<nrv::TForm*>(CreaFImpreso()); }},
        {"rotation", [] { return static_cast<nrv::TForm*>(CreaFImpRotacion()); }},
        {"mutual insurers", [] { return static_cast<nrv::TForm*>(CreaFImprimeMutuas()); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        nrv::TForm* f = c.crea();
        f->show();
        QApplication::processEvents();
        const QRect zona = f->screen()->availableGeometry();
        EXPECT_LE(std::abs(f->frameGeometry().center().x() - zona.center().x()), 1);
        EXPECT_LE(std::abs(f->frameGeometry().center().y() - zona.center().y()), 1);
        f->Close();
        delete f;
    }
}

} // namespace
