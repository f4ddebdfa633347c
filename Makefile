override define HELP
make run                  boot KERNEL=file, STREAM=file or else a demo on the emulated board
make image KERNEL=file    make a boot image from a raw kernel
make link STREAM=file     make one around an LZMA stream, taken as it is
make                      compile the loader and the host tools; with KERNEL or STREAM, the image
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

# ---- Settings ----

# An enclosing make hands down every variable that it was given. So all but these settings are
# defined with `override`, or are named KESTRUM_... because the scripts and the tests use them too.
O := build
V := 0
CXX ?= g++
CROSS_COMPILE ?= mips-linux-gnu-
NOTICE ?= Self-decompressing LZMA boot image

# The command that makes the image from what was given, if anything was: even an empty name counts.
override GIVEN := $(filter-out undefined,$(origin KERNEL) $(origin STREAM))
override GIVEN_IMAGE := $(if $(GIVEN),$(if $(value STREAM),link,image))

# These are data: make must never expand them, and they reach the script without passing a shell.
override KERNEL := $(value KERNEL)
override STREAM := $(value STREAM)
override NOTICE := $(value NOTICE)

# O is part of every target's name and goes unquoted to the shell. The brackets make a second word
# of a space even at either end of it.
override SPECIAL := \# $$ % : ; = \ ' " ` * ? [ ( ) { & | < > ~
override O_FAULTS := $(if $(value O),,empty) $(word 2,[$(value O)]) $(filter -%,$(value O)) \
    $(foreach c,$(SPECIAL),$(findstring $c,$(value O)))
ifneq ($(strip $(O_FAULTS)),)
$(error O must name a folder, with no space, no leading - and none of $(SPECIAL))
endif

# The image's five files go directly in O. All else goes in two folders whose names are ours alone,
# so that `make clean` is safe anywhere.
KESTRUM_OUTPUTS := payload.lzma loader.elf loader.map loader.bin boot.elf
KESTRUM_OBJ := $(O)/kestrum-obj
override OBJ := $(KESTRUM_OBJ)
override DEMO := $(O)/kestrum-demo
override DEMO_KERNEL := $(OBJ)/mips/demo/hello.bin
KESTRUM_LINUX := $(OBJ)/linux.bin
KESTRUM_TOOLS := $(OBJ)/host

# Asked for a file or folder that it has no rule for, such as an old boot.elf, make would succeed.
override COMMANDS := all run image link test test-linux bench lint format setup clean help
.PHONY: $(COMMANDS) FORCE
$(foreach goal,$(filter-out $(COMMANDS) $(OBJ)/%,$(MAKECMDGOALS)),\
    $(error $(goal) is not a command: type "make image KERNEL=file", or see "make help"))

ifeq ($(V),1)
override step = @mkdir -p $(@D)
else
override step = @mkdir -p $(@D); printf '  %-8s%s\n' $1 $@
.SILENT:
endif

# Ends a compiler's command. The list of headers is written aside, since half of one (from a full
# disk) would stop every later make.
override TRACKED_OUTPUT = -o $@ -MD -MP -MT $@ -MF $@.tmp && mv $@.tmp $@.d

# ---- For the target ----

override WARNINGS := -Wall -Wextra -Werror
override LZMA_SDK := /usr/include/lzma

# These cores have no FPU, and nothing sets up gp. A jump table would be read-only data, of which
# the loader has its strings alone.
override MIPS_ABI := -EB -march=mips32r2 -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0
override MIPS_FLAGS := $(MIPS_ABI) -mtune=24kc -ffreestanding -fno-stack-protector \
    -fno-asynchronous-unwind-tables -fno-jump-tables -fno-tree-switch-conversion \
    -ffunction-sections -fdata-sections \
    -nostdinc -iwithprefix include -I. -Iboot/libc -isystem $(LZMA_SDK) -D_LZMA_PROB32 \
    -g -fdebug-prefix-map="$$PWD"=. $(WARNINGS) -Wa,--fatal-warnings
override MIPS_CC := $(CROSS_COMPILE)gcc $(MIPS_FLAGS)
override MIPS_CXX := $(CROSS_COMPILE)g++ $(MIPS_FLAGS) -std=c++20 -Os -fno-exceptions -fno-rtti
KESTRUM_LINK := $(CROSS_COMPILE)gcc $(MIPS_ABI) -nostdlib -static -no-pie \
    -Wl,--gc-sections,--build-id=none,--fatal-warnings

