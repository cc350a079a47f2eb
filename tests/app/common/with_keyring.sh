#!/usr/bin/env bash
# Runs a program with gnome-keyring's Secret Service on the current (private) session bus, kept
# in a home folder of its own: unlocked, or with --locked a login keyring that is locked, so
# that reading from it asks for its password in a prompt that nobody answers, or with --no-default
# no keyring at all (a fresh account on a plain window manager: the first write to the default
# collection asks for a new keyring's password). The program learns which through KV_KEYRING
# ("unlocked", "locked" or "nodefault"); with --locked it runs once before, with KV_KEYRING=seed
# on the unlocked keyring, to store what it will then read.
set -euo pipefail
mode=unlocked
case "${1:-}" in
  --locked) mode=locked; shift ;;
  --no-default) mode=nodefault; shift ;;
esac
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p -m 700 "$home/run"
daemon() {
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
    gnome-keyring-daemon "$@" >/dev/null
}
# The unique bus name of the daemon that holds the Secret Service's name; empty while none does.
secrets_owner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetNameOwner \
    string:org.freedesktop.secrets 2>/dev/null | tr -d ' ' || true
}
# Waits (10 s at the most) until a daemon other than the one named holds the name: the daemon's
# command returns before it has taken it, and a program asking in between has the bus start
# another daemon, in the real home, whose keyring is not unlocked and whose prompt nobody answers.
await_secrets() {
  local before=$1 owner
  for _ in $(seq 1 1000); do
    owner=$(secrets_owner)
    if [ -n "$owner" ] && [ "$owner" != "$before" ]; then return 0; fi
    sleep 0.01
  done
  echo "with_keyring.sh: gnome-keyring-daemon did not take org.freedesktop.secrets" >&2
  return 1
}
if [ "$mode" = nodefault ]; then
  daemon --components=secrets
else
  printf 'kavrilo-test' | daemon --unlock --components=secrets
fi
await_secrets ""
if [ "$mode" = locked ]; then
  # The items in the login keyring, then a daemon in its place that has not unlocked it.
  KV_KEYRING=seed "$@"
  unlocked=$(secrets_owner)
  daemon --replace --components=secrets
  await_secrets "$unlocked"
fi
KV_KEYRING=$mode "$@"
