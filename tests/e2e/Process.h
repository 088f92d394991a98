// Child processes for the end-to-end tests: each one leads its own process
// group, dies with the test binary, and every wait on it has a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long any one condition may take to come about.
constexpr milliseconds kPatience{10000};
// How long one call of a tool (a screenshot, a window query, a key) may
// take: well under the patience, so that a call that hangs once on a busy
// machine leaves time to ask again.
constexpr milliseconds kToolTimeout{4000};

// The test binary's own environment with the given NAME=value entries set
// and the named variables removed.
std::vector<std::string> MakeEnvironment(const std::vector<std::string>& set,
                                         const std::vector<std::string>& removed);

// True when an executable of this name is on the PATH.
bool OnPath(const std::string& program);

struct TRunResult {
  bool Finished = false;  // false when the deadline passed and the program was killed
  int Status = -1;        // as waitpid reports it
  std::string Out;
  std::string Err;
  bool Succeeded() const;
};

// Runs a program to its end, capturing its output.
TRunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               milliseconds timeout);
// Runs a tool (within kToolTimeout) and returns its output; throws, with
// the command and its error output, unless it succeeds.
std::string RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env);

class TProcess {
 public:
  // Starts argv[0] (looked up on the PATH) in cwd, its output going to logPath.
  TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& cwd, const std::string& logPath);
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  pid_t Pid() const { return Pid_; }
  bool Running();
  // False when the deadline passes first; status as waitpid reports it.
  bool WaitExit(milliseconds timeout, int& status);
  // Ends the whole process group: asked first, then killed.
  void Stop();

 private:
  void Reap(int status);

  pid_t Pid_ = -1;
  bool Exited_ = false;
  int Status_ = 0;
};

// Polls the condition until it holds or the deadline passes.
bool WaitFor(milliseconds timeout, const std::function<bool()>& condition);

// "exit status 0", "killed by signal 9", ...
std::string DescribeStatus(int status);

// A new empty folder under TMPDIR (or /tmp) for one test; empty when none
// could be made.
std::string MakeTestFolder();
// Removes the folder and what it holds, first writing its .log files to the
// standard error when showLogs is set (a failed test).
void RemoveTestFolder(const std::string& dir, bool showLogs);

// The whole file, or an empty string when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace e2e
