#pragma once
// What follows the outcome box of a send that did not go through (setting
// SendFailure=offer): the package is copied where the user can find it and
// offered to the user's own e-mail program, addressed to the support
// mailbox. Nothing here sends anything by itself; the user sends from the
// mail program, or attaches the saved file by hand.
#include <functional>
#include <optional>
#include <string>

#include "app/report_run.h"
#include "app/tool_context.h"
#include "platform/date_time.h"
#include "platform/mail_program.h"
#include "platform/user_folders.h"

namespace quillon {

// The system's services the offer uses; tests bring their own.
struct SendFailureServices {
  std::function<std::optional<std::wstring>(platform::UserFolder)> user_folder;
  std::function<platform::MailProgramAnswer(const platform::MailDraft&)> compose;
  std::function<bool(const std::wstring&)> show_in_folder;  // Explorer, the file selected
};
SendFailureServices SystemSendFailureServices();

// "Support package 00012345 2026-12-16 1903.zip"; from the second try on
// " (2)", " (3)"... before ".zip". Characters a file name cannot hold
// become "_".
std::wstring SavedPackageName(const std::wstring& serial, const DateTime& when, int attempt);

// Runs after the outcome box of an unsent report, when the run made a
// package (usable or too large) and it is there; does nothing otherwise or
// under SendFailure=end. subject is the relay mail's; diag.log gets one line
// each for where the package is, the user's answer and the mail program's
// result.
void OfferUnsentReport(const ToolContext& context, ReportSteps& steps,
                       const SendFailureServices& services, const PackageVerdict& verdict,
                       const std::wstring& subject);

}  // namespace quillon
