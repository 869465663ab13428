#!/bin/bash
# A throwaway three-node MariaDB Galera cluster on loopback, for the tests.
#
#   scripts/galera-test-cluster.sh start <dir> <base port>
#   scripts/galera-test-cluster.sh stop <dir>
#
# Node n (1..3) keeps its data, socket and logs in <dir>/g<n> and listens on
# base+4(n-1) for clients, base+4(n-1)+1 for the cluster (gmcast), +2 for
# incremental state transfers and +3 for full ones (rsync). The first node
# bootstraps the cluster, the others join it and receive its state. start
# waits until all three are synced, adds the user horalog/horalog with all
# privileges and prints the client ports, one line per node:
# "127.0.0.1:<port>:horalog:horalog". stop ends the nodes, last first.
set -euo pipefail

die() { echo "galera-test-cluster: $*" >&2; exit 1; }

cmd=${1:-}
dir=${2:-}
base=${3:-14306}
[ -n "$cmd" ] && [ -n "$dir" ] || die "usage: $0 start|stop <dir> [base port]"

MARIADBD=/usr/sbin/mariadbd
PROVIDER=/usr/lib/galera/libgalera_smm.so
RUNAS=mysql

node_sql() {  # node statement
  mariadb --no-defaults --socket="$dir/g$1/mysqld.sock" -uroot -N -B -e "$2"
}
node_status() {  # node variable
  node_sql "$1" "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2
}

launch() {  # node [option...]: starts the node's server in the background
  local n=$1 g="$dir/g$1" port=$((base + 4 * ($1 - 1)))
  shift
  "$MARIADBD" --no-defaults --user="$RUNAS" --datadir="$g/data" --bind-address=127.0.0.1 \
    --port="$port" --socket="$g/mysqld.sock" --pid-file="$g/mysqld.pid" \
    --log-error="$g/error.log" --skip-log-bin \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=2 \
    --binlog-format=ROW --innodb-autoinc-lock-mode=2 --default-storage-engine=InnoDB \
    --wsrep-on=ON --wsrep-provider="$PROVIDER" --wsrep-cluster-name=horalog_test \
    --wsrep-cluster-address="$cluster" --wsrep-node-name="node$n" \
    --wsrep-node-address="127.0.0.1:$((port + 1))" --wsrep-node-incoming-address="127.0.0.1:$port" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$((port + 1));ist.recv_addr=127.0.0.1:$((port + 2));gcache.size=32M" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$((port + 3))" \
    "$@" </dev/null >/dev/null 2>&1 &
  echo $! >"$g/launched.pid"
}
synced() {  # node...: waits until each node has the cluster's state and takes clients
  local n pid
  for n in "$@"; do
    pid=$(cat "$dir/g$n/launched.pid")
    for _ in $(seq 1 900); do
      [ "$(node_status "$n" wsrep_local_state_comment)" = Synced ] && break
      if ! kill -0 "$pid" 2>/dev/null; then
        tail -n 30 "$dir/g$n/error.log" >&2 || true
        die "node $n exited during start-up (log: $dir/g$n/error.log)"
      fi
      sleep 0.1
    done
    [ "$(node_status "$n" wsrep_local_state_comment)" = Synced ] ||
      { tail -n 30 "$dir/g$n/error.log" >&2; die "node $n did not sync within 90 s (log: $dir/g$n/error.log)"; }
  done
}
halt() {  # node: stops it and waits until it is gone
  local pidfile="$dir/g$1/launched.pid" pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

case "$cmd" in
start)
  [ -x "$MARIADBD" ] || die "$MARIADBD not found: install mariadb-server"
  [ -f "$PROVIDER" ] || die "$PROVIDER not found: install galera-4"
  command -v rsync >/dev/null || die "rsync not found: install rsync (the state transfer uses it)"
  command -v wsrep_sst_rsync >/dev/null || die "wsrep_sst_rsync not found: install mariadb-server"
  [ "$(id -u)" = 0 ] || die "the nodes are started as root (they then run as $RUNAS)"
  id -u "$RUNAS" >/dev/null 2>&1 || die "no user $RUNAS (mariadb-server creates it)"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  chmod 755 "$dir"
  cluster="gcomm://127.0.0.1:$((base + 1)),127.0.0.1:$((base + 5)),127.0.0.1:$((base + 9))"
  # The first node alone makes the cluster's state (system tables, the user),
  # and stops cleanly; the others start from copies of its files, so they
  # join without a full state transfer (which takes tens of seconds each).
  # The nodes run as the server's own user: a joiner's rsync daemon (when a
  # transfer is needed after all) writes as that user; as root it would
  # drop to nobody.
  mkdir -p "$dir/g1/data"
  chmod 755 "$dir/g1"
  chown -R "$RUNAS:" "$dir/g1"
  mariadb-install-db --no-defaults --user="$RUNAS" --datadir="$dir/g1/data" \
    --auth-root-authentication-method=socket --skip-test-db >"$dir/g1/install.log" 2>&1 \
    || { cat "$dir/g1/install.log" >&2; die "mariadb-install-db failed"; }
  launch 1 --wsrep-new-cluster
  synced 1
  node_sql 1 "
    CREATE USER IF NOT EXISTS 'horalog'@'127.0.0.1' IDENTIFIED BY 'horalog';
    GRANT ALL PRIVILEGES ON *.* TO 'horalog'@'127.0.0.1';" || die "could not create the user horalog"
  halt 1
  for n in 2 3; do
    mkdir -p "$dir/g$n"
    cp -a "$dir/g1/data" "$dir/g$n/data"
    chmod 755 "$dir/g$n"
    chown "$RUNAS:" "$dir/g$n"
  done
  launch 1 --wsrep-new-cluster
  synced 1
  # What they miss since the copy comes as an incremental transfer.
  launch 2
  launch 3
  synced 2 3
  size=$(node_status 3 wsrep_cluster_size)
  [ "$size" = 3 ] || die "the cluster has $size nodes, not 3"
  for n in 1 2 3; do echo "127.0.0.1:$((base + 4 * (n - 1))):horalog:horalog"; done
  ;;
stop)
  dir=$(cd "$dir" 2>/dev/null && pwd) || exit 0
  for n in 3 2 1; do halt "$n"; done
  ;;
*)
  die "unknown command $cmd (start or stop)"
  ;;
esac
