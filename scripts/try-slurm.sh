#!/usr/bin/env bash
# Tries the many-dates Slurm job array on a one-node cluster on this machine:
#   bash scripts/try-slurm.sh [PROGRAM]        (default: build/tessaview)
# Installs Debian's slurm-wlm and munge when missing, then starts munged,
# slurmctld and slurmd on localhost with their key, configuration, state and
# logs in a temporary folder, submits examples/many-dates/slurm-array.sh over
# the 8 dates of its dates.txt, and checks that every date's pictures are
# there and byte for byte those of a direct run. The daemons are stopped and
# the folder removed at the end, also after a failure. Run as root (slurmd
# starts the jobs as their user). Not part of the test suite.
#
# On a machine that runs systemd, installing the packages may enable their
# own services; this script uses none of them (its daemons have their own
# socket and ports: SLURMCTLD_PORT, SLURMD_PORT, default 26817 and 26818).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$source_dir/build/tessaview}")
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "run $0 as root" >&2; exit 1; }
bash "$source_dir/scripts/setup.sh" --program slurm-wlm munge
ctl_port=${SLURMCTLD_PORT:-26817} d_port=${SLURMD_PORT:-26818}
for port in "$ctl_port" "$d_port"; do
  if ss -Hltn "sport = :$port" | grep -q .; then
    echo "port $port is in use here; set SLURMCTLD_PORT and SLURMD_PORT" >&2
    exit 1
  fi
done

tmp=$(mktemp -d /tmp/try-slurm.XXXXXX)
# munged wants every folder above its socket open to all (execute), its key private.
chmod 755 "$tmp"
stop_pid() {   # stop_pid PIDFILE: ends that daemon and waits up to 10 s for it
  [ -s "$1" ] || return 0
  local pid; pid=$(cat "$1")
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}
cleanup() {
  [ -n "${SLURM_CONF:-}" ] && scancel --quiet --full --partition=try 2>/dev/null || true
  stop_pid "$tmp/slurmd.pid"
  stop_pid "$tmp/slurmctld.pid"
  stop_pid "$tmp/munge/munged.pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
show_logs() {
  for log in "$tmp"/munge/munged.log "$tmp"/slurmctld.log "$tmp"/slurmd.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  return 0
}

# munge: the key and the socket the Slurm daemons and commands authenticate through.
mkdir -m 755 "$tmp/munge"
mkdir -m 700 "$tmp/key" "$tmp/state" "$tmp/spool"
mungekey --create --keyfile="$tmp/key/munge.key"
munged --socket="$tmp/munge/munge.socket" --key-file="$tmp/key/munge.key" \
  --pid-file="$tmp/munge/munged.pid" --log-file="$tmp/munge/munged.log" \
  --seed-file="$tmp/key/munged.seed" || { show_logs; exit 1; }

host=$(hostname -s)
cpus=$(( $(nproc) < 4 ? $(nproc) : 4 ))
export SLURM_CONF=$tmp/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=tessaview-try
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctl_port
SlurmdPort=$d_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge/munge.socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=try Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -f "$SLURM_CONF" -c || { show_logs; exit 1; }
slurmd -f "$SLURM_CONF" -N "$host" || { show_logs; exit 1; }
for _ in $(seq 60); do
  state=$(sinfo -h -n "$host" -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.5
done
[ "$state" = idle ] || { echo "the node did not come up (state: ${state:-none})" >&2; show_logs; exit 1; }
echo "one-node Slurm up: $(sinfo -h -o '%P %D node(s) %c CPUs %t')"

# The example as a user runs it: submitted from its folder, with the data beside it.
work=$tmp/work
cp -r "$source_dir/examples/many-dates" "$work"
cd "$work"
mapfile -t dates <dates.txt
bash "$source_dir/examples/make_grids.sh" grids grid "${dates[0]}" "${#dates[@]}" 3
export TESSAVIEW=$program
status=0
timeout 300 sbatch --wait --array=1-${#dates[@]} slurm-array.sh || status=$?
echo "sbatch --wait --array=1-${#dates[@]} ended with status $status"
for out in slurm-*_*.out; do
  [ -s "$out" ] && { echo "--- $out"; cat "$out"; }
done
[ $status -eq 0 ] || { show_logs; exit 1; }

failures=0 pictures=0
for date in "${dates[@]}"; do
  IFS=/ read -r month day year <<<"$date"
  stamp=$year$month$day
  mkdir -p "direct/$stamp"
  (cd "direct/$stamp" && QT_QPA_PLATFORM=offscreen "$program" LOAD="$work/grids/grid.txt" \
     MULT="3,$date" MAP=Depth,90% SAVE=out COLOR=Heat INVERT=NO PIXEL=4 RANGE=0,100 FACT=1 \
     UNIT=m >/dev/null 2>&1) || { echo "FAIL: the direct run of $date"; failures=$((failures + 1)); }
  for k in 001 002 003; do
    picture=out$stamp${k}000+00100+00.BMP
    if cmp -s "out/$stamp/$picture" "direct/$stamp/$picture"; then
      pictures=$((pictures + 1))
    else
      echo "FAIL: out/$stamp/$picture is missing or differs from a direct run's"
      failures=$((failures + 1))
    fi
  done
  [ -s "out/$stamp/tessaview.INI" ] || { echo "FAIL: out/$stamp has no tessaview.INI"; failures=$((failures + 1)); }
done
[ $failures -eq 0 ] || { show_logs; exit 1; }
echo "the job array drew ${#dates[@]} dates, $pictures pictures, each as a direct run draws it"
