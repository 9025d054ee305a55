// The picture on the graphics screen as a file: the pixels as PNG, and the same picture as SVG
// vectors. The vectors are the primitives recorded on their way to the screen (lines, the
// steps of each smooth curve as one path, pixels, texts, with their colours) since the screen
// was last cleared; a primitive drawn again in exclusive-or, or a text written over in the
// background colour, takes the earlier one away, as it does on the screen. They are written
// down as they come and worked out against each other when the picture is read (or when a long
// live move has piled up many), so that drawing costs next to nothing while nobody exports.
#pragma once

#include "platform/render.h"

#include <cstdint>
#include <string>

// Starts recording what reaches the graphics screen (the program start does this once).
void startPictureRecording();
// For tests: whether a pixel or vertical line known to stand already is left out before it is
// written down (on); off, every figure is written down and settled against the picture.
void setStandingFigureLookups(bool on);
// Lines drawn between these calls are the steps of one smooth curve.
void beginPictureCurve();
void endPictureCurve();

// False when the picture drew more primitives than are kept; its SVG would be incomplete.
bool pictureRecordComplete();

// The graphics screen as an SVG document of 640x350 units: the screen's colours on black, or
// with `light` dark colours on white, for printing; shown `width` pixels wide (0: 640).
std::string pictureSvg(bool light, int width = 0);
// The graphics screen's pixels at `width` (640 when 0), the height in proportion, scaled
// nearest-neighbour; `light` in the colours of the light SVG.
RgbImage pictureImage(int width = 0, bool light = false);

// The picture's files in the current directory by the safe write: BASE.svg, BASE.png (twice
// the screen's size) and BASE-hell.svg, BASE a CP437 name. False with the reason (CP437, for
// the screen) when one of them could not be written.
bool writePictureFiles(const std::string& base, std::string& error);
// Writes a notice in the picture's top line, waits a moment and shows the line as it was.
void showPictureNotice(const std::string& cp437Text, int colour);
// Drawing screen, F3: the picture's files under the export name, and a notice saying so.
void exportPictureWithNotice();

// Back to the state at program start (the recording stays on, empty).
void resetPicture();
