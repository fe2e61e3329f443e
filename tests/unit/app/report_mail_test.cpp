// The mail step that ends a report run, with the host's sockets against the
// scripted relay: what is mailed, what the user is told, what is logged,
// which files stay and the order of the window's steps.
#include "app/report_mail.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/report_mail_message.h"
#include "net/tcp_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/posix/scripted_relay.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/recording_report_steps.h"
#include "tests/support/recording_report_window.h"
#include "tests/support/registry_test_support.h"
#include "tests/support/sample_transcript.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using namespace test::transcript;
namespace fs = std::filesystem;

// A package that can be mailed.
const PackageVerdict kUsable{L"00012345", true, false};

// Relays for the scripted relay (tests/support/posix/scripted_relay.h).
// Takes the account and the message.
const std::string kAccepting = kEhlo + kLogin + kAccept;
// The same, refusing the message at its end.
const std::string kRefusing = [] {
  std::string script = kAccepting;
  const std::string accepted = R"(send 250 queued\r\n)";
  return script.replace(script.find(accepted), accepted.size(), R"(send 554 5.7.1 refused\r\n)");
}();
// Offers AUTH LOGIN but no STARTTLS.
const std::string kWithoutStartTls = R"(
    send 220 relay\r\n
    recv EHLO
    send 250-relay\r\n250 AUTH LOGIN\r\n
    recv QUIT
    send 221 bye\r\n
)";

class ReportMailTest : public ::testing::Test {
 protected:
  ReportMailTest() {
    window_.ticket = L"ADE-328887";
    for (const char* name : {"SysReport.txt", "SysInfo.txt", "RegInfo.txt", "Schedule.ini",
                             "SupportPack.zip", "diag.log"}) {
      std::ofstream(app_.native() / name) << name;
    }
    settings_.RelayHost = L"127.0.0.1";
    settings_.RelayUser = L"support";
    settings_.SupportMailbox = L"desk@vendor.example";
    // The outcome alone, as without the offer; the offer's own cases below
    // set it back.
    settings_.SendFailure = SendFailure::End;
  }

  // Runs the mail step against a relay playing the script; returns what the
  // client sent.
  std::string Run(const std::string& script, const PackageVerdict& verdict = kUsable) {
    test::ScriptedRelay relay(script);
    settings_.RelayPort = static_cast<std::uint16_t>(relay.port());
    RunWithoutRelay(verdict);
    return relay.Transcript();
  }

  // Runs the mail step on loop_ (by default a loop that moves clock_ on by
  // 100 ms a wait).
  void RunWithoutRelay(const PackageVerdict& verdict) {
    test::WarpLoop warp(clock_, warp_);
    const auto winsock = net::CreateTcpClient();
    const ToolContext context{platform::SystemRegistry(),
                              dialogs_,
                              clock_,
                              loop_ != nullptr ? *loop_ : warp,
                              app_.folder(),
                              [] { return std::wstring(L"+0000"); },
                              settings_};
    ReportMail(context, steps_, window_, winsock, services_).Run(verdict);
    client_closed_ = winsock.client->State() == net::TcpState::Closed;
  }

  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(app_.native())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir app_;
  test::FakeClock clock_;
  platform::EventLoop* loop_ = nullptr;
  bool client_closed_ = false;
  Settings settings_;
  std::vector<std::wstring> events_;
  test::RecordingReportSteps steps_{events_, app_.folder()};
  test::RecordingReportWindow window_{&events_};
  test::RecordingDialogs dialogs_;
  std::chrono::milliseconds warp_ = 100ms;  // how far the fake clock moves on a wait
  // The offer after a failed send: the copy goes to documents_, the mail
  // program and Explorer are recorded.
  test::TempDir documents_;
  std::vector<platform::MailDraft> drafts_;
  SendFailureServices services_{
      [this](platform::UserFolder folder) -> std::optional<std::wstring> {
        if (folder != platform::UserFolder::Documents) return std::nullopt;
        return documents_.folder();
      },
      [this](const platform::MailDraft& draft) {
        drafts_.push_back(draft);
        return platform::MailProgramAnswer{platform::MailProgramResult::Handed, 0};
      },
      [](const std::wstring&) { return false; }};
};

