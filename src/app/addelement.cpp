#include "app/addelement.h"

// Placeholder until the element dialogs land.
void addElement() {}
void chooseRefractiveIndex(double& n) { n = 1.5; }
