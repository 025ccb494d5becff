/*
 * Builds dated directory trees under /tmp and runs the program or a shell script on them as a
 * child process. The environment strings are made before the fork; the child then sets up its
 * descriptors, session and directory and is replaced through execve, while the parent reads the
 * output to its end and only then collects the exit status. A child that cannot get that far ends
 * with exit code 125, 126 or 127, so a failed start shows in the result's code. The rest compares
 * text and looks for host tools.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace vls_e2e {
namespace {

// The stamp needs its five fields; the seconds stay 0 from the initializer. The text "1994-06-01
// 12:00" ends as year 94 and month 5, because struct tm counts years from 1900 and months from 0.
time_t ParseStamp(const std::string& stamp) {
  struct tm tm {};
  if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min) != 5) {
    throw std::runtime_error("bad stamp " + stamp);
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC whatever the host's time zone, which agrees with the TZ=UTC a
  // run gets by default.
  return timegm(&tm);
}

}  // namespace

Fixture::Fixture() {
  char pattern[] = "/tmp/vls-e2e-XXXXXX";
  char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  root_ = made;
}

Fixture::~Fixture() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

// Non-empty `content` wins and `size` is then ignored. The parent directory must exist already:
// the stream does not make it, and Touch then throws for the missing file.
void Fixture::File(const std::string& path, int64_t size, const std::string& stamp,
                   const std::string& content) {
  std::string full = root_ + "/" + path;
  std::ofstream out(full, std::ios::binary);
  if (!content.empty()) {
    out << content;
  } else {
    std::string block(4096, 'x');
    for (int64_t left = size; left > 0; left -= static_cast<int64_t>(block.size())) {
      out.write(block.data(), left < 4096 ? left : 4096);
    }
  }
  // Closed before it is dated: a later flush would set the modification time to now.
  out.close();
  Touch(path, stamp);
}

void Fixture::Dir(const std::string& path, const std::string& stamp) {
  std::filesystem::create_directories(root_ + "/" + path);
  Touch(path, stamp);
}

void Fixture::Touch(const std::string& path, const std::string& stamp) {
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = ParseStamp(stamp);
  times[0].tv_usec = times[1].tv_usec = 0;
  std::string full = path.empty() ? root_ : root_ + "/" + path;
  if (utimes(full.c_str(), times) != 0) throw std::runtime_error("utimes failed on " + full);
}

namespace {

// chdir to `dir`, one component at a time when the whole path is longer than the host takes.
bool ChangeTo(const std::string& dir) {
  if (chdir(dir.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG || dir.empty() || dir[0] != '/') return false;
  if (chdir("/") != 0) return false;
  for (size_t start = 1; start < dir.size();) {
    size_t end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    // Empty parts are passed over, so "/a//b" steps into "a" and "b". A failed step leaves the
    // process partway down; both callers exit then.
    if (end > start && chdir(dir.substr(start, end - start).c_str()) != 0) return false;
    start = end + 1;
  }
  return true;
}

// The clean environment of a run (see RunVls), as NAME=value strings.
std::vector<std::string> Environment(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> vars = {
      {"TZ", "UTC"}, {"LANG", "C"}, {"PATH", "/usr/bin:/bin"}};
  for (const auto& [k, v] : env) {
    if (v.empty()) {
      vars.erase(k);
    } else {
      vars[k] = v;
    }
  }
  std::vector<std::string> strings;
  for (const auto& [k, v] : vars) strings.push_back(k + "=" + v);
  return strings;
}

// In the child: becomes vls with `args` in `cwd`; exit code 126 or 127 when that fails.
[[noreturn]] void ExecVls(const std::vector<std::string>& args, const std::string& cwd,
                          std::vector<std::string>& envStrings) {
  if (!ChangeTo(cwd)) _exit(126);
  std::vector<char*> argv = {const_cast<char*>(VLS_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(VLS_BINARY, argv.data(), envp.data());
  // _exit skips the exit handlers and stdio buffers copied from the test runner, whose pending
  // output could otherwise appear twice.
  _exit(127);
}

// Starts vls with its output on a pipe; returns the pid and the read end in `out`. With
// `asUser`, a run as root first gives up the capabilities that read and search past
// permission bits, for itself and for what it runs; it ends with 125 when it cannot.
pid_t Start(const std::vector<std::string>& args, const std::string& cwd,
            const std::map<std::string, std::string>& env, int& out, bool asUser = false) {
  std::vector<std::string> envStrings = Environment(env);
  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    // Standard error shares the pipe, so Result::out holds both streams in the order they were
    // written.
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    // No controlling terminal, so no key can ever be waited for.
    setsid();
    // The bounding set limits what execve grants to root, so the loss takes effect in the program
    // and not yet in the chdir before it. Another user is bound by the permission bits already.
    if (asUser && geteuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)) {
      _exit(125);
    }
    ExecVls(args, cwd, envStrings);
  }
  // While the parent held a write end, its read would never see the end of the output.
  close(pipefd[1]);
  out = pipefd[0];
  return pid;
}

// Reads before it waits: a program with more output than the pipe holds would otherwise block in
// write while the parent blocks in waitpid. Death by a signal gives 128 plus its number, so
// SIGKILL (9) gives 137.
Result Finish(pid_t pid, int out) {
  Result result;
  char buffer[65536];
  for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

Result RunVls(const std::vector<std::string>& args, const std::string& cwd,
              const std::map<std::string, std::string>& env) {
  int out = -1;
  pid_t pid = Start(args, cwd, env, out);
  return Finish(pid, out);
}

Result RunVlsAsUser(const std::vector<std::string>& args, const std::string& cwd,
                    const std::map<std::string, std::string>& env) {
  int out = -1;
  pid_t pid = Start(args, cwd, env, out, true);
  return Finish(pid, out);
}

Result RunVlsBlocked(const std::vector<std::string>& args, const std::string& cwd,
                     const std::map<std::string, std::string>& env,
                     const std::function<void()>& whileBlocked) {
  int out = -1;
  pid_t pid = Start(args, cwd, env, out);
  int capacity = fcntl(out, F_GETPIPE_SZ);
  // Looks about once a millisecond, 30000 times at most. A program that neither fills the pipe nor
  // ends holds the test up for some 30 seconds, and `whileBlocked` is called then too.
  for (int waited = 0; waited < 30000; ++waited) {
    int queued = 0;
    if (ioctl(out, FIONREAD, &queued) != 0 || queued >= capacity) break;
    siginfo_t info{};
    // WNOWAIT leaves the exit status for the waitpid in Finish. With WNOHANG the call also returns
    // 0 while the child runs, and only si_pid, still 0 then, tells the two apart.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      break;
    }
    usleep(1000);
  }
  whileBlocked();
  return Finish(pid, out);
}

Result RunVlsOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                        const std::map<std::string, std::string>& env) {
  std::vector<std::string> envStrings = Environment(env);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // Without a pseudo-terminal the result is empty with code -1; nothing is thrown.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  std::string slaveName = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0) _exit(126);
    ioctl(slave, TIOCSCTTY, 0);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    ExecVls(args, cwd, envStrings);
  }
  // The read fails with EIO once the program has closed its side.
  Result result = Finish(pid, master);
  // The search goes on behind the new line feed, so of "\r\r\n" one CR stays.
  for (size_t at = result.out.find("\r\n"); at != std::string::npos;
       at = result.out.find("\r\n", at + 1)) {
    result.out.replace(at, 2, "\n");
  }
  return result;
}

ShellResult RunShell(const std::string& script, const std::string& cwd,
                     const std::map<std::string, std::string>& env, bool asUser) {
  std::map<std::string, std::string> vars = env;
  vars["VLS"] = VLS_BINARY;
  std::vector<std::string> envStrings = Environment(vars);
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    // The script starts with standard input, output and error only, whatever the test runner
    // left open, so that a limit on descriptors means the same everywhere.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    setsid();
    if (asUser && geteuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)) {
      _exit(125);
    }
    if (!ChangeTo(cwd)) _exit(126);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  ShellResult result;
  // Both pipes at once, so that neither fills while the other is waited on.
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors and clears their revents, so a finished pipe drops out
      // while the other goes on. A hang-up counts as an event as well: once the data is used up,
      // read returns 0 and the pipe is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool OutputMatches(const std::string& expected, const std::string& actual) {
  std::string pattern;
  for (size_t i = 0; i < expected.size();) {
    if (expected.compare(i, 6, "{FREE}") == 0 || expected.compare(i, 5, "{NUM}") == 0) {
      // Takes the blanks on both sides of the number too, so "   348,160 " fits whatever its
      // width.
      pattern += "[ ]*[0-9][0-9,.' ]*";
      i += expected[i + 1] == 'F' ? 6 : 5;
      continue;
    }
    char c = expected[i++];
    if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  return std::regex_match(actual, std::regex(pattern));
}

std::string TitleLine(bool french) {
  if (french) {
    return "VLS - Vane R\u00e9pertoire 1.35 (C) 1991, Vane        Tapez \"VLS ?\" pour les "
           "options\n";
  }
  return "VLS - Vane Directory 1.35 (C) 1991, Vane               Type \"VLS ?\" for options\n";
}

// A command that cannot be started and one that prints nothing both give an empty string; the exit
// status is dropped.
std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace vls_e2e
