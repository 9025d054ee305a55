// The add-element command: the menu of element kinds, the record for each new element, and the
// refractive-index picker that the thick lens and the plate use.
#pragma once

// Main-menu command "Element hinzufügen".
void addElement();
// Shows the picker at the right and sets n to the chosen index (> 0).
void chooseRefractiveIndex(double& n);
