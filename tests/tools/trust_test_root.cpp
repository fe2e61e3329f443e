// Makes the Windows under test trust (or stop trusting) the TLS tests' root
// certificate: adds the DER file to, or removes it from, the local
// machine's "ROOT" system store, where the chain engine looks for trust.
// The machine store, not the user's: on Windows adding to the user's root
// store asks the user in a dialog; the machine store needs administrator
// rights instead, which a test machine has.
// Usage: trust_test_root add|remove <certificate.der>
#include <windows.h>
//
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct StoreClose {
  HCERTSTORE store;
  ~StoreClose() {
    if (store != nullptr) CertCloseStore(store, 0);
  }
};

int Fail(const char* what) {
  std::fprintf(stderr, "trust_test_root: %s failed: 0x%08lx\n", what,
               static_cast<unsigned long>(GetLastError()));
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: trust_test_root add|remove <certificate.der>\n");
    return 2;
  }
  const std::wstring action = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<BYTE> der((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  if (der.empty()) return Fail("reading the certificate");
  const StoreClose root{
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT")};
  if (root.store == nullptr) return Fail("CertOpenStore");
  PCCERT_CONTEXT added = nullptr;
  if (!CertAddEncodedCertificateToStore(root.store, X509_ASN_ENCODING, der.data(),
                                        static_cast<DWORD>(der.size()),
                                        CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
    return Fail("CertAddEncodedCertificateToStore");
  }
  if (action == L"remove") {
    // CertDeleteCertificateFromStore frees the context, even on failure.
    if (!CertDeleteCertificateFromStore(added)) return Fail("CertDeleteCertificateFromStore");
  } else {
    CertFreeCertificateContext(added);
  }
  std::printf("trust_test_root: %ls done\n", action.c_str());
  return 0;
}
