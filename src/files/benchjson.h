// Benches as JSON text: the scene, the initial vectors and the elements with their matrices, for
// editors, version control and scripts. Reading takes the same fields, or an element given by
// the parameters its dialog asks for, whose matrices then come from the element catalogue with
// the dialog's checks. Reading yields the bytes of a bench file, so that a JSON bench is loaded
// exactly as a bench file is.
#pragma once

#include "bench/model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The stable name of a kind code ("thinLens", ...), or nullptr for a code the catalogue lacks.
const char* kindJsonName(int16_t kind);

// A double as JSON: the number itself (every digit kept), or null when it is not finite.
nlohmann::ordered_json jsonNumber(double value);
// A matrix as [A, B, C, D].
nlohmann::ordered_json jsonMatrix(const RayMatrix& m);

// The `bench` object: lightSource, direction, yScale, leftMargin, rightMargin.
nlohmann::ordered_json sceneJson(const SceneSettings& settings);
// The `vectors` list: {height, angleDeg} for vectors 1 ... count.
nlohmann::ordered_json vectorsJson(const VectorTable& vectors, int count);
// The `elements` list, left to right, numbered from 1 as on the screens.
nlohmann::ordered_json elementsJson(const Bench& bench);
// A whole bench: {bench, vectors, elements}, indented, ending in a line end.
std::string benchJsonText(const SceneSettings& settings, const VectorTable& vectors, int vectorCount,
                          const Bench& bench);

// What reading a JSON bench gave: the bench file's bytes, or an error (one line, English, with
// "line L, column C" for text that is no JSON; the dialog's message for refused parameters).
struct JsonBenchResult {
    bool ok = false;
    std::vector<uint8_t> file;
    std::string error;
};
JsonBenchResult jsonBenchFile(std::string_view text);

// True when the bytes look like a JSON text (the first character after white space is "{").
bool looksLikeJson(std::string_view bytes);
