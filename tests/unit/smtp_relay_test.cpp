// SendEmail against relays over real sockets on 127.0.0.1: a scripted relay
// of our own (its bytes in, the client's exact transcript out) for every
// failure a relay can produce, and a real SMTP server (aiosmtpd) whose
// received messages are parsed with Python's email package.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mail/mime_builder.h"
#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/failing_file.h"
#include "tests/support/fake_clock.h"
#include "tests/support/posix/relay_process.h"
#include "tests/support/posix/scripted_relay.h"
#include "tests/support/reference_mime.h"
#include "tests/support/sample_mail.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Replaces the occurrences of from left to right. The search resumes behind the inserted text, so
// a replacement that itself contains from is not expanded again. from must not be empty: an empty
// string is found at any position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The client's lines for the sample mail, as the transcripts below name them.
const std::string HELO = "HELO vendor.example\r\n";
// In the tests below EHLO opens the sends that log in and the one that requires TLS without a
// login (LimitCoversTheTlsHandshake). The other plain sends open with HELO.
const std::string EHLO = "EHLO vendor.example\r\n";
// The command, then the user name and the password, each in base64 on a line of its own. A
// transcript holds only the client's bytes, so the relay's 334 replies between these lines do not
// appear.
const std::string LOGIN = "AUTH LOGIN\r\na3Zz\r\ncGxlbnZva2U=\r\n";  // kvs, plenvoke
const std::string MAIL = "MAIL FROM: support@vendor.example\r\n";
const std::string RCPT = "RCPT TO: desk@vendor.example\r\n";
const std::string DATA = "DATA\r\n";
// ClientSendsExactlyTheTranscript swaps the marker for the rebuilt message. Behind it come two
// line ends and the lone dot that closes the data. The marker must stay the same text as in that
// test's Replace call.
const std::string MESSAGE = "<message>\r\n\r\n.\r\n";
const std::string QUIT = "QUIT\r\n";
// Where the relay took the client's next connection.
const std::string NEXT = "--- next connection ---\n";
// The client's TLS handshake bytes, whatever they are.
const std::string TLS = "<tls>";

// One conversation: what the relay plays, what the client must send and how the send must end. The
// cases fill it by position, so a new member belongs at the end with a default, as mode has, or
// else each entry below must change.
struct RelayCase {
  const char* name;
  bool authenticate;
  std::string script;  // the relay's side (tests/support/posix/scripted_relay.h)
  // The client's bytes in order, across all its connections. Besides literal text it may hold the
  // <message>, NEXT and TLS markers; an empty string means that the client must not send a single
  // byte.
  std::string transcript;
  bool success;
  // What FinalResponse() must give: empty after a success, and also after a 421, a 535, a dropped
  // connection or an over-long reply. A refusal keeps the relay's whole reply with its line end,
  // and errors found on the client's side start with "SMTP:".
  std::wstring final_response;
  // Every case without a mode of its own runs in the default, auto: a relay
  // that does not offer STARTTLS hears today's conversation byte for byte.
  RelayTls mode = RelayTls::kAuto;
};

// GoogleTest uses this operator to print a parameter, so a failing case shows its name instead of
// a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const RelayCase& c) { return out << c.name; }

// From the sender on, every command accepted.
const std::string kAccept = R"(
    recv MAIL
    send 250 sender ok\r\n
    recv RCPT
    send 250 recipient ok\r\n
    recv DATA
    send 354 go ahead\r\n
    data
    send 250 queued\r\n
    recv QUIT
    send 221 bye\r\n
)";

// AUTH LOGIN taking the account.
const std::string kLogin = R"(
    recv AUTH LOGIN
    send 334 VXNlcm5hbWU6\r\n
    recv user name
    send 334 UGFzc3dvcmQ6\r\n
    recv password
    send 235 ok\r\n
)";

// Greets and offers STARTTLS and AUTH LOGIN.
const std::string kOffer = R"(
    send 220 relay\r\n
    recv EHLO
    send 250-relay\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n
)";

