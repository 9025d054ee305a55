// The "Extras" settings: comforts beyond the program's own behaviour, each off at program start
// (which is the program as it always was). The modules that they change read them here; the
// Extras page and its configuration file set them.
#pragma once

#include <array>
#include <cstddef>

enum class Extra {
    EntryReplacesDefault,  // the first typed character of a number entry clears the grey default
    Confirmations,         // questions before deleting, writing over and reading over changes
    MousePoints,           // a click acts on what is under the pointer
    RaysToEdge,            // rays go on after the last element to the edge of the picture
    ClearCursor,           // a full crosshair on the drawing screen, read-out during a live move
};
constexpr std::size_t extraCount = 5;

bool extraOn(Extra extra);
void setExtra(Extra extra, bool on);
// Every setting off.
void resetExtras();
