// Tracing every initial ray through the bench and drawing its path piece by piece over the
// scene; the end vectors are stored. While plotting, the end of the tracing ends the plot.
#pragma once

// Traces vectors 1 ... vectorCount and draws them in rayColour. withScene draws the scene first
// and lets a waiting key stop the tracing (the key stays waiting).
void traceRays(bool withScene, int rayColour);
// True when the plot that the last traceRays ended had an output error on the channel.
bool plotDrawingFailed();
