// A virtual X server (Xvfb) of one 640x480 screen at depth 24, started for
// one test and ended with it. Xvfb picks a free display number and writes it
// to a pipe once it accepts connections; the wait for that is bounded.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace vidmodes::testing {

class XVFB_SERVER {
public:
    XVFB_SERVER() = default;
    ~XVFB_SERVER() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    XVFB_SERVER(const XVFB_SERVER&) = delete;
    XVFB_SERVER& operator=(const XVFB_SERVER&) = delete;

    // Starts the server. Returns false with installed() false when there is
    // no Xvfb to start, and false with a reason in error() when it does not
    // come up within the time limit.
    bool start(std::chrono::seconds limit = std::chrono::seconds(20)) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
        const int read_end = pipe_ends[0];
        const int write_end = pipe_ends[1];
        fcntl(read_end, F_SETFD, FD_CLOEXEC);

        const std::string fd_text = std::to_string(write_end);
        std::vector<std::string> words = {"Xvfb", "-displayfd", fd_text, "-nolisten",
                                          "tcp",  "-screen",    "0",     "640x480x24"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(write_end);
        if (spawned != 0) {
            pid_ = 0;
            close(read_end);
            installed_ = spawned != ENOENT;
            return fail(std::string("cannot start Xvfb: ") + std::strerror(spawned));
        }

        // The display number, then a line feed.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (number.empty() || number.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{read_end, POLLIN, 0};
            if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
                close(read_end);
                return fail("Xvfb did not report a display within " +
                            std::to_string(limit.count()) + " s");
            }
            char text[16];
            const ssize_t got = read(read_end, text, sizeof text);
            if (got <= 0) {
                close(read_end);
                return fail("Xvfb ended before it reported a display");
            }
            number.append(text, static_cast<std::size_t>(got));
        }
        close(read_end);
        number.pop_back();
        display_ = ":" + number;
        return true;
    }

    bool installed() const { return installed_; }
    const std::string& error() const { return error_; }
    // ":N", once started.
    const std::string& display() const { return display_; }

private:
    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    pid_t pid_ = 0;
    bool installed_ = true;
    std::string error_;
    std::string display_;
};

// A test with its own X server; skipped where Xvfb is not installed
// (scripts/install-deps installs it).
class WithXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.start()) {
            if (!server_.installed()) GTEST_SKIP() << "Xvfb is not installed";
            FAIL() << server_.error();
        }
    }
    const char* display() const { return server_.display().c_str(); }

private:
    XVFB_SERVER server_;
};

}  // namespace vidmodes::testing
