/*
 * Turns the bench model into the bytes of a bench file and back, working on memory only. Encoding
 * runs from encodeBench through appendElementRecord down to the put functions, decoding from
 * decodeBench through decodeBenchHeader and decodeElementRecord down to the get functions. Both
 * directions use the same byte offsets, so a change on one side has to be made on the other as
 * well. A fault in the header ends the decoding at once, while an unusable element record is
 * counted and passed over.
 */
#include "files/benchfile.h"

#include "bench/placement.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Offsets within an element record. The parts join without gaps: the name takes bytes 90 to 120,
// the short name 121 to 127, the kind 128 and 129, the two neighbour numbers 130 to 137, which
// makes 138.
constexpr std::size_t nameField = 90;       // length byte, then 30 characters
constexpr std::size_t shortNameField = 121; // length byte, then 6 characters
constexpr std::size_t kindField = 128;
constexpr std::size_t prevField = 130;
constexpr std::size_t nextField = 134;

// The element's texts hold at most their field's bytes.
template <std::size_t Capacity>
void putText(uint8_t* at, const ElementText<Capacity>& text)
{
    // Bytes behind a short text are not written here; they are zero because appendElementRecord
    // adds its record filled with zeros.
    at[0] = text.length;
    std::memcpy(at + 1, text.bytes, text.length);
}

// A stored text: the length byte is cut to the field; the bytes stay as they are (the screens
// show control characters safely), so that storing the bench again writes what was read.
// The whole field is copied (one copy of a fixed size), the bytes behind the length unread.
template <std::size_t Capacity>
void getText(ElementText<Capacity>& text, const uint8_t* at)
{
    std::memcpy(text.bytes, at + 1, Capacity);
    text.length = at[0] < Capacity ? at[0] : static_cast<uint8_t>(Capacity);
}

void putMatrix(uint8_t* at, const RayMatrix& m)
{
    putReal(at, m.a);
    putReal(at + 8, m.b);
    putReal(at + 16, m.c);
    putReal(at + 24, m.d);
}

RayMatrix getMatrix(const uint8_t* at)
{
    return RayMatrix{getReal(at), getReal(at + 8), getReal(at + 16), getReal(at + 24)};
}

bool finite(const RayMatrix& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d);
}

} // namespace

void putInt16(uint8_t* at, int16_t value)
{
    // Going through uint16_t makes the shift work on the plain bit pattern: -2 becomes 0xFFFE and
    // is stored as FE FF.
    uint16_t bits = static_cast<uint16_t>(value);
    at[0] = static_cast<uint8_t>(bits);
    at[1] = static_cast<uint8_t>(bits >> 8);
}

