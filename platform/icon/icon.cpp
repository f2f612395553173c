// icon.library on text files: `<name>.info` holds one tool type per line.
#include "platform/icon/icon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/hosted.h"

namespace {

// The whole file, or false when it cannot be opened or read (a drawer included).
bool readWholeFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Text: no NUL and no control character other than tab, line feed, vertical tab, form feed
// and carriage return. Bytes from 128 up are letters of the character set.
bool isText(const std::string& data) {
    for (unsigned char c : data) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
        if (c == 0x7F) return false;
    }
    return true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

DiskObject* GetDiskObject(CONST_STRPTR name) {
    if (!name || !*name) return nullptr;
    if (hosted::shouldFail("GetDiskObject", name)) return nullptr;
    std::string text;
    if (!readWholeFile(std::string(name) + ".info", text) || !isText(text)) return nullptr;

    // Lines become NUL-terminated strings in place; a CR before the LF is dropped and an
    // empty line is no tool type.
    std::vector<size_t> starts;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        if (stop < text.size()) text[stop] = '\0';
        if (stop > start) starts.push_back(start);
        start = end + 1;
    }

    // One block: the DiskObject, the pointer array, the strings. FreeDiskObject frees it.
    size_t header = sizeof(DiskObject) + (starts.size() + 1) * sizeof(STRPTR);
    char* block = static_cast<char*>(malloc(header + text.size() + 1));
    if (!block) return nullptr;
    DiskObject* object = reinterpret_cast<DiskObject*>(block);
    object->do_ToolTypes = reinterpret_cast<STRPTR*>(block + sizeof(DiskObject));
    char* strings = block + header;
    memcpy(strings, text.data(), text.size());
    strings[text.size()] = '\0';
    size_t index = 0;
    for (size_t start : starts) object->do_ToolTypes[index++] = strings + start;
    object->do_ToolTypes[index] = nullptr;
    return object;
}

void FreeDiskObject(DiskObject* diskObject) { free(diskObject); }

CONST_STRPTR FindToolType(CONST_STRPTR const* toolTypeArray, CONST_STRPTR typeName) {
    if (!toolTypeArray || !typeName) return nullptr;
    size_t length = strlen(typeName);
    for (CONST_STRPTR const* entry = toolTypeArray; *entry; ++entry) {
        const char* t = *entry;
        // An entry in parentheses is switched off.
        if (t[0] == '(') continue;
        size_t i = 0;
        while (i < length && t[i] && lowerAscii(t[i]) == lowerAscii(typeName[i])) ++i;
        if (i < length) continue;
        if (t[i] == '=') return t + i + 1;
        if (t[i] == '\0') return t + i;
    }
    return nullptr;
}
