// Scenes of GL calls beyond today's frame, drawn by both backings and compared live: every
// primitive, shading, blending functions, lighting, polygon modes and culling, textures with
// each filter and wrap mode, the texture matrix, the near and far planes, the guard band,
// batches of every length.
#include <cmath>
#include <vector>

#include "platform/tinygl/tinygl.h"
#include "tests/tinygl/backing_compare.h"

namespace {

void clearAll(float r = 0.1f, float g = 0.1f, float b = 0.1f) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// With both matrices at identity, coordinates go straight to clip space with w = 1: x and y from
// -1 to 1 span the viewport, z beyond 1 is past the far plane, and smaller z is nearer. Modelview
// is left current for the caller's transforms.
void identity() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The aspect of 1.333 fits the default 96x72 scene. The eye looks down -z, so visible points have
// z between -1 and -50.
void perspectiveCamera() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, 1.333, 1.0, 50.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Corners run counter-clockwise when x0 < x1 and y0 < y1. Swapping one pair turns the winding
// round, swapping both restores it; the culling and polygon mode scenes rely on this. Colour and
// texture coordinate are whatever was set last, the same for all four corners.
void quad(float x0, float y0, float x1, float y1, float z) {
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}

void colouredFan() {
    glBegin(GL_TRIANGLE_FAN);
    glColor3f(1, 1, 1);
    glVertex3f(0.05f, -0.1f, 0);
    // Eight rim corners 0.9 radians apart end at 6.3, just past a full turn of 6.283, so the fan
    // closes with a sliver of overlap. The rim's z climbs from -0.3 to 0.4.
    for (int i = 0; i <= 7; ++i) {
        float a = static_cast<float>(i) * 0.9f;
        glColor3f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), static_cast<float>(i) / 7);
        glVertex3f(0.8f * std::cos(a), 0.7f * std::sin(a), 0.1f * static_cast<float>(i) - 0.3f);
    }
    glEnd();
}

void primitives() {
    clearAll();
    identity();
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    colouredFan();
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 8; ++i) {
        glColor3f(static_cast<float>(i) / 8, 0.2f, 1 - static_cast<float>(i) / 8);
        // At z = -0.5 the strip is nearer than the whole fan and hides it where they meet.
        glVertex3f(-0.9f + 0.25f * static_cast<float>(i), (i & 1) ? -0.6f : -0.95f, -0.5f);
    }
    glEnd();
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0);
    glVertex3f(-0.9f, 0.9f, 0);
    glColor3f(0, 1, 0);
    glVertex3f(-0.4f, 0.95f, 0);
    glColor3f(0, 0, 1);
    glVertex3f(-0.7f, 0.5f, 0);
    glEnd();
    glColor3f(0.9f, 0.8f, 0.1f);
    quad(0.5f, 0.5f, 0.95f, 0.95f, -0.2f);
}

void flatShading() {
    glShadeModel(GL_FLAT);
    primitives();
}

