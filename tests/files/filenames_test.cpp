#include "files/filenames.h"

#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* typed;       // UTF-8
    const char* normalised;  // UTF-8
    bool driveLetter;
};

// 22 letters keep only ".OD" of the extension (22 + 3 = 25); 23 letters keep ".O".
const NameCase nameCases[] = {
    {"bank", "BANK.ODT", false},
    {"Bank.txt", "BANK.ODT", false},
    {"a:\\opt\\b1", "A:\\OPT\\B1.ODT", true},   // refused by the file commands
    {"opt\\b1", "OPT\\B1.ODT", false},           // a subdirectory
    {"..", ".ODT", false},
    {"..\\up", ".ODT", false},
    {"name.with.dots", "NAME.ODT", false},
    {"abcdefghijklmnopqrstu", "ABCDEFGHIJKLMNOPQRSTU.ODT", false},  // 21: all of it
    {"abcdefghijklmnopqrstuv", "ABCDEFGHIJKLMNOPQRSTUV.OD", false},
    {"abcdefghijklmnopqrstuvw", "ABCDEFGHIJKLMNOPQRSTUVW.O", false},
    {"abcdefghijklmnopqrstuvwxy", "ABCDEFGHIJKLMNOPQRSTUVWXY", false},
    {"müller", "MüLLER.ODT", false},
    {"Öl", "ÖL.ODT", false},
    {"bär", "BäR.ODT", false},
    {"x1-2_z", "X1-2_Z.ODT", false},
};

TEST(BenchFileNames, Normalisation)
{
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(c.typed);
        std::string normalised = normalizeBenchFileName(cp437(c.typed));
        EXPECT_EQ(utf8(normalised), c.normalised);
        EXPECT_LE(normalised.size(), 25u);
        EXPECT_EQ(hasDriveLetter(normalised), c.driveLetter);
    }
}

TEST(BenchFileNames, ListedNames)
{
    EXPECT_EQ(listedBenchFileName("BANK.ODT"), "BANK");
    EXPECT_EQ(listedBenchFileName("verylongname.odt"), "verylong");
    EXPECT_EQ(listedBenchFileName("a.b.ODT"), "a");
    EXPECT_EQ(listedBenchFileName("EXACTLY8.ODT"), "EXACTLY8");
}

} // namespace
