#!/bin/bash
# setup.sh base|linux
#
# Installs those Debian packages of a group that are missing. If none is, it touches nothing.
set -euo pipefail

case ${1-} in
base)
    packages=(
        g++-mips-linux-gnu # the cross compiler and its binutils
        lzma-dev           # the decoder's source, compiled into the loader
        g++                # the host tools
        liblzma-dev        # the encoder
        libunicorn-dev     # the emulated board's processor
        libgtest-dev       # the tests
        xz-utils           # a second opinion on the streams
        clang-format       # make lint
    ) ;;
linux)
    packages=(
        linux-source-6.1         # a real kernel to boot
        bc bison flex libssl-dev # what its build needs
    ) ;;
*)
    echo "usage: $0 base|linux" >&2
    exit 2 ;;
esac

if ! command -v dpkg-query > /dev/null; then
    echo "This is not Debian. Assuming that it has the likes of: ${packages[*]}"
    exit 0
fi

installed=$(dpkg-query -Wf '[${Package} ${db:Status-Status}]' "${packages[@]}" 2> /dev/null || true)
missing=()
for package in "${packages[@]}"; do
    [[ $installed == *"[$package installed]"* ]] || missing+=("$package")
done
((${#missing[@]} > 0)) || exit 0

echo "Installing missing packages: ${missing[*]}"
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -qq)
(($(id -u) == 0)) || apt_get=(sudo "${apt_get[@]}")
"${apt_get[@]}" update
"${apt_get[@]}" install --no-install-recommends "${missing[@]}"
