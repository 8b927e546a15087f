#pragma once
#include "report/Report.h"
