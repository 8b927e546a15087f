#pragma once
#include "platform/Form.h"
#include "app/Menu.h"
