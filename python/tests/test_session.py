"""The Python package against virtual chips: vm32sim on pseudo-terminals.
VMISP_LIBRARY names the libvmisp under test, VM32SIM the virtual chip and
VMISP_FIRMWARE the demo firmware folder (ctest sets all three)."""
import os
import sys
import subprocess
import tempfile
import threading
import time

import pytest

import vmisp

FIRMWARE = os.environ.get("VMISP_FIRMWARE", "demo/firmware")
FLASH = 0x08000000


@pytest.fixture
def chips():
    """chips(n): n virtual VM32C100 chips, each a port path; all stopped at the end."""
    started = []
    folder = tempfile.mkdtemp(prefix="vmisp-py-")

    def start(n=1, *options):
        ports = []
        for i in range(n):
            link = os.path.join(folder, f"chip{len(started)}")
            process = subprocess.Popen([os.environ["VM32SIM"], "--model", "VM32C100", "--link", link, *options],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            started.append(process)
            deadline = time.monotonic() + 30
            while not os.path.exists(link):
                assert time.monotonic() < deadline, "the virtual chip did not start"
                time.sleep(0.05)
            ports.append(link)
        return ports

    yield start
    for process in started:
        process.terminate()
        process.wait(30)


def image(name="app.bin"):
    with open(os.path.join(FIRMWARE, name), "rb") as f:
        return f.read()


def test_write_verify_read_byte_exact(chips):
    (port,) = chips()
    steps = []
    with vmisp.open(port, "VM32C100", lang="en") as chip:
        assert chip.model == "VM32C100" and chip.chip_id.startswith("0x") and chip.flash_size > 0
        chip.write(os.path.join(FIRMWARE, "app.hex"), verify=True, progress=lambda *step: steps.append(step))
        expected = image()
        assert chip.read(FLASH, len(expected)) == expected
        chip.verify(os.path.join(FIRMWARE, "app.elf"))
    jobs = {step[0] for step in steps}
    assert jobs == {"write"}
    done, total = steps[-1][1], steps[-1][2]
    assert done == total > len(expected)  # the write's and the verify's passes
    assert all(b[1] >= a[1] for a, b in zip(steps, steps[1:]))


def test_failures_carry_code_kind_and_hint(chips):
    (port,) = chips()
    with pytest.raises(vmisp.Error) as missing:
        vmisp.open(port + ".missing", "VM32C100", lang="en")
    assert missing.value.name == "port_open_failed"
    assert vmisp.version() and missing.value.code == 6 and missing.value.kind == "port_open"

    blink = os.path.join(os.path.dirname(FIRMWARE), "blink.bin")
    with vmisp.open(port, "VM32C100", lang="en") as chip:
        chip.write(os.path.join(FIRMWARE, "app.hex"))
        with pytest.raises(vmisp.Error) as differs:
            chip.verify(blink)
        assert (differs.value.name, differs.value.kind) == ("verify_failed", "verify")
        assert differs.value.code == 16
        with pytest.raises(vmisp.Error) as unreadable:
            chip.write(os.path.join(FIRMWARE, "no-such.hex"))
        assert unreadable.value.kind == "file"


def test_each_session_speaks_its_language(chips):
    messages = {}
    for lang in ("zh", "en"):
        with pytest.raises(vmisp.Error) as failed:
            vmisp.open("/nonexistent/port", "VM32C100", lang=lang)
        messages[lang] = failed.value.message
    assert "串口" in messages["zh"]
    assert "port" in messages["en"].lower() and not any("\u4e00" <= c <= "\u9fff" for c in messages["en"])


def test_four_sessions_on_four_threads(chips):
    ports = chips(4)
    expected = image()
    progress = {port: [] for port in ports}
    errors = []

    def flash(port):
        try:
            with vmisp.open(port, "VM32C100") as chip:
                chip.write(os.path.join(FIRMWARE, "app.hex"), verify=True,
                           progress=lambda job, done, total, rate: progress[port].append(done))
                assert chip.read(FLASH, len(expected)) == expected
        except Exception as error:  # reported below, with its port
            errors.append((port, error))

    threads = [threading.Thread(target=flash, args=(port,)) for port in ports]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(120)
    assert not errors
    for port in ports:
        assert progress[port] and progress[port] == sorted(progress[port])


def test_cancel_from_another_thread(chips):
    (port,) = chips(1, "--pace")
    with vmisp.open(port, "VM32C100") as chip:
        started = threading.Event()

        def progress(job, done, total, rate):
            if done > 0:
                started.set()

        canceller = threading.Thread(target=lambda: started.wait(60) and chip.cancel())
        canceller.start()
        with pytest.raises(vmisp.Error) as stopped:
            chip.write(os.path.join(FIRMWARE, "app.hex"), progress=progress)
        canceller.join(60)
        assert stopped.value.name == "interrupted"


def test_sessions_keep_stdout_and_stderr_clean(chips):
    (port,) = chips()
    script = ("import vmisp, sys\n"
              "lines = []\n"
              "chip = vmisp.Session('en')\n"
              "chip.on_log(lambda level, text: lines.append((level, text)))\n"
              "chip.open(sys.argv[1], 'VM32C100')\n"
              "chip.write(sys.argv[2], verify=True)\n"
              "chip.free()\n"
              "assert any(level == 0 for level, _ in lines) and any(level == 1 for level, _ in lines), lines\n")
    done = subprocess.run([sys.executable, "-c", script, port, os.path.join(FIRMWARE, "app.hex")],
                          capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == b"" and done.stderr == b""


def test_option_bytes_read_and_changed(chips):
    (port,) = chips()
    with vmisp.open(port, "VM32C100", lang="en") as chip:
        before = chip.options()
        assert before["RDP"] == "0xAA" and before["BOR_EN"] in ("0", "1")
        # A field the model lacks is refused before anything is sent.
        with pytest.raises(vmisp.Error) as refused:
            chip.set_options({"NO_SUCH_FIELD": 1})
        assert refused.value.name == "input_error"
        assert chip.options() == before
        chip.set_options({"BOR_LEV": 3, "WRP0": 0})
        # The chip reset itself after the write: the changes are there once it is opened again.
        chip.open(port, "VM32C100")
        after = chip.options()
    assert after["BOR_LEV"] == "3" and after["WRP0"] == "0"
    assert {k: v for k, v in after.items() if k not in ("BOR_LEV", "WRP0")} == \
        {k: v for k, v in before.items() if k not in ("BOR_LEV", "WRP0")}


def test_terminal_after_go(chips):
    (port,) = chips(1, "--program", "stand-in")
    got = bytearray()
    lock = threading.Condition()
    with vmisp.open(port, "VM32C100", lang="en") as chip:
        chip.write(os.path.join(FIRMWARE, "app.hex"))
        chip.go(FLASH)

        def received(data):
            with lock:
                got.extend(data)
                lock.notify_all()

        def talk():
            with lock:
                assert lock.wait_for(lambda: b"\n" in got, 60), "no banner"
            chip.send(b"ping")
            with lock:
                assert lock.wait_for(lambda: got.endswith(b"ping"), 60), "no echo"
            chip.cancel()

        talker = threading.Thread(target=talk)
        talker.start()
        chip.terminal(received)
        talker.join(60)
        # The terminal has ended: nothing more to send to.
        with pytest.raises(vmisp.Error):
            chip.send(b"late")
    assert got.startswith(b"VM32 stand-in program: flash CRC-32 0x") and got.endswith(b"ping")
