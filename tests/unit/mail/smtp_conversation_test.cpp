// The SMTP conversation driven by relay replies alone: what it sends, what it
// records, when it closes.
#include "mail/smtp_conversation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/conversation_state_printer.h"

namespace quillon {
namespace {

// Feeds scripted relay replies to SmtpConversation and compares what it sends, which MailFields
// values it changes, whether it reports progress and when it closes. RecordingLink takes the place
// of the network: commands, the message, the start of TLS and a restart in the clear are all
// appended to one string, so their order is checked along with their content. The fields are
// shared with the conversation, so a test can put it into a state by assigning SmtpState and read
// the next state back from there. Tests enter either through Start and a greeting or directly at a
// chosen state, and pass raw reads to OnBytes or one complete reply to HandleReply.
struct RecordingLink final : SmtpLink {
  std::string sent;
  // Counted apart from sent, so a test can tell a QUIT that leaves the connection open from a
  // close without any command.
  int closes = 0;
  // StartTls fails at once (policy refused the credentials, the relay's
  // reset was already waiting): the link is closed when it returns.
  bool tls_fails_at_once = false;
  // Nothing is put between two calls, so commands sent in answer to one read appear run together
  // in the expected strings.
  void SendBytes(std::string_view bytes) override { sent += bytes; }
  void SendMessageData() override { sent += "<message and end of data>"; }
  void CloseConnection() override { ++closes; }
  bool StartTls(net::TlsVerification verification) override {
    sent += verification == net::TlsVerification::Full ? "<tls verified>" : "<tls>";
    // Goes into sent and not into closes: the link closed itself here, and closes counts only what
    // the conversation asked for.
    if (tls_fails_at_once) sent += "<link closed>";
    return !tls_fails_at_once;
  }
  void TlsUnavailable(const std::wstring& reason) override {
    sent += "<in the clear: " + platform::ToAnsi(reason) + ">";
  }
};

// Authentication and EmailTls keep their defaults. Tests rely on both: without an account the
// greeting is answered with HELO, and the tests of refused STARTTLS that go through HandleIn need
// the default mode to be auto.
MailFields PlainMail() {
  MailFields f;
  f.EmailHost = L"relay.example.net";
  f.EmailFrom = L"support@vendor.example";
  f.EmailTo = L"desk@vendor.example";
  return f;
}

// One exchange: the bytes the relay sends in one read, and what the client
// sends back in answer.
struct Exchange {
  std::string relay;
  std::string client;
};

// Each step must match exactly, so an empty client string asserts silence. The link is cleared
// before every read, which means output from before the script, such as anything sent by Start, is
// not compared. A mismatch does not stop the script, so one wrong answer can make the later steps
// fail too.
void Play(MailFields& fields, const std::vector<Exchange>& script, RecordingLink& link,
          SmtpConversation& conversation) {
  for (const auto& step : script) {
    link.sent.clear();
    conversation.OnBytes(step.relay);
    EXPECT_EQ(link.sent, step.client) << "after the relay sent: " << step.relay;
  }
  (void)fields;
}

TEST(SmtpConversationTest, PlainDialogueWithTwoCcRecipients) {
  MailFields f = PlainMail();
  f.CCList = {L"first@cc.example", L"second@cc.example"};
  RecordingLink link;
  SmtpConversation c(f, link);
  c.Start();
  EXPECT_EQ(f.SmtpState, ConversationState::Greeting);
  // The index counts from 1. With two entries in CCList it starts at 1 and ends at 3, one past the
  // last recipient, as checked at the end of this test.
  EXPECT_EQ(f.CCIndex, 1);
  Play(f,
       {
           {"220 relay ready\r\n", "HELO vendor.example\r\n"},
           {"250 hello\r\n", "MAIL FROM: support@vendor.example\r\n"},
           {"250 ok\r\n", "RCPT TO: desk@vendor.example\r\n"},
           {"250 ok\r\n", "RCPT TO: first@cc.example\r\n"},
           {"250 ok\r\n", "RCPT TO: second@cc.example\r\n"},
           {"250 ok\r\n", "DATA\r\n"},
           {"354 go ahead\r\n", "<message and end of data>"},
           {"250 queued\r\n", "QUIT\r\n"},
       },
       link, c);
  // Success is decided by the 250 that follows the message, before QUIT is answered. The
  // connection stays open until the relay's 221, so a lost goodbye does not undo the result.
  EXPECT_TRUE(f.success);
  EXPECT_EQ(link.closes, 0);
  c.OnBytes("221 bye\r\n");
  EXPECT_EQ(link.closes, 1);
  EXPECT_TRUE(c.Closed());
  // A successful send leaves no text here; the 250 and 221 replies are not kept.
  EXPECT_TRUE(f.FinalResponse.empty());
  EXPECT_EQ(f.CCIndex, 3);
}

TEST(SmtpConversationTest, AuthenticatedDialogueAnswersChallengesByState) {
  MailFields f = PlainMail();
  f.Authentication = true;
  f.AuthName = L"kvsuser";
  f.AuthPW = L"plenvoke";
  RecordingLink link;
  SmtpConversation c(f, link);
  c.Start();
  Play(f,
       {
           {"220 relay\r\n", "EHLO vendor.example\r\n"},
           {"250-relay\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n", "AUTH LOGIN\r\n"},
           // "Username:" and "Password:"
           {"334 VXNlcm5hbWU6\r\n", "a3ZzdXNlcg==\r\n"},
           {"334 UGFzc3dvcmQ6\r\n", "cGxlbnZva2U=\r\n"},
           {"235 2.7.0 Authentication successful\r\n", "MAIL FROM: support@vendor.example\r\n"},
           {"250 ok\r\n", "RCPT TO: desk@vendor.example\r\n"},
           {"250 ok\r\n", "DATA\r\n"},
       },
       link, c);
  // The state names the step that the next positive reply sets off, not the last command sent:
  // DATA has gone out, and the message follows on the 354.
  EXPECT_EQ(f.SmtpState, ConversationState::Message);
}

TEST(SmtpConversationTest, ChallengeWordingDoesNotMatterOnlyTheOrder) {
  // aiosmtpd's own prompts are "User Name\0" and "Password\0"; an empty
  // account value goes out as an empty line.
  MailFields f = PlainMail();
  f.Authentication = true;
  f.AuthName = L"";
  f.AuthPW = L"pw";
  // Entering at this state skips the greeting and EHLO. HandleReply takes a reply that is already
  // complete, so the framing done by OnBytes plays no part here.
  f.SmtpState = ConversationState::AuthUser;
  RecordingLink link;
  SmtpConversation c(f, link);
  c.HandleReply("334 VXNlciBOYW1lAA==\r\n");
  EXPECT_EQ(link.sent, "\r\n");
  EXPECT_EQ(f.SmtpState, ConversationState::AuthPassword);
  link.sent.clear();
  // The challenge text cannot be decoded, yet the password goes out: the state alone picks the
  // answer. The state then becomes MailFrom at once, so the 235 that follows a login is answered
  // with MAIL FROM.
  c.HandleReply("334 not base64 at all\r\n");
  EXPECT_EQ(link.sent, "cHc=\r\n");
  EXPECT_EQ(f.SmtpState, ConversationState::MailFrom);
  link.sent.clear();
  c.HandleReply("334 VXNlcm5hbWU6\r\n");  // outside states 10 and 11: nothing
  EXPECT_EQ(link.sent, "");
  EXPECT_EQ(f.SmtpState, ConversationState::MailFrom);
}

TEST(SmtpConversationTest, GreetingDomain) {
  struct Case {
    const wchar_t* from;
    const wchar_t* host;
    const wchar_t* domain;
  };
  const Case cases[] = {
      {L"me@vendor.example", L"mail.relay.net", L"vendor.example"},
      {L"a@b@c", L"mail.relay.net", L"b@c"},
      {L"nobody", L"mail.relay.net", L"relay.net"},
      {L"nobody", L"localhost", L"localhost"},
      {L"", L"127.0.0.1", L"0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SmtpConversation::GreetingDomain(c.from, c.host), c.domain)
        << c.from << " " << c.host;
  }
}

// What one reply did to a conversation about PlainMail in a state, its
// FinalResponse "earlier" before.
struct Handled {
  ConversationState state;
  std::string sent;
  int closes;
  bool closed;
  std::wstring final_response;
  bool success;
};

// Builds new fields, link and conversation for each reply, so no case sees what an earlier one
// left behind. Start is not called; the state is simply set. The result holds copies, because the
// objects it was read from end with the function.
Handled HandleIn(ConversationState state, const std::string& reply) {
  MailFields f = PlainMail();
  f.SmtpState = state;
  // A value no reply contains, so a FinalResponse left alone can be told from one that was cleared
  // or overwritten.
  f.FinalResponse = L"earlier";
  RecordingLink link;
  SmtpConversation conversation(f, link);
  conversation.HandleReply(reply);
  return {f.SmtpState, link.sent, link.closes, conversation.Closed(), f.FinalResponse, f.success};
}

// Every refusal in every state that awaits a reply.
TEST(SmtpConversationTest, RefusalsInEveryState) {
  using enum ConversationState;
  struct Case {
    std::string reply;
    std::optional<ConversationState> state_after;  // none: unchanged
    bool closes;
    bool final_response_is_reply;
    std::string sent;
  };
  // Refusals fall into three groups. 553 and 554 keep the reply and say QUIT, leaving the
  // connection open for the answer. 530 keeps the reply but closes at once and leaves the state as
  // it was. Everything else, including a reply without a numeric code, closes, moves to
  // MessageSent and does not touch FinalResponse.
  const Case cases[] = {
      {"553 5.1.8 sender refused\r\n", Quitting, false, true, "QUIT\r\n"},
      {"554 5.7.1 rejected\r\n", Quitting, false, true, "QUIT\r\n"},
      {"530 5.7.0 authentication required\r\n", std::nullopt, true, true, ""},
      {"535 5.7.8 bad credentials\r\n", MessageSent, true, false, ""},
      {"421 4.3.2 shutting down\r\n", MessageSent, true, false, ""},
      {"500 what\r\n", MessageSent, true, false, ""},
      {"xyz\r\n", MessageSent, true, false, ""},
  };
  // StartTlsReply has its own rules: StartTlsByMode and
  // RefusedStartTlsUnderAutoStartsOverInTheClear.
  for (const ConversationState state :
       {Greeting, MailFrom, RcptTo, RcptCc, Data, Message, MessageSent, Extensions, AuthUser,
        AuthPassword, Quitting}) {
    // The same table holds for each state in the list, which shows that refusals are handled ahead
    // of the state's own rules. Even in Quitting a 554 sends QUIT again.
    for (const auto& c : cases) {
      const Handled handled = HandleIn(state, c.reply);
      const std::string label = "state " + std::to_string(static_cast<int>(state)) + ", " + c.reply;
      EXPECT_EQ(handled.state, c.state_after.value_or(state)) << label;
      EXPECT_EQ(handled.closes, c.closes ? 1 : 0) << label;
      EXPECT_EQ(handled.closed, c.closes) << label;
      EXPECT_EQ(handled.sent, c.sent) << label;
      // Widens the reply character by character, which is enough because the replies in the table
      // are plain ASCII. The line end is part of what is kept.
      const std::wstring expected(c.reply.begin(), c.reply.end());
      EXPECT_EQ(handled.final_response, c.final_response_is_reply ? expected : L"earlier") << label;
      EXPECT_FALSE(handled.success) << label;
    }
  }
}

TEST(SmtpConversationTest, PositiveRepliesChangeNothingWhileAuthenticatingOrQuitting) {
  using enum ConversationState;
  // A 235 is ignored here although it ends a login: by the time it arrives in a real dialogue the
  // state has already moved on to MailFrom.
  for (const ConversationState state : {AuthUser, AuthPassword, Quitting}) {
    for (const char* reply : {"250 ok\r\n", "220 hi\r\n", "354 go\r\n", "235 ok\r\n"}) {
      const Handled handled = HandleIn(state, reply);
      EXPECT_EQ(handled.state, state) << reply;
      EXPECT_EQ(handled.sent, "") << reply;
      EXPECT_EQ(handled.closes, 0) << reply;
      EXPECT_EQ(handled.final_response, L"earlier") << reply;
    }
  }
}

TEST(SmtpConversationTest, RepliesAreFramedAcrossReads) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string sent;  // after all reads
  };
  // A reply is complete once a line ends in CR LF and has a space, or nothing, after its code; a
  // hyphen means more lines follow. In the last case "220 rea" has the space but no line end yet,
  // so nothing may be sent.
  const Case cases[] = {
      {"greeting in two reads", {"22", "0 relay ready\r\n"}, "EHLO vendor.example\r\n"},
      {"CR and LF in different reads", {"220 relay\r", "\n"}, "EHLO vendor.example\r\n"},
      {"multi-line greeting in pieces",
       {"220-relay.example ESMTP\r\n", "220-no UCE\r\n", "220 ready\r\n"},
       "EHLO vendor.example\r\n"},
      {"bare code as last line", {"220-relay\r\n220\r\n"}, "EHLO vendor.example\r\n"},
      {"not yet complete", {"220-relay\r\n", "220 rea"}, ""},
  };
  for (const auto& c : cases) {
    MailFields f = PlainMail();
    // With an account the answer to the greeting is EHLO instead of HELO, hence the expected
    // strings above.
    f.Authentication = true;
    RecordingLink link;
    SmtpConversation conversation(f, link);
    conversation.Start();
    for (const auto& read : c.reads) conversation.OnBytes(read);
    EXPECT_EQ(link.sent, c.sent) << c.name;
  }
}

TEST(SmtpConversationTest, EhloReplyInSeveralReadsSendsAuthLoginOnce) {
  MailFields f = PlainMail();
  f.Authentication = true;
  f.SmtpState = ConversationState::Extensions;
  RecordingLink link;
  SmtpConversation c(f, link);
  // The first cut falls inside the SIZE line, so the reads must be joined before lines are looked
  // at. The second read ends on a complete line, but its hyphen keeps the reply open; AUTH LOGIN
  // may go out only after "250 HELP".
  for (const char* read :
       {"250-relay.example\r\n250-SIZE 3", "3554432\r\n250-AUTH LOGIN\r\n", "250 HELP\r\n"}) {
    c.OnBytes(read);
  }
  EXPECT_EQ(link.sent, "AUTH LOGIN\r\n");
  EXPECT_EQ(f.SmtpState, ConversationState::AuthUser);
}

TEST(SmtpConversationTest, BatchWithTwoRepliesIsHandledByTheFirst) {
  MailFields f = PlainMail();
  f.SmtpState = ConversationState::MailFrom;
  RecordingLink link;
  SmtpConversation c(f, link);
  // The first reply is acted on and the rest of the read is thrown away. This differs from the
  // go-ahead to STARTTLS, where surplus bytes end the send.
  c.OnBytes("250 ok\r\n554 no\r\n");
  EXPECT_EQ(link.sent, "MAIL FROM: support@vendor.example\r\n");
  // Had the 554 been handled, its text would be here and QUIT would have been sent.
  EXPECT_TRUE(f.FinalResponse.empty());
  link.sent.clear();
  c.OnBytes("250 sender ok\r\n");  // the dropped reply's bytes do not linger
  EXPECT_EQ(link.sent, "RCPT TO: desk@vendor.example\r\n");
}

TEST(SmtpConversationTest, FinalResponseHoldsTheWholeMultiLineReply) {
  MailFields f = PlainMail();
  f.SmtpState = ConversationState::MessageSent;
  RecordingLink link;
  SmtpConversation c(f, link);
  c.OnBytes("554-5.7.1 message refused\r\n");
  c.OnBytes("554 5.7.1 see policy\r\n");
  // Both lines are kept with their line ends and codes, although they came in separate reads.
  EXPECT_EQ(f.FinalResponse, L"554-5.7.1 message refused\r\n554 5.7.1 see policy\r\n");
  EXPECT_EQ(link.sent, "QUIT\r\n");
}

TEST(SmtpConversationTest, OverlongReplyClosesTheConnection) {
  MailFields f = PlainMail();
  f.SmtpState = ConversationState::Greeting;
  RecordingLink link;
  SmtpConversation c(f, link);
  const std::string chunk(16 * 1024, 'x');
  // No line end ever comes. Five chunks of 16384 bytes plus the four of "220 " make 81924 bytes,
  // so the limit must be reached by then; the loop stops at the first close.
  for (int i = 0; i < 5 && !c.Closed(); ++i) c.OnBytes(i == 0 ? "220 " + chunk : chunk);
  EXPECT_TRUE(c.Closed());
  // Ends like an unknown reply: closed, state MessageSent and no QUIT.
  EXPECT_EQ(f.SmtpState, ConversationState::MessageSent);
  EXPECT_EQ(link.sent, "");

  // A long line within bounds that does end is a reply like any other.
  MailFields g = PlainMail();
  g.SmtpState = ConversationState::Greeting;
  RecordingLink link2;
  SmtpConversation c2(g, link2);
  // This reply is 4 + 2000 + 2 = 2006 bytes long, which has to stay below the limit.
  c2.OnBytes("220 " + std::string(2000, 'y') + "\r\n");
  EXPECT_EQ(link2.sent, "HELO vendor.example\r\n");
}

TEST(SmtpConversationTest, NothingIsHandledAfterTheConversationClosed) {
  MailFields f = PlainMail();
  f.SmtpState = ConversationState::Quitting;
  RecordingLink link;
  SmtpConversation c(f, link);
  c.OnBytes("221 bye\r\n");
  EXPECT_EQ(link.closes, 1);
  c.OnBytes("554 late\r\n");
  // Both ways in are tried, since HandleReply can be called without OnBytes and must check for the
  // closed conversation itself.
  c.HandleReply("500 late\r\n");
  EXPECT_EQ(link.closes, 1);
  EXPECT_EQ(link.sent, "");
  EXPECT_TRUE(f.FinalResponse.empty());
  // The 221 closes the connection without changing the state, and the late 500 does not move it to
  // MessageSent as it would on an open conversation.
  EXPECT_EQ(f.SmtpState, ConversationState::Quitting);
}

TEST(SmtpConversationTest, LineBreaksInValuesNeverReachACommand) {
  MailFields f = PlainMail();
  f.EmailFrom = L" evil@x.example\r\nRCPT TO: victim@y.example ";
  f.EmailTo = L"desk@vendor.example\nDATA";
  f.CCList = {L"cc@z.example\r\n.\r\nQUIT"};
  RecordingLink link;
  SmtpConversation c(f, link);
  c.Start();
  // One greeting and three positive replies bring out HELO, MAIL FROM, RCPT TO for the recipient
  // and RCPT TO for the copy. The link is not cleared in between, so all four commands are
  // compared as one string.
  for (int i = 0; i < 4; ++i) c.OnBytes(i == 0 ? "220 hi\r\n" : "250 ok\r\n");
  // Each CR and each LF turns into one space, so CR LF leaves two spaces and the lone LF in
  // EmailTo leaves one. Every command therefore stays a single line. MAIL FROM also loses the
  // spaces around the address, while the HELO domain, cut from the untrimmed sender, keeps its
  // trailing space.
  EXPECT_EQ(link.sent,
            "HELO x.example  RCPT TO: victim@y.example \r\n"
            "MAIL FROM: evil@x.example  RCPT TO: victim@y.example\r\n"
            "RCPT TO: desk@vendor.example DATA\r\n"
            "RCPT TO: cc@z.example  .  QUIT\r\n");
}

// STARTTLS by mode: the commands in answer to each read, what is kept.
TEST(SmtpConversationTest, StartTlsByMode) {
  // STARTTLS stands on a middle line and AUTH LOGIN on the last, so the offer is found only if the
  // whole reply is searched.
  const std::string kOffer = "250-relay.example\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n";
  const std::string kNoOffer = "250-relay.example\r\n250 AUTH LOGIN\r\n";
  const std::string EHLO = "EHLO vendor.example\r\n";
  const std::string MAIL = "MAIL FROM: support@vendor.example\r\n";
  struct Case {
    const char* name;
    RelayTls mode;
    bool authenticate;
    std::vector<Exchange> script;
    std::wstring final_response;
    // Also true for implicit, where the conversation counts TLS as running from Start and never
    // calls StartTls on the link.
    bool tls_started;
  };
  // Three rules to keep when changing the modes. Without an account only required sends EHLO, as
  // HELO would not reveal the offer. After the handshake EHLO is sent again, and the second reply
  // decides what follows. A refusal is reported with the first line of the reply only, so
  // "454-4.7.0 not now" appears without the line after it.
  const Case cases[] = {
      {"auto, offered: TLS unverified, then EHLO again",
       RelayTls::Auto,
       true,
       {{"220 relay\r\n", EHLO},
        {kOffer, "STARTTLS\r\n"},
        {"220 2.0.0 go ahead\r\n", "<tls>" + EHLO},
        // Inside TLS an offer (forged or not) is never taken up again.
        {kOffer, "AUTH LOGIN\r\n"}},
       L"",
       true},
      {"auto, not offered: today's dialogue",
       RelayTls::Auto,
       true,
       {{"220 relay\r\n", EHLO}, {kNoOffer, "AUTH LOGIN\r\n"}},
       L"",
       false},
      {"auto without an account: HELO, so no STARTTLS",
       RelayTls::Auto,
       false,
       {{"220 relay\r\n", "HELO vendor.example\r\n"}, {"250 hello\r\n", MAIL}},
       L"",
       false},
      {"auto, 454: on in the clear with what the EHLO reply said",
       RelayTls::Auto,
       true,
       {{"220 relay\r\n", EHLO},
        {kOffer, "STARTTLS\r\n"},
        {"454 4.7.0 not now\r\n", "AUTH LOGIN\r\n"}},
       L"",
       false},
      {"auto, 502: the send starts over in the clear",
       RelayTls::Auto,
       true,
       {{"220 relay\r\n", EHLO},
        {kOffer, "STARTTLS\r\n"},
        {"502 5.5.1 no\r\n", "<in the clear: the relay refused STARTTLS (502 5.5.1 no)>"}},
       L"",
       false},
      {"off, offered: never",
       RelayTls::Off,
       true,
       {{"220 relay\r\n", EHLO}, {kOffer, "AUTH LOGIN\r\n"}},
       L"",
       false},
      {"required, offered: TLS verified",
       RelayTls::Required,
       true,
       {{"220 relay\r\n", EHLO},
        {kOffer, "STARTTLS\r\n"},
        {"220 go\r\n", "<tls verified>" + EHLO},
        {kNoOffer, "AUTH LOGIN\r\n"}},
       L"",
       true},
      {"required without an account: EHLO to learn of STARTTLS",
       RelayTls::Required,
       false,
       {{"220 relay\r\n", EHLO},
        {kOffer, "STARTTLS\r\n"},
        {"220 go\r\n", "<tls verified>" + EHLO},
        {kNoOffer, MAIL}},
       L"",
       true},
      {"required, not offered: QUIT before the account",
       RelayTls::Required,
       true,
       {{"220 relay\r\n", EHLO}, {kNoOffer, "QUIT\r\n"}, {"250 ok\r\n", ""}},
       L"SMTP:the relay does not offer TLS (STARTTLS)",
       false},
      {"required, 454: QUIT",
       RelayTls::Required,
       true,
       {{"220 relay\r\n", EHLO},
        {kOffer, "STARTTLS\r\n"},
        {"454-4.7.0 not now\r\n454 4.7.0 later\r\n", "QUIT\r\n"}},
       L"SMTP:the relay refused STARTTLS (454-4.7.0 not now)",
       false},
      {"required, 502: QUIT",
       RelayTls::Required,
       false,
       {{"220 relay\r\n", EHLO}, {kOffer, "STARTTLS\r\n"}, {"502 no\r\n", "QUIT\r\n"}},
       L"SMTP:the relay refused STARTTLS (502 no)",
       false},
      {"implicit: TLS from the start, no STARTTLS",
       RelayTls::Implicit,
       true,
       {{"220 relay\r\n", EHLO}, {kOffer, "AUTH LOGIN\r\n"}},
       L"",
       true},
      {"implicit without an account: HELO",
       RelayTls::Implicit,
       false,
       {{"220 relay\r\n", "HELO vendor.example\r\n"}},
       L"",
       true},
  };
  for (const auto& c : cases) {
    MailFields f = PlainMail();
    f.EmailTls = c.mode;
    f.Authentication = c.authenticate;
    RecordingLink link;
    SmtpConversation conversation(f, link);
    conversation.Start();
    for (const auto& step : c.script) {
      link.sent.clear();
      conversation.OnBytes(step.relay);
      EXPECT_EQ(link.sent, step.client) << c.name << ", after: " << step.relay;
    }
    EXPECT_EQ(f.FinalResponse, c.final_response) << c.name;
    EXPECT_EQ(conversation.TlsStarted(), c.tls_started) << c.name;
    // No mode closes the connection itself on a refusal: required says QUIT and waits, and auto
    // either goes on after a 454 or hands over through TlsUnavailable.
    EXPECT_EQ(link.closes, 0) << c.name;
  }
}

// Under auto every refusal of STARTTLS but 454 starts the send over in the
// clear; nothing is closed or kept here (the mail object reconnects).
TEST(SmtpConversationTest, RefusedStartTlsUnderAutoStartsOverInTheClear) {
  for (const char* reply : {"502 5.5.1 unknown\r\n", "553 no\r\n", "554 no\r\n", "530 auth\r\n",
                            "421 bye\r\n", "500 what\r\n", "xyz\r\n"}) {
    const Handled handled = HandleIn(ConversationState::StartTlsReply, reply);
    // The reported reason holds the first line without its CR LF, so the expected text is cut at
    // the CR.
    const std::string line = std::string(reply).substr(0, std::string(reply).find('\r'));
    EXPECT_EQ(handled.sent, "<in the clear: the relay refused STARTTLS (" + line + ")>") << reply;
    EXPECT_EQ(handled.closes, 0) << reply;
    // 553, 554 and 530 store their reply in the other states. Here they must not, because the send
    // is still going on and its outcome is open.
    EXPECT_EQ(handled.final_response, L"earlier") << reply;
    EXPECT_FALSE(handled.success) << reply;
  }
}

// The handshake after the go-ahead is opportunistic under auto only, and
// ends with the first bytes that come inside TLS. The clear start is the
// conversation of RelayTls off.
TEST(SmtpConversationTest, OpportunisticHandshakeAndTheClearStart) {
  const std::string kOffer = "250-relay.example\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n";
  for (const RelayTls mode : {RelayTls::Auto, RelayTls::Required}) {
    MailFields f = PlainMail();
    f.EmailTls = mode;
    f.Authentication = true;
    RecordingLink link;
    SmtpConversation c(f, link);
    c.Start();
    c.OnBytes("220 relay\r\n");
    c.OnBytes(kOffer);
    // STARTTLS has been sent but not answered; the handshake counts as under way only from the
    // go-ahead.
    EXPECT_FALSE(c.OpportunisticHandshakeUnderWay());
    c.OnBytes("220 go ahead\r\n");
    EXPECT_EQ(c.OpportunisticHandshakeUnderWay(), mode == RelayTls::Auto);
    // This line is only the beginning of a reply, so it is the arrival of bytes that ends the
    // handshake phase, not a complete reply.
    c.OnBytes("250-relay.example\r\n");
    EXPECT_FALSE(c.OpportunisticHandshakeUnderWay());

    link.sent.clear();
    // Restarts the same object. The unfinished "250-relay.example" line from before has to be
    // dropped, or it would be joined to the new greeting, and the TLS state has to be reset.
    c.Start(true);
    EXPECT_FALSE(c.TlsStarted());
    c.OnBytes("220 relay\r\n");
    c.OnBytes(kOffer);
    // The offer is passed over even when the setting is required, because the clear start outranks
    // the mode for this conversation.
    EXPECT_EQ(link.sent, "EHLO vendor.example\r\nAUTH LOGIN\r\n");
    EXPECT_EQ(f.EmailTls, mode);  // the setting itself stays
  }
}

// A StartTls that fails before it returns has closed the link, and under
// auto the mail object starts over on a new one: the old conversation must
// not greet (its EHLO would reach the new connection before its banner) or
// act on anything more.
TEST(SmtpConversationTest, HandshakeFailingAtOnceEndsTheConversationSilently) {
  const std::string kOffer = "250-relay.example\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n";
  for (const RelayTls mode : {RelayTls::Auto, RelayTls::Required}) {
    MailFields f = PlainMail();
    f.EmailTls = mode;
    f.Authentication = true;
    RecordingLink link;
    link.tls_fails_at_once = true;
    SmtpConversation c(f, link);
    c.Start();
    c.OnBytes("220 relay\r\n");
    c.OnBytes(kOffer);
    // Drops EHLO and STARTTLS, so that what follows is only the answer to the go-ahead.
    link.sent.clear();
    // The go-ahead was acted on and so counts as progress, even though the handshake it set off
    // failed.
    EXPECT_TRUE(c.OnBytes("220 go ahead\r\n"));
    const std::string tls = mode == RelayTls::Auto ? "<tls>" : "<tls verified>";
    EXPECT_EQ(link.sent, tls + "<link closed>");
    EXPECT_TRUE(c.Closed());
    EXPECT_FALSE(c.OnBytes("220 relay\r\n"));
    EXPECT_EQ(link.sent, tls + "<link closed>");
    // The link had already closed when StartTls returned false, so the conversation must mark
    // itself closed without asking for a second close.
    EXPECT_EQ(link.closes, 0);
  }
}

// Only a reply the conversation acts on is progress for the time limit:
// one it ignores must not keep a send alive.
TEST(SmtpConversationTest, OnlyRepliesActedOnAreProgress) {
  using enum ConversationState;
  struct Case {
    ConversationState state;
    const char* reply;
    bool progress;
  };
  // A refusal counts as progress as well, since it moves the send towards its end: the 535 closes
  // and the 554 sends QUIT. What does not count is a reply its state has no use for, such as a 250
  // while a challenge is awaited or a 334 outside the login.
  const Case cases[] = {
      {Greeting, "220 relay\r\n", true},
      {MailFrom, "250 ok\r\n", true},
      {MessageSent, "250 queued\r\n", true},
      {MessageSent, "535 no\r\n", true},
      {MessageSent, "554 no\r\n", true},
      {Extensions, "334 VXNlcm5hbWU6\r\n", false},
      {AuthUser, "250 2.0.0 still here\r\n", false},
      {AuthUser, "334 VXNlcm5hbWU6\r\n", true},
      {AuthPassword, "250 2.0.0 still here\r\n", false},
      {Quitting, "250 ok\r\n", false},
      {MailFrom, "334 VXNlcm5hbWU6\r\n", false},
  };
  for (const auto& c : cases) {
    MailFields f = PlainMail();
    RecordingLink link;
    SmtpConversation conversation(f, link);
    conversation.Start();
    // Start sets the state to Greeting, so the state of the case has to be put in after it.
    f.SmtpState = c.state;
    EXPECT_EQ(conversation.OnBytes(c.reply), c.progress)
        << static_cast<int>(c.state) << " " << c.reply;
  }
}

// After the message was taken, QUIT goes out once: a relay that answers
// 250 again and again gets nothing more, so it cannot hold the send.
TEST(SmtpConversationTest, QuitAfterTheMessageGoesOutOnce) {
  MailFields f = PlainMail();
  RecordingLink link;
  SmtpConversation c(f, link);
  c.Start();
  f.SmtpState = ConversationState::MessageSent;
  EXPECT_TRUE(c.OnBytes("250 queued\r\n"));
  EXPECT_EQ(link.sent, "QUIT\r\n");
  EXPECT_TRUE(f.success);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(c.OnBytes("250 2.0.0 still here\r\n"));
  EXPECT_EQ(link.sent, "QUIT\r\n");
  // The state is the same as before QUIT, so it cannot show that QUIT went out; the conversation
  // has to remember that separately.
  EXPECT_EQ(f.SmtpState, ConversationState::MessageSent);
}

// Bytes behind the go-ahead, in its read or in a later one with the end of
// its line, end the send: TLS is never started on them.
TEST(SmtpConversationTest, DataAfterTheStartTlsGoAheadEndsTheSend) {
  // In the third case the go-ahead is complete only in the second read, and the X behind its line
  // end still counts. Bytes that came in the clear would otherwise be taken for the first ones
  // inside TLS.
  const std::vector<std::vector<std::string>> cases = {
      {"220 go ahead\r\n\x16\x03\x03"},
      {"220 go ahead\r\n250 AUTH PLAIN\r\n"},
      {"220 go ahead", "\r\nX"},
  };
  for (const auto& reads : cases) {
    MailFields f = PlainMail();
    f.Authentication = true;
    f.SmtpState = ConversationState::StartTlsReply;
    RecordingLink link;
    SmtpConversation c(f, link);
    for (const auto& read : reads) c.OnBytes(read);
    // Neither a TLS marker nor a QUIT: the connection is just closed, and the reason is left in
    // FinalResponse.
    EXPECT_EQ(link.sent, "") << reads[0];
    EXPECT_EQ(link.closes, 1) << reads[0];
    EXPECT_FALSE(c.TlsStarted());
    EXPECT_EQ(f.FinalResponse, L"SMTP:the relay sent data after its reply to STARTTLS");
  }
}

TEST(SmtpConversationTest, StartTlsIsReadFromTheExtensionLines) {
  struct Case {
    const char* reply;
    bool offered;
  };
  // The keyword must be the first word of a line after the first, in upper or lower case, and end
  // at a space or at the line end. So "StartTLS with parameters" counts, while STARTTLSX,
  // X-STARTTLS and "AUTH STARTTLS" do not. A reply of one line offers nothing.
  const Case cases[] = {
      {"250-relay.example\r\n250-STARTTLS\r\n250 HELP\r\n", true},
      {"250-relay.example\r\n250 starttls\r\n", true},
      {"250-relay.example\r\n250 StartTLS with parameters\r\n", true},
      // The first line is the relay's name, whatever it says.
      {"250-STARTTLS\r\n250 HELP\r\n", false},
      {"250 STARTTLS\r\n", false},
      {"250-relay.example\r\n250-STARTTLSX\r\n250 HELP\r\n", false},
      {"250-relay.example\r\n250-X-STARTTLS\r\n250 HELP\r\n", false},
      {"250-relay.example\r\n250 AUTH STARTTLS\r\n", false},
      {"250-relay.example\r\n250\r\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SmtpConversation::OffersStartTls(c.reply), c.offered) << c.reply;
  }
}

TEST(SmtpReplyTest, CodeAndText) {
  EXPECT_EQ(ReplyCode("334 VXNlcm5hbWU6\r\n"), "334");
  // The text starts after the code and its separator and leaves out the line end.
  EXPECT_EQ(ReplyText("334 VXNlcm5hbWU6\r\n"), "VXNlcm5hbWU6");
  EXPECT_EQ(ReplyText("334 \r\n"), "");
  // Too short to hold a code and a separator; the result is empty and not an error, as for the
  // empty reply below.
  EXPECT_EQ(ReplyText("33\r\n"), "");
  EXPECT_EQ(ReplyCode(""), "");
}

}  // namespace
}  // namespace quillon
