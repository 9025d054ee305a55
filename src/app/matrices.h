// The matrix commands: every element's matrix, and the system matrix along the light path.
#pragma once

#include "bench/model.h"

// Writes a matrix as a four-line box at the cursor.
void writeMatrix(const RayMatrix& matrix);
// Main-menu command "Berechnung der Gesamtmatrix".
void computeSystemMatrix();
// Main-menu command "Zeigen der Matrizen".
void showElementMatrices();
