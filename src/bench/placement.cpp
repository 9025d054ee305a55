#include "bench/placement.h"

// Placeholder: a plain list walk until the indexed bench lands.
bool linkElement(Element* e)
{
    Bench& b = bench();
    if (!b.head) { e->prev = e->next = nullptr; b.head = e; return true; }
    Element* last = b.head;
    while (last->next) last = last->next;
    if (last->position + last->thickness >= e->position) return false;
    e->next = nullptr; e->prev = last; last->next = e;
    return true;
}
void unlinkElement(Element* x)
{
    Bench& b = bench();
    if (x == b.head) { b.head = x->next; if (b.head) b.head->prev = nullptr; }
    else if (!x->next) x->prev->next = nullptr;
    else { x->prev->next = x->next; x->next->prev = x->prev; }
}
Element* elementNumber(int n)
{
    if (n < 1) return nullptr;
    Element* e = bench().head;
    while (e && --n > 0) e = e->next;
    return e;
}
std::size_t elementCount() { std::size_t n = 0; for (Element* e = bench().head; e; e = e->next) ++n; return n; }
void releaseAllElements()
{
    Element* e = bench().head;
    while (e) { Element* next = e->next; releaseElementRecord(e); e = next; }
    bench().head = nullptr;
}
bool moveElementTo(Element*, double) { return false; }
