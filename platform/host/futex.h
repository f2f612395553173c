// Futex waits and wakes on a 32-bit word, shared across processes (the word lives in the
// public arena).
#pragma once
#include <cstdint>

// Sleeps while *word == expected, at most timeoutNs (negative: no limit). Spurious returns
// are possible; callers re-check.
void futexWait(uint32_t* word, uint32_t expected, int64_t timeoutNs);
void futexWakeAll(uint32_t* word);

// For a word of this process only: sleeps while *word == expected, until the monotonic clock
// reads deadlineNs (negative: no limit), never returning early on that account. Spurious
// returns are possible; callers re-check.
void futexWaitUntil(uint32_t* word, uint32_t expected, int64_t deadlineNs);
// Wakes one sleeper of futexWaitUntil.
void futexWakePrivate(uint32_t* word);
