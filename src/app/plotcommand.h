// The plot command: readiness question, title, dialect, pen positioning and the drawing with
// plot output on.
#pragma once

// Main-menu command "Ausgabe auf Plotter".
void plotCommand();
