// The real registry through the ANSI entry points.
#include "platform/registry.h"

#include <windows.h>

namespace quillon::platform {
namespace {

// Reading needs no more than KEY_READ: asking for write access would make
// every standard user (and every administrator without elevation) fail to
// open the key. The 64-bit build reads the 32-bit view, where the 32-bit
// backup client's settings live; the 32-bit build is there already.
constexpr REGSAM kReadAccess =
#ifdef _WIN64
    KEY_READ | KEY_WOW64_32KEY;
#else
    KEY_READ;
#endif

HKEY ToHkey(KeyHandle key) { return reinterpret_cast<HKEY>(key); }

// A root without a case of its own would also end at HKEY_LOCAL_MACHINE.
HKEY RootHkey(RootKey root) {
  switch (root) {
    case RootKey::LocalMachine:
      break;
  }
  return HKEY_LOCAL_MACHINE;
}

class WindowsRegistry final : public Registry {
 public:
  // *key is written only on success, so a failed open leaves the caller's handle as it was. An
  // opened key has to be given back through CloseKey.
  RegResult OpenKey(RootKey root, const std::string& path, KeyHandle* key) override {
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExA(RootHkey(root), path.c_str(), 0, kReadAccess, &opened);
    if (result == ERROR_SUCCESS) *key = reinterpret_cast<KeyHandle>(opened);
    return result;
  }

  // size goes in as the capacity of data in bytes and comes out as the size of the value. Type and
  // size are copied back on failure too: with a 16-byte buffer and a 40-byte value the caller gets
  // ERROR_MORE_DATA and 40, and can retry with enough room.
  RegResult QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                       unsigned char* data, std::uint32_t* size) override {
    DWORD value_type = 0;
    DWORD value_size = size != nullptr ? *size : 0;
    const LONG result = RegQueryValueExA(ToHkey(key), name.c_str(), nullptr, &value_type, data,
                                         size != nullptr ? &value_size : nullptr);
    if (type != nullptr) *type = value_type;
    if (size != nullptr) *size = value_size;
    return result;
  }

  // name_size must not be null. It goes in as the room in characters, terminator included, and
  // comes out as the length without it: a buffer of 256 that receives "Path" turns 256 into 4, so
  // the caller has to set it again before the next index.
  RegResult EnumValue(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* name_size,
                      std::uint32_t* type, unsigned char* data, std::uint32_t* data_size) override {
    DWORD name_chars = *name_size;
    DWORD value_type = 0;
    DWORD value_size = data_size != nullptr ? *data_size : 0;
    const LONG result = RegEnumValueA(ToHkey(key), index, name, &name_chars, nullptr, &value_type,
                                      data, data_size != nullptr ? &value_size : nullptr);
    if (result == ERROR_SUCCESS) *name_size = name_chars;
    if (type != nullptr) *type = value_type;
    if (data_size != nullptr) *data_size = value_size;
    return result;
  }

  RegResult EnumKey(KeyHandle key, std::uint32_t index, char* name,
                    std::uint32_t* name_size) override {
    DWORD name_chars = *name_size;
    const LONG result =
        RegEnumKeyExA(ToHkey(key), index, name, &name_chars, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_SUCCESS) *name_size = name_chars;
    return result;
  }

  // Reads the unnamed value of the subkey as text; the size counts the terminating null.
  RegResult QuerySubkeyDefault(KeyHandle key, const std::string& subkey, char* data,
                               std::int32_t* size) override {
    LONG value_size = size != nullptr ? *size : 0;
    const LONG result =
        RegQueryValueA(ToHkey(key), subkey.c_str(), data, size != nullptr ? &value_size : nullptr);
    if (size != nullptr) *size = value_size;
    return result;
  }

  RegResult CloseKey(KeyHandle key) override { return RegCloseKey(ToHkey(key)); }
};

}  // namespace

// Built on the first call and shared by all callers; the object has no data members of its own.
Registry& SystemRegistry() {
  static WindowsRegistry registry;
  return registry;
}

}  // namespace quillon::platform
