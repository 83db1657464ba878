/* A small Cortex-M0 program for the VM32 demo: a vector table, a reset
 * handler that copies .data from flash and clears .bss, and a main loop that
 * talks on USART1. It exists so that the tests flash what a real toolchain
 * makes (ELF, Intel HEX, S-records and raw binary of the same program), and
 * so that the virtual chip has a real program to run after Go.
 *
 * On the line it prints a banner and a tick counter, echoes what it
 * receives, and on '!' runs into an undefined instruction: the HardFault
 * handler then prints PC and LR, which a monitor with the ELF names. */
#include <stdint.h>

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;

int main(void);
void Reset_Handler(void);
void Default_Handler(void);
void HardFault_Handler(void);

/* USART1 as the virtual chip's machine has it. */
#define USART_SR (*(volatile uint32_t *)0x40011000)
#define USART_DR (*(volatile uint32_t *)0x40011004)
#define USART_CR1 (*(volatile uint32_t *)0x4001100C)
#define SR_RXNE (1u << 5)
#define SR_TXE (1u << 7)
#define CR1_UE (1u << 13)
#define CR1_TE (1u << 3)
#define CR1_RE (1u << 2)

/* Initialised data: lives in flash, copied to SRAM at reset. */
volatile uint32_t tick_period = 1000000;
static const char banner[] = "VM32 demo firmware 1.1: echoes what it receives, '!' faults\r\n";
/* Cleared at reset; no bytes in any file. */
volatile uint32_t ticks;
static uint32_t echoed;

__attribute__((section(".isr_vector"), used))
void (*const vector_table[16])(void) = {
    (void (*)(void))&_estack,
    Reset_Handler,
    Default_Handler, /* NMI */
    HardFault_Handler,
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

static void put(char c)
{
    while (!(USART_SR & SR_TXE)) {
    }
    USART_DR = (uint8_t)c;
}

static void print(const char *s)
{
    while (*s)
        put(*s++);
}

static void print_hex(uint32_t v)
{
    print("0x");
    for (int shift = 28; shift >= 0; shift -= 4)
        put("0123456789abcdef"[(v >> shift) & 15]);
}

static void print_decimal(uint32_t v)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        put(digits[--n]);
}

/* The exception frame's stacked LR and PC, from the stack that was in use. */
__attribute__((used)) void hard_fault_report(const uint32_t *frame)
{
    print("\r\nHardFault: PC=");
    print_hex(frame[6]);
    print(" LR=");
    print_hex(frame[5]);
    print("\r\n");
    for (;;) {
    }
}

__attribute__((naked)) void HardFault_Handler(void)
{
    __asm volatile("mrs r0, msp\n"
                   "ldr r1, =hard_fault_report\n"
                   "bx r1\n");
}

__attribute__((noinline)) static void crash(void)
{
    __asm volatile("udf #0");
}

int main(void)
{
    USART_CR1 = CR1_UE | CR1_TE | CR1_RE;
    print(banner);
    uint32_t spin = 0;
    for (;;) {
        if (USART_SR & SR_RXNE) {
            const char c = (char)USART_DR;
            if (c == '!')
                crash();
            put(c);
            ++echoed;
        }
        if (++spin >= tick_period) {
            spin = 0;
            ++ticks;
            print("tick ");
            print_decimal(ticks);
            print("\r\n");
        }
    }
}
