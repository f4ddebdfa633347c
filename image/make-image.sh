#!/bin/bash
# make-image.sh image|link FOLDER
#
# Makes a boot image around a kernel (image) or a ready stream (link). From the environment:
#   KERNEL, STREAM, NOTICE, CROSS_COMPILE, V   the user's settings: see `make help`
#   KESTRUM_OUTPUTS                            the names of the files to leave in FOLDER
#   KESTRUM_OBJ, KESTRUM_TOOLS                 the folders of the objects and of imagetool
#   KESTRUM_LINK, KESTRUM_LOADER               the link command; the linker script, then the objects
#
# Every step is done every time, so nothing can be stale. The work is done aside, and FOLDER ends
# up with all of the new outputs or with none: an old image left there would pass for the new one.
set -euo pipefail

fail() {
    echo "error: $1" >&2
    exit 1
}

case $1 in
image) how=pack input=$KERNEL usage="make image KERNEL=file" ;;
link) how=copy input=$STREAM usage="make link STREAM=file" ;;
esac
out=$2 imagetool=$KESTRUM_TOOLS/imagetool

run() {
    [[ $V != 1 ]] || { printf '%q ' "$@" && echo; }
    "$@"
}

# For tools whose own complaints would not say which output is lost.
run_for() {
    local complaint
    { complaint=$(run "${@:2}" 2>&1 >&3); } 3>&1 || fail "cannot make $out/$1: $complaint"
}

size_of() { wc -c < "$1"; }

link() {
    run_for loader.elf $KESTRUM_LINK -c -g0 image/contents.S -o "$stage/contents.o" \
        -DNOTICE_FILE="\"$stage/notice.txt\"" -DSTREAM_FILE="\"$stage/payload.lzma\""
    run_for loader.elf $KESTRUM_LINK -T $KESTRUM_LOADER "$stage/contents.o" \
        -o "$stage/loader.elf" -Xlinker -Map="$stage/loader.map"
    run_for loader.bin ${CROSS_COMPILE}objcopy -O binary "$stage/loader.elf" "$stage/loader.bin"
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
    echo "$out/boot.elf: $(size_of "$out/boot.elf") bytes"
    [[ $how == copy ]] || row kernel "$(size_of "$input") bytes"
    row stream "$(size_of "$out/payload.lzma") bytes"
    row "code and strings" "$stream_offset bytes"
    read_symbols "$out/boot.elf"
    row KERNEL_LOAD_ADDR "${at[startup]}"
    read_symbols "$out/loader.elf"
    row LOADER_LINK_ADDR "${at[startup]}"
    for name in PAYLOAD_STREAM_START LOADER_IMAGE_END BSS_START BSS_END STACK_TOP; do
        row "$name" "${at[$name]}"
    done

    # The workspace grows with lc + lp. A properties byte that the loader rejects needs none.
    local properties=$(($(od -An -tu1 -N1 "$out/payload.lzma")))
    local lc=$((properties % 9)) lp=$((properties / 9 % 5))
    local workspace=$((properties < 225 ? 4 * (1846 + (768 << (lc + lp))) : 0))
    row "RAM must reach" "$(printf %#x $((at[STACK_TOP] + workspace)))"
}

clean_up() {
    rm -rf "$stage"
    [[ $finished == no ]] || return 0
    for name in $KESTRUM_OUTPUTS; do
        # Never a given file, which may be an earlier payload.lzma, edited by hand.
        local file=$out/$name
        [[ $file -ef $KERNEL || $file -ef $STREAM || -d $file ]] || rm -f "$file"
    done
}

stage= finished=no
trap clean_up EXIT
trap '' XFSZ # a write past the file size limit is to fail with a message, like any other

[[ -n $input ]] || fail "no file given: $usage"
[[ -z $KERNEL || -z $STREAM ]] || fail "KERNEL and STREAM are both given: leave one out, or empty"
for name in $KESTRUM_OUTPUTS; do
    [[ ! $out/$name -ef $input || $how/$name == copy/payload.lzma ]] ||
        fail "$input: the output $out/$name would replace it"
done
stage=$(mktemp -d "$KESTRUM_OBJ/stage.XXXXXX")
run "$imagetool" notice "$NOTICE" "$stage/notice.txt"

# A first link, around nothing, shows how much of the copy limit is left for the stream.
: > "$stage/payload.lzma"
link
stream_offset=$(size_of "$stage/loader.bin")

run "$imagetool" "$how" "$input" "$stage/payload.lzma" "$stream_offset"
link
run "$imagetool" wrap "$stage/loader.bin" "$stage/boot.elf"

# The map, too, is to be the same in any folder.
run_for loader.map sed -i "s|$stage/||g; s|$KESTRUM_OBJ/mips/||g" "$stage/loader.map"

mkdir -p "$out"
mv -f $(printf "$stage/%s " $KESTRUM_OUTPUTS) "$out"
finished=yes
report
