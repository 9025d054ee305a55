/*
 * Reads a file through zlib in 16 KB chunks until it ends, fails or passes the size limit.
 */
#include "platform/gzipped.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

bool readGzippedOrPlainFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                            std::string& error)
{
    // zlib can fail to open without setting errno, and a stale value would give a false reason.
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    bytes.clear();
    uint8_t chunk[16384];
    for (;;) {
        int n = gzread(file, chunk, sizeof chunk);
        if (n < 0) {
            int code = 0;
            // The message is copied before gzclose frees it.
            error = path + ": " + gzerror(file, &code);
            gzclose(file);
            return false;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Exactly maxBytes still passes.
        if (bytes.size() > maxBytes) {
            error = path + " is too large for a console font";
            gzclose(file);
            return false;
        }
    }
    gzclose(file);
    return true;
}