// The transcripts also fix when the client says goodbye: after a 553 or 554 it sends QUIT, after a
// 421, 530 or 535 it does not. The raw strings keep \r\n as typed characters, which the script's
// reader turns into bytes. The array is built at start-up from the strings above, and those in one
// source file are initialised in order of definition, so it must stay below them.
const RelayCase kCases[] = {
    {"plain delivery", false, R"(
        send 220 relay ready\r\n
        recv HELO
        send 250 hello\r\n
     )" + kAccept,
     HELO + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"greeting in two reads", false, R"(
        send 22
        pause 60
        send 0 relay\r\n
        recv HELO
        send 250 hello\r\n
     )" + kAccept,
     HELO + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"multi-line greeting in pieces", false, R"(
        send 220-relay.example\r\n
        pause 60
        send 220-more\r\n220 ready\r\n
        recv HELO
        send 250 hello\r\n
     )" + kAccept,
     HELO + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"authenticated, EHLO reply in several reads", true, R"(
        send 220 relay\r\n
        recv EHLO
        send 250-relay.example\r\n
        pause 60
        send 250-AUTH LOG
        pause 60
        send IN PLAIN\r\n250 HELP\r\n
     )" + kLogin + kAccept,
     EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"refused password (535)", true, R"(
        send 220 relay\r\n
        recv EHLO
        send 250 relay\r\n
        recv AUTH LOGIN
        send 334 VXNlcm5hbWU6\r\n
        recv user name
        send 334 UGFzc3dvcmQ6\r\n
        recv password
        send 535 5.7.8 bad credentials\r\n
     )",
     EHLO + LOGIN, false, L""},
    {"greeting 421", false, R"(
        send 421 4.3.2 busy\r\n
     )",
     "", false, L""},
    {"greeting 554", false, R"(
        send 554 no service\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     QUIT, false, L"554 no service\r\n"},
    {"sender refused 553", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hello\r\n
        recv MAIL
        send 553 5.1.8 bad sender\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + MAIL + QUIT, false, L"553 5.1.8 bad sender\r\n"},
    {"authentication required 530", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hello\r\n
        recv MAIL
        send 530 5.7.0 auth first\r\n
     )",
     HELO + MAIL, false, L"530 5.7.0 auth first\r\n"},
    {"recipient refused 554", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hello\r\n
        recv MAIL
        send 250 ok\r\n
        recv RCPT
        send 554 5.7.1 relay denied\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + MAIL + RCPT + QUIT, false, L"554 5.7.1 relay denied\r\n"},
    {"message refused 554 after data", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hello\r\n
        recv MAIL
        send 250 ok\r\n
        recv RCPT
        send 250 ok\r\n
        recv DATA
        send 354 go\r\n
        data
        send 554 5.6.0 spam\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + MAIL + RCPT + DATA + MESSAGE + QUIT, false, L"554 5.6.0 spam\r\n"},
    {"relay shuts down 421 after data", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hello\r\n
        recv MAIL
        send 250 ok\r\n
        recv RCPT
        send 250 ok\r\n
        recv DATA
        send 354 go\r\n
        data
        send 421 4.4.2 timeout\r\n
     )",
     HELO + MAIL + RCPT + DATA + MESSAGE, false, L""},
    {"two replies in one read", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hello\r\n250 extra\r\n
        recv MAIL
        pause 100
        send 554 stop\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + MAIL + QUIT, false, L"554 stop\r\n"},
    {"dropped connection", false, R"(
        send 220 relay\r\n
        recv HELO
        close
     )",
     HELO, false, L""},
    {"dropped after a partial reply", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hel
        close
     )",
     HELO, false, L""},
    {"connection reset", false, R"(
        send 220 relay\r\n
        recv HELO
        reset
     )",
     HELO, false, L"SMTP:Connection reset by peer"},
    {"refusal kept when the relay then resets", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hello\r\n
        recv MAIL
        send 250 ok\r\n
        recv RCPT
        send 554 5.7.1 relay denied\r\n
        recv QUIT
        reset
     )",
     HELO + MAIL + RCPT + QUIT, false, L"554 5.7.1 relay denied\r\n"},
    {"refusal kept when the relay then closes", false, R"(
        send 220 relay\r\n
        recv HELO
        send 553 5.1.8 bad sender\r\n
        recv QUIT
        close
     )",
     HELO + QUIT, false, L"553 5.1.8 bad sender\r\n"},
    {"reply without end of line, over-long", false, R"(
        fill 70000 x
     )",
     "", false, L""},
    {"off ignores an offered STARTTLS", true, kOffer + kLogin + kAccept,
     EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L"", RelayTls::kOff},
    {"auto goes on in the clear after 454", true, kOffer + R"(
        recv STARTTLS
        send 454 4.7.0 TLS not available\r\n
     )" + kLogin + kAccept,
     EHLO + "STARTTLS\r\n" + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"required without STARTTLS quits before the account", true, R"(
        send 220 relay\r\n
        recv EHLO
        send 250-relay\r\n250 AUTH LOGIN\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     EHLO + QUIT, false, L"SMTP:the relay does not offer TLS (STARTTLS)", RelayTls::kRequired},
    {"data behind the STARTTLS go-ahead ends the send", true, kOffer + R"(
        recv STARTTLS
        send 220 go ahead\r\n\x16\x03\x03\x00\x02\x02\x28
     )",
     EHLO + "STARTTLS\r\n", false, L"SMTP:the relay sent data after its reply to STARTTLS"},
    {"go-ahead to STARTTLS and the hang-up in one read keep the reason", true, kOffer + R"(
        recv STARTTLS
        sendclose 220 go ahead\r\n
     )",
     EHLO + "STARTTLS\r\n", false,
     L"SMTP:the TLS exchange with the server failed (the server closed the connection during "
     L"the handshake)",
     RelayTls::kRequired},
    // auto must not deliver less than the clear: a broken STARTTLS starts
    // the send over on a new connection, exactly as RelayTls off sends it.
    {"auto starts over in the clear after STARTTLS is refused with 502", true, kOffer + R"(
        recv STARTTLS
        send 502 5.5.1 unknown command\r\n
        accept
     )" + kOffer + kLogin + kAccept,
     EHLO + "STARTTLS\r\n" + NEXT + EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"auto starts over in the clear after a failed handshake", true, kOffer + R"(
        recv STARTTLS
        send 220 go ahead\r\n
        read
        # A relay that knows only TLS 1.0 refuses the ClientHello (protocol_version).
        send \x15\x03\x01\x00\x02\x02\x46
        accept
     )" + kOffer + kLogin + kAccept,
     EHLO + "STARTTLS\r\n" + TLS + NEXT + EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true,
     L""},
    {"long reply line that ends", false, R"(
        # "220 ", 3,000 letters and the end of the line.
        send 220\x20
        fill 3000 y
        send \r\n
        recv HELO
        send 554 no\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + QUIT, false, L"554 no\r\n"},
};

