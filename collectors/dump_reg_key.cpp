#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "collectors/registry_module.h"
#include "collectors/secret_names.h"
#include "platform/text.h"

namespace quillon {
namespace {

using platform::kErrorMoreData;
using platform::kErrorSuccess;
using platform::KeyHandle;
using platform::RegResult;

// The registry nests keys at most 512 levels deep; a symbolic link that
// leads back up would otherwise recurse until the stack overflows.
constexpr int kMaxLevels = 512;
// Values and default values start in buffers of these sizes and are read
// again, with the size the registry reports, when they do not fit.
constexpr std::size_t kValueNameBytes = 1024;
constexpr std::size_t kValueDataBytes = 1024;
constexpr std::size_t kDefaultValueBytes = 256;
// A key name holds up to 255 characters: in a double-byte code page that is
// up to 510 bytes and the NUL.
constexpr std::size_t kSubkeyNameBytes = 512;
// A value name holds up to 16,383 characters, twice as many bytes at most.
constexpr std::size_t kMaxNameBytes = 65536;
// Values can change between two reads; give up on one after this many tries.
constexpr int kMaxReadAttempts = 16;

constexpr char kHex[] = "0123456789ABCDEF";

struct Subkey {
  std::string name;
  std::string default_text;
};

class Dumper {
 public:
  Dumper(platform::Registry& registry, platform::Dialogs& dialogs, platform::RootKey root,
         std::vector<std::string>* masked)
      : registry_(registry), dialogs_(dialogs), root_(root), masked_(masked) {}

  void Dump(const std::string& path, int indent, int levels_left, std::string& out) {
    if (levels_left <= 0) return;
    KeyHandle handle = 0;
    if (registry_.OpenKey(root_, path, &handle) != kErrorSuccess) {
      dialogs_.ShowMessage(L"Error opening key.", platform::MessageIcon::Stop);
      return;
    }
    platform::RegKey key(registry_, handle);
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    AppendValues(handle, path, pad, out);
    const std::vector<Subkey> subkeys = ReadSubkeys(handle, path);
    // Every subkey is opened afresh from the root after this key is closed.
    if (key.Close() != kErrorSuccess) {
      dialogs_.ShowMessage(L"Error closing key.", platform::MessageIcon::Stop);
    }
    for (const Subkey& subkey : subkeys) {
      out += pad;
      out += subkey.name;
      out += ": ";
      out += subkey.default_text;
      out += "\r\n";
      Dump(path + '\\' + subkey.name, indent + 4, levels_left - 1, out);
    }
  }

 private:
  void AppendValues(KeyHandle key, const std::string& path, const std::string& pad,
                    std::string& out) {
    for (std::uint32_t index = 0;; ++index) {
      std::uint32_t type = 0;
      std::uint32_t name_size = 0;
      std::uint32_t data_size = 0;
      RegResult result = kErrorSuccess;
      for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
        name_size = static_cast<std::uint32_t>(name_.size());
        data_size = static_cast<std::uint32_t>(data_.size());
        result = registry_.EnumValue(key, index, name_.data(), &name_size, &type, data_.data(),
                                     &data_size);
        if (result != kErrorMoreData) break;
        // A value whose name or data does not fit is read again with room
        // for it instead of ending the key's listing.
        if (data_size > data_.size()) {
          data_.resize(data_size);
        } else if (name_.size() < kMaxNameBytes) {
          name_.resize(name_.size() * 2);
        } else {
          break;
        }
      }
      if (result != kErrorSuccess) return;
      const std::string_view name(name_.data(), name_size);
      std::string_view data(reinterpret_cast<const char*>(data_.data()),
                            std::min<std::size_t>(data_size, data_.size()));
      // The key's default value is listed too, with an empty name: it is
      // a secret when the key's name is one.
      const bool secret = name.empty() ? IsSecretName(KeyName(path)) : IsSecretName(name);
      std::string masked_data;
      if (type == platform::kRegSz && secret && data.size() > 1) {
        // Rendered like the real value: the text and its terminating NUL.
        masked_data = std::string(kMaskedText) + '\0';
        data = masked_data;
        NoteMasked(name.empty() ? path + "\\(Default)" : path + '\\' + std::string(name));
      }
      AppendValueLine(pad, name, type, data, out);
    }
  }

