#include "app/placing.h"

#include "bench/placement.h"

// Placeholder until the placing commands land.
bool insertElement(Element* e, bool, bool) { return linkElement(e); }
bool enterPosition(Element* e, std::string_view) { return linkElement(e); }
Element* removeElement(int16_t, Element*, bool, bool) { return nullptr; }
bool moveElement(Element* e, double p, bool interactive) { return interactive ? false : moveElementTo(e, p); }
void deleteElement() {}
