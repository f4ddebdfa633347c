define HELP
make run [KERNEL=file]    make a boot image and boot it on the emulated board
make image KERNEL=file    make a boot image from a raw kernel
make link STREAM=file     make one around an LZMA stream, taken as it is
make                      compile the loader and the host tools
make test                 run the tests (GTEST_FILTER=pattern picks some)
make test-linux           build a real Linux, which takes minutes, and boot it
make bench                measure what that boot costs
make lint                 check the formatting; "make format" mends it
make setup                install missing Debian packages, as any build does first
make clean                remove what the build made

NOTICE=text               the second line that the loader prints
O=dir                     where the outputs go (default: build)
CROSS_COMPILE=prefix      the MIPS toolchain (default: mips-linux-gnu-)
V=1                       show the commands
endef

MAKEFLAGS += --no-builtin-rules
.DELETE_ON_ERROR:
.PHONY: all loader run image link test test-linux bench lint format setup setup-linux clean help

# ---- Settings ----

O := build
V := 0
CROSS_COMPILE ?= mips-linux-gnu-
NOTICE ?= Self-decompressing LZMA boot image
LZMA_SDK := /usr/include/lzma

# O is part of every target's name, where these mean something to make or to the shell.
SPECIAL := \# $$ % : ; = \ ' " ` * ? [ ( ) { & | < > ~
O_SPECIAL := $(strip $(foreach c,$(SPECIAL),$(findstring $c,$(value O))) $(filter -%,$(value O)))
ifneq ($(words $(value O))$(O_SPECIAL),1)
$(error O must name a folder, with no space, no leading - and none of $(SPECIAL))
endif

# The image's five files go directly in O. All else goes in OBJ, whose name is ours alone, so that
# `make clean` is safe in any folder.
OBJ := $(O)/kestrum-obj
OUTPUTS := payload.lzma loader.elf loader.map loader.bin boot.elf
DEMO_KERNEL := $(OBJ)/mips/demo/hello.bin
LINUX := $(OBJ)/linux.bin
IMAGETOOL := $(OBJ)/host/imagetool
BOARD := $(OBJ)/host/emulator

# Only `make run` has a kernel to fall back on.
ifeq ($(origin KERNEL) $(filter run,$(MAKECMDGOALS)),undefined run)
DEFAULT_KERNEL := $(DEMO_KERNEL)
endif

# KERNEL, STREAM and NOTICE are data: make must never expand them, and they reach the script through
# the environment, not through a shell.
override KERNEL := $(value KERNEL)$(DEFAULT_KERNEL)
override STREAM := $(value STREAM)
override NOTICE := $(value NOTICE)
export KERNEL STREAM NOTICE
MAKEOVERRIDES :=

ifeq ($(V),1)
step = @mkdir -p $(@D)
else
step = @mkdir -p $(@D); printf '  %-8s%s\n' $1 $(patsubst $(OBJ:./%=%)/%,%,$@)
.SILENT:
endif

# Ends a compiler's command. The list of headers is written aside, since half of one (from a full
# disk) would stop every later make.
TRACKED_OUTPUT = -o $@ -MD -MP -MT $@ -MF $@.tmp && mv $@.tmp $@.d

all: loader $(IMAGETOOL) $(BOARD)

# ---- For the target ----

WARNINGS := -Wall -Wextra -Werror

# These cores have no FPU, and nothing sets up gp. A jump table would be read-only data, of which
# the loader has its strings alone.
MIPS_ABI := -EB -march=mips32r2 -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0
MIPS_FLAGS := $(MIPS_ABI) -mtune=24kc -ffreestanding -fno-stack-protector \
    -fno-asynchronous-unwind-tables -fno-jump-tables -fno-tree-switch-conversion \
    -ffunction-sections -fdata-sections \
    -nostdinc -iwithprefix include -I. -Iboot/libc -isystem $(LZMA_SDK) -D_LZMA_PROB32 \
    -g -fdebug-prefix-map="$$PWD"=. $(WARNINGS) -Wa,--fatal-warnings
MIPS_CC := $(CROSS_COMPILE)gcc $(MIPS_FLAGS)
MIPS_CXX := $(CROSS_COMPILE)g++ $(MIPS_FLAGS) -std=c++20 -Os -fno-exceptions -fno-rtti
MIPS_LINK := $(CROSS_COMPILE)gcc $(MIPS_ABI) -nostdlib -static -no-pie \
    -Wl,--gc-sections,--build-id=none,--fatal-warnings

objects = $(patsubst %,$(OBJ)/$1/%.o,$(basename $(sort $(wildcard $2))))

