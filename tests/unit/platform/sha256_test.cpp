#include "tests/support/sha256_tests.h"
