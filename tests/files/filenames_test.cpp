#include "files/filenames.h"

#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* typed;       // UTF-8
    const char* normalised;  // UTF-8
    bool driveLetter;
};

// The file's name keeps 8 characters and always its whole extension; the directories stay
// as typed (their dots too).
const NameCase nameCases[] = {
    {"bank", "BANK.ODT", false},
    {"Bank.txt", "BANK.ODT", false},
    {"a:\\opt\\b1", "a:\\opt\\B1.ODT", true},   // refused by the file commands
    {"opt\\b1", "opt\\B1.ODT", false},           // a subdirectory
    {"Opt/Sub/b1", "Opt/Sub/B1.ODT", false},
    {"/home/user/optik/kepler", "/home/user/optik/KEPLER.ODT", false},  // 23 characters
    {"/x", "/X.ODT", false},
    {"..", ".ODT", false},
    {"..\\up", "..\\UP.ODT", false},
    {"../optik.alt/k.txt", "../optik.alt/K.ODT", false},
    {"name.with.dots", "NAME.ODT", false},
    {"exactly8", "EXACTLY8.ODT", false},
    {"meinkepler", "MEINKEPL.ODT", false},
    {"abcdefghijklmnopqrstuvwxy", "ABCDEFGH.ODT", false},
    {"optik/", "optik/.ODT", false},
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

// Which file of a directory a typed name means. The directory holds (sorted as listed):
//   BANK.ODT, KEPLER.ODT, MEINKEPL.ODT, MEINKEPLER.ODT, SPIEGELTEST.odt, a.b.ODT, bank.odt,
//   kepler_teleskop.odt
// The list shows them as BANK, KEPLER, MEINKEPL, MEINKEPL, SPIEGELT, a, bank, kepler_t.
struct ChoiceCase {
    const char* typed;
    const char* chosen;  // nullptr: no file
};

const ChoiceCase choiceCases[] = {
    {"BANK", "BANK.ODT"},                // the name exactly
    {"bank", "bank.odt"},                // its case first: both listed names read back
    {"Bank", "BANK.ODT"},                // else ignoring case, the first by name
    {"bank.txt", "bank.odt"},            // what follows a dot does not count
    {"kepler", "KEPLER.ODT"},
    {"meinkepler", "MEINKEPLER.ODT"},    // a long name typed in full
    {"meinkepl", "MEINKEPL.ODT"},        // the file of that name before the long one
    {"spiegelt", "SPIEGELTEST.odt"},     // the listed form of a long name
    {"SPIEGELT", "SPIEGELTEST.odt"},
    {"spiegeltest", "SPIEGELTEST.odt"},
    {"kepler_t", "kepler_teleskop.odt"},
    {"kepler_teleskop", "kepler_teleskop.odt"},
    {"a", "a.b.ODT"},                    // listed as "a"
    {"spiegeltxyz", nullptr},            // longer than 8: never a listed name
    {"spiegel", nullptr},                // a beginning is not a listed name
    {"nix", nullptr},
    {"", nullptr},
};

TEST(BenchFileNames, TheFileATypedNameMeans)
{
    const std::vector<std::string> entries = {"BANK.ODT", "KEPLER.ODT", "MEINKEPL.ODT", "MEINKEPLER.ODT",
                                              "SPIEGELTEST.odt", "a.b.ODT", "bank.odt", "kepler_teleskop.odt"};
    for (const ChoiceCase& c : choiceCases) {
        SCOPED_TRACE(c.typed);
        std::optional<std::size_t> chosen = chooseBenchFile(c.typed, entries);
        if (!c.chosen) {
            EXPECT_FALSE(chosen);
            continue;
        }
        ASSERT_TRUE(chosen);
        EXPECT_EQ(entries[*chosen], c.chosen);
    }
    // A long name cut to 8 finds the file that writing the long name made.
    EXPECT_EQ(chooseBenchFile("meinkeplxyz", {"MEINKEPL.ODT", "MEINKEPLER.ODT"}), 0u);
    // Every listed name reads back a file listed under it.
    for (const std::string& entry : entries) {
        std::optional<std::size_t> chosen = chooseBenchFile(listedBenchFileName(entry), entries);
        ASSERT_TRUE(chosen) << entry;
        EXPECT_EQ(listedBenchFileName(entries[*chosen]), listedBenchFileName(entry));
    }
}

} // namespace
