// The Gaussian beam in the drawing: its 1/e² envelope as two curves ±w (in the picture's y
// scale) along the light path between the margins, for a resonator's eigenmode once between its
// two reversing elements. On the screen drawn in exclusive-or, so that drawing the same curves
// again takes them away (a live move does so at every step); while plotting they reach the
// plotter like every figure.
#pragma once

// Whether the envelope is shown (off at program start; the drawing screen's F4 switches).
bool beamEnvelopeOn();
void setBeamEnvelopeOn(bool on);
// When it is on, draws the envelope of the bench as it stands now and remembers it; otherwise
// forgets the one drawn last. Leaves the write mode as it was.
void drawBeamEnvelope();
// Draws the remembered envelope once more, which on the screen takes it away, and forgets it.
void eraseBeamEnvelope();
// Off, nothing remembered.
void resetBeamEnvelope();
