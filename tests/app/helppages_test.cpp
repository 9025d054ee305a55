// The shipped help pages: every page the program can ask for exists, is clean CP437 text with
// colour codes that fits the 80-column screen and breaks into screen pages of 23 lines, is
// what the page generator makes of its UTF-8 source today, and shows through the help viewer.
#include "app/help.h"

#include "app/commandscript.h"
#include "platform/cp437.h"
#include "platform/textscreen.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path sourceDir = BRELUX_SOURCE_DIR;
const std::string notice = "Keine Informationen vorhanden oder zu wenig Speicherplatz";
const std::string longPrompt = "Weiter mit Tastendruck          Esc: Information beenden                   -->";

struct PageRef {
    int topic;
    int16_t number;
    std::string file;
};

// info0 ... info2, menu1 ... menu19 without 18 ("Informationen" shows info0), neuelm1 ... neuelm12,
// extras1 ... extras6 (the five settings and the Extras page's last row).
std::vector<PageRef> askablePages()
{
    std::vector<PageRef> pages{{0, 0, "info0.txt"}, {0, 1, "info1.txt"}, {0, 2, "info2.txt"}};
    for (int16_t n = 1; n <= 19; ++n)
        if (n != 18)
            pages.push_back({1, n, "menu" + std::to_string(n) + ".txt"});
    for (int16_t n = 1; n <= 12; ++n)
        pages.push_back({2, n, "neuelm" + std::to_string(n) + ".txt"});
    for (int16_t n = 1; n <= 6; ++n)
        pages.push_back({3, n, "extras" + std::to_string(n) + ".txt"});
    return pages;
}

std::set<std::string> txtFiles(const fs::path& dir) { return fileNamesWithExtension(dir, ".txt"); }

// The lines of a page with the colour codes removed, or a description of the first fault:
// a control byte other than CR LF and a colour code, a CR without LF, a colour code that is
// not two digits of a colour 0..15, a line wider than 79 columns, a missing final line end.
struct Scan {
    std::vector<std::string> lines;
    std::string fault;
};

Scan scanPage(const std::string& bytes)
{
    Scan scan;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::string where = " at byte " + std::to_string(i);
        if (c == 27) {
            bool digits = i + 2 < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i + 1])) &&
                          std::isdigit(static_cast<unsigned char>(bytes[i + 2]));
            if (!digits || (bytes[i + 1] - '0') * 10 + (bytes[i + 2] - '0') > 15) {
                scan.fault = "bad colour code" + where;
                return scan;
            }
            i += 2;
        } else if (c == '\r') {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
                scan.fault = "CR without LF" + where;
                return scan;
            }
            ++i;
            if (line.size() > 79) {
                scan.fault = "line " + std::to_string(scan.lines.size() + 1) + " has " + std::to_string(line.size()) + " columns";
                return scan;
            }
            scan.lines.push_back(line);
            line.clear();
        } else if (c < 32 || c == 0x7F || c == 0xFF) {
            scan.fault = "control byte " + std::to_string(c) + where;
            return scan;
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        scan.fault = "no line end after the last line";
    return scan;
}

TEST(HelpPages, GeneratedPagesAreUpToDate)
{
    TemporaryWorkDirectory work;
    const fs::path out = work.path() / "generated";
    std::string command = std::string("\"") + BRELUX_HELPPAGES_TOOL + "\" \"" + (sourceDir / "doc/help").string() +
                          "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(txtFiles(out), txtFiles(sourceDir / "info"));
    for (const std::string& name : txtFiles(out))
        EXPECT_TRUE(readFile(out / name) == readFile(sourceDir / "info" / name))
            << "info/" << name << " differs from doc/help/" << name << ": run the target regenerate";
}

