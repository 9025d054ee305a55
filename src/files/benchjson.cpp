/*
 * Converts between the bench model and JSON text, and turns JSON into the bytes of a bench file.
 * Reading starts in jsonBenchFile, which parses the text and hands it to readBenchFile; there a
 * Fields object wraps each JSON object, checks its values and notes the names used, so that
 * left-over names are refused. The collected model is encoded with encodeBench, and its header is
 * decoded again to apply the rules of the binary format. Errors below jsonBenchFile travel as a
 * thrown Failure, which it turns into the result's message. Writing goes the other way, from
 * benchJsonText through sceneJson, vectorsJson and elementsJson, with field names that the reader
 * accepts.
 */
#include "files/benchjson.h"

#include "bench/catalogue.h"
#include "files/benchfile.h"
#include "platform/cp437.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <set>

namespace {

using json = nlohmann::ordered_json;

// Links a kind code to its JSON name. kindOf searches the table by name and kindJsonName by code,
// so one entry serves reading and writing.
struct KindName {
    int16_t kind;
    const char* name;
};

constexpr KindName kindNames[] = {
    {ThinLens, "thinLens"},
    {ThickLens, "thickLens"},
    {PlaneParallelPlate, "plate"},
    {Refraction, "refraction"},
    {Screen, "screen"},
    {Stop, "stop"},
    {SphericalInterface, "sphericalInterface"},
    {ThermalLens, "thermalLens"},
    {SphericalMirror, "sphericalMirror"},
    {PlaneMirror, "planeMirror"},
    {FreeMatrix, "freeMatrix"},
};

// Refusals of the element dialogs, in their words.
constexpr const char* notFiniteMessage = "Matrix nicht endlich!";

// A number as a message shows it: every digit, no trailing zeros.
std::string numberText(double value)
{
    // 17 significant digits tell any two doubles apart, so 0.1 shows as 0.10000000000000001. The
    // longest result has 24 characters and fits.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A failed read: the message travels up as the result.
struct Failure {
    std::string message;
};

// The fields of one JSON object, read with their checks; every field must be taken once, so
// that a misspelt name is refused instead of silently replaced by a default.
struct Fields {
    // A reference: the JSON value has to outlive this object. It may still be something other than
    // an object when Fields is built, so callers test is_object before they read fields.
    const json& object;
    std::string where;  // "element 3", "bench", ...
    std::set<std::string> taken;

    bool has(const char* name) const { return object.contains(name); }

    // Meant for the end, once the wanted fields have been read; a field not yet taken would be
    // reported as unknown. It returns the first such name in the order of the text, and the caller
    // throws it.
    std::optional<Failure> unknown() const
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!taken.count(it.key()))
                return Failure{where + ": unknown field \"" + it.key() + "\""};
        return std::nullopt;
    }

    // The field `name`, taken; nullptr when it is missing and may be (`optional`).
    const json* field(const char* name, bool optional)
    {
        // Noted even when the field is missing, which does no harm, since unknown() looks just at
        // names present in the object.
        taken.insert(name);
        if (object.contains(name))
            return &object.at(name);
        if (!optional)
            throw Failure{where + ": missing field \"" + name + "\""};
        return nullptr;
    }

    // A finite number; a missing field takes `fallback` when given.
    double number(const char* name, std::optional<double> fallback = std::nullopt)
    {
        // Passing has_value() as `optional` makes the dereference below valid: without a fallback,
        // a missing field throws instead of giving nullptr.
        const json* field = this->field(name, fallback.has_value());
        if (!field)
            return *fallback;
        const json& value = *field;
        if (!value.is_number())
            throw Failure{where + ": \"" + name + "\" must be a number"};
        // Integers are accepted too and converted, so 5 and 5.0 read the same.
        double d = value.get<double>();
        if (!std::isfinite(d))
            throw Failure{where + ": \"" + name + "\" must be a finite number"};
        return d;
    }

    bool boolean(const char* name, bool fallback)
    {
        const json* field = this->field(name, true);
        if (!field)
            return fallback;
        const json& value = *field;
        if (!value.is_boolean())
            throw Failure{where + ": \"" + name + "\" must be true or false"};
        return value.get<bool>();
    }

    // A UTF-8 text turned into CP437 and cut to `capacity` characters, as a bench file stores it.
    std::string text(const char* name, const char* fallback, std::size_t capacity)
    {
        const json* field = this->field(name, true);
        if (!field)
            return fallback;
        const json& value = *field;
        if (!value.is_string())
            throw Failure{where + ": \"" + name + "\" must be a text"};
        // Cut after the conversion, because CP437 has one byte per character while UTF-8 may have
        // several: a cut before it could split a character or count it twice.
        std::string converted = cp437(value.get<std::string>());
        // Control characters become '?', so a text from JSON brings none into the bench file. The
        // fallback above is returned without this treatment or the cut.
        for (char& c : converted)
            if (static_cast<uint8_t>(c) < 0x20)
                c = '?';
        return converted.substr(0, capacity);
    }

