// The call lines: every number reads back to exactly the value that was passed.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tinygl/gl_format.h"

namespace {

using tinygl::format::formatGLCall;
using tinygl::format::formatGLNames;

// Splitting on whitespace puts the operation's name at index 0 and its arguments from index 1, so
// the size is one more than the argument count; an empty line gives no words.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Comparing bytes tells -0.0f from 0.0f, which == would call equal, so a lost minus sign on zero
// fails the test.
bool sameBits(float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST(GLCallFormat, FloatsReadBackExactly) {
    // The list includes the extremes: 1e-45f rounds to the smallest subnormal float, and
    // 0.999999940f is the float just below 1.
    const float values[] = {0.95f,       1.333f,      0.01f,    0.1f,     -12.5f,
                            1e-7f,       FLT_MAX,     FLT_MIN,  1e-45f,   -0.0f,
                            123456.789f, 16777216.0f, 3.0f / 7, -1.5e-3f, 0.999999940f};
    for (float v : values) {
        // Negating each value covers both signs; for -0.0f the second argument is positive zero.
        std::string line = formatGLCall("glTexCoord2f", {v, -v});
        std::vector<std::string> w = words(line);
        // This must stop the test on a wrong count, because w[1] and w[2] are indexed below.
        ASSERT_EQ(w.size(), 3u) << line;
        EXPECT_EQ(w[0], "glTexCoord2f");
        EXPECT_TRUE(sameBits(strtof(w[1].c_str(), nullptr), v)) << line;
        EXPECT_TRUE(sameBits(strtof(w[2].c_str(), nullptr), -v)) << line;
    }
}

TEST(GLCallFormat, DoublesReadBackExactly) {
    const double values[] = {35.0,    1.333, static_cast<double>(1.333f), 0.1, 1.0 / 3, 250.0,
                             DBL_MIN, 1e300};
    for (double v : values) {
        std::string line = formatGLCall("gluPerspective", {v, v, v, v});
        std::vector<std::string> w = words(line);
        ASSERT_EQ(w.size(), 5u) << line;
        // All four arguments are the same value, so only the second is read back.
        EXPECT_TRUE(sameBits(strtod(w[2].c_str(), nullptr), v)) << line;
    }
    // A float handed on as a double shows as such, not as the decimal it was written from.
    EXPECT_NE(formatGLCall("gluPerspective", {1.333}),
              formatGLCall("gluPerspective", {static_cast<double>(1.333f)}));
}

TEST(GLCallFormat, IntegersAreDecimalAndPointersAreWords) {
    struct Case {
        std::string line, expected;
    };
    // The argument's type decides the sign: GLint -1 stays -1, while a GLbitfield with all bits
    // set prints as 4294967295.
    const Case cases[] = {
        {formatGLCall("glLoadIdentity"), "glLoadIdentity"},
        {formatGLCall("glTexParameteri", {GLenum{0x0DE1}, GLenum{0x2801}, GLint{-1}}),
         "glTexParameteri 3553 10241 -1"},
        {formatGLCall("glClear", {GLbitfield{0xFFFFFFFFu}}), "glClear 4294967295"},
        {formatGLCall("glTexImage2D", {1, tinygl::format::pixelWord(nullptr)}),
         "glTexImage2D 1 null"},
        {formatGLCall("glTexImage2D", {1, tinygl::format::pixelWord("x")}), "glTexImage2D 1 data"},
        {formatGLNames("glDeleteTextures", 0, nullptr), "glDeleteTextures 0"},
        {formatGLNames("glGenTextures", 2, nullptr), "glGenTextures 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
    // 4000000000 is above the signed 32-bit maximum, so formatting names as signed would print
    // -294967296.
    const GLuint names[] = {7, 4000000000u};
    EXPECT_EQ(formatGLNames("glGenTextures", 2, names), "glGenTextures 2 7 4000000000");
    // A negative count is written as passed, and no names follow even though the array is there.
    EXPECT_EQ(formatGLNames("glGenTextures", -3, names), "glGenTextures -3");
}

}  // namespace
