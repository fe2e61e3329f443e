/*
 * Keeps a tree of keys and answers registry calls from it. The set-up calls walk the tree with
 * Make, which adds what is missing; the reading calls use Find, which adds nothing and reports an
 * error instead. OpenKey ties a new handle to a node, and the other reading calls turn the handle
 * back into that node through Lookup. The nodes are owned by nodes_ while children and handles
 * only point at them, so links may share a node or form a loop.
 */
#include "tests/support/memory_registry.h"

#include <algorithm>
#include <cstring>

namespace quillon::platform {
namespace {

// Folds ASCII letters only; other bytes stay as they are. Working on unsigned bytes puts those
// from 0x80 up after the ASCII ones in NameLess.
unsigned char Upper(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

// Leading, trailing and doubled backslashes yield no part, and an empty path yields none at all,
// which makes Make return the root and Find stay where it started. The parts are views into path
// and must not outlive its text.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('\\');
    const auto part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    // Without this exit npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// Windows leaves a buffer that was too small undefined; scribbling on it
// catches callers that read it anyway.
void Scribble(void* data, std::size_t size) {
  if (data != nullptr) std::memset(data, 0xCC, size);
}

}  // namespace

// Must agree with SameName on which names are equal: "Software" and "SOFTWARE" are one child. It
// also sets the order in which EnumKey counts subkeys.
bool MemoryRegistry::NameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Upper(x) < Upper(y); });
}

MemoryRegistry::MemoryRegistry() {
  nodes_.push_back(std::make_unique<Node>());
  root_ = nodes_.back().get();
}

MemoryRegistry::~MemoryRegistry() = default;

// Never returns null. Links are followed like ordinary children, so a path through one changes the
// target's own subtree.
MemoryRegistry::Node* MemoryRegistry::Make(std::string_view path) {
  Node* node = root_;
  for (const auto part : SplitPath(path)) {
    const std::string name(part);
    auto it = node->children.find(name);
    if (it == node->children.end()) {
      nodes_.push_back(std::make_unique<Node>());
      // A key keeps the spelling it was first made with, and EnumKey reports that one.
      it = node->children.emplace(name, nodes_.back().get()).first;
    }
    node = it->second;
  }
  return node;
}

void MemoryRegistry::CreateKey(std::string_view path) { Make(path); }

void MemoryRegistry::SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                              std::string_view data) {
  Node* node = Make(path);
  for (auto& value : node->values) {
    if (SameName(value.name, name)) {
      // Replacing in place keeps the value's index for EnumValue, and its first spelling. The data
      // is stored byte for byte, so a string's closing NUL counts only if the test passed it in.
      value.type = type;
      value.data = std::string(data);
      return;
    }
  }
  node->values.push_back(Value{std::string(name), type, std::string(data)});
}

void MemoryRegistry::DenyOpen(std::string_view path) { Make(path)->deny_open = true; }

void MemoryRegistry::FailClose(std::string_view path) { Make(path)->fail_close = true; }

void MemoryRegistry::Link(std::string_view path, std::string_view name, std::string_view target) {
  Node* parent = Make(path);
  Node* to = Make(target);
  // An existing child of that name is replaced, but its node stays in nodes_, so handles already
  // open on it still work. With Link("A", "B", "A") the path A\B\B leads back to A.
  parent->children[std::string(name)] = to;
}

RegResult MemoryRegistry::Find(Node* from, std::string_view path, Node** found) const {
  Node* node = from;
  for (const auto part : SplitPath(path)) {
    const auto it = node->children.find(std::string(part));
    if (it == node->children.end()) return kErrorFileNotFound;
    node = it->second;
  }
  // Only the last key of the path is checked, so keys below a denied one can still be opened.
  // found is written on success alone.
  if (node->deny_open) return kErrorAccessDenied;
  *found = node;
  return kErrorSuccess;
}

MemoryRegistry::Node* MemoryRegistry::Lookup(KeyHandle key) const {
  const auto it = handles_.find(key);
  return it == handles_.end() ? nullptr : it->second;
}

// The pointer refers into node.values and is good only until SetValue next adds a value to that
// node.
const MemoryRegistry::Value* MemoryRegistry::FindValue(const Node& node, std::string_view name) {
  for (const auto& value : node.values) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

// The root is ignored: whichever one is given, the path is looked up in the same tree.
RegResult MemoryRegistry::OpenKey(RootKey, const std::string& path, KeyHandle* key) {
  if (key == nullptr) return kErrorInvalidParameter;
  Node* node = nullptr;
  const RegResult result = Find(root_, path, &node);
  if (result != kErrorSuccess) return result;
  *key = next_handle_;
  // Each open takes a fresh number (0x1000, 0x1004 and so on), even for a key already open, so a
  // closed handle does not come back to life as another key's.
  next_handle_ += 4;
  handles_.emplace(*key, node);
  return kErrorSuccess;
}

RegResult MemoryRegistry::QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                                     unsigned char* data, std::uint32_t* size) {
  const Node* node = Lookup(key);
  if (node == nullptr) return kErrorInvalidHandle;
  if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
  const Value* value = FindValue(*node, name);
  if (value == nullptr) return kErrorFileNotFound;
  if (type != nullptr) *type = value->type;
  const auto needed = static_cast<std::uint32_t>(value->data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return kErrorSuccess;
  }
  if (*size < needed) {
    // The fill uses the caller's size, so it has to come before that size is overwritten. A 5-byte
    // value read into 3 bytes leaves three filler bytes, a size of 5 and kErrorMoreData.
    Scribble(data, *size);
    *size = needed;
    return kErrorMoreData;
  }
  std::memcpy(data, value->data.data(), needed);
  *size = needed;
  return kErrorSuccess;
}