void putUint32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void putReal(uint8_t* at, double value)
{
    // Shifting the bit pattern gives the same file bytes whatever the machine's own byte order:
    // 1.0 is 0x3FF0000000000000, stored as six zero bytes, then F0 and 3F.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int16_t getInt16(const uint8_t* at)
{
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

uint32_t getUint32(const uint8_t* at)
{
    uint32_t value = 0;
    // Runs from the highest byte down, so that at[0] ends up in the lowest eight bits.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

double getReal(const uint8_t* at)
{
    uint64_t bits = 0;
    // A copy is right just where memory has the file's byte order. memcpy also needs no alignment,
    // which matters because records of 138 bytes put their reals at addresses that are not
    // multiples of 8.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, at, sizeof bits);  // one load; the byte loop is not always fused
    } else {
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | at[i];
    }
    return std::bit_cast<double>(bits);
}

void appendElementRecord(std::vector<uint8_t>& out, const Element& e, uint32_t prevNumber,
                         uint32_t nextNumber)
{
    // Kept as an index because resize may move the buffer; a pointer taken before it could dangle.
    std::size_t start = out.size();
    out.resize(start + elementRecordSize, 0);
    uint8_t* at = out.data() + start;
    putMatrix(at, e.matrixForward);
    putMatrix(at + 32, e.matrixBackward);
    putReal(at + 64, e.position);
    putReal(at + 72, e.thickness);
    putReal(at + 80, e.halfAperture);
    putInt16(at + 88, e.directionFactor);
    putText(at + nameField, e.name);
    putText(at + shortNameField, e.shortName);
    putInt16(at + kindField, e.kind);
    putUint32(at + prevField, prevNumber);
    putUint32(at + nextField, nextNumber);
}

std::vector<uint8_t> encodeBench(const SceneSettings& settings, const VectorTable& vectors,
                                 int vectorCount, const Bench& bench)
{
    std::size_t elements = 0;
    for (const Element* e = bench.head; e; e = e->next)
        ++elements;
    // Limits the records to what the table holds: a negative count writes none, and one above
    // maxVectors does not read past the table's end.
    int count = vectorCount < 0 ? 0 : vectorCount > maxVectors ? maxVectors : vectorCount;

    std::vector<uint8_t> out(benchHeaderSize + vectorRecordSize * count, 0);
    // Makes room for the element records in one step, so that appending them below does not
    // reallocate.
    out.reserve(out.size() + elementRecordSize * elements);
    uint8_t* at = out.data();
    putReal(at, settings.lightSourcePosition);
    putReal(at + 8, settings.yScale);
    putReal(at + 16, settings.leftMargin);
    putReal(at + 24, settings.rightMargin);
    putReal(at + 32, static_cast<double>(settings.lightDirection));
    putReal(at + 40, static_cast<double>(vectorCount));
    for (int k = 0; k < count; ++k) {
        putReal(at + benchHeaderSize + vectorRecordSize * k, vectors[k].height);
        putReal(at + benchHeaderSize + vectorRecordSize * k + 8, vectors[k].angle);
    }
    // The links become places in the list, counted from 1. Three elements get the pairs (0, 2),
    // (1, 3) and (2, 0).
    uint32_t number = 1;
    for (const Element* e = bench.head; e; e = e->next, ++number)
        appendElementRecord(out, *e, e->prev ? number - 1 : 0, e->next ? number + 1 : 0);
    return out;
}

std::vector<uint8_t> encodeCurrentBench()
{
    return encodeBench(scene(), initialVectors(), vectorCount(), bench());
}

// Checks in file order and stops at the first fault, so a refused header may be partly filled. The
// fault has to be looked at before the other members.
DecodedHeader decodeBenchHeader(std::span<const uint8_t> file)
{
    DecodedHeader h;
    if (file.size() < benchHeaderSize) {
        h.fault = HeaderFault::TooShort;
        return h;
    }
    const uint8_t* at = file.data();
    SceneSettings& s = h.settings;
    s.lightSourcePosition = getReal(at);
    s.yScale = getReal(at + 8);
    s.leftMargin = getReal(at + 16);
    s.rightMargin = getReal(at + 24);
    double direction = getReal(at + 32);
    double count = getReal(at + 40);

    if (!std::isfinite(s.lightSourcePosition)) {
        h.fault = HeaderFault::LightSource;
        return h;
    }
    // Written as a negated "good" condition; the same form below for the count also catches NaN,
    // for which a comparison is false.
    if (!(std::isfinite(s.yScale) && s.yScale > 0.0)) {
        h.fault = HeaderFault::YScale;
        return h;
    }
    // The margin commands' rule; swapped margins are put in order, as those commands do.
    if (marginSpan(s.leftMargin, s.rightMargin) != MarginSpan::Usable) {
        h.fault = HeaderFault::Margins;
        return h;
    }
    if (s.rightMargin < s.leftMargin)
        std::swap(s.leftMargin, s.rightMargin);
    // Comes after the swap, so that the scale is computed from margins in rising order.
    s.xScale = xScaleFor(s.leftMargin, s.rightMargin);
    // The two integers are stored as reals and taken as the nearest integer (halves away
    // from zero); only what is not finite or out of range then is refused.
    direction = std::round(direction);
    if (direction != 1.0 && direction != -1.0) {
        h.fault = HeaderFault::Direction;
        return h;
    }
    s.lightDirection = static_cast<int16_t>(direction);
    count = std::round(count);
    // Tested before the cast to int, which is undefined for NaN or a value out of range. A stored
    // 0.5 rounds to 1 and passes; 20.5 rounds to 21 and is refused.
    if (!(count >= 1.0 && count <= maxVectors)) {
        h.fault = HeaderFault::VectorCount;
        return h;
    }
    h.vectorCount = static_cast<int>(count);
    // Has to come before the loop, which reads the vector bytes without a further length check.
    // Two vectors need 48 + 32 = 80 bytes.
    if (file.size() < benchHeaderSize + vectorRecordSize * h.vectorCount) {
        h.fault = HeaderFault::VectorsMissing;
        return h;
    }
    for (int k = 0; k < h.vectorCount; ++k) {
        const uint8_t* v = at + benchHeaderSize + vectorRecordSize * k;
        h.vectors[k] = RayVector{getReal(v), getReal(v + 8)};
        if (!std::isfinite(h.vectors[k].height) || !std::isfinite(h.vectors[k].angle)) {
            h.fault = HeaderFault::VectorValue;
            return h;
        }
    }
    h.elementsOffset = benchHeaderSize + vectorRecordSize * h.vectorCount;
    return h;
}

// The fields are filled first and judged at the end, so after a false result e holds the rejected
// values. The stored neighbour numbers are not read; the order of the records stands in for them.
bool decodeElementRecord(std::span<const uint8_t, elementRecordSize> record, Element& e)
{
    const uint8_t* at = record.data();
    e.matrixForward = getMatrix(at);
    e.matrixBackward = getMatrix(at + 32);
    e.position = getReal(at + 64);
    e.thickness = getReal(at + 72);
    e.halfAperture = getReal(at + 80);
    e.directionFactor = getInt16(at + 88);
    getText(e.name, at + nameField);
    getText(e.shortName, at + shortNameField);
    e.kind = getInt16(at + kindField);
    return finite(e.matrixForward) && finite(e.matrixBackward) && std::isfinite(e.position)
        && std::isfinite(e.thickness) && std::isfinite(e.halfAperture)
        && (e.directionFactor == 1 || e.directionFactor == -1);
}

DecodedBench decodeBench(std::span<const uint8_t> file)
{
    DecodedBench result;
    // Leaves header.fault at None, so a caller has to look at `empty` before it relies on the
    // header.
    if (file.empty()) {
        result.empty = true;
        return result;
    }
    result.header = decodeBenchHeader(file);
    if (result.header.fault != HeaderFault::None)
        return result;
    std::size_t offset = result.header.elementsOffset;
    // The subtraction cannot wrap: an accepted header has its elementsOffset within the file, and
    // offset moves on by a record just when one is left.
    while (file.size() - offset >= elementRecordSize) {
        Element e;
        if (decodeElementRecord(file.subspan(offset).first<elementRecordSize>(), e))
            result.elements.push_back(e);
        else
            ++result.damagedRecords;
        offset += elementRecordSize;
    }
    // A rest shorter than a record counts as one damaged record. With one vector, 350 bytes are 64
    // before the elements, two records of 138 and a rest of 10.
    if (offset < file.size())
        ++result.damagedRecords;
    return result;
}
