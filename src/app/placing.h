// The placing commands with their dialogs and messages: insertion with the overlap report, the
// position entry that ends every element dialog, removal by number, moving and deleting.
#pragma once

#include "bench/model.h"

#include <cstdint>
#include <string_view>

// Whether an element being placed is new (a refusal reads "wurde nicht eingebaut") or is being
// moved ("wurde nicht verschoben").
enum class Placing { New, Moved };
// Whether a command tells the user what it did ("Überschneidung: ", "Element Nr. N gelöscht!").
enum class Report { Shown, Silent };

// Links element in; on overlap with Report::Shown shows "Überschneidung: ". True when inserted.
bool insertElement(Element* element, Placing placing, Report report);
// Asks for the position ("Position " + label) and inserts; true when the element is on the bench.
bool enterPosition(Element* element, std::string_view label);
// Takes element number `number` out and returns its record, or nullptr (with a message when the
// number is not on the bench).
Element* removeElement(int16_t number, Report removal);
// Moves an element on the bench without output. True when moved.
bool moveElement(const Element* element, double newPosition);
// Main-menu command: asks for a number and a new position and moves that element. True when moved.
bool moveElementByNumber();
// Main-menu command: asks for a number, removes and releases that element.
void deleteElement();
