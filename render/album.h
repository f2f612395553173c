// A whole album in one command: each song rendered by a process of its own (the view, the
// landscape and the motion are one per process), as many at once as asked, with one progress
// bar for all of them and each song's own closing line.
#pragma once
#include <string>
#include <vector>

// Renders the album as forked children, `jobs` at a time (0: one for each core the process
// may use). Call it before anything has started a thread. In the parent it returns, once
// every song has ended, the exit status: 0 when all were written, 1 when any failed, 130 or
// 143 when a break stopped them; `song` is then -1. In a child it returns at once with the
// song's index in `song`, its standard error sent to the parent and `reportFd` the pipe its
// progress goes to; the child renders that song and exits with its status.
int renderAlbum(const std::vector<std::string>& songs, int jobs, int& song, int& reportFd);
