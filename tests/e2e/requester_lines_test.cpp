// Every requester also reaches the terminal: its text as one line on standard error, and where
// it names the original desktop's player, one more line that says what to do with ours. The
// requester's own text stays as it is.
#include "tests/e2e/session.h"

namespace {

// The program's own lines on standard error (the platform's trace and requesters left out).
std::vector<std::string> ownLines(const std::string& err) {
    return linesStartingWith(err, "glowfield: ");
}

}  // namespace

class RequesterLines : public Session {};

TEST_F(RequesterLines, EachRequesterIsOneLineOnTheTerminalWithWhatToDo) {
    const std::string startPlayerHint = "glowfield: start amp-player first (amp-player --capture "
                                        "--visualise shows what the desktop plays)";
    const struct {
        const char* what;
        bool withDisplay;
        const char* fail;
        const char* requester;  // as the requester shows it, a line break as \n
        std::vector<std::string> lines;
    } beforeThePlayer[] =
        {
            {"no display",
             false,
             "",
             "Plugin initialisation failed! [Ok]",
             {"glowfield: Plugin initialisation failed!"}},
            {"the frame timer",
             true,
             "OpenDevice:timer.device",
             "Cannot initialize timer! [Ok]",
             {"glowfield: Cannot initialize timer!"}},
            {"no player",
             true,
             "",
             "Could not find message port!\\nAmigaAMP probably not running. [Abort]",
             {"glowfield: Could not find message port! AmigaAMP probably not running.",
              startPlayerHint}},
        },
      withThePlayer[] = {
          {"a link signal",
           true,
           "AllocSignal:1",
           "Signal allocation failure! [Abort]",
           {"glowfield: Signal allocation failure!"}},
          // The frame timer's reply port is the first the program makes, the link's the second.
          {"the link's message",
           true,
           "CreateMsgPort:2",
           "Cannot allocate the message for AmigaAMP! [Abort]",
           {"glowfield: Cannot allocate the message for AmigaAMP!",
            "glowfield: the memory shared with amp-player is full: end amp-player and glowfield, "
            "then start them "
            "again"}},
      };
    auto check = [&](const auto& c) {
        SCOPED_TRACE(c.what);
        ChildProcess p = startChild({glowfieldPath(), "-w", "200", "-h", "150"},
                                    runEnvironment(arena, c.withDisplay ? displayName : "",
                                                   {std::string("HOSTED_FAIL=") + c.fail}));
        EXPECT_NE(waitChild(p, 30000), 0);
        EXPECT_EQ(requesterLines(p.err),
                  std::vector<std::string>{std::string("Requester: AmigaAMP Plugin: ") +
                                           c.requester});
        EXPECT_EQ(ownLines(p.err), c.lines);
    };
    for (const auto& c : beforeThePlayer) check(c);
    startPlayer();
    for (const auto& c : withThePlayer) check(c);

    // A second visualiser while the first is registered.
    startVisualiser({"-w", "200", "-h", "150"});
    ASSERT_TRUE(waitForOutput(player, "accepted", 15000)) << player.out;
    ChildProcess second = startChild({glowfieldPath(), "-w", "200", "-h", "150", "-l", "300"},
                                     runEnvironment(arena, displayName));
    EXPECT_EQ(waitChild(second, 20000), 2);
    EXPECT_EQ(ownLines(second.err),
              (std::vector<std::string>{
                  "glowfield: Plugin rejected by AmigaAMP! Perhaps there's another one running.",
                  "glowfield: amp-player shows one visualiser at a time: end the other "
                  "glowfield first"}));
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0);
}
