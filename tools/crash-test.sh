#!/usr/bin/env bash
# Kills, obstructs and starves the program's own saving (quorvane-crashdriver) and checks
# that nothing acknowledged as saved is ever lost:
#   kill     ROUNDS × kill -9 while editing (at random moments, and right after a save was
#            acknowledged); every restart must take the lock again, find every acknowledged
#            edit and pass PRAGMA integrity_check and foreign_key_check
#   restore  ROUNDS/2 × kill -9 during a backup restore: the data afterwards is exactly the
#            old or exactly the new, never a mixture
#   busy     another connection holds the write lock for each of HOLDS seconds: a save waits
#            and completes after the release; past the retries it fails with the busy text
#            and the next save writes it
#   disk     (root only) the database on a full 2 MiB tmpfs: the failure names the full disk,
#            nothing saved before is lost, and the save succeeds once there is room
# Prints "N passed, M failed"; exit status 1 on any failure, 77 when everything asked for
# was skipped.
#
#   tools/crash-test.sh [ROUNDS] [--only kill|restore|busy|disk] [--holds "1 5 75"]
#                       [--driver PATH]
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
rounds=100
only=all
holds="1 5 75"
driver="${QUORVANE_CRASHDRIVER:-$root/build/tools/quorvane-crashdriver}"
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only="$2"; shift 2 ;;
    --holds) holds="$2"; shift 2 ;;
    --driver) driver="$2"; shift 2 ;;
    [0-9]*) rounds="$1"; shift ;;
    *) echo "usage: $0 [ROUNDS] [--only kill|restore|busy|disk] [--holds \"1 5 75\"] [--driver PATH]" >&2
       exit 2 ;;
  esac
done
if [ ! -x "$driver" ]; then
  echo "no driver at $driver (cmake --build build --target quorvane-crashdriver)" >&2
  exit 2
fi

work="$(mktemp -d)"
mounted=""
cleanup() {
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || umount -l "$mounted"; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

passed=0
failed=0
skipped=0
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAIL: $*"; }
wanted() { [ "$only" = all ] || [ "$only" = "$1" ]; }
# A random duration in seconds between $1 and $2 milliseconds, for sleep.
random_ms() { local ms=$(($1 + RANDOM % ($2 - $1 + 1))); printf '%d.%03d' $((ms / 1000)) $((ms % 1000)); }
now_ms() { date +%s%3N; }
# Waits until file $1 holds text $2, at most $3 seconds.
wait_for_text() {
  local deadline=$(($(date +%s) + $3))
  until grep -q "$2" "$1" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
# Runs the checker on $1 (with the ack log $2); prints its failure lines.
check() {
  local out
  out="$("$driver" check "$1" ${2:+--log "$2"} 2>&1)"
  local rc=$?
  if [ $rc -ne 0 ]; then echo "$out" | grep -v '^\[quorvane\] instance lock ok' | sed 's/^/    /'; fi
  echo "$out" | sed -n 's/^data //p' > "$work/last-hash"
  return $rc
}

# ---- kill ---------------------------------------------------------------------------------
if wanted kill; then
  dir="$work/kill"
  log="$work/kill.log"
  : > "$log"
  start=$(now_ms)
  for ((r = 1; r <= rounds; r++)); do
    if ((r % 2)); then
      "$driver" edit "$dir" --log "$log" > /dev/null 2>&1 &
      pid=$!
      sleep "$(random_ms 30 700)"
      kill -9 "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      how="at a random moment"
    else
      "$driver" edit "$dir" --log "$log" --die-after-ack $((1 + RANDOM % 8)) > /dev/null 2>&1 &
      wait $! 2>/dev/null
      how="right after an acknowledged save"
    fi
    if check "$dir" "$log"; then ok; else bad "kill round $r ($how)"; fi
  done
  echo "kill: $rounds rounds, $(grep -c '^ack' "$log") acknowledged edits checked after kill -9," \
       "$(( $(now_ms) - start )) ms"
fi

# ---- restore ------------------------------------------------------------------------------
if wanted restore; then
  base="$work/restore-base"
  blog="$work/restore.log"
  # The new data (in the backup) and the old data differ in every employee's figures and in
  # the roster, so any mixture of the two shows in the hash.
  "$driver" edit "$base" --log "$blog" --grow --count 60 > /dev/null 2>&1
  "$driver" export "$base" "$work/new.quorvane-backup" 2>/dev/null
  "$driver" edit "$base" --log "$blog" --grow --count 30 > /dev/null 2>&1
  "$driver" edit "$base" --log "$blog" --count 60 > /dev/null 2>&1
  check "$base" && old_hash="$(cat "$work/last-hash")"
  cp -a "$base" "$work/restore-full"
  took_us="$("$driver" restore "$work/restore-full" "$work/new.quorvane-backup" 2>/dev/null |
             sed -n 's/^restored in \([0-9]*\) us/\1/p')"
  check "$work/restore-full" && new_hash="$(cat "$work/last-hash")"
  if [ -z "${old_hash:-}" ] || [ -z "${new_hash:-}" ] || [ "$old_hash" = "$new_hash" ] ||
     [ -z "$took_us" ]; then
    bad "restore: the two data sets could not be prepared"
  else
    restore_rounds=$(((rounds + 1) / 2))
    old_seen=0
    new_seen=0
    window=$((took_us + took_us / 5 + 1))
    for ((r = 1; r <= restore_rounds; r++)); do
      rm -rf "$work/restore"
      cp -a "$base" "$work/restore"
      at=$(((RANDOM * 32768 + RANDOM) % window))
      "$driver" restore "$work/restore" "$work/new.quorvane-backup" --die-after-us "$at" \
        > /dev/null 2>&1 &
      wait $! 2>/dev/null
      if ! check "$work/restore"; then
        bad "restore round $r (killed $at us into the restore)"
        continue
      fi
      case "$(cat "$work/last-hash")" in
        "$old_hash") old_seen=$((old_seen + 1)); ok ;;
        "$new_hash") new_seen=$((new_seen + 1)); ok ;;
        *) bad "restore round $r: neither the old nor the new data (killed $at us in)" ;;
      esac
    done
    echo "restore: $restore_rounds kills within a ${took_us} us restore: $old_seen old, $new_seen new," \
         "$((restore_rounds - old_seen - new_seen)) other"
  fi
