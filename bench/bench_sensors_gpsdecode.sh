#!/bin/sh
# Whole-process comparison: trelvo-nmea against gpsd's gpsdecode on the same long NMEA log.
# Usage: bench/bench_sensors_gpsdecode.sh [BUILD_DIR]   (a Release build of trelvo-nmea)
# Installs gpsd-clients when gpsdecode is missing (sudo when not root).
set -eu
build=${1:-build}
tool="$build/tools/trelvo-nmea/trelvo-nmea"
here=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$tool" ] || { echo "build trelvo-nmea first: $tool" >&2; exit 2; }
if ! command -v gpsdecode >/dev/null 2>&1; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends gpsd-clients >/dev/null
fi
log=$(mktemp /tmp/trelvo-bench-XXXXXX.nmea)
trap 'rm -f "$log"' EXIT
# About 25 MB of real receiver output.
i=0
while [ $i -lt 2000 ]; do
    cat "$here"/tests/data/sensors/mtk-3329.log "$here"/tests/data/sensors/garmin48.log \
        "$here"/tests/data/sensors/bu353-glonass.log
    i=$((i + 1))
done > "$log"
echo "log: $(wc -c < "$log") bytes, $(wc -l < "$log") lines"
best() {  # best wall time of 3 runs, in seconds
    b=""
    for _ in 1 2 3; do
        s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc)
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
    done
    echo "$b"
}
t1=$(best "$tool" "$log")
t2=$(best sh -c "gpsdecode < '$log'")
echo "trelvo-nmea: ${t1}s  gpsdecode: ${t2}s  ratio: $(echo "scale=1; $t2 / $t1" | bc)x"