  static void AppendValueLine(const std::string& pad, std::string_view name, std::uint32_t type,
                              std::string_view data, std::string& out) {
    std::string rendering;
    switch (type) {
      case platform::kRegNone:
        rendering = " = [none]";
        break;
      case platform::kRegSz:
        // The data without its last byte, the terminating NUL; a value with
        // no data at all is the empty text.
        rendering = " = \"";
        rendering += data.substr(0, data.empty() ? 0 : data.size() - 1);
        rendering += '"';
        break;
      case platform::kRegExpandSz:
        rendering = " = [expand sz]";
        break;
      case platform::kRegBinary:
        rendering = " = [binary]";
        break;
      case platform::kRegDword:
        rendering = " = &H" + DwordDigits(data);
        break;
      case platform::kRegDwordBigEndian:
        rendering = " = [dword big endian]";
        break;
      case platform::kRegLink:
        rendering = " = [link]";
        break;
      case platform::kRegMultiSz:
        rendering = " = [multi sz]";
        break;
      case platform::kRegResourceList:
        rendering = " = [resource list]";
        break;
      case platform::kRegFullResourceDescriptor:
        rendering = " = [full resource descriptor]";
        break;
      case platform::kRegResourceRequirementsList:
        rendering = " = [resource requirements list]";
        break;
      default:
        return;  // REG_QWORD and later types have no line.
    }
    out += pad;
    out += "> ";
    out += name;
    out += rendering;
    out += "\r\n";
  }

  // The four bytes from the most significant to the least; bytes a short
  // value does not store count as 0.
  static std::string DwordDigits(std::string_view data) {
    std::string digits;
    for (int i = 3; i >= 0; --i) {
      const auto at = static_cast<std::size_t>(i);
      const auto byte = at < data.size() ? static_cast<unsigned char>(data[at]) : 0u;
      digits += kHex[byte >> 4];
      digits += kHex[byte & 0x0F];
    }
    return digits;
  }

  static std::string_view KeyName(std::string_view path) {
    const auto slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
  }

  // A default value is seen twice (on its key's line and in its key's
  // listing): named once.
  void NoteMasked(std::string value_path) {
    if (masked_ && std::find(masked_->begin(), masked_->end(), value_path) == masked_->end()) {
      masked_->push_back(std::move(value_path));
    }
  }

  std::vector<Subkey> ReadSubkeys(KeyHandle key, const std::string& path) {
    std::vector<Subkey> subkeys;
    std::string name(kSubkeyNameBytes, '\0');
    for (std::uint32_t index = 0;;) {
      auto name_size = static_cast<std::uint32_t>(name.size());
      const RegResult result = registry_.EnumKey(key, index, name.data(), &name_size);
      if (result == kErrorMoreData && name.size() < kMaxNameBytes) {
        name.resize(name.size() * 2);
        continue;
      }
      if (result != kErrorSuccess) break;
      Subkey subkey;
      subkey.name.assign(name.data(), name_size);
      subkey.default_text = ReadDefault(key, subkey.name);
      if (IsSecretName(subkey.name) && !subkey.default_text.empty() &&
          subkey.default_text != "Error") {
        subkey.default_text = kMaskedText;
        NoteMasked(path + '\\' + subkey.name + "\\(Default)");
      }
      subkeys.push_back(std::move(subkey));
      ++index;
    }
    return subkeys;
  }

  // The subkey's default value as text, "" when it has none, "Error" when it
  // cannot be read; a long one is read whole.
  std::string ReadDefault(KeyHandle key, const std::string& subkey) {
    std::string data(kDefaultValueBytes, '\0');
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
      auto size = static_cast<std::int32_t>(data.size());
      const RegResult result = registry_.QuerySubkeyDefault(key, subkey, data.data(), &size);
      if (result == kErrorMoreData && size > static_cast<std::int32_t>(data.size())) {
        data.resize(static_cast<std::size_t>(size));
        continue;
      }
      if (result != kErrorSuccess || size < 0) return "Error";
      const auto stored = std::min(static_cast<std::size_t>(size), data.size());
      data.resize(stored == 0 ? 0 : stored - 1);
      return data;
    }
    return "Error";
  }

  platform::Registry& registry_;
  platform::Dialogs& dialogs_;
  platform::RootKey root_;
  std::vector<std::string>* masked_;
  // Shared by every key: a value that needed a larger buffer keeps it.
  std::vector<char> name_ = std::vector<char>(kValueNameBytes);
  std::vector<unsigned char> data_ = std::vector<unsigned char>(kValueDataBytes);
};

}  // namespace

std::string DumpRegKey(platform::Registry& registry, platform::Dialogs& dialogs,
                       platform::RootKey root, std::wstring_view path, int indent,
                       std::vector<std::string>* masked) {
  std::string out;
  Dumper dumper(registry, dialogs, root, masked);
  dumper.Dump(platform::ToAnsi(path), indent, kMaxLevels, out);
  return out;
}

}  // namespace quillon