TEST(HelpPages, EveryAskablePageIsCleanCp437)
{
    for (const PageRef& page : askablePages()) {
        SCOPED_TRACE(page.file);
        std::string bytes = readFile(sourceDir / "info" / page.file);
        ASSERT_FALSE(bytes.empty());
        EXPECT_LT(bytes.size(), 32767u);
        Scan scan = scanPage(bytes);
        EXPECT_EQ(scan.fault, "");
        ASSERT_FALSE(scan.lines.empty());
        // A page starts with its heading and ends with text, not with padding.
        EXPECT_NE(scan.lines.front(), "");
        EXPECT_NE(scan.lines.back(), "");
    }
}

// The generator's markup: colour codes, the brace, page breaks filled up to 23 lines, and
// refusals of too wide lines, too long pages and characters without a CP437 form.
TEST(HelpPages, GeneratorMarkupAndRefusals)
{
    TemporaryWorkDirectory work;
    auto generate = [&](const std::string& source, std::string& output) {
        fs::remove_all(work.path() / "src");
        fs::remove_all(work.path() / "out");
        fs::create_directories(work.path() / "src");
        std::ofstream(work.path() / "src" / "page.txt", std::ios::binary) << source;
        std::string command = std::string("\"") + BRELUX_HELPPAGES_TOOL + "\" \"" + (work.path() / "src").string() +
                              "\" \"" + (work.path() / "out").string() + "\" 2>/dev/null";
        int status = std::system(command.c_str());
        output = readFile(work.path() / "out" / "page.txt");
        return status == 0;
    };
    std::string out;
    ASSERT_TRUE(generate("{11}Überschrift {{x}\n{12}F1{14} ß\n", out));
    EXPECT_EQ(out, "\x1b" "11\x9a" "berschrift {x}\r\n\x1b" "12F1\x1b" "14 \xe1\r\n");
    ASSERT_TRUE(generate("a\n{page}\nb\n\n\n", out));
    std::string expected = "a\r\n";
    for (int i = 0; i < 22; ++i)
        expected += "\r\n";
    EXPECT_EQ(out, expected + "b\r\n");

    EXPECT_TRUE(generate(std::string(79, 'x') + "\n", out));
    EXPECT_FALSE(generate(std::string(80, 'x') + "\n", out));
    std::string longPage;
    for (int i = 0; i < 24; ++i)
        longPage += "z\n";
    EXPECT_FALSE(generate(longPage, out));
    EXPECT_FALSE(generate("Δ\n", out));
    EXPECT_FALSE(generate("{16}x\n", out));
    EXPECT_FALSE(generate("a\tb\n", out));
}

// Every page through the viewer: no notice, the first page's heading on row 1, and as many
// screen pages as the file has lines for (23 a page), each turned with a key; the last page
// has the short prompt. No text reaches column 80, so no line wrapped.
TEST(HelpPages, EveryAskablePageShowsThroughTheViewer)
{
    TemporaryWorkDirectory work((sourceDir / "info").string());  // no info/ below the work dir
    for (const PageRef& page : askablePages()) {
        SCOPED_TRACE(page.file);
        Scan scan = scanPage(readFile(sourceDir / "info" / page.file));
        const int screens = static_cast<int>((scan.lines.size() + 22) / 23);
        for (int shown = 1; shown <= screens; ++shown) {
            std::string keys(static_cast<std::size_t>(shown - 1), ' ');
            EXPECT_FALSE(runScriptedCommand([] {}, keys, [&] { showHelp(page.topic, page.number); }));
            ASSERT_NE(screenRow(1), notice);
            if (shown == 1) {
                EXPECT_EQ(screenRow(1), utf8(scan.lines.front()));
            }
            EXPECT_EQ(screenRow(24), "");
            EXPECT_EQ(screenRow(25), shown < screens ? longPrompt : "Weiter mit Tastendruck") << "screen " << shown;
            for (int row = 1; row <= 23; ++row)
                EXPECT_EQ(screenText(row, 80, 80), " ") << "screen " << shown << " row " << row;
            // Each screen shows its 23 lines of the file.
            for (int row = 1; row <= 23; ++row) {
                std::size_t index = static_cast<std::size_t>((shown - 1) * 23 + row - 1);
                std::string expected = index < scan.lines.size() ? utf8(scan.lines[index]) : "";
                while (!expected.empty() && expected.back() == ' ')
                    expected.pop_back();
                EXPECT_EQ(screenRow(row), expected) << "screen " << shown << " row " << row;
            }
        }
        // One more key closes the last screen.
        std::string keys(static_cast<std::size_t>(screens), ' ');
        EXPECT_TRUE(runScriptedCommand([] {}, keys, [&] { showHelp(page.topic, page.number); }));
    }
}

