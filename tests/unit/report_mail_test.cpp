// The mail step that ends a report run, with the host's sockets against the
// scripted relay: what is mailed, what the user is told, what is logged,
// which files stay and the order of the window's steps.
#include "app/report_mail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/tcp_client.h"
#include "tests/relay/fake_time.h"
#include "tests/relay/relay_process.h"
#include "tests/support/recording_report_window.h"
#include "tests/support/registry_test_support.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The mail step's pauses and log lines, in one list with the window's events.
class RecordingSteps final : public ReportSteps {
 public:
  explicit RecordingSteps(std::vector<std::wstring>& events) : events_(events) {}
  bool OpenBackupDB() noexcept override { return false; }
  void ExportSchedules() noexcept override {}
  bool ShellWait(const std::wstring&, const std::wstring&) noexcept override { return false; }
  void KVSInfo() noexcept override {}
  std::wstring GetRegString(const std::wstring&, const std::wstring&,
                            const std::wstring& default_text) noexcept override {
    // Answers with the caller's default, so the result doesn't depend on a registry.
    return default_text;
  }
  // Only notes the pause, so the tests see its length and place in the order without waiting.
  void Pause(int seconds) noexcept override {
    events_.push_back(L"pause " + std::to_wstring(seconds));
  }
  void SessionLogEntry(const std::wstring& message) noexcept override {
    events_.push_back(L"log " + message);
  }

 private:
  std::vector<std::wstring>& events_;
};

// One relay command per line: the doubled backslashes reach the script as escapes, while the plain
// \n ends a command. The dialogue runs through greeting, EHLO, the login in three exchanges,
// sender, recipient, DATA, the message and QUIT.
const std::string kAccepting =
    "send 220 relay\\r\\n\nrecv\nsend 250 relay\\r\\n\nrecv\nsend 334 VXNlcm5hbWU6\\r\\n\nrecv\n"
    "send 334 UGFzc3dvcmQ6\\r\\n\nrecv\nsend 235 ok\\r\\n\nrecv\nsend 250 ok\\r\\n\nrecv\n"
    "send 250 ok\\r\\n\nrecv\nsend 354 go\\r\\n\ndata\nsend 250 queued\\r\\n\nrecv\n"
    "send 221 bye\\r\\n\n";
// The same dialogue up to the end of the message, where 554 replaces 250; the refusal thus comes
// after the whole mail was handed over.
const std::string kRefusing =
    "send 220 relay\\r\\n\nrecv\nsend 250 relay\\r\\n\nrecv\nsend 334 VXNlcm5hbWU6\\r\\n\nrecv\n"
    "send 334 UGFzc3dvcmQ6\\r\\n\nrecv\nsend 235 ok\\r\\n\nrecv\nsend 250 ok\\r\\n\nrecv\n"
    "send 250 ok\\r\\n\nrecv\nsend 354 go\\r\\n\ndata\nsend 554 5.7.1 refused\\r\\n\nrecv\n"
    "send 221 bye\\r\\n\n";

// Gives each test a temporary program folder with the report's files, settings for a local relay,
// and recorders for the dialogs, window and steps. Tests adjust settings_ first, then call Run
// with a relay script, or RunWithoutRelay, and afterwards compare the transcript, the messages,
// events_ and the files left.
class ReportMailTest : public ::testing::Test {
 protected:
  ReportMailTest() {
    window_.ticket = L"ADE-328887";
    for (const char* name : {"SysReport.txt", "SysInfo.txt", "RegInfo.txt", "Schedule.ini",
                             "SupportPack.zip", "diag.log"}) {
      // Each file holds just its own name; the tests look at which files are attached or remain,
      // not at real report content.
      std::ofstream(app_.native() / name) << name;
    }
    settings_.RelayHost = L"127.0.0.1";
    settings_.RelayUser = L"support";
    settings_.SupportMailbox = L"desk@vendor.example";
  }

  // Runs the mail step against a relay playing the script; returns what the
  // client sent.
  std::string Run(const std::string& script, const PackageVerdict& verdict) {
    // Script and transcript lie in the program folder itself, so both are removed before Left
    // lists it.
    const auto script_path = app_.native() / "script.txt";
    const auto transcript = app_.native() / "transcript.bin";
    std::ofstream(script_path) << script;
    test::RelayProcess relay("scripted_relay.py", {"--script", script_path.string(), "--transcript",
                                                   transcript.string()});
    // The port is known only once the relay runs, and it must be in settings_ before the mail step
    // gets them.
    settings_.RelayPort = static_cast<std::uint16_t>(relay.port());
    RunWithoutRelay(verdict);
    // The relay is stopped before its transcript is read and deleted.
    relay.Stop();
    fs::remove(script_path);
    const std::string sent = test::ReadAll(transcript);
    fs::remove(transcript);
    return sent;
  }

