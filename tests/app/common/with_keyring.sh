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
printf 'kavrilo-test' | daemon --unlock --components=secrets
if [ "$mode" = locked ]; then
  # The items in the login keyring, then a daemon in its place that has not unlocked it.
  KV_KEYRING=seed "$@"
  daemon --replace --components=secrets
fi
KV_KEYRING=$mode "$@"
