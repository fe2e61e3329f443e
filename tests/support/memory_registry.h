#pragma once
// A registry held in memory that answers the calls of platform/registry.h
// with the Windows contracts: result codes, byte counts, ERROR_MORE_DATA with
// the size needed, values listed in the order they were created and subkeys
// in the order Windows lists them (by name, letter case ignored): a registry
// tests can fill at will.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace quillon::platform {

class MemoryRegistry final : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;

  // Setting up, with paths below HKEY_LOCAL_MACHINE and ANSI bytes. Missing
  // keys on the way are created.
  void CreateKey(std::string_view path);
  // Sets (or replaces) a value; name "" is the key's default value.
  void SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                std::string_view data);
  // Opening the key fails with ERROR_ACCESS_DENIED, as for a key whose
  // permissions the account lacks.
  void DenyOpen(std::string_view path);
  // Closing a handle of the key fails (the handle is released all the same).
  void FailClose(std::string_view path);
  // A subkey named name below path that leads to target, as a registry
  // symbolic link does; target may be an ancestor, which makes a loop.
  void Link(std::string_view path, std::string_view name, std::string_view target);

  // Handles opened and not yet closed.
  std::size_t OpenHandleCount() const { return handles_.size(); }

  RegResult OpenKey(RootKey root, const std::string& path, KeyHandle* key) override;
  RegResult QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                       unsigned char* data, std::uint32_t* size) override;
  RegResult EnumValue(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* name_size,
                      std::uint32_t* type, unsigned char* data, std::uint32_t* data_size) override;
  RegResult EnumKey(KeyHandle key, std::uint32_t index, char* name,
                    std::uint32_t* name_size) override;
  RegResult QuerySubkeyDefault(KeyHandle key, const std::string& subkey, char* data,
                               std::int32_t* size) override;
  RegResult CloseKey(KeyHandle key) override;

 private:
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  struct Value {
    std::string name;
    std::uint32_t type = 0;
    std::string data;
  };
  struct Node {
    std::map<std::string, Node*, NameLess> children;
    std::vector<Value> values;
    bool deny_open = false;
    bool fail_close = false;
  };

  Node* Make(std::string_view path);
  // The key at path below from, or the Windows error of the walk.
  RegResult Find(Node* from, std::string_view path, Node** found) const;
  Node* Lookup(KeyHandle key) const;
  static const Value* FindValue(const Node& node, std::string_view name);

  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_;
  std::unordered_map<KeyHandle, Node*> handles_;
  KeyHandle next_handle_ = 0x1000;
};

}  // namespace quillon::platform
