#!/bin/busybox sh
# /init of the i386 VM's initramfs (see i386-vm.sh). The guest runs Debian's
# own kernel, which has the 32-bit compatibility mode the host lacks, over
# the host's root file system: read-only through 9p, with a tmpfs overlay so
# that /tmp, /root and the rest can be written. The project folder is
# mounted read-write at its own path, so the build folder, its Wine prefix
# and every path CMake recorded are the same as on the host.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

halt_vm() { sync; poweroff -f; sleep 60; }

arg() { tr ' ' '\n' </proc/cmdline | sed -n "s/^$1=//p"; }
project="$(arg vm.project)"
job="$(arg vm.job)"

# The modules, in the order i386-vm.sh wrote (each after those it needs).
for m in $(cat /lib/modules/order); do
    insmod "/lib/modules/$m.ko" || { echo "i386-vm: cannot load $m"; halt_vm; }
done

# Neither the host's root nor the project folder changes on the host while
# the guest runs, so both are cached (cache=loose; halt_vm's sync writes the
# guest's changes back). Uncached (cache=mmap), pages of an .exe that Wine
# maps from the project folder read as zeros.
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=524288,cache=loose hostroot /lower &&
mount -t tmpfs -o size=50% tmpfs /upper &&
mkdir -p /upper/data /upper/work &&
mount -t overlay overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work /newroot ||
    { echo "i386-vm: cannot mount the host's root file system"; halt_vm; }

mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
mount -t devtmpfs devtmpfs /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
for d in /dev/shm /tmp /run /var/tmp; do mount -t tmpfs tmpfs "/newroot$d"; done
chmod 1777 /newroot/tmp /newroot/var/tmp /newroot/dev/shm
# Last, so that a project under /tmp is not hidden by the guest's own /tmp.
mkdir -p "/newroot$project" &&
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=loose project "/newroot$project" ||
    { echo "i386-vm: cannot mount the project folder $project"; halt_vm; }

# The scratch disk, for what must not live on 9p or in tmpfs.
mkdir -p /newroot/mnt/prefixes &&
mount -t ext4 /dev/vda /newroot/mnt/prefixes ||
    { echo "i386-vm: cannot mount the scratch disk"; halt_vm; }

# For looking inside a run that hangs: a root shell on the second serial port.
if [ "$(arg vm.debug)" = 1 ]; then
    setsid chroot /newroot /bin/bash -i </dev/ttyS1 >/dev/ttyS1 2>&1 &
fi
chroot /newroot /bin/bash "$job" </dev/console >/dev/console 2>&1
halt_vm
