#!/bin/bash
# build-kernel.sh OUTPUT
#
# Builds a big-endian ath79 Linux from Debian's source package, as a payload like those in the
# field: raw, with an uncompressed initramfs inside and a device tree at its very end.
set -euo pipefail
output=$(realpath -m "$1")
dtb=qca/ar9132_tl_wr1043nd_v1.dtb

# Not below OUTPUT: the kernel's build refuses a path with a space in it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nothing of our own make may reach the kernel's, which knows O and V as well.
kernel_make() {
    env -i PATH="$PATH" KBUILD_BUILD_USER=kestrum KBUILD_BUILD_HOST=test \
        KBUILD_BUILD_TIMESTAMP='Thu Jan  1 00:00:00 UTC 1970' \
        make --silent -j"$(nproc)" ARCH=mips CROSS_COMPILE="$CROSS_COMPILE" "$@"
}

cd "$work"
tar -xf /usr/src/linux-source-6.1.tar.xz --strip-components=1

# Real MIPS binaries, so that the payload packs as a real one does and outgrows the dictionary.
{
    echo "dir /lib 755 0 0"
    find /usr/mips-linux-gnu/lib -type f -name '*.so.*' -printf 'file /lib/%f %p 755 0 0\n' | sort
} > initramfs.list

kernel_make ath79_defconfig
kernel_make mod2yesconfig
scripts/config --enable EARLY_PRINTK \
    --disable MIPS_NO_APPENDED_DTB --enable MIPS_RAW_APPENDED_DTB \
    --set-str INITRAMFS_SOURCE initramfs.list --enable INITRAMFS_COMPRESSION_NONE
kernel_make olddefconfig
kernel_make vmlinux.bin "$dtb"

cat arch/mips/boot/vmlinux.bin "arch/mips/boot/dts/$dtb" > "$output.part"
mv "$output.part" "$output"
