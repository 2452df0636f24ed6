# Shared by start and stop: where the engines of a test run live and how to reach them.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ENV_FILE="${ERP_ENGINES_ENV:-$ROOT/var/engines.env}"
PG_BIN="${ERP_PG_BIN:-/usr/lib/postgresql/15/bin}"
FB_LIB="${ERP_FB_ROOT:-/usr/lib/x86_64-linux-gnu/firebird/3.0}"
FB_SERVER="${ERP_FB_SERVER:-/usr/sbin/firebird}"

log() { echo "engines: $*" >&2; }

# PostgreSQL refuses to run as root: run its programs as the postgres user then.
pg_run() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "${ERP_PG_OS_USER:-postgres}" -- "$@"
  else
    "$@"
  fi
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Below the system's range for outgoing connections (32768 and up on Linux), where the
# suite's own client sockets live and could hold the port before the engine binds it.
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$(( 20000 + RANDOM % 12000 ))
    port_in_use "$p" || { echo "$p"; return 0; }
  done
  return 1
}

wait_for_port() {  # port seconds
  local deadline=$(( SECONDS + $2 ))
  while [ $SECONDS -lt $deadline ]; do
    port_in_use "$1" && return 0
    sleep 0.2
  done
  return 1
}
