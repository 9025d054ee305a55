/*
 * Shows the switchable settings as a menu and keeps them, with the Gaussian beam's settings, in a
 * text file. The entries table ties each setting to its row, its label and its key, and drawing,
 * toggling, saving and loading all run over it. A toggle changes the setting, rewrites its state
 * on the page and saves the whole file at once. Loading first resets everything and then applies
 * the file line by line, counting the lines it cannot use.
 */
#include "app/extraspage.h"

#include "app/help.h"
#include "bench/gaussbeam.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/filesystem.h"
#include "platform/iostatus.h"
#include "platform/textscreen.h"
#include "ui/extras.h"
#include "ui/screen.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int firstRow = 3;
constexpr int lastRow = firstRow + static_cast<int>(extraCount);  // "Hauptmenü", also chosen by Esc
constexpr int valueColumn = 34;
constexpr int helpTopicExtras = 3;

struct ExtraEntry {
    Extra extra;
    const char* text;  // UTF-8
    const char* key;   // in the configuration file
};

// The position gives the screen row, firstRow plus index. The keys stand in users' files: after a
// key is renamed, lines with the old one are skipped and the setting stays at its reset state.
constexpr ExtraEntry entries[extraCount] = {
    {Extra::EntryReplacesDefault, "Eingabe ersetzt die Vorgabe", "eingabe-ersetzt-vorgabe"},
    {Extra::Confirmations, "Rückfragen", "rueckfragen"},
    {Extra::MousePoints, "Maus zeigt", "maus-zeigt"},
    {Extra::RaysToEdge, "Strahlen bis zum Bildrand", "strahlen-bis-bildrand"},
    {Extra::ClearCursor, "Deutlicher Cursor", "deutlicher-cursor"},
};

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The '\r' goes too, so a file with CR LF line ends reads the same.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Only these lower-case words and digits count; anything else gives nothing, which lets the caller
// tell a damaged value from "nein".
std::optional<bool> valueOf(std::string_view text)
{
    if (text == "ja" || text == "an" || text == "1")
        return true;
    if (text == "nein" || text == "aus" || text == "0")
        return false;
    return std::nullopt;
}

// The Gaussian beam's settings (main-menu F4) share the file; a line is written only for a value
// that differs from its value at program start.
constexpr const char* wavelengthKey = "gauss-wellenlaenge";
constexpr const char* waistRadiusKey = "gauss-taille";
constexpr const char* waistDistanceKey = "gauss-abstand";
constexpr const char* eigenmodeKey = "gauss-eigenmode";

// The shortest text that reads back as the same double.
std::string exactNumber(double value)
{
    // The longest shortest form of a double has 24 characters, so 32 are enough. to_chars writes
    // no closing zero, hence the length from end.ptr.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string gaussBeamLines()
{
    const GaussBeamSettings& s = gaussBeamSettings();
    // A fresh object carries the values at program start. Comparing exactly is right here, because
    // exactNumber gives back the same double on reading.
    const GaussBeamSettings start;
    std::string text;
    if (s.wavelength != start.wavelength)
        text += std::string(wavelengthKey) + " = " + exactNumber(s.wavelength) + "\n";
    if (s.waistRadius != start.waistRadius)
        text += std::string(waistRadiusKey) + " = " + exactNumber(s.waistRadius) + "\n";
    if (s.waistDistance != start.waistDistance)
        text += std::string(waistDistanceKey) + " = " + exactNumber(s.waistDistance) + "\n";
    if (s.eigenmode != start.eigenmode)
        text += std::string(eigenmodeKey) + " = " + (s.eigenmode ? "ja" : "nein") + "\n";
    return text;
}

// Takes one line of the beam's settings; false when the key is not one of them or the setters
// refuse the value.
bool takeGaussBeamLine(std::string_view key, std::string_view value)
{
    // Works on a copy of the current settings with one field changed, so each line adds to those
    // before it and the setter sees the whole set.
    GaussBeamSettings s = gaussBeamSettings();
    if (key == eigenmodeKey) {
        const std::optional<bool> on = valueOf(value);
        if (!on)
            return false;
        s.eigenmode = *on;
    } else {
        // The number is read before the key is known. "rueckfragen = ja" therefore ends here,
        // while "rueckfragen = 1" goes on to the last else; both return false and are left to the
        // entries table.
        const std::optional<double> number = convertReal(value);
        if (!number)
            return false;
        if (key == wavelengthKey)
            s.wavelength = *number;
        else if (key == waistRadiusKey)
            s.waistRadius = *number;
        else if (key == waistDistanceKey)
            s.waistDistance = *number;
        else
            return false;
    }
    return setGaussBeamSettings(s);
}

void writeValue(std::size_t index)
{
    fullScreenWindow();
    gotoXY(valueColumn, firstRow + static_cast<int>(index));
    setTextColour(Colour::Yellow);
    // The blank after "an" covers the last letter of an "aus" written there before.
    writeText(extraOn(entries[index].extra) ? "an " : "aus");
}

void drawExtrasPage()
{
    fullScreenWindow();
    setTextColour(Colour::Yellow);
    clearScreen();
    writeLine("Extras");
    writeLine();
    for (const ExtraEntry& entry : entries)
        writeLine(cp437("  " + std::string(entry.text)));
    writeLine(cp437("  Hauptmenü"));
    for (std::size_t i = 0; i < extraCount; ++i)
        writeValue(i);
}

// A notice in the message area for the notice pause.
void notice(const std::string& text)
{
    messageWindow();
    setTextColour(Colour::LightCyan);
    writeText(text);
    pauseMilliseconds(noticePauseMs);
    setTextColour(Colour::Yellow);
}

} // namespace

