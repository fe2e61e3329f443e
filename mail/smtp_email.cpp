#include "mail/smtp_email.h"

#include <algorithm>

#include "mail/mail_text.h"
#include "mail/mime_builder.h"
#include "mail/smtp_data.h"
#include "util/ctime_zone.h"

namespace quillon {
namespace {

constexpr wchar_t kSource[] = L"SMTP_EMail";

}  // namespace

MailServices MailServices::System() {
  return MailServices{&platform::UiEventLoop(), &platform::SystemClock(),
                      [] { return CTimeZone().Offset(); }, nullptr, &platform::InputFile::Open};
}

SMTPEMail::SMTPEMail(const net::TcpClientCreation& Winsock1, MailServices services)
    : wSock_(Winsock1.client.get()), services_(std::move(services)) {
  if (services_.loop == nullptr) services_.loop = &platform::UiEventLoop();
  if (services_.clock == nullptr) services_.clock = &platform::SystemClock();
  if (!services_.zone_offset) services_.zone_offset = [] { return CTimeZone().Offset(); };
  if (!services_.open_attachment) services_.open_attachment = &platform::InputFile::Open;
  if (wSock_ == nullptr) {
    fields_.FinalResponse = L"Unable to access Winsock (" + std::to_wstring(Winsock1.error) + L")";
  } else {
    wSock_->SetEvents(this);
  }
  fields_.EmailPort = 25;
}

SMTPEMail::~SMTPEMail() {
  // The window keeps its client; this object only stops receiving its events.
  if (wSock_ != nullptr && wSock_->Events() == this) wSock_->SetEvents(nullptr);
}

void SMTPEMail::ValidateFields() const {
  struct Check {
    const std::wstring& value;
    std::int32_t number;
    const wchar_t* message;
  };
  const Check checks[] = {
      {fields_.EmailHost, 17134, L"You must specify an SMTP host to perform this action"},
      {fields_.EmailTo, 17135, L"You must specify a recipient to perform this action"},
      {fields_.EmailFrom, 17133, L"You must specify a sender name to perform this action"},
      {fields_.EmailSubject, 17134, L"You must specify a subject to perform this action"},
  };
  for (const auto& check : checks) {
    if (TrimSpaces(check.value).empty()) throw MailError(check.number, kSource, check.message);
  }
}

void SMTPEMail::BuildMessage() {
  const DateTime now = services_.clock->Local();
  const std::string boundary = MakeBoundary(fields_.BoundaryCount, now);
  message_ = std::make_unique<MimeMessageStream>(fields_, boundary, now, services_.zone_offset(),
                                                 services_.open_attachment);
  data_origin_.reset();
  data_size_ = message_->Size() + SmtpDataSource::kEndOfData.size();
}

void SMTPEMail::SendEmail() {
  ValidateFields();
  if (fields_.AttachmentList.empty() && TrimSpaces(fields_.EmailMessage).empty()) {
    throw MailError(445, kSource, L"");
  }
  BuildMessage();
  // Without a TCP client there is nothing to wait for: its state reads closed.
  if (wSock_ != nullptr) {
    // The client may have served another mail object since this one was made.
    wSock_->SetEvents(this);
    wSock_->Connect(TrimSpaces(fields_.EmailHost), fields_.EmailPort);
    try {
      // TLS from the first byte, verified: the greeting already comes encrypted.
      if (fields_.EmailTls == RelayTls::Implicit) StartTls(net::TlsVerification::Full);
      conversation_.Start();
      Wait();
    } catch (...) {
      // A send that failed on its way ends here: the relay must not go on
      // to deliver a mail the caller reports as failed, and no event may
      // reach the wait that is gone.
      deadline_ = nullptr;
      wSock_->Close();
      message_.reset();
      throw;
    }
  }
  // A message the relay never asked for lets go of its files here.
  message_.reset();
}

void SMTPEMail::Wait() {
  ProgressDeadline deadline(*services_.clock);
  deadline_ = &deadline;
  start_over_reason_.reset();
  std::uint64_t sent_seen = 0;
  // Whether the wait below counts the opportunistic handshake's own limit.
  bool handshake_timed = false;
  const auto closed = [this] { return wSock_->State() == net::TcpState::Closed; };
  const auto done = [&] {
    if (closed()) return true;
    if (wSock_->BytesReceived() > 0) {
      OnDataArrival(static_cast<std::int64_t>(wSock_->BytesReceived()));
    }
    if (wSock_->BytesSent() != sent_seen) {
      sent_seen = wSock_->BytesSent();
      deadline.NoteProgress();
    }
    if (services_.progress != nullptr) services_.progress->OnSendProgress(MessagePercent());
    // A handshake that began or ended changes what the wait is until.
    return closed() || conversation_.OpportunisticHandshakeUnderWay() != handshake_timed;
  };
  auto& loop = *services_.loop;
  for (;;) {
    handshake_timed = conversation_.OpportunisticHandshakeUnderWay();
    const auto handshake_ends = handshake_began_ + kOpportunisticHandshakeLimit;
    const auto until = handshake_timed ? std::min(deadline.At(), handshake_ends) : deadline.At();
    if (platform::PumpUntil(loop, *services_.clock, until, done)) {
      if (start_over_reason_) {
        StartOver();
        sent_seen = 0;
        continue;
      }
      if (closed()) break;
      continue;
    }
    if (loop.quit_requested()) {
      wSock_->Close();
      break;
    }
    // Progress may have moved the limit while the helper waited for the old one.
    if (deadline.Passed()) {
      // Given up: the relay must not go on to deliver a mail reported as failed.
      wSock_->Close();
      break;
    }
    if (conversation_.OpportunisticHandshakeUnderWay() &&
        services_.clock->Monotonic() >= handshake_ends) {
      // A relay or middlebox that took STARTTLS but never answers the
      // handshake: the clear conversation would have delivered.
      StartOverInTheClear(L"the relay did not answer the TLS handshake within " +
                          std::to_wstring(kOpportunisticHandshakeLimit.count()) + L" seconds");
    }
  }
  deadline_ = nullptr;
  start_over_reason_.reset();
}

void SMTPEMail::OnDataArrival(std::int64_t /*bytes_total*/) {
  // Also reached when the conversation has closed the connection or no send
  // is under way: the bytes are read and dropped.
  const std::string data = wSock_->GetData();
  if (data.empty() || deadline_ == nullptr) return;
  // Only a whole reply is progress: the bytes of one that trickles in must
  // not hold the send open past the limit.
  if (conversation_.OnBytes(data)) deadline_->NoteProgress();
}

void SMTPEMail::OnError(std::int32_t /*number*/, const std::wstring& description) {
  if (deadline_ != nullptr && conversation_.OpportunisticHandshakeUnderWay()) {
    StartOverInTheClear(description);
    return;
  }
  // The client is closed by now, which ends the wait. After the relay has
  // accepted the mail an error changes nothing the user needs to see, and a
  // reply already kept (a refusal before the relay dropped the connection)
  // says more than the socket's text.
  if (deadline_ == nullptr || fields_.success || !fields_.FinalResponse.empty()) return;
  fields_.FinalResponse = L"SMTP:" + description;
}

void SMTPEMail::SendBytes(std::string_view bytes) { wSock_->SendData(bytes); }

void SMTPEMail::SendMessageData() {
  // Everything before it has gone out: the relay has answered the DATA command.
  data_origin_ = wSock_->BytesSent();
  wSock_->SendFrom(std::make_unique<SmtpDataSource>(std::move(message_)));
}

int SMTPEMail::MessagePercent() const {
  if (!data_origin_ || data_size_ == 0 || wSock_->BytesSent() < *data_origin_) return 0;
  const std::uint64_t handed = wSock_->BytesSent() - *data_origin_;
  // Doubled dots make the data a little longer than the message.
  if (handed >= data_size_) return 100;
  return static_cast<int>(handed * 100 / data_size_);
}

void SMTPEMail::CloseConnection() { wSock_->Close(); }

void SMTPEMail::TlsUnavailable(const std::wstring& reason) { StartOverInTheClear(reason); }

void SMTPEMail::StartOverInTheClear(const std::wstring& reason) {
  // Only noted here: this may run inside the old connection's events or its
  // conversation's handler, which must not see the new one begin.
  if (start_over_reason_) return;
  start_over_reason_ = reason;
  wSock_->Close();
}

void SMTPEMail::StartOver() {
  // Opportunistic TLS must not deliver less than the clear (RFC 7435 3):
  // the plain conversation runs anew, once, on a new connection; the
  // second one never tries TLS. Nothing of the account went out yet. The
  // time limit goes on: only the relay's replies and our bytes move it.
  const std::wstring reason = std::move(*start_over_reason_);
  start_over_reason_.reset();
  if (services_.note) services_.note(L"TLS could not be used, sending in the clear: " + reason);
  wSock_->Connect(TrimSpaces(fields_.EmailHost), fields_.EmailPort);
  conversation_.Start(/*in_the_clear=*/true);
}

bool SMTPEMail::StartTls(net::TlsVerification verification) {
  handshake_began_ = services_.clock->Monotonic();
  // The name the certificate must carry is the one the relay was reached by.
  wSock_->StartTls(TrimSpaces(fields_.EmailHost), verification);
  return wSock_->State() != net::TcpState::Closed;
}

}  // namespace quillon
