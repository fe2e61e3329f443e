// The in-memory registry must answer as Windows does, or the dump tests on
// the host prove nothing about the real registry.
#include "tests/support/memory_registry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillon::platform {
namespace {

// Pins down the answers of the in-memory registry: sizes reported for short buffers, the end of an
// enumeration, missing names and the count of open handles. Each test starts with one key holding
// a named and a default value, reached through the shared handle key_. TearDown closes that handle
// and expects success, so a test must leave it open.
class MemoryRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The explicit length 6 keeps the closing NUL in the data; the tests count it in the sizes
    // they expect.
    registry_.SetValue("Software\\K", "Text", kRegSz, std::string("hello\0", 6));
    registry_.SetValue("Software\\K", "", kRegSz, std::string("default\0", 8));
    ASSERT_EQ(registry_.OpenKey(RootKey::LocalMachine, "Software\\K", &key_), kErrorSuccess);
  }
  void TearDown() override { EXPECT_EQ(registry_.CloseKey(key_), kErrorSuccess); }

  MemoryRegistry registry_;
  KeyHandle key_ = 0;
};

TEST_F(MemoryRegistryTest, QueryValueSizeContracts) {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  // A null buffer asks for the size alone and counts as success, unlike a buffer that is too
  // short.
  EXPECT_EQ(registry_.QueryValue(key_, "Text", &type, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, kRegSz);
  unsigned char small[3];
  size = sizeof small;
  // The lower-case name finds "Text" as well. Three bytes are too few, so the call fails but still
  // sets size to the 6 needed.
  EXPECT_EQ(registry_.QueryValue(key_, "text", nullptr, small, &size), kErrorMoreData);
  EXPECT_EQ(size, 6u);
  unsigned char room[16];
  // size is both input and output: it now holds 6 from the last call and must be set to the
  // buffer's capacity again.
  size = sizeof room;
  EXPECT_EQ(registry_.QueryValue(key_, "Text", nullptr, room, &size), kErrorSuccess);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::memcmp(room, "hello", 6), 0);
  EXPECT_EQ(registry_.QueryValue(key_, "Missing", nullptr, nullptr, &size), kErrorFileNotFound);
}

TEST_F(MemoryRegistryTest, EnumValueReportsDataSizeAndNoMoreItems) {
  char name[8];
  std::uint32_t name_size = sizeof name;
  unsigned char data[2];
  std::uint32_t data_size = sizeof data;
  std::uint32_t type = 0;
  EXPECT_EQ(registry_.EnumValue(key_, 0, name, &name_size, &type, data, &data_size),
            kErrorMoreData);
  EXPECT_EQ(data_size, 6u);
  char tiny[4];
  // Both sizes were overwritten by the call before and are set anew.
  name_size = sizeof tiny;
  data_size = 0;
  EXPECT_EQ(registry_.EnumValue(key_, 0, tiny, &name_size, &type, nullptr, &data_size),
            kErrorMoreData);  // "Text" needs 5 with its NUL
  name_size = sizeof name;
  EXPECT_EQ(registry_.EnumValue(key_, 0, name, &name_size, &type, nullptr, &data_size),
            kErrorSuccess);
  // On return the length leaves out the NUL, though the capacity passed in must have room for it:
  // 4 here, against 5 needed.
  EXPECT_EQ(name_size, 4u);
  EXPECT_STREQ(name, "Text");
  name_size = sizeof name;
  // The fixture set two values, so the indexes are 0 and 1 and 2 is the first past the end.
  EXPECT_EQ(registry_.EnumValue(key_, 2, name, &name_size, &type, nullptr, nullptr),
            kErrorNoMoreItems);
}

TEST_F(MemoryRegistryTest, SubkeyDefaultValueContracts) {
  registry_.CreateKey("Software\\K\\NoDefault");
  registry_.SetValue("Software\\K\\WithDefault", "", kRegSz, std::string("abcdef\0", 7));
  char data[4];
  std::int32_t size = sizeof data;
  // A subkey without a default value is no error: it reads as an empty string, one byte for the
  // NUL. Only a missing subkey gives kErrorFileNotFound.
  EXPECT_EQ(registry_.QuerySubkeyDefault(key_, "NoDefault", data, &size), kErrorSuccess);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(data[0], '\0');
  size = sizeof data;
  EXPECT_EQ(registry_.QuerySubkeyDefault(key_, "WithDefault", data, &size), kErrorMoreData);
  EXPECT_EQ(size, 7);
  size = sizeof data;
  EXPECT_EQ(registry_.QuerySubkeyDefault(key_, "Missing", data, &size), kErrorFileNotFound);
}

TEST_F(MemoryRegistryTest, HandlesAndErrors) {
  KeyHandle other = 0;
  EXPECT_EQ(registry_.OpenKey(RootKey::LocalMachine, "Software\\Nope", &other), kErrorFileNotFound);
  EXPECT_EQ(registry_.CloseKey(0xDEAD), kErrorInvalidHandle);
  {
    RegKey key;
    ASSERT_EQ(RegKey::Open(registry_, RootKey::LocalMachine, L"software\\k", key), kErrorSuccess);
    // Two handles are the fixture's key_ and this one.
    EXPECT_EQ(registry_.OpenHandleCount(), 2u);
    // The move hands the handle over without opening another, so the end of the scope closes it
    // once and the count falls to 1.
    RegKey moved = std::move(key);
    EXPECT_FALSE(key.valid());
    EXPECT_EQ(registry_.OpenHandleCount(), 2u);
  }
  EXPECT_EQ(registry_.OpenHandleCount(), 1u);
}

}  // namespace
}  // namespace quillon::platform
