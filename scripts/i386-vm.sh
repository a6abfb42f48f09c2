#!/usr/bin/env bash
# Runs a command of this project inside a small QEMU virtual machine that can
# run 32-bit x86 programs, for hosts whose kernel cannot (some x86-64 virtual
# machines have no 32-bit compatibility mode: every i386 program, Wine's
# among them, fails with "Exec format error").
#   scripts/i386-vm.sh scripts/test.sh [args]
# The guest boots Debian's own kernel, fetched once with apt into
# <build>/i386-vm/, over this machine's root file system (see
# i386-vm-init.sh), so it runs the very Wine, Xvfb and tools installed here,
# on an emulated CPU (QEMU's TCG; no KVM is needed). It is several times
# slower than a native run, and nothing else differs: the same patch.exe, the
# same tests, the same build folder. The command's exit code is returned.
#   I386_VM_MEM   guest memory (default 6G)      I386_VM_CPUS  (default: nproc)
#   I386_VM_DEBUG_SOCKET=path   a root shell in the guest on that Unix socket
set -u
cd "$(dirname "$0")/.."
project="$PWD"
: "${BUILD_DIR:=build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$project/$BUILD_DIR" ;; esac
case "$BUILD_DIR" in
    "$project"/*) ;;
    *) echo "i386-vm: the build folder must lie inside $project" >&2; exit 1 ;;
esac
vm="$BUILD_DIR/i386-vm"
initrd_file="$vm/initrd.gz"
mkdir -p "$vm"

for tool in qemu-system-x86_64 busybox; do
    command -v "$tool" >/dev/null ||
        { echo "i386-vm: $tool is missing; run scripts/install-deps.sh as root" >&2; exit 1; }
done

# Debian's kernel: the current build of linux-image-amd64. Of its package
# only the kernel and the few modules the initramfs needs are kept, listed
# here in the order they load (each after those it needs).
MODULES="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
         netfs fscache 9pnet 9pnet_virtio 9p overlay
         virtio_blk crc16 mbcache jbd2 crc32c_generic ext4"
kernel="$(ls "$vm"/vmlinuz-* 2>/dev/null | head -n1)"
for m in $MODULES; do [ -f "$vm/modules/$m.ko" ] || kernel=""; done
if [ -z "$kernel" ]; then
    kernel_package() {
        LC_ALL=C apt-cache depends linux-image-amd64 2>/dev/null |
            sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1
    }
    pkg="$(kernel_package)"
    if [ -z "$pkg" ]; then
        apt-get update -qq >/dev/null 2>&1
        pkg="$(kernel_package)"
    fi
    [ -n "$pkg" ] || { echo "i386-vm: apt knows no linux-image-amd64" >&2; exit 1; }
    echo "i386-vm: fetching Debian's kernel ($pkg)"
    unpacked="$vm/unpacked"
    rm -rf "$unpacked" "$vm/modules" "$initrd_file" && mkdir -p "$unpacked/deb" "$vm/modules"
    (cd "$unpacked/deb" && LC_ALL=C apt-get download "$pkg" >/dev/null 2>&1) &&
        dpkg-deb -x "$unpacked"/deb/*.deb "$unpacked/tree" ||
        { echo "i386-vm: cannot fetch $pkg" >&2; rm -rf "$unpacked"; exit 1; }
    for m in $MODULES; do
        ko="$(find "$unpacked/tree/lib/modules" -name "$m.ko" | head -n1)"
        [ -n "$ko" ] || { echo "i386-vm: $pkg has no module $m" >&2; rm -rf "$unpacked"; exit 1; }
        cp "$ko" "$vm/modules/"
    done
    kernel="$vm/$(basename "$(ls "$unpacked"/tree/boot/vmlinuz-* | head -n1)")"
    cp "$unpacked"/tree/boot/vmlinuz-* "$kernel"
    rm -rf "$unpacked"
fi

# The initramfs: busybox, those modules, and /init.
if [ ! -f "$initrd_file" ] || [ scripts/i386-vm-init.sh -nt "$initrd_file" ] ||
   [ scripts/i386-vm.sh -nt "$initrd_file" ]; then
    tree="$vm/initrd"
    rm -rf "$tree" && mkdir -p "$tree"/{bin,lib/modules,proc,sys,dev,lower,upper,newroot}
    cp "$(command -v busybox)" "$tree/bin/busybox"
    cp scripts/i386-vm-init.sh "$tree/init"
    for m in $MODULES; do cp "$vm/modules/$m.ko" "$tree/lib/modules/"; done
    echo $MODULES >"$tree/lib/modules/order"
    (cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$initrd_file"
    rm -rf "$tree"
fi

# The job: the command, in this folder, with the variables the scripts read.
job="$vm/job.sh"
rc_file="$vm/job.rc"
rm -f "$rc_file"
{
    echo "cd $(printf %q "$project")"
    for v in PATH BUILD_DIR RELEASE_DIR BENCH_PAIRS BENCH_PROCESS_PAIRS BENCH_LARGE_PAIRS BENCH_PATCH_RUNS \
             WINEDEBUG TEST_WAIT_SCALE SWEEP_SUBSET; do
        [ -n "${!v+x}" ] && echo "export $v=$(printf %q "${!v}")"
    done
    # Everything runs about ten times slower on the emulated CPU: the tests'
    # bounds on waits (tests/support/wait_scale.h) and CTest's stretch to match.
    echo "export HOME=/root TERM=dumb I386_VM=1 TEST_WAIT_SCALE=\${TEST_WAIT_SCALE:-10}"
    # There the sweeps make their stratified subset (tests/support/sweep_subset.h).
    echo "export SWEEP_SUBSET=\${SWEEP_SUBSET:-1}"
    # Wine prefixes live on the guest's scratch disk (below), made afresh each
    # run: on the shared folder (9p) Wine's shell could not find a folder it
    # had just made there, which the folder browser's tests show, and tmpfs
    # keeps no extended attributes, where Wine keeps a folder's hidden bit.
    for p in wineprefix demo-prefix bench-prefix; do
        echo "mkdir -p /mnt/prefixes/$p \"\$BUILD_DIR/$p\" && mount --bind /mnt/prefixes/$p \"\$BUILD_DIR/$p\""
    done
    printf '%q ' "$@"; echo
    echo "echo \$? > $(printf %q "$rc_file")"
} >"$job"

# The scratch disk: a sparse ext4 image, removed after the run.
scratch="$vm/scratch.img"
rm -f "$scratch"
truncate -s 16G "$scratch" &&
    mkfs.ext4 -q -F -O ^has_journal -E root_owner=0:0 "$scratch" >/dev/null ||
    { echo "i386-vm: cannot make the scratch disk $scratch" >&2; exit 1; }
trap 'rm -f "$scratch"' EXIT

debug=()
if [ -n "${I386_VM_DEBUG_SOCKET:-}" ]; then
    debug=(-serial "unix:$I386_VM_DEBUG_SOCKET,server=on,wait=off")
fi
echo "i386-vm: running $* in an emulated x86 machine (QEMU, $(basename "$kernel"))"
# SMAP is left out of the CPU: QEMU 7.2's TCG faults on a 32-bit iret in
# user mode with it (the guest kernel oopses in every Wine process).
qemu-system-x86_64 -accel tcg,thread=multi -cpu max,-smap \
    -smp "${I386_VM_CPUS:-$(nproc)}" -m "${I386_VM_MEM:-6G}" \
    -kernel "$kernel" -initrd "$initrd_file" \
    -append "console=ttyS0 quiet loglevel=3 vm.project=$project vm.job=$job vm.debug=${I386_VM_DEBUG_SOCKET:+1}" \
    -display none -monitor none -serial stdio "${debug[@]}" -no-reboot \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -fsdev local,id=project,path="$project",security_model=none,multidevs=remap \
    -device virtio-9p-pci,fsdev=project,mount_tag=project \
    -drive file="$scratch",if=virtio,format=raw,cache=unsafe </dev/null | sed -u 's/\r$//'

[ -f "$rc_file" ] || { echo "i386-vm: the virtual machine stopped before the command ended" >&2; exit 1; }
exit "$(cat "$rc_file")"
