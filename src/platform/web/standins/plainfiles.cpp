#include "platform/gzipped.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The browser build has no zlib: its package holds the fonts already unpacked (under their
// usual names), so files are read as they are and a gzipped one is refused.
bool readGzippedOrPlainFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                            std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[16384];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > maxBytes) {
            error = path + " is too large for a console font";
            std::fclose(file);
            return false;
        }
    }
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        error = path + " is gzipped, and this build reads only unpacked files";
        return false;
    }
    return true;
}
