// An evkhost program run as a process of its own, for the host's tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "in_process.h"

extern char** environ;

// An evkhost run started in the background (EVK_HOME = home, in cwd). With
// a script on its standard input, the run waits for it until Finish.
class HostProcess {
public:
    HostProcess(const std::vector<std::string>& args, const std::filesystem::path& home,
                const std::filesystem::path& cwd, bool scriptOnStdin, const std::string& tag)
        : outPath_(cwd / ("stdout-" + tag)), errPath_(cwd / ("stderr-" + tag)) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "EVK_HOME=", 9) != 0) env.emplace_back(*e);
        env.push_back("EVK_HOME=" + home.string());
        std::vector<char*> envp, argv;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = EVKHOST_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (scriptOnStdin && ::pipe2(pipeFds, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
            stdin_ = pipeFds[1];
        }
        posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    }
    ~HostProcess() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0 && !finished_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Gives the script (when the run reads one) and waits for the end; the
    // exit code. A run still going after timeoutSeconds (0: no limit) is
    // killed (code 128 + 9).
    int Finish(const std::string& script = "", int timeoutSeconds = 0) {
        if (stdin_ >= 0) {
            const ssize_t n = ::write(stdin_, script.data(), script.size());
            (void)n;
            ::close(stdin_);
            stdin_ = -1;
        }
        if (pid_ <= 0) return -1;
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; timeoutSeconds > 0 && (done = ::waitpid(pid_, &status, WNOHANG)) == 0;
             waited += 10) {
            if (waited >= timeoutSeconds * 1000) {
                ::kill(pid_, SIGKILL);
                break;
            }
            ::usleep(10'000);
        }
        if (done != pid_ && ::waitpid(pid_, &status, 0) != pid_) return -1;
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Waits (up to 20 s) until the run is blocked reading its script, that
    // is, past its start, where it read its preferences.
    void WaitForScriptRead() const {
        const std::string wchan = "/proc/" + std::to_string(pid_) + "/wchan";
        for (int waited = 0; waited < 20'000; waited += 10) {
            if (Contains(ReadBytes(wchan), "pipe")) return;
            ::usleep(10'000);
        }
    }
    std::string Out() const { return ReadBytes(outPath_); }
    std::string Err() const { return ReadBytes(errPath_); }

private:
    std::filesystem::path outPath_, errPath_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    bool finished_ = false;
};
