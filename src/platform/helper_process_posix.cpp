/*
 * RunHelper spawns the program set by SetHelperProgram with a pipe as its standard output, gathers
 * what it writes until the pipe ends, then collects its exit status. Pipe and SpawnActions own the
 * descriptors and the spawn settings, so the early returns release them too. WriteToStandardOutput
 * is the helper's side of the same pipe. Where the system is neither Unix nor Apple, no helper is
 * started.
 */
#include "platform/helper_process.h"

#include <cerrno>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace tally {
namespace {

// A static inside the function is built at first use, so it is ready whenever it is called.
std::filesystem::path& Program() {
  static std::filesystem::path program;
  return program;
}

#if defined(__unix__) || defined(__APPLE__)

// The two ends of a pipe, closed when it goes.
class Pipe {
 public:
  // Neither end goes to another program this one starts meanwhile.
  Pipe() {
#if defined(__linux__)
    // The flag is set in the same call that makes the pipe, so no program started by another
    // thread can slip in between and inherit the ends.
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
#else
    if (::pipe(fds_) != 0) {
      fds_[0] = fds_[1] = -1;
    } else {
      ::fcntl(fds_[0], F_SETFD, FD_CLOEXEC);
      ::fcntl(fds_[1], F_SETFD, FD_CLOEXEC);
    }
#endif
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseRead() noexcept { Close(fds_[0]); }
  void CloseWrite() noexcept { Close(fds_[1]); }

 private:
  static void Close(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    // The -1 makes a second close do nothing. RunHelper closes the write end early and the
    // destructor closes it again, by when the number may belong to another file.
    fd = -1;
  }
  int fds_[2];
};

// What posix_spawn is told to do in the child before the program starts.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  // The pipe's write end as the standard output, /dev/null as the standard
  // input and error, and nothing else of the parent's open.
  bool Set(const Pipe& out) {
    // The write end is duplicated before it is closed, and the duplicate does not carry the
    // close-on-exec flag, so it stays open in the helper.
    return ok_ && ::posix_spawn_file_actions_addclose(&actions_, out.read_end()) == 0 &&
           ::posix_spawn_file_actions_adddup2(&actions_, out.write_end(), STDOUT_FILENO) == 0 &&
           ::posix_spawn_file_actions_addclose(&actions_, out.write_end()) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

#endif

}  // namespace

void SetHelperProgram(std::filesystem::path program) { Program() = std::move(program); }

const std::filesystem::path& HelperProgram() { return Program(); }

std::filesystem::path OwnProgram() {
#if defined(__linux__)
  // The link is followed in the child before the new program replaces it, when it still names this
  // program.
  return "/proc/self/exe";
#else
  return {};
#endif
}

#if defined(__unix__) || defined(__APPLE__)

HelperOutcome RunHelper(const std::vector<std::string>& args) {
  HelperOutcome outcome;
  if (Program().empty()) return outcome;
  Pipe out;
  SpawnActions actions;
  if (!out.ok() || !actions.Set(out)) return outcome;
  const std::string program = Program().string();
  std::vector<char*> argv;
  // The pointers lead into program and args, which must outlive the spawn call; the strings are
  // not changed.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0)
    return outcome;
  outcome.started = true;
  // A read reports the end only when no write end is open, so keeping this one would leave the
  // loop below waiting for ever.
  out.CloseWrite();
  char buf[1 << 14];
  for (;;) {
    // All output is read before waitpid: a helper that fills the pipe blocks until someone reads,
    // and would never exit. An interrupted read is tried again.
    const ssize_t n = ::read(out.read_end(), buf, sizeof buf);
    if (n > 0) {
      outcome.output.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A helper killed by a signal has not exited in this sense, so a crash counts as failure, though
  // the output read so far is kept.
  outcome.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

bool WriteToStandardOutput(const std::string& text) noexcept {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // write may take fewer bytes than it is given, so sent marks where the next call goes on.
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

#else

HelperOutcome RunHelper(const std::vector<std::string>&) { return {}; }
bool WriteToStandardOutput(const std::string&) noexcept { return false; }

#endif

}  // namespace tally
