#pragma once
// A send of the sample mail (sample_mail.h) as the scripted relay sees it:
// the client's lines, named as the transcripts of the tests name them, and
// the relay's side that accepts the mail (tests/support/posix/scripted_relay.h).
#include <string>

namespace quillon::test::transcript {

inline const std::string HELO = "HELO vendor.example\r\n";
inline const std::string EHLO = "EHLO vendor.example\r\n";
inline const std::string LOGIN = "AUTH LOGIN\r\na3Zz\r\ncGxlbnZva2U=\r\n";  // kvs, plenvoke
inline const std::string MAIL = "MAIL FROM: support@vendor.example\r\n";
inline const std::string RCPT = "RCPT TO: desk@vendor.example\r\n";
inline const std::string DATA = "DATA\r\n";
inline const std::string QUIT = "QUIT\r\n";

// The relay's side from the sender on, every command accepted.
inline const std::string kAccept = R"(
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

}  // namespace quillon::test::transcript
