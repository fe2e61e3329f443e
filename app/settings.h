#pragma once
// The deployment settings: Quillon.ini beside the executable, section
// [Settings], read once at start-up and never written. A missing file, a
// missing or empty key, or a malformed value falls back to that key's default.
#include <array>
#include <cstdint>
#include <string>

#include "mail/relay_tls.h"

namespace quillon {

// What follows a send that did not go through.
enum class SendFailure {
  Offer,  // the package saved where the user finds it and offered to the user's mail program
  End,    // the outcome box, then the end
};

struct Settings {
  // Two non-empty codes; the file holds them separated by a comma.
  std::array<std::wstring, 2> AccessCodes{L"quorn", L"bristow"};
  std::wstring RelayHost;  // empty: not configured
  std::uint16_t RelayPort = 9090;
  std::wstring RelayUser;  // empty: not configured
  std::wstring RelayPassword = L"plenvoke";
  std::wstring SupportMailbox;  // empty: not configured
  std::wstring BackupDbPassword = L"zax";
  // auto, required, implicit or off, in any case.
  quillon::RelayTls RelayTls = quillon::RelayTls::Auto;
  // offer or end, in any case.
  quillon::SendFailure SendFailure = quillon::SendFailure::Offer;
};

// The settings of the given file.
Settings ReadSettings(const std::wstring& ini_path);
// The settings of Quillon.ini in AppFolder, read on the first call only.
const Settings& DeploymentSettings();

}  // namespace quillon
