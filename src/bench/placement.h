// Placing elements on the bench: the ordered list with an index beside it, so that the place of
// a new element and element number N are found without walking the list. No user interface here.
// The index is a blocked sorted array of the elements in list order (blocks of a few hundred
// position keys and pointers, with the blocks' last keys and sizes beside them); the list links
// stay the truth that every other module walks.
#pragma once

#include "bench/model.h"

#include <cstddef>

// Links `element` in at its position if it overlaps and touches neither neighbour.
// On refusal the bench and the element's links are unchanged. True when linked in.
bool linkElement(Element* element);
// Takes an element that is on the bench out of the list; its own links are left as they were.
void unlinkElement(Element* element);
// Puts an element that unlinkElement just took out back between its old neighbours (its own
// prev and next links), so that it keeps its place and number. If those neighbours are no
// longer adjacent it is linked in by position instead. True when it is on the bench again.
bool relinkElement(Element* element);
// Element number n (1 = head) or nullptr when there is none.
Element* elementNumber(int n);
// The number (1 = head) of an element on the bench, or 0 when it is not on the bench.
std::size_t numberOfElement(const Element* element);
// The number of elements on the bench.
std::size_t elementCount();
// Releases every element record; the bench and its index are empty.
void releaseAllElements();
// Moves an element on the bench to newPosition without any output; a refused place puts it
// back where it was. True when it now stands at newPosition.
bool moveElementTo(Element* element, double newPosition);
// How many times the index was built again from the list since the start, because the list had
// been changed behind its back (for tests: the placing functions alone never need it).
std::size_t indexRebuilds();
// True when the index holds exactly the list's elements, in list order, with their positions as
// keys, or is not in use because the list cannot be indexed (for tests).
bool indexAgreesWithList();
