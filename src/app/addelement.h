// The add-element command: the menu of element kinds, the record for each new element, and the
// refractive-index picker that the thick lens and the plate use.
#pragma once

#include <cstdint>

// Main-menu command "Element hinzufügen".
void addElement();
// Shows the picker at the right and sets n to the chosen index (> 0).
void chooseRefractiveIndex(double& n);
// Start-up state: the help viewer is showHelp.
void resetAddElement();
// Test hook: the function F1 in the add menu calls instead of showHelp (nullptr: showHelp).
void setAddMenuHelpViewer(void (*viewer)(int topic, int16_t number));
