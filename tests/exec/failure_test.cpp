/*
 * Checks that HOSTED_FAIL makes just the named operation fail. Each case starts a peer in its
 * "try" mode, which calls every operation in a fixed order and prints one line for each result,
 * and compares the whole output with the expected text. An operation that fails without being
 * named therefore breaks the case too.
 */
#include <gtest/gtest.h>

#include "tests/exec/peer.h"
#include "tests/support/child_process.h"

namespace {

// The text is an operation's name alone, or a name with a colon and either an argument, as in
// OpenLibrary:intuition.library, or a call's number, as in CreateMsgPort:1.
struct FailCase {
    const char* fail;      // HOSTED_FAIL, empty for none
    const char* expected;  // the peer's output, one line per operation
};

// OpenDevice prints two numbers, its return value and the request's io_Error, hence "0 0" here and
// "-1 -1" when it fails.
const char* const allOk = "OpenLibrary ok\nCreateMsgPort ok\nCreateIORequest ok\nOpenDevice 0 "
                          "0\nAllocSignal ok\nAllocVec ok\n";

}  // namespace

class Failure : public testing::TestWithParam<FailCase> {};

TEST_P(Failure, OperationFailsAsItsNamesake) {
    const FailCase& c = GetParam();
    std::string arena = "glowfield-test-fail-" + std::to_string(getpid());
    ChildProcess peer = startChild({peerPath(), "try"},
                                   {"HOSTED_ARENA=" + arena, std::string("HOSTED_FAIL=") + c.fail});
    // The peer exits with 0 even when an operation fails; the failure shows only in its output.
    ASSERT_EQ(waitChild(peer, 10000), 0) << peer.err;
    EXPECT_EQ(peer.out, c.expected);
}

// Without a request the peer skips OpenDevice, so the CreateIORequest case expects no line for it.
// Naming graphics.library changes nothing, since the peer opens only intuition.library.
INSTANTIATE_TEST_SUITE_P(
    EachOperation, Failure,
    testing::Values(
        FailCase{"", allOk},
        FailCase{"OpenLibrary", "OpenLibrary null\nCreateMsgPort ok\nCreateIORequest "
                                "ok\nOpenDevice 0 0\nAllocSignal ok\nAllocVec ok\n"},
        FailCase{"OpenLibrary:intuition.library",
                 "OpenLibrary null\nCreateMsgPort ok\nCreateIORequest ok\nOpenDevice 0 "
                 "0\nAllocSignal ok\nAllocVec ok\n"},
        FailCase{"OpenLibrary:graphics.library", allOk},
        // The first port fails; the second, made for the request, does not.
        FailCase{"CreateMsgPort:1", "OpenLibrary ok\nCreateMsgPort null\nCreateIORequest "
                                    "ok\nOpenDevice 0 0\nAllocSignal ok\nAllocVec ok\n"},
        FailCase{"CreateIORequest", "OpenLibrary ok\nCreateMsgPort ok\nCreateIORequest "
                                    "null\nAllocSignal ok\nAllocVec ok\n"},
        FailCase{"OpenDevice:timer.device", "OpenLibrary ok\nCreateMsgPort ok\nCreateIORequest "
                                            "ok\nOpenDevice -1 -1\nAllocSignal ok\nAllocVec ok\n"},
        // A port's own signal is not a call of AllocSignal by the program.
        FailCase{"AllocSignal", "OpenLibrary ok\nCreateMsgPort ok\nCreateIORequest ok\nOpenDevice "
                                "0 0\nAllocSignal -1\nAllocVec ok\n"},
        FailCase{"AllocVec:1", "OpenLibrary ok\nCreateMsgPort ok\nCreateIORequest ok\nOpenDevice 0 "
                               "0\nAllocSignal ok\nAllocVec null\n"}),
    [](const testing::TestParamInfo<FailCase>& info) {
        // GoogleTest wants a non-empty, unique name without punctuation such as ':' or '.', so
        // OpenDevice:timer.device becomes OpenDevice_timer_device and the empty case "none".
        std::string n = *info.param.fail ? info.param.fail : "none";
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });
