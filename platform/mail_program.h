#pragma once
// The user's own e-mail program (Simple MAPI): a message is handed to it for
// the user to see, edit and send; nothing is sent by this call itself.
#include <cstdint>
#include <string>

namespace quillon::platform {

struct MailDraft {
  std::wstring to;  // an address; empty: no recipient
  std::wstring subject;
  std::wstring body;
  std::wstring attachment;  // a full path
};

enum class MailProgramResult {
  Handed,         // the program took the message (the user may send it or not)
  Cancelled,      // the user closed it without sending
  NoMailProgram,  // none is set up
  Failed,         // the program or MAPI refused; code says how
};

struct MailProgramAnswer {
  MailProgramResult result = MailProgramResult::Failed;
  std::uint32_t code = 0;  // the MAPI result, when MAPI was called
};

// Windows: mapi32.dll of the system folder, loaded for this call only;
// MAPISendMailW where it exists, else MAPISendMail with ANSI texts; the
// message shown for editing (MAPI_DIALOG, MAPI_LOGON_UI), owned by the main
// window. Host: no mail program.
MailProgramAnswer ComposeInMailProgram(const MailDraft& draft);

}  // namespace quillon::platform
