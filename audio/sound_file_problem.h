// Why a sound file cannot be opened, said in the user's terms rather than the decoding
// library's (which blames a missing file on "a pipe" when the data are only damaged).
#pragma once
#include <string>

// The reason for `path`, after libsndfile refused it with `sndfileError` (sf_error's code):
// "no such file", "permission denied", "is a directory", "the file is empty", "not an audio
// file that libsndfile reads" or "damaged, or an encoding that libsndfile does not read".
std::string soundFileProblem(const std::string& path, int sndfileError);
