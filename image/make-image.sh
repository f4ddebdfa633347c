#!/bin/bash
# make-image.sh pack|copy
#
# Makes a boot image with NOTICE around KERNEL (pack) or a ready STREAM (copy). The Makefile starts
# this as its own child, with those and its other settings in the environment.
#
# Every step is done every time, so nothing can be stale. The work is done aside, and O ends up
# with all of the new outputs or with none: an old image left there would pass for the new one.
set -euo pipefail

fail() {
    echo "error: $1" >&2
    exit 1
}

# make drops the white space at the start of NAME=value, so take the values as they were typed.
if [[ -r /proc/$PPID/cmdline ]]; then
    while IFS= read -rd '' word; do
        case $word in
        KERNEL=* | STREAM=* | NOTICE=*) printf -v "${word%%=*}" %s "${word#*=}" ;;
        esac
    done < "/proc/$PPID/cmdline"
fi

how=$1
case $how in
pack) input=$KERNEL usage="make image KERNEL=file" ;;
copy) input=$STREAM usage="make link STREAM=file" ;;
esac

run() {
    [[ $V != 1 ]] || { printf '%q ' "$@" && echo; }
    "$@"
}

# For tools whose own complaints would not say which output is lost.
run_for() {
    local complaint
    { complaint=$(run "${@:2}" 2>&1 >&3); } 3>&1 || fail "cannot make $O/$1: $complaint"
}

size_of() { wc -c < "$1"; }

link() {
    run_for loader.elf $MIPS_LINK -c -g0 image/contents.S -o "$stage/contents.o" \
        -DNOTICE_FILE="\"$stage/notice.txt\"" -DSTREAM_FILE="\"$stage/payload.lzma\""
    run_for loader.elf $MIPS_LINK -T "$OBJ/mips/image/loader.ld" $LOADER_OBJECTS \
        "$stage/contents.o" -o "$stage/loader.elf" -Xlinker -Map="$stage/loader.map"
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
    echo "$O/boot.elf: $(size_of "$O/boot.elf") bytes"
    [[ $how == copy ]] || row kernel "$(size_of "$input") bytes"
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
        # Never the input, which may be an earlier payload.lzma, edited by hand.
        [[ $O/$name -ef $input || -d $O/$name ]] || rm -f "$O/$name"
    done
}

stage= finished=no
trap clean_up EXIT
trap '' XFSZ # a write past the file size limit is to fail with a message, like any other

[[ -n $input ]] || fail "no file given: $usage"
for name in $OUTPUTS; do
    [[ ! $O/$name -ef $input || $how/$name == copy/payload.lzma ]] ||
        fail "$input: the output $O/$name would replace it"
done
stage=$(mktemp -d "$OBJ/stage.XXXXXX")
run "$IMAGETOOL" notice "$NOTICE" "$stage/notice.txt"

# A first link, around nothing, shows how much of the copy limit is left for the stream.
: > "$stage/payload.lzma"
link
stream_offset=$(size_of "$stage/loader.bin")

run "$IMAGETOOL" "$how" "$input" "$stage/payload.lzma" "$stream_offset"
link
run "$IMAGETOOL" wrap "$stage/loader.bin" "$stage/boot.elf"

# The map, too, is to be the same in any folder.
run_for loader.map sed -i "s|$stage/||g; s|$OBJ/mips/||g" "$stage/loader.map"

mkdir -p "$O"
mv -f $(printf "$stage/%s " $OUTPUTS) "$O"
finished=yes
report