    RayMatrix matrix(const char* name, std::optional<RayMatrix> fallback = std::nullopt)
    {
        const json* field = this->field(name, fallback.has_value());
        if (!field)
            return *fallback;
        const json& value = *field;
        // The length is checked before the entries are read by index; the order in the list is A,
        // B, C, D, as jsonMatrix writes it.
        if (!value.is_array() || value.size() != 4)
            throw Failure{where + ": \"" + name + "\" must be a list [A, B, C, D]"};
        double e[4];
        for (std::size_t i = 0; i < 4; ++i) {
            if (!value[i].is_number() || !std::isfinite(value[i].get<double>()))
                throw Failure{where + ": \"" + name + "\" must hold four finite numbers"};
            e[i] = value[i].get<double>();
        }
        return RayMatrix{e[0], e[1], e[2], e[3]};
    }
};

// Accepts a name from kindNames or an integer code. A code without a table entry is kept, so that
// unknown kinds can pass through JSON. 70000 does not fit into int16_t and ends in the error
// below, as does 1.0, which JSON holds as a real.
int16_t kindOf(Fields& fields)
{
    fields.taken.insert("kind");
    if (!fields.has("kind"))
        throw Failure{fields.where + ": missing field \"kind\""};
    const json& kind = fields.object.at("kind");
    if (kind.is_string()) {
        for (const KindName& k : kindNames)
            if (kind.get<std::string>() == k.name)
                return k.kind;
        throw Failure{fields.where + ": unknown kind \"" + kind.get<std::string>() + "\""};
    }
    if (kind.is_number_integer()) {
        const auto code = kind.get<long long>();
        if (code >= INT16_MIN && code <= INT16_MAX)
            return static_cast<int16_t>(code);
    }
    throw Failure{fields.where + ": \"kind\" must be a kind name or number"};
}

// A parameter the dialog refuses with `message` when `refused` holds.
double checked(Fields& fields, const char* name, bool (*refused)(double), const std::string& message)
{
    double value = fields.number(name);
    if (refused(value))
        throw Failure{fields.where + ": " + name + " = " + numberText(value) + ": " + message};
    return value;
}

double nonZero(Fields& fields, const char* name)
{
    // Negative zero compares equal to 0.0 and is refused as well.
    return checked(
        fields, name, [](double v) { return v == 0.0; }, std::string(name) + " <> 0!");
}

// A refractive index as the index picker takes it.
double refractiveIndex(Fields& fields, const char* name)
{
    return checked(
        fields, name, [](double v) { return !(v > 0.0); }, "Brechungsindex > 0!");
}

// Unwraps the result of a catalogue function; an empty optional becomes the dialog's refusal, and
// the caller gets a plain value.
ElementMatrices finite(Fields& fields, const std::optional<ElementMatrices>& m)
{
    if (!m)
        throw Failure{fields.where + ": " + notFiniteMessage};
    return *m;
}

// The diameter of a curved element: |R| must exceed half of it.
double diameterAgainstRadius(Fields& fields, double radius)
{
    double diameter = fields.number("diameter");
    // R may be negative, hence fabs. With R = -50 a diameter of 98 passes (50 > 49), while 100 is
    // refused because the half must be strictly smaller.
    if (!(std::fabs(radius) > diameter / 2.0))
        throw Failure{fields.where + ": diameter = " + numberText(diameter) + ": φ/2 < R!"};
    return diameter;
}

