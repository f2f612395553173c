#include "visual/frame_renderer.h"

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "platform/tinygl/tinygl.h"
#include "visual/framing.h"
#include "visual/motion.h"
#include "visual/moving_cells.h"
#include "visual/sensitivity.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

void clearAndProject() {
    const ColourRGB& clear = pluginSettings.clearColour;
    glClearColor(clear.red, clear.green, clear.blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const Framing framing = framingOf(pluginSettings.width, pluginSettings.height);
    gluPerspective(framing.fieldOfView, framing.aspect, 1.0, 250.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Mirrors z: the base of both passes.
    glScalef(1.0f, 1.0f, -1.0f);
}

void drawPictureQuad(float spinAngle) {
    glEnable(GL_TEXTURE_2D);
    glRotatef(-spinAngle, 0.0f, 0.0f, 1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 0.95f);
    glBindTexture(GL_TEXTURE_2D, backgroundTexture);
    glDisable(GL_CULL_FACE);
    // Each corner takes its own coordinate, given before it, so that the first fan on a new
    // context is drawn as every later one and the picture's left half lies on the left.
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-12.0f, -12.0f, 0.0f);
    glTexCoord2f(0.0f, 0.01f);
    glVertex3f(-12.0f, 12.0f, 0.0f);
    glTexCoord2f(1.0f, 0.01f);
    glVertex3f(12.0f, 10.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(12.0f, -12.0f, 0.0f);
    glEnd();
}

void setLandscapeTransform(float spinAngle) {
    const ViewState& view = viewState;
    glRotatef(-45.0f, 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, -100.0f, 80.0f);
    glScalef(view.zoom, view.zoom, view.zoom);
    glRotatef(spinAngle, 0.0f, 1.0f, 0.0f);
    glRotatef(view.angleZ, 0.0f, 0.0f, 1.0f);
    glRotatef(view.angleX, 1.0f, 0.0f, 0.0f);
    glScalef(1.5f, 7.5f, 1.5f);
    glPushMatrix();
}

void emitGridPoint(int row, int column) {
    const ColourRGB& colour = waveGrid.colours[row][column];
    GLPoint point = glPointOf(waveGrid.vertices[row][column]);
    glColor3f(colour.red, colour.green, colour.blue);
    glVertex3f(point.x, point.y, point.z);
}

void drawCells() {
    for (int r = 0; r < WAVE_GRID_ROWS - 1; ++r) {
        for (int c = 0; c < WAVE_GRID_COLUMNS - 1; ++c) {
            glBegin(GL_TRIANGLE_STRIP);
            emitGridPoint(r, c);
            emitGridPoint(r + 1, c);
            emitGridPoint(r, c + 1);
            emitGridPoint(r + 1, c + 1);
            glEnd();
        }
    }
}

}  // namespace

void drawPictureLayerTurnedBy(float spinAngle) {
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTranslatef(72.0f, 50.0f, 200.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (viewState.showBackground == 1) drawPictureQuad(spinAngle);
    glPopMatrix();
}

void drawPictureLayer() { drawPictureLayerTurnedBy(beatState.spinAngle); }

namespace {

// The landscape pass around its cells: the state it draws with and the transform, then the
// matrix popped, the state left for the next frame and the drawing completed.
void beginLandscape(float spinAngle) {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    // The landscape is drawn in its own colours: the picture layer leaves texturing on.
    glDisable(GL_TEXTURE_2D);
    setLandscapeTransform(spinAngle);
}

void endLandscape() {
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    FinishGLFrame(displaySurface.glContext);
}

}  // namespace

void drawLandscape(const WORD* block) {
    beginLandscape(beatState.spinAngle);
    advanceWaveGrid(block, &pluginSettings);
    drawCells();
    endLandscape();
}

void presentFrame() {
    if (displaySurface.window) {
        WaitBlit();
        BltBitMapRastPort(displaySurface.bitmap, 0, 0, displaySurface.window->RPort, 0, 0,
                          pluginSettings.width, pluginSettings.height, 0xC0);
    }
    EndGLFrame(displaySurface.glContext);
}

void renderFrame(const WORD* lent) {
    const WORD* block = sensitiveBlock(lent, viewState.sensitivityDb);
    clearAndProject();
    drawPictureLayer();
    drawLandscape(block);
    // After the drawing: the angle found here is the one the next frame draws with.
    updateMotion(block, &viewState, &pluginSettings);
    presentFrame();
}

void renderBetweenFrame(float spinAngle, float fraction, const WORD* lent) {
    const WORD* block = sensitiveBlock(lent, viewState.sensitivityDb);
    clearAndProject();
    drawPictureLayerTurnedBy(spinAngle);
    beginLandscape(spinAngle);
    // At a step's own moment the grid is drawn as that step drew it.
    if (fraction > 0.0f) drawMovingCells(fraction, block);
    else drawCells();
    endLandscape();
    presentFrame();
}
