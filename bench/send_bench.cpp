// Sends one mail with one attachment through SMTPEMail to a relay on
// 127.0.0.1 and reports the wall and CPU time of SendEmail and the send's
// peak resident memory above the program's resident memory before it.
// Usage: send_bench <port> <attachment> [--auth user password] [--tls mode]
//          mode: auto, required, implicit or off (the RelayTls values)
//        send_bench --write-message <file> <attachment>
//          writes the message such a send carries (for another client to
//          upload), through the same stream.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "mail/mime_builder.h"
#include "mail/mime_stream.h"
#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "platform/text.h"
#include "tests/support/sample_mail.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// The peak resident size starts again from the present one (Linux 4.0+).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The tests' sample mail with one attachment, for a relay at port.
void Fill(quillon::SMTPEMail& mail, int port, const std::string& attachment) {
  quillon::test::FillSampleMail(mail, port);
  // The attachment path in the system's form; the host layer maps it back.
  std::string path = attachment;
  for (auto& ch : path) {
    if (ch == '/') ch = '\\';
  }
  mail.AddAttachment(quillon::platform::FromAnsi(path));
}

int WriteMessage(const char* file, const std::string& attachment) {
  using namespace quillon;
  const auto winsock = net::CreateTcpClient();
  SMTPEMail mail(winsock);
  Fill(mail, 25, attachment);
  const DateTime now = platform::SystemClock().Local();
  std::int32_t count = 0;
  MimeMessageStream stream(mail.Fields(), MakeBoundary(count, now), now, L"+0000",
                           &platform::InputFile::Open);
  std::ofstream out(file, std::ios::binary);
  std::string piece;
  for (;;) {
    piece.clear();
    const auto status = stream.Next(piece);
    out << piece;
    if (status == MimeMessageStream::Status::End) return out ? 0 : 1;
    if (status == MimeMessageStream::Status::Failed) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-message") return WriteMessage(argv[2], argv[3]);
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: send_bench <port> <attachment> [--auth user password] [--tls mode]\n"
                 "       send_bench --write-message <file> <attachment>\n");
    return 2;
  }
  using namespace quillon;
  const auto winsock = net::CreateTcpClient();
  SMTPEMail mail(winsock);
  Fill(mail, std::stoi(argv[1]), argv[2]);
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--auth" && i + 2 < argc) {
      mail.Authentication(true);
      mail.AuthName(platform::FromAnsi(argv[i + 1]));
      mail.AuthPW(platform::FromAnsi(argv[i + 2]));
      i += 2;
    } else if (arg == "--tls" && i + 1 < argc) {
      const std::string mode = argv[++i];
      mail.EmailTls(mode == "required"   ? RelayTls::Required
                    : mode == "implicit" ? RelayTls::Implicit
                    : mode == "off"      ? RelayTls::Off
                                         : RelayTls::Auto);
    }
  }

  ResetPeak();
  const long rss_before = StatusKiB("VmRSS");
  const double cpu_before = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  mail.SendEmail();
  const auto end = std::chrono::steady_clock::now();
  const double cpu = CpuSeconds() - cpu_before;
  const long peak = StatusKiB("VmHWM");

  std::printf("success %d\n", mail.success() ? 1 : 0);
  std::printf("send_wall_s %.3f\n", std::chrono::duration<double>(end - start).count());
  std::printf("send_cpu_s %.3f\n", cpu);
  std::printf("rss_before_mib %.1f\n", static_cast<double>(rss_before) / 1024.0);
  std::printf("peak_rss_mib %.1f\n", static_cast<double>(peak) / 1024.0);
  std::printf("peak_above_start_mib %.1f\n", static_cast<double>(peak - rss_before) / 1024.0);
  return mail.success() ? 0 : 1;
}
