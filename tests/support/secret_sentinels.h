#pragma once
// The registry secrets the masking tests plant (tests/fixtures/secrets/
// secrets.tsv), as rows, as a .reg file for regedit, and the command that
// searches a run's output for them (tests/e2e/find_sentinels.py).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillon::test {

struct PlantedValue {
  std::string subkey;  // below HKEY_LOCAL_MACHINE\Software\Corvane
  std::string name;    // empty: the key's default value
  std::string data;
};

// The fixture as the test's own system sees it (under Wine: on drive Z:).
inline std::filesystem::path SecretsFixture() {
  return NativeFromSystem(std::wstring(QR_FIXTURES_DIR) + L"\\secrets\\secrets.tsv");
}
// The fixture and the script as the Linux side sees them.
inline std::string SecretsFixtureNative() {
  return std::string(QR_SOURCE_DIR_NATIVE) + "/tests/fixtures/secrets/secrets.tsv";
}

inline std::string FindSentinelsScript() {
  return std::string(QR_SOURCE_DIR_NATIVE) + "/tests/e2e/find_sentinels.py";
}

inline std::vector<PlantedValue> PlantedSecrets() {
  std::vector<PlantedValue> rows;
  std::ifstream in(SecretsFixture());
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto first = line.find('\t');
    const auto second = line.find('\t', first + 1);
    rows.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                    line.substr(second + 1)});
  }
  return rows;
}

// The rows as a REGEDIT4 file body (without its first line).
inline std::string PlantedSecretsReg() {
  std::ostringstream reg;
  for (const PlantedValue& row : PlantedSecrets()) {
    std::string key = "HKEY_LOCAL_MACHINE\\Software\\Corvane\\" + row.subkey;
    reg << "\r\n[" << key << "]\r\n";
    reg << (row.name.empty() ? std::string("@") : "\"" + row.name + "\"") << "=\"" << row.data
        << "\"\r\n";
  }
  return reg.str();
}

}  // namespace quillon::test
