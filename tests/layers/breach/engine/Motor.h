#pragma once
#include "app/Menu.h"
#include "platform/Form.h"
