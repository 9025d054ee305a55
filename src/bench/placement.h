// Placing elements on the bench: the ordered list with an index beside it, so that the place of
// a new element and element number N are found without walking the list. No user interface here.
#pragma once

#include "bench/model.h"

#include <cstddef>

// Links `element` in at its position if it overlaps and touches neither neighbour.
// On refusal the bench and the element's links are unchanged. True when linked in.
bool linkElement(Element* element);
// Takes an element that is on the bench out of the list; its own links are left as they were.
void unlinkElement(Element* element);
// Element number n (1 = head) or nullptr when there is none.
Element* elementNumber(int n);
// The number of elements on the bench.
std::size_t elementCount();
// Releases every element record; the bench is empty.
void releaseAllElements();
// Moves an element on the bench to newPosition without any output; a refused place puts it
// back where it was. True when it now stands at newPosition.
bool moveElementTo(Element* element, double newPosition);
