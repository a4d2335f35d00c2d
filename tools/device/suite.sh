#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs on the board (the job of init.sh): the whole test suite of a board build, then the
# footprint probes. The tests run as root, as CI runs them; those that skip as root (they are
# about what an ordinary user cannot do) run again as the board's user "tester". The tests
# labelled build-machine need the build machine's compilers and run there instead.
#
# usage: suite.sh BUILD_DIR OUT_DIR
#   OUT_DIR/ctest-root.log, OUT_DIR/ctest-user.log (CTest's output), OUT_DIR/lasttest-root.log,
#   OUT_DIR/lasttest-user.log (CTest's full log of each), OUT_DIR/junit-root.xml,
#   OUT_DIR/junit-user.xml (the results of each, as JUnit), OUT_DIR/footprint.log
set -u
build=$1 out=$2
mkdir -p "$out" "$build/Testing/Temporary"
rm -f "$out"/*.log "$out"/*.xml
# Two tests at a time: the board has two CPUs. Where a test's output is cut, its end stays: a
# skipped case says why at its end.
ctest --test-dir "$build" -j 2 --output-on-failure -LE build-machine \
  --output-junit "$out/junit-root.xml" --test-output-truncation head \
  >"$out/ctest-root.log" 2>&1
cp "$build/Testing/Temporary/LastTest.log" "$out/lasttest-root.log" 2>/dev/null
# " 12/530 Test  #12: Suite.Case ......***Skipped   0.01 sec"; a parameterized case's name
# goes on with "  # GetParam() = ...".
sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \(.*[^ ]\) \.*\*\*\*Skipped.*/\1/p' \
  "$out/ctest-root.log" >"$out/skipped-as-root"
if [ -s "$out/skipped-as-root" ]; then
  pattern=$(sed 's/[][().*+?^$|\\]/\\&/g' "$out/skipped-as-root" | paste -sd '|')
  rm -f "$build/Testing/junit-user.xml"
  chmod -R a+rwX "$build/Testing"
  setpriv --reuid=tester --regid=tester --init-groups \
    env HOME=/home/tester USER=tester LOGNAME=tester \
    ctest --test-dir "$build" -j 2 --output-on-failure -LE build-machine -R "^($pattern)\$" \
    --output-junit "$build/Testing/junit-user.xml" --test-output-truncation head \
    >"$out/ctest-user.log" 2>&1
  cp "$build/Testing/junit-user.xml" "$out/junit-user.xml" 2>/dev/null
  cp "$build/Testing/Temporary/LastTest.log" "$out/lasttest-user.log" 2>/dev/null
fi
if [ -x "$build/bench/bench_footprint" ]; then
  "$build/bench/bench_footprint" >"$out/footprint.log" 2>&1
fi
