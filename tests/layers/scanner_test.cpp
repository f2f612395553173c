// The layer scan itself, on a small tree made here: which arrows it names and which it lets be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/layers/include_scan.h"

namespace fs = std::filesystem;

namespace {

// The directory name carries the process id, so test processes running side by side do not share a
// tree. It is wiped on construction too, since files left by an earlier process with the same id
// would turn up in the scan.
struct FixtureTree {
    fs::path root;
    explicit FixtureTree(const std::string& name)
        : root(fs::temp_directory_path() /
               ("glowfield-layers-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(root);
    }
    ~FixtureTree() { fs::remove_all(root); }
    void write(const std::string& rel, const std::string& text) const {
        fs::create_directories((root / rel).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a scan can read the file.
        std::ofstream(root / rel) << text;
    }
};

std::vector<std::string> described(const std::vector<LayerFault>& faults) {
    std::vector<std::string> out;
    for (const LayerFault& f : faults) out.push_back(describe(f));
    return out;
}

// "lib" itself has no line, so lib/stray belongs to no folder although the scan still walks lib.
// "app" and "app/inner" overlap to exercise the longest match.
const char* const TABLE = "# a comment, then a blank line\n"
                          "\n"
                          "lib/core   0\n"
                          "lib/a      1\n"
                          "lib/b      1\n"
                          "app        2\n"
                          "app/inner  3\n"
                          "tests      top\n"
                          "bench      top\n";

TEST(LayerScan, NamesEveryArrowUpOrSidewaysAndNoneDown) {
    FixtureTree t("arrows");
    t.write("lib/core/core.h", "#pragma once\n");
    t.write("lib/core/core.cpp", "#include \"core.h\"\n#include \"lib/a/a.h\"\n");
    t.write("lib/a/a.h", "#pragma once\n#include \"lib/core/core.h\"\n");
    // Only the third line is a fault: lib/a and lib/b are both at layer 1, which makes the arrow
    // sideways.
    t.write("lib/a/a.cpp",
            "#include \"a.h\"\n"                  // own folder, found beside it
            "  #  include \"lib/core/core.h\"\n"  // down, spaced out
            "#include \"lib/b/b.h\"\n"            // a sibling
            "// #include \"app/app.h\"\n"         // a comment, not an include
            "#include \"generated.h\"\n"          // no file of the tree
            "#include <lib/b/b.h>\n");            // angle brackets: a system header
    t.write("lib/b/b.h", "#pragma once\n");
    // "../b.h" is joined to lib/b/deeper and normalised to lib/b/b.h. Both ends then fall in the
    // entry lib/b, so it is no fault; the second line goes from layer 1 to 2 and is upward.
    t.write("lib/b/deeper/d.cpp", "#include \"../b.h\"\n#include \"app/app.h\"\n");
    t.write("app/app.h", "#include \"lib/a/a.h\"\n#include \"lib/b/b.h\"\n");
    t.write("app/inner/i.cpp", "#include \"app/app.h\"\n");
    t.write("app/app.cpp", "#include \"inner/i.h\"\n#include \"tests/t.h\"\n");
    // This file has to exist for the first include of app/app.cpp to count, because an include
    // that resolves to no file is skipped.
    t.write("app/inner/i.h", "#pragma once\n");
    t.write("lib/stray/s.cpp", "#include \"lib/core/core.h\"\n");
    t.write("tests/t.h", "#include \"app/inner/i.h\"\n#include \"bench/b.h\"\n");
    t.write("bench/b.h", "#include \"tests/t.h\"\n");        // top includes anything, top too
    // The scan starts from app, bench, lib and tests, the first parts of the table's folders, so
    // this file is not even reported as unplaced.
    t.write("elsewhere/e.cpp", "#include \"tests/t.h\"\n");  // outside the table's folders

    const LayerTable table = parseLayerTable(TABLE, "fixture");
    // The whole list is compared, so an extra fault fails the test as much as a missing one, and
    // the order must be by file and then by line.
    EXPECT_EQ(described(layerFaults(t.root.string(), table)),
              (std::vector<std::string>{
                  "app/app.cpp:1: app -> app/inner: upward",
                  "app/app.cpp:2: app -> tests: into tests or benchmarks",
                  "lib/a/a.cpp:3: lib/a -> lib/b: sideways",
                  "lib/b/deeper/d.cpp:2: lib/b -> app: upward",
                  "lib/core/core.cpp:2: lib/core -> lib/a: upward",
                  "lib/stray/s.cpp: lib/stray: not in the table",
              }));
}

TEST(LayerTable, PlacesAFileInItsLongestFolder) {
    const LayerTable table = parseLayerTable(TABLE, "fixture");
    const struct {
        const char* file;
        const char* folder;  // null: in no folder of the table
    } cases[] = {
        {"app/x.cpp", "app"},
        {"app/inner/y/z.h", "app/inner"},
        {"app/innermost/q.h", "app"},
        {"lib/core/c.h", "lib/core"},
        {"lib/corex/c.h", nullptr},
        {"lib/c.h", nullptr},
        {"tests/support/t.cpp", "tests"},
        {"appx/a.h", nullptr},
    };
    for (const auto& c : cases) {
        const LayerEntry* e = entryFor(table, c.file);
        EXPECT_EQ(e ? e->folder : "(none)", c.folder ? c.folder : "(none)") << c.file;
    }
}

TEST(LayerTable, RejectsAMalformedLineByItsNumber) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a 0\nb\n", "t:2: expected \"folder layer\", got \"b\""},
        {"a 0 extra\n", "t:1: expected \"folder layer\", got \"a 0 extra\""},
        {"a one\n", "t:1: layer \"one\" is neither a number from 0 nor top"},
        {"a -1\n", "t:1: layer \"-1\" is neither a number from 0 nor top"},
        {"a 2x\n", "t:1: layer \"2x\" is neither a number from 0 nor top"},
        {"a 0\n\na/ 1\n", "t:3: a is listed twice"},
    };
    for (const auto& c : cases) {
        try {
            parseLayerTable(c.text, "t");
            // Reached only when the parser returned without throwing.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