class ScriptedRelayTest : public ::testing::TestWithParam<RelayCase> {};

// Plays one case and compares three things: the bytes the relay received, the outcome the mail
// reports and the state of the socket. The expected message is rebuilt from the mail's own fields,
// so the table need not spell it out.
TEST_P(ScriptedRelayTest, ClientSendsExactlyTheTranscript) {
  const RelayCase& c = GetParam();
  // The relay comes first because the mail needs its port.
  test::ScriptedRelay relay(c.script);

  test::FakeClock clock;
  // Each wait moves the clock 0.1 s: far from the time limit while the relay talks.
  test::WarpLoop loop(clock, 100ms);
  // Kept in a local as well as handed to the mail, so that the socket's state can still be read
  // once the send is over.
  const auto winsock = platform::CreateTcpClient();
  // The fake clock and the fixed zone offset make the message's date predictable; with the
  // machine's own time and zone the message could not be rebuilt byte for byte.
  SMTPEMail mail(winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }});
  test::FillSampleMail(mail, relay.port());
  mail.EmailHost(L" 127.0.0.1 ");  // blanks around the host do not matter
  mail.Authentication(c.authenticate);
  mail.EmailTls(c.mode);
  const auto start = clock.Monotonic();
  // Read before SendEmail because the waits inside it move the fake clock. A reading taken
  // afterwards could give another date and boundary than the message carries.
  const DateTime sent_at = clock.Local();  // the message's date and boundary
  mail.SendEmail();
  EXPECT_LT(clock.Monotonic() - start, 60s) << "the send ran into the time limit";
  const std::string sent = relay.Transcript();

  // The message as it was built whole before it was streamed, for the same
  // boundary and date.
  std::int32_t count = 0;
  // The bytes match only if the sender made its boundary from the same two inputs, a counter that
  // starts at 0 and the time in sent_at.
  const std::string message =
      test::ReferenceMimeMessage(mail.Fields(), MakeBoundary(count, sent_at), sent_at, L"+0000");
  // Changes nothing in the cases that end before the data, since their transcripts hold no marker.
  const std::string expected = Replace(c.transcript, "<message>", message);
  // Handshake bytes hold random values and differ from run to run, so a transcript with the TLS
  // marker is compared in two halves around it. Only the first marker is looked up; a case with
  // two handshakes would need more than this.
  if (const auto hole = expected.find(TLS); hole == std::string::npos) {
    EXPECT_EQ(sent, expected);
  } else {
    // The handshake's bytes stand in for TLS: a record of their own, then
    // the rest exactly.
    const std::string before = expected.substr(0, hole);
    const std::string after = expected.substr(hole + TLS.size());
    // Demands at least one byte between the halves. It has to be an ASSERT: with a shorter
    // transcript the index and the subtraction below would leave the string. For "EHLO
    // vendor.example" and "STARTTLS" with their line ends, before is 21 + 10 = 31 bytes long, so
    // sent[31] is the first handshake byte.
    ASSERT_GT(sent.size(), before.size() + after.size()) << sent;
    EXPECT_EQ(sent.substr(0, before.size()), before);
    // 0x16 is the content type of a TLS handshake record, so this shows that the client really
    // began a handshake after the go-ahead.
    EXPECT_EQ(sent[before.size()], '\x16');
    // Measured from the end because the length of the handshake is not known. In the
    // failed-handshake case this half begins with the NEXT marker and covers the whole second
    // connection.
    EXPECT_EQ(sent.substr(sent.size() - after.size()), after);
  }
  EXPECT_EQ(mail.success(), c.success);
  EXPECT_EQ(mail.FinalResponse(), c.final_response);
  // Holds for each case, whether the relay or the client ended the conversation.
  EXPECT_EQ(winsock.client->State(), platform::TcpState::Closed);
}

