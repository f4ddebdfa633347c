// Everything the boot says. The linker script places each string by its name.
#pragma once

inline constexpr char MSG_BANNER[] = "\n\nKestrum kernel loader for AR7XXX/AR9XXX\n";
extern const char MSG_NOTICE[]; // chosen for each image: see image/contents.S
inline constexpr char MSG_BAD_PROPERTIES[] = "Incorrect LZMA stream properties!\n";
inline constexpr char MSG_HALTED[] = "\nSystem halted!\n";
inline constexpr char MSG_DECOMPRESSING[] = "Decompressing kernel... ";
inline constexpr char MSG_DONE[] = "done!\n";
inline constexpr char MSG_FAILED[] = "failed, ";
inline constexpr char MSG_DATA_ERROR[] = "data error!\n";
inline constexpr char MSG_STARTING[] = "Starting kernel at %08x...\n\n";
