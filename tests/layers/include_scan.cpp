// The include scan: reads every source file under the table's top-level folders, resolves each
// quoted include to a file of the tree and checks its arrow against the layers.
#include "tests/layers/include_scan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

bool isSource(const fs::path& p) {
    static const std::set<std::string> extensions = {".cpp", ".cc", ".c", ".h", ".hpp", ".inc"};
    return extensions.count(p.extension().string()) > 0;
}

// The name between the quotes of an `#include "..."` line, if the line is one.
std::optional<std::string> quotedInclude(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return std::nullopt;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"') return std::nullopt;
    const size_t end = line.find('"', i + 1);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(i + 1, end - i - 1);
}

// The included file relative to the root: beside the includer first, as the compiler looks.
std::optional<std::string> resolve(const fs::path& root, const fs::path& includer,
                                   const std::string& name) {
    for (const fs::path& base : {includer.parent_path(), fs::path()}) {
        const fs::path rel = (base / name).lexically_normal();
        if (rel.empty() || *rel.begin() == "..") continue;
        if (fs::is_regular_file(root / rel)) return rel.generic_string();
    }
    return std::nullopt;
}

// Why the arrow from -> to is forbidden, or null when it points down.
const char* forbidden(const LayerEntry& from, const LayerEntry& to) {
    if (&from == &to || from.layer == TOP_LAYER) return nullptr;
    if (to.layer == TOP_LAYER) return "into tests or benchmarks";
    if (to.layer > from.layer) return "upward";
    if (to.layer == from.layer) return "sideways";
    return nullptr;
}

void scanFile(const fs::path& root, const std::string& rel, const LayerEntry& from,
              const LayerTable& table, std::vector<LayerFault>& faults) {
    std::ifstream in(root / rel);
    if (!in) throw std::runtime_error("cannot read " + (root / rel).string());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        const std::optional<std::string> name = quotedInclude(text);
        if (!name) continue;
        const std::optional<std::string> target = resolve(root, rel, *name);
        if (!target) continue;
        const LayerEntry* to = entryFor(table, *target);
        if (!to) continue;  // an unplaced file is named as such on its own
        if (const char* why = forbidden(from, *to))
            faults.push_back({rel, line, from.folder, to->folder, why});
    }
}

}  // namespace

std::vector<LayerFault> layerFaults(const std::string& rootPath, const LayerTable& table) {
    const fs::path root(rootPath);
    std::set<std::string> tops;
    for (const LayerEntry& e : table.entries) tops.insert(fs::path(e.folder).begin()->string());

    std::vector<LayerFault> faults;
    for (const std::string& top : tops) {
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& d : fs::recursive_directory_iterator(root / top)) {
            if (!d.is_regular_file() || !isSource(d.path())) continue;
            const std::string rel = d.path().lexically_relative(root).generic_string();
            if (const LayerEntry* from = entryFor(table, rel))
                scanFile(root, rel, *from, table, faults);
            else
                faults.push_back(
                    {rel, 0, fs::path(rel).parent_path().generic_string(), "", "not in the table"});
        }
    }
    std::sort(faults.begin(), faults.end(), [](const LayerFault& a, const LayerFault& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return faults;
}

std::string describe(const LayerFault& f) {
    if (f.line == 0) return f.file + ": " + f.from + ": " + f.why;
    return f.file + ":" + std::to_string(f.line) + ": " + f.from + " -> " + f.to + ": " + f.why;
}