// GoogleTest accepts only letters, digits and underscores in a test name, so "refused password
// (535)" becomes "refused_password__535_". Two case names must not become equal this way, since
// the names within a suite have to be unique.
std::string CaseName(const ::testing::TestParamInfo<RelayCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p; ++p) {
    // Without the cast a char above 127 could reach isalnum as a negative number, which is
    // undefined behaviour.
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Relays, ScriptedRelayTest, ::testing::ValuesIn(kCases), CaseName);

using test::FailingFile;

// Opens the named file as one that fails after fail_at bytes; others as usual.
AttachmentOpener FailingOpener(std::wstring name, std::uint64_t size, std::uint64_t fail_at) {
  // Captures by value because the opener is called long after FailingOpener has returned. Only the
  // end of the path is compared, since the mail passes a full path. For a match the disk is not
  // touched, so that file need not exist.
  return [=](const std::wstring& path) -> std::unique_ptr<platform::InputFile> {
    if (path.ends_with(name)) return std::make_unique<FailingFile>(size, fail_at);
    return platform::InputFile::Open(path);
  };
}

// Carries the results out of SendWithAttachments, whose relay, mail and scratch folder are gone
// when it returns. The caller compares transcript with reference_data itself, because a failed
// send has only a part of it.
struct StreamedSend {
  std::string transcript;
  std::string reference_data;  // the DATA of the message built whole, with its end
  bool success;
  std::wstring final_response;
};

