#!/usr/bin/env bash
# Prints the first of <count> (default 1) consecutive loopback ports that no
# socket uses now, picked at random below the kernel's range of ephemeral
# ports, so an outgoing connection cannot take one before a server binds it.
# usage: free-port.sh [count]
set -euo pipefail
count=${1:-1}
low=$(awk '{print $1}' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
[ "$low" -gt 12000 ] || low=32768
used=" $(ss -Htan 2>/dev/null | awk '{n = split($4, a, ":"); printf "%s ", a[n]}') "
for _ in $(seq 1 200); do
  port=$((10000 + RANDOM % (low - 10000 - count)))
  free=1
  for ((p = port; p < port + count; p++)); do
    case "$used" in *" $p "*) free=0; break ;; esac
  done
  if [ "$free" = 1 ]; then echo "$port"; exit 0; fi
done
echo "free-port: no free port found" >&2
exit 1
