// The page "Gaußstrahl" (main menu, F4): the beam settings as number entries, then the beam's
// summary (the outgoing waist, or the resonator's eigenmode) and its table along the light path,
// 20 rows a page, each page with its help page on F1.
#pragma once

// Asks for the settings, then shows the pages; any key but F1 turns a page, Esc leaves.
void showGaussBeamPage();
