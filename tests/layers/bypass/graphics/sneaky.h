// A header that reaches a higher layer beside the include roots; the include check refuses both.
#pragma once

#include "../app/placing.h"
#include "drawing.h"
