/* VMISP as a library: flash, verify and read VM32 microcontrollers held in
 * their ROM bootloader, from a program of your own.
 *
 * One session is one chip over one link. Each call blocks on the calling
 * thread until its job ends and returns VMISP_OK or one of the codes below,
 * the same as the "code" of vmisp-cli's --json output. Several sessions may
 * run on several threads at once, each on its own port; one session serves
 * one call at a time (vmisp_cancel and vmisp_terminal_send excepted).
 * Strings are UTF-8. Callbacks
 * run on the thread of the call that causes them.
 *
 * The names, codes and signatures here only ever grow: a program built
 * against this header runs with every later libvmisp.so.1 / vmisp.dll.
 */
#ifndef VMISP_H
#define VMISP_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(VMISP_BUILDING)
#    define VMISP_API __declspec(dllexport)
#  else
#    define VMISP_API __declspec(dllimport)
#  endif
#else
#  define VMISP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The stable codes. */
enum vmisp_code {
    VMISP_OK = 0,
    VMISP_INPUT_ERROR = 1,         /* an argument was refused before anything was sent */
    VMISP_INTERRUPTED = 2,         /* vmisp_cancel ended the job at a block boundary */
    VMISP_RUN_ENDED = 3,
    VMISP_PERMISSION_DENIED = 4,   /* no permission to open the port or USB device */
    VMISP_PORT_BUSY = 5,           /* another program holds the port */
    VMISP_PORT_OPEN_FAILED = 6,
    VMISP_USB_NOT_FOUND = 7,
    VMISP_USB_OPEN_FAILED = 8,
    VMISP_CONTROL_LINES_FAILED = 9,
    VMISP_HANDSHAKE_FAILED = 10,   /* the chip did not answer the synchronisation */
    VMISP_OUT_OF_STEP = 11,
    VMISP_LINK_LOST = 12,
    VMISP_MODEL_MISMATCH = 13,
    VMISP_READ_PROTECTED = 14,
    VMISP_OUT_OF_RANGE = 15,
    VMISP_VERIFY_FAILED = 16,      /* the flash differs from the image */
    VMISP_TIMEOUT = 17,
    VMISP_LATE_REPLY = 18,
    VMISP_OPTION_READBACK_FAILED = 19,
    VMISP_GO_UNANSWERED = 20,
    VMISP_CHIP_REFUSED = 21,
    VMISP_JOB_FAILED = 22,
    VMISP_FILE_UNREADABLE = 23     /* the firmware file is missing, unreadable or invalid */
};

/* Flags of vmisp_write. */
enum vmisp_write_flag {
    VMISP_VERIFY = 1,         /* read the flash back and compare it with the image */
    VMISP_SKIP_ERASE = 2,     /* write without erasing first */
    VMISP_SKIP_UNCHANGED = 4, /* leave pages that already hold the image alone */
    VMISP_RUN = 8             /* Go to the image's start afterwards */
};

enum vmisp_log_level { VMISP_LOG_DEBUG = 0, VMISP_LOG_INFO = 1, VMISP_LOG_WARNING = 2 };

typedef struct vmisp_session vmisp_session;

/* job is "connect", "write", "verify", "read", "erase", "go" or "options";
 * done and total count the bytes of the job's passes. */
typedef void (*vmisp_progress_fn)(void *user, const char *job, int64_t done, int64_t total,
                                  int64_t bytes_per_second);
typedef void (*vmisp_log_fn)(void *user, int level, const char *text);

/* The library's version, "1.0.1". */
VMISP_API const char *vmisp_version(void);
/* The code's stable name ("verify_failed"), "" for VMISP_OK, NULL for no code. */
VMISP_API const char *vmisp_code_name(int code);

/* A new session; NULL when out of memory. lang is "zh" or "en" for its
 * messages and hints, or NULL for the system's language. */
VMISP_API vmisp_session *vmisp_session_new(const char *lang);
/* Closes the link and frees the session. */
VMISP_API void vmisp_session_free(vmisp_session *session);
VMISP_API void vmisp_set_progress(vmisp_session *session, vmisp_progress_fn fn, void *user);
VMISP_API void vmisp_set_log(vmisp_session *session, vmisp_log_fn fn, void *user);