// An element given by its dialog's parameters: the catalogue's matrices, the dialog's checks.
Element elementFromParameters(Fields& fields, int16_t kind)
{
    Element e;
    if (!setKindFields(e, kind))
        throw Failure{fields.where + ": kind " + std::to_string(kind) + " needs its matrices (\"forward\")"};
    // Screen, stop and plane mirror set no matrices in the switch and keep this identity.
    ElementMatrices m = identityMatrices();
    double diameter = 0.0, thickness = 0.0;
    switch (kind) {
    case ThinLens:
        m = finite(fields, thinLensMatrices(nonZero(fields, "f")));
        diameter = fields.number("diameter");
        break;
    case ThickLens: {
        // One radius is enough to choose this form, and then both are required. Mixing in "f",
        // "h1" or "h2" is refused as unknown fields, since this branch does not take them.
        if (fields.has("R1") || fields.has("R2")) {
            double r1 = nonZero(fields, "R1"), r2 = nonZero(fields, "R2");
            thickness = fields.number("l");
            double n = refractiveIndex(fields, "n");
            // Tested before the matrices are computed, so that the message names the index rather
            // than a matrix that is not finite.
            if (n == 1.0)
                throw Failure{fields.where + ": n = 1: n <> 1!"};
            m = finite(fields, thickLensMatricesFromRadii(r1, r2, thickness, n));
        } else {
            double f = nonZero(fields, "f");
            double h1 = fields.number("h1"), h2 = fields.number("h2");
            thickness = fields.number("l");
            // Reading it marks "n" as taken; without this call a given index would be refused as
            // an unknown field.
            if (fields.has("n"))
                refractiveIndex(fields, "n");  // asked by the dialog, not used by these matrices
            m = finite(fields, thickLensMatrices(f, h1, h2));
        }
        diameter = fields.number("diameter");
        break;
    }
    case PlaneParallelPlate:
        thickness = fields.number("l");
        m = finite(fields, plateMatrices(thickness, refractiveIndex(fields, "n")));
        diameter = fields.number("diameter");
        break;
    case Refraction: {
        double n1 = nonZero(fields, "n1"), n2 = nonZero(fields, "n2");
        m = finite(fields, refractionMatrices(n1, n2));
        // Because the field is not taken, a "diameter" given for this kind is refused as unknown.
        // The same holds for the screen below.
        diameter = 1000.0;  // the dialog asks for none: half an aperture of 500
        break;
    }
    case Screen: diameter = 1000.0; break;
    case Stop: diameter = fields.number("diameter"); break;
    case SphericalInterface: {
        double r = nonZero(fields, "R"), n1 = nonZero(fields, "n1"), n2 = nonZero(fields, "n2");
        m = finite(fields, sphericalInterfaceMatrices(r, n1, n2));
        diameter = diameterAgainstRadius(fields, r);
        break;
    }
    case ThermalLens: {
        double n0 = nonZero(fields, "n0");
        if (n0 < 0.0)
            throw Failure{fields.where + ": n0 = " + numberText(n0) + ": n0 > 0!"};
        double j = nonZero(fields, "j");
        // n0 is positive here, so this demands a negative j: n0 = 1.5 with j = -0.2 gives -0.3 and
        // passes, j = 0.2 is refused.
        if (!(n0 * j < 0.0))
            throw Failure{fields.where + ": n0*j < 0!"};
        thickness = fields.number("l");
        m = finite(fields, thermalLensMatrices(n0, j, thickness));
        diameter = fields.number("diameter");
        break;
    }
    case SphericalMirror: {
        double r = nonZero(fields, "R");
        m = finite(fields, sphericalMirrorMatrices(r));
        diameter = diameterAgainstRadius(fields, r);
        break;
    }
    case PlaneMirror: diameter = fields.number("diameter"); break;
    default: throw Failure{fields.where + ": a free matrix needs its matrices (\"forward\")"};
    }
    e.matrixForward = m.forward;
    e.matrixBackward = m.backward;
    e.thickness = thickness;
    // JSON and dialogs speak of the diameter, the model holds half of it.
    e.halfAperture = diameter / 2.0;
    e.position = fields.number("position");
    return e;
}

// An element with every field given, as a bench file holds it.
Element elementFromFields(Fields& fields, int16_t kind)
{
    Element e;
    // Null for a kind the catalogue does not know. Such an element gets empty names and a
    // direction factor of 1 unless the JSON gives them.
    const KindInfo* info = kindInfo(kind);
    e.kind = kind;
    e.name = fields.text("name", info ? info->name : "", maxNameLength);
    e.shortName = fields.text("shortName", info ? info->shortName : "", maxShortNameLength);
    e.position = fields.number("position");
    e.thickness = fields.number("thickness", 0.0);
    e.halfAperture = fields.number("diameter") / 2.0;
    e.matrixForward = fields.matrix("forward");
    // Needs "forward" to be read first, as that matrix stands in for a missing "backward".
    e.matrixBackward = fields.matrix("backward", e.matrixForward);
    e.directionFactor = fields.boolean("reverses", info && info->directionFactor < 0) ? -1 : 1;
    return e;
}