  // Runs the mail step with whatever settings_ hold now, on a fake clock and its loop but with the
  // real TCP client. The zone text is fixed at +0000, so it doesn't vary with the host.
  void RunWithoutRelay(const PackageVerdict& verdict) {
    test::FakeClock clock;
    test::WarpLoop loop(clock, 100ms);
    const auto winsock = platform::CreateTcpClient();
    const ToolContext context{platform::SystemRegistry(),
                              dialogs_,
                              clock,
                              loop,
                              app_.folder(),
                              [] { return std::wstring(L"+0000"); },
                              settings_};
    ReportMail(context, steps_, window_, winsock).Run(verdict);
  }

  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(app_.native())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to compare with a fixed list. The
    // order is by byte: "SupportPack.zip" precedes "SysReport.txt", and the lower-case "diag.log"
    // comes last.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir app_;
  Settings settings_;
  // Declared before steps_ and window_, which both refer to it, so it is built before them and
  // destroyed after them.
  std::vector<std::wstring> events_;
  RecordingSteps steps_{events_};
  test::RecordingReportWindow window_{&events_};
  test::RecordingDialogs dialogs_;
};

TEST_F(ReportMailTest, SentPackageIsReportedLoggedAndCleanedUp) {
  // With the flags true and false the package itself is attached; false and true, as in the next
  // test, stand for a package that is too large.
  const std::string sent = Run(kAccepting, {L"00012345", true, false});
  // The subject joins the number from the verdict with the ticket from the window.
  EXPECT_NE(sent.find("Subject: :DIAG:CLIENT:00012345:ID:ADE-328887\r\n"), std::string::npos);
  EXPECT_NE(sent.find("filename=\"SupportPack.zip\""), std::string::npos);
  EXPECT_EQ(sent.find("filename=\"SysInfo.txt\""), std::string::npos);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], L"Diagnostics Report sent successfully.");
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Information);
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics sent", L"close"}));
  // After a successful send the other work files and diag.log are gone; the package and
  // SysReport.txt stay.
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt"}));
}

TEST_F(ReportMailTest, TooLargePackageSendsTheWorkFilesAndPointsToThePackage) {
  const std::string sent = Run(kAccepting, {L"00012345", false, true});
  std::size_t at = 0;
  for (const char* name : {"SysReport.txt", "SysInfo.txt", "RegInfo.txt", "Schedule.ini"}) {
    // Each search starts where the last name was found, so a file attached out of order fails just
    // like a missing one.
    const std::size_t found = sent.find("filename=\"" + std::string(name) + "\"", at);
    ASSERT_NE(found, std::string::npos) << name << " missing or out of order";
    at = found;
  }
  EXPECT_EQ(sent.find("filename=\"SupportPack.zip\""), std::string::npos);
  // =2E is the quoted-printable form of a full stop, as the text stands in the encoded mail.
  EXPECT_NE(sent.find("Failed to attach Log(s)=2E Attachment Size exceeded=2E\r\n"),
            std::string::npos);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].ends_with(L"\r\n\r\nReport Location: " + app_.folder() +
                                             L"SupportPack.zip"));
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Information);
  // The package must survive the cleanup, since the dialog has just told the user where to find
  // it.
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt"}));
}

TEST_F(ReportMailTest, RefusedMailShowsTheReplyAndKeepsTheLog) {
  Run(kRefusing, {L"00012345", true, false});
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // The dialog shows the reply with its line end, while the log entry below has it trimmed.
  EXPECT_EQ(dialogs_.messages[0], L"554 5.7.1 refused\r\n");
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Stop);
  EXPECT_EQ(events_,
            (std::vector<std::wstring>{L"pause 2", L"read ticket", L"hide lblwait",
                                       L"log Diagnostics not sent: 554 5.7.1 refused", L"close"}));
  // A failed send still removes the other work files but keeps diag.log, unlike a successful one.
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
}

TEST_F(ReportMailTest, PackageCutShortWhileSentFailsTheSendAndKeepsTheLog) {
  // A 20 MB package: more than the socket buffers take before the relay
  // reads. After "354" the relay cuts the file to 1 MB, then reads on.
  std::string big(20'000'000, '\0');
  // Fills the package with a pattern that repeats every 251 bytes: 0, 7, 14 and so on, with index
  // 36 giving 252 % 251 = 1.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(app_.native() / "SupportPack.zip", std::ios::binary) << big;
  std::string script = kAccepting;
  // Must match the line in kAccepting exactly, because the insertion point is found by it. The new
  // commands land between the 354 reply and "data", so the file shrinks before the relay reads the
  // message.
  const std::string go = "send 354 go\\r\\n\n";
  script.insert(
      script.find(go) + go.size(),
      "pause 300\ntruncate " + (app_.native() / "SupportPack.zip").string() + " 1000000\n");
  const std::string sent = Run(script, {L"00012345", true, false});
  // A line with a single dot would end the message and let the relay accept a cut-off package as
  // complete, so the client must not send it after the read fails.
  EXPECT_EQ(sent.find("\r\n.\r\n"), std::string::npos) << "the relay saw an end of data";
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  const std::wstring shown = L"SMTP:" + platform::EndOfFileError().description;
  EXPECT_EQ(dialogs_.messages[0], shown);
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Stop);
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics not sent: " + shown, L"close"}));
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
}