void blending() {
    clearAll(0.2f, 0.3f, 0.4f);
    identity();
    glEnable(GL_BLEND);
    const GLenum funcs[][2] = {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                               {GL_ONE, GL_ONE},
                               {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
                               {GL_SRC_ALPHA, GL_ONE},
                               {GL_ONE, GL_ZERO}};
    // Columns are 0.5 wide but only 0.37 apart, so each function also blends over its neighbour's
    // result. There is no depth test, so drawing order decides. For i = 2 the source factor is
    // zero and alpha is 0.6, so the first quad only darkens what is there to 40 %.
    for (int i = 0; i < 5; ++i) {
        glBlendFunc(funcs[i][0], funcs[i][1]);
        float x = -0.95f + 0.37f * static_cast<float>(i);
        glColor4f(0.9f, 0.5f, 0.1f, 0.3f + 0.15f * static_cast<float>(i));
        quad(x, -0.9f, x + 0.5f, 0.5f, 0);
        glColor4f(0.1f, 0.4f, 0.8f, 0.6f);
        quad(x + 0.1f, -0.2f, x + 0.3f, 0.9f, 0);
    }
}

// No light, normal or material values are set, so GL's defaults apply: light 0 is white and shines
// along the view from the eye's side, light 1 has a black diffuse colour and adds nothing, and the
// normal is (0, 0, 1).
void lightingWith(bool light0, bool colourMaterial, GLenum mode, bool normalize) {
    clearAll();
    perspectiveCamera();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    if (light0) glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    if (colourMaterial) {
        // The mode must be set before tracking is enabled. Otherwise the current colour would
        // first be copied into the default ambient and diffuse, and the ambient would keep it
        // under GL_DIFFUSE.
        glColorMaterial(GL_FRONT_AND_BACK, mode);
        glEnable(GL_COLOR_MATERIAL);
    }
    if (normalize) glEnable(GL_NORMALIZE);
    glTranslatef(0, 0, -4);
    for (int i = 0; i < 4; ++i) {
        // Each quad starts from the same matrix; without the push and pop the turns and scales
        // would pile up.
        glPushMatrix();
        glTranslatef(-1.5f + static_cast<float>(i), 0, 0);
        // The turn sets the brightness: the diffuse share is cos(25 i), which is 1, 0.91, 0.64 and
        // 0.26 for the four quads.
        glRotatef(25.0f * static_cast<float>(i), 1, 0.3f, 0);
        glScalef(1, 1.0f + 0.5f * static_cast<float>(i), 1);
        glColor3f(0.9f, 0.6f - 0.1f * static_cast<float>(i), 0.3f);
        quad(-0.4f, -0.4f, 0.4f, 0.4f, 0);
        glPopMatrix();
    }
}

void lighting() { lightingWith(true, true, GL_AMBIENT_AND_DIFFUSE, true); }
void lightingDiffuseOnly() { lightingWith(true, true, GL_DIFFUSE, false); }
// Without colour material, lighting ignores glColor, so the quads differ only by their angle to
// the light.
void lightingNoMaterial() { lightingWith(true, false, GL_DIFFUSE, true); }
// Only the default global ambient of 0.2 is left, so a red of 0.9 comes out as 0.18.
void lightingDarkLights() { lightingWith(false, true, GL_AMBIENT_AND_DIFFUSE, true); }

// Relies on GL's defaults: counter-clockwise is front, and culling drops back faces.
void cullingAndWinding() {
    clearAll();
    identity();
    glEnable(GL_CULL_FACE);
    glColor3f(1, 0.5f, 0);
    quad(-0.9f, -0.9f, -0.1f, -0.1f, 0);  // counter-clockwise: front, drawn
    glColor3f(0, 0.5f, 1);
    quad(0.9f, 0.1f, 0.1f, 0.9f, 0);  // clockwise on screen? both x and y turned: front
    glColor3f(1, 0, 1);
    quad(0.9f, -0.9f, 0.1f, -0.1f, 0);  // clockwise: back, culled
    glDisable(GL_CULL_FACE);
    glColor3f(0.3f, 1, 0.3f);
    quad(-0.9f, 0.9f, -0.1f, 0.1f, 0);  // clockwise but not culled
}

void depthOrder() {
    clearAll();
    perspectiveCamera();
    glEnable(GL_DEPTH_TEST);
    // Deliberately not in order of depth: the third quad, at -9, is drawn after the second, at -3,
    // and would cover part of it without the depth test.
    const float depths[] = {-6, -3, -9, -4.5f};
    for (int i = 0; i < 4; ++i) {
        glColor3f(i == 0 ? 1.0f : 0.2f, i == 1 ? 1.0f : 0.2f, i >= 2 ? 1.0f : 0.3f);
        float x = -1.2f + 0.6f * static_cast<float>(i);
        glPushMatrix();
        glTranslatef(0, 0, depths[i]);
        glRotatef(30.0f * static_cast<float>(i) - 40, 0, 1, 0);
        quad(x - 1, -1, x + 1, 1, 0);
        glPopMatrix();
    }
}

// A long strip towards the horizon that reaches past the near plane and past the far one.
void nearAndFarPlanes() {
    clearAll();
    perspectiveCamera();
    glEnable(GL_DEPTH_TEST);
    glTranslatef(0, -1, 0);
    glRotatef(10, 0, 1, 0);
    glBegin(GL_QUADS);
    glColor3f(1, 0, 0);
    // z = 3 is behind the eye, where w is negative, so these corners cannot be projected until the
    // near plane has cut them off. The corners at -80 lie beyond the far plane at 50.
    glVertex3f(-2, 0, 3);
    glColor3f(0, 1, 0);
    glVertex3f(2, 0, 3);
    glColor3f(0, 0, 1);
    glVertex3f(2, 0, -80);
    glColor3f(1, 1, 0);
    glVertex3f(-2, 0, -80);
    glEnd();
    glBegin(GL_TRIANGLES);  // one corner behind the viewer
    glColor3f(1, 1, 1);
    glVertex3f(0, 2, 2);
    glColor3f(0, 1, 1);
    glVertex3f(-1, 1.5f, -5);
    glColor3f(1, 0, 1);
    glVertex3f(1.5f, 0.5f, -5);
    glEnd();
}

// Corners far outside the view: the guard band, then clipping at its edge.
void guardBand() {
    clearAll();
    identity();
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0);
    // One unit is 48 pixels at the default width, so -30 lies 1440 pixels left of the centre.
    glVertex3f(-30, -20, 0);
    glColor3f(0, 1, 0);
    glVertex3f(40, -1, 0);
    glColor3f(0, 0, 1);
    glVertex3f(-0.5f, 0.9f, 0);
    glColor3f(1, 1, 0);
    // These two corners lie 240000 pixels to either side of the centre; the yellow set above holds
    // for all three.
    glVertex3f(-5000, 0.2f, 0);
    glVertex3f(5000, 0.3f, 0);
    glVertex3f(0, 0.8f, 0);
    glEnd();
}

