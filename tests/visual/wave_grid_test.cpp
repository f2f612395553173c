// The landscape grid: front row from the samples, the scroll, and what stays untouched.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "visual/wave_grid.h"

namespace {

using Block = std::array<WORD, SAMPLE_BLOCK_VALUES>;
using HeightRow = std::array<float, WAVE_GRID_COLUMNS>;

// The positions column c reads, written independently of the renderer's float arithmetic.
int firstPositionOf(int column) { return column * 511 / 25; }

// Exact comparison is right here, because the grid is expected to hold unchanged copies of the
// settings' colours.
bool sameColour(const ColourRGB& a, const ColourRGB& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class WaveGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // waveGrid is shared by the tests, and initWaveGrid does not touch colours, so the whole
        // grid is cleared first. The order matters: clearing afterwards would wipe the x and y
        // positions just set.
        waveGrid = WaveGrid{};
        initWaveGrid();
        resetPluginSettings(&settings);
        // Distinct colours, so a copy of the wrong one shows.
        settings.levelColour1 = {0.25f, 0.5f, 0.75f};
        settings.levelColour2 = {0.5f, 0.125f, 1.0f};
        settings.levelColour3 = {1.0f, 0.75f, 0.0625f};
    }

    // Maps the level numbers of PairCase to the settings' colours; a number other than 1 or 2
    // gives the loud colour.
    const ColourRGB& levelColour(int level) const {
        return level == 1   ? settings.levelColour1
               : level == 2 ? settings.levelColour2
                            : settings.levelColour3;
    }

    // Gathers one row's heights into an array, so that whole rows can be compared with a single ==
    // or !=.
    HeightRow heightsOfRow(int row) const {
        HeightRow h{};
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) h[c] = waveGrid.vertices[row][c].z;
        return h;
    }

    PluginSettings settings{};
};

TEST_F(WaveGridTest, InitialFillPlacesTheGroundPlaneAndLeavesColoursAlone) {
    // One colour and one height are changed before the second fill, to show that it flattens the
    // height but keeps the colour.
    waveGrid.colours[7][9] = {0.5f, 0.5f, 0.5f};
    waveGrid.vertices[3][4].z = 2.0f;
    initWaveGrid();
    for (int r = 0; r < WAVE_GRID_ROWS; ++r) {
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
            const GridVertex& v = waveGrid.vertices[r][c];
            EXPECT_EQ(v.x, static_cast<float>(c - 25)) << r << "," << c;
            EXPECT_EQ(v.y, static_cast<float>(r - 24)) << r << "," << c;
            EXPECT_EQ(v.z, 0.0f) << r << "," << c;
        }
    }
    EXPECT_TRUE(sameColour(waveGrid.colours[7][9], {0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(sameColour(waveGrid.colours[0][0], {0.0f, 0.0f, 0.0f}));
}

// Two neighbouring samples and what they should produce. The height is the sum of their magnitudes
// over 10000, so -32768 twice gives 6.5536; that magnitude does not fit in a WORD, so the sum
// needs a wider type. Sums below 5610 are quiet and those above 11220 loud, with middle between.
struct PairCase {
    WORD first, second;
    float height;
    int level;  // 1 quiet, 2 middle, 3 loud
};

// Heights and levels as single-precision arithmetic gives them. At a + b = 5610 and 11220 the
// rounding of the two quotients decides; the splits below fall on both sides, and several
// fall on the other side from what double-precision quotients would give.
const PairCase pairCases[] = {
    {0, 0, 0.0f, 1},          {-32768, -32768, 6.5536f, 3}, {32767, -32768, 6.5535f, 3},
    {1, 0, 0.0001f, 1},       {5609, 0, 0.5609f, 1},        {0, -5609, 0.5609f, 1},
    {5610, 0, 0.561f, 2},     {-4, 5606, 0.561f, 1},  // doubles would say middle
    {7, -5603, 0.561f, 2},                            // doubles would say quiet
    {3, 5607, 0.561f, 1},     {5611, 0, 0.5611f, 2},        {-11219, 0, 1.1219f, 2},
    {11220, 0, 1.122f, 3},    {7, 11213, 1.122f, 2},  // doubles would say loud
    {-13, -11207, 1.122f, 3},                         // doubles would say middle
    {5, 11215, 1.122f, 2},    {11221, 0, 1.1221f, 3},       {0, 11221, 1.1221f, 3},
    {10000, 10000, 2.0f, 3},
};

TEST_F(WaveGridTest, FrontRowTakesHeightAndLevelColourFromItsPair) {
    for (const PairCase& pc : pairCases) {
        SCOPED_TRACE(testing::Message() << "pair " << pc.first << ", " << pc.second);
        Block block{};
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
            // Neighbouring columns start at least 20 positions apart, so the pairs never overwrite
            // each other.
            block[firstPositionOf(c)] = pc.first;
            block[firstPositionOf(c) + 1] = pc.second;
        }
        // The grid is not reset between cases, because each advance computes the front row afresh
        // and only pushes the older rows back.
        advanceWaveGrid(block.data(), &settings);
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
            EXPECT_EQ(waveGrid.vertices[0][c].z, pc.height) << "column " << c;
            EXPECT_TRUE(sameColour(waveGrid.colours[0][c], levelColour(pc.level)))
                << "column " << c;
        }
    }
}

