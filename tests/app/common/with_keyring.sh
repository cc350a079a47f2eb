#!/usr/bin/env bash
# Runs a program with gnome-keyring's Secret Service on the current (private) session bus, kept
# in a home folder of its own: unlocked, or with --locked a login keyring that is locked, so
# that reading from it asks for its password in a prompt that nobody answers. The program learns
# which through KV_KEYRING ("unlocked" or "locked"); with --locked it runs once before, with
# KV_KEYRING=seed on the unlocked keyring, to store what it will then read.
set -euo pipefail
mode=unlocked
if [ "${1:-}" = --locked ]; then
  mode=locked
  shift
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p -m 700 "$home/run"
daemon() {
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
    gnome-keyring-daemon "$@" >/dev/null
}
# The bus name's owner (a unique name), or nothing.
secrets_owner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets 2>/dev/null | tr -d ' ' || true
}
# The daemon owns its bus name a moment after it returned: a program that asked before would
# have the bus start another daemon (in the real home, whose keyring asks for a new password).
wait_for_secrets() {
  for _ in $(seq 200); do
    owner=$(secrets_owner)
    if [ -n "$owner" ] && [ "$owner" != "${1:-}" ]; then return 0; fi
    sleep 0.05
  done
  echo "with_keyring.sh: gnome-keyring-daemon took no bus name within 10 s" >&2
  return 1
}
printf 'kavrilo-test' | daemon --unlock --components=secrets
wait_for_secrets
if [ "$mode" = locked ]; then
  # The items in the login keyring, then a daemon in its place that has not unlocked it.
  KV_KEYRING=seed "$@"
  first=$(secrets_owner)
  daemon --replace --components=secrets
  wait_for_secrets "$first"
fi
KV_KEYRING=$mode "$@"
