// Futex waits and wakes on a 32-bit word, shared across processes (the word lives in the
// public arena).
#pragma once
#include <cstdint>

// Sleeps while *word == expected, at most timeoutNs (negative: no limit). Spurious returns
// are possible; callers re-check.
void futexWait(uint32_t* word, uint32_t expected, int64_t timeoutNs);
void futexWakeAll(uint32_t* word);
