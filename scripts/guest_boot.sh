# Sourced by the scripts that start the test guest (scripts/guest_image.sh,
# tests/guest/run): one headless boot of the Debian guest under full-system
# emulation. The guest's PID 1 (/sbin/quillon-init, written by
# scripts/guest_image.sh) mounts the share, notes "booted" in it, runs the
# share's job.sh with its output in job.log and its exit code in job.rc, and
# powers off, which ends qemu.
#
#   guest_boot <image dir> <disk> <disk format> <share dir> <serial log> <seconds>
#
# Returns 0 when qemu ended by itself, 124 when it was stopped after
# <seconds>, else qemu's exit code.
# shellcheck shell=bash

# Software emulation (this machine has no KVM). SMAP stays off: with it every
# 32-bit Wine process dies on a guest kernel page fault at an iret. No network:
# the relay the tests use runs inside the guest.
guest_boot() {
  local image=$1 disk=$2 format=$3 share=$4 serial=$5 seconds=$6
  timeout --kill-after=10 "$seconds" qemu-system-x86_64 \
    -accel tcg,thread=multi -cpu max,smap=off -smp 2 -m "${QUILLON_GUEST_MEMORY:-3072}" \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/sbin/quillon-init quiet mitigations=off panic=1" \
    -drive "file=$disk,format=$format,if=virtio,cache=unsafe" \
    -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" \
    -nic none -display none -serial "file:$serial" -monitor none -no-reboot </dev/null
}
