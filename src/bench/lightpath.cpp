#include "bench/lightpath.h"

Element* firstElementInPath(const Bench& bench, double sourcePosition, int direction)
{
    Element* element = bench.head;
    if (!element)
        return nullptr;
    while (element->next && element->position < sourcePosition)
        element = element->next;
    if (direction < 0)
        return element->position > sourcePosition ? element->prev : element;
    // Light running right: when even the last element lies left of the source, none is met.
    return element->position < sourcePosition ? nullptr : element;
}

Element* firstElementInPath()
{
    const SceneSettings& s = scene();
    return firstElementInPath(bench(), s.lightSourcePosition, s.lightDirection);
}