TEST_F(ReportMailTest, SentPackageIsReportedLoggedAndCleanedUp) {
  const std::string sent = Run(kAccepting);
  EXPECT_NE(sent.find("Subject: :DIAG:CLIENT:00012345:ID:ADE-328887\r\n"), std::string::npos);
  EXPECT_NE(sent.find("filename=\"SupportPack.zip\""), std::string::npos);
  EXPECT_EQ(sent.find("filename=\"SysInfo.txt\""), std::string::npos);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], L"Diagnostics Report sent successfully.");
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Information);
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"Pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics sent", L"close"}));
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt"}));
}

TEST_F(ReportMailTest, TooLargePackageSendsTheWorkFilesAndPointsToThePackage) {
  const std::string sent = Run(kAccepting, {L"00012345", false, true});
  std::size_t at = 0;
  for (const char* name : {"SysReport.txt", "SysInfo.txt", "RegInfo.txt", "Schedule.ini"}) {
    const std::size_t found = sent.find("filename=\"" + std::string(name) + "\"", at);
    ASSERT_NE(found, std::string::npos) << name << " missing or out of order";
    at = found;
  }
  EXPECT_EQ(sent.find("filename=\"SupportPack.zip\""), std::string::npos);
  EXPECT_NE(sent.find("Failed to attach Log(s)=2E Attachment Size exceeded=2E\r\n"),
            std::string::npos);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].ends_with(L"\r\n\r\nReport Location: " + app_.folder() +
                                             L"SupportPack.zip"));
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Information);
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt"}));
}

TEST_F(ReportMailTest, RefusedMailShowsTheReplyAndKeepsTheLog) {
  Run(kRefusing);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], L"554 5.7.1 refused\r\n");
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Stop);
  EXPECT_EQ(events_,
            (std::vector<std::wstring>{L"Pause 2", L"read ticket", L"hide lblwait",
                                       L"log Diagnostics not sent: 554 5.7.1 refused", L"close"}));
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
}

TEST_F(ReportMailTest, PackageCutShortWhileSentFailsTheSendAndKeepsTheLog) {
  // A 20 MB package: more than the socket buffers take before the relay
  // reads. After "354" the relay cuts the file to 1 MB, then reads on.
  std::string big(20'000'000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(app_.native() / "SupportPack.zip", std::ios::binary) << big;
  std::string script = kAccepting;
  // Before the step that reads the message ("data").
  script.insert(
      script.find("data\n"),
      "pause 300\ntruncate " + (app_.native() / "SupportPack.zip").string() + " 1000000\n");
  const std::string sent = Run(script);
  EXPECT_EQ(sent.find("\r\n.\r\n"), std::string::npos) << "the relay saw an end of data";
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  const std::wstring shown = L"SMTP:" + platform::EndOfFileError().description;
  EXPECT_EQ(dialogs_.messages[0], shown);
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Stop);
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"Pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics not sent: " + shown, L"close"}));
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
}

TEST_F(ReportMailTest, NotSentLineIsOneLineWithoutThePassword) {
  settings_.RelayPassword = L"plenvoke";
  Run(kEhlo + kLoginPrompts + R"(
      send 554-5.7.8 password plenvoke\r\n554 5.7.8 refused\r\n
      recv QUIT
      send 221 bye\r\n
  )");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(events_.at(3),
            L"log Diagnostics not sent: 554-5.7.8 password ******** 554 5.7.8 refused");
}

TEST_F(ReportMailTest, RelayTlsSettingReachesTheSend) {
  // required, and the relay offers no STARTTLS: nothing of the account or
  // the package goes out, and the log says why without the setting's value.
  settings_.RelayTls = RelayTls::Required;
  const std::string sent = Run(kWithoutStartTls);
  EXPECT_EQ(sent, "EHLO vendor.example\r\nQUIT\r\n");
  const std::wstring shown = L"SMTP:the relay does not offer TLS (STARTTLS)";
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{shown});
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"Pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics not sent: " + shown, L"close"}));
}

TEST_F(ReportMailTest, TlsThatCouldNotBeUsedIsLoggedWithoutThePassword) {
  // auto, and the relay lists STARTTLS but refuses it: the mail goes in the
  // clear on a second connection, and the log keeps one line saying why.
  settings_.RelayPassword = L"plenvoke";
  const std::string sent = Run(R"(
      send 220 relay\r\n
      recv EHLO
      send 250-relay\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n
      recv STARTTLS
      send 502 5.5.1 plenvoke unknown\r\n
      accept
  )" + kAccepting);
  const std::string start =
      "EHLO vendor.example\r\nSTARTTLS\r\n--- next connection ---\nEHLO vendor.example\r\n"
      "AUTH LOGIN\r\n";
  EXPECT_EQ(sent.substr(0, start.size()), start);
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{L"Diagnostics Report sent successfully."});
  EXPECT_EQ(events_,
            (std::vector<std::wstring>{
                L"Pause 2", L"read ticket",
                L"log TLS could not be used, sending in the clear: the relay refused STARTTLS "
                L"(502 5.5.1 ******** unknown)",
                L"hide lblwait", L"log Diagnostics sent", L"close"}));
}

