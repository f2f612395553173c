// dos.library StrToLong: a decimal number at the start of a string.
#include <cstdint>

#include "platform/dos/dos.h"

LONG StrToLong(CONST_STRPTR string, LONG* value) {
    if (!string || !value) return -1;
    const char* p = string;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return -1;

    // Accumulate the magnitude, stopping at the 32-bit limit so that long digit runs
    // saturate instead of wrapping round.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    while (*p >= '0' && *p <= '9') {
        magnitude = magnitude * 10 + (*p++ - '0');
        if (magnitude > limit) magnitude = limit;
    }
    *value = static_cast<LONG>(negative ? -magnitude : magnitude);
    return static_cast<LONG>(p - string);
}
