#pragma once
// Reading the registry through the ANSI entry points: names and data are
// ANSI code-page bytes, sizes are byte counts, and every call answers with a
// Windows result code. The buffer contracts are the Windows ones, so code
// written against this interface behaves the same over the real registry
// (platform/win32) and over the in-memory one the host and tests use.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::platform {

// A Windows result code (LONG): 0 on success.
using RegResult = std::int32_t;
inline constexpr RegResult kErrorSuccess = 0;
inline constexpr RegResult kErrorFileNotFound = 2;
inline constexpr RegResult kErrorAccessDenied = 5;
inline constexpr RegResult kErrorInvalidHandle = 6;
inline constexpr RegResult kErrorInvalidParameter = 87;
inline constexpr RegResult kErrorMoreData = 234;
inline constexpr RegResult kErrorNoMoreItems = 259;

// Registry value types.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegDwordBigEndian = 5;
inline constexpr std::uint32_t kRegLink = 6;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegResourceList = 8;
inline constexpr std::uint32_t kRegFullResourceDescriptor = 9;
inline constexpr std::uint32_t kRegResourceRequirementsList = 10;

enum class RootKey { LocalMachine };

// An open key as the registry service knows it; owned through RegKey.
using KeyHandle = std::uintptr_t;

// The raw calls, one per registry entry point. Pointers follow the Windows
// rules: a size is the buffer's room on the way in and the count stored (or
// needed) on the way out; a null data pointer with a size asks for the size.
class Registry {
 public:
  virtual ~Registry() = default;

  // RegOpenKeyExA for reading only (KEY_READ; the 64-bit build reads the
  // 32-bit view with KEY_WOW64_32KEY, where the 32-bit backup client writes).
  virtual RegResult OpenKey(RootKey root, const std::string& path, KeyHandle* key) = 0;
  // RegQueryValueExA; name "" is the key's default value. type may be null.
  virtual RegResult QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                               unsigned char* data, std::uint32_t* size) = 0;
  // RegEnumValueA; name_size counts characters with room for the NUL on the
  // way in, without it on the way out. ERROR_MORE_DATA when the name or the
  // data does not fit; for data the size needed is stored in data_size.
  virtual RegResult EnumValue(KeyHandle key, std::uint32_t index, char* name,
                              std::uint32_t* name_size, std::uint32_t* type, unsigned char* data,
                              std::uint32_t* data_size) = 0;
  // RegEnumKeyExA with the same name_size rule.
  virtual RegResult EnumKey(KeyHandle key, std::uint32_t index, char* name,
                            std::uint32_t* name_size) = 0;
  // RegQueryValueA: the default value of subkey below key as a string. A
  // subkey without one gives ERROR_SUCCESS and the empty string (size 1).
  virtual RegResult QuerySubkeyDefault(KeyHandle key, const std::string& subkey, char* data,
                                       std::int32_t* size) = 0;
  // RegCloseKey.
  virtual RegResult CloseKey(KeyHandle key) = 0;
};

// The registry of this system: the real one on Windows; the host has none
// (every key is missing).
Registry& SystemRegistry();

// Owns one open key: closes it when it goes out of scope. Move-only.
class RegKey {
 public:
  RegKey() = default;
  RegKey(Registry& registry, KeyHandle handle) : registry_(&registry), handle_(handle) {}
  ~RegKey() { static_cast<void>(Close()); }
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Opens path below root for reading; key is left untouched on failure.
  [[nodiscard]] static RegResult Open(Registry& registry, RootKey root, std::wstring_view path,
                                      RegKey& key);

  bool valid() const { return registry_ != nullptr; }
  KeyHandle handle() const { return handle_; }
  Registry& registry() const { return *registry_; }
  // Closes now and tells how the close went; a closed key closes no more.
  [[nodiscard]] RegResult Close();

 private:
  Registry* registry_ = nullptr;
  KeyHandle handle_ = 0;
};

}  // namespace quillon::platform
