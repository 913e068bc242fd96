#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quol need,
# only when one of them is missing.
set -euo pipefail

packages=(build-essential cmake qt6-base-dev libxcb1-dev qt6-image-formats-plugins libgtest-dev libgmock-dev libbenchmark-dev python3-pil)
# The photo formats' own decoders (JPEG, PNG, TIFF, GIF).
packages+=(libjpeg-dev libpng-dev libtiff-dev libgif-dev)
# ccache: rebuilds (and the builds of a fresh clone) reuse what was compiled before.
packages+=(ccache)
# oneTBB: the operators' bands of rows on every core.
packages+=(libtbb-dev)
# Qt's German texts for its own dialogs (file dialog, message box buttons).
packages+=(qt6-translations-l10n)
# The SDK: pkg-config for quol.pc, dpkg-dev for the Debian packages, file for dpkg-shlibdeps, Doxygen for the
# API reference, desktop-file-validate for the desktop entries.
packages+=(pkgconf dpkg-dev file doxygen desktop-file-utils)
# The Debian packages: debhelper builds them, help2man writes the manual pages,
# lintian checks them, man shows a page in the package test.
packages+=(debhelper help2man lintian man-db)
# A real X server with a window manager and input tools (xprop, xwininfo) for the tests with real input.
packages+=(xvfb openbox xdotool x11-utils)
# Headless Chromium and html5lib: the class report looked at in a real browser and parsed strictly.
packages+=(chromium python3-html5lib)
if [ "${QUOL_WITH_OPENCV:-1}" = 1 ]; then
  packages+=(libopencv-dev)
fi
# clang: the second compiler of the tests, the sanitizer suite and libFuzzer.
# Its sanitizer and fuzzer runtimes are a package of their own on Debian 12.
if [ "${QUOL_WITH_CLANG:-1}" = 1 ]; then
  packages+=(clang)
  clang_major=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\).*/\1/p' | head -n 1)
  if [ -n "$clang_major" ] && apt-cache show "libclang-rt-$clang_major-dev" >/dev/null 2>&1; then
    packages+=("libclang-rt-$clang_major-dev")
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please run as root or install sudo: missing packages ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
# Package lists fetched just now may name packages the first pass could not
# see (clang's runtimes): one more pass.
if [ -z "${QUOL_DEPS_AGAIN:-}" ]; then
  QUOL_DEPS_AGAIN=1 exec "$0"
fi
