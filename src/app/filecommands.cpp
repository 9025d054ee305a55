#include "app/filecommands.h"

#include "app/placing.h"
#include "app/program.h"
#include "app/settings.h"
#include "bench/catalogue.h"
#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "files/exportnames.h"
#include "files/filenames.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/iostatus.h"
#include "platform/lineinput.h"
#include "platform/resets.h"
#include "platform/textscreen.h"
#include "ui/extras.h"
#include "ui/format.h"
#include "ui/screen.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace {

std::vector<std::string> theBenchFileNames;

// The file of the last load that skipped records: writing over it asks first, since the
// records the bench does not hold would be gone.
struct PartialLoad {
    bool active = false;
    FileIdentity identity;
    std::size_t skipped = 0;
};
PartialLoad thePartialLoad;
std::size_t theSkippedRecords = 0;  // by the last loadBench

// The file whose contents the saved state is: the one last read whole or written. Once the
// program removes or replaces it otherwise, no file holds that state any more.
std::optional<FileIdentity> theSavedFile;

// Overlapping records of a load shown one by one; the rest get one summary notice.
constexpr std::size_t overlapNotices = 3;

// The side area's file table: columns of names over rows 2 ... 20, the rows above the
// message area (which covers the side area's lower left corner); row 1 tells when more
// files exist than the table shows.
constexpr int firstListRow = 2;
constexpr int listRows = 19;
constexpr int listColumnWidth = 9;
constexpr int listColumns = 4;
constexpr int listSlots = listRows * listColumns;

void put(int colour, std::string_view cp437Text)
{
    setTextColour(colour);
    writeText(cp437Text);
}

std::string faultText(HeaderFault fault)
{
    switch (fault) {
    case HeaderFault::TooShort: return cp437("Dateikopf unvollständig");
    case HeaderFault::LightSource: return cp437("Position der Lichtquelle ungültig");
    case HeaderFault::YScale: return cp437("y-Maßstab ungültig");
    case HeaderFault::Margins: return cp437("Ränder ungültig");
    case HeaderFault::Direction: return cp437("Laufrichtung ungültig");
    case HeaderFault::VectorCount: return cp437("Anzahl der Vektoren ungültig");
    case HeaderFault::VectorsMissing: return cp437("Vektoren unvollständig");
    case HeaderFault::VectorValue: return cp437("Vektoren ungültig");
    case HeaderFault::None: break;
    }
    return {};
}

// A short reason for a failed write or deletion, or nothing when there is no better word.
std::string errorText(int error)
{
    switch (error) {
    case ENOSPC: case EFBIG: case EDQUOT: return cp437("Kein Platz auf dem Datenträger.");
    case EACCES: case EPERM: case EROFS: return "Keine Berechtigung.";
    case ENOENT: return "Nicht vorhanden.";
    case ENOTDIR: return "Verzeichnis nicht vorhanden.";
    case EISDIR: return "Der Name ist ein Verzeichnis.";
    default: return {};
    }
}

// The notice of a refused overlapping record, in the words of the insertion, which a key cuts short.
void reportRefusedRecord(std::string_view name)
{
    messageWindow();
    setTextColour(Colour::LightCyan);
    writeLine(cp437("Überschneidung: "));
    writeText(withoutControlBytes(name) + " wurde nicht eingebaut");
    pauseUnlessKey(noticePauseMs);
    messageWindow();
    setTextColour(Colour::Yellow);
}

void reportFurtherOverlaps(std::size_t count)
{
    messageWindow();
    setTextColour(Colour::LightCyan);
    writeLine(cp437("... und ") + std::to_string(count) + cp437(" weitere Elemente überschneiden sich:"));
    writeText("nicht eingebaut");
    pauseUnlessKey(noticePauseMs);
    messageWindow();
    setTextColour(Colour::Yellow);
}

// An element that the dialogs would not give: of no known kind, or of negative thickness or
// diameter. It is kept, and the load says how many there were.
bool unusual(const Element& e) { return !kindInfo(e.kind) || e.thickness < 0 || e.halfAperture < 0; }

void stopForMemory()
{
    fullScreenWindow();
    gotoXY(1, 1);
    put(Colour::White, cp437("Kein Platz für weitere Elemente: Lesen abgebrochen!"));
    writeLine();
    setTextColour(Colour::Yellow);
    pressAnyKey();
    messageWindow();
}