/* Opens the port and identifies the chip: port is what vmisp-cli -p takes
 * (/dev/ttyUSB0, COM5, socket://host:port, rfc2217://host:port, usb:1-4,
 * or "usb" for the model's USB bootloader); model a catalogue name
 * ("VM32C100"); baud_rate 0 for 115200. */
VMISP_API int vmisp_open(vmisp_session *session, const char *port, const char *model, int baud_rate);
VMISP_API void vmisp_close(vmisp_session *session);

/* After a successful open: the model, the chip's id ("0x0410"), its
 * bootloader version ("3.1") and its flash size in bytes. */
VMISP_API const char *vmisp_model(vmisp_session *session);
VMISP_API const char *vmisp_chip_id(vmisp_session *session);
VMISP_API const char *vmisp_bootloader_version(vmisp_session *session);
VMISP_API int64_t vmisp_flash_size(vmisp_session *session);

/* Writes a firmware file (HEX, ELF, S-record; a BIN file at address, which
 * the other formats ignore) with vmisp_write_flag flags. */
VMISP_API int vmisp_write(vmisp_session *session, const char *path, uint32_t address, unsigned flags);
/* Compares the flash with a firmware file; writes nothing. */
VMISP_API int vmisp_verify(vmisp_session *session, const char *path, uint32_t address);
/* Reads size bytes from address into buffer, which holds at least size bytes. */
VMISP_API int vmisp_read(vmisp_session *session, uint32_t address, uint32_t size, unsigned char *buffer);
/* Erases the pages of the range; size 0 erases the whole flash. */
VMISP_API int vmisp_erase(vmisp_session *session, uint32_t address, uint32_t size);
/* Starts the program at address. */
VMISP_API int vmisp_go(vmisp_session *session, uint32_t address);

/* The option bytes of the open chip as NAME=VALUE lines, one per field in
 * the order vmisp-cli ob show prints them ("RDP=0xAA\n..."); *text is valid
 * until the session's next call. */
VMISP_API int vmisp_read_options(vmisp_session *session, const char **text);
/* Changes the named fields ("RDP=0xBB,nBOOT1=0": NAME=VALUE separated by
 * commas or new lines) as vmisp-cli ob set does; every other field keeps the
 * value read first. A name or value the model does not have is refused with
 * VMISP_INPUT_ERROR before any traffic. The chip resets itself after the
 * write, which ends the session's connection: open it again to go on. */
VMISP_API int vmisp_write_options(vmisp_session *session, const char *changes);

/* What a terminal received, as it comes; data is valid during the call only. */
typedef void (*vmisp_bytes_fn)(void *user, const unsigned char *data, size_t size);
/* A serial terminal on the open chip's port at baud_rate (0: 115200), 8N1
 * as programs use: after vmisp_go the link the program talks on, so no byte
 * it sends first is lost. What arrives goes to fn on the calling thread;
 * vmisp_terminal_send, from another thread, sends. Runs until vmisp_cancel
 * (VMISP_OK) or until the port goes. The chip's bootloader connection ends
 * with it: open the session again to go on. */
VMISP_API int vmisp_terminal(vmisp_session *session, int baud_rate, vmisp_bytes_fn fn, void *user);
/* From another thread while vmisp_terminal runs: queues size bytes for the
 * port (waits while much is queued). VMISP_INPUT_ERROR when no terminal runs. */
VMISP_API int vmisp_terminal_send(vmisp_session *session, const unsigned char *data, size_t size);

/* From any thread: the running call ends at its next block with
 * VMISP_INTERRUPTED. */
VMISP_API void vmisp_cancel(vmisp_session *session);

/* The latest call's failure: its code's name, what it met ("no_reply",
 * "verify", ...), its message and what to do about it; "" when it went well.
 * Valid until the session's next call. */
VMISP_API const char *vmisp_last_code(vmisp_session *session);
VMISP_API const char *vmisp_last_kind(vmisp_session *session);
VMISP_API const char *vmisp_last_message(vmisp_session *session);
VMISP_API const char *vmisp_last_hint(vmisp_session *session);

#ifdef __cplusplus
}
#endif

#endif
