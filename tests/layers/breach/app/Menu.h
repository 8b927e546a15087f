#pragma once
#include "engine/Motor.h"