// The host path of the file that a typed name means: the directories as typed (found as they
// are on disk, else ignoring case), then the bench file there that the name means (see
// chooseBenchFile), else the normalised name, which the file operations look up themselves.
std::string pathOfTypedName(std::string_view typed, std::string_view normalised)
{
    std::string directory = hostPath(directoryPart(typed));
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    std::string file = hostPath(filePart(normalised));
    if (!directory.empty()) {
        std::optional<std::string> found = findPathIgnoringCase(directory);
        if (!found)
            return directory + "/" + file;
        directory = *found;
    }
    std::vector<std::string> entries = listBenchFileEntries(directory);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const std::string& entry : entries)
        names.push_back(cp437(entry));
    if (std::optional<std::size_t> chosen = chooseBenchFile(filePart(typed), names))
        file = entries[*chosen];
    if (directory.empty())
        return file;
    return directory.back() == '/' ? directory + file : directory + "/" + file;
}

struct EnteredName {
    std::string name;  // normalised, CP437: what the messages show
    std::string path;  // the host path of the file it means
};

// The name entry of the three file commands: the list of bench files, the prompt, the name.
// Returns the name, or nothing when the command ends here (empty input, or a name with a
// drive letter, which is refused with a message).
std::optional<EnteredName> enterBenchFileName(std::string_view prompt)
{
    showBenchFiles();
    put(Colour::LightRed, cp437(prompt));
    setTextColour(Colour::Yellow);
    std::string typed = readLine(static_cast<int>(maxBenchFileNameLength));
    if (typed.empty()) {
        showElementList();
        return std::nullopt;
    }
    messageWindow();
    std::string name = normalizeBenchFileName(typed);
    if (hasDriveLetter(name)) {
        put(Colour::LightCyan, cp437("Keine Laufwerksangabe möglich: ") + name);
        setTextColour(Colour::Yellow);
        pauseMilliseconds(noticePauseMs);
        showElementList();
        return std::nullopt;
    }
    return EnteredName{name, pathOfTypedName(typed, name)};
}

// Before writing over the file of the last partial load: asks, true to go on.
bool mayReplace(const EnteredName& entered)
{
    const std::optional<FileIdentity> existing = fileIdentity(entered.path);
    if (!thePartialLoad.active || existing != thePartialLoad.identity) {
        if (!existing || !extraOn(Extra::Confirmations))
            return true;
        const bool yes = confirmedWhenAsking("Datei " + entered.name + cp437(" überschreiben? j/n "));
        messageWindow();
        return yes;
    }
    put(Colour::LightCyan, "Datei " + entered.name + cp437(" wurde unvollständig gelesen,"));
    writeLine();
    writeText(std::to_string(thePartialLoad.skipped) + cp437(" Elemente fehlen. Überschreiben? j/n "));
    bool yes = askYesNo();
    messageWindow();
    setTextColour(Colour::Yellow);
    return yes;
}

// One load of element records in file order. While every record lies behind the last one
// linked (the order the writer stores), each is linked as it comes, without a search. From the
// first one that does not, the rest are collected and placed together at the end (linkTogether:
// in position order, when none of them is refused for its place, which is then exactly what
// linking them one by one in file order gives); else one by one in file order, with the notices
// of the refused ones.
struct Load {
    std::size_t damaged = 0, overlapping = 0, unread = 0, kept = 0;
    bool outOfMemory = false;  // the rest of the file is not read
    bool inOrder = true;
    double lastPosition = 0.0; // of the last element linked while inOrder
    std::size_t expected = 0;  // records in the file, when known
    std::size_t taken = 0;     // records decoded so far
    std::vector<WaitingElement> later;  // in file order until placed
    std::size_t keptLater = 0;  // the unusual ones among them
    Load() = default;
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;
    // A notice's key wait may end the program in the middle of a load: what was not placed
    // yet is given back then.
    ~Load()
    {
        endOfExpectedRecords();
        for (const WaitingElement& w : later)
            releaseElementRecord(w.element);
    }
};

// The longest header: the 48 bytes and twenty vectors.
constexpr std::size_t longestHeader = benchHeaderSize + vectorRecordSize * maxVectors;
constexpr std::size_t readBlockSize = std::size_t{1} << 20;

