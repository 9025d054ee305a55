// Whole files that may be gzip-compressed (the console fonts): read through zlib, which takes
// plain files as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole file, decompressed when it is gzipped; false with `error` naming the path and the
// reason when it cannot be opened or read, or holds more than maxBytes once decompressed.
bool readGzippedOrPlainFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                            std::string& error);
