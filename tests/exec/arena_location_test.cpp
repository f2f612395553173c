// Where the arena lies: in the user's own runtime directory, /dev/shm only without one, and
// never in a place or object that someone else could have made first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/host/shared_memory.h"
#include "tests/exec/peer.h"
#include "tests/exec/scratch_runtime_dir.h"
#include "tests/support/child_process.h"

namespace {

// Starts a program that stays in the arena; checks the object while it lives and after it left.
void expectArenaAt(const std::vector<std::string>& env, const std::string& path) {
    ChildProcess stayer = startChild({peerPath(), "stay", "test.where"}, env);
    ASSERT_TRUE(waitForOutput(stayer, "ready", 10000)) << stayer.err;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(static_cast<size_t>(st.st_size), ARENA_SIZE);
    // A second program with the same environment meets the first there.
    ChildProcess finder = startChild({peerPath(), "find", "test.where"}, env);
    EXPECT_EQ(waitChild(finder, 10000), 0) << finder.err;
    EXPECT_EQ(finder.out, "found\n");
    EXPECT_EQ(waitChild(stayer, 10000), 0) << stayer.err;
    EXPECT_NE(stat(path.c_str(), &st), 0) << path << " is left behind by its last user";
}

}  // namespace

TEST(ArenaLocation, InTheRuntimeDirectoryByDefaultAndByName) {
    const struct {
        const char* what;
        std::string hostedArena;  // empty: unset
        std::string file;
    } cases[] = {
        {"the default", "", "glowfield-arena"},
        {"a name", "where-" + std::to_string(getpid()), "where-" + std::to_string(getpid())},
        {"a name with slashes", "/one/two", "one_two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchRuntimeDir dir;
        ASSERT_FALSE(dir.path.empty());
        expectArenaAt({dir.env(),
                       c.hostedArena.empty() ? "HOSTED_ARENA" : "HOSTED_ARENA=" + c.hostedArena},
                      dir.path + "/" + c.file);
        EXPECT_TRUE(dir.entries().empty());
    }
}

TEST(ArenaLocation, InDevShmWithoutARuntimeDirectory) {
    std::string name = "glowfield-test-where-" + std::to_string(getpid());
    expectArenaAt({"XDG_RUNTIME_DIR", "HOSTED_ARENA=" + name}, "/dev/shm/" + name);
    // The default there carries the user's number (not run: it would be the user's real arena).
    EXPECT_EQ(arenaPath(nullptr, nullptr, 1234), "/dev/shm/glowfield-arena-1234");
    EXPECT_EQ(arenaPath("", "", 1234), "/dev/shm/glowfield-arena-1234");
    EXPECT_EQ(arenaPath("/run/user/1234", nullptr, 1234), "/run/user/1234/glowfield-arena");
}

TEST(ArenaLocation, PlacesOthersCouldHaveMadeAreRefused) {
    enum Setup { OPEN_DIR, RELATIVE_DIR, FOREIGN_OBJECT, LINKED_OBJECT };
    const struct {
        const char* what;
        Setup setup;
        std::string message;
    } cases[] = {
        {"a runtime directory others may write in", OPEN_DIR,
         "is not a directory of this user's with mode 0700"},
        {"a relative runtime directory", RELATIVE_DIR,
         "XDG_RUNTIME_DIR (run) is not a directory of this user's"},
        {"an object of another user's", FOREIGN_OBJECT,
         "belongs to another user; set HOSTED_ARENA"},
        {"a link in the object's place", LINKED_OBJECT, "platform: cannot open the public arena"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchRuntimeDir dir;
        ASSERT_FALSE(dir.path.empty());
        std::string runtimeDir = dir.path, object = dir.path + "/glowfield-arena",
                    target = dir.path + "/target";
        if (c.setup == OPEN_DIR) chmod(dir.path.c_str(), 0777);
        if (c.setup == RELATIVE_DIR) runtimeDir = "run";
        if (c.setup == FOREIGN_OBJECT) {
            if (geteuid() != 0) continue;  // only root can make a file of someone else's
            std::ofstream(object) << "theirs";
            ASSERT_EQ(chown(object.c_str(), 4242, 4242), 0);
        }
        if (c.setup == LINKED_OBJECT) {
            std::ofstream(target) << "precious";
            ASSERT_EQ(symlink(target.c_str(), object.c_str()), 0);
        }
        ChildProcess p = startChild({peerPath(), "find", "test.none"},
                                    {"XDG_RUNTIME_DIR=" + runtimeDir, "HOSTED_ARENA"});
        EXPECT_EQ(waitChild(p, 10000), 70) << p.err;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_EQ(p.out, "");
        // What was there is as it was.
        struct stat st;
        if (c.setup == FOREIGN_OBJECT) {
            ASSERT_EQ(stat(object.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 4242u);
            EXPECT_EQ(st.st_size, 6);
        }
        if (c.setup == LINKED_OBJECT) {
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_size, 8);
        }
    }
}
