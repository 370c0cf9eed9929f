/*
 * RunHelper starts the program set by SetHelperProgram with a pipe as its standard output, reads
 * that pipe to its end, then waits for the process and reads its exit code. Handle closes what
 * each return leaves behind. AppendQuoted builds the single command line Windows takes in place of
 * an argument array, and WriteToStandardOutput is the helper's side of the pipe.
 */
#include "platform/helper_process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/paths.h"

namespace tally {
namespace {

std::filesystem::path& Program() {
  static std::filesystem::path program;
  return program;
}

// A Windows handle, closed when it goes.
class Handle {
 public:
  Handle() = default;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE; storing null instead leaves one value to
  // test for.
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // For calls that fill in a handle. One already held would be overwritten without being closed,
  // so use it on an empty Handle.
  HANDLE* out() { return &h_; }
  void Close() noexcept {
    if (h_ != nullptr) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// One argument quoted as CommandLineToArgvW and the C runtime read it back:
// within quotes, backslashes are literal but before a quote, where each is
// doubled and the quote escaped.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // Quotes are always added, so empty arguments and those with spaces stay whole.
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // One backslash before a quote becomes 1 * 2 + 1 = 3: two read back as the backslash, the
      // third escapes the quote.
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

void SetHelperProgram(std::filesystem::path program) { Program() = std::move(program); }

const std::filesystem::path& HelperProgram() { return Program(); }

std::filesystem::path OwnProgram() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    // A name that does not fit is cut and the buffer's full size returned, so only a smaller
    // result is whole. Otherwise the buffer doubles and the call is repeated.
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

HelperOutcome RunHelper(const std::vector<std::string>& args) {
  HelperOutcome outcome;
  if (Program().empty()) return outcome;
  // TRUE makes the handles inheritable, which those named in the handle list below must be.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle read_end, write_end;
  if (!::CreatePipe(read_end.out(), write_end.out(), &inherited, 0)) return outcome;
  // The parent's end stays its own.
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                           OPEN_EXISTING, 0, nullptr));
  if (nul.get() == nullptr) return outcome;

  const std::wstring program = Program().native();
  std::wstring line;
  AppendQuoted(line, program);
  for (const auto& a : args) {
    line += L' ';
    AppendQuoted(line, platform::Wide(a));
  }
  // Only the three standard handles go to the helper.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  // The call above only reports the bytes that a list of one attribute needs.
  std::vector<char> attributes_room(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_room.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return outcome;
  // The list keeps a pointer to this array, so it must live until the process is created. NUL
  // serves as both input and error but is listed once.
  HANDLE handed[] = {nul.get(), write_end.get()};
  const bool listed = ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed,
                                                  sizeof handed, nullptr, nullptr);
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = nul.get();
  start.StartupInfo.hStdOutput = write_end.get();
  start.StartupInfo.hStdError = nul.get();
  start.lpAttributeList = listed ? attributes : nullptr;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets line's own buffer. The program is
  // named separately and not searched for in that line.
  const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
                                        nullptr, &start.StartupInfo, &info);
  ::DeleteProcThreadAttributeList(attributes);
  if (!started) return outcome;
  outcome.started = true;
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  // With the parent's write end closed, ReadFile fails once the helper's is gone, which ends the
  // loop. Reading comes before waiting, as a full pipe would keep the helper from exiting.
  write_end.Close();
  char buf[1 << 14];
  DWORD n = 0;
  while (::ReadFile(read_end.get(), buf, sizeof buf, &n, nullptr) && n > 0) outcome.output.append(buf, n);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD status = 1;
  outcome.succeeded = ::GetExitCodeProcess(process.get(), &status) && status == 0;
  return outcome;
}

bool WriteToStandardOutput(const std::string& text) noexcept {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::size_t sent = 0;
  while (sent < text.size()) {
    DWORD n = 0;
    // WriteFile counts in a DWORD, narrower than size_t on 64-bit Windows, so at most 1048576
    // bytes go at a time.
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(text.size() - sent, 1 << 20));
    if (!::WriteFile(out, text.data() + sent, piece, &n, nullptr) || n == 0) return false;
    sent += n;
  }
  return true;
}

}  // namespace tally
