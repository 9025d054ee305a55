#include "app/settings.h"

// Placeholder until the settings commands land.
void editLightSourcePosition() {}
void showLightDirection(bool) {}
void editYScale() {}
void editMargin(bool) {}