TEST_F(ReportMailTest, UnconfiguredRelayFailsAtOnceAsNotSent) {
  settings_.RelayHost.clear();
  RunWithoutRelay({L"00000000", true, false});
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], L"Error(s) Encountered.\r\n");
  EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Stop);
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"Pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics not sent: Error(s) Encountered.",
                                                L"close"}));
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
}

// A loop whose wait fails once the clock has passed a time, as a send fails
// that runs out of memory on its way.
class FailingLoop final : public platform::EventLoop {
 public:
  FailingLoop(test::FakeClock& clock, std::chrono::seconds after)
      : clock_(clock), warp_(clock, 100ms), fail_at_(clock.Monotonic() + after) {}
  void pump() override { warp_.pump(); }
  void wait_until(Deadline deadline) override {
    if (clock_.Monotonic() >= fail_at_) throw std::runtime_error("out of memory");
    warp_.wait_until(deadline);
  }
  void post(std::function<void()> task) override { warp_.post(std::move(task)); }
  bool quit_requested() const override { return warp_.quit_requested(); }

 private:
  test::FakeClock& clock_;
  test::WarpLoop warp_;
  Deadline fail_at_;
};

TEST_F(ReportMailTest, FailureInsideTheSendIsTrappedLikeAnyFailedSend) {
  // The relay greets, then takes its time over the reply to EHLO; three
  // (fake) seconds in, the send fails with an ordinary exception.
  FailingLoop failing(clock_, 3s);
  loop_ = &failing;
  const std::string sent = Run(R"(
      send 220 relay\r\n
      recv EHLO
      pause 1000
      send 250 relay\r\n
      recv
  )");
  EXPECT_EQ(sent.find("AUTH"), std::string::npos);
  EXPECT_TRUE(client_closed_) << "the connection outlived the failed send";
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{L"Error(s) Encountered.\r\n"});
  EXPECT_EQ(events_, (std::vector<std::wstring>{L"Pause 2", L"read ticket", L"hide lblwait",
                                                L"log Diagnostics not sent: Error(s) Encountered.",
                                                L"close"}));
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
}

TEST_F(ReportMailTest, RelayRepeatingAReplyItIgnoresEndsAtTheLimitAsNotSent) {
  // After AUTH LOGIN the relay never asks for the name; every 20 (fake)
  // seconds it says "250 2.0.0 still here", which the conversation ignores:
  // no progress, so the send gives up 60 s after AUTH LOGIN went out.
  test::WarpLoop warp(clock_, 1s);
  loop_ = &warp;
  const auto start = clock_.Monotonic();
  const std::string sent = Run(kEhlo + R"(
      recv AUTH LOGIN
      every 400 250 2.0.0 still here\r\n
  )");
  const auto elapsed = clock_.Monotonic() - start;
  EXPECT_EQ(sent, EHLO + "AUTH LOGIN\r\n");
  EXPECT_GE(elapsed, 60s);
  EXPECT_LT(elapsed, 65s);
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{L"Error(s) Encountered.\r\n"});
  EXPECT_EQ(events_.at(3), L"log Diagnostics not sent: Error(s) Encountered.");
}

TEST_F(ReportMailTest, TricklingRelayEndsAtTheLimitAsNotSent) {
  // The reply to EHLO comes a byte every 100 ms (about five fake seconds at
  // this loop's pace) and never ends: the bytes of an unfinished reply are
  // no progress, so the send gives up 60 s after the EHLO went out.
  test::WarpLoop warp(clock_, 1s);
  loop_ = &warp;
  std::string endless = R"(250-relay\r\n)";
  for (int i = 0; i < 40; ++i) endless += R"(250-PIPELINING\r\n)";
  const auto start = clock_.Monotonic();
  const std::string sent = Run(R"(
      send 220 relay\r\n
      recv EHLO
      trickle 100 )" + endless);
  const auto elapsed = clock_.Monotonic() - start;
  EXPECT_EQ(sent, "EHLO vendor.example\r\n");
  EXPECT_GE(elapsed, 60s);
  EXPECT_LT(elapsed, 65s);
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{L"Error(s) Encountered.\r\n"});
  EXPECT_EQ(events_.at(3), L"log Diagnostics not sent: Error(s) Encountered.");
  EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
}

// Every way a send fails is followed, once its box is closed, by the offer:
// the package saved under its new name, the question, the mail program with
// the relay mail's subject and body; then the window closes.
TEST_F(ReportMailTest, EveryFailedSendIsFollowedByTheOffer) {
  // A port bound but not listening: every connection is refused.
  const int down = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(down, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(down, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::uint16_t down_port = ntohs(address.sin_port);

  const std::string silent = R"(
      send 220 relay\r\n
      recv EHLO
      pause 15000
  )";
  const struct {
    const char* kind;
    std::string script;  // empty: the relay is down
    RelayTls tls;
    PackageVerdict verdict;
  } cases[] = {
      {"socket error", "", RelayTls::Auto, kUsable},
      {"refusal", kRefusing, RelayTls::Auto, kUsable},
      {"time-out", silent, RelayTls::Auto, kUsable},
      {"TLS failure", kWithoutStartTls, RelayTls::Required, kUsable},
      {"package too large, mail refused", kRefusing, RelayTls::Auto, {L"00012345", false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    for (const auto& entry : fs::directory_iterator(documents_.native())) fs::remove(entry.path());
    for (const char* name : {"SysInfo.txt", "RegInfo.txt", "Schedule.ini"}) {
      std::ofstream(app_.native() / name) << name;
    }
    events_.clear();
    dialogs_ = {};
    dialogs_.answers = {true};
    drafts_.clear();
    settings_.SendFailure = SendFailure::Offer;
    settings_.RelayTls = c.tls;
    clock_ = test::FakeClock{};
    warp_ = c.script == silent ? 2000ms : 100ms;
    if (c.script.empty()) {
      settings_.RelayPort = down_port;
      RunWithoutRelay(c.verdict);
    } else {
      Run(c.script, c.verdict);
    }
    // The copy's name has the minute it was made: the time-out's minute later.
    const std::string name = std::string("Support package 00012345 2024-03-07 ") +
                             (c.script == silent ? "1406" : "1405") + ".zip";
    const std::wstring saved = documents_.folder() + std::wstring(name.begin(), name.end());
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_EQ(dialogs_.icons[0], platform::MessageIcon::Stop);
    EXPECT_EQ(dialogs_.icons[1], platform::MessageIcon::Question);
    EXPECT_NE(dialogs_.messages[1].find(saved), std::wstring::npos);
    EXPECT_EQ(test::ReadAll(documents_.native() / name), "SupportPack.zip");
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].to, L"desk@vendor.example");
    EXPECT_EQ(drafts_[0].subject, L":DIAG:CLIENT:00012345:ID:ADE-328887");
    EXPECT_EQ(drafts_[0].body, ReportMailBody(L"00012345", c.verdict.PackageTooLarge));
    EXPECT_EQ(drafts_[0].attachment, saved);
    ASSERT_EQ(events_.size(), 8u);
    EXPECT_TRUE(events_[3].starts_with(L"log Diagnostics not sent: ")) << events_[3];
    EXPECT_EQ(std::vector<std::wstring>(events_.begin() + 4, events_.end()),
              (std::vector<std::wstring>{L"log Support package saved: " + saved,
                                         L"log Mail program offered, answer: Yes",
                                         L"log Mail program: message handed over", L"close"}));
    EXPECT_EQ(Left(), (std::vector<std::string>{"SupportPack.zip", "SysReport.txt", "diag.log"}));
  }
  ::close(down);
}

TEST_F(ReportMailTest, SentReportIsNeitherSavedNorOffered) {
  settings_.SendFailure = SendFailure::Offer;
  dialogs_.answers = {true};
  Run(kAccepting);
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{L"Diagnostics Report sent successfully."});
  EXPECT_TRUE(drafts_.empty());
  EXPECT_TRUE(fs::is_empty(documents_.native()));
}

TEST_F(ReportMailTest, EndGivesTheOutcomeAloneAndSavesNothing) {
  dialogs_.answers = {true};
  Run(kRefusing);
  EXPECT_EQ(dialogs_.messages, std::vector<std::wstring>{L"554 5.7.1 refused\r\n"});
  EXPECT_TRUE(drafts_.empty());
  EXPECT_TRUE(fs::is_empty(documents_.native()));
}

}  // namespace
}  // namespace quillon
