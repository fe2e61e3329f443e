#include "net/win32/security_functions.h"

namespace quillon::net {
namespace {

const SecurityFunctionTableW* test_table = nullptr;

}  // namespace

const SecurityFunctionTableW* SecurityFunctions() {
  if (test_table != nullptr) return test_table;
  // The system keeps its table for the life of the process.
  static const SecurityFunctionTableW* const system_table = InitSecurityInterfaceW();
  return system_table;
}

void UseSecurityFunctionsForTests(const SecurityFunctionTableW* table) { test_table = table; }

}  // namespace quillon::net
