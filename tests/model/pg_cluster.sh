#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the database tests.
#
#   pg_cluster.sh setup   <statedir> <schema.sql> <config file>...
#   pg_cluster.sh cleanup <statedir> <config file>...
#   pg_cluster.sh stop    <statedir>
#   pg_cluster.sh start   <statedir>
#   pg_cluster.sh freeze  <statedir>
#   pg_cluster.sh thaw    <statedir>
#
# setup makes a cluster in a fresh temporary directory, listening on 127.0.0.1 at a free port
# with its socket in that directory, creates a login role with a freshly generated password
# and, per configuration file, a database of its own holding the schema. It then writes the
# Model.DB.* keys (and the test-only Test.DB.Port) into each configuration file, mode 0600.
# The password exists only in a shell variable, in a pipe to psql and in those files: it is
# never printed, never passed on a command line, and the server is told not to log statement
# texts. cleanup stops the cluster, deletes it and strips the keys again. stop and start let
# a test take the server away in the middle of a run; freeze and thaw stop and continue the
# server's processes (SIGSTOP/SIGCONT of the postmaster and its children), a server that
# keeps its connections but never answers.
#
# As root the server programs run as the postgres user (initdb refuses to run as root).
# The machine's own cluster is never touched.
set -euo pipefail

PGBIN=/usr/lib/postgresql/15/bin
ROLE=g3d_test

die() { echo "pg_cluster: $*" >&2; exit 1; }

as_pg()
{
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# Reads the cluster's directory and port from the state file into $dir and $port.
read_state()
{
    dir=""
    port=""
    [ -f "$state/cluster" ] || return 1
    # shellcheck disable=SC1091
    . "$state/cluster"
    [ -n "$dir" ] && [ -d "$dir" ]
}

server_options()
{
    # Statements can carry the password (CREATE ROLE): none is ever written to the log.
    echo "-p $1 -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off" \
         "-c full_page_writes=off -c log_min_error_statement=panic -c log_statement=none" \
         "-c max_connections=40 -c shared_buffers=16MB"
}

start_server()
{
    as_pg "$PGBIN/pg_ctl" start -w -t 30 -s -D "$dir/data" -l "$dir/server.log" \
        -o "$(server_options "$1")" >/dev/null 2>&1
}

stop_server()
{
    as_pg "$PGBIN/pg_ctl" stop -w -t 30 -s -D "$dir/data" -m "$1" >/dev/null 2>&1
}

# Removes the Model.DB.* and Test.DB.* lines; the rest of the file stays as it was.
strip_keys()
{
    local cfg=$1 tmp
    [ -f "$cfg" ] || return 0
    tmp=$(mktemp "$(dirname "$cfg")/.config.XXXXXX")
    grep -v -E '^[[:space:]]*(Model\.DB\.|Test\.DB\.)' "$cfg" >"$tmp" || true
    chmod 600 "$tmp"
    mv -f "$tmp" "$cfg"
}

psql_super()
{
    as_pg "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" "$@"
}

teardown()
{
    if read_state; then
        if [ -f "$dir/data/postmaster.pid" ]; then
            stop_server immediate || true
        fi
        rm -rf "$dir"
    fi
    rm -f "$state/cluster"
}

setup()
{
    local schema=$1
    shift
    [ -f "$schema" ] || die "schema file $schema not found"
    mkdir -p "$state"
    # A cluster left by an interrupted run goes first.
    teardown

    dir=$(mktemp -d /tmp/g3d-pg.XXXXXX)
    chmod 700 "$dir"
    if [ "$(id -u)" = 0 ]; then
        chown postgres: "$dir"
    fi
    as_pg "$PGBIN/initdb" -D "$dir/data" --no-sync -E UTF8 --locale=C \
        --auth-local=peer --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; rm -rf "$dir"; die "initdb failed"; }

    # A port that looks free may be taken by a parallel run a moment later: try a few.
    local tries=0
    while :; do
        tries=$((tries + 1))
        port=$(( (RANDOM * 32768 + RANDOM) % 30000 + 20000 ))
        if [ -z "$(ss -Hltn "sport = :$port" 2>/dev/null)" ] && start_server "$port"; then
            break
        fi
        if [ "$tries" -ge 10 ]; then
            tail -n 20 "$dir/server.log" >&2 || true
            rm -rf "$dir"
            die "could not start the server"
        fi
    done
    printf 'dir=%q\nport=%q\n' "$dir" "$port" >"$state/cluster"

    local pass
    pass=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
    printf "CREATE ROLE %s LOGIN PASSWORD '%s';\n" "$ROLE" "$pass" \
        | psql_super -d postgres >/dev/null 2>&1 || { teardown; die "could not create the role"; }

    local cfg name db tmp
    for cfg in "$@"; do
        # .../testrun/<test name>/config/config: one database per test program, so programs
        # running in parallel never see each other's rows.
        name=$(basename "$(dirname "$(dirname "$cfg")")")
        db=$(printf 'g3d_%s' "$name" | tr -c 'A-Za-z0-9_\n' '_' | tr 'A-Z' 'a-z')
        psql_super -d postgres -c "CREATE DATABASE $db OWNER $ROLE" >/dev/null \
            || { teardown; die "could not create database $db"; }
        { echo "SET ROLE $ROLE;"; cat "$schema"; } | psql_super -d "$db" >/dev/null \
            || { teardown; die "could not load $schema into $db"; }

        mkdir -p "$(dirname "$cfg")"
        [ -f "$cfg" ] || : >"$cfg"
        tmp=$(umask 077 && mktemp "$(dirname "$cfg")/.config.XXXXXX")
        grep -v -E '^[[:space:]]*(Model\.DB\.|Test\.DB\.)' "$cfg" >"$tmp" || true
        printf 'Model.DB.HostName=127.0.0.1\nModel.DB.DbName=%s\nModel.DB.UserName=%s\n' \
            "$db" "$ROLE" >>"$tmp"
        printf 'Model.DB.Pass=%s\n' "$pass" >>"$tmp"
        printf 'Test.DB.Port=%s\n' "$port" >>"$tmp"
        chmod 600 "$tmp"
        mv -f "$tmp" "$cfg"
    done
    echo "pg_cluster: test server on 127.0.0.1:$port ($# database(s))"
}

[ $# -ge 2 ] || die "usage: $0 setup|cleanup|stop|start <statedir> ..."
cmd=$1
state=$2
shift 2

case "$cmd" in
setup)
    [ $# -ge 1 ] || die "setup needs the schema file"
    setup "$@"
    ;;
cleanup)
    teardown
    for cfg in "$@"; do
        strip_keys "$cfg"
    done
    echo "pg_cluster: test server stopped and removed"
    ;;
stop)
    read_state || die "no test cluster"
    stop_server fast || die "could not stop the server"
    ;;
start)
    read_state || die "no test cluster"
    start_server "$port" || die "could not start the server"
    ;;
freeze | thaw)
    read_state || die "no test cluster"
    pm=$(head -n 1 "$dir/data/postmaster.pid")
    [ -n "$pm" ] || die "no postmaster"
    signal=STOP
    [ "$cmd" = thaw ] && signal=CONT
    # shellcheck disable=SC2046
    kill -"$signal" "$pm" $(ps -o pid= --ppid "$pm") || die "could not $cmd the server"
    ;;
*)
    die "unknown command $cmd"
    ;;
esac
