// The keys of the visualiser's own sensitivity, typed into the running program: each + or -
// (the keypad's too) lifts or lowers the level the landscape is drawn from by 2 dB, the title
// shows it for a moment, and 0 puts zoom and tilts back without touching it.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/e2e/music_material.h"
#include "tests/e2e/session.h"

namespace {

constexpr int16_t LENT = 1000;  // every value of the song, on both channels

// The height the landscape gives LENT read at `db`, as the trace prints it: the value scaled
// and rounded to 16 bits, then the landscape's own single-precision arithmetic.
std::string heightAt(int db) {
    const float v = static_cast<float>(std::nearbyint(LENT * std::pow(10.0, db / 20.0)));
    const float height = (v / 5000.0f + v / 5000.0f) * 0.5f;
    char text[32];
    snprintf(text, sizeof text, "%.9g", static_cast<double>(height));
    return text;
}

}  // namespace

class Sensitivity : public Session {
protected:
    // Reads what the visualiser has traced: the heights of the landscape's vertices (the
    // picture's corners lie at 10 and 12 and are left out) go into `recent` and `ever`. All but
    // the last few frames' text is let go: a run traces megabytes a second.
    void take(int timeoutMs) {
        collectOutput(glowfield, timeoutMs);
        std::string& err = glowfield.err;
        const size_t end = err.rfind('\n');
        if (end == std::string::npos || end < scanned) return;
        const std::string vertex = "trace: glVertex3f ";
        for (size_t at = err.find(vertex, scanned); at != std::string::npos && at < end;
             at = err.find(vertex, at + 1)) {
            const size_t x = at + vertex.size(), y = err.find(' ', x) + 1,
                         stop = err.find_first_of(" \n", y);
            const std::string height = err.substr(y, stop - y);
            if (std::fabs(std::stod(height)) < 10.0) {
                recent.insert(height);
                ever.insert(height);
            }
        }
        scanned = end;
        constexpr size_t KEEP = 1 << 20;
        if (scanned > 2 * KEEP) {
            err.erase(0, scanned - KEEP);
            scanned = KEEP;
        }
    }
    // Waits until a frame traced after now shows `height`; false after the time.
    bool waitForHeight(const std::string& height, int timeoutMs = 5000) {
        take(0);
        recent.clear();
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!recent.count(height)) {
            if (std::chrono::steady_clock::now() > end) return false;
            take(50);
        }
        return true;
    }
    // Waits for a window titled `title`.
    bool waitForTitle(const std::string& title, int timeoutMs = 3000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (findWindowByTitle(title) == 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            take(50);
        }
        return true;
    }
    // The view of the last whole frame traced: the zoom's scale and the two tilts' turns.
    std::vector<std::string> lastView() {
        take(0);
        const std::string& err = glowfield.err;
        for (size_t at = err.rfind("trace: glTranslatef 0 -100 80\n");
             at != std::string::npos && at > 0;
             at = err.rfind("trace: glTranslatef 0 -100 80\n", at - 1)) {
            std::istringstream in(err.substr(at, 400));
            std::vector<std::string> lines;
            for (std::string line; lines.size() < 6 && std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() == 6) return {lines[1], lines[3], lines[4]};  // [2] is the spin
        }
        return {};
    }
    // The view of the last frame once `wanted` holds for it, or after five seconds, whatever
    // it is then.
    template <class Wanted>
    std::vector<std::string> waitForView(Wanted wanted) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<std::string> view = lastView();
        while (!wanted(view) && std::chrono::steady_clock::now() < end) {
            take(50);
            view = lastView();
        }
        return view;
    }
    void settle(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) take(50);
    }

    size_t scanned = 0;  // of glowfield.err
    std::set<std::string> recent, ever;
};

TEST_F(Sensitivity, PlusAndMinusStepTwoDecibelsAndTheTitleShowsIt) {
    std::string song = "/tmp/glowfield-steady-" + std::to_string(getpid()) + ".wav";
    ASSERT_TRUE(writeWav(song, steadySong(1.0, LENT)));
    startPlayer({"--loop", song});
    startVisualiser({"-w", "160", "-h", "120"}, {"HOSTED_TRACE=gl"});
    XWindowInfo g = waitWindow();
    ASSERT_NE(g.id, 0u) << glowfield.err.substr(0, 2000);
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    ASSERT_TRUE(waitForHeight(heightAt(0))) << "the song as it is lent";
    EXPECT_TRUE(waitForTitle("Glowfield"));

    const struct {
        const char* key;
        int db;
        const char* title;
    } steps[] = {
        {"plus", 2, "Glowfield: sensitivity +2 dB"},
        {"plus", 4, "Glowfield: sensitivity +4 dB"},
        {"KP_Add", 6, "Glowfield: sensitivity +6 dB"},
        {"minus", 4, "Glowfield: sensitivity +4 dB"},
        {"KP_Subtract", 2, "Glowfield: sensitivity +2 dB"},
        {"minus", 0, "Glowfield: sensitivity +0 dB"},
        {"minus", -2, "Glowfield: sensitivity -2 dB"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        key(s.key);
        // The title first: it shows for two seconds, and a slow run may take longer to show
        // the frame's heights.
        EXPECT_TRUE(waitForTitle(s.title));
        EXPECT_TRUE(waitForHeight(heightAt(s.db))) << "drawn at " << s.db << " dB";
    }
    // A moment later the title is the program's name again.
    settle(2500);
    EXPECT_TRUE(waitForTitle("Glowfield"));

    // 0 puts zoom and tilts back to their start and leaves the sensitivity as it is.
    const std::vector<std::string> start = {"trace: glScalef 1 1 1", "trace: glRotatef 0 0 0 1",
                                            "trace: glRotatef 0 1 0 0"};
    EXPECT_EQ(lastView(), start);
    for (const char* k : {"f", "x", "v"}) key(k);
    // A loaded host may take a while to draw the frame the keys change.
    auto allMoved = [&](const std::vector<std::string>& view) {
        if (view.size() != 3) return false;
        for (size_t i = 0; i < 3; ++i)
            if (view[i] == start[i]) return false;
        return true;
    };
    std::vector<std::string> moved = waitForView(allMoved);
    ASSERT_EQ(moved.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(moved[i], start[i]);
    key("0");
    EXPECT_EQ(waitForView([&](const std::vector<std::string>& v) { return v == start; }), start);
    EXPECT_TRUE(waitForHeight(heightAt(-2)));

    // Nothing else was ever drawn: the flat start, and the song at each step.
    std::set<std::string> expected = {"0"};
    for (int db : {0, 2, 4, 6, -2}) expected.insert(heightAt(db));
    take(0);
    for (const std::string& h : ever) EXPECT_TRUE(expected.count(h)) << "height " << h;

    key("Escape");
    EXPECT_EQ(endVisualiser(), 0);
    unlink(song.c_str());
}
