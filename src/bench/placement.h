// Placing elements on the bench: the only writer of the element list and of the elements on
// it. Beside the ordered list it keeps an index, so that the place of a new element and element
// number N are found without walking the list, and one revision that every copy of bench data
// keys on. The index is a blocked sorted array of the elements in list order (blocks of a few
// hundred position keys and pointers, with the blocks' last keys and sizes beside them and
// summaries of both per group of blocks); the list links stay what every other module walks.
// Records read out of order are linked in one go (linkTogether). No user interface here.
#pragma once

#include "bench/model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The bench as every reader sees it.
const Bench& bench();
// Counts every change of the list or of an element on it; never goes back, not even when the
// bench is emptied, so that a copy made before stays recognisably old.
uint64_t benchRevision();

// True when the index has the memory for one more element, made now: the next linkElement,
// relinkElement or moveElementTo cannot be refused for lack of memory then. Commands that tell
// the user why an element was refused ask this first.
bool placementHasRoom();
// Links a record that is not on the bench in at its position, if that position is a finite
// number, the element overlaps and touches neither neighbour and the index has room
// (placementHasRoom). The bench owns it from then on. On refusal the bench and the element's
// links are unchanged. True when linked in.
bool linkElement(Element* element);
// linkElement's case of a bench file read in order, made cheap: links the record behind the last
// element of a non-empty bench when it lies behind it without touching and the last block of
// the index has a free slot at its end, so that nothing is searched or moved. False with
// nothing changed otherwise (linkElement then decides, and says whether the index has room).
bool linkBehindLast(Element* element);
// A record waiting to be linked together with others (a bench file read out of record order),
// with a copy of its position, so that ordering many of them reads none of their records.
struct WaitingElement {
    double position;
    Element* element;  // not on the bench
};
// What linkTogether did with the waiting records.
enum class Together {
    Linked,    // every one is on the bench; `waiting` is empty
    Partly,    // the index ran out of memory: the first ones in position order are on the bench,
               // the others are left in `waiting`, in position order, still the caller's
    OneByOne,  // nothing on the bench changed and `waiting` is as it was (the records' links
               // may not be): one of them would be refused, or memory does not hold the
               // tables for ordering them; link them one by one
};
// Links records that are not on the bench, given in any order, as linkElement would link them
// one after another in position order, when it would refuse none of them for its place: every
// position a finite number, and each record lying with a gap from the others and from the
// elements on the bench. Then the refusals of linking them one by one do not depend on their
// order, and a large number of them is linked at once.
Together linkTogether(std::vector<WaitingElement>& waiting);
// Takes an element out of the list and hands its record back to the caller, who may change it
// and link it again or release it; its own links are left as they were.
Element* unlinkElement(const Element* element);
// Puts an element that unlinkElement just took out back between its old neighbours (its own
// prev and next links), so that it keeps its place and number. If those neighbours are no
// longer adjacent it is linked in by position instead, also after the bench was emptied in
// between. True when it is on the bench again (always after unlinkElement when nothing came
// between; otherwise false only when the index has no memory for it, as placementHasRoom).
bool relinkElement(Element* element);
// Element number n (1 = head) or nullptr when there is none.
const Element* elementNumber(int n);
// The number (1 = head) of an element on the bench, or 0 when it is not on the bench.
std::size_t numberOfElement(const Element* element);
// The number of elements on the bench.
std::size_t elementCount();
// Takes every element off the bench and hands their records back as one chain in bench order
// (the head's; nullptr for an empty bench), their links left as they were; the bench is empty.
Element* takeAllElements();
// Releases every element record; the bench and its index are empty.
void releaseAllElements();
// Moves an element on the bench to newPosition without any output; a refused place (also a
// position that is not a finite number) leaves it where it was. True when it now stands at
// newPosition.
bool moveElementTo(const Element* element, double newPosition);
// The element whose moveElementTo was the only change since revision `since` and left it between
// the same neighbours (its place in the list and its number unchanged: only its position may
// differ), or nullptr.
const Element* movedInPlaceSince(uint64_t since);
