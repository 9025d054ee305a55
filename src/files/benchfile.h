// The bench file format (.ODT): a 48-byte header of six little-endian doubles, the vector
// records of 16 bytes and the element records of 138 bytes. Encoding and decoding over byte
// buffers only; the file commands do the files and the screen.
#pragma once

#include "bench/model.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr std::size_t benchHeaderSize = 48;
constexpr std::size_t vectorRecordSize = 16;
constexpr std::size_t elementRecordSize = 138;

// Little-endian fields in byte buffers (the pointers must have room for the field).
void putInt16(uint8_t* at, int16_t value);
void putUint32(uint8_t* at, uint32_t value);
void putReal(uint8_t* at, double value);
int16_t getInt16(const uint8_t* at);
uint32_t getUint32(const uint8_t* at);
double getReal(const uint8_t* at);

// Appends the 138-byte record of `element`; the links are stored as neighbour numbers
// (prevNumber, nextNumber), 0 for none.
void appendElementRecord(std::vector<uint8_t>& out, const Element& element, uint32_t prevNumber,
                         uint32_t nextNumber);
// The whole model as a file: header, vectors 1..vectorCount, the bench from head along next.
std::vector<uint8_t> encodeBench(const SceneSettings& settings, const VectorTable& vectors,
                                 int vectorCount, const Bench& bench);
// encodeBench of the program's current model.
std::vector<uint8_t> encodeCurrentBench();

// Why a file's header is refused as a whole (nothing of it may be used).
enum class HeaderFault {
    None,
    TooShort,        // fewer than 48 bytes
    LightSource,     // not finite
    YScale,          // not finite, or 0 or below
    Margins,         // not finite, equal, or too far apart for a finite x scale
    Direction,       // not +1 or -1 when rounded to the nearest integer
    VectorCount,     // not in 1..20 when rounded to the nearest integer
    VectorsMissing,  // fewer vector bytes than announced
    VectorValue,     // a height or angle that is not finite
};

struct DecodedHeader {
    HeaderFault fault = HeaderFault::None;
    SceneSettings settings;          // xScale computed; swapped margins put in order
    int vectorCount = 0;
    VectorTable vectors{};           // entries 1..vectorCount from the file, the rest zero
    std::size_t elementsOffset = 0;  // where the element records begin
};

// Decodes and checks the header and the vector records of a non-empty file.
DecodedHeader decodeBenchHeader(std::span<const uint8_t> file);

// Decodes one 138-byte record into `element` (links untouched). Names longer than their field
// are cut, their bytes are kept (control characters too), unknown kinds are kept. False for a
// record that cannot be used: a real that is not finite, or a direction factor other than
// +1 or -1.
bool decodeElementRecord(std::span<const uint8_t, elementRecordSize> record, Element& element);

// A whole file decoded without touching the program's model (tests, fuzzing, tools).
struct DecodedBench {
    DecodedHeader header;          // header.fault None also for an empty file
    bool empty = false;            // the file had no bytes at all
    std::vector<Element> elements; // usable records in file order, links unset
    std::size_t damagedRecords = 0; // unusable records, and a short last record
};
DecodedBench decodeBench(std::span<const uint8_t> file);
