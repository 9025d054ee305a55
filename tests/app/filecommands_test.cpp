#include "app/filecommands.h"

#include "app/recovery.h"
#include "app/reset.h"
#include "bench/history.h"
#include "bench/model.h"
#include "bench/placement.h"
#include "files/benchfile.h"
#include "platform/filesystem.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "support/session.h"
#include "ui/screen.h"

#include "files/workdir.h"
#include "homesession.h"
#include "support/golden.h"
#include "support/memorylimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <malloc.h>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void putOnBench(double position, double thickness, std::string_view name)
{
    Element* e = newElementRecord();
    e->position = position;
    e->thickness = thickness;
    e->halfAperture = 25;
    e->name = cp437(name);
    e->shortName = "L";
    e->kind = ThinLens;
    ASSERT_TRUE(linkElement(e));
}

// The side area (screen columns 45-80) of one screen row, trailing blanks removed.
std::string side(int screenRow)
{
    std::string text = screenText(screenRow, 45, 80);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Takes away root's right to ignore file permissions for as long as it lives.
struct Unprivileged {
    bool wasRoot = geteuid() == 0;
    Unprivileged()
    {
        if (wasRoot) {
            EXPECT_EQ(seteuid(65534), 0);
        }
    }
    ~Unprivileged()
    {
        if (wasRoot) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
};

class FileCommands : public WorkDirectory {
protected:
    void SetUp() override
    {
        WorkDirectory::SetUp();
        fs::create_directory(dir / "snaps");
        fs::permissions(dir / "snaps", fs::perms::all);   // also for the unprivileged test
    }
    void TearDown() override
    {
        releaseAllElements();
        WorkDirectory::TearDown();
    }
    // Runs a command on the key script; every pause leaves a snapshot.
    template <class Command>
    bool run(std::string_view keys, Command command)
    {
        for (const fs::directory_entry& e : fs::directory_iterator(dir / "snaps"))
            fs::remove(e.path());
        startFileScript(keys, (dir / "snaps").string());
        return runScripted(command);
    }
    // The text screen at the n-th pause, as UTF-8 lines.
    std::string pause(int n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "pause-%03d.txt", n);
        return readFile(dir / "snaps" / name);
    }
    std::string pauseRow(int n, int row)
    {
        std::string text = pause(n);
        std::size_t start = 0;
        for (int r = 1; r < row; ++r)
            start = text.find('\n', start) + 1;
        return text.substr(start, text.find('\n', start) - start);
    }
    bool paused(int n) { return fs::exists(dir / "snaps" / ("pause-00" + std::to_string(n) + ".txt")); }
};

TEST_F(FileCommands, WriteThenReadGivesTheSameBench)
{
    ASSERT_TRUE(run("bank<Enter>", [] {
        putOnBench(100, 0, "Dünne Linse");
        putOnBench(150, 15, "Planparallele Platte");
        setLightSourcePosition(5);
        writeBench();
    }));
    EXPECT_EQ(pauseRow(1, 22), "Schreiben auf BANK.ODT");
    EXPECT_EQ(fs::file_size("BANK.ODT"), 64u + 2 * 138);

    ASSERT_TRUE(run("bank<Enter>", [] { readBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Lesen von BANK.ODT");
    EXPECT_EQ(elementCount(), 2u);
    EXPECT_EQ(scene().lightSourcePosition, 5);
    // The command ends with the element list and an open, cleared message area.
    EXPECT_EQ(side(3), " 1:   100  Dünne Linse");
    EXPECT_EQ(side(4), " 2:   150  Planparallele Platte");
    EXPECT_EQ(screenRow(22), "");
}

TEST_F(FileCommands, ALowerCaseFileIsListedAndFound)
{
    writeBytes("bank.odt", readBytes(goldenPath("files/empty.odt")));
    EXPECT_FALSE(run("", [] { readBench(); }));   // the script ends at the name entry
    EXPECT_EQ(side(3), "bank");
    EXPECT_EQ(screenRow(22), "Von welcher Datei soll gelesen werden:");
    EXPECT_EQ(screenAttribute(1, 22) & 0x0F, 12);
    EXPECT_EQ(screenAttribute(45, 3) & 0x0F, 15);

    ASSERT_TRUE(run("Bank<Enter>", [] { putOnBench(1, 0, "Alt"); readBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Lesen von BANK.ODT");
    EXPECT_EQ(elementCount(), 0u);
}

TEST_F(FileCommands, ReadingAMissingFile)
{
    ASSERT_TRUE(run("nix<Enter>", [] { putOnBench(1, 0, "Alt"); readBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Datei NIX.ODT nicht vorhanden!");
    EXPECT_EQ(elementCount(), 1u);
}

TEST_F(FileCommands, AnEmptyNameEndsTheCommandAtOnce)
{
    for (auto command : {readBench, writeBench, deleteBenchFile}) {
        ASSERT_TRUE(run("<Enter>", command));
        EXPECT_FALSE(paused(1));
        EXPECT_EQ(side(4), "vorhanden");   // the element list is back: "Keine Elemente"
        EXPECT_EQ(side(3), "Keine Elemente");
    }
    EXPECT_TRUE(listBenchFileEntries().empty());
}

TEST_F(FileCommands, ADriveLetterIsRefused)
{
    ASSERT_TRUE(run("a:\\opt\\b1<Enter>", [] { writeBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Keine Laufwerksangabe möglich: a:\\opt\\B1.ODT");
    EXPECT_EQ(screenAttribute(1, 22) & 0x0F, 14);
    EXPECT_FALSE(paused(2));
}

TEST_F(FileCommands, ListingWithoutFilesAndWithLongNames)
{
    EXPECT_FALSE(run("", [] { writeBench(); }));
    EXPECT_EQ(side(2), "");
    EXPECT_EQ(side(3), "Keine Dateien");
    EXPECT_EQ(side(4), "vorhanden");

    writeBytes("verylongname.odt", {});
    writeBytes("Short.ODT", {});
    EXPECT_FALSE(run("", [] { writeBench(); }));
    EXPECT_EQ(side(3), "Short");
    EXPECT_EQ(side(4), "verylong");
    EXPECT_EQ(benchFileCount(), 2);
}

TEST_F(FileCommands, MoreFilesThanTheSideAreaHoldsAreShownInColumns)
{
    for (int i = 1; i <= 80; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.ODT", i);
        writeBytes(name, {});
    }
    EXPECT_FALSE(run("", [] { readBench(); }));
    EXPECT_EQ(benchFileCount(), 80);
    // 4 columns of 19 rows (side rows 2-20, above the message area): 76 names, and a note.
    EXPECT_EQ(side(2), "Die ersten 76 von 80 Dateien:");
    EXPECT_EQ(side(3), "F01      F20      F39      F58");
    EXPECT_EQ(side(21), "F19      F38      F57      F76");
    for (int row = 22; row <= 25; ++row)
        EXPECT_EQ(screenText(row, 59, 80), std::string(22, ' ')) << row;

    // 19 files fit in one column, as many as the rows above the message area.
    for (int i = 20; i <= 80; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.ODT", i);
        fs::remove(name);
    }
    EXPECT_FALSE(run("", [] { readBench(); }));
    EXPECT_EQ(side(2), "");
    EXPECT_EQ(side(21), "F19");
    EXPECT_EQ(screenText(3, 54, 80), std::string(27, ' '));
}

TEST_F(FileCommands, AWriteIntoAReadOnlyDirectoryKeepsTheOldFileAndSaysSo)
{
    writeBytes("BANK.ODT", {1, 2, 3});
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                             | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    bool returned;
    {
        Unprivileged user;
        returned = run("bank<Enter>", [] { putOnBench(1, 0, "Neu"); writeBench(); });
    }
    fs::permissions(dir, fs::perms::owner_all);
    ASSERT_TRUE(returned);
    EXPECT_EQ(readBytes("BANK.ODT"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(pauseRow(1, 22), "Schreiben auf BANK.ODT");
    EXPECT_EQ(pauseRow(1, 23), "Datei BANK.ODT nicht geschrieben!");
    EXPECT_EQ(pauseRow(1, 24), "Keine Berechtigung.");
    EXPECT_FALSE(paused(2));   // one notice pause
}

TEST_F(FileCommands, AWriteProtectedFileIsNotReplaced)
{
    writeBytes("BANK.ODT", {1, 2, 3});
    fs::permissions("BANK.ODT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir, fs::perms::all);   // the directory itself is writable for everyone
    bool returned;
    {
        Unprivileged user;
        returned = run("bank<Enter>", [] { writeBench(); });
    }
    ASSERT_TRUE(returned);
    EXPECT_EQ(readBytes("BANK.ODT"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(pauseRow(1, 23), "Datei BANK.ODT nicht geschrieben!");
    EXPECT_EQ(pauseRow(1, 24), "Keine Berechtigung.");
}

TEST_F(FileCommands, AWriteThatRunsOutOfSpaceKeepsTheOldFileAndSaysSo)
{
    writeBytes("BANK.ODT", {1, 2, 3});
    // A file size limit stands in for a full disk: 4000 elements need 64 + 4000 * 138 bytes,
    // more than the limit, while the pause snapshots stay far below it.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 512 * 1024;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool returned = run("bank<Enter>", [] {
        for (int i = 0; i < 4000; ++i)
            putOnBench(i, 0, "Neu");
        writeBench();
    });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(returned);
    EXPECT_EQ(readBytes("BANK.ODT"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(pauseRow(1, 23), "Datei BANK.ODT nicht geschrieben!");
    EXPECT_EQ(pauseRow(1, 24), "Kein Platz auf dem Datenträger.");
    std::size_t files = 0;
    for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 2u);   // BANK.ODT and the snapshot directory: no temporary file
}

TEST_F(FileCommands, DeletingAFileAndAMissingOne)
{
    writeBytes("bank.odt", {});
    writeBytes("OTHER.ODT", {});
    ASSERT_TRUE(run("bank<Enter>", [] { deleteBenchFile(); }));
    EXPECT_FALSE(fs::exists("bank.odt"));
    EXPECT_EQ(pauseRow(1, 22), "BANK.ODT gelöscht");
    // The side area shows the directory after the deletion.
    EXPECT_NE(pause(1).find("OTHER"), std::string::npos);
    EXPECT_EQ(pause(1).find("bank"), std::string::npos);

    ASSERT_TRUE(run("nix<Enter>", [] { deleteBenchFile(); }));
    EXPECT_EQ(pauseRow(1, 22), "Datei NIX.ODT nicht gelöscht!");
    EXPECT_EQ(pauseRow(1, 23), "Nicht vorhanden.");
    EXPECT_TRUE(fs::exists("OTHER.ODT"));
}

TEST_F(FileCommands, WritingReplacesTheFileThatReadingFinds)
{
    writeBytes("bank.odt", {1, 2, 3});
    ASSERT_TRUE(run("bank<Enter>", [] { putOnBench(100, 0, "Neu"); writeBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Schreiben auf BANK.ODT");
    EXPECT_EQ(fs::file_size("bank.odt"), 64u + 138);
    EXPECT_EQ(listBenchFileEntries(), std::vector<std::string>{"bank.odt"});   // no BANK.ODT beside it
    EXPECT_FALSE(run("", [] { readBench(); }));
    EXPECT_EQ(side(3), "bank");
    EXPECT_EQ(side(4), "");
}

// Every name that the list shows reads its file back, long names on disk included; a new
// file keeps 8 characters of its name.
TEST_F(FileCommands, EveryListedNameReadsBack)
{
    ASSERT_TRUE(run("meinkepler<Enter>", [] { putOnBench(100, 0, "Kepler"); writeBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Schreiben auf MEINKEPL.ODT");
    EXPECT_TRUE(fs::exists("MEINKEPL.ODT"));
    std::vector<uint8_t> lens = readBytes("MEINKEPL.ODT");
    writeBytes("spiegeltest.odt", lens);     // long names, as other programs write them
    writeBytes("KEPLER_TELESKOP.ODT", lens);
    writeBytes("Bank.Odt", lens);

    EXPECT_FALSE(run("", [] { readBench(); }));
    std::vector<std::string> listed;
    for (int row = 3; !side(row).empty(); ++row)
        listed.push_back(side(row));
    EXPECT_EQ(listed, (std::vector<std::string>{"Bank", "KEPLER_T", "MEINKEPL", "spiegelt"}));
    for (const std::string& name : listed) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(run(name + "<Enter>", [] { readBench(); }));
        EXPECT_NE(pauseRow(1, 22).find("Lesen von"), std::string::npos) << pauseRow(1, 22);
        EXPECT_EQ(elementCount(), 1u);
    }
    // The whole long name reads too; deleting by the listed name deletes that file.
    ASSERT_TRUE(run("spiegeltest<Enter>", [] { readBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Lesen von SPIEGELT.ODT");
    ASSERT_TRUE(run("kepler_t<Enter>", [] { deleteBenchFile(); }));
    EXPECT_EQ(pauseRow(1, 22), "KEPLER_T.ODT gelöscht");
    EXPECT_FALSE(fs::exists("KEPLER_TELESKOP.ODT"));
    // Writing by the listed name replaces the long file, as reading would find it.
    ASSERT_TRUE(run("spiegelt<Enter>", [] { writeBench(); }));
    EXPECT_EQ(fs::file_size("spiegeltest.odt"), 64u);
    EXPECT_FALSE(fs::exists("SPIEGELT.ODT"));
}

// A path that fits in the entry: the directories are found as typed, else ignoring case.
TEST_F(FileCommands, APathToTheFile)
{
    fs::create_directories("Optik/Alt");
    ASSERT_TRUE(run("optik/alt/kepler<Enter>", [] { putOnBench(100, 0, "Kepler"); writeBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Schreiben auf optik/alt/KEPLER.ODT");
    EXPECT_EQ(fs::file_size("Optik/Alt/KEPLER.ODT"), 64u + 138);
    ASSERT_TRUE(run("OPTIK\\ALT\\Kepler.odt<Enter>", [] { readBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Lesen von OPTIK\\ALT\\KEPLER.ODT");
    EXPECT_EQ(elementCount(), 1u);

    // An absolute path of 24 characters; of two directories that differ in case only, the
    // typed one.
    char base[] = "/tmp/bxXXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    fs::create_directory(fs::path(base) / "opt");
    fs::create_directory(fs::path(base) / "OPT");
    std::string typed = std::string(base) + "/opt/kepler";
    ASSERT_EQ(typed.size(), 24u);
    bool wrote = run(typed + "<Enter>", [] { writeBench(); });
    bool read = run(typed + "<Enter>", [] { readBench(); });
    std::string readNotice = pauseRow(1, 22);
    bool inTyped = fs::exists(fs::path(base) / "opt/KEPLER.ODT");
    bool inOther = !fs::is_empty(fs::path(base) / "OPT");
    fs::remove_all(base);
    EXPECT_TRUE(wrote && read);
    EXPECT_EQ(readNotice, "Lesen von " + std::string(base) + "/opt/KEPLER.ODT");
    EXPECT_TRUE(inTyped);
    EXPECT_FALSE(inOther);
}

// Records for the overlap notices: one lens at 100 and `overlapping` more at the same place.
std::vector<uint8_t> overlappingFile(int overlapping)
{
    resetProgramState();
    putOnBench(100, 0, "Linse");
    std::vector<uint8_t> bytes = encodeCurrentBench();
    Element lens = *bench().head;
    for (int i = 1; i <= overlapping; ++i) {
        lens.name = "Linse " + std::to_string(i);
        appendElementRecord(bytes, lens, 0, 0);
    }
    releaseAllElements();
    return bytes;
}

TEST_F(FileCommands, ManyOverlappingRecordsGiveAFewNoticesAndASummary)
{
    writeBytes("VIELE.ODT", overlappingFile(10));
    ASSERT_TRUE(run("viele<Enter>", [] { readBench(); }));
    EXPECT_EQ(elementCount(), 1u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(pauseRow(n, 22), "Überschneidung:");
        EXPECT_EQ(pauseRow(n, 23), "Linse " + std::to_string(n) + " wurde nicht eingebaut");
    }
    EXPECT_EQ(pauseRow(4, 22), "... und 7 weitere Elemente überschneiden sich:");
    EXPECT_EQ(pauseRow(4, 23), "nicht eingebaut");
    // The closing notice of the command counts them.
    EXPECT_EQ(pauseRow(5, 22), "Datei VIELE.ODT:");
    EXPECT_EQ(pauseRow(5, 23), "Überschneidende Elemente übergangen: 10");
    EXPECT_FALSE(paused(6));

    // Two overlaps: each has its notice, and there is no summary.
    writeBytes("ZWEI.ODT", overlappingFile(2));
    ASSERT_TRUE(run("zwei<Enter>", [] { readBench(); }));
    EXPECT_EQ(pauseRow(2, 23), "Linse 2 wurde nicht eingebaut");
    EXPECT_EQ(pauseRow(3, 23), "Überschneidende Elemente übergangen: 2");
    EXPECT_FALSE(paused(4));
}

TEST_F(FileCommands, AKeyEndsTheWaitOfAnOverlapNotice)
{
    std::vector<uint8_t> bytes = overlappingFile(2);
    // A key waiting when the first notice comes ends its wait at once and is taken; the
    // second notice waits as usual.
    ASSERT_TRUE(run("", [&] {
        pushKey('x');
        loadBench(bytes, "ZWEI.ODT");
    }));
    EXPECT_EQ(pauseRow(1, 23), "Linse 2 wurde nicht eingebaut");
    EXPECT_FALSE(paused(2));
    EXPECT_FALSE(keyPressed());
    // An extended key is taken with its scan code.
    ASSERT_TRUE(run("", [&] {
        pushExtendedKey(Key::F1);
        loadBench(bytes, "ZWEI.ODT");
    }));
    EXPECT_EQ(pauseRow(1, 23), "Linse 2 wurde nicht eingebaut");
    EXPECT_FALSE(keyPressed());
}

// A file of thin lenses at the given positions, in that record order; each is named after
// its position ("L 12").
std::vector<uint8_t> lensFile(const std::vector<double>& positions)
{
    resetProgramState();
    std::vector<uint8_t> bytes = encodeCurrentBench();
    Element lens;
    lens.halfAperture = 25;
    lens.shortName = "L";
    lens.kind = ThinLens;
    for (double x : positions) {
        lens.position = x;
        lens.name = "L " + std::to_string(static_cast<long>(x));
        appendElementRecord(bytes, lens, 0, 0);
    }
    return bytes;
}

// The reader takes the file in blocks of 1 MiB: 9,000 records (64 + 1,242,000 bytes) have one
// that spans the first block's end (bytes 1,048,576 - 64 = 7,598 records and 32 bytes). Every
// record order gives the same bench: 9,000 lenses at 2, 4, ..., 18,000 in order, none refused.
// Scattered orders are i -> 7919 i mod n (7919 is a prime dividing none of the counts), so that
// each place comes once.
TEST_F(FileCommands, ALargeFileReadsWholeInAnyRecordOrder)
{
    constexpr int count = 9000;
    struct Case {
        const char* order;
        std::vector<double> positions;
    };
    std::vector<Case> cases(7);
    cases[0].order = "ascending";
    cases[1].order = "descending";
    cases[2].order = "odd places first, then the even ones";
    cases[3].order = "scattered";
    cases[4].order = "every third place first, then the others scattered";
    cases[5].order = "the first 6,000 places in order, then the others scattered";
    cases[6].order = "the odd places scattered, then the even ones in order";
    for (int i = 1; i <= count; ++i) {
        cases[0].positions.push_back(2.0 * i);
        cases[1].positions.push_back(2.0 * (count + 1 - i));
        cases[3].positions.push_back(2.0 * (7919LL * i % count + 1));
    }
    for (int i = 1; i <= count; i += 2)
        cases[2].positions.push_back(2.0 * i);
    for (int i = 2; i <= count; i += 2)
        cases[2].positions.push_back(2.0 * i);
    // Every third place 3 j + 1 (j = 0 ... 2,999), then the other 6,000 in the order 7919 i mod
    // 6,000, place m of them being 3 (m / 2) + 2 + m % 2.
    for (int j = 0; j < count / 3; ++j)
        cases[4].positions.push_back(2.0 * (3 * j + 1));
    for (int i = 0; i < 2 * count / 3; ++i) {
        const long long m = 7919LL * i % (2 * count / 3);
        cases[4].positions.push_back(2.0 * static_cast<double>(3 * (m / 2) + 2 + m % 2));
    }
    for (int i = 1; i <= 6000; ++i)
        cases[5].positions.push_back(2.0 * i);
    for (int i = 0; i < count - 6000; ++i)
        cases[5].positions.push_back(2.0 * static_cast<double>(6001 + 7919LL * i % (count - 6000)));
    for (int i = 0; i < count / 2; ++i)
        cases[6].positions.push_back(2.0 * static_cast<double>(2 * (7919LL * i % (count / 2)) + 1));
    for (int i = 2; i <= count; i += 2)
        cases[6].positions.push_back(2.0 * i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        writeBytes("GROSS.ODT", lensFile(c.positions));
        ASSERT_TRUE(run("gross<Enter>", [] { readBench(); }));
        ASSERT_EQ(elementCount(), std::size_t{count});
        EXPECT_EQ(skippedRecords(), 0u);
        int n = 0;
        bool inPlace = true;
        for (const Element* e = bench().head; e; e = e->next) {
            ++n;
            inPlace = inPlace && e->position == 2.0 * n && e->name == "L " + std::to_string(2 * n)
                   && (e->next == nullptr || e->next->prev == e);
        }
        EXPECT_EQ(n, count);
        EXPECT_TRUE(inPlace);
        EXPECT_EQ(elementNumber(7599)->position, 2.0 * 7599);  // the record across the blocks
        EXPECT_EQ(pauseRow(1, 22), "Lesen von GROSS.ODT");  // and nothing refused after it
        EXPECT_FALSE(paused(2));
    }
}

// Records out of order that overlap are refused as in file order: A 10, B 30, C 20, E 25 of
// thickness 10 (its right end 35 reaches B), D 22. One by one: A, B and C go in, E overlaps B,
// D lies between C (20) and B (30). The bench: A C D B, and one notice, for E.
TEST_F(FileCommands, OverlapsAmongRecordsOutOfOrderAreRefusedInFileOrder)
{
    std::vector<uint8_t> bytes = lensFile({10, 30, 20, 25, 22});
    // E's thickness: record 4 (0-based 3), its thickness field at 72.
    putReal(bytes.data() + 64 + 3 * 138 + 72, 10.0);
    writeBytes("KREUZ.ODT", bytes);
    ASSERT_TRUE(run("kreuz<Enter>", [] { readBench(); }));
    std::string order;
    for (const Element* e = bench().head; e; e = e->next)
        order += e->name + ";";
    EXPECT_EQ(order, "L 10;L 20;L 22;L 30;");
    EXPECT_EQ(pauseRow(1, 23), "L 25 wurde nicht eingebaut");
    EXPECT_EQ(pauseRow(2, 23), "Überschneidende Elemente übergangen: 1");
    EXPECT_FALSE(paused(3));
    EXPECT_EQ(skippedRecords(), 1u);
}

// A large file in a scattered order (i -> 7919 i mod n: 70,000 lenses at 2, 4, ..., 140,000,
// enough for the records to be placed in several parts at once), in which the lens at 70,000 is 3
// thick: its right end 70,003 reaches the lens at 70,002. Read one by one in file order the one
// of the two that comes later is refused, whichever it is; every other lens is on the bench in
// order.
TEST_F(FileCommands, AnOverlapInALargeFileInScatteredOrderIsRefusedInFileOrder)
{
    constexpr long long count = 70000;
    std::vector<double> positions;
    for (long long i = 0; i < count; ++i)
        positions.push_back(2.0 * static_cast<double>(7919 * i % count + 1));
    const auto thick = std::find(positions.begin(), positions.end(), 70000.0) - positions.begin();
    const auto reached = std::find(positions.begin(), positions.end(), 70002.0) - positions.begin();
    std::vector<uint8_t> bytes = lensFile(positions);
    putReal(bytes.data() + 64 + thick * 138 + 72, 3.0);
    writeBytes("GROSS.ODT", bytes);
    ASSERT_TRUE(run("gross<Enter>", [] { readBench(); }));
    const double refused = thick < reached ? 70002.0 : 70000.0;
    EXPECT_EQ(pauseRow(1, 23), "L " + std::to_string(static_cast<long>(refused)) + " wurde nicht eingebaut");
    EXPECT_EQ(pauseRow(2, 23), "Überschneidende Elemente übergangen: 1");
    ASSERT_EQ(elementCount(), static_cast<std::size_t>(count - 1));
    double expected = 2.0;
    bool inPlace = true;
    for (const Element* e = bench().head; e; e = e->next, expected += 2.0) {
        if (expected == refused)
            expected += 2.0;
        inPlace = inPlace && e->position == expected && (e->next == nullptr || e->next->prev == e);
    }
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(expected, 2.0 * count + 2.0);
}

// The program may end while a load waits for a key (the notice of the record limit; the window
// closed, Ctrl+C, the end of a key script): the records it had read but not yet placed are
// given back, so that every live record is on the bench or kept by the undo history. Records
// out of order wait to be placed at the end of the load: 30 is linked, 10 and 20 wait, and with
// a limit of 3 records there is none left for 5.
TEST_F(FileCommands, TheProgramEndingDuringALoadLeavesNoRecordBehind)
{
    writeBytes("X.ODT", lensFile({30, 10, 20, 5}));
    setElementRecordLimit(3);
    // No key after the name: the notice's key wait ends the run.
    startFileScript("x<Enter>");
    EXPECT_EQ(runToEnd([] { readBench(); }), std::optional<int>(3));
    setElementRecordLimit(0);
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(liveElementRecords(), elementCount() + heldElementRecords());
}

// Reading 200,000 lenses (27.6 MB; their records take about 35 MB) with a few MB more address
// space than the process has: the load stops where memory ends, whichever allocation meets it
// (a block of records, of the index, of its tables, of the table of records out of order or of
// their sort), says so, keeps what it read and counts the rest; it never ends the program. The
// file in order and in a scattered order (7919 i mod n: 7919 is a prime not dividing n). Exit
// codes of the child: 0 as it should be, 1 the program went on but the bench or the notice is
// wrong.
TEST_F(FileCommands, ReadingWithLittleMemoryStopsWithANoticeAndKeepsWhatItRead)
{
    if (!addressSpaceLimitsWork)
        GTEST_SKIP() << "no address-space limit under the sanitizer";
    if (!runningOnItsOwn())
        return;
    constexpr std::size_t count = 200000;
    for (bool scattered : {false, true}) {
        SCOPED_TRACE(scattered ? "scattered" : "in order");
        std::vector<double> positions;
        for (std::size_t i = 0; i < count; ++i)
            positions.push_back(2.0 * static_cast<double>((scattered ? 7919 * i % count : i) + 1));
        writeBytes("GROSS.ODT", lensFile(positions));
        for (std::size_t megabytes : {6, 9, 12, 15, 18, 21, 24, 27, 30, 36, 42}) {
            SCOPED_TRACE(std::to_string(megabytes) + " MB");
            int code = inChildWithRoom(megabytes << 20, [&] {
                // The key after the name ends the wait of the memory notice.
                if (!run("gross<Enter><Enter>", [] { readBench(); }))
                    return 1;
                std::size_t linked = elementCount();
                std::size_t walked = 0;
                double last = 0;
                bool ordered = true;
                for (const Element* e = bench().head; e; e = e->next, ++walked) {
                    ordered = ordered && e->position > last && (!e->next || e->next->prev == e);
                    last = e->position;
                }
                bool notice = pauseRow(1, 1) == "Kein Platz für weitere Elemente: Lesen abgebrochen!";
                bool counted = pause(1).find("Nicht gelesene Elemente: " + std::to_string(count - linked)) != std::string::npos;
                return linked > 0 && linked < count && walked == linked && ordered && notice && counted ? 0 : 1;
            });
            EXPECT_EQ(code, 0);
        }
    }
}

// Without the room for the read buffer (1 MiB) the file is not read, and the notice says why;
// 896 kB leave the other allocations of the command their room.
TEST_F(FileCommands, AFileThatMemoryCannotHoldIsRefusedWithTheCause)
{
    if (!addressSpaceLimitsWork)
        GTEST_SKIP() << "no address-space limit under the sanitizer";
    if (!runningOnItsOwn())
        return;
    writeBytes("KLEIN.ODT", lensFile({10, 20}));
    int code = inChildWithRoom(1000 << 10, [&] {
        // A buffer of 1 MiB is mapped on its own; if the heap still has a free megabyte from
        // earlier tests in this process (it is not fresh), the limit cannot be shown here. The
        // room is just under that megabyte: the commands before the read need some of it, more
        // or less by the length of the paths they handle.
        mallopt(M_MMAP_THRESHOLD, 256 << 10);
        if (void* probe = std::malloc(1 << 20)) {
            std::free(probe);
            return 77;
        }
        run("klein<Enter>", [] { putOnBench(1, 0, "Alt"); readBench(); });
        bool unchanged = elementCount() == 1 && bench().head->name == "Alt";
        return unchanged && pauseRow(1, 22) == "Datei KLEIN.ODT nicht lesbar!"
                   && pauseRow(1, 23) == "Kein Platz im Arbeitsspeicher." ? 0 : 1;
    });
    if (code == 77)
        GTEST_SKIP() << "the heap of this process has a free megabyte: run the test on its own";
    EXPECT_EQ(code, 0);
}

// A file with a damaged record: 64 + 138 + 138 bytes, the second record's position NaN.
std::vector<uint8_t> partialFile()
{
    resetProgramState();
    putOnBench(100, 0, "Linse");
    putOnBench(200, 0, "Kaputt");
    std::vector<uint8_t> bytes = encodeCurrentBench();
    releaseAllElements();
    putReal(bytes.data() + 64 + 138 + 64, std::numeric_limits<double>::quiet_NaN());
    return bytes;
}

TEST_F(FileCommands, WritingOverAPartlyReadFileAsksFirst)
{
    const std::vector<uint8_t> partial = partialFile();
    writeBytes("TEIL.ODT", partial);
    // Read, then write back under another spelling of the same file: "n" keeps the file.
    ASSERT_TRUE(run("teil<Enter>./Teil<Enter>n", [] { readBench(); writeBench(); }));
    EXPECT_EQ(pauseRow(1, 22), "Datei TEIL.ODT:");
    EXPECT_EQ(pauseRow(1, 23), "Beschädigte Elementdaten übergangen: 1");
    EXPECT_EQ(pauseRow(2, 22), "Datei ./TEIL.ODT wurde unvollständig gelesen,");
    EXPECT_EQ(pauseRow(2, 23), "1 Elemente fehlen. Überschreiben? j/n Nein");
    EXPECT_EQ(pauseRow(3, 22), "Datei ./TEIL.ODT nicht geschrieben!");
    EXPECT_FALSE(paused(4));
    EXPECT_EQ(readBytes("TEIL.ODT"), partial);

    // Another file is written without a question; "j" writes over the partly read one, and
    // after that it is an ordinary file again.
    ASSERT_TRUE(run("teil<Enter>neu<Enter>teil<Enter>jteil<Enter>", [] {
        readBench();
        writeBench();
        writeBench();
        writeBench();
    }));
    EXPECT_EQ(pauseRow(2, 22), "Schreiben auf NEU.ODT");
    EXPECT_EQ(pauseRow(3, 23), "1 Elemente fehlen. Überschreiben? j/n Ja");
    EXPECT_EQ(pauseRow(4, 22), "Schreiben auf TEIL.ODT");
    EXPECT_EQ(pauseRow(5, 22), "Schreiben auf TEIL.ODT");
    EXPECT_FALSE(paused(6));
    EXPECT_EQ(fs::file_size("TEIL.ODT"), 64u + 138);
    EXPECT_EQ(readBytes("NEU.ODT"), readBytes("TEIL.ODT"));
}

// A path wraps after the prompt; erasing goes back over the end of the row.
TEST_F(FileCommands, ErasingAWrappedNameClearsTheRowAbove)
{
    // The prompt takes columns 1-42 of the 58, so of 17 characters 16 fill row 22 and the
    // last goes to row 23.
    EXPECT_FALSE(run("optik/abcdefghijk" + repeatKeys("<Backspace>", 4), [] { writeBench(); }));
    EXPECT_EQ(screenRow(22), "Auf welche Datei soll geschrieben werden: optik/abcdefg");
    EXPECT_EQ(screenRow(23), "");
    // Back over the row's end and on: the next character takes column 58 again.
    EXPECT_FALSE(run("optik/abcdefghijk" + repeatKeys("<Backspace>", 2) + "xy", [] { writeBench(); }));
    EXPECT_EQ(screenRow(22), "Auf welche Datei soll geschrieben werden: optik/abcdefghix");
    EXPECT_EQ(screenRow(23), "y");
}

TEST_F(FileCommands, ClearingTheBenchAsksFirst)
{
    ASSERT_TRUE(run("n", [] {
        putOnBench(1, 0, "Linse");
        messageWindow();
        clearBench(Clearing::Ask);
    }));
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(pauseRow(1, 23), "Nein");   // askYesNo pauses briefly after its answer
    EXPECT_EQ(pauseRow(2, 22), "optische Bank nicht gelöscht");

    ASSERT_TRUE(run("j", [] {
        putOnBench(1, 0, "Linse");
        setMargins(-5, scene().rightMargin);
        setVectorCount(4);
        messageWindow();
        clearBench(Clearing::Ask);
    }));
    EXPECT_EQ(elementCount(), 0u);
    // The record is the undo history's now, nothing else holds it.
    EXPECT_EQ(liveElementRecords(), 1u);
    EXPECT_EQ(heldElementRecords(), 1u);
    EXPECT_EQ(scene().leftMargin, -5);
    EXPECT_EQ(vectorCount(), 4);
    EXPECT_EQ(pauseRow(2, 22), "optische Bank gelöscht");
    EXPECT_TRUE(paused(3));
    EXPECT_EQ(side(3), "Keine Elemente");
    EXPECT_EQ(side(4), "vorhanden");
}

} // namespace

namespace {

// Columns from ... from + length - 1 of a snapshot row (UTF-8 lines, trailing blanks removed).
std::string snapText(const fs::path& file, int row, int from, int length = 80)
{
    std::string text = readFile(file);
    std::size_t start = 0;
    for (int r = 1; r < row; ++r)
        start = text.find('\n', start) + 1;
    std::string line = cp437(text.substr(start, text.find('\n', start) - start));
    line.resize(80, ' ');
    std::string cut = utf8(line.substr(from - 1, length));
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut;
}

using FileSession = WorkDirectory;

// Through the main menu: entry 14 reads, 1 clears, 15 writes, 16 deletes (menu rows 3-21).
TEST_F(FileSession, ReadClearWriteAndDeleteThroughTheMainMenu)
{
    // BANK.ODT: light source 12.5, direction -1, y scale 2, margins -100 ... 540, two
    // vectors and two elements, written by the encoder.
    resetProgramState();
    SceneSettings settings{12.5, -1, 2, -100, 540, 1};
    VectorTable vectors{};
    vectors[0] = {1, 2};
    vectors[1] = {3, 4};
    Element lens;
    lens.position = 100;
    lens.name = cp437("Dünne Linse");
    Element plate;
    plate.position = 150;
    plate.thickness = 15;
    plate.name = "Planparallele Platte";
    lens.next = &plate;
    plate.prev = &lens;
    writeBytes("BANK.ODT", encodeBench(settings, vectors, 2, Bench{&lens}));

    fs::create_directory(dir / "snaps");
    HeadlessOptions options;
    options.screenDir = (dir / "snaps").string();
    std::string keys = "<Enter>" + repeatKeys("<Down>", 13) + "<Enter>bank<Enter><Snap>"
                     + repeatKeys("<Up>", 13) + "<Enter>j<Snap>"
                     + repeatKeys("<Down>", 14) + "<Enter>neu<Enter>"
                     + "<Down><Enter>bank<Enter><Snap><Esc>j";
    EXPECT_EQ(runSession(keys, options).exitCode, 0);

    fs::path read = dir / "snaps/snap-001.txt";
    EXPECT_EQ(snapText(read, 11, 29, 6), " 12.50");
    EXPECT_EQ(snapText(read, 12, 28, 15), "rechts -> links");
    EXPECT_EQ(snapText(read, 13, 14, 6), "  2.00");
    EXPECT_EQ(snapText(read, 14, 27, 7), "-100.00");
    EXPECT_EQ(snapText(read, 15, 27, 6), "540.00");
    EXPECT_EQ(snapText(read, 3, 45), " 1:   100  Dünne Linse");
    EXPECT_EQ(snapText(read, 4, 45), " 2:   150  Planparallele Platte");

    fs::path cleared = dir / "snaps/snap-002.txt";
    EXPECT_EQ(snapText(cleared, 3, 45), "Keine Elemente");

    // NEU.ODT holds the settings and vectors read from BANK.ODT and no element.
    EXPECT_EQ(readBytes("NEU.ODT"), encodeBench(settings, vectors, 2, Bench{}));
    EXPECT_FALSE(fs::exists("BANK.ODT"));
}

// A file read in part is not the bench (the bench holds less than the file): the read stays
// unsaved work, so closing the window asks and the recovery copy keeps what was read, and F5
// takes the read back to the bench before it, which was saved (the empty start: the close
// ends at once). A file read whole is the bench: the close ends at once and leaves no copy.
TEST_F(FileSession, APartlyReadFileStaysUnsavedWorkThatF5TakesBack)
{
    const std::vector<uint8_t> partial = partialFile();   // "Linse" at 100 and a damaged record
    writeBytes("TEIL.ODT", partial);
    const fs::path copy = recoveryPath().value();
    const std::string read = "<Enter>" + menuEntry(14) + "teil<Enter>";
    fs::create_directory(dir / "snaps");
    HeadlessOptions options;
    options.screenDir = (dir / "snaps").string();

    EXPECT_EQ(runSession(read + "<Close><Snap>n<Term>", options).exitCode, 143);
    const fs::path asked = dir / "snaps/snap-001.txt";
    EXPECT_EQ(snapText(asked, 22, 1), "Ungesicherte Änderungen!");
    EXPECT_EQ(snapText(asked, 23, 1), "Programm beenden? j/n");
    ASSERT_EQ(elementCount(), 1u);
    EXPECT_EQ(bench().head->name, "Linse");
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(readBytes(copy), encodeCurrentBench());
    EXPECT_EQ(readBytes("TEIL.ODT"), partial);

    EXPECT_EQ(runSession(read + "<F5><Snap><Close>", options).exitCode, 0);
    EXPECT_EQ(snapText(dir / "snaps/snap-001.txt", 22, 1), "Rückgängig: Datei TEIL.ODT gelesen");
    EXPECT_EQ(elementCount(), 0u);

    writeBytes("GANZ.ODT", std::vector<uint8_t>(partial.begin(), partial.end() - 138));
    EXPECT_EQ(runSession("<Enter>" + menuEntry(14) + "ganz<Enter><Close>", options).exitCode, 0);
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_FALSE(fs::exists(copy));
}

// A save that was killed leaves a temporary file with its process id; the next start removes it.
TEST_F(FileSession, TheStartRemovesTemporaryFilesOfEndedSaves)
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    std::string stale = ".BANK.ODT." + std::to_string(child) + ".Xy12Zw";
    std::string running = ".BANK.ODT." + std::to_string(getpid()) + ".Xy12Zw";
    writeBytes(stale, std::vector<uint8_t>(1000, 1));
    writeBytes(running, {});
    EXPECT_EQ(runSession("<Enter><Esc>j").exitCode, 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
}

} // namespace
