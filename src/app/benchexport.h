// Export from the main menu (F3): the bench's drawing as "Zeichnen" shows it, as SVG and PNG,
// and its numbers as JSON, under one export name, without leaving the menu.
#pragma once

#include <string>

// Draws the bench's picture (scene and rays, as "Zeichnen" does) on the graphics screen, which
// stays open; a key waiting does not cut it short.
void drawBenchPicture();
// Main menu, F3: writes NAME-YYYYMMDD-HHMMSS .svg, .png, -hell.svg and .json, then tells in the
// message area what was written.
void exportBench();
