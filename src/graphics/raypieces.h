// The screen lines of rays traced together (traceRayBundle): gathered while the rays go on, then
// drawn, each ray's lines in the order it met them, so that the screen and whatever watches it
// get what drawing every piece on its own would give. Where two or more pieces of a ray in a row
// each stay within two neighbouring pixel columns (the pieces of a bench of many elements to the
// pixel), their pixels are counted in one grid instead, and drawn once: in exclusive-or a pixel
// that those lines would draw an even number of times is left alone, as drawing them did.
#pragma once

#include "bench/model.h"
#include "bench/tracing.h"

// Starts gathering the pieces of rays in `colour` on the graphics screen (not while plotting).
void beginRayPieces(int colour);
// The pieces of a bundle's rays, as drawRaySegment would draw each.
void addRayPieces(const BundlePiece& pieces);
// One more piece of ray `ray` (bench x, heights), after its others.
void addRayPiece(int ray, const RayVector& v, const RayVector& w, double x1, double x2);
// True when the gathering gave up (more lines than it keeps); the rays are then drawn piece by
// piece by the caller, and going on with the bundle is of no use.
bool rayPiecesOverflowed();
// Keeps a copy of what has been gathered so far (replacing the one kept before).
void keepRayPieces();
// beginRayPieces, and then what keepRayPieces kept as if gathered again: the pieces that follow
// it go on from there (for the same rays in the same colour on the same screen).
void resumeRayPieces(int colour);
// Draws what was gathered; false (nothing drawn) when the gathering gave up.
bool endRayPieces();
// Draws again what the last endRayPieces drew, the same lines in the same order (for the same
// rays on the same screen: in exclusive-or this takes that drawing away).
void drawRayPiecesAgain();
