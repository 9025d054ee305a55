/*
 * Builds one shell command line that enters the test's directory and starts the program there,
 * waits for it in std::system, then reads both redirected outputs back.
 */
#include "support/binary.h"

#include "support/files.h"

#include <cstdlib>

#include <sys/wait.h>

std::string quoted(const std::string& text)
{
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so it closes, escapes and reopens them:
    // it's becomes 'it'\''s'.
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult runBinary(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                    const std::string& environment)
{
    std::string command = "cd " + quoted(dir.string()) + " && " + environment + " " + quoted(BRELUX_BINARY);
    for (const std::string& a : arguments)
        command += " " + quoted(a);
    command += " >" + quoted((dir / "stdout").string()) + " 2>" + quoted((dir / "stderr").string()) + " </dev/null";
    int status = std::system(command.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(dir / "stdout");
    result.err = readFile(dir / "stderr");
    return result;
}
