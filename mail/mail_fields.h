#pragma once
// The state of one mail object, in the order the object lists it. The
// conversation and the builder work on it; SMTPEMail owns it.
#include <cstdint>
#include <string>
#include <vector>

#include "mail/relay_tls.h"

namespace quillon {

struct MailFields {
  std::int32_t SmtpState = 0;
  std::vector<std::wstring> AttachmentList;
  std::vector<std::wstring> CCList;
  std::wstring EmailHost;
  std::int32_t EmailPort = 25;
  std::wstring EmailTo;
  std::wstring EmailFrom;
  std::wstring EmailSubject;
  std::wstring EmailMessage;
  std::wstring EmailHeader;
  std::int32_t BoundaryCount = 0;
  // Position of the next CC recipient to name; the first entry is 1.
  std::int32_t CCIndex = 0;
  bool Authentication = false;
  std::wstring AuthName;
  std::wstring AuthPW;
  bool TraceFlag = false;
  bool success = false;
  std::wstring FinalResponse;
  // How the link to the relay is protected (the RelayTls setting).
  RelayTls EmailTls = RelayTls::kAuto;
};

}  // namespace quillon
