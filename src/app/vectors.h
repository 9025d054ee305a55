// The initial vectors editor: a table of heights and angles with a movable highlight.
#pragma once

// Main-menu command "Anfangsvektoren bestimmen".
void editInitialVectors();
