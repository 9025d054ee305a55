// Tracing every initial ray through the bench and drawing its path piece by piece over the
// scene; the end vectors are stored. While plotting, the end of the tracing ends the plot.
#pragma once

// WithScene: the whole picture, the scene first, and a waiting key stops the tracing (the key
// stays waiting). RaysOnly: the rays alone, to the end (the live move draws them exclusive-or).
enum class RayDrawing { WithScene, RaysOnly };
// Traces vectors 1 ... vectorCount and draws them in rayColour.
void traceRays(RayDrawing drawing, int rayColour);
// True when the plot that the last traceRays ended had an output error on the channel.
bool plotDrawingFailed();
