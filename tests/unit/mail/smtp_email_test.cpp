// The mail object: its initial values, its checks before a send, and a
// TCP client that could not be had.
#include "mail/smtp_email.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/tcp_client.h"
#include "tests/support/conversation_state_printer.h"
#include "tests/support/fake_clock.h"
#include "tests/support/sample_mail.h"

namespace quillon {
namespace {

// Checks the mail object without a relay: initial values, setters, the errors SendEmail throws
// before building anything, the outcome when no TCP client exists, and the deadline for progress.
// FixedServices supplies the event loop, a fake clock and a constant zone offset. It passes the
// clock by address, so each test declares the clock before the mail that uses it. BoundaryCount
// shows how far a send got: 0 when a check refused it, 1 once the message was built.
MailServices FixedServices(test::FakeClock& clock) {
  return MailServices{&platform::UiEventLoop(), &clock, [] { return std::wstring(L"+0000"); }};
}

TEST(SmtpEmailTest, NewObject) {
  const auto winsock = net::CreateTcpClient();
  SMTPEMail mail(winsock);
  EXPECT_EQ(mail.EmailPort(), 25);
  EXPECT_FALSE(mail.success());
  EXPECT_FALSE(mail.Authentication());
  EXPECT_TRUE(mail.FinalResponse().empty());
  for (const std::wstring* text :
       {&mail.EmailHeader(), &mail.AuthName(), &mail.AuthPW(), &mail.EmailHost(), &mail.EmailTo(),
        &mail.EmailFrom(), &mail.EmailSubject(), &mail.EmailMessage()}) {
    EXPECT_TRUE(text->empty());
  }
  const MailFields& f = mail.Fields();
  EXPECT_EQ(f.SmtpState, ConversationState::Idle);
  EXPECT_EQ(f.BoundaryCount, 0);
  EXPECT_EQ(f.CCIndex, 0);
  EXPECT_FALSE(f.TraceFlag);
  EXPECT_TRUE(f.CCList.empty());
  EXPECT_TRUE(f.AttachmentList.empty());
}

TEST(SmtpEmailTest, SettersStoreValuesUnchangedAndListsGrow) {
  const auto winsock = net::CreateTcpClient();
  SMTPEMail mail(winsock);
  mail.EmailHost(L"  relay.example \r\n");
  // The setter accepts even a negative port; it checks no range.
  mail.EmailPort(-7);
  mail.AuthPW(L" pw ");
  mail.AddCC(L"a");
  // The same address twice gives two entries, as the list does not look for duplicates.
  mail.AddCC(L"a");
  // The path is only stored at this point; a missing file raises no error when it is added.
  mail.AddAttachment(L"C:\\nothing\\here.zip");
  EXPECT_EQ(mail.EmailHost(), L"  relay.example \r\n");
  EXPECT_EQ(mail.EmailPort(), -7);
  EXPECT_EQ(mail.AuthPW(), L" pw ");
  EXPECT_EQ(mail.Fields().CCList.size(), 2u);
  EXPECT_EQ(mail.Fields().AttachmentList.size(), 1u);
  mail.Trace();
  EXPECT_TRUE(mail.Fields().TraceFlag);
}

// Each change spoils one or two values of an otherwise complete sample mail, so the error shows
// which check came first.
struct ValidationCase {
  const char* name;
  std::function<void(SMTPEMail&)> change;
  int number;
  const wchar_t* message;
};

TEST(SmtpEmailTest, ChecksBeforeSendingInOrder) {
  // Where two values are blank, the earlier check wins: host before subject, and sender before
  // subject. The numbers do not identify a check, since host and subject both use 17134, so the
  // message has to be compared too. Values made only of spaces count as blank.
  const ValidationCase cases[] = {
      {"host of spaces", [](SMTPEMail& m) { m.EmailHost(L"   "); }, 17134,
       L"You must specify an SMTP host to perform this action"},
      {"host and subject blank",
       [](SMTPEMail& m) {
         m.EmailHost(L"");
         m.EmailSubject(L" ");
       },
       17134, L"You must specify an SMTP host to perform this action"},
      {"recipient", [](SMTPEMail& m) { m.EmailTo(L""); }, 17135,
       L"You must specify a recipient to perform this action"},
      {"sender and subject",
       [](SMTPEMail& m) {
         m.EmailFrom(L"  ");
         m.EmailSubject(L"");
       },
       17133, L"You must specify a sender name to perform this action"},
      {"subject", [](SMTPEMail& m) { m.EmailSubject(L"  "); }, 17134,
       L"You must specify a subject to perform this action"},
      {"body of spaces, no attachment", [](SMTPEMail& m) { m.EmailMessage(L"   "); }, 445, L""},
  };
  for (const auto& c : cases) {
    test::FakeClock clock;
    const auto winsock = net::CreateTcpClient();
    SMTPEMail mail(winsock, FixedServices(clock));
    test::FillSampleMail(mail, 1);
    c.change(mail);
    try {
      mail.SendEmail();
      // Reached only if SendEmail returns normally, which would otherwise go unnoticed by the
      // checks in the handler.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const MailError& error) {
      EXPECT_EQ(error.Number(), c.number) << c.name;
      EXPECT_EQ(error.Source(), L"SMTP_EMail") << c.name;
      EXPECT_EQ(error.Message(), c.message) << c.name;
    }
    // Nothing built (no boundary made), nothing sent, the outcome untouched.
    EXPECT_EQ(mail.Fields().BoundaryCount, 0) << c.name;
    EXPECT_EQ(mail.Fields().SmtpState, ConversationState::Idle) << c.name;
    EXPECT_EQ(winsock.client->State(), net::TcpState::Closed) << c.name;
    EXPECT_FALSE(mail.success());
    EXPECT_TRUE(mail.FinalResponse().empty());
  }
}

TEST(SmtpEmailTest, WithoutTcpClientTheCreationFailureIsTheOutcome) {
  test::FakeClock clock;
  const net::TcpClientCreation failed{nullptr, 10091};
  SMTPEMail mail(failed, FixedServices(clock));
  // The error is already in place after construction, before any send is tried.
  EXPECT_EQ(mail.FinalResponse(), L"Unable to access Winsock (10091)");
  test::FillSampleMail(mail, 25);
  const auto start = clock.Monotonic();
  mail.SendEmail();
  // Nothing to wait for: returns at once, with the message built.
  EXPECT_EQ(clock.Monotonic(), start);
  EXPECT_FALSE(mail.success());
  // The send must not clear the reason it could not start; the code 10091 comes from the failed
  // creation above.
  EXPECT_EQ(mail.FinalResponse(), L"Unable to access Winsock (10091)");
  EXPECT_EQ(mail.Fields().BoundaryCount, 1);
}

TEST(ProgressDeadlineTest, GivesUpOnTheFirstWholeSecondPastSixty) {
  using namespace std::chrono;
  test::FakeClock clock;  // wall clock 0.25 s into its second
  const auto start = clock.Monotonic();
  ProgressDeadline deadline(clock);
  // The deadline falls on a whole second of the wall clock. Starting 0.25 s into a second, 60 s
  // later is 60.25, and the next whole second is 61, which is 60.75 s after the start.
  EXPECT_EQ(deadline.At() - start, milliseconds(60'750));
  clock.Advance(milliseconds(60'749));
  EXPECT_FALSE(deadline.Passed());
  clock.Advance(milliseconds(1));
  // The deadline itself already counts as passed; one millisecond earlier it did not.
  EXPECT_TRUE(deadline.Passed());
  // Progress 10.5 s later (0.75 s into the wall clock's second) moves it.
  clock.Advance(milliseconds(-60'750 + 10'500));
  // The clock was set back to 10.5 s after the start, where the wall clock stands at 10.75. Sixty
  // seconds on is 70.75, so the new deadline is 71, or 60.25 s after this progress.
  deadline.NoteProgress();
  EXPECT_EQ(deadline.At() - start, milliseconds(10'500 + 60'250));
}

}  // namespace
}  // namespace quillon
