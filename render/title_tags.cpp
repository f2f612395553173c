#include "render/title_tags.h"

#include <sndfile.h>

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// The first of `keys` the dictionary holds with text in it.
std::string firstOf(const AVDictionary* tags, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
        if (entry && entry->value && *entry->value) return entry->value;
    }
    return {};
}

SongTags tagsThroughFfmpeg(const std::string& path) {
    SongTags tags;
    AVFormatContext* format = nullptr;
    // The song's own reading tells of a broken file; its tags need not warn of anything.
    av_log_set_level(AV_LOG_ERROR);
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return tags;
    // Containers keep them with the file (ID3, FLAC, MP4) or with the sound's stream (Ogg).
    const AVDictionary* places[2] = {format->metadata, nullptr};
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) places[1] = format->streams[audio]->metadata;
    for (const AVDictionary* place : places) {
        if (tags.title.empty()) tags.title = firstOf(place, {"title"});
        if (tags.artist.empty()) tags.artist = firstOf(place, {"artist", "album_artist", "author"});
    }
    avformat_close_input(&format);
    return tags;
}

SongTags tagsThroughSndfile(const std::string& path) {
    SongTags tags;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return tags;
    if (const char* title = sf_get_string(file, SF_STR_TITLE)) tags.title = title;
    if (const char* artist = sf_get_string(file, SF_STR_ARTIST)) tags.artist = artist;
    sf_close(file);
    return tags;
}

// The length of the UTF-8 sequence at `s` (of `left` bytes), 0 when it is not a valid one.
size_t sequenceLength(const unsigned char* s, size_t left, uint32_t& code) {
    const unsigned char c = s[0];
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    if (n == 0 || n > left) return 0;
    code = n == 1 ? c : c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no characters.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return n;
}

}  // namespace

std::string tidyTagText(const std::string& text) {
    std::string out;
    bool space = false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        size_t n = sequenceLength(bytes + i, text.size() - i, code);
        if (n == 0) {
            code = 0xFFFD;
            n = 1;
        }
        const bool blank = code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) ||
                           code == ' ';
        if (blank) {
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out.append(code == 0xFFFD && n == 1 ? "\xEF\xBF\xBD" : text.substr(i, n));
        }
        i += n;
    }
    return out;
}

SongTags readSongTags(const std::string& path) {
    SongTags tags = tagsThroughFfmpeg(path);
    if (tags.title.empty() && tags.artist.empty()) tags = tagsThroughSndfile(path);
    return {tidyTagText(tags.title), tidyTagText(tags.artist)};
}
