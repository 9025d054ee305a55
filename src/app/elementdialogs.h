// The eleven element dialogs: title frame, parameter prompts with their checks, the matrices
// from the catalogue, and the position entry that puts the element on the bench.
// Each dialog fills every field of the element but its links.
#pragma once

#include "bench/model.h"

#include <cstdint>

// Each returns true when the element was put on the bench; false when the user declined a new
// position after an overlap (the caller then releases the record).
bool thinLensDialog(Element* element);
bool thickLensDialog(Element* element);
bool plateDialog(Element* element);
bool refractionDialog(Element* element);
bool screenDialog(Element* element);
bool stopDialog(Element* element);
bool sphericalInterfaceDialog(Element* element);
bool thermalLensDialog(Element* element);
bool sphericalMirrorDialog(Element* element);
bool planeMirrorDialog(Element* element);
bool freeMatrixDialog(Element* element);

// The dialog of kind code `kind`; false (and nothing shown) for an unknown code.
bool runElementDialog(int16_t kind, Element* element);
