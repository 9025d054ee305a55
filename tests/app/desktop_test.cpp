// The desktop entry and the icons that `make install` puts into share/: the entry passes the
// desktop's own validator and opens bench files through the command line, and the committed
// icons are what the icon tool draws now, one per size of the icon theme.
#include "platform/render.h"
#include "support/files.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path sourceDir = BRELUX_SOURCE_DIR;

std::string runCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// Every file under `root`, by its path relative to it.
std::set<std::string> filesUnder(const fs::path& root)
{
    std::set<std::string> names;
    if (fs::exists(root))
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                names.insert(fs::relative(entry.path(), root).string());
    return names;
}

TEST(DesktopEntry, PassesTheValidator)
{
    int status = 0;
    runCommand("command -v desktop-file-validate", status);
    if (status != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (make deps installs it)";
    const std::string output =
        runCommand("desktop-file-validate '" + (sourceDir / "data/brelux.desktop").string() + "'", status);
    EXPECT_EQ(status, 0) << output;
    // Hints are advice (Education and Science both are main categories); errors and warnings are not.
    EXPECT_EQ(output.find("error:"), std::string::npos) << output;
    EXPECT_EQ(output.find("warning:"), std::string::npos) << output;
}

TEST(DesktopEntry, NamesTheProgramInBothLanguagesAndClaimsNoOfficeFiles)
{
    const std::string entry = readFile(sourceDir / "data/brelux.desktop");
    for (const char* line :
         {"Name=Brelux\n", "GenericName=Optical Bench\n", "GenericName[de]=Optische Bank\n", "Exec=brelux %f\n",
          "Icon=brelux\n", "Terminal=false\n", "Categories=Education;Science;Physics;\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    EXPECT_NE(entry.find("\nComment="), std::string::npos);
    EXPECT_NE(entry.find("\nComment[de]=Paraxiale Strahlengänge"), std::string::npos);
    // .odt is the office documents' extension: a bench file is opened with `brelux FILE` only.
    EXPECT_EQ(entry.find("MimeType"), std::string::npos) << entry;
}

TEST(DesktopIcons, AreUpToDateAndOneSquareImagePerThemeSize)
{
    ScratchDirectory work{"icons"};
    const std::string command = std::string("\"") + BRELUX_ICONS_TOOL + "\" \"" + work.path.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path committed = sourceDir / "data/icons";
    const std::set<std::string> expected = {
        "hicolor/32x32/apps/brelux.png",   "hicolor/48x48/apps/brelux.png",   "hicolor/64x64/apps/brelux.png",
        "hicolor/128x128/apps/brelux.png", "hicolor/256x256/apps/brelux.png",
    };
    ASSERT_EQ(filesUnder(work.path), expected);
    ASSERT_EQ(filesUnder(committed), expected);
    for (const std::string& name : expected) {
        EXPECT_TRUE(readFile(work.path / name) == readFile(committed / name))
            << "data/icons/" << name << " differs from what brelux_icons draws: run the target regenerate";
        std::optional<RgbImage> icon = readPng((committed / name).string());
        ASSERT_TRUE(icon) << name;
        const int size = std::stoi(name.substr(name.find('/') + 1));
        EXPECT_EQ(icon->width, size) << name;
        EXPECT_EQ(icon->height, size) << name;
    }
}

}  // namespace
