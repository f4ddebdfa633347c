// The end of every failure, once its message is out.
#pragma once

[[noreturn]] inline void loop_for_ever()
{
    // C++ lets the compiler assume that a loop without a side effect ends.
    for (;;)
        asm volatile("");
}
