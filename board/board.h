// An emulated board: Unicorn's 24Kc processor, RAM and a UART. It stands in for the hardware, and
// is stricter than hardware wherever a loader could be wrong and get away with it.
#pragma once

#include "board/caches.h"
#include "board/instruction.h"
#include "board/outcome.h"
#include "board/ram.h"
#include "board/uart.h"

#include <functional>
#include <memory>
#include <optional>
#include <unicorn/unicorn.h>

// The general registers have their numbers in the instruction set.
// clang-format off
enum Register : uint32_t {
    AT = 1, V0 = 2, A0 = 4, S0 = 16, S7 = 23, T9 = 25, K0, K1, GP, SP, FP, RA,
    HI, LO, REGISTER_COUNT
};
// clang-format on

struct Access {
    uint32_t address;
    uint32_t size;
    bool is_store;
};

class Board
{
public:
    Board();

    uint32_t get(uint32_t reg) const;
    void set(uint32_t reg, uint32_t value);

    // Runs a loader. Coming to KERNEL_LOAD_ADDR, other than by starting there, enters the kernel.
    Outcome run(uint32_t entry);

    // Goes on from there. A kernel looks after the caches in ways that the board does not follow.
    Outcome run_kernel();

    Ram ram;
    Uart uart;
    uint64_t budget = 5'000'000'000; // instructions in a run; ample for the largest kernel
    uint64_t instructions = 0;       // in the last run

    // Each is called just before the event.
    std::function<void(const Instruction &)> on_instruction;
    std::function<void(const Access &)> on_access;

private:
    void add_hooks();
    Outcome emulate(uint32_t entry);
    void step(uint32_t address);
    void access(const Access &access, uint32_t value);
    void access_device(const Access &access, uint32_t value);
    void check_coherent(uint32_t address, const char *occasion);
    void stop(End end, uint32_t address, const std::string &text);
    void stop_at_stray_access(uint32_t address, const char *kind);

    std::unique_ptr<uc_engine, decltype(&uc_close)> cpu{nullptr, uc_close};
    Caches caches{Ram::SIZE};
    bool in_kernel = false;
    bool looping = false;
    uint32_t pc = 0;
    uint32_t device_word = 0;          // what the device being read has answered
    std::optional<uint32_t> addressed; // by the instruction at pc
    std::optional<Outcome> outcome;
};
