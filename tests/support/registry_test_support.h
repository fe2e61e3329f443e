#pragma once
// What the registry tests on both builds share: the fixtures of
// tests/fixtures/registry.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs.h"

namespace quillon::test {

// The bytes of tests/fixtures/registry/<name>.
std::string RegistryFixture(const std::string& name);
// An expected RegInfo.txt with its "{date}" and "{time}" filled in for when.
std::string ExpectedRegInfo(const std::string& name, const DateTime& when);

// The .reg fixtures and the RegInfo.txt each gives, checked on both builds.
struct RegInfoFixture {
  const char* reg;
  const char* expected;
};
inline constexpr RegInfoFixture kRegInfoFixtures[] = {
    {"corvane.reg", "corvane.expected.txt"},
    // Values past 1,024 bytes of name or data, a default value past 256
    // bytes, a 255-character key name.
    {"long_values.reg", "long_values.expected.txt"},
};
inline void PrintTo(const RegInfoFixture& fixture, std::ostream* out) { *out << fixture.reg; }
// The fixture's name without its extension, as the test's name.
inline std::string RegInfoFixtureName(const ::testing::TestParamInfo<RegInfoFixture>& info) {
  const std::string name = info.param.reg;
  return name.substr(0, name.find('.'));
}

}  // namespace quillon::test
