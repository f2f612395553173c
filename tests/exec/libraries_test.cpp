// Exec's library table: a library whose backing may be missing registers a check of it, and
// opens only while the check says it is usable; the GL component's registration is reached in
// every program that links it, this test among them.
#include <gtest/gtest.h>

#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"

namespace {

bool backingThere = false;
bool backingUsable() { return backingThere; }
bool otherCheck() { return true; }

bool opens(const char* name, ULONG version = 0) {
    Library* lib = OpenLibrary(name, version);
    CloseLibrary(lib);
    return lib != nullptr;
}

TEST(Libraries, ARegisteredLibraryOpensWhileItsBackingIsUsable) {
    EXPECT_FALSE(opens("backed.library")) << "not registered yet";
    ASSERT_TRUE(hostedRegisterLibrary("backed.library", backingUsable));
    EXPECT_TRUE(hostedRegisterLibrary("backed.library", backingUsable)) << "the same pair again";
    EXPECT_FALSE(hostedRegisterLibrary("backed.library", otherCheck))
        << "another check for the name";
    EXPECT_FALSE(opens("backed.library"));
    backingThere = true;
    EXPECT_TRUE(opens("backed.library"));
    EXPECT_FALSE(opens("backed.library", 52)) << "a version above ours";
    backingThere = false;
    EXPECT_FALSE(opens("backed.library"));
}

TEST(Libraries, TheGlComponentIsRegisteredWhereverItIsLinked) {
    // The recording GL this test links is always usable.
    EXPECT_TRUE(opens("tinygl.library"));
    EXPECT_TRUE(opens("exec.library"));
    EXPECT_FALSE(opens("nonesuch.library"));
    EXPECT_FALSE(opens(nullptr));
}

}  // namespace
