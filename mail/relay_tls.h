#pragma once
// How the mail object protects its connection to the relay (setting
// RelayTls). The relay password and the whole package cross this link.
namespace quillon {

enum class RelayTls {
  // STARTTLS (RFC 3207) when the relay offers it, without requiring the
  // certificate to verify (opportunistic, RFC 7435); in the clear otherwise.
  Auto,
  // STARTTLS must be offered and the certificate must chain to a trusted
  // root and name the relay host; otherwise nothing is sent.
  Required,
  // TLS from the first byte (relays on port 465), verified as Required.
  Implicit,
  // Never TLS.
  Off,
};

}  // namespace quillon
