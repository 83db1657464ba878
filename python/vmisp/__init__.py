"""VMISP from Python: flash, verify and read VM32 microcontrollers held in
their ROM bootloader.

    import vmisp
    with vmisp.open("/dev/ttyUSB0", "VM32C100") as chip:
        chip.write("app.hex", verify=True, progress=print)
        head = chip.read(0x08000000, 16)

Every call blocks until its job ends; a failure raises vmisp.Error, which
carries the stable code of vmisp-cli's --json output, what the failure met,
and what to do about it. Sessions on several threads run at once, each on
its own port. The package calls libvmisp (libvmisp.so.1, vmisp.dll) through
ctypes: no compiler is needed.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from typing import Callable, Dict, Optional, Union

__all__ = ["Error", "Session", "open", "version", "VERIFY", "SKIP_ERASE", "SKIP_UNCHANGED", "RUN"]

VERIFY, SKIP_ERASE, SKIP_UNCHANGED, RUN = 1, 2, 4, 8

ProgressCallback = Callable[[str, int, int, int], None]
LogCallback = Callable[[int, str], None]

_PROGRESS = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int64, ctypes.c_int64, ctypes.c_int64)
_LOG = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p)
_BYTES = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_ubyte), ctypes.c_size_t)
_INPUT_ERROR = 1


def _load() -> ctypes.CDLL:
    """libvmisp from VMISP_LIBRARY, beside this package, or the system's."""
    names = []
    if os.environ.get("VMISP_LIBRARY"):
        names.append(os.environ["VMISP_LIBRARY"])
    here = os.path.dirname(os.path.abspath(__file__))
    names += [os.path.join(here, "vmisp.dll"), os.path.join(here, "libvmisp.so.1"),
              # A Windows release: python\vmisp\ beside the programs and their vmisp.dll.
              os.path.join(here, "..", "..", "vmisp.dll")]
    found = ctypes.util.find_library("vmisp")
    names += [found] if found else []
    names += ["vmisp.dll"] if sys.platform == "win32" else ["libvmisp.so.1"]
    errors = []
    for name in names:
        if os.path.isabs(name) and not os.path.exists(name):
            continue
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            errors.append(f"{name}: {error}")
    raise ImportError("libvmisp not found (set VMISP_LIBRARY): " + "; ".join(errors))


