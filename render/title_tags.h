// The song's title and artist as its tags give them: ID3, Vorbis comments, RIFF INFO, MP4
// atoms and the rest, as FFmpeg's libraries read them, and libsndfile's strings where those
// find nothing.
#pragma once
#include <string>

struct SongTags {
    std::string title;  // UTF-8; empty when the song has none
    std::string artist;
};

// The tags of the file at `path`; both empty when it has none or cannot be read (the song's
// own reading reports that).
SongTags readSongTags(const std::string& path);

// `text` as one line to show: valid UTF-8 (a broken byte becomes U+FFFD), control characters
// and runs of white space as single spaces, none at either end.
std::string tidyTagText(const std::string& text);
