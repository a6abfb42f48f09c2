#!/usr/bin/env bash
# make sign: signs $BUILD_DIR/patch.exe with Authenticode (SHA-256) into a
# release folder ($RELEASE_DIR, default $BUILD_DIR/release) and writes
# SHA256SUMS beside it, so that a download can be checked by Windows and by
# sha256sum. build/patch.exe itself is never changed.
#
#   SIGN_PFX             the PKCS#12 file with the code-signing certificate
#                        and its private key
#   SIGN_PASSWORD_FILE   a file holding the PFX's password (one line); the
#                        password never appears on a command line or in the log
#   SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server, so the
#                        signature stays valid after the certificate expires
#
# The release folder's patch.exe and SHA256SUMS are removed first: after a
# failure there is no release file at all, never an older one that looks
# current. The signed file is written and verified in a scratch folder and
# only then moved into place.
set -eu

fail() { echo "sign: $*" >&2; exit 1; }

: "${BUILD_DIR:=build}"
: "${RELEASE_DIR:=$BUILD_DIR/release}"
: "${SIGN_PFX:=}"
: "${SIGN_PASSWORD_FILE:=}"
: "${SIGN_TIMESTAMP_URL:=}"
input="$BUILD_DIR/patch.exe"

mkdir -p "$RELEASE_DIR"
# The release folder's files are replaced: it must not be the build folder.
[ "$(cd "$RELEASE_DIR" && pwd -P)" != "$(cd "$BUILD_DIR" 2>/dev/null && pwd -P)" ] ||
    fail "RELEASE_DIR is the build folder $BUILD_DIR: give another folder for the signed release"
rm -f "$RELEASE_DIR/patch.exe" "$RELEASE_DIR/SHA256SUMS"

[ -f "$input" ] || fail "no $input to sign (run make first)"
if grep -qx 'PAYLOAD_DIR:PATH=' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
    echo "sign: note: $input embeds the generated sample payloads, not real ones (build with PAYLOAD_DIR=dir)" >&2
fi
[ -n "$SIGN_PFX" ] || fail "SIGN_PFX is not set: give the .pfx file with your code-signing certificate"
[ -e "$SIGN_PFX" ] || fail "certificate file not found: $SIGN_PFX"
[ -f "$SIGN_PFX" ] && [ -r "$SIGN_PFX" ] || fail "certificate file cannot be read: $SIGN_PFX"
[ -n "$SIGN_PASSWORD_FILE" ] || fail "SIGN_PASSWORD_FILE is not set: give a file holding the password of $SIGN_PFX"
[ -f "$SIGN_PASSWORD_FILE" ] && [ -r "$SIGN_PASSWORD_FILE" ] ||
    fail "password file cannot be read: $SIGN_PASSWORD_FILE"
for tool in openssl osslsigncode sha256sum; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

scratch="$(mktemp -d "$RELEASE_DIR/.signing.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# The certificates in the PFX. OpenSSL tells a wrong password (the MAC does
# not verify) from a file that is no PKCS#12 at all.
if ! openssl pkcs12 -in "$SIGN_PFX" -passin "file:$SIGN_PASSWORD_FILE" -nokeys \
        -out "$scratch/certs.pem" 2>"$scratch/openssl.log"; then
    if grep -qi 'mac verify' "$scratch/openssl.log"; then
        fail "wrong password for $SIGN_PFX (from $SIGN_PASSWORD_FILE)"
    fi
    fail "$SIGN_PFX is not a readable PKCS#12 (.pfx) file: $(grep -m1 -i error "$scratch/openssl.log" || true)"
fi
openssl pkcs12 -in "$SIGN_PFX" -passin "file:$SIGN_PASSWORD_FILE" -nokeys -clcerts \
    -out "$scratch/signer.pem" 2>/dev/null
grep -q 'BEGIN CERTIFICATE' "$scratch/signer.pem" || fail "$SIGN_PFX holds no certificate of its own"

# Windows accepts an Authenticode signature only from a certificate whose
# extended key usage includes code signing; osslsigncode would sign anyway.
usage="$(openssl x509 -in "$scratch/signer.pem" -noout -ext extendedKeyUsage 2>/dev/null |
         sed -n '2,$p' | sed 's/^ *//')"
case "$usage" in
*"Code Signing"*) ;;
"") fail "the certificate in $SIGN_PFX is not for code signing: it has no extended key usage (code signing needed)" ;;
*) fail "the certificate in $SIGN_PFX is not for code signing: its extended key usage is only $usage" ;;
esac
subject="$(openssl x509 -in "$scratch/signer.pem" -noout -subject -nameopt oneline 2>/dev/null)"

timestamp=()
if [ -n "$SIGN_TIMESTAMP_URL" ]; then
    timestamp=(-ts "$SIGN_TIMESTAMP_URL")
fi
if ! osslsigncode sign -pkcs12 "$SIGN_PFX" -readpass "$SIGN_PASSWORD_FILE" -h sha256 \
        "${timestamp[@]}" -in "$input" -out "$scratch/patch.exe" >"$scratch/sign.log" 2>&1; then
    cat "$scratch/sign.log" >&2
    fail "osslsigncode could not sign $input${SIGN_TIMESTAMP_URL:+ (time stamp from $SIGN_TIMESTAMP_URL)}"
fi

# Verified against the signer's own certificates (and the system's roots,
# for a certificate issued by a public CA) before anything is published.
trusted="$scratch/trusted.pem"
cat "$scratch/certs.pem" > "$trusted"
if [ -r /etc/ssl/certs/ca-certificates.crt ]; then
    cat /etc/ssl/certs/ca-certificates.crt >> "$trusted"
fi
if ! osslsigncode verify -CAfile "$trusted" -in "$scratch/patch.exe" >"$scratch/verify.log" 2>&1; then
    cat "$scratch/verify.log" >&2
    fail "the signed file does not verify against the certificates in $SIGN_PFX and the system's roots (does the PFX hold the whole chain?); nothing was written to $RELEASE_DIR"
fi

(cd "$scratch" && sha256sum patch.exe > SHA256SUMS)
mv "$scratch/patch.exe" "$RELEASE_DIR/patch.exe"
mv "$scratch/SHA256SUMS" "$RELEASE_DIR/SHA256SUMS"
echo "sign: $RELEASE_DIR/patch.exe signed (SHA-256${SIGN_TIMESTAMP_URL:+, time-stamped}) by $subject and verified"
echo "sign: $RELEASE_DIR/SHA256SUMS: $(cat "$RELEASE_DIR/SHA256SUMS")"
