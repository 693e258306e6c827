/*
 * Runs the tool at TESSEL_TOOL as a child process and collects its output and exit code, and
 * extracts the last line of a text. tessel forks and redirects the child's descriptors 1 and 2
 * into two pipes before execv. The parent drains both pipes until each reaches end of file, then
 * waits for the child.
 */
#include "Werkzeug.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace werkzeugtest
{
Lauf tessel(std::vector<std::string> const& args)
{
    int aus[2], fehler[2];
    if (pipe(aus) != 0 || pipe(fehler) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
    {
        // The original pipe descriptors are closed after dup2, so only descriptors 1 and 2 hold
        // the write ends.
        dup2(aus[1], 1);
        dup2(fehler[1], 2);
        close(aus[0]);
        close(aus[1]);
        close(fehler[0]);
        close(fehler[1]);
        std::vector<char*> argv;
        std::string programm = TESSEL_TOOL;
        argv.push_back(programm.data());
        // execv needs non-const char pointers, so the arguments are copied into strings that live
        // until the exec.
        std::vector<std::string> kopie = args;
        for (std::string& a : kopie)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(programm.c_str(), argv.data());
        // If execv fails, the child leaves with 127, which the parent reports as the code.
        _exit(127);
    }
    // The parent must close its write ends, or read would never return 0 and the loop would not
    // end.
    close(aus[1]);
    close(fehler[1]);
    Lauf lauf;
    // Read both pipes together so a full one never blocks the tool.
    pollfd fds[2] = {{aus[0], POLLIN, 0}, {fehler[0], POLLIN, 0}};
    std::string* ziele[2] = {&lauf.aus, &lauf.fehler};
    int offen = 2;
    while (offen > 0)
    {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i)
        {
            // POLLHUP is included so a closed pipe is read once more, returns 0 and is closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char puffer[4096];
            ssize_t n = read(fds[i].fd, puffer, sizeof puffer);
            if (n > 0)
                ziele[i]->append(puffer, static_cast<std::size_t>(n));
            else
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --offen;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal is reported as -1.
    lauf.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return lauf;
}

std::string letzteZeile(std::string const& text)
{
    std::string t = text;
    // Trailing line ends are removed first, so "a\nb\n" gives "b" rather than an empty line.
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    std::size_t n = t.rfind('\n');
    return n == std::string::npos ? t : t.substr(n + 1);
}
} // namespace werkzeugtest
