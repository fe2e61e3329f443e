#!/usr/bin/env bash
# The guest that runs the shipped 32-bit build: Debian 12 amd64 (its kernel
# runs 32-bit programs; this machine's does not) with 32-bit Wine, Xvfb, the
# relay's Python and the zip peers, and a Wine prefix already booted inside
# it. Built once per machine into a cache folder outside the clone, keyed by
# a hash of this recipe (this script, scripts/guest_boot.sh and the host's
# apt sources), and rebuilt when the key changes. Built in a temporary
# folder and renamed into place at the end, so a folder under its key is
# always a whole image. Needs root (debootstrap, chroot) and the network.
#
# Usage: scripts/guest_image.sh          builds when missing; prints the folder
#        scripts/guest_image.sh --where  prints the folder only
# The folder holds disk.img (raw ext4, the root file system), vmlinuz,
# initrd.img and build.log (with each part's time).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${QUILLON_GUEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillon-guest}

apt_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && echo "$f"
  done
  return 0
}
# shellcheck disable=SC2046
key=$(cat "$here/guest_image.sh" "$here/guest_boot.sh" $(apt_sources) | sha256sum | cut -c1-16)
image="$cache/$key"
if [ "${1:-}" = "--where" ]; then
  echo "$image"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || { echo "guest image: needs root (debootstrap, chroot)" >&2; exit 1; }
mkdir -p "$cache"
# One build at a time per machine; a second caller waits and reuses it.
exec 9>"$cache/.lock"
flock 9
if [ -f "$image/ready" ]; then
  echo "$image"
  exit 0
fi

# What a build that was stopped half-way left behind.
for stale in "$cache"/.build-*; do
  [ -d "$stale" ] && ! grep -q " $stale/" /proc/mounts && rm -rf --one-file-system "$stale"
done
work=$(mktemp -d "$cache/.build-$key.XXXXXX")
root="$work/root"
log="$work/build.log"
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
  # Never follow a mount that is still there into the host's /dev or /proc.
  if ! grep -q " $work/" /proc/mounts; then rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT
started=$(date +%s)
part_start=$started
part() { # name: prints the time since the last part
  local now
  now=$(date +%s)
  echo "guest image: $1 $((now - part_start)) s" | tee -a "$log" >&2
  part_start=$now
}
fail() {
  echo "guest image: $*" >&2
  tail -40 "$log" >&2
  exit 1
}

