// What the fuzz targets share: a private directory for the files they make from an input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A directory of this process's own, made on first use and removed when the process ends.
const std::string& fuzzScratchDirectory();

// Writes the input to `name` in the scratch directory and returns the file's full path.
std::string writeFuzzFile(const std::string& name, const uint8_t* data, size_t size);
