/*
 * Runs big-endian MIPS code in Unicorn and ends each run with one Outcome. run and run_kernel both
 * go through emulate, which starts the engine; control then comes back through the hooks, to step
 * before an instruction and to access for its load or store. step sets pc and clears addressed,
 * access fills addressed, and the exception hook reads both for its report. Whatever finds a
 * reason to end calls stop, which keeps the first one. The loader is held to the cache books and
 * denied the kernel's extra registers; in_kernel lifts both.
 */
#include "board/board.h"

#include "boot/memory_map.h"

#include <random>
#include <stdexcept>
#include <utility>

namespace
{

// The SoC's registers. Besides the UART there is only what Linux's early console needs.
constexpr uint32_t DEVICES = 0x18000000;
// Physical 0x18000000 to 0x180fffff, so it takes in the UART at 0xb8020000, which is physical
// 0x18020000, and the two registers below.
constexpr uint32_t DEVICES_SIZE = 0x100000;
constexpr uint32_t GPIO_FUNCTION = 0xb8040028; // where it turns the UART's pins on
constexpr uint32_t REVISION = 0xb8060090;
constexpr uint32_t REVISION_AR9132 = 0xb1;

void check(uc_err error)
{
    if (error != UC_ERR_OK)
        throw std::runtime_error(std::string("Unicorn: ") + uc_strerror(error));
}

// The general registers follow UC_MIPS_REG_0 in order, so A0, which is 4, becomes UC_MIPS_REG_0 +
// 4. HI and LO, 32 and 33 here, have to be mapped by name.
int unicorn_register(uint32_t reg)
{
    if (reg == HI || reg == LO)
        return reg == HI ? UC_MIPS_REG_HI : UC_MIPS_REG_LO;
    return UC_MIPS_REG_0 + static_cast<int>(reg);
}

// Unicorn has numbers of its own for them, not those of the Cause register.
std::string exception_name(uint32_t number)
{
    switch (number) {
    case 12:
    case 13:
        return "address error";
    case 17:
        return "system call";
    case 18:
        return "breakpoint";
    case 19:
        return "coprocessor unusable";
    case 20:
        return "reserved instruction";
    case 21:
        return "overflow";
    case 22:
        return "trap";
    case 26:
    case 27:
        return "TLB miss";
    default:
        return "the emulator's number " + std::to_string(number);
    }
}

} // namespace

Board::Board()
{
    uc_engine *engine;
    check(uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &engine));
    // From here on cpu owns the engine, so a check that throws below still closes it.
    cpu.reset(engine);
    check(uc_ctl_set_cpu_model(engine, UC_CPU_MIPS32_24KC));
    // Unicorn works directly on ram's bytes, so both see each other's stores at once. As ram is
    // declared before cpu, it is destroyed after the engine that uses it.
    check(uc_mem_map_ptr(engine, 0, Ram::SIZE, UC_PROT_ALL, ram.bytes(KSEG0, Ram::SIZE).data()));
    add_hooks();

    // The default seed gives every board the same junk. Register 0 is left out because it is fixed
    // at zero.
    std::mt19937 junk;
    for (uint32_t reg = AT; reg < REGISTER_COUNT; reg++)
        set(reg, junk());
}

uint32_t Board::get(uint32_t reg) const
{
    uint32_t value = 0;
    check(uc_reg_read(cpu.get(), unicorn_register(reg), &value));
    return value;
}

void Board::set(uint32_t reg, uint32_t value)
{
    check(uc_reg_write(cpu.get(), unicorn_register(reg), &value));
}

void Board::add_hooks()
{
    const auto hook = [this](int events, auto *callback) {
        uc_hook handle;
        check(uc_hook_add(cpu.get(), &handle, events, reinterpret_cast<void *>(callback), this,
                          /*everywhere*/ 1, 0));
    };
    const auto code = [](uc_engine *, uint64_t address, uint32_t, Board *board) {
        board->step(address);
    };
    const auto data = [](uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t value,
                         Board *board) {
        board->access({uint32_t(address), uint32_t(size), type == UC_MEM_WRITE}, value);
    };
    const auto unmapped = [](uc_engine *, uc_mem_type type, uint64_t address, int, int64_t,
                             Board *board) {
        const char *kind = type == UC_MEM_READ_UNMAPPED    ? "load from"
                           : type == UC_MEM_WRITE_UNMAPPED ? "store to"
                                                           : "fetch from";
        board->stop_at_stray_access(address, kind);
        // False means that the fault was not repaired, so Unicorn gives up with an error;
        // emulate's own stop then finds the outcome already set.
        return false;
    };
    const auto exception = [](uc_engine *, uint32_t number, Board *board) {
        // An instruction that made no data access, such as a breakpoint, is reported at pc
        // instead.
        const std::string operand = board->addressed ? " on " + hex(*board->addressed) : "";
        board->stop(End::exception, board->addressed.value_or(board->pc),
                    "exception (" + exception_name(number) + ")" + operand);
    };
    hook(UC_HOOK_CODE, +code);
    hook(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, +data);
    hook(UC_HOOK_MEM_INVALID, +unmapped);
    hook(UC_HOOK_INTR, +exception);

    // The devices act in the data hook, which comes first and, unlike these, sees the window used.
    const auto read = [](uc_engine *, uint64_t, unsigned, void *board) -> uint64_t {
        return static_cast<Board *>(board)->device_word;
    };
    const auto write = [](uc_engine *, uint64_t, unsigned, uint64_t, void *) {};
    check(uc_mmio_map(cpu.get(), DEVICES, DEVICES_SIZE, read, this, write, this));
}

Outcome Board::run(uint32_t entry)
{
    in_kernel = false;
    return emulate(entry);
}