// The header and the vectors of a file (its first bytes, at least longestHeader of them when
// the file is that long) into the scene and the menu rows, and the bench emptied for the
// records behind them at `offset`. A damaged header refuses the file with a message and
// changes nothing (false).
bool startLoad(std::span<const uint8_t> front, std::string_view fileName, std::size_t& offset)
{
    theSkippedRecords = 0;
    offset = 0;
    if (!front.empty()) {
        DecodedHeader header = decodeBenchHeader(front);
        if (header.fault != HeaderFault::None) {
            messageWindow();
            put(Colour::LightCyan, "Datei " + std::string(fileName) + " unbrauchbar:");
            writeLine();
            writeText(faultText(header.fault) + cp437(", nichts geändert."));
            setTextColour(Colour::Yellow);
            return false;
        }
        const SceneSettings sceneBefore = scene();
        const VectorTable vectorsBefore = initialVectors();
        const int countBefore = vectorCount();
        // The header was checked by the scene's own rules: every setter takes its value.
        const SceneSettings& h = header.settings;
        setLightSourcePosition(h.lightSourcePosition);
        setLightDirection(h.lightDirection);
        [[maybe_unused]] const bool yScaleTaken = setYScale(h.yScale);
        [[maybe_unused]] const MarginSpan span = setMargins(h.leftMargin, h.rightMargin);
        assert(yScaleTaken && span == MarginSpan::Usable);
        for (int k = 0; k < header.vectorCount; ++k)
            setInitialVector(k, header.vectors[k]);
        setVectorCount(header.vectorCount);
        recordSceneChange(sceneBefore, {});
        recordVectorsChange(vectorsBefore, countBefore, {});
        writeMenuValue(MenuValue::LightSource);
        writeMenuValue(MenuValue::YScale);
        writeMenuValue(MenuValue::LeftMargin);
        writeMenuValue(MenuValue::RightMargin);
        showLightDirection();
        offset = header.elementsOffset;
    }
    recordBenchReplaced(takeAllElements(), {});
    return true;
}

void stopLoadForMemory(Load& load)
{
    if (!load.outOfMemory)
        stopForMemory();
    load.outOfMemory = true;
}

// Links one decoded record as the placing of a new element does, silently; an overlap is
// counted (the first few with a notice) and the record released.
void linkRecord(Load& load, Element* element)
{
    if (linkBehindLast(element)) {
        load.kept += unusual(*element);
        return;
    }
    if (!placementHasRoom()) {
        releaseElementRecord(element);
        stopLoadForMemory(load);
        ++load.unread;
    } else if (!insertElement(element, Placing::New, Report::Silent)) {
        // Released before the notice, whose wait may end the program.
        const std::string name = element->name;
        releaseElementRecord(element);
        if (++load.overlapping <= overlapNotices)
            reportRefusedRecord(name);
    } else if (unusual(*element)) {
        ++load.kept;
    }
}

void takeRecord(Load& load, std::span<const uint8_t, elementRecordSize> record)
{
    if (load.outOfMemory) {
        ++load.unread;
        return;
    }
    // Decoded where it is cheap to write, then copied into its record in one piece. A damaged
    // record takes a record too and gives it back, so that a load that meets the memory's end
    // at a damaged record counts it as not read, as any other.
    ++load.taken;
    Element decoded;
    const bool usable = decodeElementRecord(record, decoded);
    Element* element = newElementRecord(decoded);
    if (!element) {
        stopLoadForMemory(load);
        ++load.unread;
        return;
    }
    if (!usable) {
        releaseElementRecord(element);
        ++load.damaged;
        return;
    }
    if (load.inOrder && (elementCount() == 0 || element->position > load.lastPosition)) {
        const double position = element->position;
        const std::size_t before = elementCount();
        linkRecord(load, element);
        if (elementCount() > before)
            load.lastPosition = position;
        return;
    }
    if (load.inOrder) {
        // From here on every record may be out of order: room for the rest of the file is made
        // at once (memory not touched until used) instead of growing the table by copies.
        load.inOrder = false;
        if (load.expected > load.taken) {
            try {
                load.later.reserve(load.expected - load.taken + 1);
            } catch (const std::bad_alloc&) {
                // It grows as it goes.
            }
        }
    }
    try {
        load.later.push_back(WaitingElement{element->position, element});
        load.keptLater += unusual(*element);
    } catch (const std::bad_alloc&) {
        releaseElementRecord(element);
        stopLoadForMemory(load);
        ++load.unread;
    }
}

