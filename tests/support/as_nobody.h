#pragma once
// Runs test code as the unprivileged user nobody, to see what a file that is
// not ours, or a folder we may not write, does to a writer.

#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tv::test {

inline constexpr uid_t kNobody = 65534;

// Runs `body` in a child process as nobody and gives its exit status (0 when
// it returned true), or -1 when this process cannot become that user.
inline int ExitStatusAsNobody(const std::function<bool()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(99);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 99)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace tv::test
