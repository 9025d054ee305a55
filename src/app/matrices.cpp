#include "app/matrices.h"

// Placeholder until the matrix commands land.
void writeMatrix(const RayMatrix&) {}
void computeSystemMatrix() {}
void showElementMatrices() {}
