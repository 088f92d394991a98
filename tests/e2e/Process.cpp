/*
 * Starts child processes, waits for them with deadlines and cleans up after them. Spawn puts each
 * child at the head of its own process group, and signals go to the negative pid so that they
 * reach its descendants in the group too. They may be sent only until the child is reaped, since
 * its number can then be used again; ReapIfEnded and the Exited_ flag keep to that order. Run
 * collects the output of a short program through pipes, whereas TProcess lets a program run on
 * with its output in a log file. Waiting is done by polling against a steady clock.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

constexpr milliseconds kPollStep{10};

// exec wants an array of pointers that ends with a null. They point into the strings themselves,
// which must stay alive and unchanged until the child has called exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(pid_t parent, const char* cwd, int out, int err, char** argv,
                            char** envp) {
  setpgid(0, 0);
  // A test binary that dies (or is killed by CTest's timeout) takes its
  // children with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, its death signal will never come; a changed
  // parent pid shows this, and the child gives up.
  if (getppid() != parent) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, 0);
  // dup2 gives copies without the close-on-exec flag, so 1 and 2 survive the exec although the
  // originals carry it.
  dup2(out, 1);
  dup2(err, 2);
  // Nothing else: a child under a descriptor limit has exactly these three.
  close_range(3, ~0u, 0);
  if (cwd && chdir(cwd) != 0) _exit(126);
  execvpe(argv[0], argv, envp);
  // Reached only when exec failed; 127 is also what shells report for a command not found.
  _exit(127);
}

// Takes its own copies of the strings, because exec needs writable ones. The pointer arrays are
// built before the fork, as allocating memory in the child would not be async-signal-safe.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& cwd,
            int out, int err) {
  auto args = Pointers(argv);
  auto envp = Pointers(env);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0)
    ExecChild(parent, cwd.empty() ? nullptr : cwd.c_str(), out, err, args.data(), envp.data());
  setpgid(pid, pid);  // whichever of parent and child runs first
  return pid;
}

// Reaps the child once it has ended. Whatever else its group still runs is
// killed first, while the zombie leader keeps the group id ours.
bool ReapIfEnded(pid_t pid, int& status) {
  // Zeroed because waitid also succeeds when the child is still running; si_pid then stays 0 and
  // the comparison below tells the two cases apart. WNOWAIT leaves an ended child as a zombie for
  // waitpid to collect.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    // An interrupted call counts as "not ended yet"; the caller can ask again.
    if (errno == EINTR) return false;
    throw std::runtime_error("waitid: " + std::string(std::strerror(errno)));
  }
  if (info.si_pid != pid) return false;
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid: " + std::string(std::strerror(errno)));
  }
  return true;
}

bool WaitPid(pid_t pid, milliseconds timeout, int& status) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Looks before it checks the deadline, so a timeout of zero still notices a child that has
    // already ended.
    if (ReapIfEnded(pid, status)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace

std::vector<std::string> MakeEnvironment(const std::vector<std::string>& set,
                                         const std::vector<std::string>& removed) {
  // The name is what stands before the '='. An inherited entry is dropped when its name is in
  // either list, and the set entries are appended afterwards. A name in both lists therefore ends
  // up set, and no inherited value competes with a new one.
  auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const auto& r : removed) drop = drop || name(entry) == r;
    for (const auto& s : set) drop = drop || name(entry) == name(s);
    if (!drop) out.push_back(entry);
  }
  out.insert(out.end(), set.begin(), set.end());
  return out;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  // The last entry has no colon behind it, so its end is the length of the string and the next
  // start lies one beyond it, which ends the loop. In "/usr/bin:/bin" start takes the values 0, 9
  // and 14. Empty entries are skipped.
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find(':', start), rest.size());
    const std::string dir = rest.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool TRunResult::Succeeded() const {
  // Finished comes first: after a timeout Status is -1 or describes our own kill.
  return Finished && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

TRunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               milliseconds timeout) {
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    throw std::runtime_error("pipe");
  }
  const pid_t pid = Spawn(argv, env, "", outPipe[1], errPipe[1]);
  // The parent must give up its copies of the write ends, otherwise the reads below would never
  // see the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);

  TRunResult result;
  const auto deadline = Clock::now() + timeout;
  // Both pipes are emptied together. Reading one to its end first could hang, with the program
  // blocked on the other pipe once that is full.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open = 2;
  bool late = false;
  while (open > 0) {
    // Worked out anew each turn, so a program that keeps printing cannot stretch its time.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      late = true;
      break;
    }
    const int n = poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well: what is still in the pipe comes first, and only then does read
      // return 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  // Finished stays false, and the output gathered so far is kept for the message.
  if (late) {
    kill(-pid, SIGKILL);
    WaitPid(pid, milliseconds(5000), result.Status);
    return result;
  }
  // Closed pipes do not mean that the program has ended, so the wait goes on for whatever time
  // remains, with at least one look.
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  result.Finished = WaitPid(pid, std::max(left, milliseconds(0)), result.Status);
  if (!result.Finished) {
    kill(-pid, SIGKILL);
    WaitPid(pid, milliseconds(5000), result.Status);
  }
  return result;
}

std::string RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const auto r = Run(argv, env, kToolTimeout);
  if (!r.Succeeded()) {
    std::string command;
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
    throw std::runtime_error(command + ": " +
                             (r.Finished ? DescribeStatus(r.Status) : "timed out") + ": " + r.Err);
  }
  return r.Out;
}

TProcess::TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& cwd, const std::string& logPath) {
  // Standard output and error share this one open file and its position, so neither overwrites the
  // other's lines.
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) throw std::runtime_error("cannot write " + logPath);
  Pid_ = Spawn(argv, env, cwd, log, log);
  close(log);
}

TProcess::~TProcess() { Stop(); }

// From here on the pid may belong to another process; the other methods test Exited_ before they
// use it.
void TProcess::Reap(int status) {
  Exited_ = true;
  Status_ = status;
}

bool TProcess::Running() {
  if (Exited_) return false;
  int status = 0;
  if (ReapIfEnded(Pid_, status)) Reap(status);
  return !Exited_;
}

bool TProcess::WaitExit(milliseconds timeout, int& status) {
  if (!Exited_) {
    int s = 0;
    if (!WaitPid(Pid_, timeout, s)) return false;
    Reap(s);
  }
  // The status is kept, so later calls return it at once.
  status = Status_;
  return true;
}

void TProcess::Stop() {
  // No child was started. Negated, a pid of -1 would address process 1.
  if (Pid_ <= 0) return;
  if (!Exited_) {
    // The group gets three seconds to end by itself before it is killed. A second call, such as
    // the destructor's after an explicit Stop, finds Exited_ set and sends nothing.
    kill(-Pid_, SIGTERM);
    int status = 0;
    if (!WaitExit(milliseconds(3000), status)) {
      kill(-Pid_, SIGKILL);
      WaitExit(milliseconds(5000), status);
    }
  }
}

bool WaitFor(milliseconds timeout, const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so the condition is tried at least once. The deadline is not
    // watched while it runs, so a slow condition can overrun the timeout.
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string MakeTestFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/titlescreen-e2e-XXXXXX";
  // mkdtemp replaces the X characters in the string itself, so afterwards pattern is the folder's
  // path.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

void RemoveTestFolder(const std::string& dir, bool showLogs) {
  if (dir.empty()) return;
  std::error_code error;
  if (showLogs) {
    // With the error code a folder that cannot be opened gives an empty loop, not an exception;
    // the removal below reports its errors the same way, and they are ignored.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      if (entry.path().extension() != ".log") continue;
      std::ifstream in(entry.path());
      std::cerr << "--- " << entry.path().filename().string() << ":\n" << in.rdbuf() << "\n";
    }
  }
  std::filesystem::remove_all(dir, error);
}

}  // namespace e2e
