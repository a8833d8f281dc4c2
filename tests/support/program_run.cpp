/*
 * Starts the built program as a child process, gathers what it writes and how it ended, and offers
 * file helpers that work on raw bytes. Arguments, environment and folder names are laid out before
 * the fork, so the child only redirects its output, changes folder and executes. The parent then
 * loops over poll, read and a non-blocking wait until the child has ended and both pipes are
 * drained. Failures of the run itself, such as a timeout, are reported to the running test through
 * ADD_FAILURE.
 */
#include "support/program_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace tv::testing {

// Runs the built program with arguments given as bytes, in `folder` (entered
// one name at a time, so that any depth works), without the display
// variables of the test's own environment; `environment` adds NAME=value
// entries. `until`, when given, is asked while the program runs and ends it
// once it holds (for a window start, which would wait for its user).
ChildRun RunProgram(const QByteArray& folder, const QList<QByteArray>& arguments,
                    const QList<QByteArray>& environment,
                    const std::function<bool(const ChildRun&)>& until)
{
    std::vector<std::string> strings{TV_EXECUTABLE};
    for (const QByteArray& argument : arguments)
        strings.push_back(argument.toStdString());
    // Pointers are taken only once `strings` is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& text : strings)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        // The name keeps its '=', so "DISPLAY=" cannot match a longer name that merely starts the
        // same way.
        const QByteArray name = variable.left(variable.indexOf('=') + 1);
        bool dropped = name == "DISPLAY=" || name == "WAYLAND_DISPLAY=" || name == "QT_QPA_PLATFORM="
                    || name == "XDG_SESSION_TYPE=";
        for (const QByteArray& added : environment)
            dropped = dropped || added.startsWith(name);
        if (!dropped)
            variables.push_back(variable.toStdString());
    }
    // Added entries skip the display filter: a caller can pass "DISPLAY=:99" although the
    // inherited DISPLAY was dropped.
    for (const QByteArray& added : environment)
        variables.push_back(added.toStdString());
    std::vector<char*> envp;
    for (std::string& text : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> names;
    for (const QByteArray& name : folder.split('/'))
        if (!name.isEmpty())
            names.push_back(name.toStdString());

    // The close-on-exec flag rids the program of the pipe descriptors themselves; the copies dup2
    // puts on standard output and error do not inherit it.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The folder counts as absolute. One chdir per name keeps each call below the system's
        // path length limit. Status 126 means the folder could not be entered, 127 that the
        // program could not be executed.
        if (::chdir("/") != 0)
            ::_exit(126);
        for (const std::string& name : names)
            if (::chdir(name.c_str()) != 0)
                ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);

    ChildRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    int waitStatus = 0;
    for (;;) {
        // The 20 ms limit lets the loop check for an exit and ask `until` even while the program
        // is silent.
        pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        ::poll(fds, 2, 20);
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0)
                (i == 0 ? run.out : run.err).append(buffer, got);
        }
        // Output may remain after the exit: 10000 bytes take reads of 4096, 4096 and 1808, and the
        // next poll finds nothing. Waiting for POLLIN to cease, not for end of file, also copes
        // with a grandchild that keeps a pipe open.
        if (ended) {
            if (!(fds[0].revents & POLLIN) && !(fds[1].revents & POLLIN))
                break;   // drained
            continue;
        }
        if (::waitpid(pid, &waitStatus, WNOHANG) == pid) {
            ended = true;
            continue;
        }
        const bool timedOut = std::chrono::steady_clock::now() > deadline;
        // `until` sees the output so far, while status is still -1.
        if (timedOut || (until && until(run))) {
            ::kill(pid, timedOut ? SIGKILL : SIGTERM);
            ::waitpid(pid, &waitStatus, 0);
            run.stopped = !timedOut;
            if (timedOut)
                ADD_FAILURE() << "the program did not end within 60 s";
            ended = true;
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    // The ending was the test's own doing, so status and signal keep their defaults; a timeout
    // instead reports SIGKILL below.
    if (run.stopped)
        return run;
    if (WIFEXITED(waitStatus))
        run.status = WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        run.signal = WTERMSIG(waitStatus);
    return run;
}

// Removes everything inside the folder open at `folderFd`, however deep and
// whatever bytes its names hold (QDir can neither reach nor name them all).
void RemoveContents(int folderFd)
{
    // closedir also closes the descriptor its stream was built on, so a duplicate is used and
    // `folderFd` stays open for the caller.
    DIR* entries = ::fdopendir(::dup(folderFd));
    if (!entries)
        return;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A link to a folder fails to open here and is unlinked like a file, so its target is left
        // alone.
        const int inner = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            RemoveContents(inner);
            ::close(inner);
            ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
    }
    ::closedir(entries);
}

// The names in a folder, as bytes.
QList<QByteArray> NamesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* entries = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(entries)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(entries);
    }
    // readdir promises no order; sorting by bytes gives tests a stable list to compare.
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray ReadBytes(const QByteArray& path)
{
    QByteArray content;
    if (std::FILE* file = std::fopen(path.constData(), "rb")) {
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, static_cast<qsizetype>(got));
        std::fclose(file);
    }
    return content;
}

} // namespace tv::testing
