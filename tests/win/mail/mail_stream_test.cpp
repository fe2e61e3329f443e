// The message stream over the real Windows file layer: an attachment that
// another program cuts short while it is sent fails the stream with the
// system's own description (what the user is shown after "SMTP:"), after
// the good part went out as whole base64 lines.
#include <windows.h>
//
#include <gtest/gtest.h>

#include <string>

#include "mail/mime_stream.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

TEST(WinMimeStreamTest, AttachmentCutShortWhileSentFailsWithTheSystemsDescription) {
  test::TempDir dir;
  const std::wstring path = dir.write(L"SupportPack.zip", std::string(3 * 1024 * 1024, 'z'));
  MailFields fields;
  fields.EmailFrom = L"support@vendor.example";
  fields.EmailTo = L"desk@vendor.example";
  fields.EmailSubject = L"s";
  fields.AttachmentList = {path};
  MimeMessageStream stream(fields, "B-0", DateTime{2024, 3, 7, 14, 5, 9}, L"+0000",
                           &platform::InputFile::Open);
  std::string out;
  ASSERT_EQ(stream.Next(out), MimeMessageStream::Status::More);  // the head

  // The backup client (here: a second handle) truncates the file to 1 MB.
  HANDLE other = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  size.QuadPart = 1024 * 1024;
  ASSERT_TRUE(SetFilePointerEx(other, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(other));
  CloseHandle(other);

  MimeMessageStream::Status status;
  while ((status = stream.Next(out)) == MimeMessageStream::Status::More) {
  }
  EXPECT_EQ(status, MimeMessageStream::Status::Failed);
  EXPECT_EQ(stream.Failure().number, ERROR_HANDLE_EOF);
  EXPECT_FALSE(stream.Failure().description.empty());
  EXPECT_EQ(stream.Failure().description.rfind(L"Error ", 0), std::wstring::npos)
      << "no system text for the error";
  // Whole pieces up to the cut went out.
  EXPECT_GT(out.size(), 1'200'000u);
  EXPECT_EQ(out.find("--B-0--"), std::string::npos);
}

}  // namespace
}  // namespace quillon
