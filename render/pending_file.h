// A file written under a temporary name beside its own and renamed into place only once it is
// complete: a failure or a kill never leaves a broken file under the user's name, nor spoils
// the file that was there before.
#pragma once
#include <string>

struct PendingFile {
    std::string path;       // the name it gets when complete
    std::string temporary;  // where it is written meanwhile; empty once in place or discarded
};

// Creates the temporary file, empty, in the directory of `path` (with the permissions a new
// file gets there). Returns its descriptor, which the caller closes; -1 with "cannot write
// \"path\": reason" in `error`.
int createPendingFile(PendingFile& file, const std::string& path, std::string& error);
// Renames the temporary file into place, with `sync` once its data are on the disk (so that
// even a crash of the machine leaves the old file or the new). False with a message; the
// temporary is then removed.
bool completePendingFile(PendingFile& file, bool sync, std::string& error);
// Removes the temporary file if it is still there.
void discardPendingFile(PendingFile& file);
