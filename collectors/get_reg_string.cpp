#include <vector>

#include "collectors/registry_module.h"
#include "platform/text.h"

namespace quillon {

std::wstring GetRegString(platform::Registry& registry, std::wstring_view key_path,
                          std::wstring_view value_name, std::wstring_view default_text) {
  using namespace platform;
  std::wstring result(default_text);
  RegKey key;
  if (RegKey::Open(registry, RootKey::LocalMachine, key_path, key) != kErrorSuccess) return result;

  // First the size, then the bytes; the first call's result code says
  // nothing the size does not.
  const std::string name = ToAnsi(value_name);
  std::uint32_t size = 0;
  static_cast<void>(registry.QueryValue(key.handle(), name, nullptr, nullptr, &size));
  if (size == 0) return result;

  std::vector<unsigned char> data(size);
  std::uint32_t stored = size;
  if (registry.QueryValue(key.handle(), name, nullptr, data.data(), &stored) != kErrorSuccess) {
    return result;
  }
  // The count the read stored, not the size asked first: an ANSI read may
  // report more room than the converted text takes.
  const std::size_t length = stored == 0 ? 0 : stored - 1;
  result =
      StripNulls(FromAnsi(std::string_view(reinterpret_cast<const char*>(data.data()), length)));
  return result;
}

}  // namespace quillon