// Tables whose column must line up: each text of a row (UTF-8, as on the screen) starts in the
// same column of its page wherever it occurs.
struct AlignedColumn {
    const char* page;
    std::vector<const char*> texts;
};

TEST(HelpPages, TableColumnsLineUp)
{
    const AlignedColumn tables[] = {
        {"info0.txt", {"alle Elemente entfernen", "Element (nach Nummer) entfernen", "Bankpositionen am",
                       "... und speichern", "nach der Rückfrage mit"}},
        {"menu5.txt", {"Zeile wählen", "Spalte Winkel", "den markierten Wert", "Winkel=; Enter allein",
                       "zurück zum Hauptmenü", "neue Anzahl der Strahlen", "diese Information"}},
        {"menu6.txt", {"wählt das Element", "(\"... gewählt\")", "Esc bricht ab", "wählt ebenso",
                       "Symbol wird zu einem Strich"}},
        {"neuelm1.txt", {"Prüfung", "keine Überschneidung"}},
        {"neuelm3.txt", {"Prüfung", "keine Überschneidung"}},
        {"neuelm4.txt", {"Prüfung", "keine Überschneidung"}},
        {"neuelm6.txt", {"Prüfung", "keine Überschneidung"}},
        {"neuelm7.txt", {"Prüfung", "keine Überschneidung"}},
        {"neuelm8.txt", {"Prüfung", "keine Überschneidung"}},
        {"neuelm9.txt", {"Prüfung", "keine Überschneidung"}},
        {"neuelm10.txt", {"Prüfung", "keine Überschneidung"}},
        {"neuelm11.txt", {"Vorgabe", "1, 0", "0, 1", "wie links -> rechts", "j: wie ein Spiegel", "leer: \"Matrix\""}},
        {"neuelm12.txt", {"Höhe und Winkel der Strahlen", "Bank und Strahlen ansehen", "mit dem Cursor verschieben",
                          "Brennweite und Abbildung", "die Bank aufheben"}},
    };
    for (const AlignedColumn& table : tables) {
        SCOPED_TRACE(table.page);
        Scan scan = scanPage(readFile(sourceDir / "info" / table.page));
        ASSERT_EQ(scan.fault, "");
        std::size_t column = std::string::npos;
        for (const char* text : table.texts) {
            const std::string wanted = cp437(text);
            bool found = false;
            for (const std::string& line : scan.lines) {
                std::size_t at = line.find(wanted);
                if (at == std::string::npos)
                    continue;
                found = true;
                if (column == std::string::npos)
                    column = at;
                EXPECT_EQ(at + 1, column + 1) << text << " in: " << utf8(line);
            }
            EXPECT_TRUE(found) << text;
        }
    }
}

// The pages' headings are light cyan and the text after them yellow, as the viewer's codes say.
TEST(HelpPages, HeadingsAreLightCyanAndTextYellow)
{
    TemporaryWorkDirectory work((sourceDir / "info").string());
    EXPECT_FALSE(runScriptedCommand([] {}, "", [] { showHelp(2, 1); }));
    EXPECT_EQ(screenRow(1), "Dünne Linse");
    EXPECT_EQ(foreground(1, 1), 11);
    EXPECT_EQ(foreground(1, 3), 14);
    // "Brennweite der Linse:  f=" is a prompt of the dialog, shown in light red.
    int row = 0;
    for (int r = 1; r <= 23; ++r)
        if (screenRow(r).find("Brennweite der Linse:") != std::string::npos)
            row = r;
    ASSERT_GT(row, 0);
    EXPECT_EQ(foreground(3, row), 12);
}

} // namespace
