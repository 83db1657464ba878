#!/usr/bin/env bash
# Proves the Windows release under Debian's wine64 against virtual chips, each
# mapped as a COM port (COM5 to COM8). Builds first if needed
# (scripts/build-windows.sh), then checks the CLI, the window on a virtual
# display and the installer, and prints each check with its time.
#   bash scripts/test-windows.sh
#   VMISP_WIN_KEEP=1 bash scripts/test-windows.sh   keep the Wine prefix and files
#   VMISP_WIN_PICTURES=1 bash scripts/test-windows.sh   and redraw docs/window-windows.png
# Not part of the CI run: the first build of the toolchain takes too long.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
stamp() { echo "[$(date +%H:%M:%S)] $*"; }

WORK=$(mktemp -d /tmp/vmisp-wine.XXXXXX)
source scripts/wine-env.sh
bash scripts/build-windows.sh > "$WORK/build-windows.log" 2>&1 \
  || { tail -30 "$WORK/build-windows.log"; echo "build failed"; exit 1; }
VERSION=$(sed -n 's/^project(vmisp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SETUP=$ROOT/dist/windows/VMISP-$VERSION-setup.exe
ZIP=$ROOT/dist/windows/VMISP-$VERSION-win64.zip
# The Linux programs: the virtual chips, and a second reader of their flash.
bash scripts/build.sh vm32sim vmisp-cli > /dev/null || { echo "Linux build failed"; exit 1; }
SIM=$ROOT/build/bin/vm32sim
LINUX_CLI=$ROOT/build/bin/vmisp-cli

passed=0
failed=0
check() { # name, then a command that succeeds when the check holds
  local name=$1; shift
  local t=$SECONDS
  if "$@" > "$WORK/check.out" 2>&1; then
    passed=$((passed + 1)); stamp "ok    $name ($((SECONDS - t)) s)"
  else
    failed=$((failed + 1)); stamp "FAIL  $name ($((SECONDS - t)) s)"; sed 's/^/      /' "$WORK/check.out" | tail -15
  fi
}

t=$SECONDS
"$WINE" wineboot --init > /dev/null 2>&1
stamp "Wine prefix ready: $((SECONDS - t)) s"

# The portable folder, as a user unpacks the zip.
mkdir -p "$WORK/portable" && (cd "$WORK/portable" && unzip -q "$ZIP")
APP=$WORK/portable/VMISP-$VERSION
CLI="$APP/vmisp-cli.exe"
win() { "$WINE" "$@"; }
cli() { (cd "$WORK" && "$WINE" "$CLI" "$@"); }

# Four chips, on COM5 to COM8.
for n in 5 6 7 8; do com_chip $n VM32C100; done
"$WINESERVER" -k 2> /dev/null; sleep 1

FW=$ROOT/demo/firmware
APP_BIN=$FW/app.bin
BLINK=$ROOT/demo/blink.bin
# The flash as the Linux tool reads it from the chip's own port, compared
# byte for byte with the file.
flash_is() { # COM number, file
  local size; size=$(stat -c %s "$2")
  "$LINUX_CLI" -p "$WORK/chip$1" -c VM32C100 read 0x08000000 "$size" --output "$WORK/flash.bin" > /dev/null 2>&1 &&
    cmp "$WORK/flash.bin" "$2"
}
writes_exactly() { # file to write, image it must leave, extra arguments
  local file=$1 image=$2; shift 2
  cli -p COM5 -c VM32C100 write "$(winpath "$file")" --verify "$@" && flash_is 5 "$image"
}
winpath() { echo "Z:${1//\//\\}"; }
out_has() { # text, command ...
  local text=$1; shift
  "$@" > "$WORK/check.out.last" 2>&1; local status=$?
  cat "$WORK/check.out.last"
  [ $status -eq 0 ] && grep -q -- "$text" "$WORK/check.out.last"
}

# The same tree gives the same bytes: the programs linked again, the
# installer and the zip made again.
same_bytes() {
  local before; before=$(sha256sum "$SETUP" "$ZIP" | cut -d' ' -f1)
  rm -f "$ROOT/build-win/bin/vmisp.exe" "$ROOT/build-win/bin/vmisp-cli.exe"
  bash scripts/build-windows.sh > "$WORK/build-again.log" 2>&1 || { tail "$WORK/build-again.log"; return 1; }
  grep -c "Linking" "$WORK/build-again.log"
  [ "$(sha256sum "$SETUP" "$ZIP" | cut -d' ' -f1)" = "$before" ]
}
check "the same tree builds the same installer and zip" same_bytes
# What the licences ask of a static build: VMISP's source named by its
# commit and in the release; the notices of all that is linked.
source_and_notices() {
  local commit; commit=$(git rev-parse HEAD)
  grep -q "commit" "$APP/NOTICE.txt" && grep -q "$commit" "$APP/NOTICE.txt" || { echo "NOTICE.txt names no commit $commit"; return 1; }
  grep -q "snapshot.debian.org/package/qtbase-opensource-src/" "$APP/NOTICE.txt" || { echo "no exact Qt source"; return 1; }
  local src="$APP/source/VMISP-$VERSION-source.zip"
  grep -qx "VMISP-$VERSION/scripts/build-windows.sh" <<< "$(unzip -Z1 "$src")" || { echo "no build script in the source"; return 1; }
  unzip -p "$src" "VMISP-$VERSION/SOURCE-COMMIT" | grep -qx "$commit" || { echo "the source names another commit"; return 1; }
  unzip -p "$src" "VMISP-$VERSION/app/main.cpp" | cmp - app/main.cpp || return 1
  local f
  for f in qtbase/src/3rdparty/libjpeg/ijg-license.txt qtbase/src/corelib/codecs/QBKCODEC_LICENSE.txt \
           qtbase/src/corelib/text/UNICODE_LICENSE.txt qtbase/src/corelib/io/PSL-LICENSE.txt \
           qtsvg/src/svg/XSVG_LICENSE.txt libusb/COPYING mingw-w64/copyright.txt qt-attributions.txt; do
    [ -s "$APP/licenses/$f" ] || { echo "no licenses/$f"; return 1; }
  done
  grep -q winpthreads "$APP/licenses/mingw-w64/copyright.txt" && grep -q "GBK" "$APP/licenses/qt-attributions.txt"
}
check "the release: its source and commit, every notice" source_and_notices
check "vmisp-cli.exe --version" out_has "vmisp-cli $VERSION" cli --version
check "vmisp.exe --version, without a window" out_has "^vmisp $VERSION" win "$APP/vmisp.exe" --version
check "ports lists COM5" out_has "^COM5" cli ports
check "info" out_has "VM32C100" cli -p COM5 -c VM32C100 info
# Windows sets no locale variables: the display language decides. Wine takes
# it from the Unix locale it starts in, and hands that locale on as
# variables too, which cmd's "set" takes away again.
speaks() { # Unix locale, text
  (cd "$WORK" && env -u LC_ALL -u LANG -u LANGUAGE LC_MESSAGES="$1" "$WINE" cmd /c \
     "set LC_ALL=&& set LANG=&& set LC_MESSAGES=&& set LANGUAGE=&& $(winpath "$CLI") -p COM99 -c VM32C100 info") \
    > "$WORK/lang.out" 2>&1
  cat "$WORK/lang.out"
  grep -q -- "$2" "$WORK/lang.out"
}
check "an English Windows speaks English" speaks en_US.UTF-8 "no such port"
check "a Chinese Windows speaks Chinese" speaks zh_CN.UTF-8 "端口不存在"
said() { # text, command ... (whatever its exit status)
  local text=$1; shift
  "$@" > "$WORK/said.out" 2>&1
  cat "$WORK/said.out"
  grep -q -- "$text" "$WORK/said.out"
}
check "--lang wins over Windows' language" said "端口不存在" \
  env -u LC_ALL -u LANG LC_MESSAGES=en_US.UTF-8 "$WINE" "$CLI" --lang zh -p COM99 -c VM32C100 info
# Each line goes out when it is said, also into a file: the connect's line
# (stderr) before the result (stdout).
in_order() {
  (cd "$WORK" && "$WINE" "$CLI" -p COM5 -c VM32C100 write "$(winpath "$BLINK")" --address 0x08000000 > "$WORK/both.out" 2>&1)
  cat "$WORK/both.out"
  local connecting done_at
  connecting=$(grep -n "正在连接设备" "$WORK/both.out" | head -1 | cut -d: -f1)
  done_at=$(grep -n "程序下载成功" "$WORK/both.out" | head -1 | cut -d: -f1)
  [ -n "$connecting" ] && [ -n "$done_at" ] && [ "$connecting" -lt "$done_at" ]
}
check "redirected output in the order it was said" in_order
check "write BIN --verify, byte-exact" writes_exactly "$BLINK" "$BLINK" --address 0x08000000
check "write HEX --verify, byte-exact" writes_exactly "$FW/app.hex" "$APP_BIN"
check "write BIN again" writes_exactly "$BLINK" "$BLINK" --address 0x08000000
check "write ELF --verify, byte-exact" writes_exactly "$FW/app.elf" "$APP_BIN"
check "write BIN again" writes_exactly "$BLINK" "$BLINK" --address 0x08000000
check "write S-record --verify, byte-exact" writes_exactly "$FW/app.srec" "$APP_BIN"
read_back() {
  cli -p COM5 -c VM32C100 read 0x08000000 "$(stat -c %s "$APP_BIN")" --output 'C:\read.bin' &&
    cmp "$WINEPREFIX/drive_c/read.bin" "$APP_BIN"
}
check "read --output, byte-exact" read_back
check "ob show" out_has "BOR_LEV=" cli -p COM5 -c VM32C100 ob show
ob_set() {
  cli -p COM5 -c VM32C100 ob set BOR_LEV=3 && sleep 1 &&
    "$LINUX_CLI" -p "$WORK/chip5" -c VM32C100 ob show | grep -x "BOR_LEV=3"
}
check "ob set (read back from Linux)" ob_set
check "--skip-unchanged writes nothing" out_has "未擦除、未写入" \
  cli -p COM5 -c VM32C100 write "$(winpath "$FW/app.hex")" --verify --skip-unchanged
# A project's vmisp.ini (CRLF, as Windows editors write it) found from a
# folder below it, naming two files: one image, written and verified.
project_file() {
  mkdir -p "$WORK/proj/sub"
  cp "$FW/app.hex" "$BLINK" "$WORK/proj/"
  printf 'port = COM5\r\nchip = vm32c100\r\nfirmware = app.hex, blink.bin@0x08004000\r\nverify = true\r\n' \
    > "$WORK/proj/vmisp.ini"
  (cd "$WORK/proj/sub" && "$WINE" "$CLI" -v write) || return 1
  flash_is 5 "$APP_BIN" &&
    "$LINUX_CLI" -p "$WORK/chip5" -c VM32C100 read 0x08004000 "$(stat -c %s "$BLINK")" --output "$WORK/flash2.bin" \
      > /dev/null 2>&1 && cmp "$WORK/flash2.bin" "$BLINK"
}
check "vmisp.ini in a parent folder: write alone flashes its two files" project_file
four_boards() {
  rm -f "$WINEPREFIX/drive_c/report.jsonl"
  cli -p COM5 -p COM6 -p COM7 -p COM8 -c VM32C100 write "$(winpath "$FW/app.hex")" --verify \
      --report 'C:\report.jsonl' || return 1
  [ "$(grep -c '"result":"ok"' "$WINEPREFIX/drive_c/report.jsonl")" -eq 4 ] || return 1
  for n in 5 6 7 8; do flash_is $n "$APP_BIN" || return 1; done
  # Each board's block in vmisp-cli's log, beside the portable programs,
  # written under the log's lock by the four runs.
  for n in 5 6 7 8; do grep -q "COM$n" "$APP/vmisp-cli.log" || { echo "no block for COM$n in the board log"; return 1; }; done
}
check "four boards at once with --report" four_boards
# Serial numbers from one counter file, taken by four runs at once under the
# file's lock: four different numbers, each on its board; the counter is not
# made a second time.
serial_numbers() {
  rm -f "$WINEPREFIX/drive_c/lot.serials" "$WINEPREFIX/drive_c/lot.jsonl"
  cli -p COM5 -p COM6 -p COM7 -p COM8 -c VM32C100 write "$(winpath "$FW/app.hex")" --verify \
      --serial 0x08000C00 --serial-file 'C:\lot.serials' --serial-start 5000 --report 'C:\lot.jsonl' || return 1
  local numbers; numbers=$(grep -o '"serial":[0-9][0-9]*' "$WINEPREFIX/drive_c/lot.jsonl" | cut -d: -f2 | sort -n | tr '\n' ' ')
  echo "serial numbers: $numbers"
  [ "$numbers" = "5000 5001 5002 5003 " ] || return 1
  local again; again=$(cli -p COM5 -c VM32C100 write "$(winpath "$FW/app.hex")" --serial 0x08000C00 \
      --serial-file 'C:\lot.serials' --serial-start 5000 2>&1)
  echo "$again"
  grep -q "已存在" <<< "$again"
}
check "serial numbers: four runs share one locked counter" serial_numbers

# A chip served over the network by the real ser2net, raw and with RFC 2217.
network_ports() {
  local raw=$((20000 + RANDOM % 20000)) telnet
  telnet=$((raw + 1))
  ser2net -n -u -P "$WORK/ser2net.pid" -Y "connection: &raw
  accepter: tcp,127.0.0.1,$raw
  connector: serialdev,$WORK/chip8,115200e81,local
connection: &rfc
  accepter: telnet(rfc2217),tcp,127.0.0.1,$telnet
  connector: serialdev,$WORK/chip8,115200e81,local" > "$WORK/ser2net.out" 2>&1 &
  pids+=($!)
  sleep 1
  cli -p "socket://127.0.0.1:$raw" -c VM32C100 info | grep -q VM32C100 || return 1
  cli -p "rfc2217://127.0.0.1:$telnet" -c VM32C100 write "$(winpath "$FW/app.elf")" --verify || return 1
  kill "${pids[-1]}"
  flash_is 8 "$APP_BIN"
}
check "network ports: socket:// and rfc2217:// through ser2net" network_ports

# A station on four boards in a console: Chinese reads right there, and one
# Ctrl-C stops every board's run and the station, which sums up and ends.
station_stops_on_ctrl_c() {
  local session=vmisp-station-$$ screen
  tmux new-session -d -s "$session" -x 200 -y 50 \
    "cd '$WORK' && LANG=C.UTF-8 '$WINE' '$CLI' -p COM5 -p COM6 -p COM7 -p COM8 -c VM32C100 write '$(winpath "$FW/app.hex")' --station; echo exit=\$?; sleep 120"
  for _ in $(seq 120); do
    screen=$(tmux capture-pane -p -t "$session")
    [ "$(grep -c "0x0c10.*ok" <<< "$screen")" -ge 4 ] && break
    sleep 0.5
  done
  tmux send-keys -t "$session" C-c
  for _ in $(seq 60); do
    screen=$(tmux capture-pane -p -t "$session")
    grep -q "^exit=" <<< "$screen" && break
    sleep 0.5
  done
  grep -v '^$' <<< "$screen"
  # Every board's run is gone before the station's shell goes.
  local left; left=$(pgrep -fa 'vmisp-cli\.exe -c VM32C100' || true)
  tmux kill-session -t "$session"
  [ -z "$left" ] || { echo "still running: $left"; return 1; }
  grep -q "^exit=0" <<< "$screen" && grep -q "通过4块" <<< "$screen"
}
check "a station on four boards: Chinese in the console, Ctrl-C stops them all" station_stops_on_ctrl_c

# A typo: exit 2, and not one byte on the port. The port is a bare pty whose
# other side counts what arrives.
typo_sends_nothing() {
  python3 - "$WORK/listener" > "$WORK/listener.count" <<'EOF' &
import os, pty, select, sys, time
master, slave = pty.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
got, end = 0, time.time() + 25
while time.time() < end and not os.path.exists(sys.argv[1] + ".done"):
    if select.select([master], [], [], 0.2)[0]:
        try: got += len(os.read(master, 4096))
        except OSError: break
print(got)
EOF
  local listener=$!
  for _ in $(seq 100); do [ -e "$WORK/listener" ] && break; sleep 0.1; done
  win reg add 'HKLM\Software\Wine\Ports' /v COM9 /t REG_SZ /d "$WORK/listener" /f > /dev/null 2>&1
  "$WINESERVER" -k 2> /dev/null; sleep 1
  cli -p COM9 -c VM32C100 write "$(winpath "$FW/app.hex")" --verfy
  local status=$?
  touch "$WORK/listener.done"; wait $listener
  echo "exit $status, bytes on the port: $(cat "$WORK/listener.count")"
  [ $status -eq 2 ] && [ "$(cat "$WORK/listener.count")" = 0 ]
}
check "a typo: exit 2, nothing sent" typo_sends_nothing
missing_port() {
  local said; said=$(cli -p COM42 -c VM32C100 info 2>&1); local status=$?
  echo "$said"; echo "exit $status"
  [ $status -eq 2 ] && grep -q "端口不存在：COM42" <<< "$said"
}
check "a missing COM port: a clear error" missing_port
# Flash, run and watch: write --run --monitor goes on with the link the Go
# left open; what the program prints (the demo firmware in QEMU, or the
# chip's stand-in) and the echo of the piped line come back on stdout.
run_and_watch() {
  local said status
  said=$( (sleep 3; printf 'hi from Windows\r') | cli -p COM6 -c VM32C100 write "$(winpath "$FW/app.elf")" \
      --run --monitor --duration 8 2>&1)
  status=$?
  echo "$said"
  kill -USR1 "${pids[1]}" # chip 6 back into its bootloader
  [ $status -eq 0 ] && grep -q "串口终端已打开" <<< "$said" && grep -q "^VM32 " <<< "$said" &&
    grep -q "hi from Windows" <<< "$said"
}
check "write --run --monitor: the program's output and its echo" run_and_watch

# The library: docs/library.md's C example, built with mingw-w64 against the
# release's header and import library, flashes COM5 through vmisp.dll.
c_library() {
  awk '/^```c$/ {on = 1; next} /^```$/ {on = 0} on' docs/library.md > "$WORK/flash.c"
  x86_64-w64-mingw32-gcc -Wall -Werror -std=c99 "$WORK/flash.c" -o "$APP/flash.exe" -I "$APP/sdk/include" \
    -L "$APP/sdk/lib" -l:vmisp.lib || return 1
  # grep reads all of objdump's output: with -q it could stop early, and
  # objdump's broken pipe would fail the pipeline.
  x86_64-w64-mingw32-objdump -p "$APP/flash.exe" | grep "DLL Name: vmisp.dll" > /dev/null ||
    { echo "not linked to vmisp.dll"; rm -f "$APP/flash.exe"; return 1; }
  "$LINUX_CLI" -p "$WORK/chip5" -c VM32C100 erase --all > /dev/null 2>&1
  (cd "$WORK" && "$WINE" "$APP/flash.exe" COM5 VM32C100 "$(winpath "$FW/app.hex")") > "$WORK/flash.out" 2> "$WORK/flash.err"
  local status=$?
  rm -f "$APP/flash.exe"
  cat "$WORK/flash.out"; tail -c 300 "$WORK/flash.err"
  [ $status -eq 0 ] && grep -q "^VM32C100 0x" "$WORK/flash.out" && grep -q "write .*bytes" "$WORK/flash.err" && flash_is 5 "$APP_BIN"
}
check "the C library: docs/library.md's example through vmisp.dll, byte-exact" c_library

# The window on a virtual display: it starts with its title, lists COM5
# (preselected from the remembered state), connects, downloads blink.hex with
# verification, and writes its log lines.
window_downloads() {
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1400x900x24 > /dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  sleep 1
  flash_cli_erase=$("$LINUX_CLI" -p "$WORK/chip5" -c VM32C100 erase --all 2>&1) || { echo "$flash_cli_erase"; return 1; }
  printf '[Window]\r\nPort=COM5\r\nChipModel=VM32C100\r\nVerify=true\r\n' > "$APP/state.ini"
  (cd "$APP" && "$WINE" "$APP/vmisp.exe" "$(winpath "$FW/app.hex")" > "$WORK/window.out" 2>&1 &)
  local id=""
  for _ in $(seq 120); do id=$(xdotool search --name "^VMISP v$VERSION\$" 2> /dev/null | head -1); [ -n "$id" ] && break; sleep 0.5; done
  [ -n "$id" ] || { echo "no window titled VMISP v$VERSION"; return 1; }
  echo "window $id: $(xdotool getwindowname "$id")"
  sleep 3
  # One instance a user: a second start hands over and ends without a window;
  # one given a file (a double-click on blink.hex) hands the file over, and
  # the running window downloads that one.
  local said; said=$(grep -c "已有实例运行" "$APP/vmisp.log")
  (cd "$APP" && timeout 60 "$WINE" "$APP/vmisp.exe" > /dev/null 2>&1)
  # (Its own log goes to the folder it starts in, as every start's does.)
  mkdir -p "$WORK/download" && cp "$ROOT/demo/blink.hex" "$WORK/download/"
  (cd "$WORK/download" && timeout 60 "$WINE" "$APP/vmisp.exe" blink.hex > /dev/null 2>&1)
  [ "$(xdotool search --name "^VMISP v$VERSION\$" | wc -l)" -eq 1 ] || { echo "a second window"; return 1; }
  [ "$(grep -c "已有实例运行" "$APP/vmisp.log")" -eq $((said + 1)) ] && grep -q "已有实例运行" "$WORK/download/vmisp.log" ||
    { echo "the second starts did not say so"; return 1; }
  for _ in $(seq 20); do grep -q "另一次启动交来固件文件：.*blink.hex" "$APP/vmisp.log" && break; sleep 0.5; done
  grep -q "另一次启动交来固件文件：Z:.*\\\\download\\\\blink.hex" "$APP/vmisp.log" || { echo "the file was not handed over"; return 1; }
  # Qt's own Chinese came with the release.
  ! grep -q "Qt自带的中文翻译未安装" "$APP/vmisp.log" || { echo "Qt's Chinese translation not found"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$id")"
  # 连接, 开始下载 and the close button, found from the window's right edge
  # (the pages take what the fixed-width panel leaves; X and Y are the
  # corner of the window's shadow).
  echo "window at $X,$Y, ${WIDTH}x$HEIGHT"
  xdotool mousemove $((X + WIDTH - 77)) $((Y + 368)) click 1
  local log="$APP/vmisp.log"
  for _ in $(seq 60); do grep -q "设备连接成功" "$log" 2> /dev/null && break; sleep 0.5; done
  grep -q "设备连接成功" "$log" || {
    echo "no connect in the log (window at $X,$Y)"; tail "$log"; import -window root "$WORK/no-connect.png"; return 1; }
  xdotool mousemove $((X + WIDTH - 331)) $((Y + 493)) click 1
  for _ in $(seq 120); do grep -q "程序下载成功" "$log" && break; sleep 0.5; done
  sleep 1
  local picture="$WORK/window-windows.png"
  [ -n "${VMISP_WIN_PICTURES:-}" ] && picture="$ROOT/docs/window-windows.png"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$picture"
  grep -E "COM5|连接|下载|校验" "$log" | sed 's/^/  log: /'
  # The verification ran (its own step, not the file check) and passed.
  grep -q "正在进行编程校验" "$log" && grep -q "^.*\] 校验成功" "$log" && grep -q "程序下载成功" "$log" || return 1
  xdotool mousemove $((X + WIDTH - 25)) $((Y + 24)) click 1
  for _ in $(seq 40); do xdotool search --name "^VMISP v" > /dev/null 2>&1 || break; sleep 0.5; done
  ! xdotool search --name "^VMISP v" > /dev/null 2>&1 || { echo "the window did not close"; return 1; }
  grep -q "程序运行结束" "$log" || { echo "no end banner"; return 1; }
  flash_is 5 "$BLINK"
}
check "the window: title, one instance, a file handed over, COM5, connect, download with verify, log lines" window_downloads

# Unpacked into a folder with a Chinese name and started from the user's
# home folder (as from the Start menu), the window keeps its log beside it,
# under the folder's own name, in a Chinese Windows' code page too.
chinese_folder() {
  local dir="$WINEPREFIX/drive_c/工具" home="$WINEPREFIX/drive_c/users/$(id -un)" before
  rm -rf "$dir" && mkdir -p "$dir" && (cd "$dir" && unzip -q "$ZIP")
  before=$(ls "$WINEPREFIX/drive_c")
  (cd "$home" && LC_ALL=zh_CN.UTF-8 "$WINE" "C:\\工具\\VMISP-$VERSION\\vmisp.exe" > "$WORK/chinese.out" 2>&1 &)
  local log="$dir/VMISP-$VERSION/vmisp.log" id=""
  for _ in $(seq 120); do id=$(xdotool search --name "^VMISP v$VERSION\$" 2> /dev/null | head -1); [ -n "$id" ] && break; sleep 0.5; done
  [ -n "$id" ] || { echo "no window"; cat "$WORK/chinese.out"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH - 25)) $((Y + 24)) click 1
  for _ in $(seq 40); do xdotool search --name "^VMISP v" > /dev/null 2>&1 || break; sleep 0.5; done
  grep -q "程序运行开始" "$log" 2> /dev/null && grep -q "程序运行结束" "$log" ||
    { echo "no log at $log"; ls "$dir/VMISP-$VERSION" "$WINEPREFIX/drive_c"; return 1; }
  [ "$(ls "$WINEPREFIX/drive_c")" = "$before" ] || { echo "a new folder:"; ls "$WINEPREFIX/drive_c"; return 1; }
}
check "a release in a folder with a Chinese name: its log beside it" chinese_folder

# The installer, silently into the prefix; the programs run from there; the
# uninstaller leaves nothing.
PF="$WINEPREFIX/drive_c/Program Files/VMISP"
START="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VMISP"
installs() {
  win "$SETUP" /S || return 1
  for f in vmisp.exe vmisp-cli.exe vmisp.dll sdk/include/vmisp.h sdk/lib/vmisp.lib python/vmisp/__init__.py \
           configure.ini uninstall.exe NOTICE.txt licenses/qtbase/LICENSE.LGPL3 translations/qtbase_zh_CN.qm; do
    [ -f "$PF/$f" ] || { echo "missing $f"; return 1; }
  done
  [ -f "$START/VMISP.lnk" ] || { echo "no Start-menu entry"; return 1; }
  win reg query 'HKLM\Software\Classes\.hex\OpenWithProgids' | grep -q "VMISP.hex" || { echo "not offered for .hex"; return 1; }
  win reg query 'HKLM\Software\Classes\VMISP.hex\shell\open\command' | grep -q 'vmisp.exe' || return 1
  win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VMISP' > "$WORK/entry.txt"
  cat "$WORK/entry.txt"
  grep -q "DisplayVersion.*$VERSION" "$WORK/entry.txt" && grep -q "EstimatedSize.*0x" "$WORK/entry.txt" &&
    [ -f "$PF/source/VMISP-$VERSION-source.zip" ]
}
check "installer /S: files, Start menu, .hex offered, uninstall entry with its size" installs
# An update while VMISP runs from its folder changes nothing and says so
# (exit 2); once VMISP is closed, the same update goes through.
ENTRY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VMISP'
update_while_running() {
  win reg add "$ENTRY" /v DisplayVersion /t REG_SZ /d 0.9 /f > /dev/null 2>&1
  echo "as before" > "$PF/README-Windows.txt"
  (cd "$WORK" && sleep 70 | "$WINE" 'C:\Program Files\VMISP\vmisp-cli.exe' -p COM7 monitor --duration 60 > /dev/null 2>&1 &)
  for _ in $(seq 60); do pgrep -f 'VMISP.vmisp-cli.exe' > /dev/null && break; sleep 0.5; done
  sleep 2
  win "$SETUP" /S; local status=$?
  echo "installer while vmisp-cli.exe runs: exit $status"
  win reg query "$ENTRY" /v DisplayVersion | grep -q "0\.9" || { echo "the entry says another version"; return 1; }
  grep -qx "as before" "$PF/README-Windows.txt" || { echo "files were replaced"; return 1; }
  [ $status -eq 2 ] || return 1
  pkill -f 'VMISP.vmisp-cli.exe'
  for _ in $(seq 40); do pgrep -f 'VMISP.vmisp-cli.exe' > /dev/null || break; sleep 0.5; done
  win "$SETUP" /S || { echo "the update after closing failed"; return 1; }
  win reg query "$ENTRY" /v DisplayVersion | grep -q "$VERSION" && ! grep -qx "as before" "$PF/README-Windows.txt"
}
check "an update while VMISP runs: refused, nothing changed; after closing, done" update_while_running
check "runs from its installed place" out_has "VM32C100" \
  bash -c "cd '$WORK' && '$WINE' 'C:\\Program Files\\VMISP\\vmisp-cli.exe' -p COM5 -c VM32C100 info"
# What the programs leave beside themselves in a portable folder is what
# they leave in the user's folder when theirs is not writable: the
# uninstaller takes all of it from there.
LOCAL="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/VMISP"
uninstalls() {
  mkdir -p "$LOCAL"
  local left
  for left in $(cd "$APP" && ls -A | grep -vxE 'vmisp.exe|vmisp-cli.exe|vmisp.dll|vmisp.ico|NOTICE.txt|README-Windows.txt|configure.ini|licenses|translations|source|sdk|python'); do
    cp -r "$APP/$left" "$LOCAL/"
  done
  echo "left by the runs: $(ls -A "$LOCAL" | tr '\n' ' ')"
  [ -n "$(ls -A "$LOCAL")" ] || { echo "the runs left nothing to take"; return 1; }
  win "C:\\Program Files\\VMISP\\uninstall.exe" /S
  # The uninstaller runs on from a copy of itself: wait for its last steps.
  for _ in $(seq 60); do
    [ -e "$PF" ] || [ -e "$START" ] || win reg query 'HKLM\Software\VMISP' > /dev/null 2>&1 || break
    sleep 0.5
  done
  [ ! -e "$PF" ] || { echo "left behind:"; find "$PF"; return 1; }
  [ ! -e "$LOCAL" ] || { echo "left in the user's folder:"; find "$LOCAL"; return 1; }
  [ ! -e "$START" ] || { echo "Start-menu entry left"; return 1; }
  ! win reg query 'HKLM\Software\Classes\VMISP.hex' > /dev/null 2>&1 || { echo ".hex class left"; return 1; }
  ! win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VMISP' > /dev/null 2>&1
}
check "uninstaller /S leaves nothing" uninstalls

echo "installer $(du -h "$SETUP" | cut -f1), zip $(du -h "$ZIP" | cut -f1)"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
