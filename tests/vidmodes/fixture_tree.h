// A throw-away directory tree standing in for / in the sysfs and proc tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vidmodes::testing {

// Builds a uniquely named temporary directory that tests fill with files and pass on through
// root(), and removes it with all its content when the object goes. Copying is forbidden because
// two owners would delete the same directory.
class FIXTURE_TREE {
public:
    FIXTURE_TREE() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
        // afterwards holds the real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "vidmodes-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
        root_ = pattern;
    }
    ~FIXTURE_TREE() {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FIXTURE_TREE(const FIXTURE_TREE&) = delete;
    FIXTURE_TREE& operator=(const FIXTURE_TREE&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Writes a file below the root, creating its directories.
    void write(std::string_view relative_path, std::string_view content) const {
        const std::filesystem::path path = root_ / relative_path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    void make_directory(std::string_view relative_path) const {
        std::filesystem::create_directories(root_ / relative_path);
    }

private:
    std::filesystem::path root_;
};

}  // namespace vidmodes::testing