TEST_F(WaveGridTest, NullBlockCountsAsSilence) {
    Block loud;
    loud.fill(-32768);
    // The loud block goes first so that row 1 can prove that a null block still scrolls the grid,
    // rather than leaving it as it was.
    advanceWaveGrid(loud.data(), &settings);
    advanceWaveGrid(nullptr, &settings);
    for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
        EXPECT_EQ(waveGrid.vertices[0][c].z, 0.0f);
        EXPECT_TRUE(sameColour(waveGrid.colours[0][c], settings.levelColour1));
        EXPECT_EQ(waveGrid.vertices[1][c].z, 6.5536f);
        EXPECT_TRUE(sameColour(waveGrid.colours[1][c], settings.levelColour3));
    }
}

TEST_F(WaveGridTest, ColumnsReadTheirIndexTable) {
    // These literals pin the table independently of the formula: column 3 gives 1533 div 25 = 61
    // and column 49 gives 25039 div 25 = 1001. The loop below then ties the formula to the
    // renderer, which matters because the other tests place their samples with it.
    const int head[] = {0, 20, 40, 61, 81, 102, 122, 143, 163, 183, 204};
    for (int c = 0; c < 11; ++c) EXPECT_EQ(sampleIndexOfColumn(c), head[c]) << "column " << c;
    EXPECT_EQ(sampleIndexOfColumn(49), 1001);
    for (int c = 0; c < WAVE_GRID_COLUMNS; ++c)
        EXPECT_EQ(sampleIndexOfColumn(c), firstPositionOf(c)) << c;
}

TEST_F(WaveGridTest, OnlyTheReadPositionsMoveTheFrontRow) {
    // A loud value at each position in turn: exactly the columns reading it rise, and a
    // position no column reads (2 to 19, 1003 to 1023...) changes nothing.
    for (int p = 0; p < SAMPLE_BLOCK_VALUES; ++p) {
        Block block{};
        // A single value of 30000 is enough to raise a column to 3.0, and the alternating sign
        // shows that only the magnitude counts.
        block[p] = (p % 2) ? -30000 : 30000;
        advanceWaveGrid(block.data(), &settings);
        // Pairs do not overlap, so this set holds one column or none: positions 20 and 21 give
        // column 1, position 22 gives nothing.
        std::set<int> expected;
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
            if (firstPositionOf(c) == p || firstPositionOf(c) + 1 == p) expected.insert(c);
        }
        std::set<int> risen;
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
            if (waveGrid.vertices[0][c].z != 0.0f) risen.insert(c);
            if (!expected.count(c)) {
                EXPECT_TRUE(sameColour(waveGrid.colours[0][c], settings.levelColour1))
                    << p << " " << c;
            }
        }
        EXPECT_EQ(risen, expected) << "position " << p;
    }
}

