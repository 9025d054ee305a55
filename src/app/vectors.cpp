#include "app/vectors.h"

// Placeholder until the vectors editor lands.
void editInitialVectors() {}
