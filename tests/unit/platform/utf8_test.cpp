#include "tests/support/utf8_tests.h"