Outcome Board::run_kernel()
{
    // Registers, RAM and UART stay as the loader left them. With this set, step no longer takes a
    // return to KERNEL_LOAD_ADDR for the end of the run.
    in_kernel = true;
    return emulate(KERNEL_LOAD_ADDR);
}

Outcome Board::emulate(uint32_t entry)
{
    outcome.reset();
    instructions = 0;
    looping = false;
    pc = entry;

    // The end address is not a multiple of 4 and so is never reached. The zeros set no limit of
    // time or count; step enforces the budget.
    const uc_err error = uc_emu_start(cpu.get(), entry, /*until*/ UINT32_MAX, 0, 0);
    // If a hook has called stop, neither call below changes its outcome. Without one, a normal
    // return means that the processor went to sleep by itself. Either way the outcome is set
    // before it is dereferenced.
    if (error == UC_ERR_OK)
        stop(End::halted, pc, "halted, waiting for an interrupt");
    else
        stop(End::exception, pc, uc_strerror(error));
    return *outcome;
}

// The first reason stands: the emulator may run on for an instruction or two before it stops.
void Board::stop(End end, uint32_t address, const std::string &text)
{
    if (!outcome)
        outcome = {end, address, text + ", pc " + hex(pc)};
    uc_emu_stop(cpu.get());
}

void Board::stop_at_stray_access(uint32_t address, const char *kind)
{
    // A real kernel soon wants more than this board has, which is nobody's mistake.
    stop(End::stray_access, address,
         in_kernel ? "reached " + hex(address) + ", a device or memory that this board lacks"
                   : std::string("stray ") + kind + " " + hex(address));
}

void Board::step(uint32_t address)
{
    if (outcome)
        return (void)uc_emu_stop(cpu.get());
    pc = address;
    addressed.reset();
    // This has to come before ram.word, which throws for such an address.
    if (!Ram::holds(pc) || pc % 4 != 0)
        return stop_at_stray_access(pc, "fetch from");

    // The count lets a loader start at KERNEL_LOAD_ADDR itself: its first instruction is not an
    // entry to the kernel.
    if (!in_kernel && pc == KERNEL_LOAD_ADDR && instructions > 0) {
        // Walks the whole region, 0x17a0000 bytes or 774144 lines, whatever the kernel's size. A
        // bad line sets the outcome, which ends the loop and makes the stop after it change
        // nothing.
        for (uint32_t line = pc; line < LOADER_LINK_ADDR && !outcome; line += Caches::LINE_SIZE)
            check_coherent(line, "entered a kernel with");
        return stop(End::kernel_entered, pc, "entered the kernel");
    }
    // Tested before counting, so exactly budget instructions are let through.
    if (instructions == budget)
        return stop(End::budget_spent, pc,
                    "still running after " + std::to_string(budget) + " instructions");
    instructions++;

    const Instruction instruction{pc, ram.word(pc)};
    if (on_instruction)
        on_instruction(instruction);

    if (!in_kernel) {
        check_coherent(pc, "executed");
        if (instruction.is_cache()) {
            // The offset is signed: 0xffe0 is -32, and with 0x80060020 in rs the target is
            // 0x80060000.
            const uint32_t target = get(instruction.rs()) + instruction.offset();
            // The books have one entry for each line of RAM, so another address would index past
            // their end.
            if (!Ram::holds(target))
                return stop_at_stray_access(target, "cache operation on");
            caches.operate(instruction.rt(), physical(target));
        }
    }
    // On the second time round, so that the delay slot has had its chance to go wrong.
    if (instruction.branches_to_itself() && std::exchange(looping, true))
        stop(End::halted, pc, "halted in a loop");
}

void Board::check_coherent(uint32_t address, const char *occasion)
{
    const Caches::Line state = caches.state(physical(address));
    if (state == Caches::Line::coherent)
        return;
    // Reports the start of the line: 0x8180002c gives 0x81800020.
    const uint32_t line = address - address % Caches::LINE_SIZE;
    stop(End::incoherent, line,
         std::string(occasion) + " the line at " + hex(line) +
             (state == Caches::Line::dirty ? " dirty in the data cache"
                                           : " stale in the instruction cache"));
}

void Board::access(const Access &access, uint32_t value)
{
    // After a stop the emulator may still run a little, and that must not send a byte or change
    // the cache books.
    if (outcome)
        return;
    addressed = access.address;
    if (on_access)
        on_access(access);

    if (!Ram::holds(access.address))
        access_device(access, value);
    else if (access.is_store)
        caches.store(physical(access.address));
}

void Board::access_device(const Access &access, uint32_t value)
{
    const auto [address, size, is_store] = access;
    const uint32_t word_address = address - address % 4;

    // Rounding down catches narrow accesses to any byte of a register, so a byte load at
    // 0xb8020017 counts as one of LINE_STATUS. The comparisons use full addresses, so the same
    // register through the cached window is a stray access, as is a load from HOLDING_REGISTER.
    if (size != 4 && (word_address == Uart::HOLDING_REGISTER || word_address == Uart::LINE_STATUS))
        stop(End::uart_misuse, address,
             std::to_string(8 * size) + "-bit access to the UART at " + hex(address));
    else if (address == Uart::LINE_STATUS && !is_store)
        device_word = uart.read_status();
    else if (address == Uart::HOLDING_REGISTER && is_store && uart.busy())
        stop(End::uart_misuse, address, "store to the UART while it is busy");
    else if (address == Uart::HOLDING_REGISTER && is_store)
        uart.send(value);
    else if (in_kernel && address == REVISION)
        device_word = REVISION_AR9132;
    else if (in_kernel && address == GPIO_FUNCTION)
        device_word = 0;
    else
        stop_at_stray_access(address, is_store ? "store to" : "load from");
}