void polygonModes() {
    clearAll();
    identity();
    glPolygonMode(GL_FRONT, GL_LINE);
    glPolygonMode(GL_BACK, GL_POINT);
    glColor3f(1, 1, 0);
    quad(-0.9f, -0.9f, -0.1f, -0.1f, 0);  // front: outline
    glColor3f(0, 1, 1);
    quad(0.9f, -0.9f, 0.1f, -0.1f, 0);  // back: corners
    // The last quad faces front as well and would be drawn as an outline if GL_LINE still held.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(1, 0, 1);
    quad(-0.9f, 0.1f, -0.1f, 0.9f, 0);
}

void pointsAndLines() {
    clearAll();
    identity();
    glBegin(GL_POINTS);
    // Points are 4.32 pixels apart across and 1.08 down at the default size, so they fall at
    // changing places within their pixels.
    for (int i = 0; i < 20; ++i) {
        glColor3f(1, static_cast<float>(i) / 20, 0);
        glVertex3f(-0.93f + 0.09f * static_cast<float>(i), 0.8f - 0.03f * static_cast<float>(i), 0);
    }
    glEnd();
    glBegin(GL_LINES);
    // Six lines leave one point at angles from 0 to 2.75 radians, which gives shallow and steep
    // slopes in both directions.
    for (int i = 0; i < 6; ++i) {
        float a = static_cast<float>(i) * 0.55f;
        glColor3f(0, 1, 0);
        glVertex3f(0.03f, -0.27f, 0);
        glColor3f(0, 0, 1);
        glVertex3f(0.8f * std::cos(a), 0.7f * std::sin(a) - 0.2f, 0);
    }
    glEnd();
}

// A 4x4 texture of distinct texels, the first row (t = 0) at the bottom.
GLuint checkerTexture(GLenum filter, GLenum wrap, bool alpha) {
    std::vector<unsigned char> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Red tells the column and green the row, each 40, 100, 160 or 220, so a fetch of the
            // wrong texel shows in the colour.
            texels.insert(texels.end(), {static_cast<unsigned char>(60 * x + 40),
                                         static_cast<unsigned char>(60 * y + 40),
                                         static_cast<unsigned char>((x + y) % 2 ? 230 : 20)});
            if (alpha) texels.push_back(static_cast<unsigned char>(255 - 50 * x));
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are 12 or 16 bytes long, both multiples of GL's default unpack alignment of 4. Another
    // width with three components may need padding or glPixelStorei.
    glTexImage2D(GL_TEXTURE_2D, 0, alpha ? 4 : 3, 4, 4, 0, alpha ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, texels.data());
    // The default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete and not applied. The texture stays bound on return, and the caller deletes it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    return name;
}