// One send with attachments to the scripted relay, which accepts; with
// implicit TLS the relay's transcript is what it read inside TLS.
StreamedSend SendWithAttachments(const std::vector<std::pair<std::wstring, std::string>>& files,
                                 AttachmentOpener open, RelayTls mode = RelayTls::kAuto) {
  // Must outlive SendEmail: the attachments are written here and read only while the message is
  // being sent.
  test::TempDir dir;
  const std::string script = R"(
      send 220 relay\r\n
      recv HELO
      send 250 hello\r\n
  )" + kAccept;
  // The second argument makes the relay speak TLS from the first byte. The script stays the same,
  // so a clear and an encrypted send can be held against one expected transcript.
  test::ScriptedRelay relay(script, mode == RelayTls::kImplicit);
  test::FakeClock clock;
  test::WarpLoop loop(clock, 100ms);
  const auto winsock = platform::CreateTcpClient();
  // With an empty opener the mail reads the real files in dir; the failing opener takes its place
  // only for the file it names.
  SMTPEMail mail(winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); },
                                       nullptr, std::move(open)});
  test::FillSampleMail(mail, relay.port());
  mail.EmailTls(mode);
  for (const auto& [name, bytes] : files) mail.AddAttachment(dir.write(name, bytes));
  const DateTime sent_at = clock.Local();  // the message's date and boundary
  mail.SendEmail();
  // Checked here rather than in the tests, because the socket does not leave this function.
  EXPECT_EQ(winsock.client->State(), platform::TcpState::Closed);
  std::int32_t count = 0;
  const std::string message =
      test::ReferenceMimeMessage(mail.Fields(), MakeBoundary(count, sent_at), sent_at, L"+0000");
  return {relay.Transcript(), test::ReferenceSmtpData(message), mail.success(),
          mail.FinalResponse()};
}

TEST(StreamedMessageTest, TranscriptHoldsTheMessageBuiltWholeByteForByte) {
  const auto sent =
      SendWithAttachments({{L"SysInfo.txt", "Host Name: PC\r\n.dot\r\n"},
                           {L"empty.ini", ""},
                           {L"SupportPack.zip", test::SampleBytes(3 * 1024 * 1024 + 77)}},
                          nullptr);
  EXPECT_TRUE(sent.success);
  EXPECT_EQ(sent.final_response, L"");
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, several megabytes
  // each, on a mismatch.
  EXPECT_TRUE(sent.transcript == HELO + MAIL + RCPT + DATA + sent.reference_data + QUIT)
      << "the relay received other bytes than the message built whole";
}

TEST(StreamedMessageTest, UnderTlsTheRelayReadsTheSameBytes) {
  // Encrypted a piece at a time as the socket drains: inside TLS the relay
  // reads the message built whole, byte for byte.
  const auto sent = SendWithAttachments(
      {{L"SupportPack.zip", test::SampleBytes(3 * 1024 * 1024 + 77)}, {L"SysInfo.txt", ".dot\r\n"}},
      nullptr, RelayTls::kImplicit);
  EXPECT_TRUE(sent.success);
  EXPECT_EQ(sent.final_response, L"");
  EXPECT_TRUE(sent.transcript == HELO + MAIL + RCPT + DATA + sent.reference_data + QUIT)
      << "the relay received other bytes than the message built whole";
}

// The read fails after 2 of 8 MiB, when part of the message is already at the relay. SMTP cannot
// take back a message in DATA, so the client must hang up without the closing dot: with it, the
// relay would accept a truncated mail. A QUIT at this point would count as message text.
TEST(StreamedMessageTest, ReadFailingInDataClosesWithoutTheEndOfData) {
  const auto sent =
      SendWithAttachments({{L"SysInfo.txt", "abc"}, {L"SupportPack.zip", test::SampleBytes(10)}},
                          FailingOpener(L"SupportPack.zip", 8 * 1024 * 1024, 2 * 1024 * 1024));
  EXPECT_FALSE(sent.success);
  EXPECT_EQ(sent.final_response, L"SMTP:Input/output error");
  const std::string before_data = HELO + MAIL + RCPT + DATA;
  // Proves that data was already flowing when the read failed; a client that noticed the failure
  // before sending would pass the checks below without testing anything.
  ASSERT_GT(sent.transcript.size(), before_data.size() + 2 * 1024 * 1024);
  EXPECT_EQ(sent.transcript.substr(0, before_data.size()), before_data);
  EXPECT_EQ(sent.transcript.find("\r\n.\r\n"), std::string::npos) << "end of data sent";
  EXPECT_EQ(sent.transcript.find("QUIT"), std::string::npos);
}

