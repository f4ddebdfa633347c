#!/bin/bash
# make-image.sh pack|copy FILE NOTICE
#
# Makes a boot image around a kernel (pack) or a ready stream (copy). The Makefile runs this, and
# sets O, OBJ, V, OUTPUTS, IMAGETOOL, CROSS_COMPILE, MIPS_LINK and LOADER_OBJECTS for it.
#
# Every step is done every time, so nothing can be stale. The work is done aside, and O ends up
# with all of the new outputs or with none: an old image left there would pass for the new one.
set -euo pipefail
how=$1 input=$2 notice=$3

run() {
    [[ $V != 1 ]] || { printf '%q ' "$@" && echo; }
    "$@"
}

size_of() { stat -Lc %s -- "$1"; }

link() {
    run $MIPS_LINK -c -g0 image/contents.S -o "$stage/contents.o" \
        -DNOTICE_FILE="\"$stage/notice.txt\"" -DSTREAM_FILE="\"$stage/payload.lzma\""
    run $MIPS_LINK -T "$OBJ/mips/image/loader.ld" $LOADER_OBJECTS "$stage/contents.o" \
        -o "$stage/loader.elf" -Xlinker -Map="$stage/loader.map"
    run ${CROSS_COMPILE}objcopy -O binary "$stage/loader.elf" "$stage/loader.bin"
}

# Sets at[NAME] to the value of each of the file's symbols.
declare -A at
read_symbols() {
    while read -r _ value _ _ _ _ _ name; do
        [[ -z $name ]] || at[$name]=0x$value
    done < <(${CROSS_COMPILE}readelf -sW "$1")
}

report() {
    row() { printf '  %-21s %s\n' "$@"; }
    echo "$O/boot.elf: $(size_of "$O/boot.elf") bytes"
    [[ $how == copy ]] || row kernel "$input_size bytes"
    row stream "$(size_of "$O/payload.lzma") bytes"
    row "code and strings" "$stream_offset bytes"
    read_symbols "$O/boot.elf"
    row KERNEL_LOAD_ADDR "${at[startup]}"
    read_symbols "$O/loader.elf"
    row LOADER_LINK_ADDR "${at[startup]}"
    for name in PAYLOAD_STREAM_START LOADER_IMAGE_END BSS_START BSS_END STACK_TOP; do
        row "$name" "${at[$name]}"
    done

    # The workspace grows with lc + lp. A properties byte that the loader rejects needs none.
    local properties=$(($(od -An -tu1 -N1 "$O/payload.lzma")))
    local lc=$((properties % 9)) lp=$((properties / 9 % 5))
    local workspace=$((properties < 225 ? 4 * (1846 + (768 << (lc + lp))) : 0))
    row "RAM must reach" "$(printf %#x $((at[STACK_TOP] + workspace)))"
}

clean_up() {
    rm -rf "$stage"
    [[ $finished == no ]] || return 0
    for name in $OUTPUTS; do
        # The input may be an earlier output, perhaps edited by hand.
        [[ $O/$name -ef $input || -d $O/$name ]] || rm -f "$O/$name"
    done
}

stage= finished=no
trap clean_up EXIT
trap '' XFSZ # a write past the file size limit is to fail with a message, like any other

if [[ -z $input ]]; then
    [[ $how == pack ]] && usage="make image KERNEL=file" || usage="make link STREAM=file"
    echo "error: no file given: $usage" >&2
    exit 1
fi
stage=$(mktemp -d "$OBJ/stage.XXXXXX")
run "$IMAGETOOL" notice "$notice" "$stage/notice.txt"

# A first link, around nothing, shows how much of the copy limit is left for the stream.
: > "$stage/payload.lzma"
link
stream_offset=$(size_of "$stage/loader.bin")

run "$IMAGETOOL" "$how" "$input" "$stage/payload.lzma" "$stream_offset"
input_size=$(size_of "$input")
link
run "$IMAGETOOL" wrap "$stage/loader.bin" "$stage/boot.elf"

# The map, too, is to be the same in any folder.
sed -i "s|$stage/||g; s|$OBJ/mips/||g" "$stage/loader.map"

mkdir -p "$O"
mv -f $(printf "$stage/%s " $OUTPUTS) "$O"
finished=yes
report