fi

# ---- busy ---------------------------------------------------------------------------------
if wanted busy; then
  dir="$work/busy"
  log="$work/busy.log"
  "$driver" edit "$dir" --log "$log" --count 3 > /dev/null 2>&1
  for hold in $holds; do
    rm -f "$work/released"
    "$driver" hold "$dir" "$hold" > "$work/hold.out" 2>&1 &
    holder=$!
    if ! wait_for_text "$work/hold.out" '^held' 10; then
      bad "busy ${hold}s: the other connection did not get the lock"
      kill "$holder" 2>/dev/null
      continue
    fi
    start=$(now_ms)
    "$driver" edit "$dir" --log "$log" --count 1 --retry-when "$work/released" \
      > "$work/edit.out" 2>&1 &
    editor=$!
    wait "$holder"
    touch "$work/released"
    wait "$editor"
    rc=$?
    took=$(( $(now_ms) - start ))
    failure="$(sed -n 's/^fail [0-9]* //p' "$work/edit.out")"
    if [ $rc -ne 0 ] || ! grep -q '^ack' "$work/edit.out"; then
      bad "busy ${hold}s: the edit was never saved"; sed 's/^/    /' "$work/edit.out"
    elif [ -z "$failure" ]; then
      if ((hold <= 30)); then ok; else bad "busy ${hold}s: no failure reported past the retries"; fi
      echo "busy: lock held ${hold} s: saved after the release, $took ms after the edit"
    elif ((hold <= 30)); then
      bad "busy ${hold}s: failed although the lock came back within the retries: $failure"
    elif [[ "$failure" != *数据库正被占用* ]] || ! grep -q '^retry saved' "$work/edit.out"; then
      bad "busy ${hold}s: wrong report or no later save: $failure"
    else
      ok
      echo "busy: lock held ${hold} s: reported after $(sed -n 's/^failed after //p' "$work/edit.out"):" \
           "\"$failure\"; saved by the next save after the release"
    fi
    if check "$dir" "$log"; then ok; else bad "busy ${hold}s: check after the contention"; fi
  done
fi

# ---- disk ---------------------------------------------------------------------------------
if wanted disk; then
  mnt="$work/disk"
  mkdir -p "$mnt"
  if [ "$(id -u)" != 0 ]; then
    echo "disk: skipped (mounting a small tmpfs needs root)"
    skipped=$((skipped + 1))
  elif ! mount -t tmpfs -o size=2m,mode=0700 tmpfs "$mnt" 2>/dev/null; then
    echo "disk: skipped (mount -t tmpfs refused)"
    skipped=$((skipped + 1))
  else
    mounted="$mnt"
    dir="$mnt/config"
    log="$work/disk.log"
    "$driver" edit "$dir" --log "$log" --count 5 > /dev/null 2>&1
    # The disk fills while the program runs: its files are open and it is editing.
    rm -f "$work/freed" "$work/filled"
    "$driver" edit "$dir" --log "$log" --grow --count 200 --start-when "$work/filled" \
      --retry-when "$work/freed" > "$work/disk.out" 2>&1 &
    editor=$!
    wait_for_text "$work/disk.out" '^ready' 10
    dd if=/dev/zero of="$mnt/filler" bs=4k > /dev/null 2>&1
    touch "$work/filled"
    wait_for_text "$work/disk.out" '^fail\|^FAIL' 60
    failure="$(sed -n 's/^fail [0-9]* //p' "$work/disk.out" | head -n 1)"
    rm -f "$mnt/filler"
    touch "$work/freed"
    wait "$editor"
    rc=$?
    if [ -z "$failure" ]; then
      bad "disk: the full disk was never reported"; sed 's/^/    /' "$work/disk.out" | tail -n 5
    elif [[ "$failure" != *磁盘空间不足* ]]; then
      bad "disk: the report does not name the full disk: $failure"
    elif [ $rc -ne 0 ] || ! grep -q '^retry saved' "$work/disk.out"; then
      bad "disk: the save did not succeed once there was room"; tail -n 3 "$work/disk.out"
    else
      ok
      echo "disk: reported \"$failure\"; saved once there was room"
    fi
    if check "$dir" "$log"; then ok; else bad "disk: check after the full disk"; fi
    umount "$mnt" && mounted=""
  fi
fi

echo "$passed passed, $failed failed"
if ((failed > 0)); then exit 1; fi
if ((passed == 0 && skipped > 0)); then exit 77; fi
exit 0
