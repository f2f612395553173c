// A fresh drawer under the system's temporary directory for one test, removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempDrawer {
public:
    TempDrawer() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "glowfield-config-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDrawer() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDrawer(const TempDrawer&) = delete;
    TempDrawer& operator=(const TempDrawer&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes `bytes` as the file `name` (sub-drawers are made as needed).
    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path file = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        ASSERT_TRUE(out.good()) << file;
    }

private:
    std::string path_;
};

// Makes a drawer the current directory for as long as it lives.
class InDrawer {
public:
    explicit InDrawer(const std::string& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~InDrawer() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};