CONSOLE_OBJECTS := $(call objects,mips,console/*.cpp)
LOADER_OBJECTS := $(call objects,mips,boot/*.S boot/*.cpp boot/libc/*.cpp) $(CONSOLE_OBJECTS) \
    $(OBJ)/mips/LzmaDec.o

loader: $(LOADER_OBJECTS) $(OBJ)/mips/image/loader.ld

$(OBJ)/mips/%.o: %.cpp $(OBJ)/settings
	$(call step,CXX)
	$(MIPS_CXX) -c $< $(TRACKED_OUTPUT)

$(OBJ)/mips/%.o: %.S $(OBJ)/settings
	$(call step,AS)
	$(MIPS_CC) -c $< $(TRACKED_OUTPUT)

# The boot's time is spent here, so this alone is compiled for speed. Its source is no prerequisite
# because it may not be installed yet; from then on the dependency file tracks it.
$(OBJ)/mips/LzmaDec.o: $(OBJ)/settings
	$(call step,CC)
	$(MIPS_CC) -O2 -c $(LZMA_SDK)/LzmaDec.c $(TRACKED_OUTPUT)

$(OBJ)/mips/%.ld: %.ld $(OBJ)/settings
	$(call step,CPP)
	$(CROSS_COMPILE)gcc -E -P -x c -undef -nostdinc -I. $< $(TRACKED_OUTPUT)

$(DEMO_KERNEL): $(OBJ)/mips/demo/hello.ld $(OBJ)/mips/demo/hello.o $(CONSOLE_OBJECTS)
	$(call step,LD)
	$(MIPS_LINK) -T $^ -o $(@:.bin=.elf)
	$(CROSS_COMPILE)objcopy -O binary $(@:.bin=.elf) $@

# ---- For the host: plain in host/, and under the sanitizers in checked/ ----

HOST_CXX := $(CXX) -std=c++20 -I. $(WARNINGS) -Wno-missing-field-initializers
host_FLAGS := -O2 -g
checked_FLAGS := -O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=all

BOARD_SOURCES := $(filter-out board/main.cpp,$(wildcard board/*.cpp)) image/file.cpp
SUPPORT := $(BOARD_SOURCES) tests/support/*.cpp
TEST_LIBRARIES := -lunicorn -lgtest_main -lgtest

# $(call program,flavour,name,sources,libraries)
define program
$(OBJ)/$1/$2: $(call objects,$1,$3)
	$$(call step,LD)
	$(HOST_CXX) $($1_FLAGS) $$^ $4 -o $$@
endef

define flavour
$(OBJ)/$1/%.o: %.cpp $(OBJ)/settings
	$$(call step,HOSTCXX)
	$(HOST_CXX) $($1_FLAGS) -c $$< $$(TRACKED_OUTPUT)
$(call program,$1,imagetool,image/*.cpp,-llzma)
$(call program,$1,emulator,$(BOARD_SOURCES) board/main.cpp,-lunicorn)
endef

$(eval $(call flavour,host))
$(eval $(call flavour,checked))
$(eval $(call program,checked,test,$(SUPPORT) tests/*.cpp,$(TEST_LIBRARIES)))
$(eval $(call program,host,test-linux,$(SUPPORT) tests/linux/linux_test.cpp,$(TEST_LIBRARIES)))
$(eval $(call program,host,bench,$(SUPPORT) tests/linux/bench.cpp,-lunicorn))

# ---- Never stale ----

# Everything compiled depends on this file, which is rewritten only when the commands change, or
# the folders that the dependency files are spelled in.
$(OBJ)/settings: export SETTINGS := $(CURDIR) $(OBJ) $(MIPS_CXX) $(HOST_CXX)
$(OBJ)/settings: setup
	@mkdir -p $(@D)
	@[ $@ -nt Makefile ] && [ "$$(cat $@)" = "$$SETTINGS" ] || printf '%s\n' "$$SETTINGS" > $@

-include $(shell find $(OBJ) -name '*.d' 2> /dev/null)

# ---- Commands ----

# For the scripts and the tests.
export O OBJ V OUTPUTS CROSS_COMPILE MIPS_LINK LOADER_OBJECTS IMAGETOOL BOARD LINUX

image: loader $(IMAGETOOL) $(DEFAULT_KERNEL)
	exec image/make-image.sh pack

link: loader $(IMAGETOOL)
	exec image/make-image.sh copy

run: $(BOARD) image
	$(BOARD) $(O)/boot.elf

test: $(addprefix $(OBJ)/checked/,test imagetool emulator) loader $(DEMO_KERNEL)
	IMAGETOOL=$(OBJ)/checked/imagetool BOARD=$(OBJ)/checked/emulator tests/run.sh $<

test-linux bench: %: $(OBJ)/host/% loader $(IMAGETOOL) $(LINUX)
	$<

$(LINUX): tests/linux/build-kernel.sh | setup-linux
	$(call step,KBUILD)
	$< $@

CXX_FILES = $(shell find board boot console demo image tests -name '*.cpp' -o -name '*.h')

lint: setup
	clang-format --dry-run --Werror $(CXX_FILES)

format: setup
	clang-format -i $(CXX_FILES)

setup:
	scripts/setup.sh base

setup-linux: setup
	scripts/setup.sh linux

clean:
	rm -rf $(OBJ)
	rm -f $(addprefix $(O)/,$(OUTPUTS))

help: export HELP := $(HELP)
help:
	@echo "$$HELP"
