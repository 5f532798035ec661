#!/bin/sh
# Idle CPU of each gateway window beside a plain wx window, measured in one run.
# usage: bench/compare/gateway_idle_cpu.sh [--build DIR] [--host 127.0.0.X] [--display :N] [--seconds S]
# Starts Xvfb and a sandbox on the given loopback address, every gateway with its demo
# settings pointed there (services the sandbox does not run stay unreachable), waits for
# them to settle, then reads each process's user+system ticks over S seconds.
set -eu
build=build host=127.0.0.63 display=:183 seconds=60 settle=10
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
src=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "$build/bin" && pwd)
peer=$(cd "$build/bench/compare" && pwd)/plain_wx_window
work=$(mktemp -d)
pids=""
cleanup() { for p in $pids; do kill "$p" 2>/dev/null || true; done; sleep 1; rm -rf "$work"; }
trap cleanup EXIT INT TERM

for f in sandbox/data/ctp-gateway-demo.yml sandbox/data/mt5-gateway-demo.yml \
         gateway/qmt/stock-gateway.sandbox.yml gateway/ib/ib-dorvan.sandbox.yml \
         sandbox/sp/data/hk-futures-gateway.yml; do
  sed "s/127\.0\.0\.1/$host/g" "$src/$f" > "$work/$(basename "$f")"
done

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 & pids="$pids $!"
"$bin/quorvel-sandbox" --data "$src/sandbox/data" --host "$host" >"$work/sandbox.log" 2>&1 & pids="$pids $!"
sleep 2
export DISPLAY="$display"
start() {  # name, command...
  name=$1; shift
  "$@" >"$work/$name.log" 2>&1 &
  eval "pid_$name=$!"; pids="$pids $!"; names="${names:-} $name"
}
start plain_wx "$peer"
start ctp "$bin/ctp-varnel" --config "$work/ctp-gateway-demo.yml" --id 201
start mt5 env PYTHONPATH="$bin/sandbox-python" "$bin/mt5-varnel" --config "$work/mt5-gateway-demo.yml" --id 202
(cd "$work" && exec "$bin/sp-varnel" --config "$work/hk-futures-gateway.yml" --id 203) >"$work/sp.log" 2>&1 &
pid_sp=$!; pids="$pids $!"; names="$names sp"
start qmt "$bin/qmt-varnel" --config "$work/stock-gateway.sandbox.yml" --id 204
start ib "$bin/ib-varnel" --config "$work/ib-dorvan.sandbox.yml" --id 205
sleep "$settle"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo -1; }
for n in $names; do eval "p=\$pid_$n"; eval "t0_$n=$(ticks "$p")"; done
sleep "$seconds"
hz=$(getconf CLK_TCK)
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %10s\n' program "% of a core"
for n in $names; do
  eval "p=\$pid_$n; t0=\$t0_$n"; t1=$(ticks "$p")
  if [ "$t0" -lt 0 ] || [ "$t1" -lt 0 ]; then printf '%-10s %10s\n' "$n" "exited"; continue; fi
  awk -v n="$n" -v d=$((t1 - t0)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%-10s %10.2f\n", n, 100 * d / hz / s }'
done