// A textured quad with coordinates beyond [0, 1], so the wrap mode shows at every edge.
void texturedQuads(GLenum filter, GLenum wrap) {
    clearAll();
    identity();
    GLuint name = checkerTexture(filter, wrap, false);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 0.9f, 0.8f);
    glBegin(GL_QUADS);
    // s runs over 2.3 repeats, or 9.2 texels, across some 91 pixels: about 10 pixels a texel, so
    // the magnifying filter is at work.
    glTexCoord2f(-0.6f, -0.4f);
    glVertex3f(-0.95f, -0.95f, 0);
    glTexCoord2f(1.7f, -0.4f);
    glVertex3f(0.95f, -0.95f, 0);
    glTexCoord2f(1.7f, 1.5f);
    glVertex3f(0.95f, 0.95f, 0);
    glTexCoord2f(-0.6f, 1.5f);
    glVertex3f(-0.95f, 0.95f, 0);
    glEnd();
    // The picture is read only after this, so a backing that puts off drawing must still draw the
    // quad with its texture.
    glDeleteTextures(1, &name);
}

void nearestRepeat() { texturedQuads(GL_NEAREST, GL_REPEAT); }
void linearRepeat() { texturedQuads(GL_LINEAR, GL_REPEAT); }
void linearClampToEdge() { texturedQuads(GL_LINEAR, GL_CLAMP_TO_EDGE); }
// Unlike clamping to the edge, GL_CLAMP lets the linear filter mix in the border colour, by
// default transparent black, so the outer areas come out darker.
void linearClamp() { texturedQuads(GL_LINEAR, GL_CLAMP); }
void nearestClamp() { texturedQuads(GL_NEAREST, GL_CLAMP); }

// A floor in perspective, magnified near and minified far, with a texture matrix turning it.
void perspectiveTexture() {
    clearAll();
    perspectiveCamera();
    glEnable(GL_DEPTH_TEST);
    GLuint name = checkerTexture(GL_LINEAR, GL_REPEAT, false);
    // Replaces the linear minifying filter set by checkerTexture(), so the near part is smoothed
    // and the far part takes single texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glMatrixMode(GL_TEXTURE);
    glRotatef(20, 0, 0, 1);
    // The call made last applies first: (1, 4) is scaled to (3, 8), then turned to about (0.08,
    // 8.54).
    glScalef(3, 2, 1);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    // Puts the strip's front edge at z = -1, exactly on the near plane, and its far edge at -42,
    // inside the far one.
    glTranslatef(0, -1, -2);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0);
    glVertex3f(-3, 0, 1);
    glTexCoord2f(1, 0);
    glVertex3f(3, 0, 1);
    glTexCoord2f(0, 4);
    glVertex3f(-3, 0, -40);
    glTexCoord2f(1, 4);
    glVertex3f(3, 0, -40);
    glEnd();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDeleteTextures(1, &name);
}

// Texels with alpha, modulated and blended over a gradient; one quad with one coordinate.
void texturedBlending() {
    clearAll();
    identity();
    // Drawn before texturing and blending are enabled, so the backdrop is opaque and plain.
    colouredFan();
    GLuint name = checkerTexture(GL_LINEAR, GL_REPEAT, true);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The texel's alpha is multiplied by 0.8, so the columns cover with about 0.8, 0.64, 0.49 and
    // 0.33.
    glColor4f(1, 1, 1, 0.8f);
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0, 0);
    glVertex3f(-0.9f, -0.9f, 0);
    glTexCoord2f(1, 0);
    glVertex3f(0.2f, -0.9f, 0);
    glTexCoord2f(1, 1);
    glVertex3f(0.2f, 0.2f, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-0.9f, 0.2f, 0);
    glEnd();
    glTexCoord2f(0.6f, 0.3f);  // one coordinate for the whole quad
    quad(0.1f, 0.1f, 0.9f, 0.9f, 0);
    glDeleteTextures(1, &name);
}

