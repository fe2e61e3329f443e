#include "platform/process.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/child_output.h"
#include "platform/win32/unique_handle.h"

namespace quillon::platform {
namespace {

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(buffer, length);
}

// The program a command line names: its first word, or its first quoted text.
std::wstring ProgramOf(std::wstring_view command_line) {
  const auto start = command_line.find_first_not_of(L" \t");
  if (start == std::wstring_view::npos) return {};
  command_line.remove_prefix(start);
  if (command_line.front() == L'"') {
    const auto close = command_line.find(L'"', 1);
    return std::wstring(
        command_line.substr(1, close == std::wstring_view::npos ? close : close - 1));
  }
  return std::wstring(command_line.substr(0, command_line.find_first_of(L" \t")));
}

// The full path of the program to start. A bare name is never searched for:
// CreateProcess would look in the program's own folder and the current
// folder first. It must name a program of the system folder.
std::wstring ApplicationPath(std::wstring_view command_line, const std::wstring& system_folder) {
  std::wstring program = ProgramOf(command_line);
  if (program.empty()) return {};
  if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
  if (program.find(L'.') == std::wstring::npos) program += L".exe";
  return system_folder + L'\\' + program;
}

// Waits for the process and keeps the window painted meanwhile: paint
// messages are dispatched, input and every other message stay queued.
void WaitPainting(HANDLE process) {
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_PAINT);
    if (woke != WAIT_OBJECT_0 + 1) return;  // ended, or the wait itself failed
  }
}

// The output file for the child, opened for appending by this process and
// inheritable; none when it cannot be opened.
UniqueHandle OpenInheritableOutput(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return UniqueHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// An attribute list that limits inheritance to the given handles.
class InheritOnly {
 public:
  explicit InheritOnly(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

ChildInheritance HandOutputToChild(STARTUPINFOEXW& start, HANDLE output,
                                   LPPROC_THREAD_ATTRIBUTE_LIST list) {
  // Inheritance is on only with the list: it would otherwise hand every
  // inheritable handle of this process to the child. Without a list the
  // child inherits nothing and has no output, and the record names no
  // handle of ours (Wine would even copy them into the child).
  if (list == nullptr) return {};
  start.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
  start.StartupInfo.hStdOutput = output;
  start.StartupInfo.hStdError = output;
  start.lpAttributeList = list;
  return {EXTENDED_STARTUPINFO_PRESENT, TRUE};
}

RunOutcome RunHiddenAndWait(std::wstring_view command_line, const std::wstring& output_path) {
  const std::wstring system_folder = SystemFolder();
  if (system_folder.empty()) return RunOutcome::NotStarted;
  const std::wstring application = ApplicationPath(command_line, system_folder);
  if (application.empty()) return RunOutcome::NotStarted;

  wchar_t title[] = L"Quillon";
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof(start);
  start.StartupInfo.lpTitle = title;
  start.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  start.StartupInfo.wShowWindow = SW_HIDE;
  DWORD flags = NORMAL_PRIORITY_CLASS;
  BOOL inherit = FALSE;

  UniqueHandle output;
  bool output_existed = false;
  if (!output_path.empty()) {
    output_existed = GetFileAttributesW(output_path.c_str()) != INVALID_FILE_ATTRIBUTES;
    output = OpenInheritableOutput(output_path);
  }
  HANDLE inherited[] = {output.get()};
  std::optional<InheritOnly> only;
  if (output.valid()) {
    only.emplace(inherited, 1);
    const ChildInheritance inheritance = HandOutputToChild(start, output.get(), only->get());
    flags |= inheritance.creation_flags;
    inherit = inheritance.inherit_handles;
  }
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line.
  std::wstring line(command_line);
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, inherit, flags, nullptr,
                      system_folder.c_str(), &start.StartupInfo, &info)) {
    // A command that never started leaves no output file behind, as a
    // redirection that never ran would.
    output.reset();
    if (!output_path.empty() && !output_existed) {
      DeleteFileW(output_path.c_str());
    }
    return RunOutcome::NotStarted;
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  output.reset();  // the child holds its own copy
  WaitPainting(process.get());
  return RunOutcome::Ended;
}

}  // namespace quillon::platform
