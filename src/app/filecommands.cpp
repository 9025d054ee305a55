#include "app/filecommands.h"

#include "app/placing.h"
#include "app/program.h"
#include "app/settings.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "files/filenames.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/iostatus.h"
#include "platform/textscreen.h"
#include "ui/format.h"
#include "ui/screen.h"

#include <cassert>
#include <cerrno>
#include <optional>

namespace {

std::vector<std::string> theBenchFileNames;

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

// The name entry of the three file commands: the list of bench files, the prompt, the name.
// Returns the normalised name, or nothing when the command ends here (empty input, or a
// name with a drive letter, which is refused with a message).
std::optional<std::string> enterBenchFileName(std::string_view prompt)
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
    return name;
}

} // namespace

void clearBench(bool ask)
{
    bool yes = true;
    if (ask) {
        setTextColour(Colour::LightCyan);
        writeLine(cp437("Soll die optische Bank wirklich gelöscht werden? j/n "));
        yes = askYesNo();
        messageWindow();
    }
    if (yes) {
        releaseAllElements();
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

bool storeBench(std::string_view fileName)
{
    std::vector<uint8_t> bytes = encodeCurrentBench();
    return writeFileSafely(fileName, bytes);
}

bool loadBench(std::span<const uint8_t> file, std::string_view fileName)
{
    std::size_t offset = 0;
    if (!file.empty()) {
        DecodedHeader header = decodeBenchHeader(file);
        if (header.fault != HeaderFault::None) {
            messageWindow();
            put(Colour::LightCyan, "Datei " + std::string(fileName) + " unbrauchbar:");
            writeLine();
            writeText(faultText(header.fault) + cp437(", nichts geändert."));
            setTextColour(Colour::Yellow);
            return false;
        }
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
        writeMenuValue(MenuValue::LightSource);
        writeMenuValue(MenuValue::YScale);
        writeMenuValue(MenuValue::LeftMargin);
        writeMenuValue(MenuValue::RightMargin);
        showLightDirection(false);
        offset = header.elementsOffset;
    }
    clearBench(false);

    std::size_t damaged = 0;
    bool stopped = false;
    while (file.size() - offset >= elementRecordSize) {
        Element* element = elementMemoryAvailable() ? newElementRecord() : nullptr;
        if (!element) {
            stopForMemory();
            stopped = true;
            break;
        }
        if (!decodeElementRecord(file.subspan(offset).first<elementRecordSize>(), *element)) {
            releaseElementRecord(element);
            ++damaged;
        } else if (!insertElement(element, Placing::New, Report::Shown)) {
            releaseElementRecord(element);
        }
        offset += elementRecordSize;
    }
    if (!stopped && offset < file.size())
        ++damaged;  // a last record shorter than 138 bytes
    if (damaged > 0) {
        messageWindow();
        put(Colour::LightCyan, "Datei " + std::string(fileName) + ":");
        writeLine();
        writeText(cp437("Beschädigte Elementdaten übergangen: ") + std::to_string(damaged));
        setTextColour(Colour::Yellow);
    }
    return true;
}

void readBench()
{
    std::optional<std::string> name = enterBenchFileName("Von welcher Datei soll gelesen werden: ");
    if (!name)
        return;
    FileContents file = readWholeFile(*name);
    if (!ioSucceeded()) {
        put(Colour::LightCyan, "Datei " + *name + (file.opened ? " nicht lesbar!" : " nicht vorhanden!"));
        setTextColour(Colour::Yellow);
    } else {
        put(Colour::LightCyan, "Lesen von " + *name);
        writeLine();
        setTextColour(Colour::Yellow);
        fullScreenWindow();
        loadBench(file.bytes, *name);
    }
    pauseMilliseconds(noticePauseMs);
    showElementList();
}

void writeBench()
{
    std::optional<std::string> name = enterBenchFileName("Auf welche Datei soll geschrieben werden: ");
    if (!name)
        return;
    put(Colour::LightCyan, "Schreiben auf " + *name);
    setTextColour(Colour::Yellow);
    bool written = storeBench(*name);
    int error = takeIoStatus();
    if (!written) {
        writeLine();
        put(Colour::LightCyan, "Datei " + *name + " nicht geschrieben!");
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
    std::optional<std::string> name = enterBenchFileName("Welche Datei soll gelöscht werden: ");
    if (!name)
        return;
    bool deleted = deleteFile(*name);
    int error = takeIoStatus();
    showBenchFiles();
    if (deleted) {
        put(Colour::LightRed, *name + cp437(" gelöscht"));
        writeLine();
    } else {
        put(Colour::LightCyan, "Datei " + *name + cp437(" nicht gelöscht!"));
        writeLine();
        writeText(errorText(error));
    }
    setTextColour(Colour::Yellow);
    pauseMilliseconds(noticePauseMs);
    showElementList();
}

void resetFileCommands() { theBenchFileNames.clear(); }
