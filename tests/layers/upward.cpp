// Compiled in the ui layer's place by the layer tests: ui lies below graphics, so this include
// must not compile.
#include "graphics/drawing.h"
