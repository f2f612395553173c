// Every include of the tree points down the table of layers (layers.txt beside this file).
#include <gtest/gtest.h>

#include <string>

#include "tests/layers/include_scan.h"

namespace {

TEST(Layers, EveryIncludePointsDown) {
    const std::string root = GLOWFIELD_SOURCE_DIR;
    const LayerTable table = readLayerTable(root + "/tests/layers/layers.txt");
    std::string report;
    for (const LayerFault& f : layerFaults(root, table)) report += "  " + describe(f) + "\n";
    EXPECT_TRUE(report.empty()) << "includes that break the layers (tests/layers/layers.txt):\n"
                                << report;
}

}  // namespace