# The first Debian mirror of the host's apt sources.
mirror=$(cat $(apt_sources) | awk '
  /^URIs:/ && !m { m = $2 }
  /^deb / && !m { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { m = $i; break } }
  END { print m }')
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
echo "guest image: building $image from $mirror" >&2

debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" >>"$log" 2>&1 ||
  fail "debootstrap failed"
part debootstrap

rm -f "$root"/etc/apt/sources.list
for f in $(apt_sources); do
  mkdir -p "$root$(dirname "$f")"
  cp "$f" "$root$f"
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$root/$m"
  mounted=("$root/$m" "${mounted[@]}")
done
# Wine's X11 driver loads the X extension libraries at run time (they are
# only recommended): without the i386 ones a 32-bit program gets no window.
packages=(
  initramfs-tools kmod udev iproute2 procps tzdata
  wine wine32:i386 wine64 libwine:i386 fonts-wine xvfb xauth xdotool imagemagick
  libxrender1 libxi6 libxrandr2 libxcursor1 libxfixes3 libxinerama1 libxcomposite1 libxxf86vm1
  libxrender1:i386 libxi6:i386 libxrandr2:i386 libxcursor1:i386 libxfixes3:i386
  libxinerama1:i386 libxcomposite1:i386 libxxf86vm1:i386
  python3 python3-aiosmtpd unzip p7zip-full openssl
)
# A post-install step of an i386 package may fail with "Exec format error"
# on a host without 32-bit support; the guest's kernel runs it fine.
chroot "$root" /bin/sh -c "dpkg --add-architecture i386 && apt-get update -qq" >>"$log" 2>&1 ||
  fail "apt-get update in the guest tree failed"
# The kernel last, alone: its initramfs is then made once (made before the
# other packages, their hooks make it again: minutes under load).
for batch in "${packages[*]}" linux-image-amd64; do
  # shellcheck disable=SC2086
  chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends $batch >>"$log" 2>&1 ||
    echo "guest image: apt-get reported errors (see build.log); checking what is there" >&2
done
chroot "$root" apt-get clean
for m in "${mounted[@]}"; do umount "$m"; done
mounted=()
rm -f "$root/usr/sbin/policy-rc.d"
for needed in /usr/lib/wine/wine /usr/lib/wine/wine64 /usr/bin/Xvfb /usr/bin/xdotool \
              /usr/bin/import /usr/bin/7z /usr/bin/unzip /usr/sbin/ip \
              /usr/lib/i386-linux-gnu/libXrandr.so.2 /usr/lib/i386-linux-gnu/libXrender.so.1; do
  [ -e "$root$needed" ] || fail "the guest tree lacks $needed"
done
chroot "$root" /usr/bin/python3 -c 'import aiosmtpd' >>"$log" 2>&1 || fail "no aiosmtpd in the guest"
part packages

cp -L "$root/vmlinuz" "$work/vmlinuz"
cp -L "$root/initrd.img" "$work/initrd.img"
cat >"$root/sbin/quillon-init" <<'INIT'
#!/bin/sh
# PID 1 of the test guest: mounts what programs need, runs the share's job
# and powers off (qemu then ends).
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
modprobe 9pnet_virtio
modprobe 9p
mkdir -p /share
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 share /share; then
  ip link set lo up
  date -u +%s >/share/booted
  (cd /root && /bin/sh /share/job.sh) >/share/job.log 2>&1
  echo $? >/share/job.rc
else
  echo "quillon-init: the share could not be mounted" >/dev/console
fi
sync
mount -o remount,ro / 2>/dev/null
echo o >/proc/sysrq-trigger
sleep 60
INIT
chmod +x "$root/sbin/quillon-init"
truncate -s 8G "$work/disk.img"
mkfs.ext4 -q -F -L quillon-guest -d "$root" "$work/disk.img" >>"$log" 2>&1 || fail "mkfs.ext4 failed"
rm -rf --one-file-system "$root"
part "disk image"

# The Wine prefix, booted inside the guest once (about 5 minutes under
# emulation), so each test run starts from a ready prefix.
share="$work/share"
mkdir -p "$share"
cat >"$share/job.sh" <<'JOB'
set -x
Xvfb :1 -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
# A 64-bit prefix, as on the Windows most users have: the 32-bit program
# then meets WOW64's registry view and file-system redirection.
export DISPLAY=:1 WINEPREFIX=/root/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
sleep 2
/usr/lib/wine/wine64 wineboot --init </dev/null
/usr/lib/wine/wineserver -w
test -f /root/prefix/system.reg && test -d "/root/prefix/drive_c/Program Files (x86)" &&
  echo ok >/share/prefix-ok
JOB
# shellcheck source=scripts/guest_boot.sh
. "$here/guest_boot.sh"
rc=0
guest_boot "$work" "$work/disk.img" raw "$share" "$work/serial-prefix.log" 1800 || rc=$?
cat "$share/job.log" >>"$log" 2>/dev/null || true
[ -f "$share/booted" ] || fail "the guest did not boot (qemu $rc; serial log: $(tail -5 "$work/serial-prefix.log"))"
[ "$rc" -ne 124 ] || fail "the guest's wineboot did not end within 30 minutes"
[ -f "$share/prefix-ok" ] || fail "wineboot in the guest left no prefix"
rm -rf "$share"
part "wine prefix"

echo "guest image: total $(($(date +%s) - started)) s" | tee -a "$log" >&2
touch "$work/ready"
mv -T "$work" "$image"
echo "$image"
