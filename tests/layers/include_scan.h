// Scans the quoted includes of a source tree against the table of layers.
#pragma once
#include <string>
#include <vector>

#include "tests/layers/layer_table.h"

// One include that the table forbids, or one source file that the table does not place.
struct LayerFault {
    std::string file;  // relative to the source root
    int line;          // of the #include; 0 for a file outside every listed folder
    std::string from;  // the including file's folder in the table (or its own folder)
    std::string to;    // the included file's folder in the table; empty for an unplaced file
    std::string why;   // "upward", "sideways", "into tests or benchmarks", "not in the table"
};

// Every fault under the table's top-level folders (platform, config, tests...), sorted by file
// and line. An include is looked up beside the including file first, then at the root; one
// that names no file of the tree (a generated or system header) is no arrow and is skipped.
// Only "#include "..."" lines count: a commented-out include is not one.
std::vector<LayerFault> layerFaults(const std::string& root, const LayerTable& table);

// "file:line: from -> to: why", or "file: folder: not in the table".
std::string describe(const LayerFault& fault);
