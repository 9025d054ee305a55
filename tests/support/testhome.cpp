#include "support/testhome.h"

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Every test process gets configuration and state directories of its own, so that no test
// reads or writes the user's ~/.config or ~/.local/state. They are removed when the process
// that made them ends (not by the children it forks).
struct TestHome {
    std::filesystem::path root;
    pid_t owner = 0;
    TestHome()
    {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            base = "/tmp";
        std::string pattern = (base / "brelux-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        root = pattern;
        owner = getpid();
        pointAtIt();
    }
    void pointAtIt() const
    {
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    }
    ~TestHome()
    {
        if (!root.empty() && getpid() == owner)
            removeScratchDirectory(root);
    }
};

TestHome testHome;

// Started by hand, the test binary runs many tests in one process (ctest gives each its own).
// Each test then starts as it would in a fresh process: the variables name this process's
// directories again (a test before may have pointed them elsewhere or unset them) and those
// are empty, so that no configuration or recovery file of an earlier test (the start-up's
// restore question) reaches it.
struct FreshHomeForEachTest : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        if (testHome.root.empty())
            return;
        testHome.pointAtIt();
        clearTestHome();
    }
};

const bool freshHomeListened = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeForEachTest);  // gtest owns it
    return true;
}();

} // namespace

void clearTestHome()
{
    if (testHome.root.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(testHome.root / "config", ignored);
    std::filesystem::remove_all(testHome.root / "state", ignored);
}

const std::filesystem::path& testHomeDirectory() { return testHome.root; }

ScopedEnvironment::ScopedEnvironment(const char* variable, const std::string& value) : name(variable)
{
    if (const char* current = std::getenv(name)) {
        had = true;
        old = current;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (had)
        setenv(name, old.c_str(), 1);
    else
        unsetenv(name);
}
