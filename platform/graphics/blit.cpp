// The blit into a rastport: into a window's it shows on screen (through the host display's
// picture of the window, which intuition opened), into a bitmap's it copies the pixels.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/graphics/graphics.h"
#include "platform/graphics/window_blits.h"
#include "platform/host_display/shown_pixels.h"
#include "platform/host_display/window_present.h"

namespace {

std::atomic<void (*)(RastPort*)> windowBlitNotice{nullptr};

void copyBetweenBitMaps(const BitMap* src, LONG xs, LONG ys, BitMap* dst, LONG xd, LONG yd, LONG w,
                        LONG h) {
    if (!dst->Planes[0] || !src->Planes[0] || src->BytesPerPixel != dst->BytesPerPixel) return;
    awaitShownPixels(dst);  // the X server may still read it for a blit into a window
    if (xs < 0) {
        xd -= xs;
        w += xs;
        xs = 0;
    }
    if (ys < 0) {
        yd -= ys;
        h += ys;
        ys = 0;
    }
    if (xd < 0) {
        xs -= xd;
        w += xd;
        xd = 0;
    }
    if (yd < 0) {
        ys -= yd;
        h += yd;
        yd = 0;
    }
    w = std::min({w, static_cast<LONG>(src->Width) - xs, static_cast<LONG>(dst->Width) - xd});
    h = std::min({h, static_cast<LONG>(src->Rows) - ys, static_cast<LONG>(dst->Rows) - yd});
    if (w <= 0 || h <= 0) return;
    size_t bpp = src->BytesPerPixel;
    for (LONG row = 0; row < h; ++row)
        memmove(dst->Planes[0] + static_cast<size_t>(yd + row) * dst->BytesPerRow + xd * bpp,
                src->Planes[0] + static_cast<size_t>(ys + row) * src->BytesPerRow + xs * bpp,
                w * bpp);
}

}  // namespace

void BltBitMapRastPort(const BitMap* srcBitMap, LONG xSrc, LONG ySrc, RastPort* destRP, LONG xDest,
                       LONG yDest, LONG xSize, LONG ySize, ULONG minterm) {
    if (!srcBitMap || !destRP || xSize <= 0 || ySize <= 0) return;
    if ((minterm & 0xFF) != 0xC0) return;  // only the plain copy is offered
    if (destRP->hostedPicture) {
        if (!srcBitMap->Planes[0] || srcBitMap->BytesPerPixel != 4) return;
        PixelRows pixels{srcBitMap, srcBitMap->Planes[0], srcBitMap->BytesPerRow,
                         static_cast<LONG>(srcBitMap->Width), srcBitMap->Rows};
        presentPixels(destRP->hostedPicture, pixels, xSrc, ySrc, xDest, yDest, xSize, ySize);
        if (void (*notice)(RastPort*) = windowBlitNotice.load()) notice(destRP);
    } else if (destRP->BitMap) {
        copyBetweenBitMaps(srcBitMap, xSrc, ySrc, destRP->BitMap, xDest, yDest, xSize, ySize);
    }
}

void noticeWindowBlitsWith(void (*notice)(RastPort*)) { windowBlitNotice = notice; }

void WaitBlit() {
    // A blit into a window may still be on its way to the screen: the X server reads it after
    // BltBitMapRastPort has returned.
    awaitPresentedPixels();
}

ULONG GetVPModeID(const ViewPort* vp) { return vp ? vp->hostedModeID : INVALID_ID; }
