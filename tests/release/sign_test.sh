#!/usr/bin/env bash
# make sign with throwaway certificates made here by openssl. A PFX that is
# missing or is no PKCS#12, a wrong password, a certificate without the
# code-signing use and one whose issuer is neither in the PFX nor trusted
# (so the signature cannot be verified) each stop with their own message and
# leave no release file (stale ones from before are gone too). A good certificate gives a
# signed patch.exe that verifies, a copy with one byte changed that does
# not, a matching SHA256SUMS, a correct PE checksum and an unchanged
# build/patch.exe. The signed release is left in <release folder> for the
# Wine tests that run it (CTest fixture signed_release, which removes it).
#   sign_test.sh <source folder> <build folder> <release folder> [payload folder]
set -eu
src="${1:?usage}"
build="${2:?usage}"
release="${3:?usage}"
payloads="${4:-}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/patch-sign.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

password="correct horse 7"
printf '%s\n' "$password" > "$work/password"
printf 'not the password\n' > "$work/wrong-password"

# make_pfx <name> <extendedKeyUsage or -> [issuer]: a certificate and its
# key as $work/<name>.pfx (password from $work/password), the certificate
# also as $work/<name>.pem; self-signed, or issued by the certificate made
# as <issuer>, which the PFX then does not hold.
make_pfx() {
    local name="$1" usage="$2" issuer="${3:-}" ext=()
    : > "$work/$name.ext"
    if [ "$usage" != - ]; then
        echo "extendedKeyUsage=$usage" > "$work/$name.ext"
        ext=(-addext "extendedKeyUsage=$usage")
    fi
    if [ -z "$issuer" ]; then
        openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Patch test $name" \
            -keyout "$work/$name.key" -out "$work/$name.pem" "${ext[@]}" 2>/dev/null
    else
        openssl req -new -newkey rsa:2048 -nodes -subj "/CN=Patch test $name" \
            -keyout "$work/$name.key" -out "$work/$name.csr" 2>/dev/null
        openssl x509 -req -in "$work/$name.csr" -days 30 -CA "$work/$issuer.pem" \
            -CAkey "$work/$issuer.key" -set_serial 2 -extfile "$work/$name.ext" \
            -out "$work/$name.pem" 2>/dev/null
    fi
    openssl pkcs12 -export -inkey "$work/$name.key" -in "$work/$name.pem" \
        -passout "file:$work/password" -out "$work/$name.pfx"
}
make_pfx signer codeSigning
make_pfx server serverAuth
make_pfx ca -
make_pfx orphan codeSigning ca

# sign <pfx> <password file>: make sign as a patch maker runs it; its
# output in $work/out.
sign() {
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$src" sign \
        "BUILD_DIR=$build" "RELEASE_DIR=$release" "PAYLOAD_DIR=$payloads" \
        "SIGN_PFX=$1" "SIGN_PASSWORD_FILE=$2" >"$work/out" 2>&1
}

rm -rf "$release"
mkdir -p "$release"

# Each failure: pfx | password file | the message it must give.
while IFS='|' read -r pfx pwfile message; do
    echo "--- $message"
    printf 'stale release\n' > "$release/patch.exe"
    printf 'stale sums\n' > "$release/SHA256SUMS"
    if sign "$pfx" "$pwfile"; then
        fail "make sign succeeded, expected: $message"
    fi
    cat "$work/out"
    grep -qF "$message" "$work/out" || fail "no message \"$message\""
    left="$(ls -A "$release")"
    [ -z "$left" ] || fail "the release folder still holds: $left"
done <<EOF
$work/absent.pfx|$work/password|certificate file not found: $work/absent.pfx
$work/signer.pem|$work/password|$work/signer.pem is not a readable PKCS#12 (.pfx) file
$work/signer.pfx|$work/wrong-password|wrong password for $work/signer.pfx
$work/server.pfx|$work/password|the certificate in $work/server.pfx is not for code signing
$work/orphan.pfx|$work/password|the signed file does not verify against the certificates in $work/orphan.pfx
EOF

echo "--- a code-signing certificate"
before="$(sha256sum < "$build/patch.exe")"
sign "$work/signer.pfx" "$work/password" || { cat "$work/out"; fail "make sign failed"; exit 1; }
cat "$work/out"
grep -qF "$password" "$work/out" && fail "the password shows in the output"
[ "$(sha256sum < "$build/patch.exe")" = "$before" ] || fail "make sign changed $build/patch.exe"
[ "$(ls -A "$release" | tr '\n' ' ')" = "SHA256SUMS patch.exe " ] ||
    fail "the release folder holds: $(ls -A "$release" | tr '\n' ' ')"
cmp -s "$build/patch.exe" "$release/patch.exe" && fail "the release file is not signed"

if osslsigncode verify -CAfile "$work/signer.pem" -in "$release/patch.exe" >"$work/verify" 2>&1; then
    grep -q 'Message digest algorithm *: SHA256' "$work/verify" || fail "the signature's digest is not SHA-256"
    grep -q 'Subject: /CN=Patch test signer' "$work/verify" || fail "not signed by the test certificate"
else
    cat "$work/verify"
    fail "the signed release does not verify"
fi
# Only the signer's certificate is trusted: another one must not do.
osslsigncode verify -CAfile "$work/server.pem" -in "$release/patch.exe" >/dev/null 2>&1 &&
    fail "the release verifies against a certificate that did not sign it"

cp "$release/patch.exe" "$work/tampered.exe"
python3 -c 'import sys
p = sys.argv[1]; d = bytearray(open(p, "rb").read()); d[len(d) // 2] ^= 0xFF; open(p, "wb").write(d)' \
    "$work/tampered.exe"
osslsigncode verify -CAfile "$work/signer.pem" -in "$work/tampered.exe" >/dev/null 2>&1 &&
    fail "a copy with one byte changed still verifies"

(cd "$release" && sha256sum -c SHA256SUMS) || fail "SHA256SUMS does not match the release"
[ "$(wc -l < "$release/SHA256SUMS")" -eq 1 ] || fail "SHA256SUMS should list patch.exe alone"
python3 "$here/pe_header.py" "$release/patch.exe" || fail "the signed file's PE checksum is wrong"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all signing checks passed; the signed release is in $release"