// A viewport on part of the bitmap, offset from its corner.
void partialViewport() {
    clearAll();
    // GL counts y from the bottom, so in the picture, top row first, this covers rows 26 to 62 and
    // columns 13 to 62. The clear ignores the viewport and fills the whole bitmap.
    glViewport(13, 9, 50, 37);
    identity();
    glEnable(GL_DEPTH_TEST);
    colouredFan();
}

// Strips of every length from three to nine corners, each with one corner past the far plane
// in every place in turn (and none), so each place in a group of corners taken together is
// clipped; then strips long enough to outgrow a batch's first storage, unlit and lit.
void batchLengths() {
    clearAll();
    identity();
    for (int n = 3; n <= 9; ++n) {
        // Each length gets a row of strips and each place of the far corner a column; -1 matches
        // no corner and gives the unclipped strip.
        for (int far = -1; far < n; ++far) {
            const float x0 = -0.95f + 0.19f * static_cast<float>(far + 1),
                        y0 = 0.95f - 0.2f * static_cast<float>(n - 2);
            glBegin(GL_TRIANGLE_STRIP);
            for (int i = 0; i < n; ++i) {
                const float k = static_cast<float>(i) / static_cast<float>(n - 1);
                glColor3f(k, 1 - k, i == far ? 1.0f : 0.3f);
                // The far corner's z = 3 passes the far plane at 1, so an edge running to it from
                // z = 0 is cut after a third of its length.
                glVertex3f(x0 + 0.16f * k, y0 - (i & 1 ? 0.15f : 0.0f), i == far ? 3.0f : 0.0f);
            }
            glEnd();
        }
    }
    auto longStrip = [](float y0, int corners) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < corners; ++i) {
            const float k = static_cast<float>(i) / static_cast<float>(corners - 1);
            glColor3f(k, 0.5f, 1 - k);
            glVertex3f(-0.95f + 1.9f * k, y0 - (i & 1 ? 0.12f : 0.0f), 0);
        }
        glEnd();
    };
    // At this scene's width of 192, corners are 1.2 pixels apart here and 0.6 in the lit strip.
    longStrip(-0.55f, 150);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // Needed for the strip's colours to show, since lighting otherwise ignores glColor.
    glEnable(GL_COLOR_MATERIAL);
    longStrip(-0.8f, 301);
}

// Colours given beyond 0..1 are clamped per vertex, before they are interpolated: on a
// smooth strip, a flat one, a triangle cut at the far plane, lines and points.
void coloursBeyondRange() {
    clearAll();
    identity();
    auto corner = [](float r, float g, float b, float x, float y, float z) {
        glColor3f(r, g, b);
        glVertex3f(x, y, z);
    };
    for (GLenum shading : {GL_SMOOTH, GL_FLAT}) {
        const float y = shading == GL_SMOOTH ? 0.9f : 0.4f;
        glShadeModel(shading);
        glBegin(GL_TRIANGLE_STRIP);
        // The left edge shows the order of the steps: red 2.5 and -0.5 clamp to 1 and 0, so
        // halfway down it is 0.5; clamping after interpolation would give 1. In the flat strip
        // each triangle takes the clamped colour of its last corner.
        corner(2.5f, -1, 0.5f, -0.9f, y, 0);
        corner(-0.5f, 1.8f, 0.2f, -0.9f, y - 0.4f, 0);
        corner(0.3f, -3, 4, 0.1f, y, 0);
        corner(1, 0.5f, -2, 0.1f, y - 0.4f, 0);
        glEnd();
    }
    // The loop ends in flat shading, which would leave nothing to interpolate below.
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);  // one corner past the far plane
    corner(3, -1, 0.4f, 0.2f, 0.9f, 0);
    corner(-2, 2, 0.1f, 0.9f, 0.9f, 0);
    // Clipping makes new corners a third of the way here. On the edge from the first corner red is
    // 0.83 there if clamped beforehand, but 1 if the raw 3 and 0.5 were interpolated.
    corner(0.5f, 5, -4, 0.55f, 0.0f, 3);
    glEnd();
    glBegin(GL_LINES);
    corner(2, -1, 0.5f, -0.9f, -0.2f, 0);
    corner(-1, 0.5f, 3, 0.9f, -0.4f, 0);
    glEnd();
    glBegin(GL_POINTS);
    // Only i = 1 and i = 2 have all channels in range; the others go over or under in red, green
    // or both.
    for (int i = 0; i < 6; ++i)
        corner(-1.0f + static_cast<float>(i), 2.0f - static_cast<float>(i), 0.6f,
               -0.8f + 0.3f * static_cast<float>(i), -0.7f, 0);
    glEnd();
}

