// The shared data of the optical bench: elements, the ordered bench, ray vectors and matrices,
// the scene settings and the vector tables, with their state at program start. Everyone reads
// them through const access; the scene and the vector tables change only through the setters
// below, which hold their rules. The element list is written only by placement.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

// A 2x2 ray transfer matrix: first row A B, second row C D.
struct RayMatrix {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0;
};

// A paraxial ray at one plane: height in bench units, angle in degrees (radians inside tracing).
struct RayVector {
    double height = 0.0;
    double angle = 0.0;
};

// Kind codes as stored in an element record; 5 is not assigned.
enum ElementKind : int16_t {
    ThinLens = 1,
    ThickLens = 2,
    PlaneParallelPlate = 3,
    Refraction = 4,
    Screen = 6,
    Stop = 7,
    SphericalInterface = 8,
    ThermalLens = 9,
    SphericalMirror = 10,
    PlaneMirror = 11,
    FreeMatrix = 12,
};

constexpr std::size_t maxNameLength = 30;
constexpr std::size_t maxShortNameLength = 6;

// A text kept inside the element record, of at most Capacity bytes (its field in the bench
// file), any byte values. A longer text keeps its first Capacity bytes, as the file keeps
// them. It reads as a std::string_view or a std::string; it is never built from one
// implicitly, so that "a ? name : std::string()" has one meaning.
template <std::size_t Capacity>
struct ElementText {
    static_assert(Capacity < 256, "the length is one byte");
    uint8_t length = 0;
    char bytes[Capacity] = {};

    ElementText& operator=(std::string_view text)
    {
        length = static_cast<uint8_t>(text.size() < Capacity ? text.size() : Capacity);
        if (length > 0)
            std::memcpy(bytes, text.data(), length);
        return *this;
    }
    std::string_view view() const { return std::string_view(bytes, length); }
    std::string str() const { return std::string(bytes, length); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
};

template <std::size_t N, std::size_t M>
bool operator==(const ElementText<N>& a, const ElementText<M>& b) { return a.view() == b.view(); }
template <std::size_t N>
bool operator==(const ElementText<N>& a, std::string_view b) { return a.view() == b; }
template <std::size_t N, std::size_t M>
std::string operator+(const ElementText<N>& a, const ElementText<M>& b) { return a.str().append(b.view()); }
template <std::size_t N>
std::string operator+(const ElementText<N>& a, std::string_view b) { return a.str().append(b); }
template <std::size_t N>
std::string operator+(std::string_view a, const ElementText<N>& b) { return std::string(a).append(b.view()); }
template <class Char, class Traits, std::size_t N>
std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& out, const ElementText<N>& text)
{
    return out << text.view();
}

using ElementName = ElementText<maxNameLength>;
using ElementShortName = ElementText<maxShortNameLength>;

// One optical element. The stored record keeps the fields in a fixed order of its own (the
// file format writes them one by one); here the fields that the light path reads for every
// passage come first, so that a walk over a long bench touches as few cache lines as it can.
// The texts live inside the record: a record is one piece of memory, copied as bytes.
struct Element {
    double position = 0.0;     // bench coordinate of the left end
    double thickness = 0.0;    // extent along the axis; 0 for thin elements
    double halfAperture = 0.0; // half the clear diameter
    const Element* prev = nullptr;  // the links are placement's to write
    const Element* next = nullptr;
    int16_t directionFactor = 1;
    int16_t kind = 0;          // an ElementKind code (files may hold others)
    RayMatrix matrixForward;   // light running left to right, left end to right end
    RayMatrix matrixBackward;  // light running right to left, right end to left end
    ElementName name;          // CP437
    ElementShortName shortName;
};

// The bench: all elements in one list ordered by position; head is the leftmost.
struct Bench {
    const Element* head = nullptr;
};

struct SceneSettings {
    double lightSourcePosition = 0.0;
    int16_t lightDirection = 1;  // +1 left to right, -1 right to left
    double yScale = 1.0;         // height units per vertical picture unit
    double leftMargin = 0.0;
    double rightMargin = 640.0;
    double xScale = 1.0;         // always xScaleFor(leftMargin, rightMargin)
};

constexpr int maxVectors = 20;
using VectorTable = std::array<RayVector, maxVectors>;

inline constexpr RayMatrix identityMatrix{1.0, 0.0, 0.0, 1.0};

// Propagation over distance d (bench units).
inline RayMatrix freeSpaceMatrix(double d) { return RayMatrix{1.0, d, 0.0, 1.0}; }

// Bench units per picture column for margins `left` < `right`: the span over the 640 columns.
inline double xScaleFor(double left, double right) { return (right - left) / 640.0; }

// Whether two margins make a scene, in either order: equal margins give no picture, and margins
// that are not finite or so far apart that the x scale is not a finite number are refused too.
enum class MarginSpan { Usable, Equal, TooWide };
MarginSpan marginSpan(double left, double right);

// The scene as everyone reads it.
const SceneSettings& scene();
void setLightSourcePosition(double position);
// A negative direction is stored as -1 (right to left), anything else as +1.
void setLightDirection(int direction);
// Refused (false, scene unchanged) unless yScale > 0.
bool setYScale(double yScale);
// Puts the margins in order and sets the x scale from them; a span marginSpan refuses leaves
// the scene unchanged and is returned.
MarginSpan setMargins(double left, double right);

// The vector tables (index 0 is vector number 1) and the number of vectors in use.
const VectorTable& initialVectors();
const VectorTable& endVectors();
void setInitialVector(int index, const RayVector& vector);
void setInitialVectors(const VectorTable& vectors);
void setEndVector(int index, const RayVector& vector);
int16_t vectorCount();
// Put inside 1 ... maxVectors.
void setVectorCount(int count);

// True while a drawing goes to the plotter.
bool plotterMode();
void setPlotterMode(bool on);

// Puts the scene, the vector tables and the plotter mode back to their values at program start.
void resetModel();

// Element records are created and released only here, so that a memory limit can be set.
// Returns nullptr when no record is available (the limit, or the host, refuses).
Element* newElementRecord();
// The same, holding a copy of `from` (its links too).
Element* newElementRecord(const Element& from);
void releaseElementRecord(Element* element);
// A load is about to take about `count` records one after another: the records' memory is made
// ahead and its pages are faulted in beside the load (only for large counts, where memory holds
// them twice over; records beyond the count come as always). endOfExpectedRecords when it is done.
void expectElementRecords(std::size_t count);
void endOfExpectedRecords();
// True when one more record can be allocated now (after the reclaimer gave back what it could).
bool elementMemoryAvailable();
// Called while the record limit or the host refuses a record: releases records kept elsewhere
// (the undo history's) and returns true when it released any. nullptr: none.
void setRecordReclaimer(bool (*reclaim)());
// Limits the number of live element records (0: no limit): set by the start-up from
// BRELUX_ELEMENT_LIMIT, or by tests. Resetting the program state keeps it.
void setElementRecordLimit(std::size_t limit);
std::size_t liveElementRecords();
