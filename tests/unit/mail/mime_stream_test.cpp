// The message as a stream: the same bytes as the message built whole in
// memory, in bounded pieces, with its size known before the first piece;
// attachments opened up front; a file that fails or shrinks while read stops
// the stream; and DATA's doubled dots wherever the pieces are cut.
#include "mail/mime_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/mime_builder.h"
#include "mail/smtp_data.h"
#include "tests/support/failing_file.h"
#include "tests/support/reference_mime.h"
#include "tests/support/sample_mail.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using test::kThursday;

// Pulls messages out of two sources piece by piece and compares the joined result with what the
// reference helpers build in one go. Drain() calls MimeMessageStream::Next until it no longer says
// More; the SMTP tests do the same with SmtpDataSource::Pull, which wraps such a stream, doubles
// the dots and adds the end of data. Read errors come in through the opener passed to the stream's
// constructor, which can return a FailingFile in place of a real file.
MailFields Mail() { return test::SampleMail(); }

// The i / 7 term keeps the content from repeating every 256 bytes, so a block of that size lost or
// read twice shows up. Different seeds give attachments of equal size different bytes.
std::string Binary(std::size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 7 + seed) % 256);
  }
  return bytes;
}

struct Drained {
  std::string bytes;
  std::size_t largest_piece = 0;
  MimeMessageStream::Status last = MimeMessageStream::Status::More;
};

// Next appends to the string, so the growth over one call is the size of that piece, the last one
// included. The loop ends at End and at Failed alike; callers check which it was.
Drained Drain(MimeMessageStream& stream) {
  Drained result;
  for (;;) {
    const std::size_t before = result.bytes.size();
    result.last = stream.Next(result.bytes);
    result.largest_piece = std::max(result.largest_piece, result.bytes.size() - before);
    if (result.last != MimeMessageStream::Status::More) return result;
  }
}

TEST(MimeStreamTest, SameBytesAsTheWholeMessageAndItsSizeKnownFirst) {
  test::TempDir dir;
  const std::size_t piece = MimeMessageStream::kFileBytesPerPiece;
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;  // attachments; SIZE_MAX: a missing file
    std::vector<std::wstring> cc;
    std::wstring body;
  };
  const Case cases[] = {
      {"body only", {}, {}, L"Hello KVS, \r\n\r\nTotal = 5."},
      {"empty body, empty file", {0}, {}, L""},
      {"edge sizes", {1, 2, 55, 56, 57, 58, 114}, {L"a@cc.example", L"b@cc.example"}, L"x"},
      {"piece edges", {piece - 1, piece, piece + 1, 2 * piece + 57}, {}, L"b"},
      {"missing file between others", {100, SIZE_MAX, 3 * 1024 * 1024 + 5}, {}, L"b"},
  };
  for (const auto& c : cases) {
    MailFields f = Mail();
    f.CCList = c.cc;
    f.EmailMessage = c.body;
    for (std::size_t k = 0; k < c.sizes.size(); ++k) {
      const std::wstring name = L"file" + std::to_wstring(k) + L".bin";
      f.AttachmentList.push_back(
          c.sizes[k] == SIZE_MAX ? dir.file(name)
                                 : dir.write(name, Binary(c.sizes[k], static_cast<unsigned>(k))));
    }
    const std::string expected = test::ReferenceMimeMessage(f, "B-0", kThursday, L"+0100");
    MimeMessageStream stream(f, "B-0", kThursday, L"+0100", &platform::InputFile::Open);
    // Asked before the first piece is pulled, so the total has to come from the sizes of the
    // files, not from their encoded content.
    EXPECT_EQ(stream.Size(), expected.size()) << c.name;
    const Drained out = Drain(stream);
    EXPECT_EQ(out.last, MimeMessageStream::Status::End) << c.name;
    // Compared as a bool so that a mismatch does not print megabytes of binary.
    EXPECT_TRUE(out.bytes == expected) << c.name << ": the streamed message differs";
    // One attachment is over 3 MiB, so this limit shows that a file does not pass through in one
    // piece.
    EXPECT_LE(out.largest_piece, 160u * 1024) << c.name;
    EXPECT_EQ(BuildMimeMessage(f, "B-0", kThursday, L"+0100"), expected) << c.name;
  }
}

TEST(MimeStreamTest, FilesAreOpenedWhenTheStreamIsMadeAndKeepTheirSize) {
  test::TempDir dir;
  MailFields f = Mail();
  const std::string grows = Binary(1000);
  const std::string goes = Binary(200, 7);
  f.AttachmentList = {dir.write(L"grows.log", grows), dir.write(L"goes.txt", goes)};
  // The reference gets the files by path, so it has to be built before they are changed below.
  const std::string expected = test::ReferenceMimeMessage(f, "B-0", kThursday, L"+0000");
  MimeMessageStream stream(f, "B-0", kThursday, L"+0000", &platform::InputFile::Open);
  // After the stream is made: a file written on and a file deleted (or
  // replaced) change nothing in what is sent.
  std::ofstream(dir.native() / "grows.log", std::ios::app) << "more lines";
  // Removed before it is written anew: opening the same file for writing would truncate the very
  // file the stream holds open, while on POSIX an open file outlives the removal of its name.
  std::filesystem::remove(dir.native() / "goes.txt");
  std::ofstream(dir.native() / "goes.txt") << "another file";
  const Drained out = Drain(stream);
  EXPECT_EQ(out.last, MimeMessageStream::Status::End);
  EXPECT_TRUE(out.bytes == expected);
}