RegResult MemoryRegistry::EnumValue(KeyHandle key, std::uint32_t index, char* name,
                                    std::uint32_t* name_size, std::uint32_t* type,
                                    unsigned char* data, std::uint32_t* data_size) {
  const Node* node = Lookup(key);
  if (node == nullptr) return kErrorInvalidHandle;
  if (name == nullptr || name_size == nullptr) return kErrorInvalidParameter;
  if (data != nullptr && data_size == nullptr) return kErrorInvalidParameter;
  if (index >= node->values.size()) return kErrorNoMoreItems;
  const Value& value = node->values[index];
  if (type != nullptr) *type = value.type;
  const auto needed = static_cast<std::uint32_t>(value.data.size());
  bool more_data = false;
  if (data != nullptr && *data_size < needed) {
    Scribble(data, *data_size);
    // The failure is only noted here, because the size needed must still be stored and the name's
    // room checked first. The type and data size are thus set even when the call ends in
    // kErrorMoreData.
    more_data = true;
  } else if (data != nullptr) {
    std::memcpy(data, value.data.data(), needed);
  }
  if (data_size != nullptr) *data_size = needed;
  // The name needs room for its NUL; a name that does not fit is not
  // reported back with its size.
  if (value.name.size() + 1 > *name_size) return kErrorMoreData;
  if (more_data) return kErrorMoreData;
  // name_size means room including the NUL on the way in and length without it on the way out:
  // "Path" needs 5 and reports 4.
  std::memcpy(name, value.name.c_str(), value.name.size() + 1);
  *name_size = static_cast<std::uint32_t>(value.name.size());
  return kErrorSuccess;
}

RegResult MemoryRegistry::EnumKey(KeyHandle key, std::uint32_t index, char* name,
                                  std::uint32_t* name_size) {
  const Node* node = Lookup(key);
  if (node == nullptr) return kErrorInvalidHandle;
  if (name == nullptr || name_size == nullptr) return kErrorInvalidParameter;
  if (index >= node->children.size()) return kErrorNoMoreItems;
  // The index is a position in name order, so adding a subkey during a listing can shift the ones
  // after it. A link is listed under its own name, not its target's.
  const auto it = std::next(node->children.begin(), static_cast<std::ptrdiff_t>(index));
  const std::string& child = it->first;
  if (child.size() + 1 > *name_size) return kErrorMoreData;
  std::memcpy(name, child.c_str(), child.size() + 1);
  *name_size = static_cast<std::uint32_t>(child.size());
  return kErrorSuccess;
}

RegResult MemoryRegistry::QuerySubkeyDefault(KeyHandle key, const std::string& subkey, char* data,
                                             std::int32_t* size) {
  Node* node = Lookup(key);
  if (node == nullptr) return kErrorInvalidHandle;
  if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
  Node* target = nullptr;
  const RegResult opened = Find(node, subkey, &target);
  if (opened != kErrorSuccess) return opened;
  const Value* value = FindValue(*target, "");
  if (value == nullptr) {
    // The 16-bit era call reads a missing default value as the empty string.
    if (data != nullptr && *size > 0) data[0] = '\0';
    // The 1 counts the terminating NUL of that empty string.
    if (size != nullptr) *size = 1;
    return kErrorSuccess;
  }
  const auto needed = static_cast<std::int32_t>(value->data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return kErrorSuccess;
  }
  if (*size < needed) {
    // The size is signed here; a negative one must become 0, since the cast would turn it into a
    // huge length.
    Scribble(data, static_cast<std::size_t>(std::max(*size, 0)));
    *size = needed;
    return kErrorMoreData;
  }
  std::memcpy(data, value->data.data(), value->data.size());
  *size = needed;
  return kErrorSuccess;
}

RegResult MemoryRegistry::CloseKey(KeyHandle key) {
  const auto it = handles_.find(key);
  if (it == handles_.end()) return kErrorInvalidHandle;
  // The flag is read before the erase, which invalidates the iterator. A second close of the same
  // handle fails in any case, as the entry is gone.
  const bool fail = it->second->fail_close;
  handles_.erase(it);
  return fail ? kErrorInvalidHandle : kErrorSuccess;
}

}  // namespace quillon::platform