// Places the collected records (see Load).
void placeCollected(Load& load)
{
    if (load.later.empty())
        return;
    const Together outcome = linkTogether(load.later);
    if (outcome == Together::OneByOne) {
        // Each record leaves `later` as it is linked, so that `later` holds only what it still owns.
        for (WaitingElement& w : load.later)
            linkRecord(load, std::exchange(w.element, nullptr));
        load.later = {};
        return;
    }
    load.kept += load.keptLater;
    if (outcome == Together::Partly) {
        // The rest does not fit into memory: given back before the notice, whose wait may end
        // the program.
        for (WaitingElement& w : load.later) {
            load.kept -= unusual(*w.element);
            releaseElementRecord(std::exchange(w.element, nullptr));
            ++load.unread;
        }
        stopLoadForMemory(load);
    }
    load.later = {};
}

// Counts the rest, shows the notices of what the load left out, and what it kept that no
// dialog would make (at most the three rows below the file's name).
void finishLoad(Load& load, std::string_view fileName, bool shortLastRecord)
{
    placeCollected(load);
    if (shortLastRecord)
        ++(load.outOfMemory ? load.unread : load.damaged);  // a last record shorter than 138 bytes
    if (load.overlapping > overlapNotices)
        reportFurtherOverlaps(load.overlapping - overlapNotices);
    theSkippedRecords = load.damaged + load.overlapping + load.unread;
    std::vector<std::string> lines;
    if (load.damaged > 0)
        lines.push_back(cp437("Beschädigte Elementdaten übergangen: ") + std::to_string(load.damaged));
    if (load.overlapping > 0)
        lines.push_back(cp437("Überschneidende Elemente übergangen: ") + std::to_string(load.overlapping));
    if (load.unread > 0)
        lines.push_back("Nicht gelesene Elemente: " + std::to_string(load.unread));
    if (load.kept > 0 && lines.size() < 3)
        lines.push_back(cp437("Unbekannte Art/negative Maße übernommen: ") + std::to_string(load.kept));
    if (!lines.empty()) {
        messageWindow();
        put(Colour::LightCyan, "Datei " + std::string(fileName) + ":");
        for (const std::string& line : lines) {
            writeLine();
            writeText(line);
        }
        setTextColour(Colour::Yellow);
    }
}

// Reads an open bench file block by block through one buffer and loads it as loadBench does;
// "Lesen von NAME" is shown once its first bytes are read. A record that spans two blocks is
// put together in the buffer's front.
FileLoad readOpenBenchFile(FileReader& reader, std::string_view fileName)
{
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(readBlockSize);
    } catch (const std::bad_alloc&) {
        return FileLoad::NoMemory;
    }
    std::size_t used = 0;
    bool atEnd = false;
    while (used < longestHeader && !atEnd) {
        std::ptrdiff_t got = readFileBlock(reader, std::span(buffer).subspan(used));
        if (got < 0)
            return FileLoad::Unreadable;
        atEnd = got == 0;
        used += static_cast<std::size_t>(got);
    }
    put(Colour::LightCyan, "Lesen von " + std::string(fileName));
    writeLine();
    setTextColour(Colour::Yellow);
    fullScreenWindow();
    std::size_t offset = 0;
    if (!startLoad(std::span(buffer).first(used), fileName, offset))
        return FileLoad::Refused;
    Load load;
    if (reader.size > offset) {
        load.expected = static_cast<std::size_t>((reader.size - offset) / elementRecordSize);
        expectElementRecords(load.expected);
    }
    uint64_t consumed = 0;  // bytes of the file in front of the buffer
    for (;;) {
        for (; used - offset >= elementRecordSize; offset += elementRecordSize)
            takeRecord(load, std::span(buffer).subspan(offset).first<elementRecordSize>());
        if (atEnd || load.outOfMemory)
            break;
        const std::size_t rest = used - offset;
        std::memmove(buffer.data(), buffer.data() + offset, rest);
        consumed += offset;
        offset = 0;
        used = rest;
        std::ptrdiff_t got = readFileBlock(reader, std::span(buffer).subspan(used));
        if (got < 0) {
            // The records not read yet are counted as such: the bench holds what came before.
            takeIoStatus();
            const uint64_t left = reader.size > consumed ? reader.size - consumed : used;
            load.unread += static_cast<std::size_t>((left + elementRecordSize - 1) / elementRecordSize);
            used = 0;
            break;
        }
        atEnd = got == 0;
        used += static_cast<std::size_t>(got);
    }
    if (load.outOfMemory) {
        // The rest of the file is counted, not read.
        const uint64_t left = reader.size > consumed + offset ? reader.size - consumed - offset : 0;
        load.unread += static_cast<std::size_t>((left + elementRecordSize - 1) / elementRecordSize);
        used = offset;
    }
    endOfExpectedRecords();
    finishLoad(load, fileName, used > offset);
    return FileLoad::Loaded;
}
// What every read of a bench file ends with. A file that was taken names the bench for the
// exports; read whole, it holds what the bench holds. Read in part it does not: the bench stays
// unsaved work (the close asks, the recovery copy keeps it, F5 takes the read back) and writing
// over the file asks first. A file not taken changes none of it. Then the notice pause and the
// element list.
void finishRead(bool taken, std::string_view name, const FileIdentity& identity)
{
    if (taken) {
        rememberBenchFileName(name);
        if (theSkippedRecords > 0) {
            thePartialLoad = PartialLoad{true, identity, theSkippedRecords};
        } else {
            markSaved();
            theSavedFile = identity == FileIdentity{} ? std::nullopt : std::optional(identity);
            if (thePartialLoad.identity == identity)
                thePartialLoad = {};
        }
    }
    pauseMilliseconds(noticePauseMs);
    showElementList();
}