// A send that ends without the relay's help: fake time, real sockets.
struct SilentOutcome {
  // Fake time, counted by the waits of the loop and not by how long the test really takes.
  std::chrono::steady_clock::duration elapsed;
  std::string transcript;
  bool success;
  std::wstring final_response;
};

// step: how far the fake clock moves on each wait.
SilentOutcome SendToScript(std::chrono::milliseconds step, RelayTls mode,
                           const std::string& script) {
  test::ScriptedRelay relay(script);
  test::FakeClock clock;
  test::WarpLoop loop(clock, step);
  const auto winsock = platform::CreateTcpClient();
  SMTPEMail mail(winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }});
  test::FillSampleMail(mail, relay.port());
  mail.EmailTls(mode);
  const auto start = clock.Monotonic();
  mail.SendEmail();
  const auto elapsed = clock.Monotonic() - start;
  EXPECT_EQ(winsock.client->State(), platform::TcpState::Closed);
  return {elapsed, relay.Transcript(), mail.success(), mail.FinalResponse()};
}

TEST(SendTimeLimitTest, SilentRelayEndsTheWaitBetween60And61Seconds) {
  const auto outcome = SendToScript(5s, RelayTls::kAuto, "");
  // The fake wall clock starts 0.25 s into its second: whole seconds differ
  // by more than 60 after 60.75 s.
  EXPECT_EQ(outcome.elapsed, 60750ms);
  EXPECT_EQ(outcome.transcript, "");
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.final_response, L"");
}

TEST(SendTimeLimitTest, LimitCountsFromTheLastProgress) {
  // The greeting comes after some (fake) seconds; the relay then falls
  // silent. The limit runs from the HELO, not from the connection request.
  const auto outcome = SendToScript(5s, RelayTls::kAuto, R"(
      pause 150
      send 220 relay\r\n
  )");
  // A limit counted from the connection request would have ended the send by 61 s.
  EXPECT_GT(outcome.elapsed, 65s);
  EXPECT_EQ(outcome.transcript, HELO);
  EXPECT_FALSE(outcome.success);
}

TEST(SendTimeLimitTest, LimitCoversTheTlsHandshake) {
  // STARTTLS accepted, then the relay never answers the ClientHello: the
  // handshake's bytes are no progress, and the limit ends the send.
  const auto outcome = SendToScript(2s, RelayTls::kRequired, R"(
      send 220 relay\r\n
      recv EHLO
      send 250-relay\r\n250 STARTTLS\r\n
      recv STARTTLS
      send 220 go ahead\r\n
      read
      pause 1500
  )");
  // Counted from the go-ahead, which came a few (fake) seconds in.
  EXPECT_GE(outcome.elapsed, 61s);
  // A range and not an exact value: the relay answers in real time, so the number of 2 s steps
  // that pass before its go-ahead varies.
  EXPECT_LT(outcome.elapsed, 90s);
  const std::string before_hello = "EHLO vendor.example\r\nSTARTTLS\r\n";
  // An ASSERT, because the check of the first handshake byte below reads one position past
  // before_hello.
  ASSERT_GT(outcome.transcript.size(), before_hello.size());
  EXPECT_EQ(outcome.transcript.substr(0, before_hello.size()), before_hello);
  EXPECT_EQ(outcome.transcript[before_hello.size()], '\x16') << "no ClientHello";
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.final_response, L"");
}