struct Scene {
    const char* name;
    void (*draw)();
    int width = 96, height = 72;
};

const Scene kScenes[] = {
    {"primitives", primitives},
    {"flat shading", flatShading},
    {"blending", blending},
    {"lighting", lighting},
    {"lighting, diffuse only, unnormalised", lightingDiffuseOnly},
    {"lighting without colour material", lightingNoMaterial},
    {"lighting with dark lights only", lightingDarkLights},
    {"culling and winding", cullingAndWinding},
    {"depth order", depthOrder},
    {"near and far planes", nearAndFarPlanes},
    {"guard band", guardBand},
    {"polygon modes", polygonModes},
    {"points and lines", pointsAndLines},
    {"nearest, repeat", nearestRepeat},
    {"linear, repeat", linearRepeat},
    {"linear, clamp to edge", linearClampToEdge},
    {"linear, clamp", linearClamp},
    {"nearest, clamp", nearestClamp},
    {"texture in perspective", perspectiveTexture},
    {"textured blending", texturedBlending},
    {"partial viewport", partialViewport},
    {"batches of every length, clipped in every place", batchLengths, 192, 144},
    {"colours beyond 0..1", coloursBeyondRange},
    {"primitives, large", primitives, 1280, 1024},
    {"texture in perspective, large", perspectiveTexture, 1280, 1024},
};

class BackingScenes : public ::testing::TestWithParam<Scene> {
protected:
    // Runs before the suite's first SetUp(), so DISPLAY is gone before this suite asks for Mesa.
    static void SetUpTestSuite() { unsetenv("DISPLAY"); }
    void SetUp() override {
        if (!mesaPresent()) GTEST_SKIP() << "Mesa's EGL is not available here";
    }
};

// Each call has a context of its own, so a scene starts from GL's default state and may leave its
// enables, matrices and blend function behind.
Picture drawScene(const char* backing, const Scene& scene) {
    Surface surface(backing, scene.width, scene.height);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // and an empty picture returned.
    EXPECT_TRUE(surface.usable()) << backing;
    if (!surface.usable()) return {};
    scene.draw();
    return surface.picture();
}

TEST_P(BackingScenes, OursAgreesWithMesa) {
    const Scene& scene = GetParam();
    Picture ours = drawScene("native", scene);
    Picture mesa = drawScene("mesa", scene);
    // Stops before pixels[0] is read from an empty picture; two empty pictures would also pass
    // agree().
    ASSERT_FALSE(ours.pixels.empty());
    ASSERT_FALSE(mesa.pixels.empty());
    // The scenes all keep clear of the top left pixel, so it holds the clear colour as ours rounds
    // it. A new scene must leave it undrawn too, or holes would be sought in the wrong colour.
    uint32_t clear = ours.pixels[0];
    EXPECT_TRUE(agree(ours, mesa, clear, scene.name));
}

// Test names may hold only letters, digits and underscores and must be unique, so two scenes must
// not differ in punctuation alone: "colours beyond 0..1" becomes colours_beyond_0__1.
std::string sceneName(const ::testing::TestParamInfo<Scene>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, BackingScenes, ::testing::ValuesIn(kScenes), sceneName);

}  // namespace
