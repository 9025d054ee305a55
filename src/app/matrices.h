// The matrix commands: every element's matrix, and the system matrix along the light path.
#pragma once

#include "bench/model.h"

// Writes a matrix as a four-line box at the cursor; entries that are not finite, or too large
// to fit a screen line, are written as a short notice in their field.
void writeMatrix(const RayMatrix& matrix);
// Main-menu command "Berechnung der Gesamtmatrix".
void computeSystemMatrix();
// Main-menu command "Zeigen der Matrizen".
void showElementMatrices();

// The result of the last computeSystemMatrix (identity before the first).
const RayMatrix& systemMatrix();
// Puts the module's state back to its value at program start.
void resetMatrices();
