// The matrix commands: every element's matrix, and the system matrix along the light path.
#pragma once

#include "bench/lightpath.h"
#include "bench/model.h"

#include <cstdint>
#include <string>

// Writes a matrix as a four-line box at the cursor; entries that are not finite, or too large
// to fit a screen line, are written as a short notice in their field.
void writeMatrix(const RayMatrix& matrix);
// The product of the matrices along the light path from the light source; with stopOnKey a
// waiting key stops it (the key stays waiting).
struct SystemProduct {
    RayMatrix matrix = identityMatrix;  // the product up to the element before a stop
    PathEnd end = PathEnd::Ended;
    bool overflow = false;              // stopped where the product would leave the doubles
    int64_t passages = 0;               // element passages in the product
};
SystemProduct systemProduct(bool stopOnKey);
// The notice the system matrix page shows under the matrix (CP437), empty when the path ended.
std::string systemProductNotice(const SystemProduct& product);
// Main-menu command "Berechnung der Gesamtmatrix".
void computeSystemMatrix();
// Main-menu command "Zeigen der Matrizen".
void showElementMatrices();

// The result of the last computeSystemMatrix (identity before the first).
const RayMatrix& systemMatrix();
// Puts the module's state back to its value at program start.
void resetMatrices();
