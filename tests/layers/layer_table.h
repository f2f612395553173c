// The table of layers (layers.txt): which folder sits at which layer.
#pragma once
#include <climits>
#include <string>
#include <string_view>
#include <vector>

// Tests and benchmarks: they may include anything, and nothing else includes them.
constexpr int TOP_LAYER = INT_MAX;

struct LayerEntry {
    std::string folder;  // relative to the source root, '/'-separated, no trailing '/'
    int layer;           // a file may include files of lower layers; TOP_LAYER for "top"
};

struct LayerTable {
    std::vector<LayerEntry> entries;
};

// Parses the table's text; `name` prefixes every message. Blank lines and lines starting with
// '#' are skipped. Throws std::runtime_error("name:line: ...") on a line that is not
// "folder layer", a negative layer or a folder listed twice.
LayerTable parseLayerTable(std::string_view text, const std::string& name);

// Reads and parses the table file; throws std::runtime_error when it cannot be read.
LayerTable readLayerTable(const std::string& path);

// The entry of the longest folder that holds `relativePath` (a file), or null.
const LayerEntry* entryFor(const LayerTable& table, std::string_view relativePath);