const ResetRegistration registration{ResetLayer::App, "filecommands", resetFileCommands};

} // namespace

void clearBench(Clearing how)
{
    const bool ask = how == Clearing::Ask;
    bool yes = true;
    if (ask) {
        setTextColour(Colour::LightCyan);
        writeLine(cp437("Soll die optische Bank wirklich gelöscht werden? j/n "));
        yes = askYesNo();
        messageWindow();
    }
    if (yes) {
        if (Element* taken = takeAllElements())
            recordBenchReplaced(taken, cp437("optische Bank gelöscht"));
        if (ask) {
            writeText(cp437("optische Bank gelöscht"));
            pauseMilliseconds(noticePauseMs);
            showElementList();
        }
    } else {
        writeText(cp437("optische Bank nicht gelöscht"));
    }
    if (ask) {
        setTextColour(Colour::Yellow);
        pauseMilliseconds(noticePauseMs);
    }
}

void listBenchFiles()
{
    theBenchFileNames.clear();
    for (const std::string& entry : listBenchFileEntries())
        theBenchFileNames.push_back(listedBenchFileName(cp437(entry)));
}

const std::vector<std::string>& benchFileNames() { return theBenchFileNames; }

int benchFileCount() { return static_cast<int>(theBenchFileNames.size()); }

void showBenchFiles()
{
    listBenchFiles();
    listWindow();
    clearScreen();
    setTextColour(Colour::White);
    gotoXY(1, firstListRow);
    int count = benchFileCount();
    if (count == 0) {
        writeLine("Keine Dateien");
        writeText("vorhanden");
    }
    if (count > listSlots) {
        gotoXY(1, 1);
        writeText("Die ersten " + std::to_string(listSlots) + " von " + std::to_string(count)
                  + " Dateien:");
    }
    for (int i = 0; i < count && i < listSlots; ++i) {
        gotoXY(1 + (i / listRows) * listColumnWidth, firstListRow + i % listRows);
        writeText(theBenchFileNames[i]);
    }
    setTextColour(Colour::Yellow);
    messageWindow();
}

bool storeBench(std::string_view path)
{
    std::vector<uint8_t> bytes = encodeCurrentBench();
    return writeFileSafely(path, bytes);
}

bool loadBench(std::span<const uint8_t> file, std::string_view fileName)
{
    // The whole read is one step: the scene, the vectors and the bench it replaces.
    beginStep("Datei " + std::string(fileName) + " gelesen");
    std::size_t offset = 0;
    const bool started = startLoad(file, fileName, offset);
    if (started) {
        Load load;
        for (; file.size() - offset >= elementRecordSize; offset += elementRecordSize)
            takeRecord(load, file.subspan(offset).first<elementRecordSize>());
        finishLoad(load, fileName, offset < file.size());
    }
    endStep();
    return started;
}

std::size_t skippedRecords() { return theSkippedRecords; }

std::optional<FileIdentity> savedBenchFile() { return theSavedFile; }

void benchFileGone(const std::optional<FileIdentity>& file)
{
    if (!file || file != theSavedFile)
        return;
    markUnsaved();
    theSavedFile.reset();
}

FileLoad loadBenchFile(std::string_view path, std::string_view fileName, FileIdentity* identity)
{
    FileReader reader = openFileForReading(path);
    if (reader.descriptor < 0)
        return FileLoad::Missing;
    if (identity)
        *identity = reader.identity;
    beginStep("Datei " + std::string(fileName) + " gelesen");  // one step, as loadBench
    FileLoad outcome = readOpenBenchFile(reader, fileName);
    endStep();
    closeFileReader(reader);
    return outcome;
}

