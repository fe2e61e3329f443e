// Sends one mail with one attachment through SMTPEMail to a relay on
// 127.0.0.1 and reports the wall time of SendEmail, the CPU time of the
// build and of the wait, and the peak memory.
// Usage: send_bench <port> <attachment> [--auth user password] [--write-message file]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "mail/mime_builder.h"
#include "mail/smtp_email.h"
#include "platform/tcp_client.h"
#include "platform/text.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr,
        "usage: send_bench <port> <attachment> [--auth user password] [--write-message file]\n");
    return 2;
  }
  using namespace quillon;
  const auto winsock = platform::CreateTcpClient();
  SMTPEMail mail(winsock);
  mail.EmailHeader(L"text/plain");
  mail.EmailHost(L"127.0.0.1");
  mail.EmailPort(std::stoi(argv[1]));
  mail.EmailFrom(L"support@vendor.example");
  mail.EmailTo(L"desk@vendor.example");
  mail.EmailSubject(L":DIAG:CLIENT:00012345");
  mail.EmailMessage(L"Hello KVS, \r\n\r\nAttached are the reports from client. Serial: 00012345");
  std::string write_to;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--auth" && i + 2 < argc) {
      mail.Authentication(true);
      mail.AuthName(platform::FromAnsi(argv[i + 1]));
      mail.AuthPW(platform::FromAnsi(argv[i + 2]));
      i += 2;
    } else if (arg == "--write-message" && i + 1 < argc) {
      write_to = argv[++i];
    }
  }
  // The attachment path in the system's form; the host layer maps it back.
  std::string path = argv[2];
  for (auto& ch : path) {
    if (ch == '/') ch = '\\';
  }
  mail.AddAttachment(platform::FromAnsi(path));

  const double cpu_before = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  mail.SendEmail();
  const auto end = std::chrono::steady_clock::now();
  const double cpu_total = CpuSeconds() - cpu_before;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);  // the send's peak, before the second build below

  // The build alone, again, to split the CPU time between build and wait.
  const MailFields& fields = mail.Fields();
  const double build_before = CpuSeconds();
  const auto build_start = std::chrono::steady_clock::now();
  const std::string again = BuildMimeMessage(fields, "B-0", DateTime{}, L"+0000");
  const double build_cpu = CpuSeconds() - build_before;
  const double build_wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count();

  if (!write_to.empty()) {
    std::ofstream(write_to, std::ios::binary) << mail.Fields().MimeMessage;
  }
  std::printf("success %d\n", mail.success() ? 1 : 0);
  std::printf("message_bytes %zu\n", mail.Fields().MimeMessage.size());
  std::printf("send_wall_s %.3f\n", std::chrono::duration<double>(end - start).count());
  std::printf("send_cpu_s %.3f\n", cpu_total);
  std::printf("build_wall_s %.3f\n", build_wall);
  std::printf("build_cpu_s %.3f\n", build_cpu);
  std::printf("wait_cpu_s %.3f\n", cpu_total - build_cpu);
  std::printf("peak_rss_mib %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return mail.success() ? 0 : 1;
}
