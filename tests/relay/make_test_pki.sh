#!/usr/bin/env bash
# Makes the certificates of the TLS tests with openssl, fresh for every run:
#   ca.pem, ca.der      the test root (the tests make the host's OpenSSL and
#                       the Wine prefix trust it)
#   server.key          the key of every server certificate below
#   good.pem            for localhost and 127.0.0.1, issued by the test root
#   other-name.pem      for relay.other.example only, issued by the test root
#   untrusted.pem       for localhost and 127.0.0.1, issued by a root nobody trusts
#   expired.pem         for localhost and 127.0.0.1, issued by the test root,
#                       valid in 2020 only
# Usage: make_test_pki.sh <folder>
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

ca_ext='basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash'

server_ext() {
  printf '%s\n' 'basicConstraints=critical,CA:FALSE' \
    'keyUsage=critical,digitalSignature,keyEncipherment' \
    'extendedKeyUsage=serverAuth' 'subjectKeyIdentifier=hash' \
    'authorityKeyIdentifier=keyid' "subjectAltName=$1"
}

# RSA keys throughout, what most relays still present. (With EC roots, Wine's
# chain engine now and then refused a good signature as "cannot be
# verified": about one run in eight.)
make_root() {  # name, subject
  openssl req -x509 -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 30 \
    -subj "$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_root ca "/O=Quillon Tests/CN=Quillon Test Root"
make_root rogue-ca "/O=Nobody/CN=Untrusted Test Root"
openssl x509 -in ca.pem -outform DER -out ca.der
openssl genrsa -out server.key 2048 2>/dev/null

issue() {  # output, issuer, common name, subjectAltName
  # The common name matches the alternative names: a checker that falls back
  # to it must reach the same verdict.
  openssl req -new -key server.key -subj "/O=Quillon Tests/CN=$3" -out "$1.csr"
  server_ext "$4" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 30 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
issue good ca localhost "DNS:localhost,IP:127.0.0.1"
issue other-name ca relay.other.example "DNS:relay.other.example"
issue untrusted rogue-ca localhost "DNS:localhost,IP:127.0.0.1"

# A validity period in the past needs explicit dates: "openssl ca" takes them.
mkdir -p ca-db
: >ca-db/index.txt
echo 1000 >ca-db/serial
server_ext "DNS:localhost,IP:127.0.0.1" >expired.ext
cat >ca-db/ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = ca-db/index.txt
serial = ca-db/serial
new_certs_dir = ca-db
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
CNF
openssl ca -batch -config ca-db/ca.cnf -cert ca.pem -keyfile ca.key -in good.csr \
  -startdate 20200101000000Z -enddate 20201231235959Z -extfile expired.ext \
  -out expired.pem -notext 2>/dev/null
echo "made test certificates in $dir"
