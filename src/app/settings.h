// The scene settings commands of the main menu: light source, light direction, y scale and
// margins, each written back into its own menu row.
#pragma once

// Main-menu entry 9.
void editLightSourcePosition();
// Writes the direction text into its menu row.
void showLightDirection();
// Main-menu entry 10: turns the light direction and shows it.
void reverseLightDirection();
// Main-menu entry 11.
void editYScale();
enum class Margin { Left, Right };
// Main-menu entries 12 (left) and 13 (right).
void editMargin(Margin which);
