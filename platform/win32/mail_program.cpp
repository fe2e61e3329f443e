#include "platform/mail_program.h"

#include <windows.h>
// windows.h first
#include <mapi.h>

#include <string>

#include "platform/text.h"
#include "platform/win32/event_loop_win32.h"
#include "platform/win32/mapi_wide_records.h"

namespace quillon::platform {
namespace {

using SendMailW = ULONG(WINAPI*)(LHANDLE, ULONG_PTR, MapiMessageW*, FLAGS, ULONG);

// Shown for editing, with a log-on prompt when the program wants one.
constexpr FLAGS kInteractive = MAPI_DIALOG | MAPI_LOGON_UI;
// The attachment where the body's text is, not inside it.
constexpr ULONG kNoPosition = static_cast<ULONG>(-1);

// The default mail program, as the MAPI stub finds it: the user's choice,
// else the machine's.
bool HasMailProgram() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    wchar_t name[256] = {};
    DWORD size = sizeof name;
    if (RegGetValueW(root, L"Software\\Clients\\Mail", nullptr, RRF_RT_REG_SZ, nullptr, name,
                     &size) == ERROR_SUCCESS &&
        name[0] != L'\0') {
      return true;
    }
  }
  return false;
}

class Library {
 public:
  explicit Library(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  template <typename Function>
  Function Find(const char* name) const {
    return module_
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)))
               : nullptr;
  }

 private:
  HMODULE module_;
};

// mapi32.dll of the system folder only, never one planted beside the exe.
std::wstring SystemMapiPath() {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(system) + L"\\mapi32.dll";
}

std::wstring FileName(const std::wstring& path) {
  const auto slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A path the ANSI call can open: the short form when the long one does not
// survive the ANSI code page.
std::string AnsiPath(const std::wstring& path) {
  if (FromAnsi(ToAnsi(path)) == path) return ToAnsi(path);
  wchar_t short_path[MAX_PATH] = {};
  const DWORD length = GetShortPathNameW(path.c_str(), short_path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return ToAnsi(path);
  return ToAnsi(short_path);
}

MailProgramAnswer Answer(ULONG code) {
  if (code == SUCCESS_SUCCESS) return {MailProgramResult::Handed, code};
  if (code == MAPI_USER_ABORT) return {MailProgramResult::Cancelled, code};
  return {MailProgramResult::Failed, code};
}

// One message in the wide or the ANSI records; the texts are copies, since
// the records point into them without const.
template <typename Message, typename Recipient, typename File, typename Text, typename Send>
MailProgramAnswer SendRecords(Send send, Text to, Text address, Text subject, Text body, Text path,
                              Text name) {
  Recipient recipient{0, MAPI_TO, to.data(), address.data(), 0, nullptr};
  File file{0, 0, kNoPosition, path.data(), name.data(), nullptr};
  Message message{};
  message.lpszSubject = subject.data();
  message.lpszNoteText = body.data();
  message.nRecipCount = to.empty() ? 0 : 1;
  message.lpRecips = to.empty() ? nullptr : &recipient;
  message.nFileCount = 1;
  message.lpFiles = &file;
  return Answer(send(0, reinterpret_cast<ULONG_PTR>(DialogOwner()), &message, kInteractive, 0));
}

MailProgramAnswer SendWide(SendMailW send, const MailDraft& draft) {
  return SendRecords<MapiMessageW, MapiRecipDescW, MapiFileDescW>(
      send, draft.to, L"SMTP:" + draft.to, draft.subject, draft.body, draft.attachment,
      FileName(draft.attachment));
}

MailProgramAnswer SendAnsi(LPMAPISENDMAIL send, const MailDraft& draft) {
  const std::string to = ToAnsi(draft.to);
  return SendRecords<MapiMessage, MapiRecipDesc, MapiFileDesc>(
      send, to, "SMTP:" + to, ToAnsi(draft.subject), ToAnsi(draft.body), AnsiPath(draft.attachment),
      ToAnsi(FileName(draft.attachment)));
}

}  // namespace

MailProgramAnswer ComposeInMailProgram(const MailDraft& draft) {
  // Without a default program the MAPI stub would show a box of its own.
  if (!HasMailProgram()) return {MailProgramResult::NoMailProgram, 0};
  const std::wstring path = SystemMapiPath();
  if (path.empty()) return {MailProgramResult::NoMailProgram, 0};
  const Library mapi(path);
  if (const auto send = mapi.Find<SendMailW>("MAPISendMailW")) return SendWide(send, draft);
  if (const auto send = mapi.Find<LPMAPISENDMAIL>("MAPISendMail")) return SendAnsi(send, draft);
  return {MailProgramResult::NoMailProgram, 0};
}

}  // namespace quillon::platform
