// The page "Kenndaten des Aufbaus" (main menu, F2): the paraxial data of the bench as one text
// page, with the matrix box of the matrix pages, and its help page on F1.
#pragma once

// Shows the page until a key other than F1 is pressed; F1 shows the help page and then the
// page again.
void showParaxialPage();
