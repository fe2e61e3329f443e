/*
 * Gives the user another way to send a report that the tool could not mail itself.
 * OfferUnsentReport copies the package to a folder of the user's, asks whether to open the mail
 * program with that copy, and falls back to showing the file and naming the mailbox when the
 * program cannot be used. The path in SavedPackage runs through all of these, so the question, the
 * mail and the instructions refer to the same file. The outcome of the stages goes to the session
 * log.
 */
#include "app/send_failure_offer.h"

#include <cstdio>

#include "app/report_mail_message.h"
#include "platform/file_browser.h"
#include "platform/files.h"
#include "util/work_files.h"

namespace quillon {
namespace {

// Enough for the same minute's runs; beyond it the package stays where it is.
constexpr int kNameAttempts = 99;

// Control characters and those Windows forbids in file names become underscores, one for one, so
// 12/34 turns into 12_34 and a serial cannot add a folder to the path.
std::wstring SafeForFileName(const std::wstring& text) {
  std::wstring safe = text;
  for (wchar_t& ch : safe) {
    if (ch < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(ch) != std::wstring_view::npos) {
      ch = L'_';
    }
  }
  return safe;
}

std::wstring MailboxText(const std::wstring& mailbox) {
  return mailbox.empty() ? L"the support mailbox" : mailbox;
}

struct SavedPackage {
  std::wstring path;      // the copy, or the package itself when no copy was made
  std::wstring log_line;  // where it is
};

// Documents first; the Desktop when Documents cannot be had or refuses the
// copy; then the user's LocalAppData. The package itself is never offered
// while a copy can be made: under Program Files a standard user's package
// lies in the VirtualStore, where the mail program and Explorer, given the
// path the tool knows, do not look.
SavedPackage SavePackage(const ToolContext& context, const SendFailureServices& services,
                         const std::wstring& package, const std::wstring& serial) {
  // Read once, so that the folders and attempts share one time stamp and only the attempt number
  // changes the name.
  const DateTime now = context.clock.Local();
  std::wstring why = L"no Documents, Desktop or LocalAppData folder";
  for (const auto folder : {platform::UserFolder::Documents, platform::UserFolder::Desktop,
                            platform::UserFolder::LocalAppData}) {
    const std::optional<std::wstring> found = services.user_folder(folder);
    if (!found) continue;
    const std::wstring base = found->ends_with(L'\\') ? *found : *found + L'\\';
    // Holds unless a copy fails below; the log line then gives the reason from the last folder
    // that was found.
    why = L"every name taken in " + *found;
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
      const std::wstring target = base + SavedPackageName(serial, now, attempt);
      // A taken name gives neither Copied nor Failed, so the loop goes on to the next number and
      // the existing file is kept.
      const platform::CopyResult copy = platform::CopyFileNoReplace(package, target);
      if (copy.outcome == platform::CopyOutcome::Copied) {
        return {target, L"Support package saved: " + target};
      }
      // A failed copy is not blamed on the name, so the remaining numbers are skipped and the next
      // folder is tried.
      if (copy.outcome == platform::CopyOutcome::Failed) {
        why = copy.description + L" (" + target + L")";
        break;
      }
    }
  }
  // No folder took a copy, so the user is offered the package where it lies.
  return {package, L"Support package not saved: " + why + L"; it stays at " + package};
}

std::wstring QuestionText(const std::wstring& saved, const std::wstring& mailbox) {
  return L"The report could not be sent from here.\r\n\r\n"
         L"The support package is saved as:\r\n" +
         saved +
         L"\r\n\r\n"
         L"Do you want to open it in your e-mail program, addressed to " +
         MailboxText(mailbox) + L"?";
}

std::wstring AttachByHandText(const std::wstring& saved, const std::wstring& mailbox, bool shown) {
  std::wstring text =
      L"Your e-mail program could not be opened.\r\n\r\n"
      L"Please attach this file to an e-mail to " +
      MailboxText(mailbox) + L":\r\n" + saved;
  if (shown) text += L"\r\n\r\nThe file is selected in the folder window.";
  return text;
}

std::wstring MailProgramLogText(const platform::MailProgramAnswer& answer) {
  using platform::MailProgramResult;
  switch (answer.result) {
    case MailProgramResult::Handed:
      return L"message handed over";
    case MailProgramResult::Cancelled:
      return L"cancelled by the user";
    case MailProgramResult::NoMailProgram:
      return L"none set up";
    case MailProgramResult::Failed:
      // Leaves the switch, so that this result is told with its code by the line below.
      break;
  }
  return L"MAPI error " + std::to_wstring(answer.code);
}

}  // namespace

SendFailureServices SystemSendFailureServices() {
  return {&platform::UserFolderPath, &platform::ComposeInMailProgram, &platform::ShowFileInFolder};
}

std::wstring SavedPackageName(const std::wstring& serial, const DateTime& when, int attempt) {
  wchar_t stamp[32] = {};
  // Zero-padded, so 9:07 ends the stamp as 0907 and the names of one serial sort by time; a colon
  // would not be allowed in a Windows file name.
  std::swprintf(stamp, 32, L"%04d-%02d-%02d %02d%02d", when.year, when.month, when.day, when.hour,
                when.minute);
  std::wstring name = L"Support package " + SafeForFileName(serial) + L" " + stamp;
  // The first name carries no number; the second attempt adds (2).
  if (attempt > 1) name += L" (" + std::to_wstring(attempt) + L")";
  return name + L".zip";
}

void OfferUnsentReport(const ToolContext& context, ReportSteps& steps,
                       const SendFailureServices& services, const PackageVerdict& verdict,
                       const std::wstring& subject) {
  if (context.settings.SendFailure != SendFailure::Offer) return;
  // A package of this run only: a failed zip may have left an old one behind.
  if (!verdict.PackageUsable && !verdict.PackageTooLarge) return;
  const std::wstring package = context.app_folder + work_files::kPackage;
  if (!platform::FileExists(package)) return;

  const SavedPackage saved = SavePackage(context, services, package, verdict.Serial);
  steps.SessionLogEntry(saved.log_line);
  const std::wstring& mailbox = context.settings.SupportMailbox;
  const bool yes = context.dialogs.AskYesNo(QuestionText(saved.path, mailbox));
  steps.SessionLogEntry(std::wstring(L"Mail program offered, answer: ") + (yes ? L"Yes" : L"No"));
  if (!yes) return;

  const platform::MailProgramAnswer answer = services.compose(
      {mailbox, subject, ReportMailBody(verdict.Serial, verdict.PackageTooLarge), saved.path});
  std::wstring result = L"Mail program: " + MailProgramLogText(answer);
  // A cancel is the user's own choice and ends the offer like a success; the other results lead on
  // to the folder window and the instructions.
  if (answer.result == platform::MailProgramResult::Handed ||
      answer.result == platform::MailProgramResult::Cancelled) {
    steps.SessionLogEntry(result);
    return;
  }
  const bool shown = services.show_in_folder(saved.path);
  steps.SessionLogEntry(
      result + (shown ? L"; Explorer shows the package" : L"; Explorer could not be opened"));
  context.dialogs.ShowMessage(AttachByHandText(saved.path, mailbox, shown),
                              platform::MessageIcon::Information);
}

}  // namespace quillon
