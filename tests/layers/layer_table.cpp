// Reading the table of layers: "folder layer" per line, comments and blank lines between.
#include "tests/layers/layer_table.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

[[noreturn]] void malformed(const std::string& name, int line, const std::string& what) {
    throw std::runtime_error(name + ":" + std::to_string(line) + ": " + what);
}

// The word must be used up whole and give no negative number. std::stoi alone would take "2x" as
// 2, but it stops after one of the two characters, so `used` differs from the size. A word with no
// number, or one too big for int, throws and leaves `used` at 0, which fails the same check.
int parseLayer(const std::string& word, const std::string& name, int line) {
    if (word == "top") return TOP_LAYER;
    size_t used = 0;
    int layer = -1;
    try {
        layer = std::stoi(word, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != word.size() || layer < 0)
        malformed(name, line, "layer \"" + word + "\" is neither a number from 0 nor top");
    return layer;
}

}  // namespace

LayerTable parseLayerTable(std::string_view text, const std::string& name) {
    LayerTable table;
    std::istringstream in{std::string(text)};
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        std::istringstream words(raw);
        std::string folder, layer, extra;
        if (!(words >> folder) || folder[0] == '#') continue;
        if (!(words >> layer) || (words >> extra))
            malformed(name, line, "expected \"folder layer\", got \"" + raw + "\"");
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // Compared after the trailing slashes are gone, so "a/" counts as a second "a".
        for (const LayerEntry& e : table.entries)
            if (e.folder == folder) malformed(name, line, folder + " is listed twice");
        table.entries.push_back({folder, parseLayer(layer, name, line)});
    }
    return table;
}

LayerTable readLayerTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the layer table " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parseLayerTable(text.str(), path);
}

// The result points into table.entries, so it holds only while the table lives and its entries
// stay put. The include scan also compares these addresses to tell whether two files share a
// folder.
const LayerEntry* entryFor(const LayerTable& table, std::string_view relativePath) {
    const LayerEntry* best = nullptr;
    for (const LayerEntry& e : table.entries) {
        const std::string_view f = e.folder;
        // The '/' after the prefix keeps "lib/core" from holding "lib/corex/c.h", where that
        // character is 'x'. The size test comes first so that the index exists.
        const bool holds = relativePath.size() > f.size() &&
                           relativePath.substr(0, f.size()) == f && relativePath[f.size()] == '/';
        if (holds && (!best || f.size() > best->folder.size())) best = &e;
    }
    return best;
}