// `number` counts from 1 and appears in the messages. The kind is read first because both ways of
// building the element depend on it, and the check for unknown names comes last, when the fields
// have been taken.
Element readElement(const json& value, std::size_t number)
{
    Fields fields{value, "element " + std::to_string(number), {}};
    if (!value.is_object())
        throw Failure{fields.where + ": must be an object"};
    int16_t kind = kindOf(fields);
    // Fields that an output carries besides the element's own.
    fields.taken.insert("number");
    fields.taken.insert("kindName");
    // "forward" alone decides the form. elementsJson writes it for each element, so its output
    // comes back through elementFromFields with the stored matrices instead of newly computed
    // ones.
    Element e = fields.has("forward") ? elementFromFields(fields, kind) : elementFromParameters(fields, kind);
    if (auto failure = fields.unknown())
        throw *failure;
    return e;
}

// Names the faults a JSON text can be blamed for in terms of its own fields; the rest share one
// general message.
std::string headerFaultText(HeaderFault fault)
{
    switch (fault) {
    case HeaderFault::YScale: return "bench: yScale must be greater than 0";
    case HeaderFault::Margins: return "bench: leftMargin and rightMargin must differ and span a finite scale";
    case HeaderFault::Direction: return "bench: direction must be 1 or -1";
    case HeaderFault::VectorCount: return "vectors: 1 to 20 vectors are needed";
    default: return "bench: unusable values";
    }
}

// Fields missing under "bench" keep the defaults of SceneSettings, and each of the three top-level
// parts may be absent. What comes back are the encoded bytes, not the model.
std::vector<uint8_t> readBenchFile(const json& root)
{
    if (!root.is_object())
        throw Failure{"the JSON text must be an object"};
    Fields top{root, "bench file", {}};
    SceneSettings settings;
    top.taken.insert("bench");
    if (root.contains("bench")) {
        Fields b{root.at("bench"), "bench", {}};
        if (!b.object.is_object())
            throw Failure{"bench: must be an object"};
        settings.lightSourcePosition = b.number("lightSource", settings.lightSourcePosition);
        settings.lightDirection = static_cast<int16_t>(b.number("direction", settings.lightDirection));
        // Compares the JSON value itself, because the cast above cuts fractions: 1.7 would become
        // 1 and then pass the header check.
        if (b.has("direction") && b.object.at("direction") != 1 && b.object.at("direction") != -1)
            throw Failure{"bench: direction must be 1 or -1"};
        settings.yScale = b.number("yScale", settings.yScale);
        settings.leftMargin = b.number("leftMargin", settings.leftMargin);
        settings.rightMargin = b.number("rightMargin", settings.rightMargin);
        if (auto failure = b.unknown())
            throw *failure;
    }
    VectorTable vectors{};
    // Without "vectors" the file gets one vector with height and angle zero, since a bench file
    // needs at least one.
    int count = 1;
    top.taken.insert("vectors");
    if (root.contains("vectors")) {
        const json& list = root.at("vectors");
        // The upper limit has to be tested before the loop, which writes into a table of fixed
        // size.
        if (!list.is_array() || list.empty() || list.size() > maxVectors)
            throw Failure{"vectors: a list of 1 to 20 vectors is needed"};
        count = static_cast<int>(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            Fields v{list[i], "vector " + std::to_string(i + 1), {}};
            if (!list[i].is_object())
                throw Failure{v.where + ": must be an object"};
            vectors[i].height = v.number("height");
            vectors[i].angle = v.number("angleDeg");
            if (auto failure = v.unknown())
                throw *failure;
        }
    }
    std::vector<Element> elements;
    top.taken.insert("elements");
    if (root.contains("elements")) {
        const json& list = root.at("elements");
        if (!list.is_array())
            throw Failure{"elements: must be a list"};
        for (std::size_t i = 0; i < list.size(); ++i)
            elements.push_back(readElement(list[i], i + 1));
    }
    // What a report carries besides the bench.
    for (const char* extra : {"systemMatrix", "rays", "paraxial"})
        top.taken.insert(extra);
    if (auto failure = top.unknown())
        throw *failure;

    // Linked in the order given, as a bench file lists them; loading sorts them by position.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        elements[i].prev = i > 0 ? &elements[i - 1] : nullptr;
        elements[i].next = i + 1 < elements.size() ? &elements[i + 1] : nullptr;
    }
    Bench list{elements.empty() ? nullptr : &elements.front()};
    std::vector<uint8_t> file = encodeBench(settings, vectors, count, list);
    // Applies the header rules not tested above, such as yScale above 0 and usable margins. The
    // decoded copy is used for its fault alone, so swapped margins stay in the returned bytes as
    // given and are put in order when the file is decoded.
    DecodedHeader header = decodeBenchHeader(file);
    if (header.fault != HeaderFault::None)
        throw Failure{headerFaultText(header.fault)};
    return file;
}