override objects = $(patsubst %,$(OBJ)/$1/%.o,$(basename $(sort $(wildcard $2))))

override CONSOLE_OBJECTS := $(call objects,mips,console/*.cpp)
KESTRUM_LOADER := $(OBJ)/mips/image/loader.ld \
    $(call objects,mips,boot/*.S boot/*.cpp boot/libc/*.cpp) $(CONSOLE_OBJECTS) \
    $(OBJ)/mips/LzmaDec.o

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
	$(KESTRUM_LINK) -T $^ -o $(@:.bin=.elf)
	$(CROSS_COMPILE)objcopy -O binary $(@:.bin=.elf) $@

# ---- For the host: plain in host/, and under the sanitizers in checked/ ----

override HOST_CXX := $(CXX) -std=c++20 -I. $(WARNINGS) -Wno-missing-field-initializers
override host_FLAGS := -O2 -g
override checked_FLAGS := -O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=all

override BOARD_SOURCES := $(filter-out board/main.cpp,$(wildcard board/*.cpp)) image/file.cpp
override SUPPORT := $(BOARD_SOURCES) tests/support/*.cpp
override TEST_LIBRARIES := -lunicorn -lgtest_main -lgtest

# $(call program,flavour,name,sources,libraries)
override define program
$(OBJ)/$1/$2: $(call objects,$1,$3)
	$$(call step,LD)
	$(HOST_CXX) $($1_FLAGS) $$^ $4 -o $$@
endef

override define flavour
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
$(OBJ)/settings: export KESTRUM_SETTINGS := $(CURDIR) $(OBJ) $(MIPS_CXX) $(HOST_CXX)
$(OBJ)/settings: FORCE | setup
	@mkdir -p $(@D)
	@[ $@ -nt Makefile ] && [ "$$(cat $@)" = "$$KESTRUM_SETTINGS" ] || \
	    printf '%s\n' "$$KESTRUM_SETTINGS" > $@

-include $(shell find $(OBJ) -name '*.d' 2> /dev/null)

# ---- Commands ----

export KERNEL STREAM NOTICE V CROSS_COMPILE
export KESTRUM_OUTPUTS KESTRUM_OBJ KESTRUM_LINUX KESTRUM_TOOLS KESTRUM_LINK KESTRUM_LOADER

.DEFAULT_GOAL := all
all: $(KESTRUM_LOADER) $(KESTRUM_TOOLS)/imagetool $(KESTRUM_TOOLS)/emulator $(GIVEN_IMAGE)

image link: $(KESTRUM_LOADER) $(KESTRUM_TOOLS)/imagetool
	image/make-image.sh $@ $(O)

ifdef GIVEN_IMAGE
run: all
	$(KESTRUM_TOOLS)/emulator $(O)/boot.elf
else
run: all $(DEMO_KERNEL)
	@echo "Booting the demo kernel, since neither KERNEL nor STREAM is given."
	KERNEL=$(DEMO_KERNEL) image/make-image.sh image $(DEMO)
	$(KESTRUM_TOOLS)/emulator $(DEMO)/boot.elf
endif

test: $(addprefix $(OBJ)/checked/,test imagetool emulator) $(KESTRUM_LOADER) $(DEMO_KERNEL)
	KESTRUM_TOOLS=$(OBJ)/checked tests/run.sh $<

test-linux bench: %: $(OBJ)/host/% $(KESTRUM_LOADER) $(KESTRUM_TOOLS)/imagetool $(KESTRUM_LINUX)
	$<

$(KESTRUM_LINUX): tests/linux/build-kernel.sh | setup
	$(call step,KBUILD)
	$< $@

override CXX_FILES = $(shell find board boot console demo image tests -name '*.cpp' -o -name '*.h')

lint: setup
	clang-format --dry-run --Werror $(CXX_FILES)

format: setup
	clang-format -i $(CXX_FILES)

setup:
	scripts/setup.sh base
	$(if $(filter test-linux bench,$(MAKECMDGOALS)),scripts/setup.sh linux)

clean:
	rm -rf $(OBJ) $(DEMO)
	rm -f $(addprefix $(O)/,$(KESTRUM_OUTPUTS))

help:
	@: $(info $(HELP))
