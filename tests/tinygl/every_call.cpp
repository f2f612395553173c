/*
 * Pairs GL calls with the text expected for them: an entry's lambda issues the call and its line
 * spells it out. The entries share the names array, which the glGenTextures entry fills and the
 * later bind and delete entries read, so they have to be issued from first to last with a GL
 * context current. The two names are known only after that run; everyCallTextures then hands them
 * out, and everyCallLines puts them into the text without issuing any GL itself.
 */
#include "tests/tinygl/every_call.h"

namespace {

// Static storage lets the lambdas below use this without a capture, which they need to convert to
// the plain function pointer in GLCallCase. Both stay 0 until the glGenTextures entry has run.
GLuint names[2];
unsigned char rgbTexels[37 * 21 * 3];

}  // namespace

const std::vector<GLCallCase>& everyStandardCall() {
    // Built once, on the first call, so the returned reference stays good. Enums and masks are in
    // decimal: 16640 is 16384 | 256, the colour and depth bits. Floats have up to nine significant
    // digits, enough to tell any two apart, hence 0.100000001 for 0.1f.
    static const std::vector<GLCallCase> cases = {
        {"glViewport 0.5 1 15.25 7", [] { glViewport(0.5f, 1, 15.25f, 7); }},
        {"glClearColor 0.100000001 0.200000003 0.300000012 1",
         [] { glClearColor(0.1f, 0.2f, 0.3f, 1); }},
        {"glClear 16640", [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }},
        {"glEnable 2929", [] { glEnable(GL_DEPTH_TEST); }},
        {"glDisable 2896", [] { glDisable(GL_LIGHTING); }},
        {"glShadeModel 7425", [] { glShadeModel(GL_SMOOTH); }},
        {"glPolygonMode 1032 6914", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }},
        {"glColorMaterial 1028 5634", [] { glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE); }},
        {"glBlendFunc 770 771", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }},
        {"glMatrixMode 5889", [] { glMatrixMode(GL_PROJECTION); }},
        {"glLoadIdentity", [] { glLoadIdentity(); }},
        // The aspect is handed over as a 32-bit float; its double shows that.
        {"gluPerspective 35 1.3329999446868896 1 250",
         [] { gluPerspective(35.0, 1.333f, 1.0, 250.0); }},
        {"glMatrixMode 5888", [] { glMatrixMode(GL_MODELVIEW); }},
        {"glLoadIdentity", [] { glLoadIdentity(); }},
        {"glScalef 1 1 -1", [] { glScalef(1, 1, -1); }},
        {"glPushMatrix", [] { glPushMatrix(); }},
        {"glTranslatef 72 50 200", [] { glTranslatef(72, 50, 200); }},
        {"glRotatef -12.5 0 0 1", [] { glRotatef(-12.5f, 0, 0, 1); }},
        {"glGenTextures 2 $1 $2", [] { glGenTextures(2, names); }},
        {"glBindTexture 3553 $1", [] { glBindTexture(GL_TEXTURE_2D, names[0]); }},
        {"glTexImage2D 3553 0 3 37 21 0 6407 5121 data",
         [] { glTexImage2D(GL_TEXTURE_2D, 0, 3, 37, 21, 0, GL_RGB, GL_UNSIGNED_BYTE, rgbTexels); }},
        {"glTexParameteri 3553 10241 9729",
         [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }},
        {"glBindTexture 3553 $2", [] { glBindTexture(GL_TEXTURE_2D, names[1]); }},
        {"glTexImage2D 3553 0 4 50 13 0 6408 5121 null",
         [] { glTexImage2D(GL_TEXTURE_2D, 0, 4, 50, 13, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
        {"glEnable 3553", [] { glEnable(GL_TEXTURE_2D); }},
        {"glColor4f 1 1 1 0.949999988", [] { glColor4f(1, 1, 1, 0.95f); }},
        {"glBegin 6", [] { glBegin(GL_TRIANGLE_FAN); }},
        {"glVertex3f -12 -12 0", [] { glVertex3f(-12, -12, 0); }},
        {"glTexCoord2f 1 0.00999999978", [] { glTexCoord2f(1, 0.01f); }},
        {"glColor3f 0.5 0.25 1", [] { glColor3f(0.5f, 0.25f, 1); }},
        {"glVertex3f -12 12 0", [] { glVertex3f(-12, 12, 0); }},
        {"glVertex3f 12 10 0", [] { glVertex3f(12, 10, 0); }},
        {"glEnd", [] { glEnd(); }},
        {"glPopMatrix", [] { glPopMatrix(); }},
        {"glDeleteTextures 2 $1 $2", [] { glDeleteTextures(2, names); }},
    };
    return cases;
}

const GLuint* everyCallTextures() { return names; }

std::vector<std::string> everyCallLines(GLuint first, GLuint second) {
    std::vector<std::string> lines;
    for (const GLCallCase& c : everyStandardCall()) {
        std::string line = c.line;
        // Given 7 and 9, "glGenTextures 2 $1 $2" becomes "glGenTextures 2 7 9". Searching from the
        // start again after a replacement still ends, because the digits put in never contain a
        // "$".
        for (auto [mark, name] : {std::pair{"$1", first}, std::pair{"$2", second}})
            for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark))
                line.replace(at, 2, std::to_string(name));
        lines.push_back(line);
    }
    return lines;
}