// Both failures come from the client's own side, a refused connection and a host name that does
// not resolve. No relay takes part, and the send must report the error instead of waiting for the
// time limit.
TEST(SocketErrorTest, ErrorsEndTheWaitAtOnceWithTheirDescription) {
  struct Case {
    const wchar_t* host;
    bool refused_port;
    std::wstring final_response_prefix;
  };
  int free_port = 0;
  {
    // A port nobody listens on: one the relay script just gave up.
    test::ScriptedRelay relay("close", false, {"--lifetime", "0"});
    // Read while the relay object lives. It is destroyed at the end of this block, before the
    // first send, so the port is free again by then.
    free_port = relay.port();
  }
  // The top-level domain .invalid is reserved and does not resolve. The resolver's wording differs
  // between systems, so that case fixes only the prefix.
  const Case cases[] = {
      {L"127.0.0.1", true, L"SMTP:Connection refused"},
      {L"no-such-host.invalid", false, L"SMTP:"},
  };
  for (const auto& c : cases) {
    test::FakeClock clock;
    test::WarpLoop loop(clock, 5s);
    const auto winsock = platform::CreateTcpClient();
    SMTPEMail mail(winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }});
    test::FillSampleMail(mail, free_port);
    mail.EmailHost(c.host);
    const auto start = clock.Monotonic();
    mail.SendEmail();
    // Allows fewer than four full steps of 5 s, far below the limit of 60 s.
    EXPECT_LT(clock.Monotonic() - start, 20s) << c.host;
    EXPECT_FALSE(mail.success());
    EXPECT_EQ(mail.FinalResponse().rfind(c.final_response_prefix, 0), 0u) << c.host;
    // "SMTP:" has 5 characters, so a description must follow it. This matters for the second host,
    // whose expected prefix is nothing more than that.
    EXPECT_GT(mail.FinalResponse().size(), 5u) << c.host;
  }
}

// --- the real server -------------------------------------------------------

std::vector<std::string> Lines(const std::filesystem::path& path) {
  // A missing file yields an empty list and no error, which is why the tests assert that the list
  // is not empty before they index it.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Send runs a real server, which writes what it received into out_; Part then reads the decoded
// parts from there, so it is of use only after Send. Each test gets a fresh fixture and folder, so
// its mail is message 1.
class RealRelayTest : public ::testing::Test {
 protected:
  // Sends one mail with the given attachments (name, bytes) and returns the
  // received message's summary lines.
  std::vector<std::string> Send(bool authenticate,
                                const std::vector<std::pair<std::wstring, std::string>>& files,
                                const std::vector<std::wstring>& cc, const std::wstring& body) {
    out_ = dir_.native() / "received";
    std::vector<std::string> args = {"--out", out_.string()};
    if (authenticate) args.insert(args.end(), {"--user", "kvs", "--password", "plenvoke"});
    test::RelayProcess relay("aiosmtpd_relay.py", args);
    const auto winsock = platform::CreateTcpClient();
    // No services are passed, so unlike the scripted tests this send does not run on a fake clock.
    SMTPEMail mail(winsock);
    test::FillSampleMail(mail, relay.port());
    mail.Authentication(authenticate);
    mail.EmailMessage(body);
    mail.EmailSubject(L":DIAG:CLIENT:00012345:ID:ADE-328887");
    for (const auto& entry : cc) mail.AddCC(entry);
    for (const auto& [name, bytes] : files) mail.AddAttachment(dir_.write(name, bytes));
    mail.SendEmail();
    // Stopped before its files are read, so that the summary and the parts are no longer being
    // written.
    relay.Stop();
    EXPECT_TRUE(mail.success());
    EXPECT_EQ(mail.FinalResponse(), L"");
    return Lines(out_ / "message-1.txt");
  }
  std::string Part(int k) {
    return test::ReadAll(out_ / ("message-1-part-" + std::to_string(k) + ".bin"));
  }

  test::TempDir dir_;
  std::filesystem::path out_;
};

// Compares whole lines at any position, for headers and parts whose place in the summary does not
// matter.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(RealRelayTest, AuthenticatedSendWithCcAndAttachmentsOfEdgeSizes) {
  // The sizes sit on the edges of base64: 0 bytes give no text, 1 byte ends in two padding signs
  // and 2 bytes in one. 57 bytes fill exactly one line of 76 characters, and the 58th starts a
  // second line.
  const std::vector<std::pair<std::wstring, std::string>> files = {
      {L"empty.bin", ""},
      {L"one.bin", test::SampleBytes(1)},
      {L"two.bin", test::SampleBytes(2)},
      {L"line.bin", test::SampleBytes(57)},
      {L"line-and-one.bin", test::SampleBytes(58)},
  };
  const auto lines = Send(true, files, {L"first@cc.example", L"second@cc.example"},
                          L"Hello KVS, \r\n\r\nTotal = 5. \"quoted\"\r\n.leading dot");
  ASSERT_FALSE(lines.empty());
  // The envelope is checked by position: the sender, then the main recipient, then the copies in
  // the order they were added.
  EXPECT_EQ(lines[0], "mail_from support@vendor.example");
  EXPECT_EQ(lines[1], "rcpt_to desk@vendor.example");
  EXPECT_EQ(lines[2], "rcpt_to first@cc.example");
  EXPECT_EQ(lines[3], "rcpt_to second@cc.example");
  EXPECT_TRUE(Has(lines, "header MIME-Version: 1.0"));
  EXPECT_TRUE(Has(lines, "header From: support@vendor.example"));
  EXPECT_TRUE(Has(lines, "header To: desk@vendor.example"));
  EXPECT_TRUE(Has(lines, "header CC: first@cc.example, second@cc.example"));
  EXPECT_TRUE(Has(lines, "header Subject: :DIAG:CLIENT:00012345:ID:ADE-328887"));
  EXPECT_TRUE(
      Has(lines, "part 0 text/plain filename= description=:DIAG:CLIENT:00012345:ID:ADE-328887"));
  // The body arrives with a line end that the caller did not give. The last line also tests dot
  // stuffing: SMTP doubles a dot at the start of a line and the server removes it again, so
  // exactly one must be left.
  EXPECT_EQ(Part(0), "Hello KVS, \r\n\r\nTotal = 5. \"quoted\"\r\n.leading dot\r\n");
  for (std::size_t k = 0; k < files.size(); ++k) {
    // Narrows character by character, which is enough because the names above are plain ASCII.
    const std::string name(files[k].first.begin(), files[k].first.end());
    EXPECT_TRUE(Has(lines, "part " + std::to_string(k + 1) + " application/octet-stream filename=" +
                               name + " description=" + name))
        << name;
    // Part 0 is the body, so the attachment with index k arrives as part k + 1.
    EXPECT_EQ(Part(static_cast<int>(k + 1)), files[k].second) << name;
  }
}

