#pragma once
// Runs the built vls on fixture directories and compares its whole output.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vls_e2e {

// A temporary directory with fixed names, sizes and modification times; removed at the end.
class Fixture {
 public:
  Fixture();
  ~Fixture();
  const std::string& root() const { return root_; }
  // Creates a file of `size` bytes (filled with 'x') dated `stamp` ("YYYY-MM-DD HH:MM", UTC).
  void File(const std::string& path, int64_t size, const std::string& stamp,
            const std::string& content = "");
  void Dir(const std::string& path, const std::string& stamp);
  // Sets the date of an existing entry (directories change theirs when entries are added).
  void Touch(const std::string& path, const std::string& stamp);

 private:
  std::string root_;
};

struct Result {
  std::string out;  // standard output, UTF-8 as written
  int code = -1;
};

// Runs vls with `args` in `cwd`, with a clean environment: TZ=UTC, LANG=C unless `env` says
// otherwise, and the variables of `env` (an empty value removes a variable).
Result RunVls(const std::vector<std::string>& args, const std::string& cwd,
              const std::map<std::string, std::string>& env = {});

// Like RunVls, but as a user whom the permission bits bind: where the tests run as root, the
// program keeps root's uid (so it owns the fixture) without root's power to read and search
// past the bits. Exit code 125 when that power cannot be given up here.
Result RunVlsAsUser(const std::vector<std::string>& args, const std::string& cwd,
                    const std::map<std::string, std::string>& env = {});

// Like RunVls, but reads nothing until the program has filled the output pipe and waits on
// it; then calls `whileBlocked` (which may change the tree under the program) and reads on.
// A program that ends before the pipe is full is read as it is.
Result RunVlsBlocked(const std::vector<std::string>& args, const std::string& cwd,
                     const std::map<std::string, std::string>& env,
                     const std::function<void()>& whileBlocked);

// Like RunVls, but on a pseudo-terminal of 80 by 25 that is the program's controlling terminal
// and its standard input and output; the terminal's CR LF line ends come back as LF.
Result RunVlsOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                        const std::map<std::string, std::string>& env = {});

struct ShellResult {
  std::string out, err;  // standard output and standard error, apart
  int code = -1;
};

// Runs `script` with sh -c in `cwd`, in the clean environment of RunVls, with VLS naming the
// program, so that a test can set limits (ulimit) or change the folder under the run before
// it starts ("exec \"$VLS\" /S"). No controlling terminal. With `asUser`, as RunVlsAsUser
// runs (exit code 125 when that cannot be).
ShellResult RunShell(const std::string& script, const std::string& cwd,
                     const std::map<std::string, std::string>& env = {}, bool asUser = false);

// True when `actual` equals `expected`, where {FREE} in `expected` stands for a right-aligned
// grouped number (free space varies from run to run) and {NUM} for any such number.
bool OutputMatches(const std::string& expected, const std::string& actual);

// The standard title line, as the program writes it when output is redirected.
std::string TitleLine(bool french = false);

// What the shell command `command` writes to its standard output (a tool the tests compare
// with, run in the tests' own environment).
std::string CommandOutput(const std::string& command);
// True when the shell finds the program `name`.
bool HaveTool(const std::string& name);

}  // namespace vls_e2e
