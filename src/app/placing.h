// The placing commands with their dialogs and messages: insertion with the overlap report, the
// position entry that ends every element dialog, removal by number, moving and deleting.
#pragma once

#include "bench/model.h"

#include <cstdint>
#include <string_view>

// Links element in; on overlap (when report) shows "Überschneidung: ". True when inserted.
bool insertElement(Element* element, bool isNew, bool report);
// Asks for the position ("Position " + label) and inserts; true when the element is on the bench.
bool enterPosition(Element* element, std::string_view label);
// Takes an element out (by number, or the given one); returns it, or nullptr.
Element* removeElement(int16_t number, Element* element, bool reportRemoval, bool byNumber);
// Moves an element: interactive asks for number and position; otherwise silent. True when moved.
bool moveElement(Element* element, double newPosition, bool interactive);
// Main-menu command: asks for a number, removes and releases that element.
void deleteElement();