// The counterpart of ReadFailingInDataClosesWithoutTheEndOfData with a real server as the judge.
// It sets up its own relay because Send expects a success.
TEST_F(RealRelayTest, ReadFailingInDataLeavesNoMessageAtTheRelay) {
  out_ = dir_.native() / "received";
  test::RelayProcess relay("aiosmtpd_relay.py",
                           {"--out", out_.string(), "--user", "kvs", "--password", "plenvoke"});
  const auto winsock = platform::CreateTcpClient();
  MailServices services = MailServices::System();
  // Only the opener is replaced; the other services stay those of System(). The read fails after 6
  // of 10 MiB, well inside the message data.
  services.open_attachment = FailingOpener(L"SupportPack.zip", 10 * 1024 * 1024, 6 * 1024 * 1024);
  SMTPEMail mail(winsock, services);
  test::FillSampleMail(mail, relay.port());
  mail.Authentication(true);
  // This path does not exist on the host; the opener recognises its end and supplies the failing
  // file.
  mail.AddAttachment(L"C:\\Program Files\\Quillon\\SupportPack.zip");
  mail.SendEmail();
  // Comes before the check for message-1.eml, so that the server cannot still write the file after
  // the test has looked for it.
  relay.Stop();
  EXPECT_FALSE(mail.success());
  EXPECT_EQ(mail.FinalResponse(), L"SMTP:Input/output error");
  EXPECT_EQ(winsock.client->State(), platform::TcpState::Closed);
  EXPECT_FALSE(std::filesystem::exists(out_ / "message-1.eml")) << "the relay accepted a message";
}

TEST_F(RealRelayTest, PlainSendOfTenMebibytes) {
  const std::string big = test::SampleBytes(10 * 1024 * 1024);
  const auto lines = Send(false, {{L"SupportPack.zip", big}}, {}, L"Attached.");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(
      Has(lines,
          "part 1 application/octet-stream filename=SupportPack.zip description=SupportPack.zip"));
  EXPECT_TRUE(Part(1) == big) << "the attachment arrived altered";
}

}  // namespace
}  // namespace quillon