// "line L, column C" of the byte at `offset` (1-based; a column counts characters).
std::string placeOf(std::string_view text, std::size_t offset)
{
    std::size_t line = 1, column = 1;
    // Stops at the end of the text when the offset lies beyond it.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Gives nullptr for a kind without a table entry; the caller has to test for it, as elementsJson
// does.
const char* kindJsonName(int16_t kind)
{
    for (const KindName& k : kindNames)
        if (k.kind == kind)
            return k.name;
    return nullptr;
}

// JSON has no infinity or NaN, so these become null. Reading such a null back is refused, because
// number() and matrix() want numbers.
nlohmann::ordered_json jsonNumber(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

nlohmann::ordered_json jsonMatrix(const RayMatrix& m)
{
    return json::array({jsonNumber(m.a), jsonNumber(m.b), jsonNumber(m.c), jsonNumber(m.d)});
}

nlohmann::ordered_json sceneJson(const SceneSettings& s)
{
    json b = json::object();
    b["lightSource"] = jsonNumber(s.lightSourcePosition);
    b["direction"] = s.lightDirection;
    b["yScale"] = jsonNumber(s.yScale);
    b["leftMargin"] = jsonNumber(s.leftMargin);
    b["rightMargin"] = jsonNumber(s.rightMargin);
    return b;
}

nlohmann::ordered_json vectorsJson(const VectorTable& vectors, int count)
{
    json list = json::array();
    // The second condition keeps the loop inside the table when count is too large; a negative
    // count gives an empty list.
    for (int i = 0; i < count && i < maxVectors; ++i)
        list.push_back({{"height", jsonNumber(vectors[i].height)}, {"angleDeg", jsonNumber(vectors[i].angle)}});
    return list;
}

nlohmann::ordered_json elementsJson(const Bench& bench)
{
    json list = json::array();
    int number = 1;
    for (const Element* e = bench.head; e; e = e->next, ++number) {
        json element = json::object();
        element["number"] = number;
        // The code is what the reader uses, so a kind without a name survives the round trip;
        // "kindName" is there for people and is ignored on reading.
        element["kind"] = e->kind;
        const char* name = kindJsonName(e->kind);
        element["kindName"] = name ? json(name) : json(nullptr);
        element["name"] = utf8(e->name);
        element["shortName"] = utf8(e->shortName);
        element["position"] = jsonNumber(e->position);
        element["thickness"] = jsonNumber(e->thickness);
        // Undone by the halving in elementFromFields.
        element["diameter"] = jsonNumber(2.0 * e->halfAperture);
        element["forward"] = jsonMatrix(e->matrixForward);
        element["backward"] = jsonMatrix(e->matrixBackward);
        element["reverses"] = e->directionFactor < 0;
        list.push_back(element);
    }
    return list;
}

std::string benchJsonText(const SceneSettings& settings, const VectorTable& vectors, int vectorCount,
                          const Bench& bench)
{
    json root = json::object();
    root["bench"] = sceneJson(settings);
    root["vectors"] = vectorsJson(vectors, vectorCount);
    root["elements"] = elementsJson(bench);
    // The ordered JSON type keeps the fields in the order they were added; 2 is the indentation.
    return root.dump(2) + "\n";
}

JsonBenchResult jsonBenchFile(std::string_view text)
{
    JsonBenchResult result;
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
        // The library's message names the place by its own count; ours counts characters.
        std::string what = error.what();
        // Finds the ": " behind the library's own place, so that just the reason is kept. If
        // "column" does not occur, the search starts at npos and finds nothing, and the whole
        // message is used.
        std::size_t reason = what.find(": ", what.find("column"));
        // The library counts bytes from 1 and placeOf takes an offset from 0, so byte 5 becomes
        // offset 4; the test keeps a 0 from wrapping.
        result.error = placeOf(text, error.byte > 0 ? error.byte - 1 : 0) + ": " +
                       (reason == std::string::npos ? what : what.substr(reason + 2));
        return result;
    }
    try {
        result.file = readBenchFile(root);
        // Reached just when readBenchFile has returned; after an exception the assignment to
        // result.file has not happened either.
        result.ok = true;
    } catch (const Failure& failure) {
        result.error = failure.message;
    } catch (const json::exception& error) {
        // Covers library errors that the explicit checks above did not turn into a Failure.
        result.error = error.what();
    }
    return result;
}

// Judges by the first byte that is not JSON white space and looks at nothing behind it. A list
// starting with "[" gives false, in line with readBenchFile, which wants an object; empty or blank
// input gives false too.
bool looksLikeJson(std::string_view bytes)
{
    for (char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '{';
    }
    return false;
}