TEST_F(ReportMailTest, NotSentLineIsOneLineWithoutThePassword) {
  // The script below echoes this password in its reply to the login, as a two-line answer: "554-"
  // continues, "554 " ends it.
  settings_.RelayPassword = L"plenvoke";
  const std::string refusing_with_echo =
      "send 220 relay\\r\\n\nrecv\nsend 250 relay\\r\\n\nrecv\nsend 334 VXNlcm5hbWU6\\r\\n\nrecv\n"
      "send 334 UGFzc3dvcmQ6\\r\\n\nrecv\n"
      "send 554-5.7.8 password plenvoke\\r\\n554 5.7.8 refused\\r\\n\nrecv\nsend 221 bye\\r\\n\n";
  Run(refusing_with_echo, {L"00012345", true, false});
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // Entry 3 follows the pause, the ticket and the hidden label. The reply's two lines are joined
  // by a space and the password is masked.
  EXPECT_EQ(events_.at(3),
            L"log Diagnostics not sent: 554-5.7.8 password ******** 554 5.7.8 refused");
}

TEST_F(ReportMailTest, RelayTlsSettingReachesTheSend) {
  // required, and the relay offers no STARTTLS: nothing of the account or
  // the package goes out, and the log says why without the setting's value.
  settings_.RelayTls = RelayTls::kRequired;
  const std::string sent =
      Run("send 220 relay\\r\\n\nrecv\nsend 250-relay\\r\\n250 AUTH LOGIN\\r\\n\nrecv\n"
          "send 221 bye\\r\\n\n",
          {L"00012345", true, false});
  // The whole transcript is compared: after the EHLO reply without STARTTLS the client only says
  // QUIT, with no AUTH or MAIL in between.
  EXPECT_EQ(sent, "EHLO vendor.example\r\nQUIT\r\n");
  const std::wstring shown = L"SMTP:the relay does not offer TLS (STARTTLS)";
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{shown});
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics not sent: " + shown, L"close"}));
}

TEST_F(ReportMailTest, TlsThatCouldNotBeUsedIsLoggedWithoutThePassword) {
  // auto, and the relay lists STARTTLS but refuses it: the mail goes in the
  // clear on a second connection, and the log keeps one line saying why.
  settings_.RelayPassword = L"plenvoke";
  // "accept" makes the relay take a second connection, on which kAccepting then plays from the
  // greeting on. The refusal repeats the password so that the log's masking is tested too.
  const std::string sent =
      Run("send 220 relay\\r\\n\nrecv\nsend 250-relay\\r\\n250-STARTTLS\\r\\n250 AUTH LOGIN\\r\\n\n"
          "recv\nsend 502 5.5.1 plenvoke unknown\\r\\n\naccept\n" +
              kAccepting,
          {L"00012345", true, false});
  const std::string start =
      "EHLO vendor.example\r\nSTARTTLS\r\n--- next connection ---\nEHLO vendor.example\r\n"
      "AUTH LOGIN\r\n";
  // Only the beginning is compared, since the login data and the mail follow. It shows that the
  // second connection starts over with EHLO and goes to AUTH LOGIN without trying STARTTLS again.
  EXPECT_EQ(sent.substr(0, start.size()), start);
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{L"Diagnostics Report sent successfully."});
  // The TLS line stands before "hide lblwait", so it is logged while the send is still under way;
  // the final result is logged after it.
  EXPECT_EQ(events_,
            (std::vector<std::wstring>{
                L"pause 2", L"read ticket",
                L"log TLS could not be used, sending in the clear: the relay refused STARTTLS "
                L"(502 5.5.1 ******** unknown)",
                L"hide lblwait", L"log Diagnostics sent", L"close"}));
}

TEST_F(ReportMailTest, UnconfiguredRelayFailsAtOnceAsNotSent) {
  // Without a host there is nothing to connect to, so no relay is started. The pause and the
  // reading of the ticket still come first, and the files are treated as after any other failed
  // send here.
  settings_.RelayHost.clear();
  RunWithoutRelay({L"00000000", true, false});
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], L"Error(s) Encountered.\r\n");
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Stop);
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics not sent: Error(s) Encountered.",
                                                L"close"}));
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
}

}  // namespace
}  // namespace quillon