using test::FailingFile;

TEST(MimeStreamTest, FileThatFailsOrShrinksWhileReadStopsTheStream) {
  test::TempDir dir;
  {
    MailFields f = Mail();
    f.AttachmentList = {L"C:\\pack\\SupportPack.zip"};
    MimeMessageStream stream(f, "B-0", kThursday, L"+0000", [](const std::wstring&) {
      return std::make_unique<FailingFile>(10'000'000, 3'000'000);
    });
    const Drained out = Drain(stream);
    EXPECT_EQ(out.last, MimeMessageStream::Status::Failed);
    EXPECT_EQ(stream.Failure().description, L"Input/output error");
    // Whole lines of good content went before; nothing of the end.
    EXPECT_GT(out.bytes.size(), 3'000'000u);
    // The closing delimiter must not follow a failed read, or a cut message would look complete.
    EXPECT_EQ(out.bytes.find("--B-0--"), std::string::npos);
    std::string more;
    // The failure is final: a further call fails again and adds nothing.
    EXPECT_EQ(stream.Next(more), MimeMessageStream::Status::Failed);
    EXPECT_TRUE(more.empty());
  }
  {
    MailFields f = Mail();
    f.AttachmentList = {dir.write(L"cut.bin", Binary(500'000))};
    MimeMessageStream stream(f, "B-0", kThursday, L"+0000", &platform::InputFile::Open);
    // The stream was made when the file had 500,000 bytes. With 200,000 left, the early end of
    // file counts as a failure, since the size already given can no longer be met.
    std::filesystem::resize_file(dir.native() / "cut.bin", 200'000);
    const Drained out = Drain(stream);
    EXPECT_EQ(out.last, MimeMessageStream::Status::Failed);
    EXPECT_EQ(stream.Failure().description, platform::EndOfFileError().description);
    // Two empty texts would also have compared equal above.
    EXPECT_FALSE(stream.Failure().description.empty());
  }
}

// The dots that begin a line, doubled, wherever the pieces are cut: every
// cut into two and three pieces of each message.
TEST(SmtpDataTest, LeadingDotsDoubledAcrossPieceBoundaries) {
  const std::string messages[] = {
      "a\r\n.b\r\n..c\r\nd", ".\r\n", "",        "x.y\r\n",       "a\n.b\r\n",
      "\r\n.\r\n.",          "..",    "a\r.\n.", "\r\n\r\n.\r\n",
  };
  for (const auto& message : messages) {
    // The reference's data less its end of data: the message alone.
    std::string expected = test::ReferenceSmtpData(message);
    expected.resize(expected.size() - SmtpDataSource::kEndOfData.size());
    // Either cut may fall at an end of the message or on the other cut, so empty pieces are
    // covered too.
    for (std::size_t i = 0; i <= message.size(); ++i) {
      for (std::size_t j = i; j <= message.size(); ++j) {
        std::string out;
        // Stands for the two bytes before the piece. It starts as CR LF so that a dot opening the
        // message counts as opening a line, and it is declared outside the loop so that a line
        // break and its dot are recognized when split over pieces.
        char before[2] = {'\r', '\n'};
        for (const auto& [from, to] : {std::pair{std::size_t{0}, i}, {i, j}, {j, message.size()}}) {
          // Marks where the new piece begins, so that dots doubled in earlier pieces are not
          // doubled again.
          const std::size_t at = out.size();
          out.append(message, from, to - from);
          SmtpDataSource::DoubleLeadingDots(out, at, before);
        }
        EXPECT_EQ(out, expected) << "message \"" << message << "\" cut at " << i << ", " << j;
      }
    }
  }
}

TEST(SmtpDataTest, SourceGivesTheMessageThenTheEndOfDataOrItsFailure) {
  test::TempDir dir;
  MailFields f = Mail();
  f.AttachmentList = {dir.write(L"a.bin", Binary(400'000))};
  const std::string message = test::ReferenceMimeMessage(f, "B-0", kThursday, L"+0000");
  SmtpDataSource source(std::make_unique<MimeMessageStream>(f, "B-0", kThursday, L"+0000",
                                                            &platform::InputFile::Open));
  std::string out;
  int pulls = 0;
  while (source.Pull(out) == net::TcpSendSource::Status::More) ++pulls;
  EXPECT_GT(pulls, 2);
  EXPECT_TRUE(out == test::ReferenceSmtpData(message));
  EXPECT_EQ(source.Pull(out), net::TcpSendSource::Status::End);

  f.AttachmentList = {L"C:\\x\\SupportPack.zip"};
  SmtpDataSource failing(std::make_unique<MimeMessageStream>(
      f, "B-0", kThursday, L"+0000",
      [](const std::wstring&) { return std::make_unique<FailingFile>(1'000'000, 500'000); }));
  out.clear();
  net::TcpSendSource::Status status;
  while ((status = failing.Pull(out)) == net::TcpSendSource::Status::More) {
  }
  EXPECT_EQ(status, net::TcpSendSource::Status::Failed);
  EXPECT_EQ(failing.FailureNumber(), 5);
  EXPECT_EQ(failing.FailureText(), L"Input/output error");
  // A line with a lone dot tells an SMTP server that the message is complete, so a cut message
  // must not be followed by one.
  EXPECT_EQ(out.find("\r\n.\r\n"), std::string::npos) << "an end of data after a failure";
}

}  // namespace
}  // namespace quillon