_lib = _load()
_session_p = ctypes.c_void_p
_signatures = {
    "vmisp_version": (ctypes.c_char_p, []),
    "vmisp_code_name": (ctypes.c_char_p, [ctypes.c_int]),
    "vmisp_session_new": (_session_p, [ctypes.c_char_p]),
    "vmisp_session_free": (None, [_session_p]),
    "vmisp_set_progress": (None, [_session_p, _PROGRESS, ctypes.c_void_p]),
    "vmisp_set_log": (None, [_session_p, _LOG, ctypes.c_void_p]),
    "vmisp_open": (ctypes.c_int, [_session_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]),
    "vmisp_close": (None, [_session_p]),
    "vmisp_model": (ctypes.c_char_p, [_session_p]),
    "vmisp_chip_id": (ctypes.c_char_p, [_session_p]),
    "vmisp_bootloader_version": (ctypes.c_char_p, [_session_p]),
    "vmisp_flash_size": (ctypes.c_int64, [_session_p]),
    "vmisp_write": (ctypes.c_int, [_session_p, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint]),
    "vmisp_verify": (ctypes.c_int, [_session_p, ctypes.c_char_p, ctypes.c_uint32]),
    "vmisp_read": (ctypes.c_int, [_session_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_char_p]),
    "vmisp_erase": (ctypes.c_int, [_session_p, ctypes.c_uint32, ctypes.c_uint32]),
    "vmisp_go": (ctypes.c_int, [_session_p, ctypes.c_uint32]),
    "vmisp_read_options": (ctypes.c_int, [_session_p, ctypes.POINTER(ctypes.c_char_p)]),
    "vmisp_write_options": (ctypes.c_int, [_session_p, ctypes.c_char_p]),
    "vmisp_terminal": (ctypes.c_int, [_session_p, ctypes.c_int, _BYTES, ctypes.c_void_p]),
    "vmisp_terminal_send": (ctypes.c_int, [_session_p, ctypes.c_char_p, ctypes.c_size_t]),
    "vmisp_cancel": (None, [_session_p]),
    "vmisp_last_code": (ctypes.c_char_p, [_session_p]),
    "vmisp_last_kind": (ctypes.c_char_p, [_session_p]),
    "vmisp_last_message": (ctypes.c_char_p, [_session_p]),
    "vmisp_last_hint": (ctypes.c_char_p, [_session_p]),
}
for _name, (_result, _arguments) in _signatures.items():
    _function = getattr(_lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments


def version() -> str:
    """The library's version, as "1.0.1"."""
    return _lib.vmisp_version().decode()


def _text(value: Optional[bytes]) -> str:
    return value.decode("utf-8", "replace") if value else ""


class Error(Exception):
    """A failed call: code (the stable number of vmisp.h), name (its stable
    name, "verify_failed"), kind (what it met, "no_reply"), message and hint."""

    def __init__(self, code: int, name: str, kind: str, message: str, hint: str):
        super().__init__(message + (f" ({hint})" if hint else ""))
        self.code, self.name, self.kind, self.message, self.hint = code, name, kind, message, hint


class Session:
    """One chip over one link; see vmisp.open."""

    def __init__(self, lang: Optional[str] = None):
        self._handle = _lib.vmisp_session_new(lang.encode() if lang else None)
        if not self._handle:
            raise ValueError(f"no such language: {lang!r} (zh or en)")
        self._progress_fn = None
        self._log_fn = None

    def _check(self, code: int) -> None:
        if code != 0:
            raise Error(code, _text(_lib.vmisp_last_code(self._handle)), _text(_lib.vmisp_last_kind(self._handle)),
                        _text(_lib.vmisp_last_message(self._handle)), _text(_lib.vmisp_last_hint(self._handle)))

    def _with_progress(self, progress: Optional[ProgressCallback]) -> None:
        if progress is None:
            self._progress_fn = _PROGRESS()
        else:
            self._progress_fn = _PROGRESS(lambda _user, job, done, total, rate: progress(job.decode(), done, total, rate))
        _lib.vmisp_set_progress(self._handle, self._progress_fn, None)

    def on_log(self, log: Optional[LogCallback]) -> None:
        """log(level, text) for every line the jobs say (0 debug, 1 info, 2 warning)."""
        self._log_fn = _LOG() if log is None else _LOG(lambda _user, level, text: log(level, _text(text)))
        _lib.vmisp_set_log(self._handle, self._log_fn, None)

    def open(self, port: str, model: str, baud_rate: int = 115200) -> "Session":
        """Opens port (as vmisp-cli -p takes it) and identifies the chip."""
        self._check(_lib.vmisp_open(self._handle, port.encode(), model.encode(), baud_rate))
        return self

    def close(self) -> None:
        if self._handle:
            _lib.vmisp_close(self._handle)

    @property
    def model(self) -> str:
        return _text(_lib.vmisp_model(self._handle))

    @property
    def chip_id(self) -> str:
        return _text(_lib.vmisp_chip_id(self._handle))

    @property
    def bootloader_version(self) -> str:
        return _text(_lib.vmisp_bootloader_version(self._handle))

    @property
    def flash_size(self) -> int:
        return _lib.vmisp_flash_size(self._handle)

    def write(self, path: str, address: int = 0x08000000, verify: bool = False, skip_erase: bool = False,
              skip_unchanged: bool = False, run: bool = False,
              progress: Optional[ProgressCallback] = None) -> None:
        """Writes a firmware file (HEX, ELF, S-record; a BIN file at address).
        progress(job, done, total, bytes_per_second) follows each block."""
        flags = (VERIFY if verify else 0) | (SKIP_ERASE if skip_erase else 0) \
            | (SKIP_UNCHANGED if skip_unchanged else 0) | (RUN if run else 0)
        self._with_progress(progress)
        self._check(_lib.vmisp_write(self._handle, os.fsencode(path), address, flags))

    def verify(self, path: str, address: int = 0x08000000, progress: Optional[ProgressCallback] = None) -> None:
        """Compares the flash with a firmware file; raises Error (verify_failed) where it differs."""
        self._with_progress(progress)
        self._check(_lib.vmisp_verify(self._handle, os.fsencode(path), address))

    def read(self, address: int, size: int, progress: Optional[ProgressCallback] = None) -> bytes:
        """size bytes of memory from address."""
        buffer = ctypes.create_string_buffer(size)
        self._with_progress(progress)
        self._check(_lib.vmisp_read(self._handle, address, size, buffer))
        return buffer.raw

    def erase(self, address: int = 0, size: int = 0) -> None:
        """Erases the pages of the range; size 0 erases the whole flash."""
        self._check(_lib.vmisp_erase(self._handle, address, size))

    def go(self, address: int = 0x08000000) -> None:
        """Starts the program at address."""
        self._check(_lib.vmisp_go(self._handle, address))

    def options(self) -> Dict[str, str]:
        """The option bytes as field names and their values, as vmisp-cli ob show prints them."""
        text = ctypes.c_char_p()
        self._check(_lib.vmisp_read_options(self._handle, ctypes.byref(text)))
        fields: Dict[str, str] = {}
        for line in _text(text.value).splitlines():
            name, _, value = line.partition("=")
            fields[name] = value
        return fields

    def set_options(self, changes: Dict[str, Union[str, int]]) -> None:
        """Changes the named fields as vmisp-cli ob set does; every other field keeps its value.

        The chip resets itself after the write, which ends the connection:
        open the session again to go on. Raises Error (input_error) before any
        traffic for a field or value the model does not have.
        """
        text = ",".join("%s=%s" % (name, value) for name, value in changes.items())
        self._check(_lib.vmisp_write_options(self._handle, text.encode("utf-8")))

    def terminal(self, received: Callable[[bytes], None], baud_rate: int = 115200) -> None:
        """A serial terminal on the chip's port (after go(), the link the program talks on).

        What arrives goes to received(bytes) on this thread; send() from
        another thread sends. Returns at cancel(); raises Error when the port
        goes. The bootloader's connection ends with it: open again to go on.
        """

        def passed(_user, data, size):
            received(ctypes.string_at(data, size))

        callback = _BYTES(passed)
        self._check(_lib.vmisp_terminal(self._handle, baud_rate, callback, None))

    def send(self, data: bytes) -> None:
        """From another thread while terminal() runs: bytes for the port."""
        if _lib.vmisp_terminal_send(self._handle, bytes(data), len(data)) != 0:
            raise Error(_INPUT_ERROR, "input_error", "", "no terminal runs", "")

    def cancel(self) -> None:
        """From any thread: the running call raises Error (interrupted) at its next block."""
        _lib.vmisp_cancel(self._handle)

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *_exc) -> None:
        self.free()

    def free(self) -> None:
        """Closes the link and frees the session."""
        if self._handle:
            _lib.vmisp_session_free(self._handle)
            self._handle = None

    def __del__(self) -> None:
        self.free()


def open(port: str, model: str, baud_rate: int = 115200, lang: Optional[str] = None) -> Session:
    """A session on port with the chip identified: use it in a with block."""
    session = Session(lang)
    try:
        return session.open(port, model, baud_rate)
    except Exception:
        session.free()
        raise
