// The published initial Blowfish boxes.
#pragma once

#include <QtGlobal>

namespace nrv::blowfish_detail {

extern const quint32 kInitialP[18];
extern const quint32 kInitialS[4][256];

} // namespace nrv::blowfish_detail
