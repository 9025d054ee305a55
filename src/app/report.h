// The bench's numbers for other programs: the scene, the elements, the system matrix, every ray
// from its start to where it ended and the paraxial data, as JSON with full doubles, the rays as
// CSV, and the program's own tables as text. All of it is read from the program's model.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// One object: bench, vectors, elements, systemMatrix, rays, paraxial, gaussianBeam (the numbers
// of the page "Gaußstrahl"). A number that is not
// finite is null, with a text in the field NAMEReason beside it.
nlohmann::ordered_json reportJson();
// The rays: a header row, then number, start height, start angle, end height, end angle (degrees)
// and where the ray stopped ("entry N", "exit N" or empty). Lines end with LF.
std::string reportCsv();
// The pages of "Zeigen der Matrizen", "Berechnung der Gesamtmatrix", "Kenndaten des Aufbaus"
// and the vector table of "Zeichnen", as their screens show them, in UTF-8. Runs the screens on
// the headless backend, which must be the active one.
std::string reportText();
