# Sourced by every script that runs the Windows build, on this machine and in
# the 32-bit guest (tests/guest/inside.sh): a private Xvfb display and a Wine
# prefix. Every Wine process of a prefix needs the display, and the display
# must exist before the prefix boots (a prefix booted without one cannot
# create windows later).
#
# The loader is $wine and the server $wineserver, for every script (the
# tool_run_helpers.sh functions run programs with $wine too). Lower case:
# they are the sourcing script's own variables, never exported.
#
#   wine_use_loader 64|32              the loader for programs of that width:
#                                      64 (the default) wine64; 32 Debian's
#                                      loader for 32-bit programs, which only
#                                      the guest can run (wine32:i386)
#   wine_start_display <work folder>   exports DISPLAY (a free display number)
#   wine_use_prefix <prefix folder>    exports WINEPREFIX and the quiet settings
#   wine_boot [--background]           wineboot --init; sets WINE_BOOT_PID in
#                                      the background, else waits and readies
#   wine_ready                         after a background boot, or for a
#                                      prefix booted before (the guest's):
#                                      keeps the server up, lets windows close
#                                      fast and gives the prefix Wine's Tahoma
#                                      and user folders of its own
#   wine_private_user_folders          replaces the prefix's links to the
#                                      Linux home (Documents, Desktop...)
#   wine_stop_session                  ends the server and the display
# shellcheck shell=bash

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
WINE_XVFB_PID=""
WINE_BOOT_PID=""

wine_use_loader() {
  case "$1" in
    64) wine=/usr/lib/wine/wine64 ;;
    32) wine=/usr/lib/wine/wine ;;
    *) echo "wine_use_loader: 64 or 32, not '$1'" >&2; return 1 ;;
  esac
}

wine_start_display() {
  local work=$1
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  WINE_XVFB_PID=$!
  exec 3>&-
  local _
  # Up to 30 s: the emulated guest starts it slowly.
  for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start: $(tail -3 "$work/xvfb.log")" >&2; return 1; }
  export DISPLAY=":$(head -1 "$work/display")"
}

wine_use_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

wine_boot() {
  if [ "${1:-}" = "--background" ]; then
    ("$wine" wineboot --init </dev/null && "$wineserver" -w) >"$WINEPREFIX.boot.log" 2>&1 &
    WINE_BOOT_PID=$!
  else
    "$wine" wineboot --init </dev/null >"$WINEPREFIX.boot.log" 2>&1
    wine_ready
  fi
}

wine_ready() {
  if [ -n "$WINE_BOOT_PID" ]; then
    wait "$WINE_BOOT_PID" || return 1
    WINE_BOOT_PID=""
  fi
  # A server that is already persistent answers -p with a failure.
  "$wineserver" -p >/dev/null 2>&1 || true
  # Without a window manager Wine's managed windows wait seconds on every close.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # The window's dialog font is Tahoma. Debian's Wine 8 does not read its own
  # fonts (fonts-wine, /usr/share/wine/fonts) and would fall back to another
  # face; in the prefix's font folder it finds them.
  cp -u /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
    "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
  wine_private_user_folders
}

# Wine links a prefix's Documents, Desktop and the like to the Linux home (or
# to the home itself). The tool saves a support package into Documents after
# a failed send: with folders of the prefix's own, nothing a test runs ever
# lands in the home of the machine running it.
wine_private_user_folders() {
  local users="$WINEPREFIX/drive_c/users/$(id -un)" name
  for name in Desktop Documents Downloads Music Pictures Videos Templates; do
    if [ -L "$users/$name" ]; then
      rm -f "$users/$name" && mkdir -p "$users/$name"
    fi
  done
}

wine_stop_session() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k >/dev/null 2>&1 || true
  fi
  if [ -n "$WINE_XVFB_PID" ]; then
    kill "$WINE_XVFB_PID" >/dev/null 2>&1 || true
  fi
  return 0
}
