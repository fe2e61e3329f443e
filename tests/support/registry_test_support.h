#pragma once
// What the registry tests on both builds share: the fixtures of
// tests/fixtures/registry.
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

}  // namespace quillon::test
