// The "Extras" page (main-menu F10): the five settings with their state, each toggled with
// Enter and explained by its F1 page, and their configuration file
// $XDG_CONFIG_HOME/brelux/brelux.conf (default ~/.config), lines "key = ja|nein"; the file
// keeps the Gaussian beam's settings too (lines "gauss-... = number|ja|nein").
#pragma once

#include <optional>
#include <string>

// Main-menu F10.
void showExtrasPage();

// The configuration file's path, or nothing when neither XDG_CONFIG_HOME (absolute) nor HOME
// names a directory for it.
std::optional<std::string> extrasConfigPath();
// Reads the settings from the configuration file (a missing file: all off). Damaged and unknown
// lines are left out; the returned notice (CP437, empty when none) says which.
std::string loadExtras();
// Writes the settings (and the Gaussian beam's) to the configuration file (through the safe
// write); false on failure.
bool saveExtras();
