// Compiled in the ui layer's place by the layer tests: the same build, with headers of the layers
// below ui (platform, bench) and its own, compiles.
#include "bench/model.h"
#include "platform/textscreen.h"
#include "ui/screen.h"
