// The paraxial marks of the drawing: the focal points F and F', the principal planes H and H'
// and the image B of the light-source plane with the image height of ray 1, each a short dash
// across the axis with its label in the 8x8 font. On the screen they are drawn in
// exclusive-or, so that drawing the same marks again takes them away without a trace (a live
// move does so at every step); while plotting they reach the plotter like every figure.
#pragma once

// Whether the marks are shown (off at program start; the drawing screen's F2 switches).
bool paraxialMarksOn();
void setParaxialMarksOn(bool on);
// When the marks are on, draws those of the bench as it stands now and remembers them;
// otherwise forgets the marks drawn last. Leaves the write mode as it was.
void drawParaxialMarks();
// Draws the marks remembered once more, which on the screen takes them away, and forgets
// them. Leaves the write mode as it was.
void eraseParaxialMarks();
// Off, nothing remembered.
void resetParaxialMarks();