// A block that differs from frame to frame in every column, through all three levels.
Block blockForFrame(int frame) {
    Block block{};
    for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
        // The remainders keep the first value within 0 to 32767 and the second within -29999 to 0,
        // so the casts lose nothing. In frame 0, column 0 sums to 0 (quiet), column 20 to 1940 +
        // 7780 = 9720 (middle) and column 49 to 4753 + 19061 = 23814 (loud).
        block[firstPositionOf(c)] = static_cast<WORD>((frame * 523 + c * 97) % 32768);
        block[firstPositionOf(c) + 1] = static_cast<WORD>(-((frame * 211 + c * 389) % 30000));
    }
    return block;
}

TEST_F(WaveGridTest, RowsCarryTheFrontRowBackAndDropItAfterFiftyFrames) {
    // The front row as it stood right after one frame, kept to be recognised again further back.
    struct Snapshot {
        HeightRow heights;
        std::array<ColourRGB, WAVE_GRID_COLUMNS> colours;
    };
    std::vector<Snapshot> fronts;
    for (int frame = 0; frame < 60; ++frame) {
        Block block = blockForFrame(frame);
        advanceWaveGrid(block.data(), &settings);
        Snapshot s{heightsOfRow(0), {}};
        for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) s.colours[c] = waveGrid.colours[0][c];
        fronts.push_back(s);

        // Row m must equal the front row of m frames ago, so at frame 59 row 49 holds the front of
        // frame 10. The second condition stops at frame 0, before which there is no snapshot.
        for (int m = 0; m < WAVE_GRID_ROWS && m <= frame; ++m) {
            const Snapshot& then = fronts[frame - m];
            ASSERT_EQ(heightsOfRow(m), then.heights) << "frame " << frame << " row " << m;
            for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
                ASSERT_TRUE(sameColour(waveGrid.colours[m][c], then.colours[c]))
                    << frame << " " << m << " " << c;
                // Only heights and colours travel; x and y belong to the place in the grid and
                // must not scroll along.
                ASSERT_EQ(waveGrid.vertices[m][c].x, static_cast<float>(c - 25));
                ASSERT_EQ(waveGrid.vertices[m][c].y, static_cast<float>(m - 24));
            }
        }
        if (frame >= WAVE_GRID_ROWS) {
            // At frame 50 the front of frame 0 has passed through all fifty rows and must be gone
            // from every one.
            const HeightRow& gone = fronts[frame - WAVE_GRID_ROWS].heights;
            for (int r = 0; r < WAVE_GRID_ROWS; ++r)
                EXPECT_NE(heightsOfRow(r), gone) << frame << " " << r;
        }
    }
    // The frames' rows differ from one another, so the checks above can tell them apart.
    EXPECT_NE(fronts[0].heights, fronts[1].heights);
}

TEST_F(WaveGridTest, RowsNotYetReachedStayFlatAndBlack) {
    Block loud;
    loud.fill(20000);
    // After n frames rows 0 to n - 1 are filled, so 49 leaves just the last row untouched and 50
    // leaves none.
    for (int n : {1, 2, 17, 49, 50}) {
        SetUp();
        for (int frame = 0; frame < n; ++frame) advanceWaveGrid(loud.data(), &settings);
        for (int r = 0; r < WAVE_GRID_ROWS; ++r) {
            bool computed = r < n;
            for (int c = 0; c < WAVE_GRID_COLUMNS; ++c) {
                // Two samples of 20000 give 40000 / 10000 = 4.0, which is in the loud level.
                EXPECT_EQ(waveGrid.vertices[r][c].z, computed ? 4.0f : 0.0f)
                    << n << " " << r << " " << c;
                // The conditional yields a temporary, which the const reference keeps alive to the
                // end of the loop body.
                const ColourRGB& expected = computed ? settings.levelColour3 : ColourRGB{0, 0, 0};
                EXPECT_TRUE(sameColour(waveGrid.colours[r][c], expected))
                    << n << " " << r << " " << c;
            }
        }
    }
}

TEST(WaveGridMapping, HeightBecomesGLUpAndGridDepthBecomesGLZ) {
    // Three different values, so that a swapped or negated axis shows.
    GLPoint p = glPointOf(GridVertex{-25.0f, 7.0f, 1.5f});
    EXPECT_EQ(p.x, -25.0f);
    EXPECT_EQ(p.y, 1.5f);
    EXPECT_EQ(p.z, 7.0f);
}

}  // namespace
