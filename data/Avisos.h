// The data module's messages go through Aviso (common/Dialogo.h): the
// system's message dialog, made when nobody has made it yet.
#pragma once

#include "common/Dialogo.h"