void showExtrasPage()
{
    int16_t row = firstRow;
    // The outer loop draws the page, the inner one handles choices on it. The break after help
    // leaves only the inner loop, so the page is drawn anew with row unchanged.
    for (;;) {
        drawExtrasPage();
        for (;;) {
            const MenuChoice selected = menuSelect(firstRow, lastRow, row, EscLabel::MainMenu);
            if (selected.helpWanted) {
                showHelp(helpTopicExtras, static_cast<int16_t>(selected.choice));
                break;
            }
            // Must come before the index is formed: the last row would give an index one past the
            // end of entries.
            if (row == lastRow)
                return;
            const std::size_t index = static_cast<std::size_t>(row - firstRow);
            setExtra(entries[index].extra, !extraOn(entries[index].extra));
            writeValue(index);
            // The setting is already switched and stays so for this run even when saving fails.
            if (!saveExtras())
                notice(cp437("Einstellungen nicht gespeichert: brelux.conf nicht schreibbar!"));
        }
    }
}

std::optional<std::string> extrasConfigPath() { return xdgProgramFile("XDG_CONFIG_HOME", ".config", "brelux.conf"); }

std::string loadExtras()
{
    // Both groups go back to their start values first, so a missing file or key leaves those and
    // not what was set before.
    resetExtras();
    resetGaussBeamSettings();
    const std::optional<std::string> path = extrasConfigPath();
    if (!path)
        return {};
    const FileContents file = readWholeFile(*path);
    // The status is taken and dropped; file.opened alone decides, and a missing file is no error.
    takeIoStatus();
    if (!file.opened)
        return {};
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    std::size_t lineNumber = 0, skipped = 0, firstSkipped = 0;
    // Lines are cut at '\n'. A last line without one runs to the end of the text, and start then
    // lies past the size and ends the loop.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank and comment lines are passed over, so the number in the notice
        // matches what an editor shows.
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        bool taken = false;
        if (equals != std::string_view::npos) {
            const std::string_view key = trimmed(line.substr(0, equals));
            const std::string_view valueText = trimmed(line.substr(equals + 1));
            const std::optional<bool> value = valueOf(valueText);
            // The line is offered to the beam's settings and to the entries; it counts as taken
            // when either accepts it. When an entry's key appears twice, the later line wins.
            taken = takeGaussBeamLine(key, valueText);
            for (const ExtraEntry& entry : entries) {
                if (value && key == entry.key) {
                    setExtra(entry.extra, *value);
                    taken = true;
                }
            }
        }
        if (!taken && skipped++ == 0)
            firstSkipped = lineNumber;
    }
    if (skipped == 0)
        return {};
    if (skipped == 1)
        return cp437("brelux.conf: Zeile ") + std::to_string(firstSkipped) + cp437(" unbrauchbar, übergangen");
    return cp437("brelux.conf: ") + std::to_string(skipped) + cp437(" Zeilen übergangen (ab Zeile ") +
           std::to_string(firstSkipped) + ")";
}

bool saveExtras()
{
    const std::optional<std::string> path = extrasConfigPath();
    if (!path)
        return false;
    std::error_code error;
    // The error is not looked at: without the directory the write below fails and gives the false.
    fs::create_directories(fs::path(*path).parent_path(), error);
    // The file is built anew from the settings in memory, so comments a user added and lines that
    // were not understood are gone after a save.
    std::string text = "# Brelux: die Einstellungen der Seite Extras (ja oder nein)\n";
    for (const ExtraEntry& entry : entries)
        text += std::string(entry.key) + " = " + (extraOn(entry.extra) ? "ja" : "nein") + "\n";
    text += gaussBeamLines();
    const bool written =
        writeFileSafely(*path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // Taken after the result is held in written, so dropping the status does not hide a failed
    // write from the caller.
    takeIoStatus();
    return written;
}
