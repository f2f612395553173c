// Where an area of one size appears inside a larger (or smaller) one when it is scaled with
// its aspect kept and centred. Platform-only; pure.
#pragma once

struct FitRect {
    int x, y, w, h;
};

inline FitRect fitWithAspect(int areaW, int areaH, int outW, int outH) {
    FitRect r{0, 0, outW, outH};
    if (areaW <= 0 || areaH <= 0 || outW <= 0 || outH <= 0) return r;
    long long a = static_cast<long long>(areaW) * outH;
    long long b = static_cast<long long>(outW) * areaH;
    if (a <= b) {  // the height fills the output
        r.w = static_cast<int>(a / areaH);
        r.h = outH;
    } else {
        r.w = outW;
        r.h = static_cast<int>(static_cast<long long>(areaH) * outW / areaW);
    }
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}

// The output pixel at which the area's coordinate `v` (0..area) begins, along one axis.
inline int fitScaleOut(int v, int area, int offset, int extent) {
    return offset + static_cast<int>(static_cast<long long>(v) * extent / area);
}

// The area's coordinate under output pixel `p`, along one axis (floor division).
inline int fitScaleIn(int p, int area, int offset, int extent) {
    long long n = static_cast<long long>(p - offset) * area;
    long long q = n / extent;
    if (n % extent != 0 && n < 0) --q;
    return static_cast<int>(q);
}
