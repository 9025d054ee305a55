// The scene settings commands of the main menu: light source, light direction, y scale and
// margins, each written back into its own menu row.
#pragma once

// Main-menu entry 9.
void editLightSourcePosition();
// Writes the direction text into row 12; with reverse the direction is turned first (entry 10).
void showLightDirection(bool reverse);
// Main-menu entry 11.
void editYScale();
// Main-menu entries 12 (left) and 13 (right).
void editMargin(bool right);
