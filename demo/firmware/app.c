/* A small Cortex-M0 program for the VM32 demo: a vector table, a reset
 * handler that copies .data from flash and clears .bss, and a main loop. It
 * exists so that the tests flash what a real toolchain makes: ELF, Intel
 * HEX, S-records and raw binary of the same program. */
#include <stdint.h>

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;

int main(void);
void Reset_Handler(void);
void Default_Handler(void);

/* Initialised data: lives in flash, copied to SRAM at reset. */
volatile uint32_t blink_period = 250000;
static const char banner[] = "VM32 demo firmware";
volatile const char *volatile banner_seen;
/* Cleared at reset; no bytes in any file. */
volatile uint32_t ticks;
static uint32_t scratch[64];

__attribute__((section(".isr_vector"), used))
void (*const vector_table[16])(void) = {
    (void (*)(void))&_estack,
    Reset_Handler,
    Default_Handler, /* NMI */
    Default_Handler, /* HardFault */
    0, 0, 0, 0, 0, 0, 0,
    Default_Handler, /* SVCall */
    0, 0,
    Default_Handler, /* PendSV */
    Default_Handler, /* SysTick */
};

void Reset_Handler(void)
{
    uint32_t *from = &_sidata;
    for (uint32_t *to = &_sdata; to < &_edata;)
        *to++ = *from++;
    for (uint32_t *to = &_sbss; to < &_ebss;)
        *to++ = 0;
    main();
    for (;;) {
    }
}

void Default_Handler(void)
{
    for (;;) {
    }
}

int main(void)
{
    banner_seen = banner;
    for (;;) {
        for (uint32_t i = 0; i < blink_period; ++i)
            scratch[i & 63] += i;
        ++ticks;
    }
}
