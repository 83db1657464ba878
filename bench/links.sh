#!/usr/bin/env bash
# Prints figures for the link at a distance, with the built vmisp-cli and
# vm32sim against real-time virtual chips at 115200 baud:
#   - 4 KB write+verify through replies held 250, 500 and 1000 ms (byte-exact?)
#   - 20 write+verify jobs of 4 KB with 16 busy loops loading the machine
#   - 32 KB write+verify through ser2net (socket://, rfc2217://; ser2net as
#     installed, with chardelay off, and with tcp(nodelay) too) against the pty
#   - 32 KB write+verify with one reply held 300 ms or 1 s at a step (late)
#   bash bench/links.sh [BUILD_DIR] [held|loaded|late|network]   (one section, or all)
set -uo pipefail
build=${1:-build}
section=${2:-all}
cli=$build/bin/vmisp-cli
sim=$build/bin/vm32sim
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_sim NAME [vm32sim options]: the chip's port in $port
start_sim() {
  local name=$1
  shift
  "$sim" --model VM32C100 --pace "$@" > "$work/$name.port" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do
    port=$(head -n 1 "$work/$name.port" 2>/dev/null)
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "vm32sim did not start"; exit 1
}
stop_sims() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
}

# flash PORT IMAGE: prints seconds and whether the flash read back equals the image
flash() {
  local port=$1 image=$2 size
  size=$(stat -c %s "$image")
  local start end
  start=$(date +%s.%N)
  if "$cli" -p "$port" -c VM32C100 write "$image" --address 0x08000000 --verify > /dev/null 2> "$work/err"; then
    end=$(date +%s.%N)
    "$cli" -p "$port" -c VM32C100 read 0x08000000 "$size" --output "$work/back.bin" > /dev/null 2>&1
    if cmp -s "$image" "$work/back.bin"; then exact="byte-exact"; else exact="DIFFERS"; fi
    printf '%8.2f s  ok  %s\n' "$(echo "$end - $start" | bc)" "$exact"
  else
    printf 'failed: %s\n' "$(tail -n 1 "$work/err")"
  fi
}

head -c 4096 /dev/urandom > "$work/4k.bin"
head -c 8192 /dev/urandom > "$work/8k.bin"

if [[ $section == all || $section == held ]]; then
echo "4 KB write+verify through replies held long"
for hold in 250 500 1000; do
  start_sim "held$hold" --latency-ms "$hold"
  printf '  held %4d ms: ' "$hold"
  flash "$port" "$work/4k.bin"
  stop_sims
done
fi

if [[ $section == all || $section == loaded ]]; then
echo "20 write+verify jobs of 4 KB with 16 busy loops on $(nproc) cores"
start_sim loaded
hogs=()
for _ in $(seq 16); do ( while :; do :; done ) & hogs+=($!); done
sleep 60 # the load average climbs to the loops
echo "  load before: $(cut -d' ' -f1 /proc/loadavg)"
ok=0
for i in $(seq 20); do
  head -c 4096 /dev/urandom > "$work/job.bin"
  if "$cli" -p "$port" -c VM32C100 write "$work/job.bin" --address 0x08000000 --verify > /dev/null 2> "$work/err"; then
    ok=$((ok + 1))
  else
    echo "  job $i failed: $(tail -n 1 "$work/err")"
  fi
done
load=$(cut -d' ' -f1 /proc/loadavg)
for p in "${hogs[@]}"; do kill "$p"; done
wait "${hogs[@]}" 2>/dev/null
echo "  $ok of 20 succeeded (load after: $load)"
stop_sims
fi

if [[ $section == all || $section == late ]]; then
  head -c 32768 /dev/urandom > "$work/32k-late.bin"
  echo "32 KB write+verify at 115200 baud, one reply held past its deadline (the retry's recovery)"
  for fault in none delay:0x31:60:2:300 delay:0x31:60:2:1000 delay:0x11:60:3:1000 delay:0x44:1:1:1000; do
    if [ "$fault" = none ]; then start_sim "late-none"; else start_sim "late-$fault" --fault "$fault"; fi
    printf '  %-22s ' "$fault:"
    flash "$port" "$work/32k-late.bin"
    stop_sims
  done
fi

if [[ ($section == all || $section == network) ]] && command -v ser2net > /dev/null; then
  head -c 32768 /dev/urandom > "$work/32k.bin"
  echo "32 KB write+verify through ser2net on 127.0.0.1, against the chip's own pty"
  echo "  (ser2net as installed; with chardelay: false; and with tcp(nodelay) as well)"
  for mode in pty socket socket-nochardelay socket-tuned rfc2217 rfc2217-nochardelay rfc2217-tuned; do
    start_sim "net-$mode"
    url=$port
    if [ "$mode" != pty ]; then
      tcp=$((40000 + RANDOM % 20000))
      scheme=${mode%%-*}
      tcpgensio="tcp"
      [[ $mode == *-tuned ]] && tcpgensio="tcp(nodelay)"
      accepter="$tcpgensio,127.0.0.1,$tcp"
      [ "$scheme" = rfc2217 ] && accepter="telnet(rfc2217),$accepter"
      options=""
      [ "$mode" != "$scheme" ] && options="
  options:
    chardelay: false"
      ser2net -n -u -P "$work/ser2net.pid" -Y "connection: &vm
  accepter: $accepter
  connector: serialdev,$port,115200e81,local$options" 2>/dev/null &
      pids+=($!)
      sleep 1
      url="$scheme://127.0.0.1:$tcp"
    fi
    printf '  %-20s ' "$mode:"
    flash "$url" "$work/32k.bin"
    stop_sims
  done
fi
