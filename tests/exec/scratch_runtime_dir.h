// A runtime directory of a test's own (mode 0700, as a user's is), so that it can see which
// files the programs make and leave there; removed with whatever is left in it.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

struct ScratchRuntimeDir {
    std::string path;
    ScratchRuntimeDir() {
        char pattern[] = "/tmp/glowfield-runtime-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~ScratchRuntimeDir() {
        for (const std::string& name : entries()) unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    ScratchRuntimeDir(const ScratchRuntimeDir&) = delete;
    ScratchRuntimeDir& operator=(const ScratchRuntimeDir&) = delete;
    std::string env() const { return "XDG_RUNTIME_DIR=" + path; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};