void readBench()
{
    std::optional<EnteredName> entered = enterBenchFileName("Von welcher Datei soll gelesen werden: ");
    if (!entered)
        return;
    const std::string& name = entered->name;
    if (unsavedChanges() && extraOn(Extra::Confirmations)) {
        const bool yes = confirmedWhenAsking(cp437("Ungesicherte Änderungen verwerfen? j/n "));
        messageWindow();
        if (!yes) {
            put(Colour::LightCyan, "Datei " + name + " nicht gelesen!");
            setTextColour(Colour::Yellow);
            pauseMilliseconds(noticePauseMs);
            showElementList();
            return;
        }
    }
    FileIdentity identity;
    FileLoad outcome = loadBenchFile(entered->path, name, &identity);
    if (outcome == FileLoad::Missing || outcome == FileLoad::Unreadable || outcome == FileLoad::NoMemory) {
        put(Colour::LightCyan, "Datei " + name + (outcome == FileLoad::Missing ? " nicht vorhanden!" : " nicht lesbar!"));
        if (outcome == FileLoad::NoMemory) {
            writeLine();
            writeText(cp437("Kein Platz im Arbeitsspeicher."));
        }
        setTextColour(Colour::Yellow);
    }
    finishRead(outcome == FileLoad::Loaded, name, identity);
}

void readBenchContents(std::span<const uint8_t> file, std::string_view name, const FileIdentity& identity)
{
    messageWindow();
    put(Colour::LightCyan, "Lesen von " + std::string(name));
    writeLine();
    setTextColour(Colour::Yellow);
    fullScreenWindow();
    finishRead(loadBench(file, name), name, identity);
}

void writeBench()
{
    std::optional<EnteredName> entered = enterBenchFileName("Auf welche Datei soll geschrieben werden: ");
    if (!entered)
        return;
    const std::string& name = entered->name;
    if (!mayReplace(*entered)) {
        put(Colour::LightCyan, "Datei " + name + " nicht geschrieben!");
        setTextColour(Colour::Yellow);
        pauseMilliseconds(noticePauseMs);
        showElementList();
        return;
    }
    put(Colour::LightCyan, "Schreiben auf " + name);
    setTextColour(Colour::Yellow);
    std::optional<FileIdentity> replaced = fileIdentity(entered->path);
    bool written = storeBench(entered->path);
    int error = takeIoStatus();
    if (written) {
        markSaved();
        theSavedFile = fileIdentity(entered->path);
    }
    if (written && replaced && thePartialLoad.identity == *replaced)
        thePartialLoad = {};  // the file now holds what the bench holds
    if (written)
        rememberBenchFileName(name);
    if (!written) {
        writeLine();
        put(Colour::LightCyan, "Datei " + name + " nicht geschrieben!");
        std::string reason = errorText(error);
        if (!reason.empty()) {
            writeLine();
            writeText(reason);
        }
        setTextColour(Colour::Yellow);
    }
    pauseMilliseconds(noticePauseMs);
    showElementList();
}

void deleteBenchFile()
{
    std::optional<EnteredName> entered = enterBenchFileName("Welche Datei soll gelöscht werden: ");
    if (!entered)
        return;
    const std::string& name = entered->name;
    std::optional<FileIdentity> identity = fileIdentity(entered->path);
    if (identity && !confirmedWhenAsking("Datei " + name + cp437(" wirklich löschen? j/n "))) {
        messageWindow();
        put(Colour::LightCyan, "Datei " + name + cp437(" nicht gelöscht!"));
        setTextColour(Colour::Yellow);
        pauseMilliseconds(noticePauseMs);
        showElementList();
        return;
    }
    bool deleted = deleteFile(entered->path);
    int error = takeIoStatus();
    if (deleted && identity && thePartialLoad.identity == *identity)
        thePartialLoad = {};
    if (deleted)
        benchFileGone(identity);
    showBenchFiles();
    if (deleted) {
        put(Colour::LightRed, name + cp437(" gelöscht"));
        writeLine();
    } else {
        put(Colour::LightCyan, "Datei " + name + cp437(" nicht gelöscht!"));
        writeLine();
        writeText(errorText(error));
    }
    setTextColour(Colour::Yellow);
    pauseMilliseconds(noticePauseMs);
    showElementList();
}

void resetFileCommands()
{
    theBenchFileNames.clear();
    thePartialLoad = {};
    theSkippedRecords = 0;
    theSavedFile.reset();
}
