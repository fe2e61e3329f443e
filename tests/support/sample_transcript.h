#pragma once
// A send of the sample mail (sample_mail.h) as the scripted relay sees it:
// the client's lines, named as the transcripts of the tests name them, and
// pieces of the relay's side (tests/support/posix/scripted_relay.h) that a
// case puts together around what it is about.
#include <string>

namespace quillon::test::transcript {

inline const std::string HELO = "HELO vendor.example\r\n";
inline const std::string EHLO = "EHLO vendor.example\r\n";
inline const std::string LOGIN = "AUTH LOGIN\r\na3Zz\r\ncGxlbnZva2U=\r\n";  // kvs, plenvoke
inline const std::string MAIL = "MAIL FROM: support@vendor.example\r\n";
inline const std::string RCPT = "RCPT TO: desk@vendor.example\r\n";
inline const std::string DATA = "DATA\r\n";
inline const std::string QUIT = "QUIT\r\n";

// Greets and answers HELO.
inline const std::string kHelo = R"(
    send 220 relay\r\n
    recv HELO
    send 250 hello\r\n
)";

// Greets and answers EHLO, offering no extension.
inline const std::string kEhlo = R"(
    send 220 relay\r\n
    recv EHLO
    send 250 relay\r\n
)";

// Asks for the account's name and password (AUTH LOGIN).
inline const std::string kLoginPrompts = R"(
    recv AUTH LOGIN
    send 334 VXNlcm5hbWU6\r\n
    recv user name
    send 334 UGFzc3dvcmQ6\r\n
    recv password
)";

// Takes the account.
inline const std::string kLogin = kLoginPrompts + R"(
    send 235 ok\r\n
)";

// Takes the sender and the recipient and reads the message to its end.
inline const std::string kToEndOfData = R"(
    recv MAIL
    send 250 sender ok\r\n
    recv RCPT
    send 250 recipient ok\r\n
    recv DATA
    send 354 go ahead\r\n
    data
)";

// From the sender on, every command accepted.
inline const std::string kAccept = kToEndOfData + R"(
    send 250 queued\r\n
    recv QUIT
    send 221 bye\r\n
)";

}  // namespace quillon::test::transcript
