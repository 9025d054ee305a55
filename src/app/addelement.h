// The add-element command: the menu of element kinds and the record for each new element.
#pragma once

#include <cstdint>

// Main-menu command "Element hinzufügen".
void addElement();
// Start-up state: the help viewer is showHelp.
void resetAddElement();
// Test hook: the function F1 in the add menu calls instead of showHelp (nullptr: showHelp).
void setAddMenuHelpViewer(void (*viewer)(int topic, int16_t number));
