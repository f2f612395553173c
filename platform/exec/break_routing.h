// Ctrl-C and SIGTERM reach a task as SIGBREAKF_CTRL_C, the platform's break signal.
#pragma once

struct Task;

// From now on SIGINT and SIGTERM set SIGBREAKF_CTRL_C in `task` (a task of this process).
void routeBreakSignalsTo(Task* task);
